#pragma once
// Where the main window's tool windows (the analyzer, the history, the look
// manager) go when they show, so that the picture keeps its room: where the
// user put one before; else beside the main window, where its screen has
// room; else docked in the main window where the picture loses the least of
// its shown area: in the right column under the Ext. LUT panel, or in a
// band under the picture (a wide photo in a tall picture area loses nothing
// to it); else, where neither keeps the picture at least half its area,
// over the pages column, the picture keeping its size. Never over the menu
// bar or the picture, never over another window the program placed.
//
// This file holds the geometry of those choices, and of the dialogs that
// preview their effect on the picture; the main window decides with it.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

// The free area of the screen Window stands on; without a window system the
// stand-in screen may be smaller than the window, and what the window
// covers counts as screen too.
QRect ScreenAreaOf(const QWidget& window);
// What the window system's frame adds to Window's inside.
QSize FrameExtraOf(const QWidget& window);
// Where Widget stands, in screen coordinates.
QRect ScreenRectOf(const QWidget& widget);

// What the program asked of a window it placed: its inside, and its frame's
// corner.
struct TWindowAsk {
  QRect Inside;
  QPoint Frame;
};

// What the program last asked of a window it placed, and what the window
// system has answered. The window system answers a placement by putting
// the window where it was asked (its frame's corner, or its inside, at the
// corner asked for: window systems differ in which they keep), perhaps in
// more than one step as it frames the window; once it has put the frame at
// the corner asked for, it has answered. A busy window system answers the
// asks in turn, each late, and may answer an earlier one even after the
// last (the move and the size of it apart): that puts the window back where
// the program no longer wants it. The user moves a window by its inside
// and its frame together, however few pixels, and keeps its size: a report
// that keeps one of them where it was, or gives the window an earlier
// ask's size, is the window system's doing.
struct TWindowPlacing {
  TWindowAsk Asked;
  // Where the window stood at the last report that was not the user's.
  QRect Inside;
  QPoint Frame;
  // The window system has framed the window at the corner asked for.
  bool Answered = false;
  // The asks before the last (other than it), the latest first.
  TWindowAsk Earlier[3];
  // A late answer to an earlier ask put the window elsewhere: the program
  // places it again (a few times at most for one ask, so that it never
  // takes turns with a window system that keeps the window there).
  bool AskAgain = false;
  // How often it was placed again so for the last ask.
  int32_t AskedAgain = 0;
};
// The program placed a window whose inside is now Inside and whose frame's
// corner is Frame (asking the same again is no new placement).
void StartPlacing(TWindowPlacing& placing, const QRect& inside, const QPoint& frame);
// Whether the window, now at Inside with its frame's corner at Frame, was
// moved or sized by the user. Framed: the window system has drawn its frame
// (or draws none for it): until then the window's frame is not known, and
// its frame's corner is not the answer. A move is the user's however it
// comes (a tool window's own title drags it); a size only as the window
// system reports it (Spontaneous): a window grows itself as its content
// does. Keeps what is not the user's as where the window stands.
bool PlacingChangedByUser(TWindowPlacing& placing, const QRect& inside, const QPoint& frame, bool framed,
                          bool spontaneous);

// The room beside the main window for a tool window's frame, in screen
// coordinates. Screen: the free area of the main window's screen; Work: the
// frames the user works in (the main window's, with a separate image
// window's); Least: the tool window's smallest frame. Right of Work, else
// left of it, where the screen holds Least there; else empty.
QRect ToolWindowArea(const QRect& screen, const QRect& work, const QSize& least);

// The first free place in Area, from its top down, for a frame of Wanted
// size (at least Least), clear of the Taken frames: at the area's left, or
// its right edge when AlignRight; empty when none holds Least.
QRect FreePlaceInArea(const QRect& area, const std::vector<QRect>& taken, const QSize& wanted, const QSize& least,
                      bool alignRight);

// ---- docked tool windows ----

// A tool window's content tells the room it needs to show what it shows.
class TToolContent {
public:
  // The inside it asks for in a place at most Most large: within Most
  // where it can be, larger where it cannot be smaller.
  virtual QSize ContentSizeFor(const QSize& most) = 0;

protected:
  ~TToolContent() = default;
};

// The photo fitted whole into a view of that size: the area it shows, in
// the view's pixels; the view's own area when there is no photo yet.
int64_t ShownPictureArea(const QSize& view, const QSize& photo);

// The main window's room for its tool windows as it stands: the part of the
// window right of the pages and under the menu bar (Workspace); the right
// column at its right edge, as wide as its own panel (the Ext. LUT panel)
// and with that panel at its top; the picture with the bar over it (the
// chart panel) in the rest. Docked tool windows stand in the column under
// its panel, one under the other, or in a band under the picture, side by
// side; one that finds no room beside the others there shares the last
// one's place as a tab.
struct TDockRoom {
  QSize Workspace;
  int32_t ColumnWidth = 0;
  int32_t ColumnPanelHeight = 0;
  // The separator between two parts of the window.
  int32_t Edge = 0;
  int32_t BarHeight = 0;
  QSize Photo;
  // The picture has a window of its own: the room is the tools'.
  bool PictureElsewhere = false;
  // The tool windows docked now, each at its size: in the column, top to
  // bottom, and in the band, left to right.
  std::vector<QSize> InColumn, InBand;
};

// The picture's view in that room.
QSize DockRoomView(const TDockRoom& room);

enum class TDockPlace { Column, Band, OverPages };

struct TDockChoice {
  TDockPlace Place = TDockPlace::OverPages;
  // Shares the place of the last tool window there, as a tab.
  bool Tabbed = false;
  // The size it is given there (its dock's, as the sizes of the room).
  QSize Size;
};

// The size a tool window's dock asks for in a place at most that large.
using TDockSizer = std::function<QSize(const QSize& most)>;

// Where a tool window docks so that the picture loses the least: the column
// or the band, whichever leaves the photo the larger shown area (the larger
// view where they tie, the band where those tie too); over the pages when
// neither keeps at least half the area the photo shows with no tool window
// docked. With the picture in a window of its own the tool windows share
// the column, under one another while its height holds them (up to half
// the room's width), else as tabs of the last; the pages take what is left.
TDockChoice ChooseDockPlace(const TDockRoom& room, const TDockSizer& wants);

// The tallest a band under the picture grows, as a share of the workspace's
// height: the rest of its tool window scrolls.
inline constexpr int32_t BandHeightDivisor = 2;

// The highest a tool window Width wide may stand in the band, beside those
// there: no more than the band's share, and no more than keeps the photo
// at least half the area it shows with no tool window docked (0 when no
// height does).
int32_t BandHeightKeepingHalf(const TDockRoom& room, int32_t width);

// What the main window tells the placement of its dialogs that show their
// effect on the picture. The main window keeps it as a child object named
// ToolWindowHostName.
class TToolWindowHost {
public:
  // The frames the user works in, in screen coordinates.
  virtual QRect WorkFrame() const = 0;
  // The part of the main window the picture shown and the bar over it
  // take, in screen coordinates (empty when the picture is in a window of
  // its own).
  virtual QRect PictureInUse() const = 0;

protected:
  ~TToolWindowHost() = default;
};
inline constexpr const char* ToolWindowHostName = "ToolWindowHost";

// Whether the user placed Tool (moved it, took it out of the window or put
// it in another place of it after the program did); the settings keep it.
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
