// Every window comes back as the user left it. The program runs as a user
// starts it, on a desktop with a window manager (on-a-desktop.sh beside
// this file, at 1366x768, 1920x1080 and 3840x2160), and the test's
// hand works it through the X server: keys, clicks and drags on titles,
// frames and tabs. Each case leaves the main window, the separate image
// window and the tool windows (the analyzer, the history, the look manager)
// in a state a user leaves them in: as the program placed them, moved and
// sized, maximised, floated by a double-click, docked in each place of the
// window, tabbed with another tab in front. The program quits and starts
// twice: each window comes back at the same frame (within the window
// system's border), in the same state, on the screen, the image window
// above the main window and Alt+F4 on the main window quitting.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/desktop/DesktopHand.h"
#include "app/MainFormTestSupport.h"
#include "app/VantorelApplication.h"
#include "app/commands/UndoCommands.h"
#include "base/ImageHolder.h"
#include "controls/AnalyzerForm.h"
#include "controls/WindowRecord.h"
#include "io/Images_FreeImage.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformRegistry.h"

using namespace vantorel::test;
using namespace vantorel::test::desktop;

namespace {

// The X windows from the bottom of the stack to its top.
std::vector<WId> Stacking() {
  QProcess p;
  p.start("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
  p.waitForFinished(5000);
  const QString out = QString::fromLatin1(p.readAllStandardOutput());
  std::vector<WId> ids;
  for (const QString& part : out.section('#', 1).split(',', Qt::SkipEmptyParts))
    ids.push_back(part.trimmed().toULongLong(nullptr, 16));
  return ids;
}

// Whether the window manager stacks Above over Below.
bool StackedOver(const QWidget& above, const QWidget& below) {
  // The window manager stacks its frames; a client's own window is inside.
  const std::vector<WId> ids = Stacking();
  const auto place = [&](const QWidget& w) {
    const auto it = std::find(ids.begin(), ids.end(), w.winId());
    return it == ids.end() ? -1 : int(it - ids.begin());
  };
  return place(above) > place(below) && place(below) >= 0;
}

// ---- what the user sees of each window ----

const char* const ToolDocks[] = {"AnalyzerDock", "HistoryDock", "LookManagerDock"};

struct TSeen {
  bool Shown = false;
  QRect Frame;
  bool Maximized = false;
  bool Floating = false;
  Qt::DockWidgetArea Area = Qt::NoDockWidgetArea;
  QString TabbedWith;
  bool InFront = false;
};

// The tabs of the place a docked tool window shares with others: the tab
// bar the window shows there (it keeps others out of sight).
QTabBar* TabsOf(TVantorelMainForm& form, const QDockWidget& dock) {
  for (QTabBar* bar : form.findChildren<QTabBar*>())
    if (bar->isVisible() && bar->parentWidget() == &form && form.rect().intersects(bar->geometry()))
      for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i) == dock.windowTitle()) return bar;
  return nullptr;
}

// Whether a docked tool window's tab is the one shown in its place.
bool InFront(TVantorelMainForm& form, QDockWidget& dock) {
  if (form.tabifiedDockWidgets(&dock).isEmpty()) return true;
  const QTabBar* bar = TabsOf(form, dock);
  for (int i = 0; bar && i < bar->count(); ++i)
    if (bar->tabText(i) == dock.windowTitle()) return bar->currentIndex() == i;
  return false;
}

std::map<std::string, TSeen> Look(TVantorelMainForm& form) {
  std::map<std::string, TSeen> seen;
  const auto window = [](const QWidget& w) {
    TSeen s;
    s.Shown = w.isVisible();
    s.Frame = w.frameGeometry();
    s.Maximized = w.isMaximized();
    return s;
  };
  seen["main window"] = window(form);
  if (QWidget* image = ImageWindow(form); image && image->isVisible()) seen["image window"] = window(*image);
  for (const char* name : ToolDocks) {
    QDockWidget* dock = Dock(form, name);
    if (!dock || !dock->isVisible()) continue;
    TSeen s;
    s.Shown = true;
    s.Floating = dock->isFloating();
    s.Frame = s.Floating ? dock->frameGeometry() : QRect(dock->mapToGlobal(QPoint(0, 0)), dock->size());
    if (!s.Floating) {
      s.Area = form.dockWidgetArea(dock);
      QStringList with;
      for (const QDockWidget* other : form.tabifiedDockWidgets(dock)) with << other->objectName();
      with.sort();
      s.TabbedWith = with.join(',');
      s.InFront = InFront(form, *dock);
      // A tab behind another is laid out of sight: its place is the one in
      // front's.
      if (!s.InFront) s.Frame = QRect();
    }
    seen[name] = s;
  }
  return seen;
}

std::string Describe(const std::map<std::string, TSeen>& seen) {
  std::string out;
  for (const auto& [name, s] : seen)
    out += "\n  " + name + ": " + Text(s.Frame) + (s.Maximized ? " maximised" : "") +
           (s.Floating ? " floating" : "") + (s.Area != Qt::NoDockWidgetArea ? " area " + std::to_string(s.Area) : "") +
           (s.TabbedWith.isEmpty() ? "" : " tabbed with " + s.TabbedWith.toStdString()) +
           (!s.TabbedWith.isEmpty() && s.InFront ? " in front" : "");
  return out;
}

// The same frame, within the window system's own border (a logical pixel
// at a scale above 1 rounds).
bool SameFrame(const QRect& a, const QRect& b) {
  constexpr int tolerance = 2;
  return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance &&
         std::abs(a.width() - b.width()) <= tolerance && std::abs(a.height() - b.height()) <= tolerance;
}

