#pragma once
// What the desktop's window manager says it does with windows, as it says
// it: an X11 window manager lists the states and hints it takes on the
// root window (_NET_SUPPORTED); and where the X server has a window.

#include <QEvent>
#include <QRect>

#include <cstdint>
#include <optional>

// Whether the window manager keeps windows maximised when asked: one that
// lists no maximised state (a tiling one gives each window its tile) has
// no such state to give or take back. True where no window manager says
// otherwise (Wayland compositors maximise, and so does Qt without a window
// system).
bool WindowManagerMaximizes();

// Where the window system has put the native window Id (its inside, frame
// not counted), in the screen's device pixels, as the X server has it now:
// a window may not have heard of every move (i3 moves a window it floats
// without telling it). None without X11.
std::optional<QRect> NativeWindowPlace(uintptr_t id);

// Keeps what Qt knows of the borders the window manager draws around each
// of the program's windows as the window manager says it draws them
// (_NET_FRAME_EXTENTS). Qt takes them in only when a window is moved or
// sized; a window manager that frames a window where it asked to be (KWin)
// says so with no move, and the window's frame would stay unknown, as if
// it had none. Each time the window manager gives a window other borders,
// Qt takes them in and the window then receives FrameBordersChanged.
// Started once for the run; nothing without X11.
void FollowFrameBorders();
QEvent::Type FrameBordersChanged();
// Tells the program's native window Id where the X server has it now, as a
// window manager tells a window it moved: what the window heard last may
// be a place it no longer stands at, or one it never stood at (KWin, as it
// frames a window, may tell it its place inside the frame), and no word of
// the window manager may follow. Needs FollowFrameBorders started; nothing
// without X11.
void TellWhereShown(uintptr_t id);
