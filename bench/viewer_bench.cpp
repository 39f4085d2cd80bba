// The viewing road: one render pass of a full-HD processing image (LUT copy,
// eight stripe workers, display transform), box-averaging a 24-megapixel
// photo into a 1600 x 900 pane, and how long the GUI thread waits while the
// calculator computes a 65-level LUT.

#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>

#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "base/ImageRowWorkers.h"
#include "io/ImagesCMS.h"
#include "lut/EnvelopeDots.h"
#include "lut/LUTColorOperations.h"
#include "lut/LUTCurveRoutines.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutHost.h"
#include "pipeline/LutRenderer.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformThreads.h"
#include "platform/TBitmap.h"

namespace {

// A graded LUT: every node moved by a smooth twist, so that no stripe sees
// the identity.
std::shared_ptr<T3DLut> TwistedLut(int n) {
  auto lut = std::make_shared<T3DLut>();
  lut->SetSize(n);
  lut->SetDefault();
  for (int32_t i = 0; i < lut->NodeCount; ++i) {
    const float r = lut->R[i], g = lut->G[i], b = lut->B[i];
    lut->R[i] = std::clamp(0.9f * r + 0.1f * g * g, 0.0f, 1.0f);
    lut->G[i] = std::clamp(std::sqrt(g) * 0.8f + 0.2f * b, 0.0f, 1.0f);
    lut->B[i] = std::clamp(0.7f * b + 0.3f * r * g, 0.0f, 1.0f);
  }
  return lut;
}

// A display profile unlike sRGB (wider primaries, gamma 2.2), so the
// transform does real work.
cmsHPROFILE WideDisplayProfile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.68, 0.32, 1}, {0.265, 0.69, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(gamma);
  return profile;
}

// The main window's part of a render pass: the result goes through the
// monitor transform into the viewer's bitmap.
class BenchHost : public ILutHost, public ILutView {
public:
  BenchHost(int w, int h) {
    Processing.Realloc(w, h, false);
    std::mt19937 rng(7);
    for (int64_t i = 0; i < Processing.Image32.Size; ++i) Processing.Image32.Data[i] = rng() | 0xFF000000u;
    TImage32::Alloc(Result.I, w, h);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE display = WideDisplayProfile();
    Transform = cmsCreateTransform(srgb, TYPE_BGRA_8, display, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(display);
    Bitmap.SetPixelFormat(pf24bit);
    Lut.Store(TwistedLut(33));
  }
  ~BenchHost() override { cmsDeleteTransform(Transform); }

  bool Ready() const override { return true; }
  bool CalcLut() override { return true; }
  void LUTCalculationFinished() override {}
  std::shared_ptr<const T3DLut> CurrentLut() const override { return Lut.Load(); }
  TImageVBPP& ProcessingImage() override { return Processing; }
  TImage32& ResultImage() override { return Result.I; }
  bool CalcAnalyzer(bool) override { return true; }
  uint8_t ViewChannelsMode() const override { return 0; }
  int32_t MainBitmapWidth() const override { return Bitmap.Width(); }
  void DisplayResult(const TImage32& result) override { Image32CMSCopyTo(result, Bitmap, Transform); }
  void RepaintImageView() override {}
  void UpdateAnalyzerWindow() override {}
  void UpdatePicker() override {}

  TCurrentLut Lut;
  TImageVBPP Processing;
  TImage32Holder Result;
  TBitmap Bitmap;
  cmsHTRANSFORM Transform = nullptr;
};

void ServeUntil(const std::function<bool()>& done) {
  RunGuiCallsUntil(done, std::chrono::steady_clock::time_point::max());
  RunPendingGuiCalls();
}

void BM_RenderPassFullHd(benchmark::State& state) {
  MarkMainThread();
  vantorel::detail::SetImageFilterThreads(static_cast<int>(state.range(0)));
  BenchHost host(1920, 1080);
  TLutRenderer renderer(host, host, false);
  for (auto _ : state) {
    const uint64_t before = renderer.Passes();
    renderer.RequestPass(false);
    ServeUntil([&] { return renderer.Passes() > before; });
  }
  benchmark::DoNotOptimize(host.Bitmap.ScanLine(0));
  renderer.Terminate();
  vantorel::detail::SetImageFilterThreads(0);
}
BENCHMARK(BM_RenderPassFullHd)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The display transform alone, on the renderer's result.
void BM_DisplayTransformFullHd(benchmark::State& state) {
  vantorel::detail::SetImageFilterThreads(static_cast<int>(state.range(0)));
  BenchHost host(1920, 1080);
  std::copy(host.Processing.Image32.Data, host.Processing.Image32.Data + host.Processing.Image32.Size,
            host.Result.I.Data);
  for (auto _ : state) host.DisplayResult(host.Result.I);
  benchmark::DoNotOptimize(host.Bitmap.ScanLine(0));
  vantorel::detail::SetImageFilterThreads(0);
}
BENCHMARK(BM_DisplayTransformFullHd)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 6000 x 4000 photo fitted into a 1600 x 900 pane (1350 x 900 of it).
void BM_FitPhotoIntoPane(benchmark::State& state) {
  TImage64Holder source, pane;
  TImage64::Alloc(source.I, 6000, 4000);
  TImage64::Alloc(pane.I, 1600, 900);
  std::mt19937 rng(3);
  for (int64_t i = 0; i < source.I.Size; ++i)
    source.I.Data[i] = {uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), 65535};
  const TRect rect{125, 0, 1475, 900};
  const TRGBAPixel64 background{0x2000, 0x2000, 0x2000, 65535};
  for (auto _ : state) TImage64::FitIntoRectOpaque(pane.I, rect, source.I, background);
  benchmark::DoNotOptimize(pane.I.Data[0]);
  state.SetItemsProcessed(state.iterations() * source.I.Size);
}
BENCHMARK(BM_FitPhotoIntoPane)->Unit(benchmark::kMillisecond)->UseRealTime();