// Whether every window left so is back so, its frame the same as Same
// tells (a maximised one's frame is the window system's).
bool Kept(const std::map<std::string, TSeen>& left, const std::map<std::string, TSeen>& back,
          const std::function<bool(const QRect&, const QRect&)>& same) {
  if (back.size() != left.size()) return false;
  for (const auto& [name, was] : left) {
    const auto it = back.find(name);
    if (it == back.end()) return false;
    const TSeen& now = it->second;
    if ((!was.Maximized && !same(now.Frame, was.Frame)) || now.Maximized != was.Maximized ||
        now.Floating != was.Floating || now.Area != was.Area || now.TabbedWith != was.TabbedWith ||
        now.InFront != was.InFront)
      return false;
  }
  return true;
}

class WindowsKeepTheirPlacesTest : public ProgramOnADesktopTest {
protected:
  // The user sizes and moves a window through the window manager, away
  // from the screen's edges (which hold a window that comes near).
  static void MoveAndSize(QWidget& window, const QPoint& by, const QSize& grown) {
    // Once the window manager has framed it: it moves a window it manages.
    ASSERT_TRUE(WaitFor([&] { return IsFramed(window); })) << "the window manager did not frame the window";
    const QRect before = window.frameGeometry();
    // No smaller than the window can be.
    const QSize inside = (window.size() + grown).expandedTo(window.minimumSize());
    const QSize borders = before.size() - window.size();
    // Whole on the screen, as a user leaves it (a window part off the
    // screen comes back whole on it): where the screen leaves too little
    // room for the whole move (a tall title over a window as tall as it can
    // be small), it goes as far as the screen allows.
    const QRect screen = Screen();
    const QSize frame = inside + borders;
    const QPoint corner(
        std::clamp(before.left() + by.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - frame.width())),
        std::clamp(before.top() + by.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - frame.height())));
    PlaceByWindowManager(window, corner, inside);
    EXPECT_TRUE(WaitFor([&] { return window.frameGeometry() == QRect(corner, frame); }))
        << "the window manager did not move and size it: " << Text(window.frameGeometry()) << " from "
        << Text(before);
  }

  // The tool window of the dock named Name, open; docked, or floating.
  static QDockWidget& Open(TVantorelMainForm& form, const char* name) {
    const QString key = name == std::string("AnalyzerDock") ? "F7" : name == std::string("HistoryDock") ? "ctrl+h" : "F3";
    QDockWidget* dock = Dock(form, name);
    if (!dock || !dock->isVisible()) Keys(form, key);
    EXPECT_TRUE(WaitFor([&] { return (dock = Dock(form, name)) && dock->isVisible(); })) << name << " did not open";
    Settle(form);
    return *dock;
  }
  // A double-click on its title takes a docked tool window out of the main
  // window and puts a floating one back.
  static void Float(TVantorelMainForm& form, QDockWidget& dock, bool floating) {
    if (dock.isFloating() != floating) Click(DockTitleOf(dock), 2);
    EXPECT_TRUE(WaitFor([&] { return dock.isFloating() == floating; })) << dock.objectName().toStdString();
    Settle(form);
  }
  // The tool window dragged by its title to To, where the window shows
  // where it goes.
  static void DragDock(QDockWidget& dock, const QPoint& to) { Drag(DockTitleOf(dock), to); }

  // A run that leaves the windows as Arrange does, and two more: each
  // window back as it was left.
  void ExpectKeptOverTwoRestarts(const std::function<void(TVantorelMainForm&)>& arrange) {
    std::map<std::string, TSeen> left;
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      arrange(form);
      Settle(form);
      left = Look(form);
    })) << "Alt+F4 on the main window did not quit";
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("start " + std::to_string(run) + " after the windows were left as:" + Describe(left));
      std::map<std::string, TSeen> back;
      ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
        // As the window manager puts each window on the screen.
        WaitFor([&] { return Kept(left, back = Look(form), SameFrame); });
        ExpectOnScreenAndStacked(form);
      })) << "Alt+F4 on the main window did not quit";
      for (const auto& [name, was] : left) {
        const auto it = back.find(name);
        ASSERT_NE(it, back.end()) << name << " did not come back;" << Describe(back);
        const TSeen& now = it->second;
        // A maximised window's frame is the window system's; its own place
        // is AMaximisedMainWindowKeepsItsOwnPlace's.
        EXPECT_TRUE(was.Maximized || SameFrame(now.Frame, was.Frame))
            << name << " at " << Text(now.Frame) << ";" << Describe(back);
        EXPECT_EQ(now.Maximized, was.Maximized) << name;
        EXPECT_EQ(now.Floating, was.Floating) << name;
        EXPECT_EQ(now.Area, was.Area) << name;
        EXPECT_EQ(now.TabbedWith, was.TabbedWith) << name;
        EXPECT_EQ(now.InFront, was.InFront) << name << ";" << Describe(back);
      }
      EXPECT_EQ(back.size(), left.size()) << Describe(back);
    }
  }

  // Every window whole on the screen, its title bar reachable; the image
  // window above the main window, also after a click on the main window's
  // title.
  void ExpectOnScreenAndStacked(TVantorelMainForm& form) {
    const QRect screen = Screen();
    for (const auto& [name, s] : Look(form))
      EXPECT_TRUE(s.Maximized || s.Frame.isNull() || screen.contains(s.Frame))
          << name << " " << Text(s.Frame) << " off the screen";
    QWidget* image = ImageWindow(form);
    if (!image || !image->isVisible()) return;
    ASSERT_NE(image->windowHandle(), nullptr);
    EXPECT_EQ(image->windowHandle()->transientParent(), form.windowHandle());
    EXPECT_TRUE(StackedOver(*image, form)) << "the image window is under the main window";
    if (!form.isMaximized() && !image->isMaximized()) {
      Click(TitleOf(form));
      EXPECT_TRUE(StackedOver(*image, form)) << "a click on the main window's title put it over the image window";
    }
  }
};

