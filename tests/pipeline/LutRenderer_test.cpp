/*
 * A TLutRenderer is run against a fake host that supplies the LUT and images and records what was
 * displayed and which GUI refreshes followed. The renderer splits a frame into eight stripes for
 * worker threads, and the tests compare the joined result with one call over the whole image.
 * Further tests cover failing steps, unequal images, pausing and a host that is not ready. The
 * test thread plays the GUI thread, so it has to serve calls while it waits for a pass; RenderOnce
 * does this.
 */
#include "pipeline/LutRenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <random>
#include <vector>

#include "LutThreadsTestSupport.h"
#include "lut/CL.h"
#include "lut/Lib3DLUT_OpenCL.h"
#include "lut/LutTestSupport.h"

using namespace vantorel::test;

// LeakSanitizer looks this function up by its exact name, which is why it has C linkage. Each line
// suppresses leaks whose stack passes through the named library, here those of the OpenCL runtime.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libpocl\nleak:libLLVM\nleak:libOpenCL\nleak:libhwloc\nleak:libltdl\n";
}

namespace {

class LutRendererTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto lut = std::make_shared<T3DLut>();
    luttest::MakeTwisted(*lut, 17);
    // The LUT is published before a test creates its renderer, so a pass finds one to apply.
    Host.Lut.Store(lut);
  }

  // A random processing image and a result image of the same size.
  void MakeImages(int w, int h, bool is16) {
    Host.Processing.Realloc(w, h, is16);
    // The seed depends on the size alone, so a given size gets the same pixels in each run; 37 x 7
    // seeds with 1154.
    std::mt19937 rng(w * 31 + h);
    if (is16) {
      for (int64_t i = 0; i < Host.Processing.Image64.Size; ++i)
        Host.Processing.Image64.Data[i] = {uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), 65535};
    } else {
      for (int64_t i = 0; i < Host.Processing.Image32.Size; ++i) Host.Processing.Image32.Data[i] = rng() | 0xFF000000u;
    }
    // The sizes have to agree, because the renderer reports unequal images and does not render
    // them.
    TImage32::Alloc(Host.Result, w, h);
  }
  // What one call over the whole image gives.
  std::vector<uint32_t> Reference() {
    TImage32Holder whole(Host.Result.Width, Host.Result.Height);
    // The two flags are the same ones the stripe processors in these tests pass; otherwise the
    // pixels could not be compared exactly.
    Host.Lut.Load()->ProcessImageVBPP(Host.Processing, whole.I, false, true);
    return std::vector<uint32_t>(whole.I.Data, whole.I.Data + whole.I.Size);
  }
  // One pass, served from this (the GUI) thread.
  void RenderOnce(TLutRenderer& renderer, bool openCL = false) {
    // Read before the request: a pass that ended before the counter was read would go unnoticed,
    // and the wait below would not end.
    const uint64_t before = renderer.Passes();
    renderer.RequestPass(openCL);
    ServeUntil([&] { return renderer.Passes() > before; });
  }

  ReportCapture Capture;
  // Tests create the renderer as a local variable, so it is gone before the host it refers to.
  FakeHost Host;
};

TEST(StripeRows, SplitsRowsIntoEightContiguousStripes) {
  std::vector<int32_t> counts;
  for (int i = 0; i < 8; ++i) counts.push_back(StripeRows(1001, i, 8).Count);
  // 1001 is 8 * 125 + 1, and the odd row goes to the last stripe.
  // FailingWorkerIsReportedOnceAndNothingHangs relies on this.
  EXPECT_EQ(counts, (std::vector<int32_t>{125, 125, 125, 125, 125, 125, 125, 126}));
  // Heights below 8 leave some stripes without rows, which is allowed as long as no count is
  // negative.
  for (int32_t h : {0, 1, 3, 7, 8, 9, 1001, 4321}) {
    int32_t next = 0;
    for (int i = 0; i < 8; ++i) {
      const TStripeRows rows = StripeRows(h, i, 8);
      // Each stripe starts where the previous one ended, so there are neither gaps nor overlaps.
      EXPECT_EQ(rows.First, next) << h;
      EXPECT_GE(rows.Count, 0);
      next += rows.Count;
    }
    EXPECT_EQ(next, h);
  }
}

