/*
 * Checks how calls handed over by a worker thread reach the GUI thread, here the test's own
 * thread. The worker posts or waits while the test runs calls in RunGuiCallsUntil, and joins only
 * afterwards: joining first would deadlock with a worker waiting for its call.
 */
#include "platform/GuiCalls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/PlatformThreads.h"

namespace {

auto Forever() { return std::chrono::steady_clock::time_point::max(); }

TEST(GuiCalls, WorkerCallsRunOnTheWaitingGuiThreadInOrder) {
  std::vector<std::string> ran;  // touched on the GUI thread only
  std::atomic<bool> workerDone{false};
  std::thread worker([&] {
    PostGuiCall([&] { ran.push_back(IsMainThread() ? "posted" : "posted!"); });
    CallOnGuiThreadAndWait([&] { ran.push_back(IsMainThread() ? "waited" : "waited!"); });
    workerDone = true;
    // The flag must be set before the wake, since the waiter tests it on waking and has no
    // deadline to fall back on.
    WakeGuiCallWaiters();
  });
  EXPECT_TRUE(RunGuiCallsUntil([&] { return workerDone.load(); }, Forever()));
  worker.join();
  EXPECT_EQ(ran, (std::vector<std::string>{"posted", "waited"}));
}

TEST(GuiCalls, FailureOfAWaitedCallReachesTheWorker) {
  std::atomic<bool> caught{false};
  std::atomic<bool> workerDone{false};
  std::thread worker([&] {
    try {
      CallOnGuiThreadAndWait([] { throw std::runtime_error("no"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
    workerDone = true;
    WakeGuiCallWaiters();
  });
  RunGuiCallsUntil([&] { return workerDone.load(); }, Forever());
  worker.join();
  EXPECT_TRUE(caught);
}

TEST(GuiCalls, OnTheGuiThreadACallRunsAtOnceAndAWaitEndsAtItsDeadline) {
  bool ran = false;
  CallOnGuiThreadAndWait([&] { ran = true; });
  EXPECT_TRUE(ran);
  // Zero shows the call ran directly and left nothing queued.
  EXPECT_EQ(RunPendingGuiCalls(), 0);
  EXPECT_FALSE(RunGuiCallsUntil([] { return false; }, std::chrono::steady_clock::now()));
}

}  // namespace
