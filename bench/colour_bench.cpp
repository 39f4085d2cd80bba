// Forward and inverse conversion of every working colour model over the
// 65^3 nodes of a large LUT, one core. A LUT compile converts every node
// twice per unit, so the time per node and direction is the compile budget.

#include <benchmark/benchmark.h>

#include <vector>

#include "colour/LibColorModels.h"

namespace {

constexpr int kN = 65;
constexpr int kNodes = kN * kN * kN;

struct TNodes {
  std::vector<float> R, G, B, A, X, Y;
  TNodes() : R(kNodes), G(kNodes), B(kNodes), A(kNodes), X(kNodes), Y(kNodes) {
    for (int i = 0; i < kNodes; ++i) {
      R[i] = float(i % kN) / (kN - 1);
      G[i] = float((i / kN) % kN) / (kN - 1);
      B[i] = float(i / (kN * kN)) / (kN - 1);
    }
  }
};

TNodes& Nodes() {
  static TNodes nodes;
  return nodes;
}

void SetNodeCounter(benchmark::State& state) {
  state.counters["ns_per_node"] = benchmark::Counter(
      double(kNodes) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(ColorModels[state.range(0)].Name);
}

void BM_ModelForward(benchmark::State& state) {
  const TColorModel& m = ColorModels[state.range(0)];
  TNodes& n = Nodes();
  for (auto _ : state) {
    for (int i = 0; i < kNodes; ++i) m.Forward(n.A[i], n.X[i], n.Y[i], n.R[i], n.G[i], n.B[i]);
    benchmark::ClobberMemory();
  }
  SetNodeCounter(state);
}

void BM_ModelInverse(benchmark::State& state) {
  const TColorModel& m = ColorModels[state.range(0)];
  TNodes& n = Nodes();
  for (int i = 0; i < kNodes; ++i) m.Forward(n.A[i], n.X[i], n.Y[i], n.R[i], n.G[i], n.B[i]);
  float r, g, b;
  m.Inverse(r, g, b, 50, 10, 10);  // the gamut tables load before timing
  std::vector<float> outR(kNodes), outG(kNodes), outB(kNodes);
  for (auto _ : state) {
    for (int i = 0; i < kNodes; ++i) m.Inverse(outR[i], outG[i], outB[i], n.A[i], n.X[i], n.Y[i]);
    benchmark::ClobberMemory();
  }
  SetNodeCounter(state);
}

BENCHMARK(BM_ModelForward)->DenseRange(0, ColorModelCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelInverse)->DenseRange(0, ColorModelCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace
