// The main window at half a screen, as desktops give it: a floating desktop
// sizing it to half the screen (as a keyboard snap or a pager does) and an
// i3 workspace split between it and a second window. With the analyzer and
// History docked, the window lays out at the size the window system gives
// it with no control over another and the picture in the room the other
// columns leave. Each runs as a user runs the program, on a desktop of its
// own (on-a-desktop.sh beside this file, DESKTOP_WM naming the window
// manager), worked through the X server.

#include <gtest/gtest.h>

#include <QProcess>

#include <cstdlib>
#include <string>

#include "app/MainFormTestSupport.h"
#include "app/WindowLayoutChecks.h"
#include "app/desktop/DesktopHand.h"

using namespace vantorel::test;
using namespace vantorel::test::desktop;

namespace {

class HalfAScreenTest : public ProgramOnADesktopTest {
protected:
  static std::string Desktop() {
    const char* wm = std::getenv("DESKTOP_WM");
    return wm ? wm : "";
  }
  static void DockAnalyzerAndHistory(TVantorelMainForm& form) {
    ASSERT_TRUE(OpenAnalyzerAndHistoryDocked(form)) << "the analyzer and History did not dock";
    Settle(form);
  }
  // The window laid out at the inside the window system gave it, Wanted
  // wide (or its least, where the desktop keeps to it); then looked at.
  static void ExpectLaidOutWhole(TVantorelMainForm& form, int wanted, const std::string& when) {
    QRect given;
    EXPECT_TRUE(WaitFor([&] {
      given = WindowSystemPlace(form.winId());
      return given.size() == form.size() && form.width() == wanted;
    })) << when
        << ": the window system gave " << Text(given) << ", the window is laid out at " << Text(form.geometry()) << ", "
        << wanted << " wide wanted";
    Settle(form);
    const std::string at = when + " at " + std::to_string(form.width()) + "x" + std::to_string(form.height());
    ExpectNothingCutOffOrCovered(form, at);
    ExpectThePictureKeepsTheRoomLeft(form, at);
  }
};

// Half the screen asked of a floating window manager (as wmctrl -e asks),
// without the tool windows, then with the analyzer and History docked in
// the whole screen's window: the window takes half the screen, or the least
// it asks for with them.
TEST_F(HalfAScreenTest, HalfTheScreenOfAFloatingDesktop) {
  ASSERT_NE(Desktop(), "i3") << "this runs on a floating desktop";
  ASSERT_TRUE(RunProgram([](TVantorelMainForm& form) {
    const QRect screen = Screen();
    const QMargins borders = FrameExtentsOf(form.winId()).value_or(QMargins());
    const QSize whole = screen.size().shrunkBy(borders);
    const QSize half(screen.width() / 2 - borders.left() - borders.right(), whole.height());
    PlaceByWindowManager(form, screen.topLeft(), half);
    ExpectLaidOutWhole(form, std::max(half.width(), form.minimumWidth()), "half the screen");
    const int alone = form.minimumWidth();
    PlaceByWindowManager(form, screen.topLeft(), whole);
    ExpectLaidOutWhole(form, whole.width(), "the whole screen");
    DockAnalyzerAndHistory(form);
    // The docks under the picture narrow before the pages would: where half
    // the screen holds the window alone, it holds it with them too.
    if (half.width() >= alone) {
      EXPECT_LE(form.minimumWidth(), half.width())
          << "docking the analyzer and History makes the window refuse half the screen";
    }
    PlaceByWindowManager(form, screen.topLeft(), half);
    ExpectLaidOutWhole(form, std::max(half.width(), form.minimumWidth()),
                       "half the screen, the analyzer and History docked");
  }));
}

// A second window splits the workspace: the main window's tile is half the
// screen's width, whatever least it asks for.
TEST_F(HalfAScreenTest, HalfAnI3Workspace) {
  ASSERT_EQ(Desktop(), "i3") << "this runs on a tiling desktop: DESKTOP_WM=i3";
  // i3 binds no key to closing a window here: it closes it as asked to.
  ASSERT_TRUE(RunProgram(
      [](TVantorelMainForm& form) {
        DockAnalyzerAndHistory(form);
        const int whole = form.width();
        QProcess second;
        second.start("xmessage", {"-geometry", "300x200", "the other half"});
        ASSERT_TRUE(second.waitForStarted(5000)) << "xmessage did not start";
        EXPECT_TRUE(WaitFor([&] { return WindowSystemPlace(form.winId()).width() < whole * 2 / 3; }))
            << "i3 did not split the workspace: the main window is " << Text(WindowSystemPlace(form.winId()));
        ExpectLaidOutWhole(form, WindowSystemPlace(form.winId()).width(), "half the workspace");
        second.kill();
        second.waitForFinished(5000);
      },
      true));
}

}  // namespace
