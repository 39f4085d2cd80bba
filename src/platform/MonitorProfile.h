#pragma once
// The ICC profile the desktop assigns to a monitor. Linux has no single
// call for it: colord (D-Bus service org.freedesktop.ColorManager) knows
// the profile of each output by its XRandR name; X11 sessions without
// colord publish the profile's bytes on the root window as _ICC_PROFILE
// (screen 0) or _ICC_PROFILE_<n>.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The profile file colord gives the output named OutputName (a QScreen's
// name, such as "HDMI-1"); empty when colord is absent or has none.
std::string ColordProfileForOutput(const std::string& outputName);

// The bytes of the X11 root window's _ICC_PROFILE atom of screen
// ScreenNumber; empty without an X11 connection or without the atom.
std::vector<uint8_t> X11IccProfileAtom(int screenNumber);
