// Copy and conversion speed of 24-megapixel images (6000 x 4000). Each
// benchmark reports the bytes it writes per second.

#include <benchmark/benchmark.h>

#include "base/Images.h"
#include "base/Images128.h"
#include "base/Images64.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

struct Images {
  TImage32 Eight;
  TImage64 Sixteen;
  TImage128 Float;
  Images() {
    TImage32::Alloc(Eight, kWidth, kHeight);
    for (int64_t i = 0; i < Eight.Size; ++i) Eight.Data[i] = static_cast<uint32_t>(i * 2654435761u);
    TImage64::CopyFromImage32(Sixteen, Eight);
  }
  ~Images() {
    TImage32::Dispose(Eight);
    TImage64::Dispose(Sixteen);
    TImage128::Dispose(Float);
  }
};

Images& Shared() {
  static Images images;
  return images;
}

void BM_Image32To64(benchmark::State& state) {
  Images& im = Shared();
  TImage64 out;
  for (auto _ : state) {
    TImage64::CopyFromImage32(out, im.Eight);
    benchmark::DoNotOptimize(out.Data);
  }
  state.SetBytesProcessed(state.iterations() * out.Size * 8);
  TImage64::Dispose(out);
}

void BM_Image64To32(benchmark::State& state) {
  Images& im = Shared();
  TImage32 out;
  for (auto _ : state) {
    TImage64::CopyToImage32(im.Sixteen, out);
    benchmark::DoNotOptimize(out.Data);
  }
  state.SetBytesProcessed(state.iterations() * out.Size * 4);
  TImage32::Dispose(out);
}

void BM_Image64ToFloat(benchmark::State& state) {
  Images& im = Shared();
  for (auto _ : state) {
    TImage128::FromImage64(im.Float, im.Sixteen, false);
    benchmark::DoNotOptimize(im.Float.Data);
  }
  state.SetBytesProcessed(state.iterations() * im.Float.Size * 16);
}

void BM_Image64Copy(benchmark::State& state) {
  Images& im = Shared();
  TImage64 out;
  for (auto _ : state) {
    TImage64::Copy(out, im.Sixteen);
    benchmark::DoNotOptimize(out.Data);
  }
  state.SetBytesProcessed(state.iterations() * out.Size * 8);
  TImage64::Dispose(out);
}

void BM_FloatTo64(benchmark::State& state) {
  Images& im = Shared();
  TImage128::FromImage64(im.Float, im.Sixteen, false);
  TImage64 out;
  TImage64::Alloc(out, kWidth, kHeight);
  for (auto _ : state) {
    TImage128::CopyToImage64(im.Float, out);
    benchmark::DoNotOptimize(out.Data);
  }
  state.SetBytesProcessed(state.iterations() * out.Size * 8);
  TImage64::Dispose(out);
}

}  // namespace

BENCHMARK(BM_Image32To64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Image64To32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Image64ToFloat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Image64Copy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloatTo64)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
