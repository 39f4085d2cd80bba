#include "controls/ToolWindowPlacement.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

#include "controls/RegistryControls.h"

namespace {

constexpr const char* kPlacedByUserProperty = "ToolWindowPlacedByUser";
constexpr const char* kPreviewDialogProperty = "PreviewDialog";
constexpr const char* kWatchName = "ToolWindowWatch";

// The smallest frame a tool window is given when it names no minimum.
constexpr QSize kLeastTool(240, 160);

// The second look at a window just shown, once its frame is drawn.
constexpr const char* kCheckingProperty = "ToolWindowFrameCheck";

// A window the window system shifts by its frame has not been moved.
constexpr int kUserMoveTolerance = 12;

TToolWindowHost* HostOfMain(const QMainWindow& main) {
  return dynamic_cast<TToolWindowHost*>(main.findChild<QObject*>(ToolWindowHostName, Qt::FindDirectChildrenOnly));
}

TToolWindowHost* HostOf(const QWidget& tool) {
  auto* main = qobject_cast<QMainWindow*>(tool.parentWidget());
  return main ? HostOfMain(*main) : nullptr;
}

int64_t Covered(const QRect& frame, const QRect& picture) {
  const QRect i = frame.intersected(picture);
  return i.isEmpty() ? 0 : int64_t(i.width()) * i.height();
}

bool Differs(const QRect& a, const QRect& b) {
  return MovedByUser(a.topLeft(), b.topLeft()) || std::abs(a.width() - b.width()) > kUserMoveTolerance ||
         std::abs(a.height() - b.height()) > kUserMoveTolerance;
}

// Tells the user's moves and sizes of a placed tool window from the
// program's: the program's own come as plain events, the window system's
// answers to them soon after; a move the window system reports later, to
// where the program did not put the window, is the user's. A window hidden
// by the program or the user gives back the room it was given.
class TToolWindowWatch : public QObject {
public:
  explicit TToolWindowWatch(QWidget& tool) : QObject(&tool), FTool(tool) {
    setObjectName(kWatchName);
    tool.installEventFilter(this);
  }

  void Placed(bool docked) {
    FExpected = FTool.geometry();
    FPlacingUntil = QDateTime::currentMSecsSinceEpoch() + WindowPlacingMs;
    FDocked = docked;
  }
  bool Docked() const { return FDocked; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &FTool) return false;
    const QEvent::Type type = event->type();
    if ((type == QEvent::Move || type == QEvent::Resize) && FTool.isVisible()) {
      const bool answer = !event->spontaneous() || QDateTime::currentMSecsSinceEpoch() < FPlacingUntil;
      if (!answer && Differs(FTool.geometry(), FExpected)) {
        SetToolWindowPlacedByUser(FTool, true);
        GiveRoomBack();
      }
      FExpected = FTool.geometry();
    } else if (type == QEvent::Hide && !event->spontaneous()) {
      // Hidden with its main window (minimised) it keeps its room.
      GiveRoomBack();
    }
    return false;
  }

private:
  void GiveRoomBack() {
    if (!FDocked) return;
    FDocked = false;
    if (TToolWindowHost* host = HostOf(FTool)) host->FreeRoom(FTool);
  }

  QWidget& FTool;
  QRect FExpected;
  qint64 FPlacingUntil = 0;
  bool FDocked = false;
};

// The frames of the main window's other tool windows that show.
std::vector<QRect> OtherToolWindows(const QWidget& tool) {
  std::vector<QRect> frames;
  if (const QWidget* main = tool.parentWidget())
    for (const QWidget* other : main->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (other != &tool && other->isWindow() && other->windowType() == Qt::Tool && other->isVisible())
        frames.push_back(other->frameGeometry());
  return frames;
}

TToolWindowWatch& WatchOf(QWidget& tool) {
  if (auto* watch = tool.findChild<TToolWindowWatch*>(kWatchName, Qt::FindDirectChildrenOnly)) return *watch;
  return *new TToolWindowWatch(tool);
}

}  // namespace

QRect ScreenAreaOf(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect screen = ScreenAreaFor(frame);
  return NoWindowSystem() || screen.isEmpty() ? screen.united(frame) : screen;
}

QSize FrameExtraOf(const QWidget& window) {
  const QMargins m = WindowFrameMargins(&window);
  return {m.left() + m.right(), m.top() + m.bottom()};
}

bool MovedByUser(const QPoint& at, const QPoint& expected) {
  return std::abs(at.x() - expected.x()) > kUserMoveTolerance || std::abs(at.y() - expected.y()) > kUserMoveTolerance;
}

