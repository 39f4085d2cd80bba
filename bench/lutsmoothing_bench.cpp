// LUT smoothing on one core, as the smoothing dialog runs it on the current
// LUT (each pass of its iterations calls one of these on the whole LUT).

#include <benchmark/benchmark.h>

#include <random>

#include "lut/LUTSmoothing.h"

namespace {

// The identity with seeded noise: a rough LUT like one made from a chart.
void MakeRough(T3DLut& lut, int n) {
  lut.SetSize(n);
  lut.SetDefault();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
  for (int i = 0; i < lut.NodeCount; ++i) {
    lut.R[i] += noise(rng);
    lut.G[i] += noise(rng);
    lut.B[i] += noise(rng);
  }
}

using SmoothFn = void (*)(T3DLut&, float);

void RunSmoother(benchmark::State& state, SmoothFn fn) {
  const int n = static_cast<int>(state.range(0));
  T3DLut src, lut;
  MakeRough(src, n);
  for (auto _ : state) {
    state.PauseTiming();
    lut.CopyFrom(&src);
    state.ResumeTiming();
    fn(lut, 0.5f);
    benchmark::DoNotOptimize(lut.R[0]);
  }
  state.SetItemsProcessed(state.iterations() * src.NodeCount);
}

void BM_Smooth(benchmark::State& s) { RunSmoother(s, Smooth); }
void BM_SmoothMethod1(benchmark::State& s) { RunSmoother(s, SmoothMethod1); }
void BM_SmoothMethod2(benchmark::State& s) { RunSmoother(s, SmoothMethod2); }
void BM_SmoothMethod3(benchmark::State& s) { RunSmoother(s, SmoothMethod3); }
void BM_SmoothByLuma(benchmark::State& s) { RunSmoother(s, SmoothByLuma); }
void BM_SmoothMedian(benchmark::State& s) { RunSmoother(s, SmoothMedian); }
void BM_SmoothAlongLightness(benchmark::State& s) { RunSmoother(s, SmoothAlongLightness); }
void BM_SXYBlend(benchmark::State& s) { RunSmoother(s, SXYBlend); }

BENCHMARK(BM_Smooth)->Arg(33)->Arg(65)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothMethod1)->Arg(65)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothMethod2)->Arg(65)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothMethod3)->Arg(65)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothByLuma)->Arg(65)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothMedian)->Arg(65)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothAlongLightness)->Arg(33)->Arg(65)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SXYBlend)->Arg(65)->Unit(benchmark::kMillisecond);

}  // namespace
