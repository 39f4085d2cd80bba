#pragma once
// How a control's stored setting is named.

#include <string>

// The value name of a control: its name with every "Edit", "ComboBox",
// "TrackBar", "RadioGroup", "CheckBox", "FileSelector" and
// "DirectorySelector" removed, whatever their case.
std::string RegistryValueName(const std::string& controlName);
