/*
 * Keeps the main thread's id and a replaceable dispatcher, each behind its own mutex, and uses
 * both to decide where handed-in work runs.
 */
#include "platform/PlatformThreads.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Static initialisation runs on the thread that starts the program.
std::thread::id& MainId() {
  static std::thread::id id = std::this_thread::get_id();
  return id;
}
std::mutex gIdMutex;
// Forces the id to be captured at start-up; otherwise the first caller, perhaps a worker, would
// become the main thread.
[[maybe_unused]] const bool gMainIdCaptured = (MainId(), true);

std::mutex gDispatcherMutex;
TMainThreadDispatcher gDispatcher;

}  // namespace

bool IsMainThread() {
  std::lock_guard lock(gIdMutex);
  return std::this_thread::get_id() == MainId();
}

void MarkMainThread() {
  std::lock_guard lock(gIdMutex);
  MainId() = std::this_thread::get_id();
}

void RunOnMainThreadBlocking(const std::function<void()>& fn) {
  TMainThreadDispatcher dispatcher;
  {
    // The copy lets the lock go before the call, so fn may itself run work here or replace the
    // dispatcher without deadlock.
    std::lock_guard lock(gDispatcherMutex);
    dispatcher = gDispatcher;
  }
  if (dispatcher && !IsMainThread())
    dispatcher(fn);
  else
    fn();
}

void SetMainThreadDispatcher(TMainThreadDispatcher dispatcher) {
  std::lock_guard lock(gDispatcherMutex);
  gDispatcher = std::move(dispatcher);
}

void SleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
