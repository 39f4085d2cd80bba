#include "base/ImageRowWorkers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vantorel::detail {

namespace {

std::atomic<int> gThreads{0};
std::atomic<int64_t> gMinPixels{512 * 1024};

}  // namespace

void SetImageFilterThreads(int count) { gThreads = std::max(count, 0); }

int ImageFilterThreads() {
  const int set = gThreads;
  if (set > 0) return set;
  const unsigned hardware = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(hardware, 1u, 8u));
}

void SetImageFilterParallelMinPixels(int64_t pixels) { gMinPixels = std::max<int64_t>(pixels, 0); }
int64_t ImageFilterParallelMinPixels() { return gMinPixels; }

std::vector<int64_t> SplitEvenly(int64_t count, int64_t parts) {
  if (count <= 0) return {};
  parts = std::clamp<int64_t>(parts, 1, count);
  std::vector<int64_t> bounds(static_cast<size_t>(parts + 1));
  for (int64_t p = 0; p <= parts; ++p) bounds[p] = count * p / parts;
  return bounds;
}

std::vector<int64_t> SplitRowRanges(int64_t count, int64_t pixels) {
  return SplitEvenly(count, pixels >= ImageFilterParallelMinPixels() ? ImageFilterThreads() : 1);
}

namespace {

// How long a worker that has finished its part, and a caller whose own part
// is done, keep looking for what comes next before they sleep. The LUT
// calculation hands its workers a dozen short passes in a row, a fraction of
// a millisecond each; waking a sleeping thread costs tens to hundreds of
// microseconds (an idle virtual CPU is halted), paid once per worker and
// pass, while a thread still looking takes the next part at once.
constexpr std::chrono::nanoseconds kSpinBeforeSleep = std::chrono::microseconds(200);
// The spin a thread comes back to after it had stopped spinning; below
// kShortestSpin it does not spin at all.
constexpr std::chrono::nanoseconds kRestartSpin = std::chrono::microseconds(25);
constexpr std::chrono::nanoseconds kShortestSpin = std::chrono::microseconds(5);

// What one waiting thread has learnt: after a wait that ended within the
// spin time it spins twice as long next time (up to kSpinBeforeSleep);
// after a longer one (no work came soon, or the machine is so busy that the
// wake-up itself came late) a quarter as long, so on a loaded machine its
// spinning soon stops taking time from the threads that have work.
class TSpinBudget {
public:
  template <class Ready>
  void Spin(Ready ready) {
    FStart = std::chrono::steady_clock::now();
    if (FBudget < kShortestSpin) return;
    const auto until = FStart + FBudget;
    for (;;) {
      for (int k = 0; k < 64; ++k) {
        if (ready()) return;
        CpuRelax();
      }
      if (std::chrono::steady_clock::now() >= until) return;
    }
  }
  // After the wait that Spin began has ended.
  void Learn() {
    const auto waited = std::chrono::steady_clock::now() - FStart;
    if (waited > kSpinBeforeSleep)
      FBudget /= 4;
    else
      FBudget = std::min(std::max(FBudget * 2, kRestartSpin), kSpinBeforeSleep);
  }

private:
  static void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

  std::chrono::nanoseconds FBudget = kSpinBeforeSleep;
  std::chrono::steady_clock::time_point FStart;
};

// Threads kept between calls: starting and ending eight threads costs more
// than a small LUT pass (stacks mapped, unmapped and their TLB entries
// flushed on every core), so a worker that finishes its part waits for the
// next one instead. A call takes as many idle workers as it needs and starts
// new ones when there are too few, so every part still has a thread of its
// own, parts may wait on each other, and calls from several threads (or from
// inside a part) never wait for a worker another call holds.
class TWorkerPool {
public:
  struct TWorker;

  // Count workers of their own for one call, all taken before any of them
  // gets a part, so no part can land on a worker that has just finished
  // another part of the same call. Fewer when no more threads can be had.
  // Grow: start new threads while fewer than Count are idle; otherwise
  // only the idle ones are taken, and new ones are started only while the
  // pool holds fewer threads than the machine runs at once besides the
  // caller's (loops whose parts any thread may take, which must not crowd
  // out the threads of another call that runs meanwhile).
  std::vector<TWorker*> Take(int64_t count, bool grow = true) {
    std::vector<TWorker*> taken;
    int64_t room = count;
    {
      const std::lock_guard<std::mutex> hold(FLock);
      if (FClosing) return taken;
      while (static_cast<int64_t>(taken.size()) < count && !FIdle.empty()) {
        taken.push_back(FIdle.back());
        FIdle.pop_back();
      }
      if (!grow) {
        const int64_t cores = std::max<int64_t>(std::thread::hardware_concurrency(), ImageFilterThreads());
        room = std::min<int64_t>(count, static_cast<int64_t>(taken.size()) +
                                            std::max<int64_t>(cores - 1 - static_cast<int64_t>(FAll.size()), 0));
      }
    }
    while (static_cast<int64_t>(taken.size()) < room) {
      auto made = std::make_unique<TWorker>();
      TWorker* worker = made.get();
      try {
        made->Thread = std::thread([this, worker] { Serve(*worker); });
      } catch (...) {
        break;
      }
      const std::lock_guard<std::mutex> hold(FLock);
      FAll.push_back(std::move(made));
      taken.push_back(worker);
    }
    return taken;
  }