TEST_F(WindowsKeepTheirPlacesTest, AsTheProgramPlacedThem) {
  ExpectKeptOverTwoRestarts([](TVantorelMainForm& form) {
    Keys(form, "F4");
    Keys(form, "F7");
    Keys(form, "ctrl+h");
    Keys(form, "F3");
  });
}

TEST_F(WindowsKeepTheirPlacesTest, MovedAndSizedByTheUser) {
  ExpectKeptOverTwoRestarts([](TVantorelMainForm& form) {
    MoveAndSize(form, QPoint(30, 20), QSize(-80, -60));
    // The analyzer taken out of the window, dragged by its title over the
    // middle of the picture (where the window docks nothing) and made
    // smaller by its corner.
    QDockWidget& analyzer = Open(form, "AnalyzerDock");
    Float(form, analyzer, true);
    const QWidget* picture = Parts(form).ImagePanel();
    ASSERT_NE(picture, nullptr);
    const QRect before = analyzer.frameGeometry();
    const QPoint title = DockTitleOf(analyzer);
    const QPoint to = picture->mapToGlobal(picture->rect().center());
    DragDock(analyzer, to);
    EXPECT_TRUE(WaitFor([&] { return analyzer.isFloating() && analyzer.frameGeometry().topLeft() == before.topLeft() + (to - title); }))
        << Text(analyzer.frameGeometry()) << " from " << Text(before);
    const QPoint corner = analyzer.frameGeometry().bottomRight() - QPoint(2, 2);
    Drag(corner, corner - QPoint(40, 30));
    EXPECT_TRUE(WaitFor([&] { return analyzer.frameGeometry().size() != before.size(); }))
        << Text(analyzer.frameGeometry()) << " from " << Text(before);
    Keys(form, "F4");
    QWidget* image = ImageWindow(form);
    ASSERT_NE(image, nullptr);
    MoveAndSize(*image, QPoint(-25, 15), QSize(-60, -40));
    EXPECT_TRUE(form.Doc.DocumentUnchanged) << "a drag reached the picture";
  });
}

TEST_F(WindowsKeepTheirPlacesTest, Maximised) {
  ExpectKeptOverTwoRestarts([](TVantorelMainForm& form) {
    // A double-click on the title maximises, as the window manager does.
    Click(TitleOf(form), 2);
    ASSERT_TRUE(WaitFor([&] { return form.isMaximized(); }));
    Keys(form, "F4");
    QWidget* image = ImageWindow(form);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(WaitFor([&] { return IsFramed(*image); }));
    Click(TitleOf(*image), 2);
    ASSERT_TRUE(WaitFor([&] { return image->isMaximized(); }));
  });
}

// The image window over the place the main window keeps for the picture
// follows that place when the main window is maximised, also after a start
// (where it first shows at the place as it stood a moment before), and
// stays the program's to place: at the next start it is over the place.
TEST_F(WindowsKeepTheirPlacesTest, TheImageWindowOverThePictureFollowsItsPlace) {
  const auto overThePlace = [](TVantorelMainForm& form, const char* when) {
    QWidget* image = ImageWindow(form);
    const QWidget* place = form.findChild<QWidget*>("ImagePlace");
    ASSERT_NE(image, nullptr) << when;
    ASSERT_NE(place, nullptr) << when << ": the image window opened beside the main window";
    const QRect wanted(place->mapToGlobal(QPoint(0, 0)), place->size());
    EXPECT_TRUE(WaitFor([&] { return SameFrame(ShownFrame(*image), wanted); }))
        << when << ": " << Text(ShownFrame(*image)) << " over a place at " << Text(wanted);
  };
  ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
    Keys(form, "F4");
    Settle(form);
    overThePlace(form, "opened");
  }));
  ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
    overThePlace(form, "restarted");
    Click(TitleOf(form), 2);
    ASSERT_TRUE(WaitFor([&] { return form.isMaximized(); }));
    Settle(form);
    overThePlace(form, "the main window maximised");
  }));
  ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
    EXPECT_TRUE(WaitFor([&] { return form.isMaximized(); }));
    overThePlace(form, "restarted maximised");
  }));
}

