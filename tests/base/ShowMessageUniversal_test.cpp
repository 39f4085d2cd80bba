#include "base/ShowMessageUniversal.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "base/DebugLog.h"
#include "base/ShowErrorMessage.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformThreads.h"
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
    SetMainThreadDispatcher({});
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
  const auto log = vantorel::test::ReadFileBytes(dir / "VantorelPro_debug.log");
  EXPECT_NE(log.find("ShowMessage: report 11"), std::string::npos);
}

TEST_F(ReportingTest, WorkerReportsAreHandedToMainThreadAndAccumulate) {
  // A dispatcher that records on which thread the box is shown.
  std::vector<bool> shownOnMain;
  std::mutex m;
  std::condition_variable cv;
  std::function<void()> pending;
  bool done = false;
  SetMainThreadDispatcher([&](const std::function<void()>& fn) {
    std::unique_lock lock(m);
    pending = fn;
    done = false;
    cv.notify_all();
    cv.wait(lock, [&] { return done; });
  });
  std::thread worker([] {
    ShowMessageProc("first");
    ShowMessageProc("second");
  });
  for (int i = 0; i < 2; ++i) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return static_cast<bool>(pending); });
    shownOnMain.push_back(IsMainThread());
    pending();
    pending = nullptr;
    done = true;
    cv.notify_all();
  }
  worker.join();
  EXPECT_EQ(shownOnMain, (std::vector<bool>{true, true}));
  const auto texts = FSink->Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "\nfirst");
  EXPECT_EQ(texts[1], "\nfirst\nsecond");
  EXPECT_EQ(FSink->Requests()[1].Kind, TMessageBoxKind::Plain);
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
