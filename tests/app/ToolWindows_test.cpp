// The main window's tool windows (Analyzer, History, Look manager) in the
// started program: they belong to the main window, stay above it but never
// above its dialogs, and show at the start only when they were left shown.

#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QApplication>
#include <QEvent>
#include <QTest>

#include <string>
#include <vector>

#include "app/commands/UndoCommands.h"
#include "app/commands/FileCommands.h"
#include "app/MainFormTestSupport.h"
#include "app/dialogs/VantorelHistoryForm.h"
#include "app/commands/MainFormPages.h"
#include "controls/QelFileDialogs.h"
#include "controls/AnalyzerForm.h"
#include "windows/LutManagerForm.h"
#include "app/view/AnalyzerPass.h"
#include "base/ImageHolder.h"
#include "io/Images_FreeImage.h"

using namespace vantorel::test;

namespace {

// Counts the times the analyzer window was shown.
class AnalyzerShows : public QObject {
public:
  int Count = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && dynamic_cast<TVantorelAnalyzerForm*>(watched)) ++Count;
    return false;
  }
};

class ToolWindowsTest : public MainFormTest {
protected:
  // The three tool windows a user opens from the View and Window menus.
  static void OpenAnalyzerHistoryAndLookManager(TVantorelMainForm& form) {
    Parts(form).AnalyzerHost().SetViewAnalyzerWindow(true);
    Parts(form).AnalyzerHost().ViewAnalyzerwindowClick();
    Parts(form).UndoHistory()->MenuWindowHistory->setChecked(true);
    Parts(form).UndoHistory()->MenuWindowHistoryClick();
    Parts(form).Navigation()->MenuLookmanager->setChecked(true);
    form.MenuLookmanagerClick();
  }

  void StoreAnalyzerVisible(bool visible) {
    StoreWindowPlacement("Analyzer", visible, 40, 40, 300, 400);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    // The averages page on, as after any earlier run.
    reg.WriteBool("AnalyzerAverages", true);
    ASSERT_TRUE(reg.CloseKey());
  }
};

