// The preset calculator's whole LUT (CalcLutTransform of the fixed pipeline)
// for the default preset and for a preset with every unit active, at 33 and
// 65 levels on 8 workers. "Cold" clears every cache first (as after a new
// image or preset); "warm" recomputes after a change of one late unit (the
// RGB contrast), with stages S0 and S1 and the mask taken from the caches.
// Targets: cold under 50 ms at 33 levels and under 300 ms at 65; warm under
// 15 ms at 33 levels.

#include <benchmark/benchmark.h>

#include "base/ImageRowWorkers.h"
#include "EveryUnitActive.h"
#include "pipeline/VantorelPresetCalculator.h"

namespace {

using vantorel::bench::EveryUnitActive;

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

// The whole compile of the every-unit preset (every cache cleared) on one
// worker and on eight, at 33 and 65 levels; the LUT is the same bit for bit
// (tests/pipeline). range(0): workers; range(1): levels. Target: eight
// workers at least four times faster than one at 65 levels.
void BM_CompileScaling(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(1));
  vantorel::detail::SetImageFilterThreads(static_cast<int>(state.range(0)));
  TVantorelPreset preset(nullptr);
  EveryUnitActive(preset);
  TVantorelPresetCalculator calc;
  calc.Preset = &preset;
  calc.SetSize(n);
  TColorModelPreferences context;
  context.Init();
  T3DLut result;
  for (auto _ : state) {
    ClearCaches(calc);
    calc.CalcLutTransform(result, n, context, 0, nullptr);
    benchmark::DoNotOptimize(result.R[0]);
  }
  vantorel::detail::SetImageFilterThreads(0);
}
BENCHMARK(BM_CompileScaling)
    ->ArgNames({"workers", "levels"})
    ->ArgsProduct({{1, 8}, {33, 65}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