// The main window's own place survives starts maximised: unmaximised after
// them it is where it was before it was maximised.
TEST_F(WindowsKeepTheirPlacesTest, AMaximisedMainWindowKeepsItsOwnPlace) {
  QRect own;
  // With the image window and a tool window open, whose places follow the
  // main window's.
  ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
    own = ShownFrame(form);
    Keys(form, "F4");
    Keys(form, "F7");
    Settle(form);
    Click(TitleOf(form), 2);
    ASSERT_TRUE(WaitFor([&] { return form.isMaximized(); }));
  }));
  for (int run = 0; run < 3; ++run)
    ASSERT_TRUE(RunProgram([](TVantorelMainForm& form) { EXPECT_TRUE(WaitFor([&] { return form.isMaximized(); })); }));
  // Unmaximised by a double-click on its title, and by the window system
  // (its title bar's button, a pager), which may report the new place
  // before the borders of an unmaximised frame.
  const std::pair<const char*, std::function<void(TVantorelMainForm&)>> ways[] = {
      {"a double-click on the title", [](TVantorelMainForm& form) { Click(TitleOf(form), 2); }},
      {"the window system", [](TVantorelMainForm& form) { form.showNormal(); }},
  };
  for (const auto& [way, unmaximise] : ways) {
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      ASSERT_TRUE(WaitFor([&] { return form.isMaximized(); }));
      unmaximise(form);
      EXPECT_TRUE(WaitFor([&] { return !form.isMaximized() && ShownFrame(form) == own; }))
          << way << ": " << Text(ShownFrame(form)) << " instead of " << Text(own);
      EXPECT_FALSE(form.isMaximized()) << way;
    }));
    // Left so, it comes back so; maximised again for the next way.
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      EXPECT_TRUE(WaitFor([&] { return ShownFrame(form) == own; }))
          << way << ", restarted: " << Text(ShownFrame(form)) << " instead of " << Text(own);
      EXPECT_FALSE(form.isMaximized()) << way;
      Click(TitleOf(form), 2);
      ASSERT_TRUE(WaitFor([&] { return form.isMaximized(); })) << way;
    }));
  }
}

// Each tool window taken out of the main window by a double-click on its
// title: the look manager and the history moved aside so that the next
// one's title stays in reach, the analyzer left where it floated.
TEST_F(WindowsKeepTheirPlacesTest, FloatedByADoubleClick) {
  ExpectKeptOverTwoRestarts([](TVantorelMainForm& form) {
    // Over the middle of the picture, where the main window docks nothing.
    const QWidget* picture = Parts(form).ImagePanel();
    ASSERT_NE(picture, nullptr);
    const QPoint middle = picture->mapToGlobal(picture->rect().center());
    const QPoint aside[] = {middle - QPoint(picture->width() / 5, picture->height() / 5),
                            middle + QPoint(picture->width() / 10, -picture->height() / 5)};
    int next = 0;
    for (const char* name : {"LookManagerDock", "HistoryDock", "AnalyzerDock"}) {
      QDockWidget& dock = Open(form, name);
      // One the program floated beside the window is docked first.
      Float(form, dock, false);
      Float(form, dock, true);
      if (name != std::string("AnalyzerDock")) DragDock(dock, aside[next++]);
      EXPECT_TRUE(dock.isFloating()) << name;
    }
  });
}

TEST_F(WindowsKeepTheirPlacesTest, DockedInEachPlace) {
  ExpectKeptOverTwoRestarts([](TVantorelMainForm& form) {
    QDockWidget* pages = Dock(form, "ToolsDock");
    QDockWidget* column = Dock(form, "ExternalLutDock");
    ASSERT_TRUE(pages && column);
    // The look manager over the pages, at the top of the left column.
    QDockWidget& looks = Open(form, "LookManagerDock");
    Float(form, looks, true);
    DragDock(looks, pages->mapToGlobal(QPoint(pages->width() / 2, 12)));
    EXPECT_TRUE(WaitFor([&] { return form.dockWidgetArea(&looks) == Qt::LeftDockWidgetArea; }));
    // The history under the Ext. LUT panel, in the right column.
    QDockWidget& history = Open(form, "HistoryDock");
    Float(form, history, true);
    DragDock(history, column->mapToGlobal(QPoint(column->width() / 2, column->height() - 6)));
    EXPECT_TRUE(WaitFor([&] { return form.dockWidgetArea(&history) == Qt::RightDockWidgetArea; }));
    // The analyzer in the band under the picture.
    QDockWidget& analyzer = Open(form, "AnalyzerDock");
    Float(form, analyzer, false);
    EXPECT_TRUE(WaitFor([&] { return form.dockWidgetArea(&analyzer) == Qt::BottomDockWidgetArea; }));
  });
}

TEST_F(WindowsKeepTheirPlacesTest, TabbedWithTheFirstTabInFront) {
  ExpectKeptOverTwoRestarts([](TVantorelMainForm& form) {
    QDockWidget& analyzer = Open(form, "AnalyzerDock");
    Float(form, analyzer, false);
    QDockWidget& history = Open(form, "HistoryDock");
    // Where the program did not give it the analyzer's place as a tab,
    // dropped on the middle of the analyzer it shares it.
    if (!form.tabifiedDockWidgets(&analyzer).contains(&history)) {
      Float(form, history, true);
      DragDock(history, analyzer.mapToGlobal(analyzer.rect().center()));
    }
    ASSERT_TRUE(WaitFor([&] { return form.tabifiedDockWidgets(&analyzer).contains(&history); }));
    // The analyzer's tab clicked: it is in front.
    QTabBar* tabs = nullptr;
    WaitFor([&] { return (tabs = TabsOf(form, analyzer)) != nullptr; });
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->tabText(i) == analyzer.windowTitle()) Click(tabs->mapToGlobal(tabs->tabRect(i).center()));
    EXPECT_TRUE(WaitFor([&] { return InFront(form, analyzer); }));
    EXPECT_FALSE(InFront(form, history));
  });
}

