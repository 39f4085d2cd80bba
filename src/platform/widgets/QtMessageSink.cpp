#include "platform/widgets/QtMessageSink.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QMetaObject>
#include <QString>

#include <cstdio>

#include "platform/PlatformThreads.h"

namespace {

QtMessageHandler PreviousQtHandler = nullptr;
bool QtFilterInstalled = false;

// A platform without real windows (the offscreen one of tests and headless
// runs) notes every window request it cannot carry out, such as raising a
// window or passing its size limits on. Nothing is wrong then: those notes
// are dropped, every other message goes on as before.
void QtMessageFilter(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support"))) return;
  if (PreviousQtHandler)
    PreviousQtHandler(type, context, text);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

bool TQtMessageSink::Show(const TMessageBoxRequest& request) {
  if (!IsMainThread()) return TConsoleMessageSink().Show(request);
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
  return check && check->isChecked();
}

void InstallQtMessaging() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  MarkMainThread();
  SetMessageSink(std::make_shared<TQtMessageSink>());
  if (!QtFilterInstalled) {
    QtFilterInstalled = true;
    PreviousQtHandler = qInstallMessageHandler(QtMessageFilter);
  }
  // Posting is all a worker does; the box comes up when the event loop runs.
  SetReportWaker([app] {
    QMetaObject::invokeMethod(
        app, [] { ShowQueuedReports(); }, Qt::QueuedConnection);
  });
  SetMainThreadDispatcher(
      [app](const std::function<void()>& fn) { QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection); });
  // Runs first thing in the application's destructor, while it can still
  // take posted events: no worker posts to it afterwards.
  qAddPostRoutine(&UninstallQtMessaging);
}

void UninstallQtMessaging() {
  SetReportWaker({});
  SetMainThreadDispatcher({});
  SetMessageSink(nullptr);
  ShowQueuedReports();
}
