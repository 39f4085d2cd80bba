#pragma once
// The one place that decides where the main window's tool windows go (the
// analyzer, the history, the look manager) and where the separate image
// window opens (controls/ToolWindowPlacement.h gives the rules), and that
// keeps every window's place from one run to the next.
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
// it.
//
// The separate image window belongs to the main window as the tool windows
// do: the window system keeps it above it. It opens beside the main window
// where the screen has room, clear of the tool windows there, else over the
// part of the main window the picture had, which then stays empty for it;
// it and the tool windows never stand over one another. Moved, sized or
// maximised by the user it stays so.
//
// Every window's record (controls/WindowRecord.h) is kept with the
// settings: the main window's, the image window's (prefix "Image") and each
// tool window's (its dock's name less "Dock"), with the main window's own
// state of its docks (ToolWindowArrangement.h). At the next start each
// window comes back where, how large and in which state it was left,
// whether the program or the user had placed it; the other windows show
// once the main window has, over it, the tab that was in front in front.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ToolWindowArrangement.h"
#include "controls/ToolWindowPlacement.h"
#include "controls/WindowRecord.h"

class QDockWidget;
class QMainWindow;
class QWindow;
class QWidget;
class TImageWithZoom;
class TRegistry;
class TToolDock;
class TUserWatch;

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
  // The names of the tool windows' docks, those made later too.
  std::vector<QString> ToolNames;
};

class TToolWindowDocks : public QObject, public TToolWindowHost {
public:
  explicit TToolWindowDocks(TToolWindowDocksParts parts);

  // Gives Content, a tool window of the main window not shown yet, a dock
  // of its own named Name (one of the parts' tool names), titled as Content
  // is. Sizing tells the room it needs.
  QDockWidget& Adopt(QWidget& content, TToolContent& sizing, const QString& name);
  // Whether the tool window is open: shown, perhaps behind another's tab.
  bool IsOpen(const QWidget& content) const;
  // The tool window now needs Height: its room follows where the program
  // placed it.
  void FollowContent(QWidget& content, int height);

  // ---- the places kept with the settings ----
  // Into the open key of Registry, the record of every window and the
  // window's state of its docks where they no longer keep them as the
  // settings do (as this run read them or last wrote them): what a run
  // left as it found it, it leaves to a copy of the program running beside
  // it.
  void SaveWindows(TRegistry& registry);
  // At the start of a run (once; later calls change nothing): the main
  // window where it was (false when nothing kept its place: it is placed as
  // on a first start), and the places each other window takes when it
  // first shows.
  bool RestoreWindows(TRegistry& registry);
  // Then, once the picture is in the window it was in (its own or the main
  // window): the docks as the window had them. A damaged state of them is
  // ignored.
  void RestoreDocks(const TRegistry& registry);
  // Whether the tool window named Name was open when the settings were
  // kept; Fallback where they kept no record of it.
  bool WasOpen(const QString& name, bool fallback) const;
  // The same for the separate image window.
  bool ImageWindowWasOpen(bool fallback) const;

  QRect WorkFrame() const override;
  QRect PictureInUse() const override;

