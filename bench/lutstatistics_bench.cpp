// LUT statistics and mask generation on one core. The analyzer recomputes
// the statistics of the current LUT after every render while its page is
// shown, so a 65-level LUT has to stay well under 150 ms.

#include <benchmark/benchmark.h>

#include <cmath>

#include "lut/LUTMasks.h"
#include "lut/Lib3DLUTStatistics.h"

namespace {

// A smooth, hue-turning, partly clipping transform: every measure has work.
void MakeGraded(T3DLut& lut, int n) {
  lut.SetSize(n);
  for (int b = 0, i = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r, ++i) {
        const double x = r / double(n - 1), y = g / double(n - 1), z = b / double(n - 1);
        lut.R[i] = float(0.85 * std::pow(x, 0.9) + 0.2 * y - 0.05 * z);
        lut.G[i] = float(0.1 * x + 0.8 * y * y + 0.1 * std::sin(3 * z));
        lut.B[i] = float(1.1 * z - 0.15 * x * y);
      }
}

void BM_LutStatisticsCalculate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  T3DLUTWithStatistics lut;
  MakeGraded(lut, n);
  TLutStatistics stats;
  for (auto _ : state) {
    TLutStatistics::Calculate(stats, lut);
    benchmark::DoNotOptimize(stats.HueChangeAvg);
  }
  state.SetItemsProcessed(state.iterations() * lut.NodeCount);
}
BENCHMARK(BM_LutStatisticsCalculate)->Arg(33)->Arg(65)->Unit(benchmark::kMillisecond);

void BM_LutCalctagsAndText(benchmark::State& state) {
  T3DLUTWithStatistics lut;
  MakeGraded(lut, 65);
  for (auto _ : state) {
    lut.Calctags();
    benchmark::DoNotOptimize(lut.TagsText());
  }
}
BENCHMARK(BM_LutCalctagsAndText)->Unit(benchmark::kMillisecond);

// Mask generators whose conversions are the dearest (Lab and HSPe).
void BM_MaskOfType(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  T3DLut src, lut;
  MakeGraded(src, 33);
  for (auto _ : state) {
    lut.CopyFrom(&src);
    MakeMaskOfType(lut, type, 0x96BEE6, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(lut.R[0]);
  }
  state.SetItemsProcessed(state.iterations() * src.NodeCount);
}
BENCHMARK(BM_MaskOfType)->Arg(8)->Arg(13)->Arg(14)->Arg(21)->Unit(benchmark::kMillisecond);

}  // namespace
