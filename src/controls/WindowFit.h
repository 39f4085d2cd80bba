#pragma once
// Every dialog and window the program shows fits the free area of the
// screen it opens on: one larger than that area is made smaller and moved
// onto it; where its content cannot be smaller, the content scrolls in the
// window while its row of buttons (OK, Cancel, Close) stays in sight under
// it.

#include <QRect>
#include <QSize>

class QWidget;

// The size a window of Wanted size, never smaller than Least, takes in a
// room of Room: no larger than the room, and no smaller than Least where the
// room holds it.
QSize FittedWindowSize(const QSize& wanted, const QSize& least, const QSize& room);

// Moves everything in Window's box layout but its trailing rows of buttons
// into a scroll area in their place; false (and nothing changed) for a
// window without such a layout, or with nothing but buttons, or one done
// before.
bool ScrollWindowContent(QWidget& window);

// Makes Window, a dialog or window about to show, fit the free area of its
// screen (with its frame), scrolling its content where it must.
void FitWindowToScreen(QWidget& window);

// Moves (and if need be shrinks) a window just shown so that its whole
// frame is on the free area of its screen, as soon as its frame is known:
// when the window system has put it on the screen (which it frames first),
// at once where no window system frames it. A window hidden before then is
// left.
void KeepWindowOnScreenOnceShown(QWidget& window);
