#include "app/ToolWindowDocks.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "app/ToolWindowArrangement.h"
#include "controls/ImageWithZoom.h"
#include "controls/ViewZoom.h"
#include "controls/WindowRecord.h"
#include "platform/PlatformRegistry.h"
#include "platform/WindowManager.h"

// A tool window's dock: closing it closes the tool window, which may
// refuse.
class TToolDock : public QDockWidget {
public:
  TToolDock(const QString& title, QWidget* parent) : QDockWidget(title, parent) {}

protected:
  void closeEvent(QCloseEvent* event) override {
    if (QWidget* content = widget(); content && !content->isHidden() && !content->close()) {
      event->ignore();
      return;
    }
    QDockWidget::closeEvent(event);
  }
};

namespace {

// The smallest frame of the separate image window beside the main window.
constexpr QSize LeastImageWindow(400, 300);
// A tool window beside the main window has at least this much room, or all
// it asks for where it asks for less.
constexpr QSize LeastBesideWindow(360, 240);

// The version of the window's own state in the kept arrangement.
constexpr int kLayoutVersion = 1;

// The settings' names of the window's own state of its docks, and of a
// tool window's record (its dock's name less this).
constexpr const char* kLayoutName = "ToolWindowLayout";
constexpr const char* kDockSuffix = "Dock";
constexpr const char* kImagePrefix = "Image";
// The longest text of the docks' state the settings may hold.
constexpr size_t kMostLayoutText = 96 * 1024;

std::string PrefixOf(const QString& dockName) {
  QString prefix = dockName;
  if (prefix.endsWith(QLatin1String(kDockSuffix))) prefix.chop(int(std::strlen(kDockSuffix)));
  return prefix.toStdString();
}

// The window's dock areas as a window's record names them.
constexpr std::pair<Qt::DockWidgetArea, TWindowDock> kDockAreas[] = {{Qt::LeftDockWidgetArea, TWindowDock::Left},
                                                                      {Qt::RightDockWidgetArea, TWindowDock::Right},
                                                                      {Qt::TopDockWidgetArea, TWindowDock::Top},
                                                                      {Qt::BottomDockWidgetArea, TWindowDock::Bottom}};

TWindowDock DockOfArea(Qt::DockWidgetArea area) {
  for (const auto& [a, d] : kDockAreas)
    if (a == area) return d;
  return TWindowDock::Own;
}

Qt::DockWidgetArea AreaOfDock(TWindowDock dock) {
  for (const auto& [a, d] : kDockAreas)
    if (d == dock) return a;
  return Qt::NoDockWidgetArea;
}

QByteArray ReadLayout(const TRegistry& registry) {
  const std::string text = registry.ReadString(kLayoutName);
  if (text.empty() || text.size() > kMostLayoutText) return {};
  const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
      QByteArray::fromStdString(text), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  return decoded ? *decoded : QByteArray();
}

void LayOut(QWidget& widget) {
  if (QLayout* layout = widget.layout()) layout->activate();
}

// While one stands the program is placing windows: what they report
// meanwhile is not the user's doing.
struct TPlacingNow {
  explicit TPlacingNow(int& depth) : Depth(++depth) {}
  ~TPlacingNow() { --Depth; }
  TPlacingNow(const TPlacingNow&) = delete;
  TPlacingNow& operator=(const TPlacingNow&) = delete;
  int& Depth;
};

// A dock's size limits follow its content once its layout runs, which a
// hidden dock's does not: a dock shown again after its content was hidden
// still has the limits of an empty one. They are brought up to date before
// the dock is sized.
void FitLimits(QWidget& dock) {
  if (QLayout* layout = dock.layout()) layout->invalidate();
  LayOut(dock);
}

}  // namespace

// Tells of the user's first press or key anywhere in the program.
class TUserWatch : public QObject {
public:
  TUserWatch(QObject* parent, std::function<void()> acted) : QObject(parent), FActed(std::move(acted)) {}

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (FActed && (type == QEvent::MouseButtonPress || type == QEvent::KeyPress ||
                   type == QEvent::NonClientAreaMouseButtonPress))
      std::exchange(FActed, nullptr)();
    return false;
  }

private:
  std::function<void()> FActed;
};

TToolWindowDocks::TToolWindowDocks(TToolWindowDocksParts parts) : QObject(&parts.Window), P(std::move(parts)) {
  setObjectName(ToolWindowHostName);
  FImage.Prefix = kImagePrefix;
  // The band under the picture stands between the pages and the right
  // column, which keep the window's whole height.
  P.Window.setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  P.Window.setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
  P.Window.setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
  P.Window.setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
  // Not animated: each step of an animation would size the picture anew,
  // and render it.
  P.Window.setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);
  P.Window.installEventFilter(this);
}

// ---- the tool windows ----

TToolWindowDocks::TTool* TToolWindowDocks::ToolOf(const QObject* contentOrDock) {
  return const_cast<TTool*>(std::as_const(*this).ToolOf(contentOrDock));
}

const TToolWindowDocks::TTool* TToolWindowDocks::ToolOf(const QObject* contentOrDock) const {
  for (const auto& t : FTools)
    if (t->Content == contentOrDock || t->Dock == contentOrDock) return t.get();
  return nullptr;
}

QDockWidget& TToolWindowDocks::Adopt(QWidget& content, TToolContent& sizing, const QString& name) {
  if (TTool* known = ToolOf(&content)) return *known->Dock;
  auto* dock = new TToolDock(content.windowTitle(), &P.Window);
  dock->setObjectName(name);
  dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                    QDockWidget::DockWidgetFloatable);
  dock->setWidget(&content);
  TTool& tool = *FTools.emplace_back(std::make_unique<TTool>());
  tool.Content = &content;
  tool.Sizing = &sizing;
  tool.Dock = dock;
  tool.Prefix = PrefixOf(name);
  // Where the window's own state of its docks, restored before this one
  // was made, kept a place for it; else under the picture. (Adding a dock
  // to an area forgets the place kept for it.)
  if (!FStateRestored || !RestoreUnseen([&] { return P.Window.restoreDockWidget(dock); }))
    P.Window.addDockWidget(Qt::BottomDockWidgetArea, dock);
  content.installEventFilter(this);
  dock->installEventFilter(this);
  // The dock shows what it holds: the tool window starts hidden, as it was
  // made, and shows when whoever opens it shows it.
  QuietlySetShown(tool, false);
  // The user takes the dock out of the window or puts it in another place:
  // it stays there.
  const auto moved = [this, dock] {
    if (TTool* t = ToolOf(dock); t && FPlacing == 0 && !t->Dock->isHidden()) UserPlaced(*t);
  };
  connect(dock, &QDockWidget::topLevelChanged, this, moved);
  connect(dock, &QDockWidget::dockLocationChanged, this, moved);
  // Where the settings left it: its record, and its place in the window's
  // own state of its docks when that was restored before it was made.
  TakeKept(tool);
  return *dock;
}