QRect ToolWindowArea(const QRect& screen, const QRect& work, const QSize& least) {
  const QRect right(work.right() + 1, screen.top(), screen.right() - work.right(), screen.height());
  const QRect left(screen.left(), screen.top(), work.left() - screen.left(), screen.height());
  const auto holds = [&](const QRect& r) { return r.width() >= least.width() && r.height() >= least.height(); };
  if (holds(right)) return right;
  if (holds(left)) return left;
  return {};
}

QRect FreeSideArea(const QRect& picture, const QRect& inUse, const std::vector<QRect>& taken, const QSize& wanted) {
  const QRect used = inUse.intersected(picture);
  std::vector<QRect> free;
  if (used.isEmpty()) {
    free.push_back(picture);
  } else {
    free = {QRect(picture.left(), picture.top(), picture.width(), used.top() - picture.top()),
            QRect(picture.left(), used.bottom() + 1, picture.width(), picture.bottom() - used.bottom()),
            QRect(picture.left(), picture.top(), used.left() - picture.left(), picture.height()),
            QRect(used.right() + 1, picture.top(), picture.right() - used.right(), picture.height())};
  }
  // What another window takes out of a free part leaves the largest
  // rectangles on its four sides.
  for (const QRect& t : taken) {
    std::vector<QRect> left;
    for (const QRect& f : free) {
      const QRect i = f.intersected(t);
      if (i.isEmpty()) {
        left.push_back(f);
        continue;
      }
      left.push_back(QRect(f.left(), f.top(), i.left() - f.left(), f.height()));
      left.push_back(QRect(i.right() + 1, f.top(), f.right() - i.right(), f.height()));
      left.push_back(QRect(f.left(), f.top(), f.width(), i.top() - f.top()));
      left.push_back(QRect(f.left(), i.bottom() + 1, f.width(), f.bottom() - i.bottom()));
    }
    free = std::move(left);
  }
  QRect best;
  for (const QRect& f : free) {
    if (f.width() < wanted.width() || f.height() < wanted.height()) continue;
    if (best.isEmpty() || int64_t(f.width()) * f.height() > int64_t(best.width()) * best.height()) best = f;
  }
  return best;
}

QRect ToolWindowFrame(const QRect& frame, const QRect& area, const QSize& least, bool alignRight) {
  const int w = std::max(std::min(frame.width(), area.width()), std::min(least.width(), area.width()));
  const int h = std::max(std::min(frame.height(), area.height()), std::min(least.height(), area.height()));
  return {alignRight ? area.right() - w + 1 : area.left(), area.top(), w, h};
}

bool ToolWindowPlacedByProgram(const QWidget& tool) {
  return !ToolWindowPlacedByUser(tool) && tool.findChild<QObject*>(kWatchName, Qt::FindDirectChildrenOnly);
}

bool ToolWindowPlacedByUser(const QWidget& tool) { return tool.property(kPlacedByUserProperty).toBool(); }

void SetToolWindowPlacedByUser(QWidget& tool, bool byUser) { tool.setProperty(kPlacedByUserProperty, byUser); }