TEST_F(ToolWindowsTest, ToolWindowsBelongToTheMainWindowAndNeverStandAboveItsDialogs) {
  auto form = StartedForm();
  OpenAnalyzerHistoryAndLookManager(*form);
  ASSERT_NE(Parts(*form).AnalyzerForm(), nullptr);
  ASSERT_NE(Parts(*form).UndoHistory()->HistoryForm, nullptr);
  const struct {
    const char* Name;
    QWidget* Window;
  } windows[] = {{"Analyzer", Parts(*form).AnalyzerForm()},
                 {"History", Parts(*form).UndoHistory()->HistoryForm},
                 {"Look manager", &Parts(*form).LookManager()}};
  for (const auto& w : windows) {
    EXPECT_TRUE(w.Window->isVisible()) << w.Name;
    // In a dock of the main window, titled as the tool window; taken out of
    // the window, the dock is a tool window of it: the window system keeps
    // it above the main window and below the main window's modal dialogs.
    auto* dock = qobject_cast<QDockWidget*>(w.Window->parentWidget());
    ASSERT_NE(dock, nullptr) << w.Name;
    EXPECT_EQ(dock->parentWidget(), form.get()) << w.Name;
    EXPECT_EQ(dock->windowTitle(), w.Window->windowTitle()) << w.Name;
    EXPECT_TRUE(dock->features().testFlag(QDockWidget::DockWidgetFloatable)) << w.Name;
    dock->setFloating(true);
    EXPECT_EQ(dock->windowType(), Qt::Tool) << w.Name;
    EXPECT_FALSE(dock->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << w.Name;
    dock->setFloating(false);
  }
  CloseAndWait(*form);
}

TEST_F(ToolWindowsTest, TheAnalyzerShowsAtTheStartOnlyWhenItWasLeftShown) {
  for (const bool visible : {false, true}) {
    StoreAnalyzerVisible(visible);
    AnalyzerShows shows;
    qApp->installEventFilter(&shows);
    auto form = StartedForm();
    QApplication::processEvents();
    qApp->removeEventFilter(&shows);
    ASSERT_NE(Parts(*form).AnalyzerForm(), nullptr);
    EXPECT_EQ(Parts(*form).AnalyzerForm()->isVisible(), visible);
    EXPECT_EQ(Parts(*form).AnalyzerHost().ViewAnalyzerwindow->isChecked(), visible);
    // A window left closed does not flash up either.
    if (!visible) {
      EXPECT_EQ(shows.Count, 0);
    }
    CloseAndWait(*form);
  }
}

// The analyzer opened (F7) after the picture was shown reads that picture:
// its averages are the photo's, not black.
TEST_F(ToolWindowsTest, TheAnalyzerShownLaterReadsThePictureOnView) {
  const std::filesystem::path photo = dir / "warm.png";
  {
    constexpr int w = 64, h = 48;
    TImage64Holder image(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image->Data[y * w + x] = {uint16_t(20000 + x * 600), 30000, uint16_t(10000 + y * 500), 65535};
    ASSERT_TRUE(SaveImage64ToFile(image.I, photo, TICCProfileBlob{}));
  }
  auto form = StartedForm();
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(photo.string(), false, true, true));
  SettleThreads(*form);
  ASSERT_FALSE(Parts(*form).AnalyzerForm()->isVisible());
  Parts(*form).AnalyzerHost().ViewAnalyzerwindow->trigger();
  for (int i = 0; i < 3; ++i) {
    SettleThreads(*form);
    QApplication::processEvents();
  }
  ASSERT_TRUE(Parts(*form).AnalyzerForm()->isVisible());
  const auto r = Parts(*form).AnalyzerHost().Pass.Published();
  ASSERT_TRUE(r->HasAverages);
  EXPECT_NE(r->Average, 0u);
  EXPECT_NE(r->Brightest, r->Darkest);
  CloseAndWait(*form);
}

// Ctrl+O pressed while a tool window or the separate image window has the
// focus opens the file dialog, as it does from the main window: the
// window-wide commands answer in every window of the program.
TEST_F(ToolWindowsTest, TheMainWindowsCommandKeysWorkFromEveryToolWindow) {
  std::vector<TFileDialogRequest> asked;
  const TFileDialogRoutine previous = SetFileDialogRoutine([&asked](const TFileDialogRequest& r) {
    asked.push_back(r);
    return TFileDialogAnswer{};
  });
  auto form = StartedForm();
  // What the File menu's "Open image..." asks the dialog for.
  QAction* open = MenuItem(*form, "File", "Open image...");
  ASSERT_NE(open, nullptr);
  open->trigger();
  ASSERT_EQ(asked.size(), 1u);
  const TFileDialogRequest expected = asked.front();
  asked.clear();

  OpenAnalyzerHistoryAndLookManager(*form);
  Parts(*form).Navigation()->MenuViewSeparateimageWindow->trigger();
  QApplication::processEvents();
  ASSERT_NE(Parts(*form).ImagePanel(), nullptr);
  ASSERT_NE(Parts(*form).ImagePanel()->window(), form.get()) << "the picture did not move to its own window";
  const struct {
    const char* Name;
    QWidget* Window;
  } windows[] = {{"Analyzer", Parts(*form).AnalyzerForm()},
                 {"History", Parts(*form).UndoHistory()->HistoryForm},
                 {"Look manager", &Parts(*form).LookManager()},
                 {"Image window", Parts(*form).ImagePanel()->window()}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.Name);
    ASSERT_TRUE(w.Window->isVisible());
    w.Window->activateWindow();
    QApplication::processEvents();
    // The key goes where the window system sends it: the focus control of
    // the window the tool window stands in, or that window itself.
    QWidget* window = w.Window->window();
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, Qt::Key_O, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_EQ(asked.size(), 1u) << "Ctrl+O did nothing";
    EXPECT_EQ(asked.front().Kind, expected.Kind);
    EXPECT_EQ(asked.front().Title, expected.Title);
    EXPECT_EQ(asked.front().Filter, expected.Filter);
    asked.clear();
  }
  SetFileDialogRoutine(previous);
  CloseAndWait(*form);
}

}  // namespace
