// The whole viewing road: a zoom on the viewer, the host copying the visible
// part into its processing image, the renderer applying the LUT in stripes,
// the display transform into the viewer's main bitmap, the repaint on the
// GUI thread. What the viewer paints must be the visible part of the source
// (the box-averaged VisiblePart) through the LUT and the display transform,
// pixel for pixel, in the right place.

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "ControlsTestSupport.h"
#include "base/ImageHolder.h"
#include "controls/ImageWithZoom.h"
#include "io/ImagesCMS.h"
#include "pipeline/LutHost.h"
#include "pipeline/LutRenderer.h"
#include "platform/GuiCalls.h"

using namespace vantorel::test;

namespace {

// The main window's part of the road, as far as the viewer needs it.
class ViewerHost : public ILutHost, public ILutView {
public:
  explicit ViewerHost(TImageWithZoom& viewer) : FViewer(viewer) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE monitor = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    Monitor = cmsCreateTransform(srgb, TYPE_BGRA_8, monitor, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(monitor);
  }
  ~ViewerHost() override { cmsDeleteTransform(Monitor); }

  bool Ready() const override { return true; }
  bool CalcLut() override { return true; }
  void LUTCalculationFinished() override {}
  std::shared_ptr<const T3DLut> CurrentLut() const override { return Lut.Load(); }
  TImageVBPP& ProcessingImage() override { return Processing; }
  TImage32& ResultImage() override { return Result.I; }
  bool CalcAnalyzer(bool) override { return true; }
  uint8_t ViewChannelsMode() const override { return 0; }
  int32_t MainBitmapWidth() const override { return 0; }
  void DisplayResult(const TImage32& result) override {
    FViewer.PublishMainFrame([&](TBitmap& bitmap) { Image32CMSCopyTo(result, bitmap, Monitor); });
  }
  void RepaintImageView() override { FViewer.Refresh(); }
  void UpdateAnalyzerWindow() override {}
  void UpdatePicker() override {}

  // The viewer's OnChange: the visible part becomes the processing image
  // (the renderer is paused meanwhile).
  void TakeVisiblePart(TLutRenderer& renderer) {
    renderer.Pause();
    const TImage64& part = FViewer.VisiblePart;
    Processing.Realloc(part.Width, part.Height, true);
    std::copy(part.Data, part.Data + part.Size, Processing.Image64.Data);
    TImage32::Alloc(Result.I, part.Width, part.Height);
    renderer.Unpause();
  }

  TCurrentLut Lut;
  TImageVBPP Processing;
  TImage32Holder Result;
  cmsHTRANSFORM Monitor = nullptr;

private:
  TImageWithZoom& FViewer;
};

TEST(ViewerRenderPath, PaintsTheVisiblePartThroughTheLutAndTheDisplayTransform) {
  EnsureWidgetApplication();
  TImageWithZoom viewer;
  ViewerHost host(viewer);
  auto lut = std::make_shared<T3DLut>();
  ASSERT_TRUE(lut->SetSize(17));
  lut->SetDefault();
  for (int32_t i = 0; i < lut->NodeCount; ++i) {
    const float r = lut->R[i], g = lut->G[i], b = lut->B[i];
    lut->R[i] = 0.8f * r + 0.2f * b;
    lut->G[i] = g * g;
    lut->B[i] = 1.0f - 0.5f * b;
  }
  host.Lut.Store(lut);
  TLutRenderer renderer(host, host, false);

  viewer.resize(400, 300);
  viewer.show();
  viewer.ArrangePanes();
  // Neighbouring pixels differ enough that a shifted row or column shows.
  viewer.Source.Realloc(800, 600, true);
  TImage64& source = viewer.Source.Image64;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      source.Data[y * 800 + x] = MakeRGBA64(uint16_t(x * 81), uint16_t(y * 109), uint16_t((x * 7 + y * 13) * 37), 65535);
  viewer.OnChange = [&](TImageWithZoom*) {
    host.TakeVisiblePart(renderer);
    renderer.RequestPass(false);
  };
  viewer.UpdateImageSize();
  viewer.Changed();
  // One image pixel per pane pixel: the view shows (200, 150) .. (600, 450).
  viewer.ZoomAt(-1, -1, 2.0f);
  ASSERT_EQ(host.Processing.Image64.Width, 400);
  ASSERT_EQ(host.Processing.Image64.Height, 300);
  ASSERT_EQ(viewer.VisiblePart.Width, 400);
  const uint64_t before = renderer.Passes();
  ASSERT_TRUE(RunGuiCallsUntil([&] { return renderer.Passes() > before && renderer.Idle(); },
                               std::chrono::steady_clock::now() + std::chrono::seconds(20)));
  RunPendingGuiCalls();
  ASSERT_TRUE(viewer.ReadyToPaint);
  viewer.PaintBackBuffer();

  for (const auto& [px, py] : {std::pair{0, 0}, {399, 0}, {0, 299}, {399, 299}, {123, 77}, {250, 211}}) {
    // The same pixel, by itself, through the LUT and the monitor transform.
    TImageVBPP one;
    one.Realloc(1, 1, true);
    one.Image64.Data[0] = viewer.VisiblePart.Data[py * 400 + px];
    TImage32Holder graded(1, 1);
    lut->ProcessImageVBPP(one, graded.I, false, true);
    uint8_t bgr[3];
    cmsDoTransform(host.Monitor, graded.I.Data, bgr, 1);
    const uint32_t expected = uint32_t(bgr[2]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[0]) << 16;
    EXPECT_EQ(Bgr(viewer.BackBuffer().pixel(viewer.Pane1.Left + px, viewer.Pane1.Top + py)), expected)
        << px << "," << py;
  }
  renderer.Terminate();
}

}  // namespace