  static void Give(TWorker& worker, std::function<void()> job) {
    {
      const std::lock_guard<std::mutex> hold(worker.Lock);
      worker.Job = std::move(job);
      worker.Pending.store(true, std::memory_order_release);
    }
    // No system call when the worker is still spinning: nobody waits yet.
    worker.Wake.notify_one();
  }

  ~TWorkerPool() {
    std::vector<std::unique_ptr<TWorker>> all;
    {
      const std::lock_guard<std::mutex> hold(FLock);
      FClosing = true;
      all.swap(FAll);
    }
    for (auto& worker : all) {
      {
        const std::lock_guard<std::mutex> hold(worker->Lock);
        worker->Quit = true;
        worker->Pending.store(true, std::memory_order_release);
      }
      worker->Wake.notify_one();
    }
    for (auto& worker : all) worker->Thread.join();
  }

  struct TWorker {
    std::mutex Lock;
    std::condition_variable Wake;
    std::function<void()> Job;
    bool Quit = false;
    // Set with Job or Quit under Lock: what a spinning worker looks at.
    std::atomic<bool> Pending{false};
    // Only the worker's own thread uses it.
    TSpinBudget Spin;
    std::thread Thread;
  };

private:
  void Serve(TWorker& worker) {
    for (;;) {
      std::function<void()> job;
      worker.Spin.Spin([&] { return worker.Pending.load(std::memory_order_acquire); });
      {
        std::unique_lock<std::mutex> hold(worker.Lock);
        worker.Wake.wait(hold, [&] { return worker.Quit || worker.Job; });
        worker.Spin.Learn();
        if (!worker.Job) return;
        job = std::move(worker.Job);
        worker.Job = nullptr;
        worker.Pending.store(false, std::memory_order_relaxed);
      }
      job();
      job = nullptr;
      const std::lock_guard<std::mutex> hold(FLock);
      if (!FClosing) FIdle.push_back(&worker);
    }
  }

  std::mutex FLock;
  bool FClosing = false;
  std::vector<TWorker*> FIdle;
  std::vector<std::unique_ptr<TWorker>> FAll;
};

TWorkerPool& WorkerPool() {
  static TWorkerPool pool;
  return pool;
}

// What the caller waits on: shared with the jobs, so a worker that counts
// down last never touches a frame the caller has already left.
struct TPartsDone {
  std::mutex Lock;
  std::condition_variable Changed;
  // Changed under Lock; also read without it by a caller that spins.
  std::atomic<int64_t> Left{0};
  std::exception_ptr Failure;
};

}  // namespace

