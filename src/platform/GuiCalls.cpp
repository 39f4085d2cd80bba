#include "platform/GuiCalls.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "platform/PlatformThreads.h"

namespace {

struct TGuiCall {
  std::function<void()> Fn;
  bool Waited = false;
  bool Done = false;
  std::exception_ptr Failure;
};

std::mutex QueueLock;
std::condition_variable QueueChanged;
std::deque<TGuiCall*> Queue;
unsigned long long WakeGeneration = 0;

// Lets a running event loop drain the queue as well.
void PokeEventLoop() {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [] { RunPendingGuiCalls(); }, Qt::QueuedConnection);
}

void Enqueue(TGuiCall* call) {
  {
    std::lock_guard lock(QueueLock);
    Queue.push_back(call);
  }
  QueueChanged.notify_all();
  PokeEventLoop();
}

// Runs the queue with the lock held on entry and on return.
int Drain(std::unique_lock<std::mutex>& lock) {
  int ran = 0;
  while (!Queue.empty()) {
    TGuiCall* call = Queue.front();
    Queue.pop_front();
    lock.unlock();
    std::exception_ptr failure;
    try {
      call->Fn();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    ++ran;
    if (call->Waited) {
      call->Failure = failure;
      call->Done = true;
    } else {
      delete call;
    }
    QueueChanged.notify_all();
  }
  return ran;
}

}  // namespace

void CallOnGuiThreadAndWait(const std::function<void()>& fn) {
  if (IsMainThread()) {
    fn();
    return;
  }
  TGuiCall call{fn, true, false, nullptr};
  Enqueue(&call);
  std::unique_lock lock(QueueLock);
  QueueChanged.wait(lock, [&] { return call.Done; });
  if (call.Failure) std::rethrow_exception(call.Failure);
}

void PostGuiCall(std::function<void()> fn) { Enqueue(new TGuiCall{std::move(fn), false, false, nullptr}); }

int RunPendingGuiCalls() {
  std::unique_lock lock(QueueLock);
  return Drain(lock);
}

void HandleGuiEventsFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  do {
    RunPendingGuiCalls();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  } while (clock.elapsed() < ms);
}

bool RunGuiCallsUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(QueueLock);
  for (;;) {
    Drain(lock);
    const unsigned long long seen = WakeGeneration;
    lock.unlock();
    const bool finished = done();
    lock.lock();
    // What a worker queued before it made done() hold runs too (a worker
    // that hands its last calls over and then ends is seen to have ended
    // once they ran), and what those calls set going is waited for again.
    if (finished) {
      if (Queue.empty()) return true;
      continue;
    }
    if (!QueueChanged.wait_until(lock, deadline, [&] { return !Queue.empty() || WakeGeneration != seen; })) {
      Drain(lock);
      lock.unlock();
      return done();
    }
  }
}

void WakeGuiCallWaiters() {
  {
    std::lock_guard lock(QueueLock);
    ++WakeGeneration;
  }
  QueueChanged.notify_all();
}