class StripesMatchOneCall : public LutRendererTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(StripesMatchOneCall, EveryRowIsProcessedOnceAndMatches) {
  const auto [rows, is16] = GetParam();
  MakeImages(37, rows, is16);
  const std::vector<uint32_t> expected = Reference();
  TLutRenderer renderer(Host, Host, false);
  // Stripes run on several threads at once. The lock covers just the shared bookkeeping, and the
  // LUT work stays outside it.
  std::mutex lock;
  std::vector<int> processed(rows, 0);
  renderer.SetStripeProcessor([&](const T3DLut& lut, const TImageVBPP& band, TImage32& result) {
    const TImage32& whole = Host.Result;
    {
      std::lock_guard guard(lock);
      // The stripe's result points into the whole image, so the distance between the data pointers
      // gives its first row: at width 37 an offset of 370 pixels is row 10.
      const int64_t first = (result.Data - whole.Data) / whole.Width;
      for (int r = 0; r < band.GetHeight(); ++r) ++processed[first + r];
    }
    lut.ProcessImageVBPP(band, result, false, true);
  });
  RenderOnce(renderer);
  // A 0 would be a skipped row, a 2 one that was handled by two stripes.
  EXPECT_EQ(processed, std::vector<int>(rows, 1));
  EXPECT_EQ(Host.Displayed, expected);
  EXPECT_TRUE(Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, StripesMatchOneCall,
                         ::testing::Combine(::testing::Values(1, 3, 7, 1001), ::testing::Bool()));

TEST_F(LutRendererTest, StripesApplyThePublishedLutItselfNotACopy) {
  MakeImages(16, 64, false);
  TLutRenderer renderer(Host, Host, false);
  std::mutex lock;
  std::vector<const T3DLut*> seen;
  renderer.SetStripeProcessor([&](const T3DLut& lut, const TImageVBPP& band, TImage32& result) {
    {
      std::lock_guard guard(lock);
      seen.push_back(&lut);
    }
    lut.ProcessImageVBPP(band, result, false, true);
  });
  RenderOnce(renderer);
  // 64 rows fill all eight stripes, and the processor is called once for each.
  ASSERT_EQ(seen.size(), size_t{TLutRenderer::StripeCount});
  for (const T3DLut* lut : seen) EXPECT_EQ(lut, Host.Lut.Load().get());
}

TEST_F(LutRendererTest, OpenClPathIsWithinOneCodeValue) {
#if defined(__SANITIZE_ADDRESS__)
  // Here AddressSanitizer aborts the program when one of pocl's own worker
  // threads ends ("unable to unmap" its stack); the OpenCL apply itself is
  // covered under ASan by the LUT tests.
  GTEST_SKIP() << "pocl's worker threads abort this program under AddressSanitizer";
#endif
  // Has to come first, as OpenCLAvailable is read right after it.
  InitOpenCL();
  if (!OpenCLAvailable) GTEST_SKIP() << "no OpenCL loader on this machine";
  MakeImages(64, 48, true);
  const std::vector<uint32_t> expected = Reference();
  TLutRenderer renderer(Host, Host, true);
  RenderOnce(renderer, true);
  // Whether there is a usable device is known only after a pass has tried to set up the context.
  if (!renderer.OpenCLProcessor() || renderer.OpenCLProcessor()->Context == nullptr)
    GTEST_SKIP() << "no OpenCL platform or device";
  ASSERT_EQ(Host.Displayed.size(), expected.size());
  int worst = 0;
  // Compares the three lower bytes of each pixel one by one; the top byte, alpha, is left out.
  for (size_t i = 0; i < expected.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8)
      worst = std::max(worst, std::abs(int((Host.Displayed[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF)));
  // The two paths may round differently, so one step of 255 is accepted.
  EXPECT_LE(worst, 1);
}

TEST_F(LutRendererTest, FailedAnalysisIsReportedAndTheFrameStillAppears) {
  MakeImages(16, 16, true);
  Host.AnalyzerOk = false;
  TLutRenderer renderer(Host, Host, false);
  RenderOnce(renderer);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"TLutRenderer.Render Exception in CalcAnalyzer - 4"}));
  // The analysis failure must not cost the frame, and the refreshes still come in their usual
  // order.
  EXPECT_EQ(Host.Displays, 1);
  EXPECT_EQ(Host.GuiCalls, (std::vector<std::string>{"Repaint", "Analyzer", "Picker"}));
}

