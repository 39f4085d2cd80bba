#pragma once
// The scale the program's windows are drawn at on each screen. The desktop's
// scale wins: Qt takes it from the window system (Xft.dpi on X11, the
// compositor on Wayland) or from the variables a user sets for every Qt
// program (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS, QT_ENABLE_HIGHDPI_SCALING,
// QT_USE_PHYSICAL_DPI, QT_FONT_DPI). Where neither gives one, an X11 screen
// of many pixels would show every text and control at a fraction of its
// size; the program then scales such a screen itself, by the rule below.

#include <QSize>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The rule itself (ScaleForScreenSize).
#include "platform/ScreenScaleRule.h"

// What start-up learns of a screen before the program's windows exist.
struct TScreenFacts {
  QSize Pixels;
  double LogicalDpi = 96;   // what the desktop says text is drawn at
  double PixelRatio = 1;    // the scale Qt applies already
};

// Whether a user or the desktop chose the scale through Qt's variables;
// Variable reads one (empty when not set).
bool ScaleChosenOutside(const std::function<std::string(const char*)>& variable);

// The per-screen factors (Qt's QT_SCREEN_SCALE_FACTORS, in screen order) that
// the rule gives on Platform; empty when every screen keeps what Qt gives
// it: a screen the desktop scales (a pixel ratio above 1, a logical DPI
// above 96), every screen of a platform whose desktop always states a scale
// (Wayland), every screen the rule leaves at 1.
std::string ScreenScaleFactors(const std::string& platform, const std::vector<TScreenFacts>& screens);

// Before the application object exists: asks the window system about its
// screens (through a short-lived Qt application on a copy of the arguments)
// and, where the desktop gives no scale, sets QT_SCREEN_SCALE_FACTORS for
// the program's application object. Returns what it set (empty: nothing).
std::string ChooseScreenScale(int argc, char** argv);
// Once the application object exists: the variable goes, so that programs
// this one starts scale by their own desktop.
void ForgetChosenScreenScale(const std::string& chosen);
// Writes each screen's size in the program's pixels and its scale to the
// debug log.
void LogScreenScales();
