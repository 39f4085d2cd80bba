#pragma once
// Keeps user-interface state in the registry: the values of a form's
// controls (one value per control, named by the control's object name less
// its kind word), a window's placement, and single string values read by
// their full path. The main window keeps its windows' placements and reads
// another program's path here; the preferences keep their values through
// their own model, under the same value names as the controls' walk.
//
// Controls are matched by their exact class: QLineEdit (text), QComboBox
// (index), QSlider (position), QCheckBox (checked), a QGroupBox of radio
// buttons (the checked button's order), TGlyphScrollBarWithCaption (its
// normalised position) and the two settings rows (folder, file name). A
// QTabWidget's pages are walked into and share the container's key.

#include <string>

#include "base/SettingNames.h"

class QMargins;
class QRect;
class QSize;
class QWidget;
class TRegistry;

// Writes into "Software\<Path>\" (created when missing).
void SaveControlsToRegistry(QWidget* container, const std::string& path);
// Applies the values that exist there; the rest keep their state.
void LoadControlsFromRegistry(QWidget* container, const std::string& path);

// Six values Prefix + "WindowMaximized", "WindowVisible", "WindowLeft",
// "WindowTop", "WindowWidth", "WindowHeight" in the open key of Registry:
// the normal rectangle, its corner that of the window's frame (title bar
// included), its size that of the inside; and the frame's borders as the
// window system drew them ("WindowBorderLeft", "...Top", "...Right",
// "...Bottom"), while the window is framed and neither maximised nor full
// screen.
void SaveFormPlacement(TRegistry& registry, QWidget* form, const std::string& prefix);
// Applies what is stored, the whole frame kept on the free area of the
// screen that holds its centre (or the nearest screen, when that one is
// gone), made smaller when the screen is, and at least 100 pixels wide.
// The inside goes where the stored frame and borders put it, so a window
// comes back where it was, at its size, before the window system has
// framed it. Returns the stored visibility when RestoreVisible read one,
// else false.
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

// The string value named by a full path: "HKEY_CURRENT_USER", the key path
// and the value name, "\"-separated; "" when it does not exist. The key is
// created when missing.
std::string StripRegistryRoot(const std::string& fullName);
// The same read under the name the main window's callers use (another
// program's path left in its own key, for instance).
std::string ReadRegistryStringByPath(const std::string& fullName);
