#pragma once
// The program-wide switches of the main window. Only the GUI thread writes
// them; the calculator and renderer threads read AppReady and the
// experimental switches, so they are atomic. DebugMode lives with the debug
// log (base/DebugLog.h).

#include <atomic>
#include <string>

// Whether anybody attends the run, and what nobody is there to answer.
#include "platform/RunAttendance.h"

// Start-up has finished; the document may be recomputed.
extern std::atomic<bool> AppReady;
// The effect chain is drawn and edited as a free block diagram.
extern std::atomic<bool> BlockDiagramMode;
// Experimental functions and hidden keys; the caption shows "(Exp)".
extern std::atomic<bool> ExperimentalMode;
extern std::atomic<bool> ExperimentalModeH;
extern std::atomic<bool> ExperimentalModeG;
// The space bar is held down.
extern std::atomic<bool> SpaceHeld;

// The program's version as the update check compares it, "1.54" once the
// main window exists.
extern std::string ProgramVersionText;
inline constexpr double ProgramVersionNumber = 1.54;
inline constexpr const char* ProgramVersionString = "1.54";

// Every switch back to its start value (tests).
void ResetProgramFlags();
