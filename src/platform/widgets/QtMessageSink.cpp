#include "platform/widgets/QtMessageSink.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QMetaObject>
#include <QString>

#include "platform/PlatformThreads.h"

bool TQtMessageSink::Show(const TMessageBoxRequest& request) {
  bool ticked = false;
  auto show = [&] {
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(request.Caption));
    box.setText(QString::fromStdString(request.Text));
    box.setStandardButtons(QMessageBox::Ok);
    QCheckBox* check = nullptr;
    switch (request.Kind) {
      case TMessageBoxKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
      case TMessageBoxKind::ErrorWithCheck:
        box.setIcon(QMessageBox::Critical);
        check = new QCheckBox(QStringLiteral("Don't show me again."), &box);
        box.setCheckBox(check);
        if (request.Height > 0) box.setMinimumHeight(request.Height);
        break;
      default:
        break;
    }
    box.exec();
    ticked = check && check->isChecked();
  };
  RunOnMainThreadBlocking(show);
  return ticked;
}

void InstallQtMessaging() {
  MarkMainThread();
  SetMessageSink(std::make_shared<TQtMessageSink>());
  SetMainThreadDispatcher([](const std::function<void()>& fn) {
    QMetaObject::invokeMethod(qApp, fn, Qt::BlockingQueuedConnection);
  });
}
