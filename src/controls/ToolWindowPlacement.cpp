#include "controls/ToolWindowPlacement.h"

#include <QApplication>
#include <QMainWindow>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "controls/WindowRecord.h"

namespace {

constexpr const char* kPlacedByUserProperty = "ToolWindowPlacedByUser";
constexpr const char* kPreviewDialogProperty = "PreviewDialog";

// At a scale above 1 the window system answers in its device pixels: a
// place it reports back may be a logical pixel off the one asked for.
constexpr int kRoundingTolerance = 1;

// Placed again after a late answer to an earlier ask, at most this often for
// one ask.
constexpr int32_t kMostAsksAgain = 3;

bool Near(const QPoint& a, const QPoint& b) {
  return std::abs(a.x() - b.x()) <= kRoundingTolerance && std::abs(a.y() - b.y()) <= kRoundingTolerance;
}

bool NearSize(const QSize& a, const QSize& b) {
  return std::abs(a.width() - b.width()) <= kRoundingTolerance && std::abs(a.height() - b.height()) <= kRoundingTolerance;
}

TToolWindowHost* HostOfMain(const QMainWindow& main) {
  return dynamic_cast<TToolWindowHost*>(main.findChild<QObject*>(ToolWindowHostName, Qt::FindDirectChildrenOnly));
}

int64_t Covered(const QRect& frame, const QRect& picture) {
  const QRect i = frame.intersected(picture);
  return i.isEmpty() ? 0 : int64_t(i.width()) * i.height();
}

int64_t AreaOf(const QSize& s) { return s.isEmpty() ? 0 : int64_t(s.width()) * s.height(); }

// The area the photo shows in the room with no tool window docked.
int64_t ShownWithNoToolDocked(const TDockRoom& room) {
  TDockRoom alone = room;
  alone.InColumn.clear();
  alone.InBand.clear();
  return ShownPictureArea(DockRoomView(alone), room.Photo);
}

struct TDockCandidate {
  TDockChoice Choice;
  TDockRoom After;
};

// A column no wider than a third of the room, unless the window needs more;
// half of it when the picture has a window of its own.
int32_t ColumnMostWidth(const TDockRoom& room) {
  return std::max(room.ColumnWidth, room.Workspace.width() / (room.PictureElsewhere ? 2 : 3));
}

// The column's height under its panel and the tool windows there.
int32_t ColumnFreeHeight(const TDockRoom& room) {
  int32_t free = room.Workspace.height() - room.ColumnPanelHeight - room.Edge;
  for (const QSize& s : room.InColumn) free -= s.height() + room.Edge;
  return free;
}

// In the column: under the tool windows there where the height holds it,
// else as a tab of the last of them.
bool ColumnCandidate(const TDockRoom& room, const TDockSizer& wants, TDockCandidate& out) {
  const int32_t free = ColumnFreeHeight(room);
  const int32_t mostWidth = ColumnMostWidth(room);
  out.After = room;
  if (free > 0) {
    const QSize size = wants(QSize(mostWidth, free));
    if (size.height() <= free) {
      out.Choice = {TDockPlace::Column, false, size};
      out.After.InColumn.push_back(size);
      return true;
    }
  }
  if (room.InColumn.empty()) return false;
  const QSize size = wants(QSize(mostWidth, room.InColumn.back().height()));
  if (size.height() > room.InColumn.back().height()) return false;
  out.Choice = {TDockPlace::Column, true, size};
  out.After.InColumn.back() = out.After.InColumn.back().expandedTo(size);
  return true;
}

// In the band: beside the tool windows there where the width holds it, else
// as a tab of the last of them.
bool BandCandidate(const TDockRoom& room, const TDockSizer& wants, TDockCandidate& out) {
  int32_t free = DockRoomView(room).width();
  for (const QSize& s : room.InBand) free -= s.width() + room.Edge;
  out.After = room;
  int32_t mostHeight = free > 0 ? BandHeightKeepingHalf(room, free) : 0;
  if (free > 0 && mostHeight > 0) {
    const QSize size = wants(QSize(free, mostHeight));
    if (size.width() <= free && size.height() <= mostHeight) {
      out.Choice = {TDockPlace::Band, false, size};
      out.After.InBand.push_back(size);
      return true;
    }
  }
  if (room.InBand.empty()) return false;
  TDockRoom others = room;
  others.InBand.pop_back();
  mostHeight = std::max(BandHeightKeepingHalf(others, room.InBand.back().width()), room.InBand.back().height());
  const QSize size = wants(QSize(room.InBand.back().width(), mostHeight));
  if (size.width() > room.InBand.back().width() || size.height() > mostHeight) return false;
  out.Choice = {TDockPlace::Band, true, size};
  out.After.InBand.back() = out.After.InBand.back().expandedTo(size);
  return true;
}

}  // namespace

