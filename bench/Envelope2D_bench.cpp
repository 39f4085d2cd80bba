// Lattice speed: mapping the nodes of a 65^3 LUT through a lattice (what a
// grid unit does for every recompute) and releasing the pins of a 33 x 33
// lattice (what every resize ends with).

#include <benchmark/benchmark.h>

#include "pipeline/Envelope2DDots.h"

namespace {

void Init(T2DEnvelopeDots& L, int cols, int rows, bool circular) {
  L.SetBounds(-1000, -1000, 1000, 1000);
  L.SetNumberOfDotsCol(cols);
  L.SetNumberOfDotsRow(rows);
  if (circular)
    L.InitializeCircular(true);
  else
    L.InitializeRectangular(true);
  // Displace a few dots so the mapping does real work.
  L.Dots[cols / 3][rows / 2].X += 90;
  L.Dots[cols / 2][rows / 3].Y -= 70;
  L.Dots[cols / 2][rows / 2].Z = 25;
}

void MapLutNodes(benchmark::State& state, bool circular) {
  T2DEnvelopeDots L;
  Init(L, 17, circular ? 9 : 17, circular);
  constexpr int n = 65;
  for (auto _ : state) {
    float acc = 0;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b)
        for (int c = 0; c < n; ++c) {
          float x = -1000.0f + 2000.0f * b / (n - 1) + 0.37f * a;
          float y = -1000.0f + 2000.0f * c / (n - 1) - 0.21f * a;
          float z = 0;
          L.Interpolation(x, y, z);
          acc += x + y + z;
        }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * n * n * n);
}

void BM_MapRectangular17x17(benchmark::State& state) { MapLutNodes(state, false); }
void BM_MapCircular17x9(benchmark::State& state) { MapLutNodes(state, true); }

void BM_UnPinAll33x33(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    T2DEnvelopeDots L;
    Init(L, 33, 33, false);
    L.Dots[10][12].Pinned = 1;
    L.InterpolateUntouchedDots();
    L.PinAll();
    state.ResumeTiming();
    L.UnPinAll();
    benchmark::DoNotOptimize(L.Dots[10][12].X);
  }
}

}  // namespace

BENCHMARK(BM_MapRectangular17x17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapCircular17x9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnPinAll33x33)->Unit(benchmark::kMillisecond);
