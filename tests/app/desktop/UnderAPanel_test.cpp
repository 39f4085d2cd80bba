// The main window on a desktop with a panel: a strip at the top or the
// bottom of the screen that the panel keeps for itself (its struts), the
// window manager keeping windows out of it. The size the program kept from
// an earlier run is larger than the work area the panel leaves. The user
// moves and sizes the window through the window manager (and maximises it,
// or not), quits with Alt+F4 and starts the program again: the window comes
// back at the frame it was left at, in the state it was left in. A first
// frame of another size than the window asked for says nothing of how the
// desktop places windows: what the user does afterwards is kept all the
// same. Each case runs on a desktop of its own (on-a-desktop.sh beside this
// file, DESKTOP_WM naming the window manager).

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <string>

#include "app/MainFormTestSupport.h"
#include "app/desktop/DesktopHand.h"
#include "controls/WindowRecord.h"
#include "platform/PlatformRegistry.h"

#ifdef VANTOREL_HAVE_XCB
#include <xcb/xcb.h>
#endif

using namespace vantorel::test;
using namespace vantorel::test::desktop;

namespace {

enum class TEdge { Top, Bottom };

// A panel as a desktop draws one: a window of its own across the screen's
// top or bottom edge that the window manager docks there and keeps the
// strip under it free of other windows (_NET_WM_STRUT_PARTIAL, and
// _NET_WM_STRUT for window managers that read only that). Taken away as it
// goes.
class TPanel {
public:
  TPanel(TEdge edge, int thickness) {
#ifdef VANTOREL_HAVE_XCB
    FConnection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(FConnection)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    FWindow = xcb_generate_id(FConnection);
    const uint32_t background = screen->black_pixel;
    xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, screen->root, 0,
                      int16_t(edge == TEdge::Top ? 0 : height - thickness), uint16_t(width), uint16_t(thickness), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &background);
    const xcb_atom_t dock = Atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FWindow, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                        1, &dock);
    // left, right, top, bottom; then each strip's extent along its edge.
    uint32_t strut[12] = {};
    if (edge == TEdge::Top) {
      strut[2] = uint32_t(thickness);
      strut[9] = uint32_t(width - 1);
    } else {
      strut[3] = uint32_t(thickness);
      strut[11] = uint32_t(width - 1);
    }
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FWindow, Atom("_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FWindow, Atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                        strut);
    xcb_map_window(FConnection, FWindow);
    xcb_flush(FConnection);
#else
    (void)edge;
    (void)thickness;
#endif
  }
  ~TPanel() {
#ifdef VANTOREL_HAVE_XCB
    if (FWindow != XCB_WINDOW_NONE) xcb_destroy_window(FConnection, FWindow);
    xcb_flush(FConnection);
    xcb_disconnect(FConnection);
#endif
  }
  TPanel(const TPanel&) = delete;
  TPanel& operator=(const TPanel&) = delete;

  bool Shown() const {
#ifdef VANTOREL_HAVE_XCB
    return FWindow != XCB_WINDOW_NONE;
#else
    return false;
#endif
  }

private:
#ifdef VANTOREL_HAVE_XCB
  xcb_atom_t Atom(const char* name) { return HandAtom(FConnection, name); }

  xcb_connection_t* FConnection = nullptr;
  xcb_window_t FWindow = XCB_WINDOW_NONE;
#endif
};

class UnderAPanelTest : public ProgramOnADesktopTest {
protected:
  static QRect WholeScreen() { return qApp->primaryScreen()->geometry(); }

  // The place a user gives the window: inside the work area, away from its
  // edges, smaller than the work area but no smaller than the window can
  // be. (A frame that reached past the work area would be brought whole
  // onto it at the next start, as any window is.) Where the work area is
  // lower than the window's least frame, its top edge.
  static QRect UsersPlace(const TVantorelMainForm& form, const QMargins& borders) {
    const QRect area = Screen();
    const QSize least = form.minimumSize().grownBy(borders);
    const QSize room = area.size() - least;
    const QSize frame(least.width() + std::max(room.width(), 0) / 2, least.height() + std::max(room.height(), 0) / 2);
    const QPoint corner = area.topLeft() + QPoint(std::max(room.width(), 0) / 4, std::max(room.height(), 0) / 4);
    return {corner, frame};
  }
};

