// The program on desktops that place its windows for it or share its
// settings: a tiling window manager (i3) gives the main window its tile,
// whatever size the program asks for, and the program fills that tile and
// paints all of it; two copies of the program run at once on one settings
// folder, and the second never puts back what the first saved. Each runs as
// a user runs it, on a desktop of its own (on-a-desktop.sh beside this file,
// DESKTOP_WM naming the window manager), worked through the X server.

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/MainFormTestSupport.h"
#include "app/desktop/DesktopHand.h"

using namespace vantorel::test;
using namespace vantorel::test::desktop;

namespace {

// Where the window system has a window of the program, in logical pixels.
QRect GivenPlace(const QWidget& window) {
  const QRect place = WindowSystemPlace(window.winId());
  const qreal scale = window.devicePixelRatioF();
  return {qRound(place.x() / scale), qRound(place.y() / scale), qRound(place.width() / scale),
          qRound(place.height() / scale)};
}

// The share of the screen's pixels in Place that are not those the program
// paints of Window there: what it leaves unpainted, or paints elsewhere.
double NotPaintedByTheProgram(QWidget& window, const QRect& place) {
  const QImage painted = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage shown = qApp->primaryScreen()
                           ->grabWindow(0, place.x(), place.y(), place.width(), place.height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  if (shown.isNull() || shown.width() * shown.height() == 0) return 1;
  int64_t differing = 0;
  for (int y = 0; y < shown.height(); ++y) {
    const auto* on = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
    const auto* own = y < painted.height() ? reinterpret_cast<const QRgb*>(painted.constScanLine(y)) : nullptr;
    for (int x = 0; x < shown.width(); ++x)
      if (!own || x >= painted.width() || qRgb(qRed(on[x]), qGreen(on[x]), qBlue(on[x])) !=
                                              qRgb(qRed(own[x]), qGreen(own[x]), qBlue(own[x])))
        ++differing;
  }
  return double(differing) / (double(shown.width()) * shown.height());
}

// The main window laid out at the place the window system gave it, and
// every pixel of that place on the screen painted by the program.
void ExpectFillsItsPlace(TVantorelMainForm& form, const char* when) {
  QRect place;
  double unpainted = 1;
  const bool filled = WaitFor([&] {
    place = GivenPlace(form);
    unpainted = NotPaintedByTheProgram(form, place);
    return form.geometry() == place && unpainted < 0.001;
  });
  EXPECT_TRUE(filled) << when << ": the window system gave the main window " << Text(place)
                      << ", the program laid it out at " << Text(form.geometry()) << ", "
                      << qRound(unpainted * 1000) / 10.0 << "% of its place on the screen not painted by it";
}

class OnATilingDesktopTest : public ProgramOnADesktopTest {};

// The tile is the window manager's: the main window fills it as it starts,
// full screen, and given its tile back.
TEST_F(OnATilingDesktopTest, TheMainWindowFillsItsTileAndPaintsAllOfIt) {
  const char* wm = std::getenv("DESKTOP_WM");
  ASSERT_EQ(std::string(wm ? wm : ""), "i3") << "this runs on a tiling desktop: DESKTOP_WM=i3";
  // i3 binds no key to closing a window here: it closes it as asked to.
  ASSERT_TRUE(RunProgram(
      [](TVantorelMainForm& form) {
        ExpectFillsItsPlace(form, "started");
        const QString id = QString::number(form.winId());
        ASSERT_TRUE(RunTool("wmctrl", {"-i", "-r", id, "-b", "add,fullscreen"}));
        ASSERT_TRUE(WaitFor([&] { return form.isFullScreen(); })) << "i3 did not make the window full screen";
        ExpectFillsItsPlace(form, "full screen");
        ASSERT_TRUE(RunTool("wmctrl", {"-i", "-r", id, "-b", "remove,fullscreen"}));
        ASSERT_TRUE(WaitFor([&] { return !form.isFullScreen(); })) << "i3 did not give the window its tile back";
        ExpectFillsItsPlace(form, "given its tile back");
      },
      true));
}

}  // namespace