TEST_F(LutRendererTest, DisplayOnTheRendererThenRefreshesOnTheGuiThreadInOrder) {
  MakeImages(16, 16, false);
  TLutRenderer renderer(Host, Host, false);
  RenderOnce(renderer);
  RenderOnce(renderer);
  EXPECT_FALSE(Host.DisplayedOnGui);
  EXPECT_EQ(Host.GuiCalls,
            (std::vector<std::string>{"Repaint", "Analyzer", "Picker", "Repaint", "Analyzer", "Picker"}));
  EXPECT_EQ(renderer.StageCounter(), 7);
}

TEST_F(LutRendererTest, FailingWorkerIsReportedOnceAndNothingHangs) {
  // With 1001 rows exactly one stripe is 126 rows high, so the processor below throws in a single
  // worker while the other seven finish.
  MakeImages(16, 1001, true);
  const std::vector<uint32_t> expected = Reference();
  TLutRenderer renderer(Host, Host, false);
  renderer.SetStripeProcessor([](const T3DLut& lut, const TImageVBPP& band, TImage32& result) {
    if (band.GetHeight() == 126) throw std::runtime_error("stripe");
    lut.ProcessImageVBPP(band, result, false, true);
  });
  RenderOnce(renderer);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"TLutRenderer.Render Exception 4"}));
  // A frame with a missing stripe is not shown, and no refresh is sent for it.
  EXPECT_EQ(Host.Displays, 0);
  EXPECT_TRUE(Host.GuiCalls.empty());
  // The workers are ready for the next pass.
  renderer.SetStripeProcessor(nullptr);
  RenderOnce(renderer);
  EXPECT_EQ(Host.Displayed, expected);
  // Still the one report from the failed pass; the good pass added none.
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(LutRendererTest, UnequalImagesAreReportedAndNotRendered) {
  MakeImages(16, 16, true);
  TImage32::Alloc(Host.Result, 16, 15);
  TLutRenderer renderer(Host, Host, false);
  // The refused pass still raises Passes, otherwise this call would not return. The same holds for
  // the host that is not ready in the last test.
  RenderOnce(renderer);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].find("differ in size"), std::string::npos);
  EXPECT_EQ(Host.Displays, 0);
}

TEST_F(LutRendererTest, PausedRequestIsNotRenderedAndCloseDoesNotHang) {
  MakeImages(16, 16, true);
  TLutRenderer renderer(Host, Host, false);
  RenderOnce(renderer);
  ASSERT_TRUE(renderer.Pause());
  // Requested directly and not through RenderOnce, which would wait for a pass that a paused
  // renderer does not make.
  renderer.RequestPass(false);
  renderer.Terminate();
  EXPECT_EQ(renderer.Passes(), 1u);
  EXPECT_EQ(Host.Displays, 1);
}

TEST_F(LutRendererTest, NothingBeforeStartUpCompletes) {
  MakeImages(16, 16, true);
  Host.IsReady = false;
  TLutRenderer renderer(Host, Host, false);
  RenderOnce(renderer);
  EXPECT_EQ(Host.Displays, 0);
  EXPECT_TRUE(Host.GuiCalls.empty());
}

}  // namespace