bool TToolWindowDocks::IsOpen(const QWidget& content) const {
  const TTool* t = ToolOf(&content);
  return t && (!t->Dock->isHidden() || t->Pending) && !content.isHidden();
}

void TToolWindowDocks::UserPlaced(TTool& tool) {
  SetToolWindowPlacedByUser(*tool.Content, true);
  tool.FloatingByProgram = false;
}

void TToolWindowDocks::QuietlySetShown(TTool& tool, bool shown) {
  FQuiet = true;
  tool.Content->setVisible(shown);
  FQuiet = false;
  tool.Dock->setVisible(shown);
}

void TToolWindowDocks::Place(TTool& tool) {
  const TPlacingNow placing(FPlacing);
  QDockWidget& dock = *tool.Dock;
  bool inFront = true;
  // Where it was at the end of the last run, once.
  if (const TWindowRecord* kept = KeptPlace(tool)) {
    PlaceAsRecorded(tool, *kept);
    // Docked, it takes the size it had and its tab the place it had in
    // front once the others of its place have shown too.
    inFront = dock.isFloating();
    FollowWindowSoon();
  } else if (ToolWindowPlacedByUser(*tool.Content)) {
    // Where the user put it, at the size the user gave it; a window taken
    // out kept on the screen.
    if (dock.isFloating()) {
      FitLimits(dock);
      PlaceWindowFrame(dock, WindowRecordOf(dock).Frame());
    }
  } else if (!PlaceBesideWindow(tool)) {
    PlaceInWindow(tool);
  }
  ShowInFront(tool, inFront);
}

void TToolWindowDocks::PlaceAsRecorded(TTool& tool, const TWindowRecord& record) {
  QDockWidget& dock = *tool.Dock;
  SetToolWindowPlacedByUser(*tool.Content, record.PlacedByUser);
  tool.PutBack = true;
  const Qt::DockWidgetArea area = AreaOfDock(record.Dock);
  if (area == Qt::NoDockWidgetArea) {
    dock.setFloating(true);
    FitLimits(dock);
    ApplyWindowRecord(dock, record);
    tool.FloatingByProgram = !record.PlacedByUser;
    return;
  }
  // The window's own state put it back where it was; where that state was
  // damaged or kept nothing of it, its record tells the place.
  if (!Docked(dock, area)) {
    dock.setFloating(false);
    QDockWidget* with = nullptr;
    for (const auto& t : FTools)
      if (t.get() != &tool && t->Dock->objectName() == record.TabbedWith && Docked(*t->Dock, area)) with = t->Dock;
    if (with)
      P.Window.tabifyDockWidget(with, &dock);
    else
      P.Window.addDockWidget(area, &dock);
  }
  tool.FloatingByProgram = false;
}

void TToolWindowDocks::ShowInFront(TTool& tool, bool inFront) {
  QDockWidget& dock = *tool.Dock;
  if (dock.isFloating()) BelongsToMainWindow(dock);
  dock.show();
  // A dock that shares its place shows in front once the window has laid
  // the place's tabs out.
  if (!dock.isFloating()) LayOut(P.Window);
  if (inFront) dock.raise();
  if (dock.isFloating()) Placed(tool.Placing, dock);
}

void TToolWindowDocks::BelongsToMainWindow(QWidget& window) const {
  // The window system learns whose window it is as it shows: from the main
  // window's native window, made now if need be (its placement does not
  // depend on it). One made before the main window's knows no parent, and
  // is told.
  if (!P.Window.windowHandle()) P.Window.winId();
  QWindow* own = window.windowHandle();
  QWindow* main = P.Window.windowHandle();
  if (own && main && own->transientParent() != main && !window.isVisible()) own->setTransientParent(main);
}

bool TToolWindowDocks::WindowShown() const {
  // Shown once the window system has put it on the screen (it says so by
  // exposing it), not when the program asked it to.
  const QWindow* main = P.Window.windowHandle();
  return P.Window.isVisible() && main && main->isVisible() && (main->isExposed() || NoWindowSystem());
}

void TToolWindowDocks::Placed(TWindowPlacing& placing, const QWidget& window, const QRect& frame) const {
  if (frame.isEmpty())
    StartPlacing(placing, window.geometry(), window.frameGeometry().topLeft());
  else
    StartPlacing(placing, frame.marginsRemoved(WindowFrameMargins(window)), frame.topLeft());
}

bool TToolWindowDocks::ChangedByUser(TWindowPlacing& placing, const QWidget& window, const QEvent& event) {
  if (FPlacing > 0) return false;
  if (event.type() == QEvent::WindowStateChange)
    return window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized);
  if (PlacingChangedByUser(placing, window.geometry(), window.frameGeometry().topLeft(), FrameKnown(window),
                           event.spontaneous()))
    return true;
  if (placing.AskAgain) FollowWindowSoon();
  return false;
}

bool TToolWindowDocks::RestoreUnseen(const std::function<bool()>& restore) {
  // The window's restore shows the docks it takes out of the window at
  // once; mapped before the main window, they would stand under it. None
  // goes on the screen before it is placed (each shows with its tool
  // window).
  std::vector<TToolDock*> hidden;
  for (const auto& t : FTools)
    if (t->Dock->isHidden()) {
      hidden.push_back(t->Dock);
      t->Dock->setAttribute(Qt::WA_DontShowOnScreen, true);
    }
  const TPlacingNow placing(FPlacing);
  const bool restored = restore();
  for (TToolDock* dock : hidden) {
    dock->hide();
    dock->setAttribute(Qt::WA_DontShowOnScreen, false);
  }
  return restored;
}

