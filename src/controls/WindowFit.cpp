#include "controls/WindowFit.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "controls/WindowRecord.h"

namespace {

constexpr const char* kScrolledProperty = "WindowContentScrolls";

// Moves (and if need be shrinks) a shown window so that its whole frame is
// on the free area of its screen.
void KeepWindowOnScreen(QWidget& window) {
  // A maximised window is the window system's to place.
  if (!window.isWindow() || NoWindowSystem() || window.isMaximized() || window.isFullScreen() || window.isMinimized())
    return;
  const QMargins m = WindowFrameMargins(window);
  const QRect frame = window.geometry().marginsAdded(m);
  const QSize least(window.minimumWidth() + m.left() + m.right(), window.minimumHeight() + m.top() + m.bottom());
  if (!SamePlace(KeepOnScreen(frame, ScreenAreaFor(frame), least), frame)) PlaceWindowFrame(window, frame, m);
}

// Keeps a window just shown on its screen once the window system has put
// it there: its frame is known then, however long the window system took.
class TOnScreenWatch : public QObject {
public:
  explicit TOnScreenWatch(QWidget& window) : QObject(&window), FWindow(window) {
    window.installEventFilter(this);
    FHandle = window.windowHandle();
    if (FHandle) FHandle->installEventFilter(this);
  }
  static void Watch(QWidget& window) {
    for (QObject* child : window.children())
      if (const auto* watch = dynamic_cast<TOnScreenWatch*>(child); watch && !watch->FDone) return;
    new TOnScreenWatch(window);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (FDone) return false;
    const bool exposed = watched == FHandle.data() && event->type() == QEvent::Expose && FHandle->isExposed();
    const bool hidden = watched == &FWindow && event->type() == QEvent::Hide;
    if (exposed || hidden) {
      FDone = true;
      deleteLater();
      if (exposed) KeepWindowOnScreen(FWindow);
    }
    return false;
  }

private:
  QWidget& FWindow;
  QPointer<QWindow> FHandle;
  bool FDone = false;
};

// A row of buttons: a button box, a push button, or a layout of nothing
// but those and the space between them.
bool IsButtonRow(QLayoutItem* item) {
  if (!item) return false;
  if (QWidget* w = item->widget()) return qobject_cast<QDialogButtonBox*>(w) || qobject_cast<QPushButton*>(w);
  QLayout* row = item->layout();
  if (!row) return false;
  bool anyButton = false;
  for (int i = 0; i < row->count(); ++i) {
    QLayoutItem* inner = row->itemAt(i);
    if (inner->spacerItem()) continue;
    if (!IsButtonRow(inner)) return false;
    anyButton = true;
  }
  return anyButton;
}

// The room on the screen the window opens on, less its frame.
QSize RoomFor(const QWidget& window) {
  const QMargins m = WindowFrameMargins(window);
  const QRect screen = ScreenAreaFor(window, window.frameGeometry());
  return {std::max(screen.width() - m.left() - m.right(), 1), std::max(screen.height() - m.top() - m.bottom(), 1)};
}

// Content in a scroll area of its own, as wide and high as the area gives.
QScrollArea* Scrolling(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setObjectName("WindowContentScrollArea");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  return scroll;
}

QSize LeastOf(const QWidget& window) {
  QSize least = window.minimumSize();
  if (const QLayout* layout = window.layout()) least = least.expandedTo(layout->totalMinimumSize());
  return least;
}

}  // namespace

QSize FittedWindowSize(const QSize& wanted, const QSize& least, const QSize& room) {
  return wanted.expandedTo(least).boundedTo(room);
}

bool ScrollWindowContent(QWidget& window) {
  auto* box = qobject_cast<QBoxLayout*>(window.layout());
  if (!box || window.property(kScrolledProperty).toBool()) return false;
  int keep = box->count();
  while (keep > 0 && (IsButtonRow(box->itemAt(keep - 1)) || box->itemAt(keep - 1)->spacerItem())) --keep;
  if (keep == 0) return false;
  window.setProperty(kScrolledProperty, true);
  // Pages under tabs scroll each under the tabs, which stay in sight.
  if (auto* tabs = keep == 1 ? qobject_cast<QTabWidget*>(box->itemAt(0)->widget()) : nullptr) {
    const int current = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
      QWidget* page = tabs->widget(i);
      const QString text = tabs->tabText(i);
      tabs->removeTab(i);
      tabs->insertTab(i, Scrolling(page), text);
    }
    tabs->setCurrentIndex(current);
    return true;
  }
  auto* content = new QWidget;
  content->setObjectName("ScrolledContent");
  auto* inner = new QBoxLayout(box->direction(), content);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(box->spacing());
  for (int i = 0; i < keep; ++i) {
    const int stretch = box->stretch(0);
    QLayoutItem* item = box->takeAt(0);
    if (QWidget* w = item->widget()) {
      const Qt::Alignment alignment = item->alignment();
      delete item;
      inner->addWidget(w, stretch, alignment);
    } else if (QLayout* l = item->layout()) {
      l->setParent(nullptr);
      inner->addLayout(l, stretch);
    } else {
      inner->addItem(item);
    }
  }
  box->insertWidget(0, Scrolling(content), 1);
  return true;
}

void FitWindowToScreen(QWidget& window) {
  if (!window.isWindow() || qobject_cast<QMainWindow*>(&window)) return;
  const QSize room = RoomFor(window);
  QSize least = LeastOf(window);
  if ((least.width() > room.width() || least.height() > room.height()) && ScrollWindowContent(window)) {
    // The content's least is the scroll area's now.
    window.setMinimumSize(0, 0);
    least = LeastOf(window);
  }
  window.setMinimumSize(window.minimumSize().boundedTo(room));
  const QSize fitted = FittedWindowSize(window.size(), least, room);
  if (fitted != window.size()) window.resize(fitted);
  // A window placed already stays whole on the screen; one not placed yet
  // the window system places, and keeps on it, when it shows.
  if (!window.testAttribute(Qt::WA_Moved)) return;
  const QMargins m = WindowFrameMargins(window);
  const QRect frame = window.frameGeometry() != window.geometry() ? window.frameGeometry() : window.geometry().marginsAdded(m);
  const QRect wanted(frame.topLeft(), fitted + QSize(m.left() + m.right(), m.top() + m.bottom()));
  if (KeepOnScreen(wanted, ScreenAreaFor(window, frame), QSize(0, 0)).topLeft() != frame.topLeft())
    PlaceWindowFrame(window, wanted, m);
}

void KeepWindowOnScreenOnceShown(QWidget& window) {
  if (!window.isWindow() || NoWindowSystem()) return;
  // A window that draws its own title is not framed: its frame is known.
  const QWindow* handle = window.windowHandle();
  if (DrawsOwnTitle(window) || !handle || handle->isExposed()) {
    KeepWindowOnScreen(window);
    return;
  }
  TOnScreenWatch::Watch(window);
}
