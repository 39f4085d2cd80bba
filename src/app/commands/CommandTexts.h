#pragma once
// What the program says to the user and asks: the texts in the chosen
// language, and the questions the program's confirm procedure answers.

#include <functional>
#include <string>

#include "app/document/Texts.h"
#include "platform/RunAttendance.h"

// Questions with OK and Cancel; true for OK. In a run nobody attends the
// answer is UnattendedAnswer's for what OK does; tests install their own
// answers.
using TConfirmProc = std::function<bool(const std::string& caption, const std::string& text)>;
bool AskConfirmation(const std::string& caption, const std::string& text, TYesDoes yes = TYesDoes::Change);
TConfirmProc SetConfirmProc(TConfirmProc proc);
// Yes and No, No by default; true for Yes, which changes something. The
// confirm procedure of tests answers it as well.
bool AskYesNoDefaultNo(const std::string& caption, const std::string& text);
