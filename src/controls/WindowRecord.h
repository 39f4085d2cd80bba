#pragma once
// Where each of the program's windows stands and in which state, and the
// one routine that puts a window's frame on the screen.
//
// A window's record is what the settings keep of it from one run to the
// next, the same for the main window, the separate image window and every
// tool window: its frame as it stands unmaximised (the corner of the frame
// the window system draws, title bar included, and the size of the inside),
// the borders of that frame as the window system drew them, whether it is
// maximised and shown, whether the user placed it, and for a tool window
// whether it stands docked in the main window, where, as a tab of which
// other tool window and whether its tab is the one in front. It is kept as
// values named by the window's prefix (nothing for the main window, then
// "Image", "Analyzer", "History", "LookManager"), each read within the
// bounds a window can have: a damaged value counts as absent.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <string>

#include "platform/RunAttendance.h"

class QWidget;
class TRegistry;

// Where a window stands: a window of its own on the screen, docked in one of
// the main window's dock areas, or (the separate image window) over the
// place the main window keeps empty for the picture.
enum class TWindowDock : int32_t { Own = 0, Left = 1, Right = 2, Top = 3, Bottom = 4, PicturePlace = 5 };

struct TWindowRecord {
  // The corner of the frame, and the inside's size, as the window stands
  // when it is not maximised.
  QPoint Corner;
  QSize Inside;
  // The window system's borders around the inside, as drawn at BorderScale
  // (device pixels to a logical pixel, in hundredths; 0 when not known).
  // At another scale they are not this window system's borders.
  QMargins Borders;
  int32_t BorderScale = 0;
  bool Maximized = false;
  bool Visible = false;
  bool PlacedByUser = false;
  TWindowDock Dock = TWindowDock::Own;
  // The tool window whose tab it shares (its dock's name), and whether its
  // own tab is the one shown.
  QString TabbedWith;
  bool InFront = false;

  // Its frame unmaximised, with Borders (or those given) around the inside.
  QRect Frame() const { return FrameWith(Borders); }
  QRect FrameWith(const QMargins& borders) const;
  // Takes the frame's corner and the inside from Frame, Borders around it.
  void SetFrame(const QRect& frame, const QMargins& borders);
};

// Whether Now keeps a window as Was did: the same frame unmaximised (within
// what a window system's rounding moves it), maximised and shown alike, in
// the same place of the main window and tab, placed by the same hand. (A
// docked window's frame is its place's in the main window, which the main
// window's state of its docks keeps.)
bool KeepsWindowAlike(const TWindowRecord& was, const TWindowRecord& now);

// The record under Prefix's names.
void WriteWindowRecord(TRegistry& registry, const std::string& prefix, const TWindowRecord& record);
// Reads the record kept under Prefix: false, and Record untouched, when no
// whole place (corner and size) is kept, or when any value of the record is
// damaged: of another type than the program writes, in a form no write
// makes, one missing of those the program writes together, a dock place or
// a scale of no kind there is, a tab named by no word. (The window then
// takes its place as on a first start.) Each extent (corner, size, border)
// is brought into the range a window can have.
bool ReadWindowRecord(const TRegistry& registry, const std::string& prefix, TWindowRecord& record);

// The desktop the program lays its windows out for without a window system
// where the stand-in screen (800x600) cannot hold them: the commonest one.
inline constexpr QSize HeadlessDeskSize(1920, 1080);
// Whether two frames are the same place: at a scale above 1 the window
// system may answer a placement a logical pixel off, by rounding.
bool SamePlace(const QRect& a, const QRect& b);
// Whether Window draws its own title, and the window system no frame.
bool DrawsOwnTitle(const QWidget& window);
// Whether the window system has drawn Window's frame: its borders are
// known.
bool IsFramed(const QWidget& window);
// Whether Window's frame is known as it stands: the window system has
// framed it, or draws no frame for it.
bool FrameKnown(const QWidget& window);
// The borders the window system draws around Window's inside: its own once
// framed (maximised, and given back until the window system reports the
// borders it draws now, those it had unmaximised); none for a window that
// draws its own title; else those of another of the program's framed
// windows, or a safe guess.
QMargins WindowFrameMargins(const QWidget& window);

// The free area of the screen that holds the centre of Frame, or of the
// nearest screen.
QRect ScreenAreaFor(const QRect& frame);
// The same for Frame of Window. Without a window system the stand-in screen
// may be smaller than the main window: what the window's owner covers
// counts as screen too.
QRect ScreenAreaFor(const QWidget& window, const QRect& frame);
// Whether Frame covers the free area of its screen, as the frame of a window
// the window system maximises does.
bool FillsScreen(const QRect& frame);
// Frame moved onto Available, made smaller where it is larger but never
// below Least (as far as Available allows); a frame Available cannot hold
// keeps its corner, and with it the title bar, on it.
QRect KeepOnScreen(const QRect& frame, const QRect& available, const QSize& least);

// The one routine that puts a window's frame on the screen, for every
// window of the program, shown or not: Frame, its whole on the screen that
// holds its centre (or the nearest) and never smaller than the window can
// be, the inside where Frame less Borders puts it. Where the window system
// frames the window only later, and draws other borders than Borders, the
// frame is moved to its place once they are known. Without a window system
// a screen that cannot hold the window at its least is a stand-in: the
// frame is kept on HeadlessDeskSize instead, as the first start laid the
// window out. Returns the frame put on the screen.
QRect PlaceWindowFrame(QWidget& window, const QRect& frame, const QMargins& borders);
QRect PlaceWindowFrame(QWidget& window, const QRect& frame);
// A window that draws its own title, shown and not being dragged, told the
// place and size the X server has it at where it believes others: Qt may
// keep a wrong place (0,0) or size for a tool window it has just taken out
// of the main window, and then its title takes no drag to a dock and what
// opens from it opens astray.
void BelieveWhereShown(QWidget& window);

// The borders Record's frame was kept with around Window's inside, where
// they were drawn at Window's scale; else those the window system draws now.
QMargins RecordBorders(const TWindowRecord& record, const QWidget& window);
// Window's record as it stands: its frame unmaximised (kept as the window
// was placed or last moved or sized in that state), maximised or not, shown
// or not; what it does not know of itself (who placed it, its dock) as it
// was restored.
TWindowRecord WindowRecordOf(const QWidget& window);
// Puts Window where Record says, its frame put on the screen as by
// PlaceWindowFrame, maximised when it was (once it shows and the window
// system has framed it); shows nothing. Its record is Record from now on,
// until the window is moved, sized or maximised.
void ApplyWindowRecord(QWidget& window, const TWindowRecord& record);
// Maximises Window once the window system has framed it where it stands:
// then the window system gives it back that place when it is no longer
// maximised.
void MaximizeOnceFramed(QWidget& window);
