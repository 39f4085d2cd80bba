#pragma once
// Keeps a window's placement in the registry, on the screen the user sees.
// The preferences and the main settings are kept by their own models.

#include <string>

#include "base/SettingNames.h"

class QMargins;
class QRect;
class QSize;
class QWidget;
class TRegistry;

// Six values Prefix + "WindowMaximized", "WindowVisible", "WindowLeft",
// "WindowTop", "WindowWidth", "WindowHeight" in the open key of Registry:
// the normal rectangle, its corner that of the window's frame (title bar
// included), its size that of the inside.
void SaveFormPlacement(TRegistry& registry, QWidget* form, const std::string& prefix);
// Applies what is stored, the whole frame kept on the free area of the
// screen that holds its centre (or the nearest screen, when that one is
// gone), made smaller when the screen is, and at least 100 pixels wide.
// Returns the stored visibility when RestoreVisible read one, else false.
bool LoadFormPlacement(TRegistry& registry, QWidget* form, const std::string& prefix, bool restoreVisible,
                       bool showMaximizedAlways);

// The program runs without a window system (offscreen): no frames, no
// screens to keep windows on.
bool NoWindowSystem();
// The margins the window system draws around a window's inside; before a
// window was first shown, those of another shown window of the program, or
// a safe guess.
QMargins WindowFrameMargins(const QWidget* form);
// Frame moved onto Available, made smaller when it is larger, never below
// Minimum (as far as Available allows).
QRect KeepOnScreen(const QRect& frame, const QRect& available, const QSize& minimum);
// The free area of the screen that holds the centre of Frame, or of the
// nearest screen.
QRect ScreenAreaFor(const QRect& frame);
// Gives the window the frame rectangle Frame, kept on its screen.
void PlaceWindowFrame(QWidget* form, const QRect& frame);
// Moves (and if need be shrinks) a shown window so that its whole frame is
// on the free area of its screen.
void KeepWindowOnScreen(QWidget* window);
