// The chart read-outs that follow every recompute (sampling 468 patches of a
// 24-megapixel photo and their Delta E after the current LUT), and the
// black/white compensation of a 24-megapixel image with a 140-dot lattice on
// one and on eight workers.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "matching/ChartDeltaE.h"
#include "matching/ChartSampling.h"
#include "matching/ChartTable.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

void LayLattice(T2DEnvelopeDots& lattice, int32_t columns, int32_t rows) {
  lattice.SetBounds(0, 0, kWidth, kHeight);
  lattice.SetNumberOfDotsCol(columns);
  lattice.SetNumberOfDotsRow(rows);
  lattice.InitializeRectangular(true);
  for (int32_t c = 0; c < columns; ++c)
    for (int32_t r = 0; r < rows; ++r) {
      lattice.Dots[size_t(c)][size_t(r)].X = (2 * c + 1) * kWidth / (2 * columns);
      lattice.Dots[size_t(c)][size_t(r)].Y = (2 * r + 1) * kHeight / (2 * rows);
    }
}

// A photo of the lattice's cells, each a flat colour with a little grain.
void PaintCells(TImage64& image, int32_t columns, int32_t rows) {
  if (!image.Data) TImage64::Alloc(image, kWidth, kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const int32_t cell = (y * rows / kHeight) * columns + x * columns / kWidth;
      const uint16_t g = uint16_t((x * 7 + y * 13) & 255);
      image.Data[int64_t(y) * kWidth + x] =
          MakeRGBA64(uint16_t(cell * 97 + g), uint16_t(20000 + cell * 31 + g), uint16_t(60000 - cell * 53 + g), 65535);
    }
}

void BM_ChartDeltaE468(benchmark::State& state) {
  TTessellonTable table;
  table.SetCount(26 * 18);
  table.Columns = 26, table.Rows = 18;
  table.FillCustom();
  T2DEnvelopeDots lattice;
  LayLattice(lattice, 26, 18);
  TImage64Holder image;
  PaintCells(image.I, 26, 18);
  TChartColourSpace colour;
  auto lut = std::make_shared<T3DLut>();
  lut->SetSize(33);
  lut->SetDefault();
  TChartSampling options;
  options.Colour = &colour;
  TColorPairs pairs;
  TChartDeviation deviation;
  TChartSamplingResult result;
  vantorel::detail::SetImageFilterThreads(int(state.range(0)));
  for (auto _ : state) {
    UpdateColorCheckerStatistics(image.I, table, lattice, options, pairs, deviation, result);
    TChartDeltaEInput in;
    in.Pairs = &pairs, in.Table = &table, in.Colour = &colour, in.Lut = lut, in.Deviation = deviation;
    TChartDeltaEReadout out;
    CalculateColorCheckerDeltaE(in, out);
    benchmark::DoNotOptimize(out.DeltaE.data());
    // Second argument 1: nine more read-outs of the pairs just sampled; the
    // difference to 0 is what the read-outs alone cost.
    if (state.range(1)) {
      for (int k = 0; k < 9; ++k) CalculateColorCheckerDeltaE(in, out);
    }
  }
  vantorel::detail::SetImageFilterThreads(0);
}
BENCHMARK(BM_ChartDeltaE468)->Args({1, 0})->Args({8, 0})->Args({8, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// The 14 x 10 card with black, white and grey round its border, unevenly lit,
// so that the maps are valid.
void MakeCompensatedCard(TTessellonTable& table) {
  const int32_t columns = 14, rows = 10;
  table.SetCount(columns * rows);
  table.Columns = columns, table.Rows = rows;
  std::vector<int32_t> ring, kind(size_t(columns * rows), 3);
  for (int32_t c = 0; c < columns; ++c) ring.push_back(c);
  for (int32_t r = 1; r < rows; ++r) ring.push_back(r * columns + columns - 1);
  for (int32_t c = columns - 2; c >= 0; --c) ring.push_back((rows - 1) * columns + c);
  for (int32_t r = rows - 2; r >= 1; --r) ring.push_back(r * columns);
  for (size_t k = 0; k < ring.size(); ++k) kind[size_t(ring[k])] = int32_t(k % 3);
  const float lightness[] = {96, 20, 50, 60}, reflectance[] = {0.9f, 0.03f, 0.2f, 0.3f};
  TImage128Holder samples(columns * rows, 1);
  for (int32_t i = 0; i < table.Count; ++i) {
    table.Patches[size_t(i)].LabL = lightness[kind[size_t(i)]];
    const float v = reflectance[kind[size_t(i)]] * (1.0f - 0.4f * float(i % columns) / float(columns - 1));
    PixelSetF(samples.I.Data[i], v, v, v, 1);
  }
  TChartDeviation deviation;
  CompensateDeviations(table, samples.I, deviation);
}

void BM_ApplyCompensation24MP(benchmark::State& state) {
  TTessellonTable table;
  MakeCompensatedCard(table);
  if (!table.MapValid) {
    state.SkipWithError("no valid maps");
    return;
  }
  T2DEnvelopeDots lattice;
  LayLattice(lattice, 14, 10);
  TImage64Holder image;
  PaintCells(image.I, 14, 10);
  vantorel::detail::SetImageFilterThreads(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    PaintCells(image.I, 14, 10);
    state.ResumeTiming();
    TessellonApplyCompensationToImage(image.I, table, lattice);
  }
  vantorel::detail::SetImageFilterThreads(0);
}
BENCHMARK(BM_ApplyCompensation24MP)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
