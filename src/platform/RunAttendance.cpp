/*
 * Combines a process-wide flag with the Qt platform in use to tell whether anyone can answer
 * questions, and answers them itself when nobody can.
 */
#include "platform/RunAttendance.h"

#include <QGuiApplication>

#include <atomic>
#include <cstdio>

namespace {

// Read by the calculator and renderer threads too.
std::atomic<bool> EndsByItself{false};

}  // namespace

bool NoWindowSystem() {
  // The cast also fails for a plain QCoreApplication, so a console run counts as having no window
  // system.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

TRunAttendance RunAttendance() {
  if (!EndsByItself) return TRunAttendance::Attended;
  return NoWindowSystem() ? TRunAttendance::Unseen : TRunAttendance::Unattended;
}

void SetRunEndsByItself(bool endsByItself) { EndsByItself = endsByItself; }

std::optional<bool> UnattendedAnswer(const std::string& caption, const std::string& text, TYesDoes yes,
                                     const char* yesWord, const char* noWord) {
  if (RunAttendance() == TRunAttendance::Attended) return std::nullopt;
  // Change gives false here, so noWord is printed and the change is refused.
  const bool answer = yes == TYesDoes::GoOnAsAsked;
  std::fprintf(stderr, "%s: %s [%s]\n", caption.c_str(), text.c_str(), answer ? yesWord : noWord);
  std::fflush(stderr);
  return answer;
}
