#pragma once
// Where the main window's tool windows (the analyzer, the history, the look
// manager) go when they show: beside the main window on its screen, or,
// where the screen has no room beside it, over its picture; never over its
// menu bar or the panels docked at its sides, and never larger than the
// room they are given.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// The room for a tool window's frame, in screen coordinates. Screen: the
// free area of the main window's screen; MainFrame: the main window's frame;
// Picture: its central part, between the menu bar and the docks; Least: the
// tool window's smallest frame. Beside the main window (right, then left)
// where the screen holds Least there, else the picture's part of the screen.
QRect ToolWindowArea(const QRect& screen, const QRect& mainFrame, const QRect& picture, const QSize& least);

// A tool window's frame in Area: where it is when it lies inside already
// (and Keep says so), else at the area's top, at its right edge when
// AlignRight says so, else at its left; never larger than the area, never
// below Least.
QRect ToolWindowFrame(const QRect& frame, const QRect& area, const QSize& least, bool keep, bool alignRight);

// A tool window whose size follows what it shows: told the room it has, it
// chooses its size in it.
class TContentSizedToolWindow {
public:
  // Room: the inside of the largest frame it may have.
  virtual void FitToRoom(const QSize& room) = 0;

protected:
  ~TContentSizedToolWindow() = default;
};

// Places Tool, a tool window of the program's main window (its parent), as
// above; a window that was placed before keeps its place when that is still
// fine. Nothing for a window without such a parent.
void PlaceToolWindow(QWidget& tool);
