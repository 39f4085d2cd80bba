#include "controls/BusyWindows.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace {

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// The widget a window system window shows, or the widget itself.
QWidget* WidgetOf(QObject* object) {
  if (auto* widget = qobject_cast<QWidget*>(object)) return widget;
  if (auto* window = qobject_cast<QWindow*>(object))
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->windowHandle() == window) return top;
  return nullptr;
}

// A question asked meanwhile answers to the hand.
bool InQuestion(QWidget* widget) {
  QWidget* modal = QApplication::activeModalWidget();
  return modal && widget && (widget == modal || modal->isAncestorOf(widget));
}

}  // namespace

TBusyWindows::TBusyWindows() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

TBusyWindows::~TBusyWindows() {
  // What the hand did while the program could not listen is still queued:
  // it goes the same way as what came while it listened.
  QCoreApplication::processEvents();
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  QApplication::restoreOverrideCursor();
  for (const QPointer<QWidget>& window : FCloseAsked)
    if (window && window->isVisible()) window->close();
}

bool TBusyWindows::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Close && event->spontaneous()) {
    QWidget* widget = WidgetOf(watched);
    if (widget && widget->isWindow() && !InQuestion(widget)) {
      FCloseAsked.emplace_back(widget);
      event->ignore();
      return true;
    }
    return false;
  }
  if (!IsInput(type) || InQuestion(WidgetOf(watched))) return false;
  // A shortcut's key is the window's as well: accepted here, no command
  // runs for it.
  if (type == QEvent::ShortcutOverride) event->accept();
  return true;
}

TBusyWindows::TAsking::TAsking() { QApplication::setOverrideCursor(Qt::ArrowCursor); }

TBusyWindows::TAsking::~TAsking() { QApplication::restoreOverrideCursor(); }
