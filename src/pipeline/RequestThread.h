#pragma once
// A worker thread that carries out requests from the GUI thread: requests
// are generations, so every request raised while one run goes on leads to
// exactly one more run that sees it; a paused thread starts no run and
// waits (without polling) for Unpause or termination. The GUI thread may
// wait for a running run while it serves the calls the run hands to it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TRequestThread {
public:
  TRequestThread(std::chrono::milliseconds pauseLimit, std::string finishedLogLine);
  virtual ~TRequestThread();
  TRequestThread(const TRequestThread&) = delete;
  TRequestThread& operator=(const TRequestThread&) = delete;

  // Asks for a run that sees everything done so far; Wake starts the thread
  // the first time and wakes it for the request. Any thread may call them.
  void Request();
  void Wake();
  // GUI thread: no run starts any more; waits for a running one, serving the
  // calls it hands to the GUI thread. True when the thread is idle; false
  // when it still runs after the limit, and the caller must not work on
  // what the run uses.
  bool Pause();
  void Unpause();
  // GUI thread: ends the thread; a pending request is carried out first
  // unless paused. Derived classes call it before their members go.
  void Terminate();

  bool Busy() const { return FBusy; }
  bool Paused() const { return FPaused; }
  // Idle or paused, not running.
  bool Idle() const { return !FBusy; }
  uint64_t Runs() const { return FRuns; }
  // A request waits for its run (not started yet).
  bool RequestPending() const {
    std::lock_guard lock(FLock);
    return Pending();
  }
  // Idle with no request waiting, seen at one moment: asking Idle and then
  // RequestPending can miss a run that starts between the two questions.
  bool Settled() const {
    std::lock_guard lock(FLock);
    return !FBusy && !Pending();
  }

protected:
  virtual void Run() = 0;
  bool Terminating() const { return FTerminating; }
  // Run: hands fn to the GUI thread without waiting for it. It runs there
  // unless this object has gone by then; Terminate (and any wait of the GUI
  // thread for this thread) runs what was handed over before it returns.
  void PostToGuiThread(std::function<void()> fn);

private:
  void Execute();
  bool Pending() const { return FRequested != FServed; }

  const std::chrono::milliseconds FPauseLimit;
  const std::string FFinishedLogLine;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  uint64_t FRequested = 0;
  uint64_t FServed = 0;
  bool FTerminated = false;
  std::atomic<bool> FTerminating{false};
  std::atomic<bool> FBusy{false};
  std::atomic<bool> FPaused{false};
  std::atomic<bool> FFinished{false};
  std::atomic<uint64_t> FRuns{0};
  // False once this object goes: what it handed to the GUI thread and has
  // not run yet is dropped.
  std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
  std::thread FThread;
};
