// The random search of the chart match's offsets mode (two million error
// evaluations over the neutral pairs) on a 24-patch and a 140-patch chart,
// and the pairs-of-pairs matrix fit on both.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/ImageHolder.h"
#include "colour/ColorMatrices.h"
#include "matching/ChartMatchFits.h"

namespace {

// A chart of N patches: a grey ramp in every fourth patch (in every patch
// with AllGrey, the search's worst case), colours between, seen through a
// colour cast and a lifted black.
void MakePairs(int32_t n, TImage128Holder& src, TImage128Holder& dst, bool allGrey = false) {
  TImage128::Realloc(src.I, n, 1);
  TImage128::Realloc(dst.I, n, 1);
  for (int32_t i = 0; i < n; ++i) {
    const float t = float(i + 1) / float(n + 1);
    TBGRAPixel128 target;
    if (allGrey || i % 4 == 0) {
      target = TBGRAPixel128{t, t, t, 1};
    } else {
      target = TBGRAPixel128{0.2f + 0.6f * float((i * 37) % 11) / 11, 0.1f + 0.8f * float((i * 53) % 13) / 13,
                             0.15f + 0.7f * float((i * 71) % 7) / 7, 1};
    }
    dst.I.Data[i] = target;
    src.I.Data[i] = TBGRAPixel128{target.B / 1.2f - 0.004f, target.G, target.R / 0.85f - 0.01f, 1};
  }
}

void BM_FindWhiteBalanceGainsOffsets(benchmark::State& state) {
  TImage128Holder src, dst;
  MakePairs(static_cast<int32_t>(state.range(0)), src, dst, state.range(1) != 0);
  for (auto _ : state) {
    TMixerMatrix W;
    MatrixIdentity(W);
    int32_t last = 0;
    // The caller's rate limit: only a new percent counts.
    const bool ok = FindWhiteBalanceGains(src.I, dst.I, W, [&last](int32_t p) { last = p; }, true);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(last);
  }
}
BENCHMARK(BM_FindWhiteBalanceGainsOffsets)
    ->Args({24, 0})
    ->Args({140, 0})
    ->Args({24, 1})
    ->Args({140, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FitColorMatrix(benchmark::State& state) {
  TImage128Holder src, dst;
  MakePairs(static_cast<int32_t>(state.range(0)), src, dst);
  for (auto _ : state) {
    TMixerMatrix F;
    MatrixIdentity(F);
    benchmark::DoNotOptimize(FitColorMatrix(src.I, dst.I, F));
  }
}
BENCHMARK(BM_FitColorMatrix)->Arg(24)->Arg(140)->Unit(benchmark::kMillisecond);

}  // namespace
