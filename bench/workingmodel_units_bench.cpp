// The working-model and tone units, each switched on with settings away
// from neutral, at 33 and 65 levels on 1 and 8 threads. Each unit gets the
// input the fixed pipeline hands it: the grids, curves and saturation their
// input already in the working colour model (the chain converts it), the
// contrast the saturation's output (working model, which it converts back
// itself), the film curve profile RGB. The target is under 2.5 ms at 33
// levels on 8 threads.

#include <benchmark/benchmark.h>

#include "UnitBench.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_FilmCurve.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"
#include "pipeline/units/LUTProcessing_RGBContrast.h"

namespace {

using vantorel::bench::RunUnit;
using vantorel::bench::SizesAndWorkers;

// Every dot moved by its own amount, with a brightness.
void Bend(T2DEnvelopeDots& L) {
  for (int32_t c = 0; c < L.Cols; ++c)
    for (int32_t r = 0; r < L.Rows; ++r) {
      TDotPoint& d = L.Dots[static_cast<size_t>(c)][static_cast<size_t>(r)];
      d.X += ((c * 7 + r * 3) % 5 - 2) * 20;
      d.Y += ((c * 2 + r * 5) % 7 - 3) * 15;
      d.Z = ((c + 2 * r) % 9 - 4) * 20;
    }
}

void BendCurve(TEnvelopeDots& c, int32_t Y0, int32_t Ym, int32_t Y1) {
  c.SetCount(3);
  c.SetPoint(0, 0, Y0);
  c.SetPoint(1, 8192, Ym);
  c.SetPoint(2, 16384, Y1);
}

void BM_ABGrid(benchmark::State& state) {
  TABGridAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  unit.Double->SetValue(1);
  unit.HSThreshold->SetValue(0.6f);
  unit.Brightness->SetValue(0.45f);
  unit.UseBrightness = 1;
  Bend(*unit.Highlights->Lattice);
  Bend(*unit.Shadows->Lattice);
  RunUnit(state, unit, lcsCustom);
}

void BM_CLGrid(benchmark::State& state) {
  TCLGridAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  unit.EnabledCopy = 1;
  unit.GridRotation->SetValue(0.6f);
  unit.AxisScale = 0.8f;
  Bend(*unit.AL->Lattice);
  Bend(*unit.BL->Lattice);
  RunUnit(state, unit, lcsCustom);
}

void BM_ModelCurves(benchmark::State& state) {
  TModelCurvesAdjustments unit(nullptr, nullptr);
  for (TControlledParameterInteger* s : {unit.Enabled, unit.LuminanceCurveEnabled, unit.LumaSatCurveEnabled,
                                         unit.SatLumaCurveEnabled, unit.SaturationCurveEnabled})
    s->SetValue(1);
  BendCurve(*unit.Luminance->Dots, 0, 18000, 32767);
  BendCurve(*unit.SatLuma->Dots, 16384, 20000, 12000);
  BendCurve(*unit.LumaSat->Dots, 16384, 20000, 16384);
  BendCurve(*unit.Saturation->Dots, 0, 18000, 32767);
  RunUnit(state, unit, lcsCustom);
}

void BM_ModelSaturation(benchmark::State& state) {
  TModelSaturationAdjustments unit(nullptr, nullptr);
  unit.Saturation->SetValue(0.7f);
  RunUnit(state, unit, lcsCustom);
}

void BM_RGBContrast(benchmark::State& state) {
  TRGBContrastAdjustments unit(nullptr, nullptr);
  unit.Contrast->SetValue(0.7f);
  unit.Pivot->SetValue(0.4f);
  RunUnit(state, unit, lcsCustom);
}

void BM_FilmCurve(benchmark::State& state) {
  TFilmCurveAdjustments unit(nullptr, nullptr);
  unit.FilmCurve->SetValue(3);
  RunUnit(state, unit, lcsProfileRGB);
}

BENCHMARK(BM_ABGrid)->Apply(SizesAndWorkers);
BENCHMARK(BM_CLGrid)->Apply(SizesAndWorkers);
BENCHMARK(BM_ModelCurves)->Apply(SizesAndWorkers);
BENCHMARK(BM_ModelSaturation)->Apply(SizesAndWorkers);
BENCHMARK(BM_RGBContrast)->Apply(SizesAndWorkers);
BENCHMARK(BM_FilmCurve)->Apply(SizesAndWorkers);

}  // namespace