void TToolWindowDocks::FollowShown(TTool& tool) {
  if (tool.Content->isHidden()) {
    tool.Pending = false;
    QuietlySetShown(tool, false);
    return;
  }
  // A window mapped before its main window is stacked below it.
  tool.Pending = !WindowShown();
  const TPlacingNow placing(FPlacing);
  if (tool.Pending)
    tool.Dock->hide();
  else
    Place(tool);
}

bool TToolWindowDocks::PlaceBesideWindow(TTool& tool) {
  const QRect screen = ScreenAreaOf(P.Window);
  const QSize extra = FrameExtraOf(*tool.Dock);
  // Beside the window a tool window shows what it shows, or as much as a
  // room of that size holds; not a sliver of it.
  const QSize least = tool.Sizing->ContentSizeFor(screen.size())
                          .boundedTo(LeastBesideWindow)
                          .expandedTo(LeastContent(tool)) +
                      extra;
  const QRect work = WorkFrame();
  const QRect area = ToolWindowArea(screen, work, least);
  if (area.isEmpty()) return false;
  const bool right = area.left() == work.right() + 1;
  const QSize wanted = tool.Sizing->ContentSizeFor(area.size() - extra) + extra;
  const QRect spot = FreePlaceInArea(area, OtherFrames(&tool), wanted, least, !right);
  if (spot.isEmpty()) return false;
  Float(tool, spot);
  return true;
}

void TToolWindowDocks::PlaceInWindow(TTool& tool) {
  const QSize chrome = Chrome(tool);
  const TDockSizer wants = [&](const QSize& most) {
    return tool.Sizing->ContentSizeFor((most - chrome).expandedTo(QSize(1, 1))) + chrome;
  };
  const TDockRoom room = Room(tool);
  const TDockChoice choice = ChooseDockPlace(room, wants);
  if (choice.Place == TDockPlace::OverPages) {
    PlaceOverPages(tool);
    return;
  }
  QDockWidget& dock = *tool.Dock;
  dock.setFloating(false);
  const bool column = choice.Place == TDockPlace::Column;
  const std::vector<TToolDock*> others = DocksIn(column ? Qt::RightDockWidgetArea : Qt::BottomDockWidgetArea, tool);
  if (choice.Tabbed && !others.empty()) {
    P.Window.tabifyDockWidget(others.back(), &dock);
  } else if (column) {
    P.Window.splitDockWidget(others.empty() ? P.Column : static_cast<QDockWidget*>(others.back()), &dock, Qt::Vertical);
  } else if (others.empty()) {
    P.Window.addDockWidget(Qt::BottomDockWidgetArea, &dock, Qt::Horizontal);
  } else {
    P.Window.splitDockWidget(others.back(), &dock, Qt::Horizontal);
  }
  dock.show();
  tool.FloatingByProgram = false;
  if (column) {
    P.Window.resizeDocks({&dock}, {choice.Size.width()}, Qt::Horizontal);
    // The Ext. LUT panel keeps the height it shows at the column's top.
    if (P.Column && !choice.Tabbed)
      P.Window.resizeDocks({P.Column, &dock}, {room.ColumnPanelHeight, choice.Size.height()}, Qt::Vertical);
  } else {
    P.Window.resizeDocks({&dock}, {choice.Size.height()}, Qt::Vertical);
    if (!choice.Tabbed && !others.empty()) P.Window.resizeDocks({&dock}, {choice.Size.width()}, Qt::Horizontal);
  }
  // Laid out at once: whoever showed the tool window finds it at its size.
  LayOut(P.Window);
}

void TToolWindowDocks::PlaceOverPages(TTool& tool) {
  const QRect pages = P.Pages && P.Pages->isVisible() ? ScreenRectOf(*P.Pages) : ScreenAreaOf(P.Window);
  const QSize extra = FrameExtraOf(*tool.Dock);
  const QSize least = LeastContent(tool) + extra;
  const QSize wanted = tool.Sizing->ContentSizeFor(pages.size() - extra) + extra;
  QRect spot = FreePlaceInArea(pages, OtherFrames(&tool), wanted, least, false);
  if (spot.isEmpty()) spot = QRect(pages.topLeft(), wanted.boundedTo(pages.size()));
  Float(tool, spot);
}

void TToolWindowDocks::Float(TTool& tool, const QRect& frame) {
  QDockWidget& dock = *tool.Dock;
  dock.setFloating(true);
  FitLimits(dock);
  PlaceWindowFrame(dock, frame);
  tool.FloatingByProgram = true;
}

void TToolWindowDocks::FollowContent(QWidget& content, int wanted) {
  TTool* tool = ToolOf(&content);
  if (!tool || tool->Dock->isHidden() || FPlacing > 0 || wanted <= 0 || ToolWindowPlacedByUser(content)) return;
  QDockWidget& dock = *tool->Dock;
  const TPlacingNow placing(FPlacing);
  if (dock.isFloating()) {
    // Its frame grows down, as far as its screen goes.
    if (!tool->FloatingByProgram) return;
    const QRect screen = ScreenAreaOf(P.Window);
    const int room = screen.bottom() - dock.frameGeometry().top() - FrameExtraOf(dock).height();
    dock.resize(dock.width(), std::max(std::min(wanted + (dock.height() - content.height()), room), 1));
    Placed(tool->Placing, dock);
    return;
  }
  const int chrome = Chrome(*tool).height();
  int height = wanted + chrome;
  // A band under the picture never takes more than its share, nor so much
  // that the photo keeps less than half its area: the rest scrolls.
  if (P.Window.dockWidgetArea(&dock) == Qt::BottomDockWidgetArea)
    height = std::min(height, std::max(BandHeightKeepingHalf(Room(*tool), dock.width()), content.minimumHeight() + chrome));
  // Tabbed with others, the place keeps what they need.
  if (!P.Window.tabifiedDockWidgets(&dock).isEmpty()) height = std::max(height, dock.height());
  P.Window.resizeDocks({&dock}, {height}, Qt::Vertical);
  // The picture takes what is left at once.
  LayOut(P.Window);
}

QSize TToolWindowDocks::Chrome(const TTool& tool) const {
  // As the dock's own layout puts its title and frame around what it holds,
  // in the window.
  QLayout* layout = tool.Dock->layout();
  if (!layout || !tool.Content || tool.Dock->isFloating()) return {};
  // Only its height: the title's own least width is no frame.
  const QWidgetItem content(tool.Content);
  return {0, std::max(layout->minimumSize().height() - content.minimumSize().height(), 0)};
}

