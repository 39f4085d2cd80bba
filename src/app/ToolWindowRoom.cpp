#include "app/ToolWindowRoom.h"

#include <QDateTime>
#include <QDockWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QMainWindow>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <utility>

#include "app/pages/WindowLayout.h"
#include "controls/ImageWithZoom.h"
#include "controls/RegistryControls.h"
#include "controls/ViewZoom.h"

namespace {

// A tool window in the room takes at most this share of the picture's
// width, unless its smallest frame needs more: the picture stays the
// larger part.
constexpr int32_t RoomShareDivisor = 2;
// Below that share a tool window still gets this much of the width it
// asks for: the analyzer's panels show their figures whole from this width
// on, its scroll bar beside them.
constexpr int32_t RoomLeastWidth = 400;
// The smallest frame of the separate image window beside the main window.
constexpr QSize LeastImageWindow(400, 300);

QRect GlobalRect(const QWidget& w) { return {w.mapToGlobal(QPoint(0, 0)), w.size()}; }

qint64 Now() { return QDateTime::currentMSecsSinceEpoch(); }

// The window's frame exactly at Frame, its inside within: the picture's
// place lies on the window's screen already.
void PlaceFrame(QWidget& window, const QRect& frame) {
  const QMargins m = WindowFrameMargins(&window);
  window.resize(std::max(frame.width() - m.left() - m.right(), 1), std::max(frame.height() - m.top() - m.bottom(), 1));
  window.move(frame.topLeft());
}

}  // namespace

TToolWindowRoom::TToolWindowRoom(TToolWindowRoomParts parts) : QObject(&parts.Window), P(std::move(parts)) {
  setObjectName(ToolWindowHostName);
  FDock = new QDockWidget(&P.Window);
  FDock->setObjectName("ToolWindowRoomDock");
  // No title, no buttons: the tool windows in it carry their own.
  auto* noTitle = new QWidget(FDock);
  (new QHBoxLayout(noTitle))->setContentsMargins(0, 0, 0, 0);
  FDock->setTitleBarWidget(noTitle);
  FDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  FSpace = new QWidget(FDock);
  FSpace->setObjectName("ToolWindowRoom");
  FDock->setWidget(FSpace);
  P.Window.addDockWidget(Qt::RightDockWidgetArea, FDock);
  if (P.Beside) P.Window.splitDockWidget(FDock, P.Beside, Qt::Horizontal);
  FDock->hide();
  FSpace->installEventFilter(this);
  P.Window.installEventFilter(this);
}

// ---- what the placement asks ----

QRect TToolWindowRoom::WorkFrame() const {
  QRect work = P.Window.frameGeometry();
  if (QWidget* panel = P.ImagePanel ? P.ImagePanel() : nullptr)
    if (QWidget* other = panel->window(); other != &P.Window && other->isVisible()) work = work.united(other->frameGeometry());
  return work;
}

QRect TToolWindowRoom::PictureArea() const {
  QWidget* panel = P.ImagePanel ? P.ImagePanel() : nullptr;
  if (!panel || panel->window() != &P.Window || !panel->isVisible()) return {};
  QRect area = GlobalRect(*panel);
  // The room stands right of it, even before the window has laid the
  // picture out narrower.
  if (const QRect room = RoomRect(); !room.isEmpty()) area.setRight(std::min(area.right(), room.left() - Edge() - 1));
  return area;
}

QRect TToolWindowRoom::PictureInUse() const {
  const QRect area = PictureArea();
  if (area.isEmpty()) return {};
  QRect used;
  if (QWidget* bar = P.PictureBar ? P.PictureBar() : nullptr; bar && bar->isVisible()) used = GlobalRect(*bar);
  TImageWithZoom* view = P.View ? P.View() : nullptr;
  if (!view || !view->isVisible()) return used;
  // Without a picture yet, the one to come takes all of it.
  const QRect shown = ViewZoomIsEmpty(view->MainView) ? view->rect() : view->PictureShownRect();
  if (!shown.isEmpty()) used = used.united(shown.translated(view->mapToGlobal(QPoint(0, 0))));
  return used;
}