// The image window opened with F4 stands clear of every tool window, a
// floating one beside the main window too.
TEST_F(WindowsKeepTheirPlacesTest, TheImageWindowOpensClearOfTheToolWindows) {
  ASSERT_TRUE(RunProgram([](TVantorelMainForm& form) {
    // A window that leaves the screen room beside it.
    const QRect screen = Screen();
    const QPoint corner = CornerOf(form);
    Drag(corner, corner - QPoint(std::max(corner.x() - (screen.left() + screen.width() * 62 / 100), 0), 0));
    QDockWidget& looks = Open(form, "LookManagerDock");
    QDockWidget& history = Open(form, "HistoryDock");
    Keys(form, "F4");
    QWidget* image = ImageWindow(form);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->isVisible());
    for (const QDockWidget* dock : {&looks, &history}) {
      const QRect place = dock->isFloating() ? dock->frameGeometry() : QRect(dock->mapToGlobal(QPoint(0, 0)), dock->size());
      EXPECT_FALSE(image->frameGeometry().intersects(place))
          << "the image window " << Text(image->frameGeometry()) << " over the " << dock->objectName().toStdString()
          << " " << Text(place);
    }
    EXPECT_TRUE(Screen().contains(image->frameGeometry())) << Text(image->frameGeometry());
  }));
}

// A main window a run on a screen of 3840x2160 left (its borders as drawn
// there at its scale of 2) starts whole on this screen, its title bar and
// its bottom on it: one that fitted there, and one larger than this screen.
TEST_F(WindowsKeepTheirPlacesTest, AWindowKeptOnALargerScreenStartsWholeOnThisOne) {
  const struct {
    const char* What;
    QPoint Corner;
    QSize Inside;
  } kept[] = {{"1200x750 at 100,5", QPoint(100, 5), QSize(1200, 750)},
              {"2400x1500 at 200,100", QPoint(200, 100), QSize(2400, 1500)}};
  for (const auto& k : kept) {
    SCOPED_TRACE(k.What);
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
      TWindowRecord record;
      record.Corner = k.Corner;
      record.Inside = k.Inside;
      record.Borders = QMargins(1, 10, 1, 3);
      record.BorderScale = 200;
      record.Visible = true;
      WriteWindowRecord(reg, "", record);
      ASSERT_TRUE(reg.CloseKey());
    }
    ASSERT_TRUE(RunProgram([](TVantorelMainForm& form) {
      const QRect frame = ShownFrame(form);
      EXPECT_TRUE(Screen().contains(frame)) << Text(frame) << " on " << Text(Screen());
      EXPECT_GE(form.geometry().top(), Screen().top() + 1) << "the title bar is off the screen";
    }));
  }
}

// The picture's place in the main window, as the user sees it.
QSize PicturePlace(TVantorelMainForm& form) {
  QWidget* panel = Parts(form).ImagePanel();
  return panel && panel->window() == &form && panel->isVisible() ? panel->size() : QSize();
}

// However the image window was moved, maximised or minimised, the picture's
// place in the main window is as large as before F4 once the image window
// closes, by the window manager or by F4, and at the next start.
TEST_F(WindowsKeepTheirPlacesTest, ThePicturesPlaceComesBackWheneverTheImageWindowCloses) {
  struct TWay {
    const char* What;
    std::function<void(QWidget&)> Leave;
    // The program quits and starts between the two.
    bool Restart;
  };
  const TWay ways[] = {
      {"moved", [](QWidget& image) { MoveAndSize(image, QPoint(-40, 30), QSize(0, 0)); }, false},
      {"maximised",
       [](QWidget& image) {
         MaximiseByWindowManager(image, true);
         EXPECT_TRUE(WaitFor([&] { return image.isMaximized(); }));
       },
       false},
      {"minimised, the program quit and started",
       [](QWidget& image) {
         ASSERT_TRUE(RunTool("xdotool", {"windowminimize", QString::number(image.winId())}));
         EXPECT_TRUE(WaitFor([&] { return image.isMinimized(); }));
       },
       true},
  };
  const std::pair<const char*, std::function<void(TVantorelMainForm&, QWidget&)>> closings[] = {
      {"closed by the window manager", [](TVantorelMainForm&, QWidget& image) { CloseByWindowManager(image); }},
      {"taken back with F4", [](TVantorelMainForm& form, QWidget&) { Keys(form, "F4"); }},
  };
  for (const TWay& way : ways)
    for (const auto& [closing, close] : closings) {
      SCOPED_TRACE(std::string(way.What) + ", " + closing);
      std::filesystem::remove(dir / "registry.json");
      QSize whole;
      const auto closeAndLook = [&](TVantorelMainForm& form) {
        QWidget* image = ImageWindow(form);
        ASSERT_NE(image, nullptr);
        close(form, *image);
        EXPECT_TRUE(WaitFor([&] { return PicturePlace(form) == whole; }))
            << "the picture's place is " << PicturePlace(form).width() << "x" << PicturePlace(form).height()
            << " instead of " << whole.width() << "x" << whole.height();
      };
      ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
        whole = PicturePlace(form);
        ASSERT_FALSE(whole.isEmpty());
        Keys(form, "F4");
        QWidget* image = ImageWindow(form);
        ASSERT_NE(image, nullptr);
        way.Leave(*image);
        Settle(form);
        if (!way.Restart) closeAndLook(form);
      }));
      if (way.Restart) {
        ASSERT_TRUE(RunProgram(closeAndLook));
      }
      ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
        EXPECT_EQ(PicturePlace(form), whole) << "after a start: " << PicturePlace(form).width() << "x"
                                            << PicturePlace(form).height();
      }));
    }
}