// The calculator computes a 65-level LUT through a curve the GUI thread
// keeps editing; each edit is followed by a request and a kick. The counter
// is the longest time one edit kept the GUI thread.
class CurveHost : public ILutHost, public ILutView {
public:
  CurveHost() {
    Curve.Reset(5);
    Work.SetSize(65);
    Work.SetDefault();
    Out.SetSize(65);
  }
  bool Ready() const override { return true; }
  bool CalcLut() override {
    TColorModelPreferences prefs;
    prefs.Init();
    for (int pass = 0; pass < 4; ++pass) {
      ProcessLUTApplyCurve(Work, Out, Curve, Curve, Curve);
      LutSoftClip(Out, Out, &prefs, 0.3f, 0.5f);
    }
    Lut.Store(std::make_shared<T3DLut>());
    return true;
  }
  void LUTCalculationFinished() override {}
  std::shared_ptr<const T3DLut> CurrentLut() const override { return Lut.Load(); }
  TImageVBPP& ProcessingImage() override { return Processing; }
  TImage32& ResultImage() override { return Result.I; }
  bool CalcAnalyzer(bool) override { return true; }
  uint8_t ViewChannelsMode() const override { return 0; }
  int32_t MainBitmapWidth() const override { return 0; }
  void DisplayResult(const TImage32&) override {}
  void RepaintImageView() override {}
  void UpdateAnalyzerWindow() override {}
  void UpdatePicker() override {}

  TEnvelopeDots Curve;
  T3DLut Work, Out;
  TCurrentLut Lut;
  TImageVBPP Processing;
  TImage32Holder Result;
};

void BM_GuiWaitDuringCalculation(benchmark::State& state) {
  MarkMainThread();
  CurveHost host;
  TLUTCalculator calculator(host);
  double longest = 0;
  int step = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    host.Curve.SetPoint(2, 8192, 8192 + 64 * (step++ % 40 - 20));
    host.Curve.Changed();
    calculator.Request();
    calculator.Kick();
    RunPendingGuiCalls();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    longest = std::max(longest, took.count());
    // The next edit comes a frame later, as a mouse drag would.
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  ServeUntil([&] { return calculator.Idle(); });
  state.counters["longest_gui_wait_ms"] = longest;
  state.counters["calculations"] = static_cast<double>(calculator.Calculations());
  calculator.Terminate();
}
BENCHMARK(BM_GuiWaitDuringCalculation)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
