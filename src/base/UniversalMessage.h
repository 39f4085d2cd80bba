#pragma once
// A message box for code that must not depend on the report procedure
// (the log writers themselves); does nothing until the GUI registers a target.

#include <string>

using TUniversalMessageProc = void (*)(const std::string& text);

void UniversalMessage(const std::string& text);
// nullptr unregisters; the GUI start-up registers the plain message box.
void SetUniversalMessageProc(TUniversalMessageProc proc);