// The analyzer and the history docked beside the picture, the image window
// moved away from the picture's place (the docks then share its room), the
// program quit and started: the image window closed after that start (by
// Alt+F4 on it, the window manager or F4) gives the picture the place it
// had before F4, in the main window as opened and maximised, and
// unmaximised after a maximised start (the place it had in the window
// unmaximised); at the next start too. (The place was a strip, or nothing;
// some window managers refused Alt+F4 on the image window.)
TEST_F(WindowsKeepTheirPlacesTest, ThePicturesPlaceComesBackAfterARestartWithTheDocksBesideIt) {
  const struct {
    const char* What;
    bool Maximised;
    // Unmaximised after the start, before the image window closes.
    bool Unmaximised;
    std::function<void(TVantorelMainForm&, QWidget&)> Close;
  } ways[] = {
      {"as opened, closed with Alt+F4 on it", false, false,
       [](TVantorelMainForm&, QWidget& image) { Keys(image, "alt+F4"); }},
      {"as opened, taken back with F4", false, false, [](TVantorelMainForm& form, QWidget&) { Keys(form, "F4"); }},
      {"maximised, closed by the window manager", true, false,
       [](TVantorelMainForm&, QWidget& image) { CloseByWindowManager(image); }},
      {"maximised, unmaximised after the start, taken back with F4", true, true,
       [](TVantorelMainForm& form, QWidget&) { Keys(form, "F4"); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.What);
    std::filesystem::remove(dir / "registry.json");
    // The picture's place before F4 in the main window as opened, and
    // maximised.
    QSize opened, maximised;
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      for (const char* name : {"AnalyzerDock", "HistoryDock"})
        ASSERT_FALSE(Open(form, name).isFloating())
            << name << " did not dock beside the picture;" << Describe(Look(form));
      Settle(form);
      opened = PicturePlace(form);
      if (way.Maximised) {
        MaximiseByWindowManager(form, true);
        ASSERT_TRUE(WaitFor([&] { return form.isMaximized(); }));
        Settle(form);
        maximised = PicturePlace(form);
      }
      ASSERT_FALSE(PicturePlace(form).isEmpty());
      Keys(form, "F4");
      QWidget* image = ImageWindow(form);
      ASSERT_NE(image, nullptr);
      MoveAndSize(*image, QPoint(-40, 30), QSize(0, 0));
      EXPECT_TRUE(WaitFor([&] { return !form.findChild<QWidget*>("ImagePlace"); }))
          << "the moved image window kept the picture's place";
    }));
    const QSize whole = way.Maximised && !way.Unmaximised ? maximised : opened;
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      QWidget* image = ImageWindow(form);
      ASSERT_NE(image, nullptr) << "the image window did not come back";
      ASSERT_TRUE(WaitFor([&] { return image->isVisible() && form.isMaximized() == way.Maximised; }));
      if (way.Unmaximised) {
        MaximiseByWindowManager(form, false);
        ASSERT_TRUE(WaitFor([&] { return !form.isMaximized(); }));
      }
      Settle(form);
      way.Close(form, *image);
      EXPECT_TRUE(WaitFor([&] { return PicturePlace(form) == whole; }))
          << "the picture's place is " << PicturePlace(form).width() << "x" << PicturePlace(form).height()
          << " instead of " << whole.width() << "x" << whole.height() << ";" << Describe(Look(form));
    }));
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      EXPECT_TRUE(WaitFor([&] { return PicturePlace(form) == whole; }))
          << "after a start: " << PicturePlace(form).width() << "x" << PicturePlace(form).height() << " instead of "
          << whole.width() << "x" << whole.height();
    }));
  }
}

// Maximised, with every tool window and the image window open, the windows
// come back to the pixel at each of ten starts: the image window as the
// program placed it, and moved by the user.
TEST_F(WindowsKeepTheirPlacesTest, TenStartsLeaveEveryWindowWhereItWas) {
  const std::pair<const char*, std::function<void(QWidget&)>> images[] = {
      {"the image window as the program placed it", [](QWidget&) {}},
      {"the image window moved and sized", [](QWidget& image) { MoveAndSize(image, QPoint(-30, 20), QSize(-40, -30)); }},
  };
  for (const auto& [what, leave] : images) {
    SCOPED_TRACE(what);
    std::filesystem::remove(dir / "registry.json");
    std::map<std::string, TSeen> left;
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      MaximiseByWindowManager(form, true);
      ASSERT_TRUE(WaitFor([&] { return form.isMaximized(); }));
      for (const char* key : {"F7", "F4", "F3", "ctrl+h"}) Keys(form, key);
      QWidget* image = ImageWindow(form);
      ASSERT_NE(image, nullptr);
      leave(*image);
      Settle(form);
      left = Look(form);
    }));
    for (int run = 1; run <= 10; ++run) {
      SCOPED_TRACE("start " + std::to_string(run) + " after the windows were left as:" + Describe(left));
      std::map<std::string, TSeen> back;
      ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
        WaitFor([&] { return Kept(left, back = Look(form), [](const QRect& a, const QRect& b) { return a == b; }); });
      }));
      for (const auto& [name, was] : left) {
        const auto it = back.find(name);
        ASSERT_NE(it, back.end()) << name << " did not come back;" << Describe(back);
        // A maximised window's frame is the window system's (Qt may still
        // report the borders it had unmaximised); its own place is
        // AMaximisedMainWindowKeepsItsOwnPlace's.
        if (!was.Maximized) {
          EXPECT_EQ(Text(it->second.Frame), Text(was.Frame)) << name << ";" << Describe(back);
        }
        EXPECT_EQ(it->second.Maximized, was.Maximized) << name;
        EXPECT_EQ(it->second.Area, was.Area) << name;
      }
      ASSERT_EQ(back.size(), left.size()) << Describe(back);
    }
  }
}