bool TToolWindowDocks::Docked(QDockWidget& dock, int area) const {
  return !dock.isFloating() && P.Window.dockWidgetArea(&dock) == area;
}

QSize TToolWindowDocks::LeastContent(const TTool& tool) const {
  return tool.Sizing->ContentSizeFor(QSize(1, 1)).expandedTo(tool.Content->minimumSize());
}

std::vector<TToolDock*> TToolWindowDocks::DocksIn(int area, const TTool& except) const {
  std::vector<TToolDock*> docks;
  // A dock behind another's tab is laid out of sight: the tab in front
  // stands for the place.
  for (const auto& t : FTools)
    if (t.get() != &except && t->Dock->isVisible() && Docked(*t->Dock, area) &&
        P.Window.rect().intersects(t->Dock->geometry()))
      docks.push_back(t->Dock);
  const bool column = area == Qt::RightDockWidgetArea || area == Qt::LeftDockWidgetArea;
  std::sort(docks.begin(), docks.end(), [column](const QWidget* a, const QWidget* b) {
    return column ? a->y() < b->y() : a->x() < b->x();
  });
  return docks;
}

TDockRoom TToolWindowDocks::Room(const TTool& tool) const {
  TDockRoom room;
  room.Edge = P.Window.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, &P.Window);
  int32_t width = P.Window.width(), height = P.Window.height();
  if (const QWidget* menu = P.Window.menuWidget(); menu && menu->isVisible()) height -= menu->height();
  if (P.Pages && P.Pages->isVisible() && !P.Pages->isFloating()) width -= P.Pages->width() + room.Edge;
  room.Workspace = QSize(std::max(width, 0), std::max(height, 0));
  if (P.Column && P.Column->isVisible() && P.Column->widget()) {
    const QWidget& panel = *P.Column->widget();
    room.ColumnWidth = std::max(panel.minimumWidth(), panel.minimumSizeHint().width());
    // Its panel's own height, with the dock's title over it.
    room.ColumnPanelHeight =
        std::max(panel.sizeHint().height(), panel.minimumHeight()) + std::max(P.Column->height() - panel.height(), 0);
  }
  if (QWidget* bar = P.PictureBar(); bar && bar->isVisible()) room.BarHeight = bar->height();
  if (const TImageWithZoom* view = P.View()) {
    QSize photo(view->MainView.ImageWidth, view->MainView.ImageHeight);
    // Two pictures side by side, or one over the other, compare.
    if (view->Compare && !view->SplitCompare) photo = view->CompareVertical ? QSize(photo.width(), photo.height() * 2)
                                                                           : QSize(photo.width() * 2, photo.height());
    room.Photo = photo.isValid() && !photo.isEmpty() ? photo : QSize();
  }
  room.PictureElsewhere = PictureArea().isEmpty();
  for (const QDockWidget* d : DocksIn(Qt::RightDockWidgetArea, tool)) room.InColumn.push_back(d->size());
  for (const QDockWidget* d : DocksIn(Qt::BottomDockWidgetArea, tool)) room.InBand.push_back(d->size());
  return room;
}

std::vector<QRect> TToolWindowDocks::OtherFrames(const TTool* except) const {
  std::vector<QRect> frames;
  for (const auto& t : FTools)
    if (t.get() != except && t->Dock->isVisible() && t->Dock->isFloating()) frames.push_back(t->Dock->frameGeometry());
  if (QWidget* panel = P.ImagePanel())
    if (QWidget* window = panel->window(); window != &P.Window && window->isVisible())
      frames.push_back(window->frameGeometry());
  return frames;
}

void TToolWindowDocks::FollowWindowSoon() {
  if (FFollowPending) return;
  FFollowPending = true;
  QTimer::singleShot(0, this, [this] {
    FFollowPending = false;
    if (!WindowShown()) return;
    // The image window waiting for the main window shows over it now.
    ShowWaitingImageWindow();
    // Those the program floated beside the window or over its pages follow
    // it when it moved or changed its size (a window the main window now
    // covers docks in it); what the window system answers to the main
    // window's placement is no move. So too those the window system put
    // back at a place the program asked before.
    const QRect frame = MainFrame();
    const bool maximized = P.Window.isMaximized();
    const bool moved = frame != FFollowedFrame || maximized != FFollowedMaximized;
    FFollowedFrame = frame;
    FFollowedMaximized = maximized;
    // The tool windows shown before the main window was take their places.
    for (const auto& t : FTools)
      if (t->Content && !t->Content->isHidden() &&
          (t->Pending || ((moved || t->Placing.AskAgain) && t->FloatingByProgram && !t->Dock->isHidden() &&
                          t->Dock->isFloating() && !ToolWindowPlacedByUser(*t->Content)))) {
        t->Pending = false;
        Place(*t);
      }
    FinishRestoredDocks();
    PlaceImageWindow();
  });
}

bool TToolWindowDocks::AwaitingToolWindowsLeftOpen() const {
  // Every tool window left open at the end of the last run shows first: the
  // places share the window's room and their tabs.
  for (const QString& name : P.ToolNames)
    if (WasOpen(name, false) && !P.Window.findChild<QDockWidget*>(name, Qt::FindDirectChildrenOnly)) return true;
  for (const auto& t : FTools)
    if (t->Pending || (t->Unplaced && Kept(t->Prefix) && Kept(t->Prefix)->Visible)) return true;
  // Laid out at the window's size as it was left, not at a size it passes
  // through on the way (a window's state laid out at another size shares
  // the difference among its places).
  return !FDockState.isEmpty() && !MainStandsAsKept();
}

void TToolWindowDocks::FinishRestoredDocks() {
  if (AwaitingToolWindowsLeftOpen()) return;
  // The window's own state serves the start only.
  const QByteArray state = std::exchange(FDockState, QByteArray());
  std::vector<TTool*> putBack;
  for (const auto& t : FTools)
    if (std::exchange(t->PutBack, false) && Kept(t->Prefix)) putBack.push_back(t.get());
  if (!putBack.empty()) PutDocksBack(state, putBack);
  // As the settings kept them, or as this run first laid them out where
  // they kept none: what the run changes of them from now on is its own.
  // (A damaged state is replaced.)
  if (!std::exchange(FDocksLaidOut, true) && !FKeptDocks) FKeptDocks = DocksRecord();
}

