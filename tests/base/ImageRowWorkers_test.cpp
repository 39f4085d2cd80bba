#include "base/ImageRowWorkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using vantorel::detail::ForEachRange;
using vantorel::detail::ForEachRangeShared;
using vantorel::detail::ForEachSliceShared;
using vantorel::detail::ImageFilterParallelMinPixels;
using vantorel::detail::ImageFilterThreads;
using vantorel::detail::kSharedPartsPerWorker;
using vantorel::detail::RunParts;
using vantorel::detail::SetImageFilterThreads;
using vantorel::detail::SplitEvenly;
using vantorel::detail::SplitSharedRanges;

// Every caller (filters, colour conversion in bands, the gamut tables)
// relies on the parts covering the range once, in order, nearly equally.
TEST(ImageRowWorkersTest, SplitEvenlyCoversTheRangeInNearlyEqualParts) {
  struct Case {
    int64_t Count, Parts, Expected;  // Expected: parts after limiting
  };
  for (const Case c :
       {Case{10, 3, 3}, Case{7, 7, 7}, Case{3, 8, 3}, Case{1000003, 8, 8}, Case{5, 0, 1}, Case{5, -2, 1}}) {
    const std::vector<int64_t> b = SplitEvenly(c.Count, c.Parts);
    ASSERT_EQ(b.size(), static_cast<size_t>(c.Expected + 1)) << c.Count << "/" << c.Parts;
    EXPECT_EQ(b.front(), 0);
    EXPECT_EQ(b.back(), c.Count);
    int64_t shortest = c.Count, longest = 0;
    for (size_t p = 1; p < b.size(); ++p) {
      shortest = std::min(shortest, b[p] - b[p - 1]);
      longest = std::max(longest, b[p] - b[p - 1]);
    }
    EXPECT_GE(shortest, 1);
    EXPECT_LE(longest - shortest, 1);
  }
  EXPECT_TRUE(SplitEvenly(0, 4).empty());
  EXPECT_TRUE(SplitEvenly(-3, 4).empty());
}

