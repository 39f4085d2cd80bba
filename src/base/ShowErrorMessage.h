#pragma once
// An error dialog that the user can silence for the rest of the run. Only the
// GUI thread asks: from a worker the dialog is queued for it and the worker
// goes on at once (not silenced, the default answer, noted in the debug log);
// the tick takes effect when the user answers, and a queued dialog that comes
// up after the user silenced them is dropped.

#include <string>

void ShowErrorMessageOnce(const std::string& caption, const std::string& text);
bool ErrorMessagesSuppressed();
void ResetErrorMessageSuppression();
