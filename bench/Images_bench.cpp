// Copy and conversion speed of 24-megapixel images (6000 x 4000). Each
// benchmark reports the bytes it writes per second.

#include <benchmark/benchmark.h>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/Images128.h"
#include "base/Images64.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

struct Images {
  TImage32Holder Eight{kWidth, kHeight};
  TImage64Holder Sixteen;
  TImage128Holder Float;
  Images() {
    for (int64_t i = 0; i < Eight.I.Size; ++i) Eight.I.Data[i] = static_cast<uint32_t>(i * 2654435761u);
    TImage64::CopyFromImage32(Sixteen.I, Eight.I);
  }
};

Images& Shared() {
  static Images images;
  return images;
}

void BM_Image32To64(benchmark::State& state) {
  Images& im = Shared();
  TImage64Holder out;
  for (auto _ : state) {
    TImage64::CopyFromImage32(out.I, im.Eight.I);
    benchmark::DoNotOptimize(out.I.Data);
  }
  state.SetBytesProcessed(state.iterations() * out.I.Size * 8);
}

void BM_Image64To32(benchmark::State& state) {
  Images& im = Shared();
  TImage32Holder out;
  for (auto _ : state) {
    TImage64::CopyToImage32(im.Sixteen.I, out.I);
    benchmark::DoNotOptimize(out.I.Data);
  }
  state.SetBytesProcessed(state.iterations() * out.I.Size * 4);
}

void BM_Image64ToFloat(benchmark::State& state) {
  Images& im = Shared();
  for (auto _ : state) {
    TImage128::FromImage64(im.Float.I, im.Sixteen.I, false);
    benchmark::DoNotOptimize(im.Float.I.Data);
  }
  state.SetBytesProcessed(state.iterations() * im.Float.I.Size * 16);
}

void BM_Image64Copy(benchmark::State& state) {
  Images& im = Shared();
  TImage64Holder out;
  for (auto _ : state) {
    TImage64::Copy(out.I, im.Sixteen.I);
    benchmark::DoNotOptimize(out.I.Data);
  }
  state.SetBytesProcessed(state.iterations() * out.I.Size * 8);
}

void BM_FloatTo64(benchmark::State& state) {
  Images& im = Shared();
  TImage128::FromImage64(im.Float.I, im.Sixteen.I, false);
  TImage64Holder out;
  TImage64::Alloc(out.I, kWidth, kHeight);
  for (auto _ : state) {
    TImage128::CopyToImage64(im.Float.I, out.I);
    benchmark::DoNotOptimize(out.I.Data);
  }
  state.SetBytesProcessed(state.iterations() * out.I.Size * 8);
}

}  // namespace

BENCHMARK(BM_Image32To64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Image64To32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Image64ToFloat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Image64Copy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloatTo64)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
