#pragma once
// Where the main window's tool windows (the analyzer, the history, the look
// manager) go when they show, so that they hide nothing the user works on:
// where the user put one before (in this run, or kept by the settings);
// else beside the main window on its screen; else over a side of the
// picture area that the picture shown does not use; else in room the main
// window makes for it beside its picture, the picture giving way. Never
// over the menu bar, the pages, the Ext. LUT panel or the picture, and
// never larger than the room they are given.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

// The free area of the screen Window stands on; without a window system the
// stand-in screen may be smaller than the window, and what the window
// covers counts as screen too.
QRect ScreenAreaOf(const QWidget& window);
// What the window system's frame adds to Window's inside.
QSize FrameExtraOf(const QWidget& window);

// The window system draws a window's frame this soon after it shows: a
// second look then sees its true size.
inline constexpr int WindowFrameSettleMs = 150;
// For this long after the program places a window, what the window system
// reports of it is its answer to that placement, not the user's doing.
inline constexpr qint64 WindowPlacingMs = 600;
// Whether a window the program put at Expected and now at At was moved by
// the user: a window the window system shifts by its frame was not.
bool MovedByUser(const QPoint& at, const QPoint& expected);

// The room beside the main window for a tool window's frame, in screen
// coordinates. Screen: the free area of the main window's screen; Work: the
// frames the user works in (the main window's, with a separate image
// window's); Least: the tool window's smallest frame. Right of Work, else
// left of it, where the screen holds Least there; else empty.
QRect ToolWindowArea(const QRect& screen, const QRect& work, const QSize& least);

// The largest part of the four bands of Picture that InUse leaves (above,
// below, left and right of it), clear of the Taken rectangles (the other
// tool windows), that holds Wanted; empty when none does.
QRect FreeSideArea(const QRect& picture, const QRect& inUse, const std::vector<QRect>& taken, const QSize& wanted);

// A tool window's frame in Area: at the area's top, at its right edge when
// AlignRight says so, else at its left; never larger than the area, never
// below Least.
QRect ToolWindowFrame(const QRect& frame, const QRect& area, const QSize& least, bool alignRight);

// What the main window tells its tool windows' placement, and the room it
// makes beside its picture for a tool window that no side holds. The main
// window keeps it as a child object named ToolWindowHostName.
class TToolWindowHost {
public:
  // The frames the user works in, in screen coordinates.
  virtual QRect WorkFrame() const = 0;
  // The picture's part of the main window, in screen coordinates (empty
  // when the picture is in a window of its own).
  virtual QRect PictureArea() const = 0;
  // The part of it that the picture shown and the bars over it take.
  virtual QRect PictureInUse() const = 0;
  // Makes room beside the picture for Tool, whose frame would be Frame
  // large, and returns it in screen coordinates (empty when the window
  // cannot make any); the same room again while Tool keeps it.
  virtual QRect MakeRoom(QWidget& tool, const QSize& frame) = 0;
  // Tool gives its room back (nothing when it has none).
  virtual void FreeRoom(QWidget& tool) = 0;

protected:
  ~TToolWindowHost() = default;
};
inline constexpr const char* ToolWindowHostName = "ToolWindowHost";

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
// above. Nothing for a window without such a parent.
void PlaceToolWindow(QWidget& tool);

// Whether the program has placed Tool and the user has not moved it since:
// such a window is placed again when the room around it changes.
bool ToolWindowPlacedByProgram(const QWidget& tool);

// Whether the user placed Tool (moved or sized it after the program did);
// the settings keep it with the window's bounds.
bool ToolWindowPlacedByUser(const QWidget& tool);
void SetToolWindowPlacedByUser(QWidget& tool, bool byUser);

// A dialog that shows its effect on the picture while it is open (the
// colour match, the gradient match, the smoothing) opens where it hides the
// least of the picture: beside the main window when the screen has room,
// else beside the picture over the window's other panels, else where it
// stands. Frame: where it would open; Work: the frames the user works in;
// Picture: the picture shown, in screen coordinates.
QRect PreviewDialogFrame(const QRect& screen, const QRect& work, const QRect& picture, const QRect& frame);

// Marks Dialog as one that shows its effect on the picture: the program
// places it as above each time it shows.
void MarkPreviewDialog(QWidget& dialog);
bool IsPreviewDialog(const QWidget& dialog);
void PlacePreviewDialog(QWidget& dialog);