void RunParts(int64_t parts, const std::function<void(int64_t)>& body) {
  if (parts <= 0) return;
  if (parts == 1) {
    body(0);
    return;
  }
  auto done = std::make_shared<TPartsDone>();
  done->Left = parts;
  auto run = [done, &body](int64_t part) {
    std::exception_ptr failure;
    try {
      body(part);
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard<std::mutex> hold(done->Lock);
    if (failure && !done->Failure) done->Failure = failure;
    if (--done->Left == 0) done->Changed.notify_all();
  };
  const auto workers = WorkerPool().Take(parts - 1);
  int64_t part = 1;
  for (auto* worker : workers) {
    TWorkerPool::Give(*worker, [run, part] { run(part); });
    ++part;
  }
  run(0);
  // No thread to be had: the parts that did not start run here.
  for (; part < parts; ++part) run(part);
  thread_local TSpinBudget spin;
  spin.Spin([&] { return done->Left.load(std::memory_order_acquire) == 0; });
  std::unique_lock<std::mutex> hold(done->Lock);
  done->Changed.wait(hold, [&] { return done->Left == 0; });
  spin.Learn();
  if (done->Failure) std::rethrow_exception(done->Failure);
}

void RunAside(const std::function<void()>& job, const std::function<void(const std::function<bool()>& done)>& meanwhile) {
  const auto workers = WorkerPool().Take(1);
  if (workers.empty()) {
    job();
    return;
  }
  auto done = std::make_shared<TPartsDone>();
  done->Left = 1;
  TWorkerPool::Give(*workers.front(), [done, &job] {
    std::exception_ptr failure;
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard<std::mutex> hold(done->Lock);
    done->Failure = failure;
    done->Left = 0;
    done->Changed.notify_all();
  });
  // Job is held by reference: whatever Meanwhile does, the call returns
  // only once Job has ended.
  std::exception_ptr waiting;
  try {
    meanwhile([&done] { return done->Left.load(std::memory_order_acquire) == 0; });
  } catch (...) {
    waiting = std::current_exception();
  }
  std::unique_lock<std::mutex> hold(done->Lock);
  done->Changed.wait(hold, [&] { return done->Left == 0; });
  if (done->Failure) std::rethrow_exception(done->Failure);
  if (waiting) std::rethrow_exception(waiting);
}

void ForEachRange(const std::vector<int64_t>& bounds, const std::function<void(int64_t, int64_t)>& body) {
  if (bounds.size() < 2) return;
  RunParts(static_cast<int64_t>(bounds.size() - 1), [&](int64_t p) { body(bounds[p], bounds[p + 1]); });
}

void ForEachRowRange(int64_t count, int64_t pixels, const std::function<void(int64_t, int64_t)>& body) {
  ForEachRange(SplitRowRanges(count, pixels), body);
}

void ForEachSlice(int64_t count, const std::function<void(int64_t, int64_t)>& body) {
  ForEachRange(SplitEvenly(count, ImageFilterThreads()), body);
}

std::vector<int64_t> SplitSharedRanges(int64_t count, int64_t pixels) {
  // One worker gains nothing from taking parts in turn.
  const int threads = ImageFilterThreads();
  return SplitEvenly(count,
                     pixels >= ImageFilterParallelMinPixels() && threads > 1 ? threads * kSharedPartsPerWorker : 1);
}

namespace {

// What the threads of one ForEachRangeShared share: the next part nobody
// has taken and how many are done. Shared with the jobs, so a worker that
// comes late (every part taken) touches nothing of the caller's.
struct TSharedParts {
  std::atomic<int64_t> Next{0};
  std::mutex Lock;
  std::condition_variable Changed;
  // Changed under Lock; also read without it by a caller that spins.
  std::atomic<int64_t> Done{0};
  std::exception_ptr Failure;
};

}  // namespace

void ForEachRangeShared(const std::vector<int64_t>& bounds, int workers,
                        const std::function<void(int64_t, int64_t)>& body) {
  if (bounds.size() < 2) return;
  const int64_t parts = static_cast<int64_t>(bounds.size() - 1);
  const int64_t threads = std::clamp<int64_t>(workers, 1, parts);
  if (threads == 1) {
    for (int64_t p = 0; p < parts; ++p) body(bounds[static_cast<size_t>(p)], bounds[static_cast<size_t>(p) + 1]);
    return;
  }
  // The call ends when every part is done, not when every worker has run:
  // a worker the system holds back (a loaded machine) only finds nothing
  // left to take when it comes, and never holds the caller up. Bounds and
  // Body are used only for a part taken, and every part is done before the
  // caller returns.
  auto shared = std::make_shared<TSharedParts>();
  const auto take = [shared, &bounds, &body, parts] {
    for (int64_t p = shared->Next.fetch_add(1, std::memory_order_relaxed); p < parts;
         p = shared->Next.fetch_add(1, std::memory_order_relaxed)) {
      std::exception_ptr failure;
      try {
        body(bounds[static_cast<size_t>(p)], bounds[static_cast<size_t>(p) + 1]);
      } catch (...) {
        failure = std::current_exception();
      }
      const std::lock_guard<std::mutex> hold(shared->Lock);
      if (failure && !shared->Failure) shared->Failure = failure;
      if (shared->Done.fetch_add(1, std::memory_order_acq_rel) + 1 == parts) shared->Changed.notify_all();
    }
  };
  for (auto* worker : WorkerPool().Take(threads - 1, false)) TWorkerPool::Give(*worker, take);
  take();
  thread_local TSpinBudget spin;
  spin.Spin([&] { return shared->Done.load(std::memory_order_acquire) == parts; });
  std::unique_lock<std::mutex> hold(shared->Lock);
  shared->Changed.wait(hold, [&] { return shared->Done.load(std::memory_order_relaxed) == parts; });
  spin.Learn();
  if (shared->Failure) std::rethrow_exception(shared->Failure);
}

void ForEachSliceShared(int64_t count, const std::function<void(int64_t, int64_t)>& body) {
  const int threads = ImageFilterThreads();
  ForEachRangeShared(SplitEvenly(count, threads > 1 ? threads * kSharedPartsPerWorker : 1), threads, body);
}

}  // namespace vantorel::detail