// The main window moved to each corner and edge of the screen comes back
// exactly there.
TEST_F(WindowsKeepTheirPlacesTest, TheMainWindowKeepsItsPlaceAtEveryEdgeAndCorner) {
  const struct {
    const char* What;
    int X, Y;  // in halves of the room the screen leaves around the frame
  } places[] = {{"top left", 0, 0},    {"top", 1, 0},    {"top right", 2, 0},    {"left", 0, 1},
                {"right", 2, 1},       {"bottom left", 0, 2}, {"bottom", 1, 2}, {"bottom right", 2, 2}};
  for (const auto& p : places) {
    SCOPED_TRACE(p.What);
    QRect placed;
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      ASSERT_TRUE(WaitFor([&] { return IsFramed(form); }));
      const QRect screen = Screen();
      // Smaller than the screen, no smaller than the window can be.
      const QSize inside = QSize(screen.width() * 6 / 10, screen.height() * 6 / 10).expandedTo(form.minimumSize());
      const QSize frame = inside + (form.frameGeometry().size() - form.size());
      const QPoint corner = screen.topLeft() + QPoint((screen.width() - frame.width()) * p.X / 2,
                                                      (screen.height() - frame.height()) * p.Y / 2);
      PlaceByWindowManager(form, corner, inside);
      EXPECT_TRUE(WaitFor([&] { return ShownFrame(form) == QRect(corner, frame); }))
          << Text(ShownFrame(form)) << " instead of " << Text(QRect(corner, frame));
      placed = ShownFrame(form);
    }));
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      EXPECT_TRUE(WaitFor([&] { return ShownFrame(form) == placed; }))
          << Text(ShownFrame(form)) << " instead of " << Text(placed);
    }));
  }
}

// The image window over the picture's place, maximised and left so, is
// given back its frame over that place after a start: clear of the docked
// tool windows beside it.
TEST_F(WindowsKeepTheirPlacesTest, AMaximisedImageWindowComesBackOverThePicturesPlace) {
  ASSERT_TRUE(RunProgram([](TVantorelMainForm& form) {
    for (const char* key : {"F7", "ctrl+h", "F4"}) Keys(form, key);
    QWidget* image = ImageWindow(form);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(form.findChild<QWidget*>("ImagePlace"), nullptr) << "the image window opened beside the main window";
    MaximiseByWindowManager(*image, true);
    EXPECT_TRUE(WaitFor([&] { return image->isMaximized(); }));
  }));
  ASSERT_TRUE(RunProgram([](TVantorelMainForm& form) {
    QWidget* image = ImageWindow(form);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(WaitFor([&] { return image->isMaximized(); }));
    MaximiseByWindowManager(*image, false);
    const QWidget* place = form.findChild<QWidget*>("ImagePlace");
    ASSERT_NE(place, nullptr) << "the main window gave the picture's place away";
    const QRect wanted(place->mapToGlobal(QPoint(0, 0)), place->size());
    EXPECT_TRUE(WaitFor([&] { return !image->isMaximized() && SameFrame(ShownFrame(*image), wanted); }))
        << Text(ShownFrame(*image)) << " over a place at " << Text(wanted);
    for (const char* name : ToolDocks)
      if (const QDockWidget* dock = Dock(form, name); dock && dock->isVisible() && !dock->isFloating()) {
        EXPECT_FALSE(ShownFrame(*image).intersects(QRect(dock->mapToGlobal(QPoint(0, 0)), dock->size())))
            << "the image window " << Text(ShownFrame(*image)) << " over the " << name;
      }
  }));
}

}  // namespace

namespace {

// ---- what the user did last, whatever was saved in between ----

// Whether the history shows.
bool HistoryShows(TVantorelMainForm& form) {
  const QDockWidget* history = Dock(form, "HistoryDock");
  return history && history->isVisible();
}

// A change the user takes back after Preferences > OK wrote the settings
// (with the change) is what the next start shows: the window as the run
// started it. A run that left the window as it found it once wrote nothing
// of it, though the settings held the change by then.
TEST_F(WindowsKeepTheirPlacesTest, WhatTheUserDidLastStaysWhateverWasSavedInBetween) {
  QRect started;
  const struct {
    const char* What;
    // The window as the run starts it; the change, and taking it back.
    std::function<void(TVantorelMainForm&)> Start, Change, TakeBack;
    std::function<bool(TVantorelMainForm&)> BackAsLeft;
  } cases[] = {
      {"History opened and closed again",
       [](TVantorelMainForm& form) {
         if (HistoryShows(form)) Keys(form, "ctrl+h");
         EXPECT_TRUE(WaitFor([&] { return !HistoryShows(form); }));
       },
       [](TVantorelMainForm& form) { Open(form, "HistoryDock"); },
       [](TVantorelMainForm& form) {
         Keys(form, "ctrl+h");
         EXPECT_TRUE(WaitFor([&] { return !HistoryShows(form); })) << "Ctrl+H did not close History";
       },
       [](TVantorelMainForm& form) { return !HistoryShows(form); }},
      {"the main window moved and moved back", [](TVantorelMainForm&) {},
       [&](TVantorelMainForm& form) {
         started = ShownFrame(form);
         MoveAndSize(form, QPoint(40, 30), QSize(0, 0));
       },
       // (Back by the way it went, which the screen's edge may have cut short.)
       [&](TVantorelMainForm& form) {
         MoveAndSize(form, started.topLeft() - form.frameGeometry().topLeft(), QSize(0, 0));
       },
       [&](TVantorelMainForm& form) { return WaitFor([&] { return ShownFrame(form) == started; }); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove(dir / "registry.json");
    ASSERT_TRUE(RunProgram(c.Start));
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      c.Change(form);
      Settle(form);
      // OK, Preferences' default button, writes the settings.
      AnswerTheDialogItOpens(form, "ctrl+t", "Return");
      c.TakeBack(form);
      Settle(form);
    }));
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      EXPECT_TRUE(c.BackAsLeft(form)) << "the next start shows the window as it was saved;" << Describe(Look(form))
                                      << ", the main window's frame " << Text(ShownFrame(form));
    }));
  }
}

