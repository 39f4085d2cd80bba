#pragma once
// A fake main window for the calculator and renderer threads, and the
// report capture. The test thread plays the GUI thread.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/ImageHolder.h"
#include "base/ShowMessageUniversal.h"
#include "pipeline/LutHost.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformThreads.h"

namespace vantorel::test {

// GUI-thread reports, in order.
inline std::vector<std::string>& Reports() {
  static std::vector<std::string> reports;
  return reports;
}
inline void CaptureReport(const std::string& text) { Reports().push_back(text); }

class ReportCapture {
public:
  ReportCapture() : FPrevious(SetShowMessageProc(CaptureReport)) { Reports().clear(); }
  ~ReportCapture() { SetShowMessageProc(FPrevious); }

private:
  TShowMessageProc FPrevious;
};

// GUI thread: serves handed-over calls until the condition holds.
inline void ServeUntil(const std::function<bool()>& done) {
  RunGuiCallsUntil(done, std::chrono::steady_clock::time_point::max());
  RunPendingGuiCalls();
}

// A gate that a calculation can be held at.
class Gate {
public:
  void Close() {
    std::lock_guard lock(FLock);
    FOpen = false;
  }
  void Open() {
    {
      std::lock_guard lock(FLock);
      FOpen = true;
    }
    FChanged.notify_all();
  }
  // Called by the held thread: tells that it arrived, then waits.
  void Pass() {
    std::unique_lock lock(FLock);
    ++FArrivals;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return FOpen; });
  }
  void WaitArrivals(int n) {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [&] { return FArrivals >= n; });
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FOpen = true;
  int FArrivals = 0;
};

class FakeHost : public ILutHost, public ILutView {
public:
  bool Ready() const override { return IsReady; }
  bool CalcLut() override {
    CalcGate.Pass();
    std::lock_guard lock(FLock);
    SeenEdits.push_back(Edits);
    return true;
  }
  void LUTCalculationFinished() override {
    FinishedOnGui = FinishedOnGui && IsMainThread();
    ++Finished;
  }
  std::shared_ptr<const T3DLut> CurrentLut() const override { return Lut.Load(); }
  TImageVBPP& ProcessingImage() override { return Processing; }
  TImage32& ResultImage() override { return Result; }
  bool CalcAnalyzer(bool) override { return AnalyzerOk; }
  uint8_t ViewChannelsMode() const override { return 0; }
  int32_t MainBitmapWidth() const override { return 0; }
  void DisplayResult(const TImage32& result) override {
    std::lock_guard lock(FLock);
    Displayed.assign(result.Data, result.Data + result.Size);
    DisplayedOnGui = IsMainThread();
    ++Displays;
  }
  void RepaintImageView() override { Gui("Repaint"); }
  void UpdateAnalyzerWindow() override { Gui("Analyzer"); }
  void UpdatePicker() override { Gui("Picker"); }

  // Edits the test makes (GUI thread) and what each calculation saw.
  int Edits = 0;
  std::vector<int> SeenEdits;
  std::mutex FLock;
  Gate CalcGate;
  std::atomic<bool> IsReady{true};
  std::atomic<bool> AnalyzerOk{true};
  int Finished = 0;  // GUI thread
  bool FinishedOnGui = true;
  TCurrentLut Lut;
  TImageVBPP Processing;
  TImage32Holder FHeldResult;
  TImage32& Result = FHeldResult.I;
  std::vector<uint32_t> Displayed;
  bool DisplayedOnGui = false;
  int Displays = 0;
  std::vector<std::string> GuiCalls;  // GUI thread, with "!" when elsewhere

private:
  void Gui(const std::string& name) { GuiCalls.push_back(IsMainThread() ? name : name + "!"); }
};

}  // namespace vantorel::test
