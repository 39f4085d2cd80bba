#pragma once
// The program's entry: debug mode, the application object, the forms in
// their order, the settings and the language, the message loop, the end.

#include <functional>
#include <string>

class TVantorelMainForm;

// Runs in the message loop once the main window shows (the documentation's
// screenshots walk the windows from there).
using TStartedHook = std::function<void(TVantorelMainForm&)>;

// The whole program; returns the process's exit code.
int VantorelMain(int argc, char** argv, TStartedHook started = {});

// What runs once the application object exists: the forms, the settings,
// the message loop until the main window closes, and the windows' end.
// StartedOffscreen: the program chose to draw offscreen for want of a
// display, so it quits once its start has carried out the command line.
// Returns the exit code (tests run it inside their own application).
int RunVantorelApplication(TStartedHook started = {}, bool startedOffscreen = false);

// What the program sets up once before its first window: the report target
// of the log writers and the colour models with their self-check. Later
// calls change nothing.
void InitializeProgramUnits();

// Without QT_QPA_PLATFORM, and without a display or with none that opens,
// the program runs offscreen; true when it does so (the program then quits
// once started). Unopened names the displays named that could not be
// opened ("DISPLAY=:44"), or stays empty.
bool ChooseHeadlessPlatform(std::string* unopened = nullptr);
