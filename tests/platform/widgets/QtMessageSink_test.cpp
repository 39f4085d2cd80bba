#include "platform/widgets/QtMessageSink.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/PlatformMessages.h"
#include "support/QtApplicationForTests.h"

namespace {

// Plays the user: notes every message box as it comes up, ticks its check
// box when told to, and presses OK once the box's own event loop runs.
class TUserAtTheScreen : public QObject {
public:
  struct TSeen {
    std::string Caption;
    std::string Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    bool HasCheckBox = false;
    int BoxesUp = 0;
  };
  bool TickCheckBoxes = false;
  std::vector<TSeen> Seen;

  TUserAtTheScreen() { qApp->installEventFilter(this); }
  ~TUserAtTheScreen() override { qApp->removeEventFilter(this); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box && event->type() == QEvent::Show) {
      int up = 0;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++up;
      Seen.push_back(
          {box->windowTitle().toStdString(), box->text().toStdString(), box->icon(), box->checkBox() != nullptr, up});
      if (TickCheckBoxes && box->checkBox()) box->checkBox()->setChecked(true);
      QMetaObject::invokeMethod(
          box, [box] { box->button(QMessageBox::Ok)->click(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }
};

class QtMessagingTest : public ::testing::Test {
protected:
  // Before any fixture exists: the fixture's user watches the application.
  static void SetUpTestSuite() { vantorel::test::EnsureApplication<QApplication>(); }
  void SetUp() override { InstallQtMessaging(); }
  void TearDown() override { UninstallQtMessaging(); }
  // What the event loop does once the GUI thread is free again.
  static void RunEventLoopOnce() { QCoreApplication::sendPostedEvents(); }
  TUserAtTheScreen FUser;
};

TEST_F(QtMessagingTest, WorkerReportWhileTheGuiThreadWaitsForThatWorker) {
  std::atomic<bool> workerDone{false};
  std::thread worker([&] {
    ErrorMessageBox("Disk full");
    workerDone = true;
  });
  // The GUI thread blocks on the worker; a report that waited for the GUI
  // thread would never let this return.
  worker.join();
  EXPECT_TRUE(workerDone.load());
  EXPECT_TRUE(FUser.Seen.empty());
  EXPECT_EQ(QueuedReportCount(), 1u);

  RunEventLoopOnce();
  ASSERT_EQ(FUser.Seen.size(), 1u);
  EXPECT_EQ(FUser.Seen[0].Caption, "Error");
  EXPECT_EQ(FUser.Seen[0].Text, "Disk full");
  EXPECT_EQ(FUser.Seen[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(QueuedReportCount(), 0u);
}

TEST_F(QtMessagingTest, QueuedBoxesComeOneAtATimeInOrder) {
  std::thread([] {
    PlainMessageBox("one");
    SystemMessageBox("Message", "two");
    ErrorMessageBox("three");
  }).join();
  RunEventLoopOnce();
  ASSERT_EQ(FUser.Seen.size(), 3u);
  const char* texts[] = {"one", "two", "three"};
  const std::string captions[] = {ApplicationTitle(), "Message", "Error"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(FUser.Seen[i].Text, texts[i]);
    EXPECT_EQ(FUser.Seen[i].Caption, captions[i]);
    EXPECT_EQ(FUser.Seen[i].BoxesUp, 1) << "box " << i << " came up over another";
  }
}

TEST_F(QtMessagingTest, OnlyTheGuiThreadIsAskedDontShowAgain) {
  FUser.TickCheckBoxes = true;
  const TMessageBoxRequest question{TMessageBoxKind::ErrorWithCheck, "Oops", "Failed again", 145, 119};
  bool workerAnswer = true;
  std::thread([&] { workerAnswer = ShowMessageBoxRequest(question); }).join();
  // The worker did not wait for the user: it got "not ticked" at once.
  EXPECT_FALSE(workerAnswer);
  EXPECT_TRUE(FUser.Seen.empty());

  RunEventLoopOnce();
  ASSERT_EQ(FUser.Seen.size(), 1u);
  EXPECT_TRUE(FUser.Seen[0].HasCheckBox);
  EXPECT_EQ(FUser.Seen[0].Caption, "Oops");

  // The same question on the GUI thread is asked, and the tick comes back.
  EXPECT_TRUE(ShowMessageBoxRequest(question));
  EXPECT_EQ(FUser.Seen.size(), 2u);
}

TEST_F(QtMessagingTest, UninstallingPrintsWhatIsStillQueuedInsteadOfShowingIt) {
  std::thread([] { PlainMessageBox("left behind"); }).join();
  ::testing::internal::CaptureStderr();
  UninstallQtMessaging();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("left behind"), std::string::npos);
  EXPECT_TRUE(FUser.Seen.empty());
  EXPECT_FALSE(ReportsQueuedOnThisThread());
}

}  // namespace
