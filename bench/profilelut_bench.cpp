// The profile LUT from colour pairs on one core: a 33-level LUT from 24,
// 140 and 312 references photographed by the synthetic camera, with the
// mesh (duplicates, anchors, ordering, construction) and the fill of the
// 35,937 nodes timed apart, and the whole CreateProfileLUT. The plain fill
// (every node scanning the mesh) runs at 24 pairs for comparison.
#include <benchmark/benchmark.h>

#include <vector>

#include "ProfileLUTCamera.h"
#include "matching/ProfileLUT.h"

namespace {

struct TCameraPairs {
  TImage128Holder Src, Dst;
  std::vector<bool> Neutral;
  explicit TCameraPairs(int32_t count) { vantorel::bench::CameraPairs(count, Src.I, Dst.I, Neutral); }
};

TProfileLUTSettings Settings(bool reference = false) {
  TProfileLUTSettings s;
  s.Smooth = true;
  s.ReferenceFill = reference;
  return s;
}

void BM_ProfileLUTMesh(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  int32_t tetrahedra = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TCameraPairs pairs(count);
    TTetrahedralization t;
    state.ResumeTiming();
    const bool built = PrepareProfileTetrahedralization(t, pairs.Src.I, pairs.Dst.I, pairs.Neutral, Settings());
    benchmark::DoNotOptimize(built);
    tetrahedra = t.Count;
  }
  state.counters["tetrahedra"] = tetrahedra;
}

void BM_ProfileLUTFill(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  const bool reference = state.range(1) != 0;
  TCameraPairs pairs(count);
  TTetrahedralization mesh;
  if (!PrepareProfileTetrahedralization(mesh, pairs.Src.I, pairs.Dst.I, pairs.Neutral, Settings())) {
    state.SkipWithError("the mesh was refused");
    return;
  }
  T3DLut lut;
  lut.SetSize(33);
  for (auto _ : state) {
    state.PauseTiming();
    // Lookups move the record's centre: each run starts from the built mesh.
    TCameraPairs again(count);
    TTetrahedralization t;
    PrepareProfileTetrahedralization(t, again.Src.I, again.Dst.I, again.Neutral, Settings());
    state.ResumeTiming();
    FillProfileLUT(lut, t, Settings(reference));
    benchmark::DoNotOptimize(lut.R[0]);
  }
}

void BM_CreateProfileLUT(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  T3DLut lut;
  lut.SetSize(33);
  for (auto _ : state) {
    state.PauseTiming();
    TCameraPairs pairs(count);
    state.ResumeTiming();
    const bool built = CreateProfileLUT(lut, pairs.Src.I, pairs.Dst.I, pairs.Neutral, Settings());
    benchmark::DoNotOptimize(built);
  }
}

}  // namespace

BENCHMARK(BM_ProfileLUTMesh)->Arg(24)->Arg(140)->Arg(312)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileLUTFill)->Args({24, 0})->Args({140, 0})->Args({312, 0})->Args({24, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateProfileLUT)->Arg(24)->Arg(140)->Arg(312)->Unit(benchmark::kMillisecond);
