#pragma once
// Running an outside program to its end while the GUI stays responsive.
// Programs start through QProcess with an argument list: no shell ever
// reads a file name, so no quoting can go wrong.

#include <string>
#include <vector>

// The program's exit code; -1 when it cannot be started or does not end
// normally. Waits in slices of a second, serving the GUI between them
// (pending GUI calls and events; without an application, short sleeps).
int ExecAndWait(const std::string& program, const std::vector<std::string>& arguments);
