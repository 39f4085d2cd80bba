// Throughput of applying a cubic 3D LUT to a 6000 x 4000 16-bit image: the
// 16-bit, 16-to-8-bit and band-holder paths, on one thread and on eight band
// views processed at once (as the renderer's stripe workers do).
//
// Megapixels per second are reported as items_per_second / 1e6.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/Images.h"
#include "base/Images64.h"
#include "base/ImagesVariableBits.h"
#include "lut/Lib3DLUT.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A photo-like source: smooth gradients with noise, full alpha.
const TImageVBPP& SourceImage() {
  static const auto holder = [] {
    auto h = std::make_unique<TImageVBPP>();
    h->Realloc(kWidth, kHeight, true);
    std::mt19937 rng(1);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t n = rng();
        TRGBAPixel64& p = h->Image64.Data[int64_t(y) * kWidth + x];
        p.R = uint16_t(std::min(65535.0, x * 65535.0 / kWidth + (n & 1023)));
        p.G = uint16_t(std::min(65535.0, y * 65535.0 / kHeight + ((n >> 10) & 1023)));
        p.B = uint16_t(((x + y) * 7 + (n >> 20)) & 0xFFFF);
        p.A = 65535;
      }
    return h;
  }();
  return *holder;
}

// A non-trivial grade with channel mixing.
const T3DLut& GradeLut(int n) {
  static std::vector<std::unique_ptr<T3DLut>> luts;
  for (auto& l : luts)
    if (l->NumLevels == n) return *l;
  auto lut = std::make_unique<T3DLut>();
  lut->SetSize(n);
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const double x = r / double(n - 1), y = g / double(n - 1), z = b / double(n - 1);
        const int k = r + n * (g + n * b);
        lut->R[k] = float(0.9 * std::pow(x, 0.8) + 0.1 * y);
        lut->G[k] = float(0.2 * x * z + 0.8 * y * y);
        lut->B[k] = float(0.05 + 0.9 * z - 0.1 * x * y);
      }
  luts.push_back(std::move(lut));
  return *luts.back();
}

enum class Path { Image64, Image64To32, VBPP };

void RunBands(const T3DLut& lut, Path path, int bands, TImage64& dest64, TImage32& dest32) {
  const TImageVBPP& src = SourceImage();
  auto work = [&](int first, int rows) {
    TImageVBPP view;
    TImageVBPP::GetBand(view, src, first, rows);
    TImage64 d64;
    TImage32 d32;
    d64 = dest64;
    d64.Height = rows;
    d64.Size = int64_t(rows) * dest64.Width;
    d64.Data = dest64.Data + int64_t(first) * dest64.Width;
    TImage32::AliasRows(d32, dest32, first, rows);
    switch (path) {
      case Path::Image64:
        lut.ProcessImage64(view.Image64, d64, true);
        break;
      case Path::Image64To32:
        lut.ProcessImage64To32(view.Image64, d32, true);
        break;
      case Path::VBPP:
        lut.ProcessImageVBPP(view, d32, false, true);
        break;
    }
    view.ReleaseView();
  };
  vantorel::detail::ForEachRange(vantorel::detail::SplitEvenly(kHeight, bands),
                                 [&](int64_t first, int64_t end) { work(int(first), int(end - first)); });
}

void BM_Apply(benchmark::State& state, Path path) {
  const int n = int(state.range(0));
  const int bands = int(state.range(1));
  const T3DLut& lut = GradeLut(n);
  SourceImage();
  TImage64Holder dest64;
  TImage32Holder dest32;
  TImage64::Alloc(dest64.I, kWidth, kHeight);
  TImage32::Alloc(dest32.I, kWidth, kHeight);
  // Touch the destinations once so that page faults stay out of the timing.
  TImage64::Fill(dest64.I, TRGBAPixel64{0, 0, 0, 65535});
  TImage32::Fill(dest32.I, 0);
  for (auto _ : state) {
    RunBands(lut, path, bands, dest64.I, dest32.I);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
  state.counters["MP/s per thread"] =
      benchmark::Counter(double(state.iterations()) * kWidth * kHeight / 1e6 / bands, benchmark::Counter::kIsRate);
}

void Args(benchmark::internal::Benchmark* b) {
  for (int n : {17, 33, 65})
    for (int bands : {1, 8}) b->Args({n, bands});
  b->ArgNames({"levels", "bands"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(BM_Apply, ProcessImage64, Path::Image64)->Apply(Args);
BENCHMARK_CAPTURE(BM_Apply, ProcessImage64To32, Path::Image64To32)->Apply(Args);
BENCHMARK_CAPTURE(BM_Apply, ProcessImageVBPP, Path::VBPP)->Apply(Args);

}  // namespace