TEST(ImageRowWorkersTest, RunPartsRunsEachPartOnceOnItsOwnThread) {
  std::mutex lock;
  std::multiset<int64_t> seen;
  std::set<std::thread::id> threads;
  RunParts(6, [&](int64_t part) {
    std::lock_guard<std::mutex> hold(lock);
    seen.insert(part);
    threads.insert(std::this_thread::get_id());
  });
  EXPECT_EQ(seen, (std::multiset<int64_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(threads.size(), 6u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u) << "the caller takes a part";
  int calls = 0;
  RunParts(0, [&](int64_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

// Shared parts run once each on at most the workers asked for, and a worker
// that is held back leaves its later parts to the others: here the thread
// that takes part 0 waits until every other part is done, which only the
// other worker can do.
TEST(ImageRowWorkersTest, SharedPartsGoToWhicheverWorkerIsFree) {
  const std::vector<int64_t> bounds = SplitEvenly(40, 10);
  std::mutex lock;
  std::multiset<int64_t> seen;
  std::set<std::thread::id> threads;
  std::atomic<int> done{0};
  bool othersFinished = false;
  ForEachRangeShared(bounds, 2, [&](int64_t begin, int64_t) {
    {
      std::lock_guard<std::mutex> hold(lock);
      seen.insert(begin);
      threads.insert(std::this_thread::get_id());
    }
    if (begin == 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (done < 9 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      othersFinished = done == 9;
    }
    ++done;
  });
  EXPECT_EQ(seen, (std::multiset<int64_t>{0, 4, 8, 12, 16, 20, 24, 28, 32, 36}));
  EXPECT_LE(threads.size(), 2u);
  EXPECT_TRUE(othersFinished) << "a held-back worker kept parts the other could have taken";
  const std::vector<int64_t> split = SplitSharedRanges(1000, ImageFilterParallelMinPixels());
  EXPECT_EQ(static_cast<int64_t>(split.size()) - 1, ImageFilterThreads() * kSharedPartsPerWorker);
  EXPECT_EQ(SplitSharedRanges(1000, 0).size(), 2u);
}

// A loop of shared parts while another call holds every thread of the pool
// (the renderer's stripes while the calculator's node loops run, say)
// starts no threads beyond the machine's: its caller takes the parts, and it
// ends while the other call still holds its threads.
TEST(ImageRowWorkersTest, SharedPartsStartNoThreadsBeyondTheMachineWhileThePoolIsHeld) {
  const int parts = std::max(128, 4 * static_cast<int>(std::thread::hardware_concurrency()));
  std::atomic<int> holding{0};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    RunParts(parts, [&](int64_t) {
      ++holding;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (holding < parts && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(holding, parts);
  std::set<std::thread::id> threads;
  std::multiset<int64_t> seen;
  std::mutex lock;
  ForEachRangeShared(SplitEvenly(80, 16), 8, [&](int64_t begin, int64_t) {
    const std::lock_guard<std::mutex> hold(lock);
    threads.insert(std::this_thread::get_id());
    seen.insert(begin);
  });
  EXPECT_FALSE(release) << "the loop waited for the held threads";
  EXPECT_EQ(threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
  EXPECT_EQ(seen.size(), 16u);
  release = true;
  holder.join();
}

// The profile writers' fit passes: every item exactly once, in
// kSharedPartsPerWorker parts a worker (one part on one worker, never more
// parts than items), on no more threads than the workers set.
TEST(ImageRowWorkersTest, SharedSlicesCoverEveryItemOnceOnTheWorkersSet) {
  struct ThreadsGuard {
    ~ThreadsGuard() { SetImageFilterThreads(0); }
  } restore;
  struct Case {
    int Threads;
    int64_t Count, Parts;
  };
  for (const Case c : {Case{1, 100, 1}, Case{3, 100, 12}, Case{8, 1000, 32}, Case{8, 5, 5}, Case{4, 0, 0}}) {
    SetImageFilterThreads(c.Threads);
    std::mutex lock;
    std::vector<int> hits(static_cast<size_t>(c.Count));
    std::set<std::thread::id> threads;
    int64_t parts = 0;
    ForEachSliceShared(c.Count, [&](int64_t first, int64_t last) {
      std::lock_guard<std::mutex> hold(lock);
      ++parts;
      threads.insert(std::this_thread::get_id());
      for (int64_t i = first; i < last; ++i) ++hits[static_cast<size_t>(i)];
    });
    EXPECT_EQ(parts, c.Parts) << c.Threads << " threads, " << c.Count << " items";
    EXPECT_LE(static_cast<int>(threads.size()), c.Threads);
    EXPECT_TRUE(std::all_of(hits.begin(), hits.end(), [](int n) { return n == 1; }))
        << c.Threads << " threads, " << c.Count << " items";
  }
}

// A part that throws must not leave the others running behind the caller's
// back: every part finishes before the first failure comes out.
TEST(ImageRowWorkersTest, AFailingPartIsRethrownAfterAllPartsFinished) {
  std::atomic<int> finished{0};
  const auto body = [&](int64_t first, int64_t) {
    if (first == 0) throw std::runtime_error("part 0");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++finished;
  };
  EXPECT_THROW(ForEachRange(SplitEvenly(4, 4), body), std::runtime_error);
  EXPECT_EQ(finished.load(), 3);
}

// Workers that have just finished a part look for the next one before they
// sleep, and a caller looks for the end of its call before it sleeps: calls
// in quick succession, from several threads at once and with waits between
// them long enough for the spinning to stop, each run every part once and
// see every write their parts made.
TEST(ImageRowWorkersTest, CallsInQuickSuccessionFromSeveralThreadsRunEveryPartOnce) {
  constexpr int kCallers = 3, kCalls = 300, kParts = 5;
  std::vector<std::vector<int64_t>> sums(kCallers, std::vector<int64_t>(kParts, 0));
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c)
    callers.emplace_back([&, c] {
      std::vector<int64_t>& mine = sums[static_cast<size_t>(c)];
      for (int call = 0; call < kCalls; ++call) {
        RunParts(kParts, [&](int64_t part) { mine[static_cast<size_t>(part)] += call + 1; });
        if (call % 100 == 99) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  for (std::thread& t : callers) t.join();
  const int64_t expected = int64_t(kCalls) * (kCalls + 1) / 2;
  for (int c = 0; c < kCallers; ++c)
    for (int p = 0; p < kParts; ++p) EXPECT_EQ(sums[c][p], expected) << "caller " << c << " part " << p;
}

}  // namespace
