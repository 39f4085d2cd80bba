#include "base/ShowMessageUniversal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/DebugLog.h"
#include "base/ShowErrorMessage.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformPaths.h"
#include "support/TestSupport.h"

namespace {

class ReportingTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetShowMessageState();
    ResetErrorMessageSuppression();
    ResetDebugLogState();
    FPrevious = SetShowMessageProc(&ShowMessageLogged);
  }
  void TearDown() override {
    SetShowMessageProc(FPrevious);
    SetReportWaker({});
    // Whatever a failed test left queued goes to this test's sink.
    ShowQueuedReports();
    ResetShowMessageState();
    ResetErrorMessageSuppression();
    ResetDebugLogState();
  }
  ScopedRecordingSink FSink;
  TShowMessageProc FPrevious = nullptr;
};

TEST_F(ReportingTest, ElevenReportsShowTenBoxesAndLogTheEleventh) {
  vantorel::test::TempDir dir;
  vantorel::test::ScopedEnv temp("TEMP", dir.Path().string());
  DebugMode = true;
  SetDebugLogProgramName("Vantorel Pro");
  for (int i = 1; i <= 11; ++i) ShowMessageProc("report " + std::to_string(i));
  ASSERT_EQ(FSink->Count(), 10u);
  const auto first = FSink->Requests()[0];
  EXPECT_EQ(first.Kind, TMessageBoxKind::System);
  EXPECT_EQ(first.Caption, "Message");
  EXPECT_EQ(first.Text, "report 1");
  EXPECT_EQ(ShowMessageBoxCount(), 10);
  const auto log = vantorel::test::ReadFileBytes(PrivateTempFolder() / "VantorelPro_debug.log");
  EXPECT_NE(log.find("ShowMessage: report 11"), std::string::npos);
}

TEST_F(ReportingTest, WorkerReportsAreQueuedForTheGuiThreadAndAccumulate) {
  // The waker only counts: nobody shows anything until the main thread asks,
  // yet the worker gets through all its reports.
  std::atomic<int> wakes{0};
  SetReportWaker([&] { ++wakes; });
  std::thread([] {
    ShowMessageProc("first");
    ShowMessageProc("second");
  }).join();
  EXPECT_EQ(wakes.load(), 2);
  EXPECT_EQ(FSink->Count(), 0u);
  EXPECT_EQ(ShowMessageBoxCount(), 2);
  ShowQueuedReports();
  const auto requests = FSink->Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Each box holds everything reported from workers up to its own report.
  EXPECT_EQ(requests[0].Text, "\nfirst");
  EXPECT_EQ(requests[1].Text, "\nfirst\nsecond");
  for (const auto& r : requests) {
    EXPECT_EQ(r.Kind, TMessageBoxKind::Plain);
    EXPECT_EQ(r.Caption, ApplicationTitle());
  }
}

TEST_F(ReportingTest, ReportsRacingFromManyWorkersStillShowTenBoxes) {
  SetReportWaker([] {});
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([t] {
      for (int i = 0; i < 5; ++i) ShowMessageProc("worker " + std::to_string(t) + " report " + std::to_string(i));
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(ShowMessageBoxCount(), 10);
  EXPECT_EQ(QueuedReportCount(), 10u);
  ShowQueuedReports();
  EXPECT_EQ(FSink->Count(), 10u);
}

TEST_F(ReportingTest, DontShowAgainAskedFromAWorkerIsAnsweredByTheGuiThread) {
  vantorel::test::TempDir dir;
  vantorel::test::ScopedEnv temp("TEMP", dir.Path().string());
  DebugMode = true;
  SetDebugLogProgramName("Vantorel Pro");
  SetReportWaker([] {});
  FSink->SetCheckAnswer(true);
  std::thread([] {
    ShowErrorMessageOnce("Oops", "first failure");
    ShowErrorMessageOnce("Oops", "second failure");
  }).join();
  // The worker went on with the default answer: nothing is silenced yet.
  EXPECT_FALSE(ErrorMessagesSuppressed());
  EXPECT_EQ(FSink->Count(), 0u);
  const auto log = vantorel::test::ReadFileBytes(PrivateTempFolder() / "VantorelPro_debug.log");
  EXPECT_NE(log.find("queued for the GUI thread, not silenced until the user answers: first failure"),
            std::string::npos);

  ShowQueuedReports();
  // The user ticked the first box; the second, queued before, stays away.
  EXPECT_TRUE(ErrorMessagesSuppressed());
  EXPECT_EQ(FSink->Texts(), (std::vector<std::string>{"first failure"}));
  EXPECT_EQ(FSink->Requests()[0].Kind, TMessageBoxKind::ErrorWithCheck);
  std::thread([] { ShowErrorMessageOnce("Oops", "after the tick"); }).join();
  EXPECT_EQ(QueuedReportCount(), 0u);
}

TEST_F(ReportingTest, ShowMessageAppendShowsAllTextSoFar) {
  ShowMessageAppend("a");
  ShowMessageAppend("b");
  EXPECT_EQ(FSink->Texts(), (std::vector<std::string>{"\n\ra", "\n\ra\n\rb"}));
}

TEST_F(ReportingTest, ShowMessageOnceIsCaseSensitive) {
  ShowMessageOnce("Same");
  ShowMessageOnce("Same");
  ShowMessageOnce("same");
  EXPECT_EQ(FSink->Texts(), (std::vector<std::string>{"Same", "same"}));
}

TEST_F(ReportingTest, ErrorDialogGeometryAndSuppression) {
  ShowErrorMessageOnce("Oops", "1\n2\n3\n4");
  ASSERT_EQ(FSink->Count(), 1u);
  const auto r = FSink->Requests()[0];
  EXPECT_EQ(r.Kind, TMessageBoxKind::ErrorWithCheck);
  EXPECT_EQ(r.Caption, "Oops");
  EXPECT_EQ(r.Height, 181);
  EXPECT_EQ(r.CheckTop, 155);
  EXPECT_FALSE(ErrorMessagesSuppressed());

  FSink->SetCheckAnswer(true);
  ShowErrorMessageOnce("Oops", "ticked this time");
  EXPECT_TRUE(ErrorMessagesSuppressed());
  ShowErrorMessageOnce("Other", "never shown");
  EXPECT_EQ(FSink->Count(), 2u);
}

TEST(ShowMessageProcTest, ConsoleIsTheStartValueAndNullRestoresIt) {
  const TShowMessageProc before = SetShowMessageProc(nullptr);
  EXPECT_EQ(GetShowMessageProc(), &ShowMessageConsole);
  SetShowMessageProc(before);
}

}  // namespace