namespace {

// Again: the second look, once the window shows.
void PlaceTool(QWidget& tool, bool again) {
  auto* main = qobject_cast<QMainWindow*>(tool.parentWidget());
  if (!main || !main->isVisible() || !tool.isWindow()) return;
  TToolWindowHost* host = HostOf(tool);
  TToolWindowWatch& watch = WatchOf(tool);
  const QRect mainFrame = main->frameGeometry();
  const QRect screen = ScreenAreaOf(*main);
  const QMargins m = WindowFrameMargins(&tool);
  const QSize frameExtra = FrameExtraOf(tool);
  const QSize least = tool.minimumSize().expandedTo(kLeastTool) + frameExtra;
  // A shown window whose frame the window system does not tell of has it
  // around its inside all the same, as large as the estimate says.
  const bool untoldFrame = again && !NoWindowSystem() && tool.frameGeometry() == tool.geometry();
  const QPoint corner =
      untoldFrame ? tool.geometry().topLeft() - QPoint(m.left(), m.top()) : tool.frameGeometry().topLeft();
  const QRect frame(corner, tool.size() + frameExtra);

  QRect placed;
  bool docked = false;
  if (ToolWindowPlacedByUser(tool)) {
    // Where the user put it, only brought back onto the screen.
    placed = KeepOnScreen(frame, screen, least);
  } else {
    const QRect work = host ? host->WorkFrame() : mainFrame;
    QRect area = ToolWindowArea(screen, work, least);
    bool alignRight = area.left() != work.right() + 1;
    // A free side of the picture only where it holds the window whole.
    const QSize wanted = frame.size().boundedTo(screen.size()).expandedTo(least);
    // A window in the room stays there while the screen has no room beside:
    // the side it would leave the room for is the picture's own.
    if (area.isEmpty() && host && !watch.Docked()) {
      area = FreeSideArea(host->PictureArea().intersected(screen), host->PictureInUse(), OtherToolWindows(tool), wanted);
      alignRight = true;
    }
    if (area.isEmpty() && host) {
      area = host->MakeRoom(tool, wanted);
      docked = !area.isEmpty();
    }
    if (!docked && watch.Docked() && host) host->FreeRoom(tool);
    // A main window that makes no room: the screen's right edge.
    if (area.isEmpty()) area = screen;
    if (auto* sized = dynamic_cast<TContentSizedToolWindow*>(&tool)) sized->FitToRoom(area.size() - frameExtra);
    const QRect grown(frame.topLeft(), tool.size() + frameExtra);
    // Docked, it fills its room as a panel of the window would.
    placed = docked ? area : ToolWindowFrame(grown, area, least, alignRight);
  }
  const QSize inside(std::max(placed.width() - frameExtra.width(), 1), std::max(placed.height() - frameExtra.height(), 1));
  if (placed != QRect(frame.topLeft(), tool.size() + frameExtra) || !again) {
    if (untoldFrame) {
      // Placed by its inside: moving a window places its frame only where
      // the frame is known.
      tool.setGeometry(QRect(placed.topLeft() + QPoint(m.left(), m.top()), inside));
    } else {
      tool.resize(inside);
      tool.move(placed.topLeft());
    }
  }
  watch.Placed(docked);
  // The window system draws the frame once the window shows: its true
  // margins may move the frame off the area, and the window is placed again.
  if (!NoWindowSystem() && !tool.property(kCheckingProperty).toBool()) {
    tool.setProperty(kCheckingProperty, true);
    QPointer<QWidget> guarded(&tool);
    QTimer::singleShot(WindowFrameSettleMs, &tool, [guarded] {
      if (!guarded) return;
      if (guarded->isVisible()) PlaceTool(*guarded, true);
      guarded->setProperty(kCheckingProperty, false);
    });
  }
}

}  // namespace

void PlaceToolWindow(QWidget& tool) { PlaceTool(tool, false); }

QRect PreviewDialogFrame(const QRect& screen, const QRect& work, const QRect& picture, const QRect& frame) {
  if (picture.isEmpty() || screen.isEmpty()) return frame;
  const QSize size = frame.size().boundedTo(screen.size());
  const QRect beside = ToolWindowArea(screen, work, size);
  if (!beside.isEmpty()) {
    const bool right = beside.left() == work.right() + 1;
    const int left = right ? beside.left() : beside.right() - size.width() + 1;
    return KeepOnScreen(QRect(QPoint(left, work.top()), size), beside, size);
  }
  // Each side of the picture in turn, kept on the screen; the first that
  // hides the least of it wins, and the place it stands only when none
  // hides less.
  const QRect candidates[] = {
      QRect(QPoint(picture.left() - size.width(), frame.top()), size),
      QRect(QPoint(picture.right() + 1, frame.top()), size),
      QRect(QPoint(frame.left(), picture.bottom() + 1), size),
      QRect(QPoint(frame.left(), picture.top() - size.height()), size),
  };
  QRect best = KeepOnScreen(frame, screen, size);
  int64_t least = Covered(best, picture);
  for (const QRect& c : candidates) {
    const QRect kept = KeepOnScreen(c, screen, size);
    const int64_t covered = Covered(kept, picture);
    if (covered < least) best = kept, least = covered;
  }
  return best;
}

void MarkPreviewDialog(QWidget& dialog) { dialog.setProperty(kPreviewDialogProperty, true); }

bool IsPreviewDialog(const QWidget& dialog) { return dialog.property(kPreviewDialogProperty).toBool(); }

void PlacePreviewDialog(QWidget& dialog) {
  if (!dialog.isWindow()) return;
  // The main window it belongs to, or the program's one when it has no owner.
  QMainWindow* main = dialog.parentWidget() ? qobject_cast<QMainWindow*>(dialog.parentWidget()->window()) : nullptr;
  if (!main)
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMainWindow*>(w); m && m->isVisible() && HostOfMain(*m)) main = m;
  TToolWindowHost* host = main && main->isVisible() ? HostOfMain(*main) : nullptr;
  if (!host) return;
  const QMargins m = WindowFrameMargins(&dialog);
  QRect frame(dialog.geometry().topLeft() - QPoint(m.left(), m.top()), dialog.size() + FrameExtraOf(dialog));
  // Not placed yet, a dialog would open centred over the main window.
  if (!dialog.testAttribute(Qt::WA_Moved)) frame.moveCenter(main->frameGeometry().center());
  const QRect placed = PreviewDialogFrame(ScreenAreaOf(*main), host->WorkFrame(), host->PictureInUse(), frame);
  if (placed.topLeft() != frame.topLeft()) dialog.move(placed.topLeft());
}
