// Radius-25 Gaussian blur and 3 x 3 median of a 4-megapixel 16-bit image,
// on 1 and on 8 worker threads. The target for the blur is under 150 ms on
// 8 threads.

#include <benchmark/benchmark.h>

#include "base/GaussianBlur.h"
#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/Images64.h"
#include "base/Images64Filters.h"

namespace {

void MakeImage(TImage64& image) {
  TImage64::Alloc(image, 2048, 2048);
  uint32_t s = 1;
  for (int64_t i = 0; i < image.Size; ++i) {
    s = s * 1664525u + 1013904223u;
    const auto v = static_cast<uint16_t>(s >> 16);
    image.Data[i] = TRGBAPixel64{v, static_cast<uint16_t>(v ^ 0x5555), static_cast<uint16_t>(i), 65535};
  }
}

void BM_GaussianBlur4MP(benchmark::State& state) {
  vantorel::detail::SetImageFilterThreads(static_cast<int>(state.range(0)));
  TImage64Holder image;
  MakeImage(image.I);
  for (auto _ : state) {
    GaussianBlur(image.I, 25);
    benchmark::DoNotOptimize(image.I.Data[12345]);
  }
  vantorel::detail::SetImageFilterThreads(0);
}
BENCHMARK(BM_GaussianBlur4MP)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Median4MP(benchmark::State& state) {
  vantorel::detail::SetImageFilterThreads(static_cast<int>(state.range(0)));
  TImage64Holder image;
  MakeImage(image.I);
  for (auto _ : state) {
    FilterMin(image.I);
    benchmark::DoNotOptimize(image.I.Data[12345]);
  }
  vantorel::detail::SetImageFilterThreads(0);
}
BENCHMARK(BM_Median4MP)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
