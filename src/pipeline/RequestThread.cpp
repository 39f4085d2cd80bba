#include "pipeline/RequestThread.h"

#include "base/DebugLog.h"
#include "platform/GuiCalls.h"

TRequestThread::TRequestThread(std::chrono::milliseconds pauseLimit, std::string finishedLogLine)
    : FPauseLimit(pauseLimit), FFinishedLogLine(std::move(finishedLogLine)) {}

TRequestThread::~TRequestThread() {
  Terminate();
  *FAlive = false;
}

void TRequestThread::PostToGuiThread(std::function<void()> fn) {
  PostGuiCall([alive = FAlive, fn = std::move(fn)] {
    if (*alive) fn();
  });
}

void TRequestThread::Request() {
  std::lock_guard lock(FLock);
  ++FRequested;
}

void TRequestThread::Wake() {
  {
    // Under the lock: the GUI thread and another worker (a calculation
    // asking the renderer for a pass) may wake it at once.
    std::lock_guard lock(FLock);
    if (FTerminated) return;
    if (!FThread.joinable()) FThread = std::thread([this] { Execute(); });
  }
  FWake.notify_all();
}

bool TRequestThread::Pause() {
  {
    std::lock_guard lock(FLock);
    FPaused = true;
  }
  return RunGuiCallsUntil([this] { return !FBusy; }, std::chrono::steady_clock::now() + FPauseLimit);
}

void TRequestThread::Unpause() {
  {
    std::lock_guard lock(FLock);
    FPaused = false;
  }
  FWake.notify_all();
}

void TRequestThread::Terminate() {
  {
    std::lock_guard lock(FLock);
    FTerminated = true;
  }
  FTerminating = true;
  if (!FThread.joinable()) return;
  FWake.notify_all();
  // The last run may still hand a call to this thread.
  RunGuiCallsUntil([this] { return FFinished.load(); }, std::chrono::steady_clock::time_point::max());
  FThread.join();
}

void TRequestThread::Execute() {
  std::unique_lock lock(FLock);
  for (;;) {
    FWake.wait(lock, [this] { return FTerminated || (Pending() && !FPaused); });
    if (Pending() && !FPaused) {
      // Requests from here on raise the generation again: one more run.
      FServed = FRequested;
      FBusy = true;
      lock.unlock();
      Run();
      ++FRuns;
      lock.lock();
      FBusy = false;
      WakeGuiCallWaiters();
      continue;
    }
    if (FTerminated) break;
  }
  lock.unlock();
  if (DebugMode) DebugLogAdd(FFinishedLogLine);
  FFinished = true;
  WakeGuiCallWaiters();
}
