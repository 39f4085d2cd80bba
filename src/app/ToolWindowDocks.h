#pragma once
// The one place that decides where the main window's tool windows go (the
// analyzer, the history, the look manager) and where the separate image
// window opens (controls/ToolWindowPlacement.h gives the rules).
//
// Each tool window stands in a dock of its own that shows and hides with
// it: whoever shows the tool window shows its dock, which this places and
// brings to the front (its tab too, where it shares a place with others);
// closing the dock closes the tool window. The program places a tool
// window when it opens, and again only when the main window moves or
// changes size or the tool window wants another size; never on a timer.
// One the program floats beside the main window or over its pages follows
// the main window. The user may take a dock out of the window, move it or
// put it in another place of the window: it then stays where the user put
// it, in the next run too (the window's arrangement is kept with the
// settings, ToolWindowArrangement.h), shown over the main window once that
// shows.
//
// The separate image window belongs to the main window as the tool windows
// do: the window system keeps it above it. It opens beside the main window
// where the screen has room, else over the part of the main window the
// picture had, which then stays empty for it; it and the tool windows never
// stand over one another. Moved, sized or maximised by the user it stays
// so.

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
  // placed a tool window. Restoring it brings back the places the user
  // chose; false, and nothing changed, unless Saved is a whole record this
  // program wrote. The tool windows it shows show once the main window has.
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
  // Shows Window at Frame (where it stands when Frame is empty), over the
  // main window; a move, size or maximising by the user marks it placed by
  // the user.
  void ShowImageWindow(QWidget& window, const QRect& frame);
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
    TWindowPlacing Placing;
  };
  TTool* ToolOf(const QObject* contentOrDock);
  const TTool* ToolOf(const QObject* contentOrDock) const;

  // Where Tool goes as it opens, and where it goes again: where the user
  // put it; else beside the window; else docked where the picture loses
  // least; else over the pages. Brings it to the front.
  void Place(TTool& tool);
  bool PlaceBesideWindow(TTool& tool);
  void PlaceInWindow(TTool& tool);
  void PlaceOverPages(TTool& tool);
  void Float(TTool& tool, const QRect& frame);
  // Shows Tool's dock where it stands, over the main window and in front
  // of the others in its place.
  void ShowInFront(TTool& tool);
  // The dock's or image window's placing starts: what the window system
  // reports for a moment is the program's doing.
  void Placed(TWindowPlacing& placing, const QWidget& window) const;
  // Whether Event, a move, size or state change of Window the program
  // placed, is the user's doing.
  bool ChangedByUser(TWindowPlacing& placing, const QWidget& window, const QEvent& event) const;
  // Runs the window's own restore of its docks, which shows none of those
  // hidden: they show with their tool windows.
  bool RestoreUnseen(const std::function<bool()>& restore);
  // The dock follows its tool window: hidden with it; shown with it, once
  // the main window shows.
  void FollowShown(TTool& tool);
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
  // The windows the program placed beside the main window or over it,
  // placed again once the main window has laid itself out after a move or
  // resize.
  void FollowWindowSoon();
  void UserPlaced(TTool& tool);
  void PlaceImageWindow();
  // The main window is on the screen: a window shown now goes over it.
  bool WindowShown() const;
  // Window, a window of the main window, stays above it.
  void BelongsToMainWindow(QWidget& window) const;

  TToolWindowDocksParts P;
  std::vector<std::unique_ptr<TTool>> FTools;
  // The tool windows the user placed, by their docks' names, as the
  // restored arrangement tells: the frames of those out of the window.
  std::map<QString, QRect> FRestoredByUser;
  int FPlacing = 0;
  bool FQuiet = false;
  // The separate image window was shown before the main window was.
  bool FImageAwaitsWindow = false;
  bool FFollowPending = false;
  // The separate image window while it shows, and the place of the main
  // window it stands over (when it does).
  QPointer<QWidget> FImageWindow;
  QPointer<QWidget> FImagePlace;
  std::function<void()> FImageReleased;
  TWindowPlacing FImagePlacing;
};
