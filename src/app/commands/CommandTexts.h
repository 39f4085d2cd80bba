#pragma once
// What the program says to the user and asks: the texts in the chosen
// language, and the questions the program's confirm procedure answers.

#include <functional>
#include <string>

#include "app/document/Texts.h"

// Questions with OK and Cancel; true for OK. Without a display (offscreen)
// or an application the default answer is taken and the question printed to
// standard error; tests install their own answers.
using TConfirmProc = std::function<bool(const std::string& caption, const std::string& text)>;
bool AskConfirmation(const std::string& caption, const std::string& text);
TConfirmProc SetConfirmProc(TConfirmProc proc);
// Yes and No, No by default; true for Yes. The confirm procedure of tests
// answers it as well.
bool AskYesNoDefaultNo(const std::string& caption, const std::string& text);
