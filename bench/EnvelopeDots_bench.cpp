// Curve evaluation speed: GetValueS on curves of 2, 16 and 131 points, the
// call a LUT compile makes several times per node. Target: at most 10 ns a value.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "lut/EnvelopeDots.h"

namespace {

void MakeCurve(TEnvelopeDots& c, int n) {
  c.Clear();
  for (int i = 0; i < n; ++i) {
    const int x = n == 1 ? 0 : i * 16384 / (n - 1);
    c.AddPoint(x, static_cast<int>(16000 + 12000 * std::sin(x / 2500.0)), 0);
  }
}

// X values in the order a LUT compile asks for them (node after node), and
// scattered, as when several curves take turns.
std::vector<float> Inputs(bool scattered) {
  std::vector<float> xs(4096);
  uint32_t state = 12345;
  for (size_t i = 0; i < xs.size(); ++i) {
    if (scattered) {
      state = state * 1664525u + 1013904223u;
      xs[i] = static_cast<float>((state >> 8) % 16385);
    } else {
      xs[i] = static_cast<float>(i * 16384.0 / (xs.size() - 1));
    }
  }
  return xs;
}

void BM_GetValueS(benchmark::State& state) {
  TEnvelopeDots c;
  MakeCurve(c, static_cast<int>(state.range(0)));
  c.SetCyclic(state.range(2) != 0);
  const auto xs = Inputs(state.range(1) != 0);
  for (auto _ : state) {
    float sum = 0;
    for (float x : xs) sum += c.GetValueS(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xs.size()));
}

// One curve evaluated by several threads at once, as the calculator's
// workers would: evaluation writes nothing that the threads share, so each
// should keep the speed of one thread alone.
void BM_GetValueSShared(benchmark::State& state) {
  static const auto shared = [] {
    auto c = std::make_unique<TEnvelopeDots>();
    MakeCurve(*c, 131);
    return c;
  }();
  const TEnvelopeDots& c = *shared;
  const auto xs = Inputs(true);
  for (auto _ : state) {
    float sum = 0;
    for (float x : xs) sum += c.GetValueS(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xs.size()));
}

}  // namespace

BENCHMARK(BM_GetValueSShared)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

// Arguments: points, scattered inputs, cyclic.
BENCHMARK(BM_GetValueS)->ArgsProduct({{2, 16, 131}, {0, 1}, {0, 1}})->ArgNames({"points", "scattered", "cyclic"});
