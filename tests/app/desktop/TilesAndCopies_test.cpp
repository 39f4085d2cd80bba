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
#include <QProcess>
#include <QProcessEnvironment>
#include <QMargins>
#include <QScreen>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "app/MainFormTestSupport.h"
#include "app/desktop/DesktopHand.h"
#include "platform/PlatformRegistry.h"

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
      if (!own || x >= painted.width() ||
          qRgb(qRed(on[x]), qGreen(on[x]), qBlue(on[x])) != qRgb(qRed(own[x]), qGreen(own[x]), qBlue(own[x])))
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

// The separate image window, which i3 floats over the main window as a
// window of it, stands exactly over the picture's place as it opens (i3
// puts a window it floats with its frame where its inside was asked for,
// and then moves it as asked), and follows that place as tool windows dock
// beside it and close, never over them.
TEST_F(OnATilingDesktopTest, TheImageWindowStandsOverThePicturesPlaceAndFollowsIt) {
  const char* wm = std::getenv("DESKTOP_WM");
  ASSERT_EQ(std::string(wm ? wm : ""), "i3") << "this runs on a tiling desktop: DESKTOP_WM=i3";
  ASSERT_TRUE(RunProgram(
      [](TVantorelMainForm& form) {
        const auto overThePlace = [&](const char* when) {
          QWidget* image = ImageWindow(form);
          ASSERT_NE(image, nullptr) << when;
          const QWidget* place = form.findChild<QWidget*>("ImagePlace");
          ASSERT_NE(place, nullptr) << when << ": the main window keeps no place for the picture";
          QRect wanted, given;
          EXPECT_TRUE(WaitFor([&] {
            // The borders i3 draws around it, as the X server's tree of
            // windows has them; its inside where the X server has it.
            const QMargins borders(image->geometry().left() - image->frameGeometry().left(),
                                   image->geometry().top() - image->frameGeometry().top(),
                                   image->frameGeometry().right() - image->geometry().right(),
                                   image->frameGeometry().bottom() - image->geometry().bottom());
            wanted = QRect(place->mapToGlobal(QPoint(0, 0)), place->size()).marginsRemoved(borders);
            given = GivenPlace(*image);
            return IsFramed(*image) && given == wanted;
          })) << when
              << ": the image window's inside stands at " << Text(given) << ", over the picture's place it is "
              << Text(wanted);
        };
        Keys(form, "F4");
        overThePlace("opened");
        Keys(form, "F7");
        overThePlace("the analyzer docked beside the picture");
        Keys(form, "ctrl+h");
        overThePlace("History docked beside the picture");
        Keys(form, "F7");
        overThePlace("the analyzer closed");
      },
      true));
}

// Where each tool window docked in the main window stands (one behind
// another's tab is laid out of sight).
std::map<std::string, QRect> DockedPlaces(TVantorelMainForm& form) {
  std::map<std::string, QRect> places;
  for (const char* name : {"AnalyzerDock", "HistoryDock"})
    if (const QDockWidget* dock = Dock(form, name);
        dock && dock->isVisible() && !dock->isFloating() && form.rect().intersects(dock->geometry()))
      places[name] = QRect(dock->mapToGlobal(QPoint(0, 0)), dock->size());
  return places;
}

std::string Describe(const std::map<std::string, QRect>& places) {
  std::string out;
  for (const auto& [name, place] : places) out += " " + name + " " + Text(place);
  return out.empty() ? " none" : out;
}

