// The analyzer's pass on a 1920 x 1080 render with every page on, in the
// modes Full and Inside, against the statistics and scope routines run
// alone on the same image in the same run: masking, the copy kept for the
// GUI thread's passes and publishing should add at most 20 %. And the
// analyzer window's refresh from a published set (UpdateAnalyzerWindow),
// whose target is under 3 ms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "BenchMainForm.h"
#include "app/view/AnalyzerPass.h"
#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "colour/ColorWheelImages.h"
#include "controls/AnalyzerForm.h"
#include "controls/ImageStatistics.h"
#include "controls/ScopeDrawing.h"
#include "lut/Lib3DLUTStatistics.h"

namespace {

constexpr int32_t W = 1920, H = 1080;

// Every hue at every lightness.
uint32_t Pixel(int32_t x, int32_t y) {
  const double t = double(x) / W, l = double(y) / H;
  auto channel = [&](double phase) {
    return uint32_t(std::lround(255 * l * (0.5 + 0.5 * std::cos(6.2832 * (t - phase)))));
  };
  return 0xFF000000u | channel(0) << 16 | channel(0.33) << 8 | channel(0.67);
}

struct Scene {
  TImage32Holder Rendered{W, H};
  TImageVBPP Processing;
  std::shared_ptr<const T3DLut> Lut;
  std::shared_ptr<TAnalyzerOptions> Options = std::make_shared<TAnalyzerOptions>();
  Scene() {
    TImage32::Alloc(Processing.Image32, W, H);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        Rendered->Data[int64_t(y) * W + x] = Pixel(x, y);
        Processing.Image32.Data[int64_t(y) * W + x] = Pixel(W - 1 - x, y);
      }
    auto lut = std::make_shared<T3DLut>();
    lut->SetSize(33);
    lut->SetDefault();
    lut->ColorSpace = 1;
    Lut = lut;
    // A mask LUT that takes the brighter half.
    auto mask = std::make_shared<T3DLut>();
    mask->SetSize(17);
    mask->SetDefault();
    Options->MaskLut = mask;
    Options->Active = true;
    Options->Pages.fill(true);
    Options->WaveformWidth = 512;
    Options->WaveformHeight = 201;
    Options->VectorscopeSize = 512;
    auto wheel = std::make_shared<TImage32Holder>(AnalyzerWheelSize, AnalyzerWheelSize);
    DrawColorWheel(wheel->I);
    Options->Wheel = wheel;
  }
  ~Scene() { TImage32::Dispose(Processing.Image32); }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_AnalyzerPass(benchmark::State& state) {
  Scene& s = TheScene();
  auto options = std::make_shared<TAnalyzerOptions>(*s.Options);
  options->Mode = int32_t(state.range(0));
  TAnalyzerPass pass;
  pass.SetOptions(options);
  for (auto _ : state) benchmark::DoNotOptimize(pass.Run({&s.Rendered.I, &s.Processing, s.Lut}, false));
  state.SetLabel(state.range(0) == 0 ? "Full" : "Inside");
}
BENCHMARK(BM_AnalyzerPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pages' routines, into buffers made once.
struct Routines {
  const TAnalyzerOptions& o;
  TSample32Holder red{256}, green{256}, blue{256};
  TImage32Holder waveform{o.WaveformWidth, o.WaveformHeight - 1}, scope{o.VectorscopeSize, o.VectorscopeSize},
      strip{AnalyzerSortWidth, AnalyzerSortHeight}, curves, circle;
  explicit Routines(const TAnalyzerOptions& options) : o(options) {}
  void Run(const TImage32& image, const T3DLut* lut) {
    CalcHistograms(image, nullptr, red.I, green.I, blue.I, 0);
    BuildWaveform(image, waveform.I, true);
    BuildVectorscope(image, scope.I, false, false, 0.0f, 1.0f);
    BuildColorSortStrip(image, strip.I, false);
    T3DLUTWithStatistics copy;
    copy.CopyFrom(lut);
    TLutStatistics stats;
    TLutStatistics::Calculate(stats, copy);
    CalcAnalyzerLutCurves(o, lut, curves.I);
    uint32_t dark = 0, bright = 0;
    benchmark::DoNotOptimize(CalcAverageColor(image, dark, bright, true));
    BuildAnalyzerColorCircle(o, o.Wheel->I, lut, circle.I);
  }
};

// The same pages' routines straight on the rendered image.
void BM_StatisticsRoutinesAlone(benchmark::State& state) {
  Scene& s = TheScene();
  Routines routines(*s.Options);
  for (auto _ : state) routines.Run(s.Rendered.I, s.Lut.get());
}
BENCHMARK(BM_StatisticsRoutinesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same routines on the image an Inside pass analyses (masked once,
// before timing): the routines skip pixels by alpha, so their time on the
// masked image may differ from the one on the whole image.
void BM_StatisticsRoutinesOnMaskedImage(benchmark::State& state) {
  Scene& s = TheScene();
  TAnalyzerOptions inside = *s.Options;
  inside.Mode = 1;
  TImage32Holder scratch, before, picture;
  const TImage32* masked = AnalyzerSource(inside, &s.Rendered.I, &s.Processing, scratch, before, picture);
  if (!masked) {
    state.SkipWithError("no masked image");
    return;
  }
  Routines routines(*s.Options);
  for (auto _ : state) routines.Run(*masked, s.Lut.get());
}
BENCHMARK(BM_StatisticsRoutinesOnMaskedImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The masking of an Inside pass alone, on the row workers (Arg 0: as many as
// the machine gives) or on one thread (Arg 1), for judging a busy machine.
void BM_AnalyzerSourceInside(benchmark::State& state) {
  Scene& s = TheScene();
  TAnalyzerOptions inside = *s.Options;
  inside.Mode = 1;
  TImage32Holder scratch, before, picture;
  vantorel::detail::SetImageFilterThreads(state.range(0) == 1 ? 1 : 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(AnalyzerSource(inside, &s.Rendered.I, &s.Processing, scratch, before, picture));
  vantorel::detail::SetImageFilterThreads(0);
  state.SetLabel(state.range(0) == 1 ? "one thread" : "row workers");
}
BENCHMARK(BM_AnalyzerSourceInside)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateAnalyzerWindow(benchmark::State& state) {
  vantorel::bench::TBenchMainForm window("analyzer_pass_bench");
  TVantorelMainForm& form = *window;
  form.Doc.SetLUTSize(33);
  for (int k = 0; k < AnalyzerPanelCount; ++k)
    Parts(form).AnalyzerHost().SetViewPanel(static_cast<TAnalyzerPanel>(k), true);
  Parts(form).AnalyzerHost().MenuViewAveragesClick();
  for (int i = 0; i < 12; ++i) Parts(form).AnalyzerHost().ShowAnalyzerSwatch(0x102030u * uint32_t(i + 1), i % 2 == 0);
  Parts(form).AnalyzerHost().RunAnalyzerPass(false);
  for (auto _ : state) Parts(form).AnalyzerHost().RefreshAnalyzerWindow();
}
BENCHMARK(BM_UpdateAnalyzerWindow)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
