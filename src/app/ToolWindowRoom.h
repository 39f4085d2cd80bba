#pragma once
// The main window's side of its tool windows' placement (controls/
// ToolWindowPlacement.h): where the picture is and which part of it the
// picture shown takes, and the room the window makes beside the picture
// for tool windows that no side of the screen holds. The room is a strip
// of the window between the picture and the Ext. LUT panel; the picture
// gives way to it, and the tool windows in it stand one under the other,
// following the window when it moves or changes size. A tool window hidden
// or moved away by the user gives its room back.
//
// The separate image window is placed here too: beside the main window
// where its screen has room, else over the part of the main window the
// picture had, which then stays empty for it.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

#include "controls/ToolWindowPlacement.h"

class QDockWidget;
class QMainWindow;
class QWidget;
class TImageWithZoom;

struct TToolWindowRoomParts {
  QMainWindow& Window;
  // The picture's panel (in the main window or in the separate one), the
  // view in it and the bar over it (the chart panel).
  std::function<QWidget*()> ImagePanel;
  std::function<TImageWithZoom*()> View;
  std::function<QWidget*()> PictureBar;
  // The dock the room stands left of.
  QDockWidget* Beside = nullptr;
};

class TToolWindowRoom : public QObject, public TToolWindowHost {
public:
  explicit TToolWindowRoom(TToolWindowRoomParts parts);

  QRect WorkFrame() const override;
  QRect PictureArea() const override;
  QRect PictureInUse() const override;
  QRect MakeRoom(QWidget& tool, const QSize& frame) override;
  void FreeRoom(QWidget& tool) override;

  // The tool windows in the room, top to bottom.
  std::vector<QWidget*> Guests() const;
  QDockWidget* Dock() const { return FDock; }

  // ---- the separate image window ----
  // Places Window, which has just taken the picture, and tells whether the
  // main window keeps the picture's place empty for it (Placeholder is then
  // its central part) or gives its whole width to the tools.
  struct TImageWindowPlan {
    QRect Frame;
    bool OverPicturePlace = false;
  };
  TImageWindowPlan PlanImageWindow(const QWidget& window, const QRect& picturePlace) const;
  // Window stands over Place (a widget of the main window) and follows it
  // until the user moves it or Release is called; Released runs when the
  // user moved it away.
  void KeepImageWindowOver(QWidget& window, QWidget& place, std::function<void()> released);
  void ReleaseImageWindow();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct TGuest {
    QPointer<QWidget> Tool;
    QSize Frame;
  };
  // The room's width for the guests, bounded by what the picture can give.
  int32_t RoomWidth() const;
  // Sets the room's width and shows or hides it; lays the window out.
  void Lay();
  QRect RoomRect() const;
  // The width of the edge between two panels of the window.
  int32_t Edge() const;
  QRect SlotOf(const QWidget& tool) const;
  // Every guest placed again once the window has laid itself out.
  void ReplaceGuestsSoon();
  void PlaceImageWindow();

  TToolWindowRoomParts P;
  QDockWidget* FDock = nullptr;
  QWidget* FSpace = nullptr;
  std::vector<TGuest> FGuests;
  int32_t FWidth = 0;
  bool FReplacePending = false;
  QPointer<QWidget> FImageWindow;
  QPointer<QWidget> FImagePlace;
  std::function<void()> FImageReleased;
  QRect FImageExpected;
  qint64 FImagePlacingUntil = 0;
};