// A panel at the top and at the bottom; the window left unmaximised at the
// user's place, and maximised after the user placed it.
TEST_F(UnderAPanelTest, TheWindowComesBackAsTheUserLeftItAfterAStartLargerThanTheWorkArea) {
  // As high as a desktop's panel: the window's least frame still fits the
  // work area left on a screen 768 high.
  constexpr int panelThickness = 28;
  const struct {
    const char* What;
    TEdge Edge;
    bool Maximised;
  } cases[] = {{"a panel at the top, left unmaximised", TEdge::Top, false},
               {"a panel at the top, left maximised", TEdge::Top, true},
               {"a panel at the bottom, left unmaximised", TEdge::Bottom, false},
               {"a panel at the bottom, left maximised", TEdge::Bottom, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const QRect whole = WholeScreen();
    const QRect workArea = c.Edge == TEdge::Top ? whole.adjusted(0, panelThickness, 0, 0)
                                                : whole.adjusted(0, 0, 0, -panelThickness);
    TPanel panel(c.Edge, panelThickness);
    ASSERT_TRUE(panel.Shown()) << "no X connection for the panel";
    // The program hears of the work area from the window manager.
    ASSERT_TRUE(WaitFor([&] { return Screen() == workArea; }))
        << "the work area is " << Text(Screen()) << ", not " << Text(workArea);

    // The kept frame covers the whole screen, the panel's strip too.
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", true));
      TWindowRecord record;
      record.Borders = QMargins(1, 20, 1, 5);
      record.SetFrame(whole, record.Borders);
      record.BorderScale = 100;
      record.Visible = true;
      WriteWindowRecord(reg, "", record);
      ASSERT_TRUE(reg.CloseKey());
      ASSERT_FALSE(workArea.contains(record.Frame())) << Text(record.Frame());
    }

    QRect placed;
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      // A window manager may maximise a window that fills the work area as
      // it maps it (xfwm4), or only in the direction where its frame is as
      // large as the work area (KWin, the window's height): the user gives
      // it back first. (KWin ignores a move and size asked in a direction
      // it holds the window maximised in; a user's drag of the frame's edge
      // gives the window back from it.)
      if (form.isMaximized() || MaximisedInADirection(form)) {
        MaximiseByWindowManager(form, false);
        ASSERT_TRUE(WaitFor([&] { return !form.isMaximized() && !MaximisedInADirection(form); }))
            << "the window stayed maximised";
        Settle(form);
      }
      const QMargins borders = FrameExtentsOf(form.winId()).value_or(QMargins());
      const QRect wanted = UsersPlace(form, borders);
      PlaceByWindowManager(form, wanted.topLeft(), wanted.size().shrunkBy(borders));
      EXPECT_TRUE(WaitFor([&] { return ShownFrame(form) == wanted; }))
          << "the window manager put the frame at " << Text(ShownFrame(form)) << ", not " << Text(wanted);
      Settle(form);
      placed = ShownFrame(form);
      if (c.Maximised) {
        MaximiseByWindowManager(form, true);
        ASSERT_TRUE(WaitFor([&] { return form.isMaximized(); })) << "the window manager did not maximise it";
        Settle(form);
      }
    })) << "Alt+F4 on the main window did not quit";
    // The settings keep the frame the user left, with the borders the
    // window manager drew around it: a frame kept with other borders stands
    // elsewhere as soon as the window manager's own are put around it.
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("Software\\Vantorel", false));
      TWindowRecord kept;
      ASSERT_TRUE(ReadWindowRecord(reg, "", kept));
      const QMargins b = kept.Borders;
      EXPECT_EQ(Text(kept.Frame()), Text(placed))
          << "kept with the borders " << b.left() << "," << b.top() << "," << b.right() << "," << b.bottom();
    }

    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      if (!c.Maximised) {
        EXPECT_TRUE(WaitFor([&] { return !form.isMaximized() && ShownFrame(form) == placed; }))
            << "back at " << Text(ShownFrame(form)) << (form.isMaximized() ? " maximised" : "") << ", left at "
            << Text(placed);
        return;
      }
      EXPECT_TRUE(WaitFor([&] { return form.isMaximized() && workArea.contains(ShownFrame(form)); }))
          << "back at " << Text(ShownFrame(form)) << (form.isMaximized() ? " maximised" : " unmaximised")
          << " on the work area " << Text(workArea);
      // Its own place is the one the user gave it.
      MaximiseByWindowManager(form, false);
      EXPECT_TRUE(WaitFor([&] { return !form.isMaximized() && ShownFrame(form) == placed; }))
          << "unmaximised at " << Text(ShownFrame(form)) << ", placed at " << Text(placed);
      Settle(form);
      // Given back its place, it is the user's to move on: the window
      // manager's answer to the unmaximising is over (xfwm4 moves the
      // window before it says it is no longer maximised).
      const QRect further = placed.translated(-placed.left() / 2, 0);
      const QMargins borders = FrameExtentsOf(form.winId()).value_or(QMargins());
      PlaceByWindowManager(form, further.topLeft(), further.size().shrunkBy(borders));
      EXPECT_TRUE(WaitFor([&] { return ShownFrame(form) == further; }))
          << "moved on from its place, the frame stands at " << Text(ShownFrame(form)) << ", not "
          << Text(further);
      Settle(form);
      placed = ShownFrame(form);
    })) << "Alt+F4 on the main window did not quit";
    if (!c.Maximised) continue;
    ASSERT_TRUE(RunProgram([&](TVantorelMainForm& form) {
      EXPECT_TRUE(WaitFor([&] { return !form.isMaximized() && ShownFrame(form) == placed; }))
          << "back at " << Text(ShownFrame(form)) << (form.isMaximized() ? " maximised" : "") << ", left at "
          << Text(placed);
    })) << "Alt+F4 on the main window did not quit";
    // The panel goes as the case ends; the next case waits for the work
    // area its own panel leaves.
  }
}

}  // namespace