// Two tool windows docked in one place (the right column), one moved to
// another spot there (under the other instead of above it) in a run that
// changed nothing else of the windows: the next starts show them as they
// were left.
TEST_F(WindowsKeepTheirPlacesTest, ADockMovedWithinItsPlaceStaysWhereItWasPut) {
  const auto docked = [](TVantorelMainForm& form) {
    QDockWidget* analyzer = Dock(form, "AnalyzerDock");
    QDockWidget* history = Dock(form, "HistoryDock");
    const auto inColumn = [&](const QDockWidget* d) {
      return d && d->isVisible() && !d->isFloating() && form.dockWidgetArea(const_cast<QDockWidget*>(d)) ==
                                                             Qt::RightDockWidgetArea;
    };
    return inColumn(analyzer) && inColumn(history) && form.tabifiedDockWidgets(history).isEmpty();
  };
  // The analyzer and then the history dropped under the Ext. LUT panel: the
  // history over the analyzer.
  ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
    QDockWidget* column = Dock(form, "ExternalLutDock");
    ASSERT_NE(column, nullptr);
    for (const char* name : {"AnalyzerDock", "HistoryDock"}) {
      QDockWidget& dock = Open(form, name);
      Float(form, dock, true);
      DragDock(dock, column->mapToGlobal(QPoint(column->width() / 2, column->height() - 6)));
      EXPECT_TRUE(WaitFor([&] { return !dock.isFloating() && form.dockWidgetArea(&dock) == Qt::RightDockWidgetArea; }))
          << name << " did not dock under the Ext. LUT panel;" << Describe(Look(form));
      Settle(form);
    }
    EXPECT_TRUE(docked(form)) << Describe(Look(form));
  }));
  ExpectKeptOverTwoRestarts([&](TVantorelMainForm& form) {
    ASSERT_TRUE(WaitFor([&] { return docked(form); })) << Describe(Look(form));
    QDockWidget& analyzer = *Dock(form, "AnalyzerDock");
    QDockWidget& history = *Dock(form, "HistoryDock");
    const bool historyOver = history.y() < analyzer.y();
    // Dropped on the lower edge of the other one: under it.
    QDockWidget& moved = historyOver ? history : analyzer;
    const QDockWidget& other = historyOver ? analyzer : history;
    DragDock(moved, other.mapToGlobal(QPoint(other.width() / 2, other.height() - 6)));
    EXPECT_TRUE(WaitFor([&] { return docked(form) && moved.y() > other.y(); }))
        << moved.objectName().toStdString() << " did not go under the other;" << Describe(Look(form));
  });
}

// Left maximised with tool windows docked beside the picture, the main
// window starts maximised with its docks and picture as they were left,
// start after start, and the first key (Q, the tool already chosen) changes
// nothing of them: the window came back unmaximised now and then, and its
// docks were laid out anew at the first key.
TEST_F(WindowsKeepTheirPlacesTest, AMaximisedStartStandsAsLeftBeforeAndAfterTheFirstKey) {
  std::map<std::string, TSeen> left;
  QSize picture;
  ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
    for (const char* name : {"AnalyzerDock", "HistoryDock"}) Float(form, Open(form, name), false);
    MaximiseByWindowManager(form, true);
    ASSERT_TRUE(WaitFor([&] { return form.isMaximized(); }));
    Settle(form);
    left = Look(form);
    picture = PicturePlace(form);
  }));
  for (int run = 1; run <= 6; ++run) {
    SCOPED_TRACE("start " + std::to_string(run) + " after the windows were left as:" + Describe(left));
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      std::map<std::string, TSeen> back;
      EXPECT_TRUE(WaitFor([&] { return Kept(left, back = Look(form), SameFrame) && PicturePlace(form) == picture; }))
          << "before any key:" << Describe(back) << "; the picture's place " << Text(QRect(QPoint(), PicturePlace(form)));
      EXPECT_TRUE(form.isMaximized());
      Keys(form, "q");
      Settle(form);
      EXPECT_TRUE(Kept(left, back = Look(form), SameFrame) && PicturePlace(form) == picture)
          << "after the first key:" << Describe(back) << "; the picture's place "
          << Text(QRect(QPoint(), PicturePlace(form)));
    }));
  }
}

// With no settings kept, the main window opens at one frame, start after
// start, whatever the window manager tells of its borders and when.
TEST_F(WindowsKeepTheirPlacesTest, AFirstStartOpensAtOneFrame) {
  std::vector<QRect> frames;
  for (int run = 0; run < 4; ++run) {
    std::filesystem::remove(dir / "registry.json");
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) { frames.push_back(ShownFrame(form)); }));
  }
  for (const QRect& frame : frames) EXPECT_EQ(Text(frame), Text(frames.front()));
}

}  // namespace
