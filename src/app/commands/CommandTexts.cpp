#include "app/commands/CommandTexts.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "controls/QelTips.h"

namespace {

TConfirmProc& ConfirmProc() {
  static TConfirmProc proc;
  return proc;
}

// The answer of whoever can give one: the confirm procedure, the user, or
// (nobody being there) the default button.
bool Ask(const std::string& caption, const std::string& text, QMessageBox::StandardButtons buttons,
         QMessageBox::StandardButton byDefault, QMessageBox::StandardButton yes) {
  if (ConfirmProc()) return ConfirmProc()(caption, text);
  if (!SomeoneAnswers()) {
    std::fprintf(stderr, "%s: %s [%s]\n", caption.c_str(), text.c_str(),
                 byDefault == yes ? (yes == QMessageBox::Ok ? "OK" : "Yes") : "No");
    return byDefault == yes;
  }
  return QMessageBox::question(QApplication::activeWindow(), QString::fromStdString(caption),
                               QString::fromStdString(text), buttons, byDefault) == yes;
}

}  // namespace

TConfirmProc SetConfirmProc(TConfirmProc proc) {
  TConfirmProc previous = std::move(ConfirmProc());
  ConfirmProc() = std::move(proc);
  return previous;
}

bool AskConfirmation(const std::string& caption, const std::string& text) {
  return Ask(caption, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Ok);
}

bool AskYesNoDefaultNo(const std::string& caption, const std::string& text) {
  return Ask(caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Yes);
}
