#include "platform/PlatformMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/PlatformThreads.h"

namespace {

// Records each box with the thread it came up on and how many boxes were up
// at that moment; while a box is up it runs what a box's own event loop
// might (a nested drain of the queue).
class TBoxLog : public TMessageSink {
public:
  struct TEntry {
    std::string Text;
    bool OnMainThread = false;
    int Depth = 0;
  };
  std::function<void()> WhileUp;
  bool Answer = false;

  bool Show(const TMessageBoxRequest& request) override {
    const int depth = ++FDepth;
    {
      std::lock_guard lock(FMutex);
      FEntries.push_back({request.Text, IsMainThread(), depth});
    }
    if (WhileUp) WhileUp();
    --FDepth;
    return Answer;
  }
  std::vector<TEntry> Entries() const {
    std::lock_guard lock(FMutex);
    return FEntries;
  }

private:
  mutable std::mutex FMutex;
  std::vector<TEntry> FEntries;
  std::atomic<int> FDepth{0};
};

class ReportQueueTest : public ::testing::Test {
protected:
  void SetUp() override { FPrevious = SetMessageSink(FLog); }
  void TearDown() override {
    SetReportWaker({});
    ShowQueuedReports();
    SetMessageSink(FPrevious);
  }
  std::shared_ptr<TBoxLog> FLog = std::make_shared<TBoxLog>();
  std::shared_ptr<TMessageSink> FPrevious;
};

TEST_F(ReportQueueTest, WithoutAWakerAWorkerShowsItsOwnBoxes) {
  ASSERT_FALSE(ReportsQueuedOnThisThread());
  std::thread([] { ErrorMessageBox("straight through"); }).join();
  const auto entries = FLog->Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(entries[0].OnMainThread);
  EXPECT_EQ(QueuedReportCount(), 0u);
}

TEST_F(ReportQueueTest, WorkerBoxesWaitForTheMainThreadAndComeInOrder) {
  std::atomic<int> wakes{0};
  SetReportWaker([&] { ++wakes; });
  EXPECT_FALSE(ReportsQueuedOnThisThread());
  FLog->Answer = true;
  bool workerQueued = false;
  bool workerAnswer = true;
  std::thread([&] {
    workerQueued = ReportsQueuedOnThisThread();
    PlainMessageBox("one");
    SystemMessageBox("Caption", "two");
    // A question from a worker is not asked there: the answer that changes
    // nothing comes back at once, and the box still reaches the user.
    workerAnswer = ShowMessageBoxRequest({TMessageBoxKind::ErrorWithCheck, "Error", "three", 0, 0});
    // Draining belongs to the main thread; a worker's call does nothing.
    ShowQueuedReports();
  }).join();
  EXPECT_TRUE(workerQueued);
  EXPECT_FALSE(workerAnswer);
  EXPECT_EQ(wakes.load(), 3);
  EXPECT_TRUE(FLog->Entries().empty());
  ASSERT_EQ(QueuedReportCount(), 3u);

  ShowQueuedReports();
  const auto entries = FLog->Entries();
  ASSERT_EQ(entries.size(), 3u);
  const char* expected[] = {"one", "two", "three"};
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].Text, expected[i]);
    EXPECT_TRUE(entries[i].OnMainThread);
  }
  EXPECT_EQ(QueuedReportCount(), 0u);
  // On the main thread the user is asked and the answer is returned.
  EXPECT_TRUE(ShowMessageBoxRequest({TMessageBoxKind::ErrorWithCheck, "Error", "asked here", 0, 0}));
}

TEST_F(ReportQueueTest, BoxesComeOneAfterAnotherWhenTheEventLoopDrainsAgain) {
  SetReportWaker([] {});
  bool second = false;
  // While the first box is up a worker queues another, and the box's own
  // event loop runs the drain again: the second box must wait for the first.
  FLog->WhileUp = [&] {
    if (std::exchange(second, true)) return;
    std::thread([] { PlainMessageBox("queued while the first is up"); }).join();
    ShowQueuedReports();
  };
  std::thread([] { PlainMessageBox("first"); }).join();
  ShowQueuedReports();
  const auto entries = FLog->Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Text, "first");
  EXPECT_EQ(entries[1].Text, "queued while the first is up");
  for (const auto& e : entries) EXPECT_EQ(e.Depth, 1);
}

TEST_F(ReportQueueTest, RemovingTheWakerEndsTheQueueing) {
  SetReportWaker([] {});
  std::thread([] { PlainMessageBox("queued"); }).join();
  SetReportWaker({});
  std::thread([] { PlainMessageBox("direct"); }).join();
  auto entries = FLog->Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Text, "direct");
  // What was queued before is still shown by the main thread.
  ShowQueuedReports();
  entries = FLog->Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].Text, "queued");
  EXPECT_TRUE(entries[1].OnMainThread);
}

TEST_F(ReportQueueTest, ShowOnGuiThreadRunsNowWhereReportsAreNotQueued) {
  bool ran = false;
  ShowOnGuiThread([&] { ran = IsMainThread(); });
  EXPECT_TRUE(ran);
  SetReportWaker([] {});
  std::atomic<bool> ranOnMain{false};
  std::thread([&] { ShowOnGuiThread([&] { ranOnMain = IsMainThread(); }); }).join();
  EXPECT_FALSE(ranOnMain.load());
  ShowQueuedReports();
  EXPECT_TRUE(ranOnMain.load());
}

}  // namespace
