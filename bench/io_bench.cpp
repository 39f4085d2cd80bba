// Load a 24-megapixel 16-bit TIFF, convert it from sRGB to ProPhoto and make
// a display copy: the road of every opened photo.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <cstdio>
#include <filesystem>

#include "base/ImageHolder.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"
#include "io/ImagesCMS.h"
#include "io/Images_FreeImage.h"
#include "platform/TBitmap.h"

namespace {

const std::filesystem::path& TestTiff() {
  static const std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() / "vantorel-bench-24mp.tif";
    if (!std::filesystem::exists(p)) {
      TImage64Holder img(6000, 4000);
      for (int64_t i = 0; i < img.I.Size; ++i)
        img.I.Data[i] = MakeRGBA64(static_cast<uint16_t>(i * 7), static_cast<uint16_t>(i * 13),
                                   static_cast<uint16_t>(i >> 8), 65535);
      SaveImage64ToFile(img.I, p, {});
    }
    return p;
  }();
  return path;
}

// Also left beside the TIFF so that the comparison script hands tificc the
// very same profile bytes.
TICCProfileBlob ProPhotoBlob() {
  TICCProfileBlob blob;
  const TProfileHolder p(CreateProPhotoProfile());
  SaveProfileToBlob(p.get(), blob);
  const auto file = std::filesystem::temp_directory_path() / "vantorel-bench-prophoto.icc";
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(blob.Data.data(), 1, blob.Data.size(), f);
    std::fclose(f);
  }
  return blob;
}

void BM_Load(benchmark::State& state) {
  TImage64Holder img;
  for (auto _ : state) benchmark::DoNotOptimize(LoadImage64FromFile(img.I, TestTiff(), false, 1.0f));
}

void BM_ConvertSRGBToProPhoto(benchmark::State& state) {
  TImage64Holder img;
  LoadImage64FromFile(img.I, TestTiff(), false, 1.0f);
  const TICCProfileBlob prophoto = ProPhotoBlob();
  for (auto _ : state) benchmark::DoNotOptimize(Image64ConvertToProfile(img.I, img.I, {}, prophoto));
}

void BM_DisplayCopy(benchmark::State& state) {
  TImage64Holder img;
  LoadImage64FromFile(img.I, TestTiff(), false, 1.0f);
  TBitmap bitmap(0, 0, pf24bit);
  for (auto _ : state) Image64CMSCopyTo(img.I, bitmap, nullptr);
}

}  // namespace

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertSRGBToProPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayCopy)->Unit(benchmark::kMillisecond);
