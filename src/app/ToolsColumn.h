#pragma once
// The width of the main window's tools panel (the page column): the width
// the user gave it by dragging its edge, else the width at which the A/B
// page's plane fills the page's height, square (FittedToolsWidth), taken
// again whenever the window changes size, so that the column and its
// planes grow with a larger screen.
//
// Whatever width is wanted, the column keeps to the room the window's other
// columns leave it (WindowLayout.h): the picture keeps its least beside the
// tool windows docked in the window, and the window asks the desktop for no
// less than that. A desktop that gives less all the same (a tiling one's
// tile) takes the picture's width first, then the column's, whose panel
// then scrolls in it: no control ever lies over another.

#include <QObject>

#include <cstdint>
#include <functional>

#include "app/pages/WindowLayout.h"

class QDockWidget;
class QMainWindow;
class QScrollArea;
class QWidget;

class TToolsColumn : public QObject {
public:
  // Fitted: the fitted width for a panel Height high beside a picture with
  // which it shares SharedWidth (the window's width less the other columns'
  // least).
  using TFitted = std::function<int32_t(int32_t sharedWidth, int32_t height)>;
  // Dock holds Scroll, which holds Panel.
  TToolsColumn(QMainWindow& window, QDockWidget& dock, QScrollArea& scroll, QWidget& panel, TFitted fitted);

  // The user's width (dragged, or kept by the settings): kept from now on,
  // within the panel's range.
  void Choose(int32_t width);
  // Back to following the window.
  void Follow();
  bool Chosen() const { return FChosen; }
  // The width the column takes in the window as it is now.
  void Fit();
  // The column's width as it stands.
  int32_t Width() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Whether the picture has its place in this window (not a window of its
  // own beside, the tools filling this one).
  bool PictureBeside() const;
  // The width of the scroll bar beside the panel in a window too low for
  // it; 0 where it shows whole.
  int32_t ScrollBarBeside() const;
  // The columns beside the pages and the picture as the window has them.
  TWindowColumns Columns() const;
  // The least widths of the column, the picture and the window follow the
  // window's width and the docks in it; a column outside them goes back
  // within them.
  void Limit();
  void Apply(int32_t width);

  QMainWindow& FWindow;
  QDockWidget& FDock;
  QScrollArea& FScroll;
  QWidget& FPanel;
  TFitted FFitted;
  bool FChosen = false;
  int32_t FChosenWidth = 0;
  // A press on the window's own face (the docks' edges), and the width then.
  bool FPressed = false;
  int32_t FPressWidth = 0;
};