// A main window a desktop that maximises left maximised (its record says
// so) starts in its tile with its docks at once as they were left: no
// change at the user's first key or click, where the docks waited for a
// maximising the window system never reports. A run in which the user did
// nothing leaves its record as it found it, maximised.
TEST_F(OnATilingDesktopTest, AMainWindowLeftMaximisedElsewhereStartsInItsTileAsLeft) {
  const char* wm = std::getenv("DESKTOP_WM");
  ASSERT_EQ(std::string(wm ? wm : ""), "i3") << "this runs on a tiling desktop: DESKTOP_WM=i3";
  std::map<std::string, QRect> left;
  ASSERT_TRUE(RunProgram(
      [&](TVantorelMainForm& form) {
        ASSERT_TRUE(OpenAnalyzerAndHistoryDocked(form))
            << "the analyzer and History did not dock:" << Describe(DockedPlaces(form));
        Settle(form);
        left = DockedPlaces(form);
      },
      true));
  // As a desktop that maximises keeps it: its own place (as large as the
  // window can be on this screen), its borders there.
  TWindowRecord kept;
  kept.Corner = QPoint(60, 20);
  kept.Inside = Screen().size() - QSize(200, 60);
  kept.Borders = QMargins(1, 20, 1, 5);
  kept.BorderScale = 100;
  kept.Maximized = true;
  kept.Visible = true;
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
    WriteWindowRecord(reg, "", kept);
    ASSERT_TRUE(reg.CloseKey());
  }
  ASSERT_TRUE(RunProgram(
      [&](TVantorelMainForm& form) {
        std::map<std::string, QRect> back;
        EXPECT_TRUE(WaitFor([&] { return (back = DockedPlaces(form)) == left; }))
            << "before any key or click the docks stand at" << Describe(back) << ", left at" << Describe(left);
      },
      true));
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
  TWindowRecord now;
  ASSERT_TRUE(ReadWindowRecord(reg, "", now));
  EXPECT_TRUE(now.Maximized) << "a run that did nothing wrote the main window back as not maximised";
  EXPECT_EQ(Text(now.Frame()), Text(kept.Frame()));
}

// The history and the analyzer, each floated by a double-click on its
// title and dragged by it to the middle of the screen, stand where they
// were left at each of ten starts: they crept down and right by i3's
// borders at every start.
TEST_F(OnATilingDesktopTest, ToolWindowsFloatedByADoubleClickStayPutOverTenStarts) {
  const char* wm = std::getenv("DESKTOP_WM");
  ASSERT_EQ(std::string(wm ? wm : ""), "i3") << "this runs on a tiling desktop: DESKTOP_WM=i3";
  const char* const names[] = {"HistoryDock", "AnalyzerDock"};
  const auto floating = [&](TVantorelMainForm& form) {
    std::map<std::string, QRect> places;
    for (const char* name : names)
      if (const QDockWidget* dock = Dock(form, name); dock && dock->isVisible() && dock->isFloating() &&
                                                      dock->windowHandle() && dock->windowHandle()->isExposed())
        places[name] = GivenPlace(*dock);
    return places;
  };
  std::map<std::string, QRect> left;
  ASSERT_TRUE(RunProgram(
      [&](TVantorelMainForm& form) {
        for (const auto& [name, key] : {std::pair{"HistoryDock", "ctrl+h"}, std::pair{"AnalyzerDock", "F7"}}) {
          Keys(form, key);
          QDockWidget* dock = nullptr;
          ASSERT_TRUE(WaitFor([&] { return (dock = Dock(form, name)) && dock->isVisible(); })) << name;
          Settle(form);
          if (!dock->isFloating()) Click(DockTitleOf(*dock), 2);
          EXPECT_TRUE(WaitFor([&] { return dock->isFloating() && dock->windowHandle() && dock->windowHandle()->isExposed(); }))
              << name << " did not float";
          Settle(form);
          // Its middle to the screen's (History higher up): whole on the
          // screen, where the program keeps it at a start.
          const QRect screen = Screen();
          const QPoint title = DockTitleOf(*dock);
          const QPoint middle = screen.center() + QPoint(0, name == std::string("HistoryDock") ? -screen.height() / 4 : 0);
          Drag(title, title + middle - dock->frameGeometry().center());
          Settle(form);
        }
        left = floating(form);
        EXPECT_EQ(left.size(), 2u) << Describe(left);
      },
      true));
  for (int run = 1; run <= 10; ++run) {
    SCOPED_TRACE("start " + std::to_string(run));
    ASSERT_TRUE(RunProgram(
        [&](TVantorelMainForm& form) {
          std::map<std::string, QRect> back;
          EXPECT_TRUE(WaitFor([&] { return (back = floating(form)) == left; }))
              << "the tool windows stand at" << Describe(back) << ", left at" << Describe(left);
        },
        true));
  }
}