void TToolWindowDocks::PutDocksBack(const QByteArray& state, const std::vector<TTool*>& putBack) {
  const bool docked = std::any_of(putBack.begin(), putBack.end(), [this](const TTool* t) {
    return Kept(t->Prefix)->Dock != TWindowDock::Own;
  });
  const TPlacingNow placing(FPlacing);
  // A state laid out without the picture, which stands in this window now
  // (its window was closed since, or its record is damaged), leaves the
  // pages column as wide as it stands beside the picture, and the places
  // beside the picture as they were.
  const bool withoutPicture = std::exchange(FStateWithoutPicture, false) && docked && !state.isEmpty() &&
                              !PictureElsewhere();
  const int32_t pagesWidth = P.Pages && P.Pages->isVisible() && !P.Pages->isFloating() ? P.Pages->width() : 0;
  if (docked && !state.isEmpty()) {
    // The docks exactly as the window had them: the sizes of their places,
    // the tabs and which was in front. Each tool window open now shows.
    RestoreUnseen([&] { return P.Window.restoreState(state, kLayoutVersion); });
    FStateRestored = true;
    for (const auto& t : FTools)
      if (t->Content && !t->Content->isHidden() && t->Dock->isHidden()) t->Dock->show();
  }
  for (TTool* t : putBack) {
    const TWindowRecord& r = *Kept(t->Prefix);
    if (!t->Dock->isVisible()) continue;
    if (r.Dock == TWindowDock::Own) {
      // Floating at its own frame, whatever the window's state made of it.
      if (!t->Dock->isFloating()) t->Dock->setFloating(true);
      ApplyWindowRecord(*t->Dock, r);
    } else if (r.InFront) {
      t->Dock->raise();
    }
  }
  LayOut(P.Window);
  if (withoutPicture) {
    if (pagesWidth > 0) P.Window.resizeDocks({P.Pages}, {pagesWidth}, Qt::Horizontal);
    PictureBack();
  }
}

bool TToolWindowDocks::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool movedOrSized = type == QEvent::Move || type == QEvent::Resize;
  if (TTool* tool = ToolOf(watched)) {
    if (watched == tool->Content.data() && (type == QEvent::ShowToParent || type == QEvent::HideToParent))
      return ContentShownOrHidden(*tool, type == QEvent::ShowToParent);
    if (movedOrSized && watched == tool->Dock && tool->Dock->isFloating()) {
      if (event->spontaneous()) BelieveWhereShown(*tool->Dock);
      if (tool->Dock->isVisible() && tool->FloatingByProgram && ChangedByUser(tool->Placing, *tool->Dock, *event))
        UserPlaced(*tool);
    }
    return false;
  }
  if (watched == &P.Window && type == QEvent::Show) MainShown();
  // The tool windows shown before the main window take their places once
  // it has laid itself out; those the program placed beside it follow it,
  // and the image window the picture's place. (Maximised or minimised over
  // that place, the image window keeps it: given back its own frame it
  // stands over it again.)
  if ((watched == FMainHandle.data() && type == QEvent::Expose) ||
      (watched == &P.Window && (type == QEvent::Show || movedOrSized || type == QEvent::WindowStateChange)) ||
      (watched == FImagePlace.data() && movedOrSized) ||
      (watched == FImageWindow.data() && FImagePlace && type == QEvent::WindowStateChange)) {
    FollowWindowSoon();
  } else if (watched == FImageWindow.data() && FImageWindow->isVisible() && !FImageWindow->isMaximized() &&
             !FImageWindow->isMinimized() && movedOrSized && ChangedByUser(FImage.Placing, *FImageWindow, *event)) {
    SetToolWindowPlacedByUser(*FImageWindow, true);
    std::function<void()> released = std::move(FImageReleased);
    ReleaseImageWindow();
    if (released) released();
  }
  return false;
}

bool TToolWindowDocks::ContentShownOrHidden(TTool& tool, bool shown) {
  // The tool window shown or hidden by whoever: its dock follows.
  if (FQuiet) return true;
  tool.Pending = shown && !WindowShown();
  if (tool.Pending) return false;
  if (shown) {
    // Opened again while it shows (behind another's tab): in front.
    if (tool.Dock->isHidden())
      Place(tool);
    else
      ShowInFront(tool);
    return false;
  }
  if (tool.Dock->isHidden()) return false;
  const TPlacingNow placing(FPlacing);
  const bool inColumn = Docked(*tool.Dock, Qt::RightDockWidgetArea);
  tool.Dock->hide();
  // The right column narrows to its own panel again when the last tool
  // window there goes (while it shows: a window closing hides its column
  // first, and a hidden panel needs no width).
  if (inColumn && P.Column && DocksIn(Qt::RightDockWidgetArea, tool).empty())
    if (const int32_t width = Room(tool).ColumnWidth; width > 0)
      P.Window.resizeDocks({P.Column}, {width}, Qt::Horizontal);
  return false;
}

void TToolWindowDocks::MainShown() {
  // Placed as on a first start: the settings kept nothing of it, and that
  // is where this run started it.
  if (!Kept("")) FKept[""] = WindowRecordOf(P.Window);
  // What the window system says of the main window's native window: once
  // it is on the screen the windows waiting for it show.
  if (QWindow* handle = P.Window.windowHandle(); handle && handle != FMainHandle) {
    if (FMainHandle) FMainHandle->removeEventFilter(this);
    FMainHandle = handle;
    handle->installEventFilter(this);
  }
}

// ---- the places kept with the settings ----

bool TToolWindowDocks::InFront(const QDockWidget& dock) const {
  // A dock behind another's tab is laid out of sight.
  return dock.isFloating() || P.Window.tabifiedDockWidgets(const_cast<QDockWidget*>(&dock)).isEmpty() ||
         (dock.isVisible() && P.Window.rect().intersects(dock.geometry()));
}

