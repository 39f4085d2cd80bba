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

class QWidget;
class TRegistry;

// Writes into "Software\<Path>\" (created when missing).
void SaveControlsToRegistry(QWidget* container, const std::string& path);
// Applies the values that exist there; the rest keep their state.
void LoadControlsFromRegistry(QWidget* container, const std::string& path);

// A window's record (controls/WindowRecord.h) under Prefix's names, as it
// stands.
void SaveFormPlacement(TRegistry& registry, QWidget* form, const std::string& prefix);
// Applies what is stored, the whole frame kept on the free area of the
// screen that holds its centre (or the nearest screen, when that one is
// gone), made smaller when the screen is, and at least 100 pixels wide;
// maximised when it was, where the window shows (with ShowMaximizedAlways
// also a hidden one). Returns the stored visibility when RestoreVisible
// read one, else false.
bool LoadFormPlacement(TRegistry& registry, QWidget* form, const std::string& prefix, bool restoreVisible,
                       bool showMaximizedAlways);

// The string value named by a full path: "HKEY_CURRENT_USER", the key path
// and the value name, "\"-separated; "" when it does not exist. The key is
// created when missing.
std::string StripRegistryRoot(const std::string& fullName);
// The same read under the name the main window's callers use (another
// program's path left in its own key, for instance).
std::string ReadRegistryStringByPath(const std::string& fullName);