// ---- two copies at once ----

#ifdef VANTOREL_PROGRAM

class TwoCopiesAtOnceTest : public ProgramOnADesktopTest {
protected:
  // Both copies keep their settings in one folder, as a user's two do.
  void SetUp() override {
    ProgramOnADesktopTest::SetUp();
    SetRegistryFile(dir / "config" / "Vantorel" / "registry.json");
  }

  // Another copy of the program, started as a user starts it (with the
  // photo) while this one runs; its main window once the window manager
  // has framed it.
  WId StartOtherCopy(QProcess& copy) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(VANTOREL_PROGRAM, {QString::fromStdString(photo.string())});
    EXPECT_TRUE(copy.waitForStarted(10000)) << "the other copy did not start";
    WId window = 0;
    EXPECT_TRUE(WaitFor([&] {
      QString found;
      RunTool(
          "xdotool",
          {"search", "--all", "--onlyvisible", "--pid", QString::number(copy.processId()), "--name", "Vantorel Pro"},
          &found);
      window = found.section('\n', 0, 0).trimmed().toULongLong();
      return window != 0 && FrameExtentsOf(window).has_value();
    })) << "the other copy's main window did not show";
    return window;
  }
};

// The first copy moves and sizes its main window, the second only opens
// History; the first quits, then the second. At the next start the main
// window stands where the first left it and History is open as the second
// left it: from a settings file both read as they started, and from none.
TEST_F(TwoCopiesAtOnceTest, ASecondCopyNeverUndoesWhatTheFirstSaved) {
  const QPoint corner(149, 20);
  const QSize inside(1000, 700);
  for (const bool settingsKept : {true, false}) {
    SCOPED_TRACE(settingsKept ? "settings kept by an earlier run" : "no settings yet");
    std::filesystem::remove_all(dir / "config");
    if (settingsKept) {
      ASSERT_TRUE(RunProgram([](TVantorelMainForm&) {}));
    }
    QProcess first;
    const WId firstWindow = StartOtherCopy(first);
    ASSERT_NE(firstWindow, WId(0));
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      PlaceByWindowManager(firstWindow, corner, inside);
      EXPECT_TRUE(WaitFor([&] {
        const std::optional<QMargins> borders = FrameExtentsOf(firstWindow);
        const QRect place = WindowSystemPlace(firstWindow);
        return borders && place.size() == inside && place.topLeft() - QPoint(borders->left(), borders->top()) == corner;
      })) << "the window manager did not move the first copy's window: "
          << Text(WindowSystemPlace(firstWindow));
      Keys(form, "ctrl+h");
      EXPECT_TRUE(WaitFor([&] {
        const QDockWidget* history = Dock(form, "HistoryDock");
        return history && history->isVisible();
      })) << "Ctrl+H did not open History";
      // The first copy quits as its close button asks it to.
      ASSERT_TRUE(RunTool("wmctrl", {"-i", "-c", QString::number(firstWindow)}));
      EXPECT_TRUE(WaitFor([&] { return first.state() == QProcess::NotRunning; })) << "the first copy did not quit";
      EXPECT_EQ(first.exitCode(), 0) << first.readAll().toStdString();
    }));
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      EXPECT_TRUE(WaitFor([&] { return ShownFrame(form).topLeft() == corner && form.size() == inside; }))
          << "the main window is at " << Text(ShownFrame(form)) << ", where the first copy left it "
          << Text(QRect(corner, inside)) << " inside";
      EXPECT_TRUE(WaitFor([&] {
        const QDockWidget* history = Dock(form, "HistoryDock");
        return history && history->isVisible();
      })) << "History is not open as the second copy left it";
    }));
  }
}

#endif

}  // namespace
