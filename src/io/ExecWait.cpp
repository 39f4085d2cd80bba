/*
 * Starts a child process, then loops on the calling thread until it has ended and folds start
 * failure, crash and exit code into one int.
 */
#include "io/ExecWait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <thread>

#include "platform/GuiCalls.h"

int ExecAndWait(const std::string& program, const std::vector<std::string>& arguments) {
  QStringList args;
  for (const std::string& a : arguments) args << QString::fromStdString(a);
  QProcess process;
  // The program gets the terminal's streams, as a program started from the
  // desktop would, and no input.
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(QString::fromStdString(program), args);
  if (!process.waitForStarted(-1)) return -1;
  while (!process.waitForFinished(1000)) {
    // False also comes back when the process already ended, for instance while processEvents ran
    // below; without this test the loop would never leave.
    if (process.state() == QProcess::NotRunning) break;
    if (QCoreApplication::instance()) {
      RunPendingGuiCalls();
      QCoreApplication::processEvents();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // After a crash exitCode() holds no meaningful value.
  if (process.exitStatus() != QProcess::NormalExit) return -1;
  return process.exitCode();
}