QRect TToolWindowRoom::MakeRoom(QWidget& tool, const QSize& frame) {
  const auto allSlots = [this] {
    std::vector<QRect> all;
    for (QWidget* guest : Guests()) all.push_back(SlotOf(*guest));
    return all;
  };
  const std::vector<QRect> before = allSlots();
  const int32_t width = FWidth;
  // A guest keeps the size it came with: squeezed by others, it grows back
  // when they leave.
  if (std::none_of(FGuests.begin(), FGuests.end(), [&](const TGuest& g) { return g.Tool == &tool; }))
    FGuests.push_back({&tool, frame});
  Lay();
  std::vector<QRect> after = allSlots();
  after.resize(before.size());
  // The others make way, and the picture's free sides change with its width.
  if (after != before || FWidth != width) ReplaceGuestsSoon();
  return SlotOf(tool);
}

void TToolWindowRoom::FreeRoom(QWidget& tool) {
  const auto gone = std::remove_if(FGuests.begin(), FGuests.end(), [&](const TGuest& g) { return !g.Tool || g.Tool == &tool; });
  if (gone == FGuests.end()) return;
  FGuests.erase(gone, FGuests.end());
  Lay();
  ReplaceGuestsSoon();
}

std::vector<QWidget*> TToolWindowRoom::Guests() const {
  std::vector<QWidget*> guests;
  for (const TGuest& g : FGuests)
    if (g.Tool) guests.push_back(g.Tool);
  return guests;
}

// ---- the room ----

int32_t TToolWindowRoom::RoomWidth() const {
  int32_t wanted = 0, least = 0;
  for (const TGuest& g : FGuests) {
    if (!g.Tool) continue;
    wanted = std::max(wanted, g.Frame.width());
    least = std::max({least, g.Tool->minimumWidth() + FrameExtraOf(*g.Tool).width(), std::min(g.Frame.width(), RoomLeastWidth)});
  }
  // What the picture has with the room closed: the window less its other
  // panels and their edges. It keeps the least an image is ever given,
  // unless the smallest tool window needs more.
  int32_t picture = P.Window.width();
  for (const QDockWidget* dock : P.Window.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (dock != FDock && dock->isVisible() && !dock->isFloating()) picture -= dock->width() + Edge();
  const int32_t share = std::max(picture / RoomShareDivisor, least);
  return std::max({std::min({wanted, share, picture - TWindowMetrics::ImageMinWidth}), least, 1});
}

void TToolWindowRoom::Lay() {
  const bool any = std::any_of(FGuests.begin(), FGuests.end(), [](const TGuest& g) { return !g.Tool.isNull(); });
  FWidth = any ? RoomWidth() : 0;
  if (any) {
    FSpace->setFixedWidth(FWidth);
    FDock->show();
  } else {
    FDock->hide();
  }
}

int32_t TToolWindowRoom::Edge() const {
  return P.Window.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, &P.Window);
}

QRect TToolWindowRoom::RoomRect() const {
  if (FWidth <= 0) return {};
  // Where the window lays it out (it does so a moment later): left of the
  // panel it stands beside, as high as that panel, else at the window's
  // right edge under the menu bar.
  if (P.Beside && P.Beside->isVisible()) {
    const QRect beside = GlobalRect(*P.Beside);
    return {beside.left() - Edge() - FWidth, beside.top(), FWidth, beside.height()};
  }
  const QRect inside(P.Window.mapToGlobal(QPoint(0, 0)), P.Window.size());
  const int32_t top = P.Window.menuWidget() ? P.Window.menuWidget()->height() : 0;
  return {inside.right() + 1 - FWidth, inside.top() + top, FWidth, inside.height() - top};
}