TWindowRecord TToolWindowDocks::RecordOf(const TTool& tool) const {
  // Not shown in this run, or not yet laid out as it was: as the settings
  // kept it.
  if (const TWindowRecord* kept = Kept(tool.Prefix); kept && (tool.Unplaced || tool.PutBack)) return *kept;
  QDockWidget& dock = *tool.Dock;
  TWindowRecord r = WindowRecordOf(dock);
  r.Visible = tool.Content && IsOpen(*tool.Content);
  r.PlacedByUser = tool.Content && ToolWindowPlacedByUser(*tool.Content);
  r.Dock = dock.isFloating() ? TWindowDock::Own : DockOfArea(P.Window.dockWidgetArea(&dock));
  r.TabbedWith.clear();
  r.InFront = true;
  if (r.Dock != TWindowDock::Own) {
    // Docked, its place in the window: where it stands and its size.
    r.Corner = dock.mapToGlobal(QPoint(0, 0));
    r.Inside = dock.size();
    r.Borders = QMargins();
    r.InFront = InFront(dock);
    // Behind another's tab it stands where the tab in front does.
    bool placeTaken = r.InFront;
    for (QDockWidget* other : P.Window.tabifiedDockWidgets(&dock)) {
      if (r.TabbedWith.isEmpty() && ToolOf(other)) r.TabbedWith = other->objectName();
      if (!placeTaken && InFront(*other)) {
        placeTaken = true;
        r.Corner = other->mapToGlobal(QPoint(0, 0));
        r.Inside = other->size();
      }
    }
  }
  return r;
}

// A window's record is written where it keeps the window otherwise than
// the settings file holds it as far as this run knows (as the run read it,
// or last wrote it): whatever this run changed of it wins over what it read,
// a change taken back after a save is written back too, and a record it
// changed nothing of stays as another copy of the program may have left it.
// One the settings kept nothing of is written once shown or placed by the
// user.
void TToolWindowDocks::SaveWindows(TRegistry& registry) {
  TWindowRecord main = WindowRecordOf(P.Window);
  // Whether the main window shows is no setting of its own.
  if (const auto kept = FKept.find(""); kept != FKept.end()) kept->second.Visible = main.Visible;
  WriteBack(registry, "", main);
  if (FImageWindow) WriteBack(registry, FImage.Prefix, ImageWindowRecord());
  for (const auto& t : FTools) WriteBack(registry, t->Prefix, RecordOf(*t));
  // The docks' state likewise, once laid out as the settings kept it.
  if (!FDocksLaidOut) return;
  if (const QByteArray now = DocksRecord(); !now.isEmpty() && FKeptDocks != now) {
    registry.WriteString(kLayoutName, now.toBase64().toStdString());
    FKeptDocks = now;
  }
}

void TToolWindowDocks::WriteBack(TRegistry& registry, const std::string& prefix, const TWindowRecord& now) {
  const TWindowRecord* kept = Kept(prefix);
  if (kept ? KeepsWindowAlike(*kept, now) : !now.Visible && !now.PlacedByUser) return;
  WriteWindowRecord(registry, prefix, now);
  FKept[prefix] = now;
}

TWindowRecord TToolWindowDocks::ImageWindowRecord() const {
  // Not shown in this run: as the settings kept it.
  if (const TWindowRecord* kept = Kept(FImage.Prefix); kept && FImage.Unplaced) return *kept;
  TWindowRecord r = WindowRecordOf(*FImageWindow);
  // Waiting for the main window to show, it is open all the same.
  r.Visible = r.Visible || ImageWindowWaiting();
  r.PlacedByUser = ToolWindowPlacedByUser(*FImageWindow);
  r.Dock = FImagePlace ? TWindowDock::PicturePlace : TWindowDock::Own;
  return r;
}

QByteArray TToolWindowDocks::DocksRecord() const {
  // The places beside the picture go with the docks' state: as they stand,
  // or with the picture elsewhere as they stood before it left. (The next
  // run may start with the picture in the other window: another copy of the
  // program may open or close the image window meanwhile.)
  const bool elsewhere = PictureElsewhere();
  return WriteToolWindowArrangement(
      {P.Window.saveState(kLayoutVersion), elsewhere, elsewhere ? FBesidePicture : PlacesBesidePicture()});
}

bool TToolWindowDocks::RestoreWindows(TRegistry& registry) {
  if (FWindowsRestored) return true;
  FWindowsRestored = true;
  // The main window where it was, maximised as it shows where it was.
  TWindowRecord main;
  const bool placed = ReadWindowRecord(registry, "", main);
  if (placed) {
    FKept[""] = main;
    ApplyWindowRecord(P.Window, main);
    // Its docks are laid out as they were once it stands as it was left:
    // maximised, only once the window system has maximised it.
    if (main.Maximized) FMaximizedStartInside = P.Window.size();
  }
  // Each other window's: a tab named by no tool window shares no place, and
  // only the image window stands over the picture's place.
  std::vector<QString> names = P.ToolNames;
  names.push_back(kImagePrefix);
  for (const QString& name : names)
    if (TWindowRecord r; ReadWindowRecord(registry, PrefixOf(name), r)) {
      const bool image = name == kImagePrefix;
      if (image || std::find(P.ToolNames.begin(), P.ToolNames.end(), r.TabbedWith) == P.ToolNames.end())
        r.TabbedWith.clear();
      if (image != (r.Dock == TWindowDock::PicturePlace)) r.Dock = TWindowDock::Own;
      FKept[PrefixOf(name)] = r;
      if (image) FImage.Unplaced = true;
    }
  for (const auto& t : FTools) TakeKept(*t);
  return placed;
}

void TToolWindowDocks::RestoreDocks(const TRegistry& registry) {
  if (FDocksRestored) return;
  FDocksRestored = true;
  // The window's own state of its docks, when whole, lays them out once the
  // tool windows left open have shown where their records put them.
  TToolWindowArrangement arrangement;
  const bool whole = ReadToolWindowArrangement(ReadLayout(registry), arrangement);
  if (whole) {
    FDockState = arrangement.WindowState;
    FStateWithoutPicture = arrangement.PictureElsewhere;
  } else if (!FDocksLaidOut && (registry.ValueExists(kLayoutName) || registry.ValueUnreadable(kLayoutName))) {
    // Damaged: as good as none, and replaced once laid out.
    FKeptDocks = QByteArray();
  }
  // The picture left the main window as the run started, before its docks
  // stood as they were, or the docks' state was kept without it: the places
  // it had beside them are the ones kept (none known, where none were).
  if (PictureElsewhere() || FStateWithoutPicture)
    FBesidePicture = whole ? arrangement.BesidePicture : std::vector<TDockedPlace>();
  if (!FDockState.isEmpty() && !MainStandsAsKept()) WatchTheUser();
  // Each shown only with its tool window, where it was.
  for (const auto& t : FTools)
    if (t->Content) FollowShown(*t);
}

