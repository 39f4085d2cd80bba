// What the analyzer computes per render with every panel on, at 1920 x 1080:
// RGB histograms, a 512 x 200 waveform, a 256 x 256 vectorscope, the colour
// sort strip and the average colours; and the distribution plots per
// megapixel against the forward conversion alone.
// Run with --benchmark_min_time=0.5 in a Release build.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "colour/LibColorModels.h"
#include "controls/DistributionPlots.h"
#include "controls/ImageStatistics.h"
#include "controls/ScopeDrawing.h"

namespace {

// A photo-like frame: smooth gradients with noise, fully opaque.
const TImage32& Frame(int32_t w, int32_t h) {
  static TImage32Holder frame;
  if (frame.I.Width != w || frame.I.Height != h) {
    TImage32::Realloc(frame.I, w, h);
    std::mt19937 rng(1080);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t r = (x * 255 / w + rng() % 16) & 0xFF, g = (y * 255 / h + rng() % 16) & 0xFF,
                       b = ((x + y) * 127 / (w + h) + rng() % 32) & 0xFF;
        frame.I.Data[int64_t(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
      }
  }
  return frame.I;
}

void BM_AnalyzerPerRender(benchmark::State& state) {
  vantorel::detail::SetImageFilterThreads(static_cast<int>(state.range(0)));
  const TImage32& source = Frame(1920, 1080);
  TSample32Holder red(256), green(256), blue(256);
  TImage32Holder wave(512, 200), scope(256, 256), strip(512, 50);
  for (auto _ : state) {
    CalcHistograms(source, nullptr, red.I, green.I, blue.I, 0);
    BuildWaveform(source, wave.I, true);
    BuildVectorscope(source, scope.I, false, false, 0, 1);
    BuildColorSortStrip(source, strip.I, true);
    uint32_t dark, bright;
    benchmark::DoNotOptimize(CalcAverageColor(source, dark, bright, true));
  }
  vantorel::detail::SetImageFilterThreads(0);
}
BENCHMARK(BM_AnalyzerPerRender)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// Arg: the number of workers (the image workers' setting).
template <typename Step>
void PerStep(benchmark::State& state, Step step) {
  vantorel::detail::SetImageFilterThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) step();
  vantorel::detail::SetImageFilterThreads(0);
}

void BM_Histograms(benchmark::State& state) {
  const TImage32& source = Frame(1920, 1080);
  TSample32Holder red(256), green(256), blue(256);
  PerStep(state, [&] { CalcHistograms(source, nullptr, red.I, green.I, blue.I, 0); });
}
BENCHMARK(BM_Histograms)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_Waveform(benchmark::State& state) {
  const TImage32& source = Frame(1920, 1080);
  TImage32Holder wave(512, 200);
  PerStep(state, [&] { BuildWaveform(source, wave.I, true); });
}
BENCHMARK(BM_Waveform)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_Vectorscope(benchmark::State& state) {
  const TImage32& source = Frame(1920, 1080);
  TImage32Holder scope(256, 256);
  PerStep(state, [&] { BuildVectorscope(source, scope.I, false, false, 0, 1); });
}
BENCHMARK(BM_Vectorscope)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_SortStrip(benchmark::State& state) {
  const TImage32& source = Frame(1920, 1080);
  TImage32Holder strip(512, 50);
  PerStep(state, [&] { BuildColorSortStrip(source, strip.I, true); });
}
BENCHMARK(BM_SortStrip)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_Averages(benchmark::State& state) {
  const TImage32& source = Frame(1920, 1080);
  PerStep(state, [&] {
    uint32_t dark, bright;
    benchmark::DoNotOptimize(CalcAverageColor(source, dark, bright, true));
  });
}
BENCHMARK(BM_Averages)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// One megapixel through the selected model's forward conversion, the baseline
// of the plots below.
void BM_ForwardConversionPerMegapixel(benchmark::State& state) {
  SelectColorModel(DefaultColorModelId);
  const TImage32& source = Frame(1000, 1000);
  const TColorModelConverter forward = ColorModelForward();
  for (auto _ : state) {
    float sum = 0;
    for (int64_t i = 0; i < source.Size; ++i) {
      const uint32_t p = source.Data[i];
      float l, x, y;
      forward(l, x, y, ((p >> 16) & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f, (p & 0xFF) / 255.0f);
      sum += l + x + y;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ForwardConversionPerMegapixel)->Unit(benchmark::kMillisecond);

void BM_PlotABPointsPerMegapixel(benchmark::State& state) {
  SelectColorModel(DefaultColorModelId);
  const TImage32& source = Frame(1000, 1000);
  TImage64Holder plot(256, 256);
  for (auto _ : state) {
    TImage64::Clear(plot.I);
    PlotABPoints(source, plot.I, {128, 128, 1, 1}, 100, 0);
  }
}
BENCHMARK(BM_PlotABPointsPerMegapixel)->Unit(benchmark::kMillisecond);

void BM_PlotABPointsMappedPerMegapixel(benchmark::State& state) {
  SelectColorModel(DefaultColorModelId);
  const TImage32& source = Frame(1000, 1000);
  static std::vector<float> table;
  const bool withTable = state.range(0) != 0;
  if (withTable && table.empty()) {
    table.resize(3 * 16777216);
    const TColorModelConverter forward = ColorModelForward();
    for (int64_t c = 0; c < 16777216; ++c)
      forward(table[3 * c], table[3 * c + 1], table[3 * c + 2], ((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f,
              (c & 0xFF) / 255.0f);
  }
  const TLXYTable lookup{table.data()};
  TImage96Holder plot(256, 256);
  for (auto _ : state) {
    TImage96::Clear(plot.I);
    PlotABPointsMapped(source, plot.I, withTable ? &lookup : nullptr, {128, 128, 1, 1}, 100, 0);
  }
}
BENCHMARK(BM_PlotABPointsMappedPerMegapixel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
