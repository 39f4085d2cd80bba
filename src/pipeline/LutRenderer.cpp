#include "pipeline/LutRenderer.h"

#include <chrono>
#include <exception>

#include "base/DebugLog.h"
#include "base/ImageRowWorkers.h"
#include "base/Images_ViewChannels.h"
#include "base/ShowMessageUniversal.h"
#include "lut/CL.h"
#include "lut/Lib3DLUT_OpenCL.h"
#include "platform/GuiCalls.h"

namespace {

void ApplyBand(const T3DLut& lut, const TImageVBPP& source, TImage32& result) {
  lut.ProcessImageVBPP(source, result, false, true);
}

// A band view of the host's processing image: it points into pixels it does
// not own, and lets them go unfreed whatever ends its scope.
struct TBandView {
  TImageVBPP View;
  TBandView() = default;
  TBandView(const TBandView&) = delete;
  TBandView& operator=(const TBandView&) = delete;
  ~TBandView() { View.ReleaseView(); }
};

}  // namespace

TStripeRows StripeRows(int32_t height, int32_t index, int32_t count) {
  const int64_t first = int64_t{index} * height / count;
  const int64_t next = int64_t{index + 1} * height / count;
  return {static_cast<int32_t>(first), static_cast<int32_t>(next - first)};
}

TLutRenderer::TLutRenderer(ILutHost& host, ILutView& view, bool useOpenCL)
    : TRequestThread(std::chrono::seconds(5), "TLutRenderer Finished"),
      FHost(host),
      FView(view),
      FProcessor(ApplyBand),
      FUseOpenCL(useOpenCL) {
  DebugLog("LR.Create start");
  DebugLog("LR.Create end");
}

TLutRenderer::~TLutRenderer() {
  Terminate();
  FOpenCL.reset();
  DebugLog("TLutRenderer.Destroy");
}

void TLutRenderer::SetStripeProcessor(TStripeProcessor processor) { FProcessor = processor ? processor : ApplyBand; }

void TLutRenderer::RequestPass(bool useOpenCL) {
  FUseOpenCL = useOpenCL;
  Request();
  Wake();
}

// Reports go to the GUI thread without waiting: a worker never waits on a
// message box.
void TLutRenderer::Report(const std::string& text) {
  PostGuiCall([text] { ShowMessageProc(text); });
}

bool TLutRenderer::ApplyOpenCL(const T3DLut& lut, const TImageVBPP& source, TImage32& result) {
  // The first pass with OpenCL enabled makes the probe (here, off the GUI
  // thread); without OpenCL enabled the library is never loaded.
  if (!FUseOpenCL || !source.Is16() || !InitOpenCL()) return false;
  if (!FOpenCL && !FOpenCLTried) {
    FOpenCLTried = true;
    try {
      FOpenCL = std::make_unique<TCLLUTProcessor>();
    } catch (...) {
      FOpenCL.reset();
    }
  }
  return FOpenCL && FOpenCL->ProcessImage32WithLUT(source.Image64, result, lut);
}

bool TLutRenderer::ApplyStripes(const T3DLut& lut, const TImageVBPP& source, TImage32& result) {
  const int32_t height = source.GetHeight();
  // Each stripe reads and writes its own rows; a stripe that fails leaves
  // the others to finish, and the pass reports once.
  std::atomic<bool> ok{true};
  vantorel::detail::RunParts(StripeCount, [&](int64_t part) {
    const TStripeRows rows = StripeRows(height, static_cast<int32_t>(part), StripeCount);
    if (rows.Count <= 0) return;
    TBandView band;
    TImage32 resultBand{};
    TImageVBPP::GetBand(band.View, source, rows.First, rows.Count);
    TImage32::AliasRows(resultBand, result, rows.First, rows.Count);
    try {
      FProcessor(lut, band.View, resultBand);
    } catch (...) {
      ok = false;
    }
  });
  return ok;
}

void TLutRenderer::Run() {
  if (!FHost.Ready()) return;
  DebugLog("TLutRenderer.Render start, VantorelMainForm.ImageWithZoom1.ViewZoomMain.Bitmap.Width=" +
           std::to_string(FView.MainBitmapWidth()));
  FStage = 0;
  try {
    FStage = 3;
    // The LUT as published: the calculator never writes it again, so the
    // pass reads it in place.
    const std::shared_ptr<const T3DLut> current = FHost.CurrentLut();
    if (!current) return;
    const T3DLut& lut = *current;
    if (lut.ColorSpace != 1) Report("Error in LUTRenderer.Render: Wrong LUT colorspace");
    FStage = 4;
    const TImageVBPP& source = FHost.ProcessingImage();
    TImage32& result = FHost.ResultImage();
    // Stripes cut both images at the same rows, so their sizes must agree.
    if (source.GetWidth() != result.Width || source.GetHeight() != result.Height) {
      Report("TLutRenderer.Render: processing image " + std::to_string(source.GetWidth()) + "x" +
             std::to_string(source.GetHeight()) + " and result image " + std::to_string(result.Width) + "x" +
             std::to_string(result.Height) + " differ in size");
      return;
    }
    if (!ApplyOpenCL(lut, source, result) && !ApplyStripes(lut, source, result)) {
      Report("TLutRenderer.Render Exception " + std::to_string(FStage.load()));
      return;
    }
    if (source.Image32.Data) {
      result.MarginLeft = source.Image32.MarginLeft;
      result.MarginRight = source.Image32.MarginRight;
      result.MarginTop = source.Image32.MarginTop;
      result.MarginBottom = source.Image32.MarginBottom;
    } else {
      result.MarginLeft = source.Image64.MarginLeft;
      result.MarginRight = source.Image64.MarginRight;
      result.MarginTop = source.Image64.MarginTop;
      result.MarginBottom = source.Image64.MarginBottom;
    }
    if (!FView.CalcAnalyzer(false))
      Report("TLutRenderer.Render Exception in CalcAnalyzer - " + std::to_string(FStage.load()));
    FStage = 5;
    ViewChannelsProcess(result, FView.ViewChannelsMode());
    if (!Terminating()) FView.DisplayResult(result);
    FStage = 6;
    // The frame and the analysis are published whole (under the view's own
    // lock), so the refreshes share nothing with the next pass: they are
    // handed over without waiting, and the next pass may start at once.
    if (!Terminating() && FHost.Ready() && !Paused())
      PostToGuiThread([this] {
        if (!FHost.Ready() || Paused()) return;
        FView.RepaintImageView();
        FView.UpdateAnalyzerWindow();
        FView.UpdatePicker();
      });
    FStage = 7;
  } catch (const std::exception&) {
    Report("TLutRenderer.Render Exception " + std::to_string(FStage.load()));
  }
}
