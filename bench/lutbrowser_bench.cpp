// One local thumbnail of the LUT browser, as each tick of its render timer
// makes it: read a 33-point .cube, apply it with dithering to a 300 x 150
// source, copy the result for display and measure the LUT's tags. A tick
// lasts 100 ms, so this must stay far below that (40 a second or more).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "io/ImagesCMS.h"
#include "io/LutBrowserModel.h"
#include "lut/Lib3DLUTReaders.h"
#include "lut/Lib3DLUTStatistics.h"
#include "platform/TBitmap.h"

namespace {

// A warm, slightly contrasty look, so that the tags have something to find.
const std::filesystem::path& TestCube() {
  static const std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() / "vantorel-bench-look33.cube";
    std::string text = "LUT_3D_SIZE 33\n";
    char line[64];
    for (int b = 0; b < 33; ++b)
      for (int g = 0; g < 33; ++g)
        for (int r = 0; r < 33; ++r) {
          auto curve = [](double v) { return 0.5 + 0.5 * std::tanh(2.2 * (v - 0.5)) / std::tanh(1.1); };
          std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", std::min(1.0, curve(r / 32.0) * 1.05),
                        curve(g / 32.0), curve(b / 32.0) * 0.92);
          text += line;
        }
    if (std::FILE* f = std::fopen(p.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    return p;
  }();
  return path;
}

void BM_LocalThumbnail(benchmark::State& state) {
  TRecordHolder<TImage32> source(300, 150);
  for (int64_t i = 0; i < source.I.Size; ++i)
    source.I.Data[i] = 0xFF000000u | static_cast<uint32_t>((i * 2654435761u) & 0xFFFFFFu);
  TRecordHolder<TImage32> thumb;
  TBitmap display(0, 0, pf24bit);
  const std::filesystem::path cube = TestCube();
  for (auto _ : state) {
    T3DLUTWithStatistics lut;
    if (!LoadFromFile(lut, cube, false)) {
      state.SkipWithError("the test LUT did not load");
      break;
    }
    RenderLutThumbnail(lut, source.I, thumb.I);
    Image32CMSCopyTo(thumb.I, display, nullptr);
    benchmark::DoNotOptimize(LutThumbnailHint(lut));
  }
  state.counters["thumbnails/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_LocalThumbnail)->Unit(benchmark::kMillisecond);
