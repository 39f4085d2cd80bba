#pragma once
// An error dialog that the user can silence for the rest of the run.

#include <string>

void ShowErrorMessageOnce(const std::string& caption, const std::string& text);
bool ErrorMessagesSuppressed();
void ResetErrorMessageSuppression();
