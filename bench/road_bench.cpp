// The recomputation road at 33 levels, computed on the calling thread as a
// synchronous UpdateImage does: every stage stale (a new image, a load)
// against only stage 4 onward stale (a curve edit), and the hand-over of
// the preset to the calculator with a 65-level external LUT in it.
// Target: the stage-4 case at least three times faster than all stale.

#include <benchmark/benchmark.h>

#include "app/ProgramFlags.h"
#include "app/VantorelDocument.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "platform/PlatformMessages.h"

namespace {

struct TRoad {
  TVantorelDocument doc;
  explicit TRoad(int32_t levels) {
    doc.CreateCalculator();
    doc.CreateDistributionCalculator();
    doc.CreateUndoLists();
    doc.AllocateBuffers();
    doc.CreateControllersArray();
    doc.CreatePreset();
    doc.CreateImages();
    doc.SetLUTSize(levels);
    AppReady = true;
    // A grade that every stage takes part in.
    TVantorelPreset& p = *doc.Preset;
    p.Basic->Temperature->SetValue(0.55f);
    p.ABGrid->Enabled->SetBoolean(true);
    p.ABGrid->Highlights->Lattice->Dots[2][2].X += 40;
    p.CurvesEnabled->SetValue(1);
    p.RGBCurves->Master->Dots->AddPoint(8192, 17500, 10);
    doc.InvalidateLutStages(0);
    doc.UpdateImage(true, true);
  }
  ~TRoad() {
    doc.EndThreads();
    AppReady = false;
  }
};

void BM_CalcLutEveryStageStale(benchmark::State& state) {
  ScopedRecordingSink quiet;
  TRoad road(33);
  for (auto _ : state) {
    road.doc.InvalidateLutStages(0);
    road.doc.UpdateImage(true, true);
  }
}
BENCHMARK(BM_CalcLutEveryStageStale)->Unit(benchmark::kMillisecond);

void BM_CalcLutFromStage4(benchmark::State& state) {
  ScopedRecordingSink quiet;
  TRoad road(33);
  for (auto _ : state) {
    road.doc.InvalidateLutStages(4);
    road.doc.UpdateImage(true, true);
  }
}
BENCHMARK(BM_CalcLutFromStage4)->Unit(benchmark::kMillisecond);

void BM_HandOverWith65LevelExternalLut(benchmark::State& state) {
  ScopedRecordingSink quiet;
  TRoad road(33);
  road.doc.Preset->ExternalLUT->Lut.SetSize(65);
  road.doc.Preset->ExternalLUT->Lut.SetDefault();
  for (auto _ : state) road.doc.PostCalculationInput();
}
BENCHMARK(BM_HandOverWith65LevelExternalLut)->Unit(benchmark::kMillisecond);

}  // namespace
