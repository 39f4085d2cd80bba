#pragma once
// The one place that decides where the main window's tool windows go (the
// analyzer, the history, the look manager) and where the separate image
// window opens (controls/ToolWindowPlacement.h gives the rules).
//
// Each tool window stands in a dock of its own that shows and hides with
// it: whoever shows the tool window shows its dock, which this places
// first; closing the dock closes the tool window. A dock the program placed
// is placed anew each time it shows, and one the program floats beside the
// main window or over its pages follows the window. The user may take a
// dock out of the window, move it or put it in another place of the window:
// it then stays where the user put it, in the next run too (the window's
// arrangement is kept with the settings).
//
// The separate image window opens beside the main window where the screen
// has room, else over the part of the main window the picture had, which
// then stays empty for it; it and the tool windows never stand over one
// another.

#include <QByteArray>
#include <QString>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <map>
#include <vector>

#include "controls/ToolWindowPlacement.h"

class QDockWidget;
class QMainWindow;
class QWidget;
class TImageWithZoom;
class TToolDock;

struct TToolWindowDocksParts {
  QMainWindow& Window;
  // The picture's panel (in the main window or in the separate one), the
  // view in it and the bar over it (the chart panel).
  std::function<QWidget*()> ImagePanel;
  std::function<TImageWithZoom*()> View;
  std::function<QWidget*()> PictureBar;
  // The pages' column at the window's left, and the panel at the top of
  // its right column (the Ext. LUT panel).
  QDockWidget* Pages = nullptr;
  QDockWidget* Column = nullptr;
};

class TToolWindowDocks : public QObject, public TToolWindowHost {
public:
  explicit TToolWindowDocks(TToolWindowDocksParts parts);

  // Gives Content, a tool window of the main window not shown yet, a dock
  // of its own named Name, titled as Content is. Sizing tells the room it
  // needs.
  QDockWidget& Adopt(QWidget& content, TToolContent& sizing, const QString& name);
  // Whether the tool window is open: shown, perhaps behind another's tab.
  bool IsOpen(const QWidget& content) const;
  // The tool window now needs Height: its room follows where the program
  // placed it.
  void FollowContent(QWidget& content, int height);

  // The arrangement to keep with the settings: empty unless the user
  // placed a tool window. Restoring it (before any tool window shows)
  // brings back the places the user chose; false when Saved is not one.
  QByteArray SavedLayout() const;
  bool RestoreLayout(const QByteArray& saved);

  QRect WorkFrame() const override;
  QRect PictureInUse() const override;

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
  struct TTool {
    QPointer<QWidget> Content;
    TToolContent* Sizing = nullptr;
    TToolDock* Dock = nullptr;
    // Where the program put it: floating beside the main window or over
    // its pages (the frame it gave it), or docked.
    bool FloatingByProgram = false;
    // Shown before the main window was: placed once the window is.
    bool Pending = false;
    // The frame the user gave it out of the window, as the settings kept it.
    QRect UserFrame;
    QRect Expected;
    qint64 PlacingUntil = 0;
  };
  TTool* ToolOf(const QObject* contentOrDock);
  const TTool* ToolOf(const QObject* contentOrDock) const;

  void Place(TTool& tool);
  bool PlaceBesideWindow(TTool& tool);
  void PlaceInWindow(TTool& tool);
  void PlaceOverPages(TTool& tool);
  void Float(TTool& tool, const QRect& frame);
  void Docked(TTool& tool);
  // What the dock adds around its content: its title, when docked.
  QSize Chrome(const TTool& tool) const;
  int Edge() const;
  // The picture's part of the main window, in screen coordinates (empty
  // when the picture has a window of its own).
  QRect PictureArea() const;
  // Shows or hides a tool window with its dock without telling it.
  void QuietlySetShown(TTool& tool, bool shown);
  // The content's smallest inside, and the dock's smallest frame floating.
  QSize LeastContent(const TTool& tool) const;
  // The room in the main window as it stands, Tool's dock not counted.
  TDockRoom Room(const TTool& tool) const;
  // The tool docks of an area of the window, in their order there.
  std::vector<TToolDock*> DocksIn(int area, const TTool& except) const;
  // The frames of the other tool windows floating and of a separate image
  // window, in screen coordinates.
  std::vector<QRect> OtherFrames(const TTool* except) const;
  // The tool windows the program floated, placed again once the window
  // has laid itself out.
  void FollowWindowSoon();
  void UserPlaced(TTool& tool);
  bool Placing(const TTool& tool) const;
  void PlaceImageWindow();

  TToolWindowDocksParts P;
  std::vector<std::unique_ptr<TTool>> FTools;
  // The tool windows the user placed, by their docks' names, as the
  // restored arrangement tells: the frames of those out of the window.
  std::map<QString, QRect> FRestoredByUser;
  int FPlacing = 0;
  bool FQuiet = false;
  bool FFollowPending = false;
  QPointer<QWidget> FImageWindow;
  QPointer<QWidget> FImagePlace;
  std::function<void()> FImageReleased;
  QRect FImageExpected;
  qint64 FImagePlacingUntil = 0;
};
