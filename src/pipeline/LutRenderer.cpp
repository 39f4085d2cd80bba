#include "pipeline/LutRenderer.h"

#include <chrono>
#include <exception>

#include "base/DebugLog.h"
#include "base/Images_ViewChannels.h"
#include "base/ShowMessageUniversal.h"
#include "lut/CL.h"
#include "lut/Lib3DLUT_OpenCL.h"
#include "platform/GuiCalls.h"

namespace {

void ApplyBand(const T3DLut& lut, const TImageVBPP& source, TImage32& result) {
  lut.ProcessImageVBPP(source, result, false, true);
}

}  // namespace

TStripeRows StripeRows(int32_t height, int32_t index, int32_t count) {
  const int64_t first = int64_t{index} * height / count;
  const int64_t next = int64_t{index + 1} * height / count;
  return {static_cast<int32_t>(first), static_cast<int32_t>(next - first)};
}

TImageLutProcessorWorker::TImageLutProcessorWorker() : Processor(ApplyBand) {
  FThread = std::thread([this] { Execute(); });
}

TImageLutProcessorWorker::~TImageLutProcessorWorker() {
  {
    std::lock_guard lock(FLock);
    FTerminated = true;
  }
  FChanged.notify_all();
  FThread.join();
  // The bands point into the renderer's images.
  SourceBand.ReleaseView();
  TImage32::Init(ResultBand);
}

void TImageLutProcessorWorker::Start() {
  {
    std::lock_guard lock(FLock);
    FStart = true;
    FDone = false;
    FFailed = false;
  }
  FChanged.notify_all();
}

bool TImageLutProcessorWorker::WaitDone() {
  std::unique_lock lock(FLock);
  FChanged.wait(lock, [this] { return FDone; });
  return !FFailed;
}

void TImageLutProcessorWorker::Execute() {
  std::unique_lock lock(FLock);
  for (;;) {
    FChanged.wait(lock, [this] { return FStart || FTerminated; });
    if (FTerminated) break;
    FStart = false;
    lock.unlock();
    bool failed = false;
    try {
      if (Lut && SourceBand.GetHeight() > 0) Processor(*Lut, SourceBand, ResultBand);
    } catch (...) {
      failed = true;
    }
    lock.lock();
    // Done is signalled on every path, so the renderer never waits for ever.
    FFailed = failed;
    FDone = true;
    FChanged.notify_all();
  }
}

TLutRenderer::TLutRenderer(ILutHost& host, bool useOpenCL)
    : TRequestThread(std::chrono::seconds(5), "TLutRenderer Finished"), FHost(host), FUseOpenCL(useOpenCL) {
  DebugLog("LR.Create start");
  for (auto& worker : FWorkers) worker = std::make_unique<TImageLutProcessorWorker>();
  DebugLog("LR.Create end");
}

TLutRenderer::~TLutRenderer() {
  Terminate();
  for (auto& worker : FWorkers) worker.reset();
  FOpenCL.reset();
  DebugLog("TLutRenderer.Destroy");
}

void TLutRenderer::SetStripeProcessor(TStripeProcessor processor) {
  for (auto& worker : FWorkers) worker->Processor = processor ? processor : ApplyBand;
}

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

bool TLutRenderer::ApplyOpenCL(const TImageVBPP& source, TImage32& result) {
  if (!FUseOpenCL || !OpenCLAvailable || !source.Is16()) return false;
  if (!FOpenCL && !FOpenCLTried) {
    FOpenCLTried = true;
    try {
      FOpenCL = std::make_unique<TCLLUTProcessor>();
    } catch (...) {
      FOpenCL.reset();
    }
  }
  return FOpenCL && FOpenCL->ProcessImage32WithLUT(source.Image64, result, FRenderLut);
}

bool TLutRenderer::ApplyStripes(const TImageVBPP& source, TImage32& result) {
  const int32_t height = source.GetHeight();
  for (int i = 0; i < WorkerCount; ++i) {
    TImageLutProcessorWorker& worker = *FWorkers[i];
    const TStripeRows rows = StripeRows(height, i, WorkerCount);
    TImageVBPP::GetBand(worker.SourceBand, source, rows.First, rows.Count);
    TImage32::AliasRows(worker.ResultBand, result, rows.First, rows.Count);
    worker.Lut = &FRenderLut;
  }
  // All eight run before any is waited for.
  for (auto& worker : FWorkers) worker->Start();
  bool ok = true;
  for (auto& worker : FWorkers) ok = worker->WaitDone() && ok;
  return ok;
}

void TLutRenderer::Run() {
  if (!FHost.Ready()) return;
  DebugLog("TLutRenderer.Render start, VantorelMainForm.ImageWithZoom1.ViewZoomMain.Bitmap.Width=" +
      std::to_string(FHost.MainBitmapWidth()));
  FStage = 0;
  try {
    FStage = 3;
    const std::shared_ptr<const T3DLut> current = FHost.CurrentLut();
    if (!current) return;
    FRenderLut.CopyFrom(current.get());
    if (FRenderLut.ColorSpace != 1) Report("Error in LUTRenderer.Render: Wrong LUT colorspace");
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
    if (!ApplyOpenCL(source, result) && !ApplyStripes(source, result)) {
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
    if (!FHost.CalcAnalyzer(false))
      Report("TLutRenderer.Render Exception in CalcAnalyzer - " + std::to_string(FStage.load()));
    FStage = 5;
    ViewChannelsProcess(result, FHost.ViewChannelsMode());
    if (!Terminating()) FHost.DisplayResult(result);
    FStage = 6;
    if (!Terminating() && FHost.Ready() && !Paused()) {
      CallOnGuiThreadAndWait([this] { FHost.RepaintImageView(); });
      CallOnGuiThreadAndWait([this] { FHost.UpdateAnalyzerWindow(); });
      CallOnGuiThreadAndWait([this] { FHost.UpdatePicker(); });
    }
    FStage = 7;
  } catch (const std::exception&) {
    Report("TLutRenderer.Render Exception " + std::to_string(FStage.load()));
  }
}