QRect ScreenAreaOf(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect screen = ScreenAreaFor(frame);
  return NoWindowSystem() || screen.isEmpty() ? screen.united(frame) : screen;
}

QSize FrameExtraOf(const QWidget& window) {
  const QMargins m = WindowFrameMargins(window);
  return {m.left() + m.right(), m.top() + m.bottom()};
}

QRect ScreenRectOf(const QWidget& widget) { return {widget.mapToGlobal(QPoint(0, 0)), widget.size()}; }

void StartPlacing(TWindowPlacing& placing, const QRect& inside, const QPoint& frame) {
  if (inside != placing.Asked.Inside || frame != placing.Asked.Frame) {
    if (placing.Asked.Inside.isValid()) {
      std::move_backward(std::begin(placing.Earlier), std::end(placing.Earlier) - 1, std::end(placing.Earlier));
      placing.Earlier[0] = placing.Asked;
    }
    placing.Asked = {inside, frame};
    placing.AskedAgain = 0;
  } else if (placing.AskAgain) {
    ++placing.AskedAgain;
  }
  placing.Inside = inside;
  placing.Frame = frame;
  placing.Answered = false;
  placing.AskAgain = false;
}

bool PlacingChangedByUser(TWindowPlacing& placing, const QRect& inside, const QPoint& frame, bool framed,
                          bool spontaneous) {
  const auto at = [&](const TWindowAsk& ask) {
    return Near(inside.topLeft(), ask.Inside.topLeft()) || Near(inside.topLeft(), ask.Frame) ||
           Near(frame, ask.Inside.topLeft()) || Near(frame, ask.Frame);
  };
  // Where it stood: a report that keeps its inside or its frame there moved
  // no window (the window system drew or redrew its frame around it).
  bool placed = Near(inside.topLeft(), placing.Inside.topLeft()) || Near(frame, placing.Frame) ||
                (!placing.Answered && at(placing.Asked));
  // An earlier ask's answer: until the last is answered, its corner or its
  // size (they come apart); after, its size, where the window stood or at
  // its corner.
  bool earlierSize = false;
  for (const TWindowAsk& ask : placing.Earlier) {
    if (!ask.Inside.isValid()) continue;
    const bool sizeOf = NearSize(inside.size(), ask.Inside.size()) && !NearSize(inside.size(), placing.Asked.Inside.size());
    if (!placing.Answered) {
      placed = placed || at(ask);
      earlierSize = earlierSize || sizeOf;
    } else if (sizeOf && (placed || at(ask))) {
      placed = earlierSize = true;
    }
  }
  const bool sized = spontaneous && !NearSize(inside.size(), placing.Inside.size()) && !earlierSize &&
                     (placing.Answered || !NearSize(inside.size(), placing.Asked.Inside.size()));
  if (!placed || sized) return true;
  placing.Inside = inside;
  placing.Frame = frame;
  placing.AskAgain = placing.AskAgain || (earlierSize && placing.AskedAgain < kMostAsksAgain);
  // A report at the size asked before is still the answer to that ask (the
  // window system reports its move and its size apart), wherever the window
  // believes it stands.
  if (framed && Near(frame, placing.Asked.Frame) && !earlierSize) placing.Answered = true;
  return false;
}

QRect ToolWindowArea(const QRect& screen, const QRect& work, const QSize& least) {
  const QRect right(work.right() + 1, screen.top(), screen.right() - work.right(), screen.height());
  const QRect left(screen.left(), screen.top(), work.left() - screen.left(), screen.height());
  const auto holds = [&](const QRect& r) { return r.width() >= least.width() && r.height() >= least.height(); };
  if (holds(right)) return right;
  if (holds(left)) return left;
  return {};
}

