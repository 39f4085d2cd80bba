// The smoothing dialog's run over a LUT against its smoothing passes alone,
// for every method, 1 and 20 iterations, 33 and 65 levels. The run (mask,
// pre-smoothing, copies) should cost at most 1.15 times the passes.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "lut/LUTSmoothing.h"
#include "lut/LUTSmoothingRun.h"

namespace {

// A graded LUT with some curvature and noise, so every method has work.
void MakeLut(T3DLut& lut, int32_t n) {
  lut.SetSize(n);
  uint32_t s = 7;
  for (int32_t b = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r) {
        const size_t i = size_t(r) + size_t(n) * (size_t(g) + size_t(n) * size_t(b));
        s = s * 1664525u + 1013904223u;
        const float noise = float(s >> 8) / float(1u << 24) * 0.02f - 0.01f;
        const float x = float(r) / float(n - 1), y = float(g) / float(n - 1), z = float(b) / float(n - 1);
        lut.R[i] = std::pow(x, 0.8f) * 0.9f + 0.1f * y + noise;
        lut.G[i] = y * y * 0.5f + 0.5f * y + noise;
        lut.B[i] = std::sqrt(z) * 0.95f + noise;
        lut.W[i] = 0;
      }
}

void Passes(T3DLut& work, int32_t method, int32_t iterations) {
  const float a = SmoothingAmount(method, iterations);
  for (int32_t i = 0; i < iterations; ++i) SmoothingPass(work, method, a);
}

// Arguments: method, iterations, levels. Each iteration runs the dialog's
// run and then the bare passes on the same LUT, so both see the same machine
// load; the reported time is the run's, "ratio" the run over the passes.
void BM_ApplySmoothing(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int32_t method = int32_t(state.range(0)), iterations = int32_t(state.range(1));
  T3DLut saved, work, bare;
  MakeLut(saved, int32_t(state.range(2)));
  bare.SetSize(saved.NumLevels);
  TSmoothingSettings s;
  s.Method = method;
  s.Iterations = iterations;
  double run = 0, passes = 0;
  for (auto _ : state) {
    const auto a = Clock::now();
    ApplySmoothingTo(saved, work, s);
    const auto b = Clock::now();
    bare.CopyFrom(&saved);
    const auto c = Clock::now();
    Passes(bare, method, iterations);
    const auto d = Clock::now();
    benchmark::DoNotOptimize(work.R.get());
    benchmark::DoNotOptimize(bare.R.get());
    const double took = std::chrono::duration<double>(b - a).count();
    state.SetIterationTime(took);
    run += took;
    passes += std::chrono::duration<double>(d - c).count();
  }
  state.counters["passes_ms"] = benchmark::Counter(passes * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = passes > 0 ? run / passes : 0;
}

void Cases(benchmark::internal::Benchmark* b) {
  for (int method = 0; method < 8; ++method)
    for (int iterations : {1, 20})
      for (int levels : {33, 65}) b->Args({method, iterations, levels});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ApplySmoothing)->Apply(Cases)->UseManualTime();

}  // namespace
