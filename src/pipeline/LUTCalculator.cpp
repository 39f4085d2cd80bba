#include "pipeline/LUTCalculator.h"

#include <chrono>

#include "base/DebugLog.h"
#include "platform/GuiCalls.h"

namespace {

constexpr auto PauseLimit = std::chrono::seconds(3);

void Log(const char* text) {
  if (DebugMode) DebugLogAdd(text);
}

}  // namespace

TLUTCalculator::TLUTCalculator(ILutHost& host) : FHost(host) {}

TLUTCalculator::~TLUTCalculator() {
  Terminate();
  Log("TLUTCalculator.Destroy");
}

void TLUTCalculator::Request() {
  std::lock_guard lock(FLock);
  ++FRequested;
}

void TLUTCalculator::Kick() {
  {
    std::lock_guard lock(FLock);
    if (FTerminated && !FThread.joinable()) return;
  }
  if (!FThread.joinable()) FThread = std::thread([this] { Execute(); });
  FWake.notify_all();
}

bool TLUTCalculator::Pause() {
  {
    std::lock_guard lock(FLock);
    FPaused = true;
  }
  return RunGuiCallsUntil([this] { return !FBusy; }, std::chrono::steady_clock::now() + PauseLimit);
}

void TLUTCalculator::Unpause() {
  {
    std::lock_guard lock(FLock);
    FPaused = false;
  }
  FWake.notify_all();
}

void TLUTCalculator::Terminate() {
  {
    std::lock_guard lock(FLock);
    FTerminated = true;
  }
  if (!FThread.joinable()) return;
  FWake.notify_all();
  // The last calculation may still hand its completion to this thread.
  RunGuiCallsUntil([this] { return FFinished.load(); }, std::chrono::steady_clock::time_point::max());
  FThread.join();
}

void TLUTCalculator::Execute() {
  std::unique_lock lock(FLock);
  for (;;) {
    FIdle = true;
    FWake.wait(lock, [this] { return FTerminated || (Pending() && !FPaused); });
    if (Pending() && !FPaused) {
      // Edits from here on raise the generation again: one more calculation.
      FServed = FRequested;
      FBusy = true;
      FIdle = false;
      lock.unlock();
      FHost.CalcLut();
      try {
        CallOnGuiThreadAndWait([this] { FHost.LUTCalculationFinished(); });
      } catch (...) {
        // The handler reports its own failures; the thread carries on.
      }
      ++FCalculations;
      lock.lock();
      FIdle = true;
      FBusy = false;
      WakeGuiCallWaiters();
      continue;
    }
    if (FTerminated) break;
  }
  FIdle = true;
  lock.unlock();
  Log("TLUTCalculator Finished");
  FFinished = true;
  WakeGuiCallWaiters();
}