  // ---- the separate image window ----
  // Places Window, which has just taken the picture, and tells whether the
  // main window keeps the picture's place empty for it (Placeholder is then
  // its central part) or gives its whole width to the tools; at the start
  // of a run, as it was left.
  struct TImageWindowPlan {
    QRect Frame;
    bool OverPicturePlace = false;
    bool Maximized = false;
  };
  TImageWindowPlan PlanImageWindow(QWidget& window, const QRect& picturePlace);
  // Shows Window as Plan says (where it stands when the frame is empty),
  // over the main window: once the main window shows, when it does not yet.
  // A move, size or maximising by the user marks it placed by the user.
  void ShowImageWindow(QWidget& window, const TImageWindowPlan& plan);
  // Window stands over Place (a widget of the main window) and follows it
  // until the user moves it or Release is called; Released runs when the
  // user moved it away.
  void KeepImageWindowOver(QWidget& window, QWidget& place, std::function<void()> released);
  void ReleaseImageWindow();
  // The picture leaves the main window for a window of its own: the sizes
  // of the places docked beside it, as they stand.
  void PictureLeaving();
  // The picture is back in the main window: the places docked beside it as
  // large as they were before it left, in this run or the last; where that
  // is not known, the right column as wide as its own panel and the tool
  // windows in it need, and a band under the picture no higher than keeps
  // it half its area. (With the picture elsewhere they shared its room.)
  void PictureBack();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // A window whose record the settings keep under Prefix: a tool window or
  // the separate image window.
  struct TKeptWindow {
    std::string Prefix;
    // Not shown yet in this run: it goes where its kept record says the
    // first time it shows.
    bool Unplaced = false;
    TWindowPlacing Placing;
  };
  struct TTool : TKeptWindow {
    QPointer<QWidget> Content;
    TToolContent* Sizing = nullptr;
    TToolDock* Dock = nullptr;
    // Where the program put it: floating beside the main window or over
    // its pages (the frame it gave it), or docked.
    bool FloatingByProgram = false;
    // Shown before the main window was: placed once the window is.
    bool Pending = false;
    // Put back where its kept record says, until every tool window left
    // open has shown and the window's own state of its docks has laid them
    // out as they were.
    bool PutBack = false;
  };
  TTool* ToolOf(const QObject* contentOrDock);
  const TTool* ToolOf(const QObject* contentOrDock) const;

  // Where Tool goes as it opens, and where it goes again: where it was
  // left at the end of the last run, the first time; where the user put
  // it; else beside the window; else docked where the picture loses least;
  // else over the pages. Brings it to the front.
  void Place(TTool& tool);
  void PlaceAsRecorded(TTool& tool, const TWindowRecord& record);
  bool PlaceBesideWindow(TTool& tool);
  void PlaceInWindow(TTool& tool);
  void PlaceOverPages(TTool& tool);
  void Float(TTool& tool, const QRect& frame);
  // Shows Tool's dock where it stands, over the main window and (with
  // InFront) in front of the others in its place.
  void ShowInFront(TTool& tool, bool inFront = true);
  // The dock's or image window's placing starts, at Frame where it was just
  // given one (a shown window learns its new place only when the window
  // system answers), else where it stands: what the window system reports
  // of it is the answer to that placement until the user moves or sizes it.
  void Placed(TWindowPlacing& placing, const QWidget& window, const QRect& frame = {}) const;
  // Whether Event, a move, size or state change of Window the program
  // placed, is the user's doing. Where the window system put the window
  // back at a place asked before, the window follows the main window again.
  bool ChangedByUser(TWindowPlacing& placing, const QWidget& window, const QEvent& event);
  // Runs the window's own restore of its docks, which shows none of those
  // hidden: they show with their tool windows.
  bool RestoreUnseen(const std::function<bool()>& restore);
  // The dock follows its tool window: hidden with it; shown with it, once
  // the main window shows.
  void FollowShown(TTool& tool);
  // What the dock adds around its content: its title, when docked.
  QSize Chrome(const TTool& tool) const;
  // The main window's frame, as placed where the window system has not
  // framed it yet.
  QRect MainFrame() const;
  // The picture's part of the main window, in screen coordinates (empty
  // when the picture has a window of its own).
  QRect PictureArea() const;
  // Shows or hides a tool window with its dock without telling it.
  void QuietlySetShown(TTool& tool, bool shown);
  // The content's smallest inside, and the dock's smallest frame floating.
  QSize LeastContent(const TTool& tool) const;
  // The room in the main window as it stands, Tool's dock not counted.
  TDockRoom Room(const TTool& tool) const;
  // Whether Dock stands docked in Area of the window.
  bool Docked(QDockWidget& dock, int area) const;
  // The tool docks of an area of the window, in their order there.
  std::vector<TToolDock*> DocksIn(int area, const TTool& except) const;
  // The frames of the other tool windows floating and of a separate image
  // window, in screen coordinates.
  std::vector<QRect> OtherFrames(const TTool* except) const;
  // The record the settings keep under Prefix (as this run read it or last
  // wrote it), if any.
  const TWindowRecord* Kept(const std::string& prefix) const;
  // Where Window goes as it first shows in this run, once: its kept record,
  // where it showed at the end of the last run or the user had placed it.
  const TWindowRecord* KeptPlace(TKeptWindow& window);
  // Tool, made with its kept record, goes where that says as it first shows.
  void TakeKept(TTool& tool);
  // Writes Now under Prefix where it keeps the window otherwise than the
  // kept record; Now is kept from then on.
  void WriteBack(TRegistry& registry, const std::string& prefix, const TWindowRecord& now);
  // Tool's record, the image window's and the docks' state as they stand.
  TWindowRecord RecordOf(const TTool& tool) const;
  TWindowRecord ImageWindowRecord() const;
  QByteArray DocksRecord() const;
  bool ContentShownOrHidden(TTool& tool, bool shown);
  void MainShown();
  // Whether Dock shows where it stands: the tab in front where it shares
  // its place.
  bool InFront(const QDockWidget& dock) const;
  // The windows the program placed beside the main window or over it,
  // placed again once the main window has laid itself out after a move or
  // resize; those waiting for the main window to show, placed once it has.
  void FollowWindowSoon();
  void UserPlaced(TTool& tool);
  void PlaceImageWindow();
  // The image window waiting for the main window, shown.
  void ShowWaitingImageWindow();
  bool ImageWindowWaiting() const;
  // Once every tool window left open has shown where it was, the window's
  // own state of its docks lays them out as they were (the sizes of their
  // places, the tab in front); a floating one keeps its frame.
  void FinishRestoredDocks();
  bool AwaitingToolWindowsLeftOpen() const;
  void PutDocksBack(const QByteArray& state, const std::vector<TTool*>& putBack);
  // The main window stands as the settings kept it (maximised when it
  // was; where the window system places it itself, as placed), or the
  // user has acted before it did.
  bool MainStandsAsKept() const;
  void WatchTheUser();
  // The main window is on the screen: a window shown now goes over it.
  bool WindowShown() const;
  // The picture stands in a window of its own.
  bool PictureElsewhere() const;
  // The places docked beside the picture as they stand (each tool window
  // docked, at its place's size).
  std::vector<TDockedPlace> PlacesBesidePicture() const;
  // Where the picture was never beside the places docked in this run: the
  // right column as its panel and its tool windows need it, a band no
  // higher than its share.
  struct TPlaceSizes;
  void FirstPlacesBesidePicture(TPlaceSizes& sizes) const;
  // Window, a window of the main window, stays above it.
  void BelongsToMainWindow(QWidget& window) const;

