/*
 * Asks the user to confirm something and returns the answer as a bool. Both public questions go
 * through Ask, which tries the installed procedure, then the unattended answer, and shows a
 * message box only if neither has answered. The installed procedure is state shared by the whole
 * process.
 */
#include "app/commands/CommandTexts.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// Being local to the function, the procedure exists from the first call, even during static
// initialisation.
TConfirmProc& ConfirmProc() {
  static TConfirmProc proc;
  return proc;
}

// The answer of whoever can give one: the confirm procedure, the user, or
// (nobody being there) the one rule of an unattended run.
bool Ask(const std::string& caption, const std::string& text, TYesDoes does, QMessageBox::StandardButtons buttons,
         QMessageBox::StandardButton byDefault, QMessageBox::StandardButton yes) {
  if (ConfirmProc()) return ConfirmProc()(caption, text);
  const bool ok = yes == QMessageBox::Ok;
  if (const auto answer = UnattendedAnswer(caption, text, does, ok ? "OK" : "Yes", ok ? "Cancel" : "No"))
    return *answer;
  return QMessageBox::question(QApplication::activeWindow(), QString::fromStdString(caption),
                               QString::fromStdString(text), buttons, byDefault) == yes;
}

}  // namespace

TConfirmProc SetConfirmProc(TConfirmProc proc) {
  // The previous procedure goes back to the caller, who can install it again afterwards.
  TConfirmProc previous = std::move(ConfirmProc());
  ConfirmProc() = std::move(proc);
  return previous;
}

bool AskConfirmation(const std::string& caption, const std::string& text, TYesDoes yes) {
  return Ask(caption, text, yes, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Ok);
}

bool AskYesNoDefaultNo(const std::string& caption, const std::string& text) {
  return Ask(caption, text, TYesDoes::Change, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Yes);
}
