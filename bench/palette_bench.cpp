// Palette and decomposition speed.
// - One clustering step of the colour histogram with 50,000 occupied bins
//   and 21 entries (the bins' HSP3 values made once, as per command):
//   target under 20 ms on one core.
// - The whole "Create Color Palette From Image" arithmetic (histogram of a
//   24-megapixel photo, steps until the palette settles): reported.
// - One step of the A/B approximation search at 33 levels (grid fit, LUT
//   recomputation, mean Delta E 94): target under 80 ms, so the 65 steps of
//   the search stay near 5 s.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "colour/ColorModelPreferences.h"
#include "lut/LUTComparison.h"
#include "lut/Lib3DLUT.h"
#include "matching/Histogram3D.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "pipeline/units/ABGridFitting.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"

namespace {

uint32_t NextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// 50,000 distinct bins of a 64-level histogram, a few pixels each.
void BM_PaletteIterate(benchmark::State& state) {
  constexpr int32_t bins = 50000;
  TImage64Holder image(bins, 3);
  uint32_t seed = 12345;
  std::vector<bool> used(64 * 64 * 64, false);
  int64_t at = 0;
  while (at < bins) {
    // One draw per bin: three consecutive draws of this generator reach too
    // few distinct triples for 50,000 bins, and the loop would never end.
    const size_t index = NextRandom(seed) % (64 * 64 * 64);
    const uint32_t r = index % 64, g = (index / 64) % 64, b = index / 4096;
    if (used[index]) continue;
    used[index] = true;
    for (int copy = 0; copy < 3; ++copy)
      image->Data[at + copy * bins] = {uint16_t(r * 1024 + 512), uint16_t(g * 1024 + 512), uint16_t(b * 1024 + 512),
                                       65535};
    ++at;
  }
  THistogram3D h(64);
  h.AddImage(*image);
  h.Prepare(21);
  state.counters["occupied"] = double(h.OccupiedBins());
  for (auto _ : state) benchmark::DoNotOptimize(h.Iterate());
}
BENCHMARK(BM_PaletteIterate)->Unit(benchmark::kMillisecond);

// A 6000 x 4000 photo-like image: smooth colour fields with grain.
void BM_PaletteCommand(benchmark::State& state) {
  TImage64Holder image(6000, 4000);
  uint32_t seed = 777;
  for (int32_t y = 0; y < 4000; ++y)
    for (int32_t x = 0; x < 6000; ++x) {
      const double u = x / 6000.0, v = y / 4000.0;
      auto channel = [&](double base) {
        const double grain = (double(NextRandom(seed) % 2048) - 1024.0);
        return uint16_t(std::clamp(base * 65535.0 + grain, 0.0, 65535.0));
      };
      image->Data[int64_t(y) * 6000 + x] = {channel(0.5 + 0.4 * std::sin(6 * u + 2 * v)),
                                            channel(0.4 + 0.3 * std::cos(5 * v - u)), channel(0.3 + 0.25 * u * v),
                                            65535};
    }
  THistogram3D h(64);
  int steps = 0;
  for (auto _ : state) {
    h.Clear();
    h.AddImage(*image);
    h.Prepare(21);
    steps = 0;
    for (int i = 0; i < 21 * 21 + 1; ++i) {
      ++steps;
      if (!h.Iterate()) break;
    }
    h.FreeBuffer();
  }
  state.counters["steps"] = steps;
}
BENCHMARK(BM_PaletteCommand)->Unit(benchmark::kMillisecond)->Iterations(1);

// One try of the A/B search against a 33-level LUT that shifts colours.
void BM_ABSearchStep(benchmark::State& state) {
  constexpr int32_t n = 33;
  TVantorelPreset preset(nullptr);
  preset.ABGrid->Enabled->SetBoolean(true);
  TVantorelPresetCalculator calc;
  calc.Preset = &preset;
  calc.SetSize(n);
  TColorModelPreferences context;
  context.Init();
  T3DLut target;
  target.SetSize(n);
  target.SetDefault();
  for (int32_t i = 0; i < target.NodeCount; ++i) {
    target.R[i] = std::pow(target.R[i], 0.9f);
    target.B[i] = 0.85f * target.B[i] + 0.05f;
    target.W[i] = 1;
  }
  T3DLut result;
  for (auto _ : state) {
    FitGridToLut(target, preset.ABGrid->Highlights->Lattice.get(), preset.ABGrid->Shadows->Lattice.get(), 1, 0.5f,
                 0.0f);
    for (T3DLut& lut : calc.StepLuts) lut.Computed = 0;
    calc.CalcLutTransform(result, n, context, 0, nullptr);
    benchmark::DoNotOptimize(MeanDeltaE94(result, target));
  }
}
BENCHMARK(BM_ABSearchStep)->Unit(benchmark::kMillisecond);

}  // namespace