QRect TToolWindowRoom::SlotOf(const QWidget& tool) const {
  const QRect room = RoomRect();
  if (room.isEmpty()) return {};
  std::vector<int32_t> heights;
  size_t index = 0;
  for (const TGuest& g : FGuests) {
    if (!g.Tool) continue;
    if (g.Tool == &tool) index = heights.size();
    // No more than the window may be high (a window whose height follows
    // what it shows).
    const int64_t most = int64_t(g.Tool->maximumHeight()) + FrameExtraOf(*g.Tool).height();
    heights.push_back(static_cast<int32_t>(std::min<int64_t>(g.Frame.height(), most)));
  }
  if (heights.empty()) return {};
  // One under the other at their own heights where the room holds them,
  // else in equal shares; the last takes what is left.
  const int32_t total = std::accumulate(heights.begin(), heights.end(), 0);
  if (total > room.height())
    std::fill(heights.begin(), heights.end(), room.height() / static_cast<int32_t>(heights.size()));
  int32_t top = room.top();
  for (size_t i = 0; i < index; ++i) top += heights[i];
  const int32_t height = index + 1 == heights.size() ? room.bottom() + 1 - top : heights[index];
  return {room.left(), top, room.width(), std::max(height, 1)};
}

void TToolWindowRoom::ReplaceGuestsSoon() {
  if (FReplacePending) return;
  FReplacePending = true;
  QTimer::singleShot(0, this, [this] {
    FReplacePending = false;
    // The guests, and the tool windows beside the window or on a free side
    // of the picture, which the room or the window has moved.
    for (QWidget* tool : P.Window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (tool->isWindow() && tool->windowType() == Qt::Tool && tool->isVisible() && ToolWindowPlacedByProgram(*tool))
        PlaceToolWindow(*tool);
    PlaceImageWindow();
  });
}

bool TToolWindowRoom::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The room or the window moved or changed size: its guests follow.
  if ((watched == FSpace && (type == QEvent::Move || type == QEvent::Resize)) ||
      (watched == &P.Window && type == QEvent::Move) ||
      (watched == FImagePlace.data() && (type == QEvent::Move || type == QEvent::Resize))) {
    ReplaceGuestsSoon();
  } else if (watched == FImageWindow.data() && type == QEvent::Move && event->spontaneous() && Now() >= FImagePlacingUntil &&
             FImageWindow->isVisible()) {
    if (MovedByUser(FImageWindow->geometry().topLeft(), FImageExpected.topLeft())) {
      SetToolWindowPlacedByUser(*FImageWindow, true);
      std::function<void()> released = std::move(FImageReleased);
      ReleaseImageWindow();
      if (released) released();
    }
  }
  return false;
}

// ---- the separate image window ----

TToolWindowRoom::TImageWindowPlan TToolWindowRoom::PlanImageWindow(const QWidget& window, const QRect& picturePlace) const {
  const QRect screen = ScreenAreaOf(P.Window);
  const QSize extra = FrameExtraOf(window);
  const QRect frame(window.frameGeometry().topLeft(), window.size() + extra);
  if (ToolWindowPlacedByUser(window)) return {KeepOnScreen(frame, screen, LeastImageWindow + extra), false};
  const QRect beside = ToolWindowArea(screen, P.Window.frameGeometry(), LeastImageWindow + extra);
  if (!beside.isEmpty()) return {beside, false};
  return {picturePlace, true};
}

void TToolWindowRoom::KeepImageWindowOver(QWidget& window, QWidget& place, std::function<void()> released) {
  ReleaseImageWindow();
  FImageWindow = &window;
  FImagePlace = &place;
  FImageReleased = std::move(released);
  window.installEventFilter(this);
  place.installEventFilter(this);
  // The place's bounds are known once the window has laid itself out.
  place.show();
  if (QLayout* layout = P.Window.layout()) layout->activate();
  PlaceImageWindow();
  // Once the window system has drawn the frame, its true size is known.
  if (!NoWindowSystem()) QTimer::singleShot(WindowFrameSettleMs, this, [this] { PlaceImageWindow(); });
}

void TToolWindowRoom::ReleaseImageWindow() {
  if (FImageWindow) FImageWindow->removeEventFilter(this);
  if (FImagePlace) FImagePlace->removeEventFilter(this);
  FImageWindow = nullptr;
  FImagePlace = nullptr;
  FImageReleased = nullptr;
}

void TToolWindowRoom::PlaceImageWindow() {
  if (!FImageWindow || !FImagePlace || !FImageWindow->isVisible()) return;
  const QRect place = GlobalRect(*FImagePlace);
  if (place.isEmpty()) return;
  PlaceFrame(*FImageWindow, place);
  FImageExpected = FImageWindow->geometry();
  FImagePlacingUntil = Now() + WindowPlacingMs;
}