  TToolWindowDocksParts P;
  // The main window's native window, whose exposure tells that the window
  // system has put it on the screen.
  QPointer<QWindow> FMainHandle;
  std::vector<std::unique_ptr<TTool>> FTools;
  // What the settings hold of every window (by its prefix) and of the docks
  // as far as this run knows: as it read them, or last wrote them. Where
  // they held nothing of the main window or of the docks, as this run first
  // placed or laid them out; empty for a damaged state of the docks.
  std::map<std::string, TWindowRecord> FKept;
  std::optional<QByteArray> FKeptDocks;
  bool FDocksLaidOut = false;
  bool FWindowsRestored = false;
  bool FDocksRestored = false;
  // The window's own state of its docks as the settings kept it, until it
  // lays out the tool windows left open; and whether it has.
  QByteArray FDockState;
  bool FStateRestored = false;
  // The settings kept a state of the docks laid out with the picture in a
  // window of its own.
  bool FStateWithoutPicture = false;
  // The main window's inside before the window system maximised it, where
  // the settings kept it maximised. A press or key of the user's before it
  // stands so lays the docks out as it stands.
  std::optional<QSize> FMaximizedStartInside;
  TUserWatch* FUserWatch = nullptr;
  bool FUserActed = false;
  int FPlacing = 0;
  bool FQuiet = false;
  bool FFollowPending = false;
  // The main window's frame (and whether maximised) when the windows
  // following it were last placed.
  QRect FFollowedFrame;
  bool FFollowedMaximized = false;
  // The separate image window while it shows, and the place of the main
  // window it stands over (when it does).
  QPointer<QWidget> FImageWindow;
  QPointer<QWidget> FImagePlace;
  std::function<void()> FImageReleased;
  TKeptWindow FImage;
  // The plan of an image window waiting for the main window.
  std::optional<TImageWindowPlan> FImageWaiting;
  // The docked places beside the picture before it left the main window:
  // in this run, or kept with the settings when it was elsewhere at the end
  // of the last.
  std::vector<TDockedPlace> FBesidePicture;
};
