#pragma once
// The optional debug log in the user's private folder of the temporary
// folder (PrivateTempFolder), readable by the user alone. Callers test
// DebugMode before calling DebugLogAdd; Delta +1 opens a stage, -1 closes it.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

extern std::atomic<bool> DebugMode;
extern std::atomic<int64_t> DebugLogLevel;
extern std::atomic<int64_t> DebugLogBusy;

void DebugLogAdd(const std::string& text, int delta = 0);
// DebugLogAdd when DebugMode is on, nothing otherwise: the one routine
// through which code that traces its work writes to the log.
void DebugLog(const std::string& text, int delta = 0);
// Switches DebugMode on when one of the first three command-line parameters
// (upper-cased, file-name part) is DEBUG or DEBUG.TXT.
void InitDebugMode();
// As InitDebugMode, on a given argument list (element 0 is the program).
void InitDebugModeFrom(const std::vector<std::string>& args);
// Stores the program name of the log with every blank removed.
void SetDebugLogProgramName(const std::string& name);
std::string DebugLogProgramName();
// Full path of the debug log for the current temporary folder and name;
// empty when the private folder cannot be had.
std::string DebugLogFilePath();

// Puts every piece of log state back to its start value (tests).
void ResetDebugLogState();