const TWindowRecord* TToolWindowDocks::Kept(const std::string& prefix) const {
  const auto kept = FKept.find(prefix);
  return kept == FKept.end() ? nullptr : &kept->second;
}

const TWindowRecord* TToolWindowDocks::KeptPlace(TKeptWindow& window) {
  const TWindowRecord* kept = std::exchange(window.Unplaced, false) ? Kept(window.Prefix) : nullptr;
  return kept && (kept->Visible || kept->PlacedByUser) ? kept : nullptr;
}

void TToolWindowDocks::TakeKept(TTool& tool) {
  const TWindowRecord* kept = Kept(tool.Prefix);
  if (!kept || !tool.Content || tool.Unplaced) return;
  tool.Unplaced = true;
  SetToolWindowPlacedByUser(*tool.Content, kept->PlacedByUser);
}

bool TToolWindowDocks::WasOpen(const QString& name, bool fallback) const {
  const TWindowRecord* kept = Kept(PrefixOf(name));
  return kept ? kept->Visible : fallback;
}

bool TToolWindowDocks::MainStandsAsKept() const {
  // A window system with no maximised state (a tiling one) maximises
  // nothing: the window stands as it is given. (One frame of another size
  // says nothing of that: the docks would be laid out at a size the window
  // only passes through on its way to being maximised.)
  if (!FMaximizedStartInside || FUserActed || NoWindowSystem() || !WindowManagerMaximizes()) return true;
  // Maximised by the window system: it says so, and its frame fills the
  // screen or its inside is no longer the one it was framed with first.
  // (Some window systems say so before they size the window, others after;
  // a window kept as large as the screen is not made larger.)
  return P.Window.isMaximized() && (P.Window.size() != *FMaximizedStartInside || FillsScreen(P.Window.frameGeometry()));
}

void TToolWindowDocks::WatchTheUser() {
  if (FUserWatch) return;
  // The user acts before the window stands as it was left: the docks are
  // laid out as it stands, and what the user does with them stays.
  FUserWatch = new TUserWatch(this, [this] {
    FUserActed = true;
    qApp->removeEventFilter(FUserWatch);
    std::exchange(FUserWatch, nullptr)->deleteLater();
    FollowWindowSoon();
  });
  qApp->installEventFilter(FUserWatch);
}

bool TToolWindowDocks::ImageWindowWasOpen(bool fallback) const { return WasOpen(kImagePrefix, fallback); }

// ---- what the dialogs' placement asks ----

QRect TToolWindowDocks::MainFrame() const {
  return IsFramed(P.Window) || !P.Window.isVisible() ? P.Window.frameGeometry() : WindowRecordOf(P.Window).Frame();
}

QRect TToolWindowDocks::WorkFrame() const {
  QRect work = MainFrame();
  if (QWidget* panel = P.ImagePanel())
    if (QWidget* other = panel->window(); other != &P.Window && other->isVisible()) work = work.united(other->frameGeometry());
  return work;
}

QRect TToolWindowDocks::PictureArea() const {
  QWidget* panel = P.ImagePanel();
  if (!panel || panel->window() != &P.Window || !panel->isVisible()) return {};
  return ScreenRectOf(*panel);
}

QRect TToolWindowDocks::PictureInUse() const {
  const QRect area = PictureArea();
  if (area.isEmpty()) return {};
  QRect used;
  if (QWidget* bar = P.PictureBar(); bar && bar->isVisible()) used = ScreenRectOf(*bar);
  TImageWithZoom* view = P.View();
  if (!view || !view->isVisible()) return used;
  // Without a picture yet, the one to come takes all of it.
  const QRect shown = ViewZoomIsEmpty(view->MainView) ? view->rect() : view->PictureShownRect();
  if (!shown.isEmpty()) used = used.united(shown.translated(view->mapToGlobal(QPoint(0, 0))));
  return used;
}

// ---- the separate image window ----

TToolWindowDocks::TImageWindowPlan TToolWindowDocks::PlanImageWindow(QWidget& window, const QRect& picturePlace) {
  // As it was at the end of the last run, the first time.
  if (const TWindowRecord* r = KeptPlace(FImage)) {
    SetToolWindowPlacedByUser(window, r->PlacedByUser);
    if (r->Dock == TWindowDock::PicturePlace && !r->PlacedByUser) return {picturePlace, true, r->Maximized};
    return {r->FrameWith(RecordBorders(*r, window)), false, r->Maximized};
  }
  const QRect screen = ScreenAreaOf(P.Window);
  const QSize extra = FrameExtraOf(window);
  const QSize least = LeastImageWindow + extra;
  if (ToolWindowPlacedByUser(window))
    return {KeepOnScreen(WindowRecordOf(window).Frame(), screen, least), false, window.isMaximized()};
  // Beside the main window, clear of the tool windows standing there.
  const QRect main = MainFrame();
  const QRect area = ToolWindowArea(screen, main, least);
  if (!area.isEmpty()) {
    const bool right = area.left() == main.right() + 1;
    const QRect spot = FreePlaceInArea(area, OtherFrames(nullptr), area.size(), least, !right);
    if (!spot.isEmpty()) return {spot, false, false};
  }
  return {picturePlace, true, false};
}

void TToolWindowDocks::ShowImageWindow(QWidget& window, const TImageWindowPlan& plan) {
  if (FImageWindow != &window) {
    if (FImageWindow) FImageWindow->removeEventFilter(this);
    FImageWindow = &window;
    window.installEventFilter(this);
  }
  // Shown before the main window, the window system would stack it under
  // the main window, a window of its own: it shows once the main window
  // has.
  if (!WindowShown()) {
    FImageWaiting = plan;
    return;
  }
  FImageWaiting.reset();
  BelongsToMainWindow(window);
  const TPlacingNow placing(FPlacing);
  const QRect frame = plan.Frame.isEmpty() ? QRect() : PlaceWindowFrame(window, plan.Frame);
  if (plan.Maximized) MaximizeOnceFramed(window);
  window.show();
  window.raise();
  Placed(FImage.Placing, window, frame);
}

