#pragma once
// What the command groups say to the user and ask: the texts in the chosen
// language, and the questions the program's confirm procedure answers
// (tests install their own answers).

#include <string>

std::string Tr(const std::string& text);
// OK and Cancel; true for OK.
bool AskConfirmation(const std::string& caption, const std::string& text);
// Yes and No, No by default; true for Yes.
bool AskYesNoDefaultNo(const std::string& caption, const std::string& text);