QRect FreePlaceInArea(const QRect& area, const std::vector<QRect>& taken, const QSize& wanted, const QSize& least,
                      bool alignRight) {
  const int w = std::min(std::max(wanted.width(), least.width()), area.width());
  if (w < least.width() || area.height() < least.height()) return {};
  const int left = alignRight ? area.right() - w + 1 : area.left();
  // The frames in the way, top to bottom; a place is the gap above each.
  std::vector<QRect> inWay;
  for (const QRect& t : taken)
    if (t.intersects(QRect(left, area.top(), w, area.height()))) inWay.push_back(t);
  std::sort(inWay.begin(), inWay.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
  int top = area.top();
  inWay.push_back(QRect(left, area.bottom() + 1, w, 1));
  for (const QRect& t : inWay) {
    const int room = t.top() - top;
    if (room >= least.height()) return {left, top, w, std::min(std::max(wanted.height(), least.height()), room)};
    top = std::max(top, t.bottom() + 1);
  }
  return {};
}

int64_t ShownPictureArea(const QSize& view, const QSize& photo) {
  if (view.isEmpty()) return 0;
  if (photo.isEmpty()) return AreaOf(view);
  // The photo's sides in the view, in 64 bits: one of them fills the view.
  const int64_t byWidth = int64_t(view.width()) * photo.height();
  const int64_t byHeight = int64_t(view.height()) * photo.width();
  if (byWidth <= byHeight) return int64_t(view.width()) * (byWidth / photo.width());
  return int64_t(view.height()) * (byHeight / photo.height());
}

QSize DockRoomView(const TDockRoom& room) {
  int32_t column = room.ColumnWidth, band = 0;
  for (const QSize& s : room.InColumn) column = std::max(column, s.width());
  for (const QSize& s : room.InBand) band = std::max(band, s.height());
  const int32_t w = room.Workspace.width() - (column > 0 ? column + room.Edge : 0);
  const int32_t h = room.Workspace.height() - (band > 0 ? band + room.Edge : 0) - room.BarHeight;
  return {std::max(w, 0), std::max(h, 0)};
}

int32_t BandHeightKeepingHalf(const TDockRoom& room, int32_t width) {
  const int64_t whole = ShownWithNoToolDocked(room);
  TDockRoom with = room;
  with.InBand.push_back(QSize(width, 0));
  const auto keeps = [&](int32_t height) {
    with.InBand.back().setHeight(height);
    return 2 * ShownPictureArea(DockRoomView(with), room.Photo) >= whole;
  };
  // The photo's share shrinks as the band grows: the highest that keeps it.
  int32_t low = 0, high = room.Workspace.height() / BandHeightDivisor;
  if (high <= 0 || !keeps(1)) return 0;
  if (keeps(high)) return high;
  while (high - low > 1) {
    const int32_t mid = low + (high - low) / 2;
    (keeps(mid) ? low : high) = mid;
  }
  return low;
}

TDockChoice ChooseDockPlace(const TDockRoom& room, const TDockSizer& wants) {
  if (room.PictureElsewhere) {
    TDockCandidate c;
    if (ColumnCandidate(room, wants, c)) return c.Choice;
    // No room under the others, nor as large a tab: the last one's tab all
    // the same, or the column's rest when it holds none.
    const int32_t mostWidth = ColumnMostWidth(room);
    if (!room.InColumn.empty())
      return {TDockPlace::Column, true, wants(QSize(mostWidth, room.InColumn.back().height()))};
    return {TDockPlace::Column, false, wants(QSize(mostWidth, std::max(ColumnFreeHeight(room), 1)))};
  }
  const int64_t whole = ShownWithNoToolDocked(room);
  std::vector<TDockCandidate> candidates;
  // The band first: it wins where the two tie.
  for (const auto candidate : {BandCandidate, ColumnCandidate}) {
    TDockCandidate c;
    if (candidate(room, wants, c)) candidates.push_back(std::move(c));
  }
  const TDockCandidate* best = nullptr;
  int64_t bestShown = -1, bestView = -1;
  for (const TDockCandidate& c : candidates) {
    const QSize view = DockRoomView(c.After);
    const int64_t shown = ShownPictureArea(view, room.Photo), viewArea = AreaOf(view);
    if (shown > bestShown || (shown == bestShown && viewArea > bestView)) best = &c, bestShown = shown, bestView = viewArea;
  }
  if (!best || bestShown * 2 < whole) return {TDockPlace::OverPages, false, {}};
  return best->Choice;
}

bool ToolWindowPlacedByUser(const QWidget& tool) { return tool.property(kPlacedByUserProperty).toBool(); }

void SetToolWindowPlacedByUser(QWidget& tool, bool byUser) { tool.setProperty(kPlacedByUserProperty, byUser); }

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
  const QMargins m = WindowFrameMargins(dialog);
  QRect frame(dialog.geometry().topLeft() - QPoint(m.left(), m.top()), dialog.size() + FrameExtraOf(dialog));
  // Not placed yet, a dialog would open centred over the main window.
  if (!dialog.testAttribute(Qt::WA_Moved)) frame.moveCenter(main->frameGeometry().center());
  const QRect placed = PreviewDialogFrame(ScreenAreaOf(*main), host->WorkFrame(), host->PictureInUse(), frame);
  if (placed.topLeft() != frame.topLeft()) PlaceWindowFrame(dialog, QRect(placed.topLeft(), frame.size()), m);
}
