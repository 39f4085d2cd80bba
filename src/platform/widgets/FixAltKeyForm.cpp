#include "platform/widgets/FixAltKeyForm.h"

#include <QApplication>
#include <QKeyEvent>

#include "platform/PlatformKeys.h"

TFixAltKeyForm::TFixAltKeyForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

bool TFixAltKeyForm::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt) update();
  }
  return handled;
}

void ProcessPendingMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

namespace {

class TKeyStateFeeder : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool down = event->type() == QEvent::KeyPress;
        switch (key->key()) {
          case Qt::Key_Shift:
            SetKeyDown(VK_SHIFT, down);
            break;
          case Qt::Key_Control:
            SetKeyDown(VK_CONTROL, down);
            break;
          case Qt::Key_Alt:
          case Qt::Key_AltGr:
            SetKeyDown(VK_MENU, down);
            break;
          case Qt::Key_Space:
            if (!key->isAutoRepeat() || down) SetKeyDown(VK_SPACE, down);
            break;
          default:
            break;
        }
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel: {
        // A pointer event from the window system carries the modifiers held
        // at that moment, also those pressed while another window had the
        // keyboard: the handlers that ask for Shift, Ctrl or Alt see what
        // the hand holds. The program's own forwarded events say nothing.
        if (!event->spontaneous()) break;
        const Qt::KeyboardModifiers keys = static_cast<QInputEvent*>(event)->modifiers();
        SetKeyDown(VK_SHIFT, keys.testFlag(Qt::ShiftModifier));
        SetKeyDown(VK_CONTROL, keys.testFlag(Qt::ControlModifier));
        SetKeyDown(VK_MENU, keys.testFlag(Qt::AltModifier));
        break;
      }
      case QEvent::ApplicationDeactivate:
        ClearKeyStates();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void InstallKeyStateFeeder() {
  auto* app = QCoreApplication::instance();
  if (!app) return;
  app->installEventFilter(new TKeyStateFeeder(app));
}
