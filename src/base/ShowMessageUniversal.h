#pragma once
// The program-wide report procedure. Callers report with ShowMessageProc(text);
// start-up points it at ShowMessageLogged, before that it prints to the console.

#include <cstdint>
#include <exception>
#include <string>

using TShowMessageProc = void (*)(const std::string& text);

// Calls the report procedure in force.
void ShowMessageProc(const std::string& text);
// Replaces the report procedure (nullptr restores ShowMessageConsole);
// returns the previous one.
TShowMessageProc SetShowMessageProc(TShowMessageProc proc);
TShowMessageProc GetShowMessageProc();

// Writes text as one line to standard output.
void ShowMessageConsole(const std::string& text);
// At most ten boxes a run, caption "Message". A worker's text is added to the
// text accumulated from workers, and a box with all of it is queued for the
// GUI thread (platform/PlatformMessages.h); the worker never waits for it.
void ShowMessageLogged(const std::string& text);
// Appends LF CR and text to the accumulated text and shows all of it.
void ShowMessageAppend(const std::string& text);
// Passes text on only the first time this exact text comes.
void ShowMessageOnce(const std::string& text);

int64_t ShowMessageBoxCount();
std::string AccumulatedMessageText();

// Runs Step; an exception it throws is reported with Message through Report,
// and the caller goes on with what the step left. False when the step failed.
template <class Step>
bool RunReported(const std::string& message, Step&& step, TShowMessageProc report = ShowMessageProc) {
  try {
    step();
    return true;
  } catch (const std::exception&) {
    report(message);
    return false;
  }
}

// Points the report procedure at ShowMessageLogged (the GUI start-up step).
void InstallLoggedReporting();
// Puts the counters, the accumulated text and the once-list back (tests).
void ResetShowMessageState();
