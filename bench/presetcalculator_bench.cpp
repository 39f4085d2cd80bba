// The preset calculator's whole LUT (CalcLutTransform of the fixed pipeline)
// for the default preset and for a preset with every unit active, at 33 and
// 65 levels on 8 workers. "Cold" clears every cache first (as after a new
// image or preset); "warm" recomputes after a change of one late unit (the
// RGB contrast), with stages S0 and S1 and the mask taken from the caches.
// Targets: cold under 50 ms at 33 levels and under 300 ms at 65; warm under
// 15 ms at 33 levels.

#include <benchmark/benchmark.h>

#include "base/ImageRowWorkers.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_FilmCurve.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Master.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"
#include "pipeline/units/LUTProcessing_RGBContrast.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"

namespace {

void Shift(T2DEnvelopeDots& L, int32_t dx, int32_t dy, int32_t z) {
  for (auto& column : L.Dots)
    for (TDotPoint& d : column) {
      d.X += dx;
      d.Y += dy;
      d.Z = z;
    }
}

void EveryUnitActive(TVantorelPreset& p) {
  p.Basic->Temperature->SetValue(0.55f);
  p.ChannelMixer->Enabled->SetBoolean(true);
  p.ChannelMixer->OffsetR->SetValue(0.52f);
  p.Volume->Enabled->SetBoolean(true);
  p.Volume->VolumeGrid->Lattice->Dots[0][0].Z = 30;
  p.ABGrid->Enabled->SetBoolean(true);
  Shift(*p.ABGrid->Highlights->Lattice, 40, -20, 10);
  p.CLGrid->Enabled->SetBoolean(true);
  Shift(*p.CLGrid->AL->Lattice, 0, 20, 0);
  p.CurvesEnabled->SetValue(1);
  p.ModelCurves->Luminance->Dots->AddPoint(8192, 9000, 10);
  p.ModelSaturation->Saturation->SetValue(0.55f);
  p.RGBContrast->Contrast->SetValue(0.55f);
  p.FilmCurve->FilmCurve->SetValue(1);
  p.RGBCurves->MasterEnabled->SetBoolean(true);
  p.RGBCurves->Master->Dots->AddPoint(8192, 17500, 10);
  p.Curves2D->Enabled->SetBoolean(true);
  p.Curves2D->RBEnabled->SetBoolean(true);
  Shift(*p.Curves2D->RB->Lattice, 10, 0, 30);
  T3DLut& look = p.ExternalLUT->Lut;
  look.SetSize(33);
  look.SetDefault();
  for (int32_t i = 0; i < look.NodeCount; ++i) look.B[i] = 0.8f * look.B[i] + 0.1f;
  p.ExternalLUT->ExtLUTSwitch->SetBoolean(true);
  p.ExternalLUTPosition->SetValue(elpBeforeABGrid);
  p.Mask->Enabled->SetBoolean(true);
  p.Mask->Curve1->Dots->Reset(2);
  p.MaskDestination->SetValue(mdCMCL);
  p.Master->MasterSwitch->SetBoolean(true);
  p.Master->Saturation->SetValue(0.7f);
  p.Rebuild();
}

void ClearCaches(TVantorelPresetCalculator& calc) {
  for (T3DLut& lut : calc.StepLuts) lut.Computed = 0;
  calc.MaskSourceLut.Computed = 0;
  calc.MaskWorkLut.Computed = 0;
  calc.MaskStepLut.Computed = 0;
}

// range(0): 0 the default preset, 1 every unit active; range(1): levels.
void BM_CalcLutTransform(benchmark::State& state, bool Warm) {
  const int32_t n = static_cast<int32_t>(state.range(1));
  vantorel::detail::SetImageFilterThreads(8);
  TVantorelPreset preset(nullptr);
  if (state.range(0) == 1) EveryUnitActive(preset);
  TVantorelPresetCalculator calc;
  calc.Preset = &preset;
  calc.SetSize(n);
  TColorModelPreferences context;
  context.Init();
  T3DLut result;
  calc.CalcLutTransform(result, n, context, 0, nullptr);
  bool flip = false;
  for (auto _ : state) {
    if (Warm) {
      flip = !flip;
      preset.RGBContrast->Contrast->SetValue(flip ? 0.6f : 0.55f);
      for (size_t s = 3; s < 6; ++s) calc.StepLuts[s].Computed = 0;
    } else {
      ClearCaches(calc);
    }
    calc.CalcLutTransform(result, n, context, 0, nullptr);
    benchmark::DoNotOptimize(result.R[0]);
  }
  vantorel::detail::SetImageFilterThreads(0);
}

void Args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"active", "levels"})->ArgsProduct({{0, 1}, {33, 65}})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(BM_CalcLutTransform, cold, false)->Apply(Args);
BENCHMARK_CAPTURE(BM_CalcLutTransform, warm, true)->Apply(Args);

}  // namespace
