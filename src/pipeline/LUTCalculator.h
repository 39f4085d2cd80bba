#pragma once
// The thread that computes the adjustment LUT away from the GUI thread. The
// GUI raises a request after an edit and kicks the thread; requests that
// arrive during a calculation coalesce into exactly one more. Each
// calculation runs the host's CalcLut here and its completion handler on the
// GUI thread. The GUI thread pauses the thread around a calculation it runs
// itself.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "pipeline/LutHost.h"

class TLUTCalculator {
 public:
  // The thread starts at the first Kick.
  explicit TLUTCalculator(ILutHost& host);
  // Ends the thread (Terminate) when the owner has not.
  ~TLUTCalculator();
  TLUTCalculator(const TLUTCalculator&) = delete;
  TLUTCalculator& operator=(const TLUTCalculator&) = delete;

  // Asks for a calculation that sees every edit made so far; Kick wakes the
  // thread for it.
  void Request();
  void Kick();
  // GUI thread: no calculation starts any more; waits (running the calls the
  // thread hands to the GUI thread) for a running one to end. True when the
  // thread is idle; false when it still calculates after three seconds, and
  // the caller must not calculate itself.
  bool Pause();
  void Unpause();
  // GUI thread: ends the thread; a pending request is carried out first
  // unless paused.
  void Terminate();

  bool Busy() const { return FBusy; }
  bool Paused() const { return FPaused; }
  // Idle or paused, not calculating (the process-local idle state).
  bool Idle() const { return FIdle; }
  // Calculations carried out so far.
  uint64_t Calculations() const { return FCalculations; }

 private:
  void Execute();
  bool Pending() const { return FRequested != FServed; }

  ILutHost& FHost;
  std::mutex FLock;
  std::condition_variable FWake;
  // Request generations: raised by the GUI, taken whole at a start.
  uint64_t FRequested = 0;
  uint64_t FServed = 0;
  bool FTerminated = false;
  std::atomic<bool> FBusy{false};
  std::atomic<bool> FPaused{false};
  std::atomic<bool> FIdle{true};
  std::atomic<bool> FFinished{false};
  std::atomic<uint64_t> FCalculations{0};
  std::thread FThread;
};