bool TToolWindowDocks::ImageWindowWaiting() const {
  // Only while it holds the picture: taken back before the main window
  // showed, it no longer waits.
  const QWidget* panel = P.ImagePanel();
  return FImageWaiting && FImageWindow && panel && panel->window() == FImageWindow;
}

void TToolWindowDocks::ShowWaitingImageWindow() {
  if (!ImageWindowWaiting()) return;
  TImageWindowPlan plan = *FImageWaiting;
  // Over the place the main window keeps for it, as that stands now.
  if (FImagePlace) plan.Frame = ScreenRectOf(*FImagePlace);
  ShowImageWindow(*FImageWindow, plan);
}

void TToolWindowDocks::KeepImageWindowOver(QWidget& window, QWidget& place, std::function<void()> released) {
  ReleaseImageWindow();
  FImagePlace = &place;
  FImageReleased = std::move(released);
  place.installEventFilter(this);
  // The place's bounds are known once the window has laid itself out.
  place.show();
  LayOut(P.Window);
  if (FImageWindow == &window) PlaceImageWindow();
}

void TToolWindowDocks::ReleaseImageWindow() {
  if (FImagePlace) FImagePlace->removeEventFilter(this);
  FImagePlace = nullptr;
  FImageReleased = nullptr;
}

void TToolWindowDocks::PictureLeaving() {
  // With no picture place the tools already share the window's room.
  if (!P.Window.centralWidget()) return;
  LayOut(P.Window);
  FBesidePicture = PlacesBesidePicture();
}

std::vector<TDockedPlace> TToolWindowDocks::PlacesBesidePicture() const {
  std::vector<TDockedPlace> places;
  // A dock behind another's tab is laid out of sight, at a size of no
  // account: the tab in front holds the place, and the place's size is
  // each one's (the one in front may be closed by then).
  for (QDockWidget* d : P.Window.findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
    if (d != P.Pages && d->isVisible() && !d->isFloating() && P.Window.rect().intersects(d->geometry()) &&
        !d->objectName().isEmpty()) {
      const int32_t area = int32_t(P.Window.dockWidgetArea(d));
      places.push_back({d->objectName(), area, d->size()});
      for (const QDockWidget* behind : P.Window.tabifiedDockWidgets(d))
        if (!behind->objectName().isEmpty()) places.push_back({behind->objectName(), area, d->size()});
    }
  return places;
}

bool TToolWindowDocks::PictureElsewhere() const {
  const QWidget* panel = P.ImagePanel();
  return panel && panel->window() != &P.Window;
}

// The sizes the places docked beside the picture take: a column's width
// across the window, a band's height along it.
struct TToolWindowDocks::TPlaceSizes {
  QList<QDockWidget*> Across, Along;
  QList<int> Widths, Heights;

  void Add(QDockWidget* dock, int area, const QSize& size) {
    if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) {
      Across.push_back(dock);
      Widths.push_back(size.width());
    } else {
      Along.push_back(dock);
      Heights.push_back(size.height());
    }
  }
  void Apply(QMainWindow& window) const {
    if (!Across.isEmpty()) window.resizeDocks(Across, Widths, Qt::Horizontal);
    if (!Along.isEmpty()) window.resizeDocks(Along, Heights, Qt::Vertical);
    LayOut(window);
  }
};

void TToolWindowDocks::PictureBack() {
  LayOut(P.Window);
  TPlaceSizes sizes;
  const std::vector<TDockedPlace> before = std::exchange(FBesidePicture, {});
  for (const TDockedPlace& p : before) {
    QDockWidget* dock = P.Window.findChild<QDockWidget*>(p.Dock, Qt::FindDirectChildrenOnly);
    // (The tab in front sizes the place it shares.)
    if (dock && dock->isVisible() && Docked(*dock, p.Area) && InFront(*dock))
      sizes.Add(dock, p.Area, p.Size);
  }
  if (before.empty()) FirstPlacesBesidePicture(sizes);
  const TPlacingNow placing(FPlacing);
  sizes.Apply(P.Window);
  // A tool window behind another's tab was last laid out in the room it had
  // without the picture, and its least size is still that room's (the
  // analyzer's pages stacked in a narrow column are taller): each is laid
  // out once in its place as it now stands before the places take their
  // sizes, the tab in front back in front.
  bool behind = false;
  for (QDockWidget* dock : sizes.Across + sizes.Along)
    for (QDockWidget* other : InFront(*dock) ? P.Window.tabifiedDockWidgets(dock) : QList<QDockWidget*>())
      if (other->isVisible() && !InFront(*other)) {
        behind = true;
        other->raise();
        LayOut(P.Window);
        dock->raise();
      }
  if (behind) sizes.Apply(P.Window);
}

void TToolWindowDocks::FirstPlacesBesidePicture(TPlaceSizes& sizes) const {
  const TTool none;
  const TDockRoom room = Room(none);
  int width = room.ColumnWidth;
  for (const auto& t : FTools) {
    QDockWidget& dock = *t->Dock;
    if (dock.isVisible() && Docked(dock, Qt::RightDockWidgetArea)) width = std::max(width, LeastContent(*t).width());
    if (dock.isVisible() && Docked(dock, Qt::BottomDockWidgetArea))
      if (const int most = BandHeightKeepingHalf(room, dock.width()); most > 0 && dock.height() > most)
        sizes.Add(&dock, Qt::BottomDockWidgetArea,
                  QSize(0, std::max(most, LeastContent(*t).height() + Chrome(*t).height())));
  }
  if (P.Column && P.Column->isVisible() && !P.Column->isFloating() && width > 0)
    sizes.Add(P.Column, Qt::RightDockWidgetArea, QSize(width, 0));
}

void TToolWindowDocks::PlaceImageWindow() {
  if (!FImageWindow || !FImagePlace || !FImageWindow->isVisible()) return;
  // Maximised or minimised, the window system has it; its own frame goes
  // over the place once it is given back.
  if (FImageWindow->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  const QRect place = ScreenRectOf(*FImagePlace);
  if (place.isEmpty()) return;
  const TPlacingNow placing(FPlacing);
  Placed(FImage.Placing, *FImageWindow, PlaceWindowFrame(*FImageWindow, place));
}
