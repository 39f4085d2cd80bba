#pragma once
// Small routines that connect the program to the desktop: temporary and
// application-data folders, modifier keys for mouse handling, shortening a
// path to fit a label, files dropped on a window, opening a document with
// its associated program and the process's memory use.
// The routines that need Qt Widgets (folder browser, menus, child controls,
// bringing a window to the front, monitor work areas) live in
// platform/widgets/MiscPortableGUIWidgets.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/PlatformGeometry.h"

class QMimeData;
class TWideStringList;

// The temporary folder without a trailing separator: $TEMP, else $TMPDIR,
// else /tmp.
std::string GetTempDirW();
// The folder a shell special-folder number (CSIDL) names, with a trailing
// separator, from the XDG locations. Throws std::runtime_error with
// "Shell function SHGetSpecialFolderPath fails." for a number it does not
// know and "Shell function SHGetSpecialFolderPath return an empty string."
// when the location is not set.
std::string GetSpecialFolderW(int csidl);
// The user's application-data folder (CSIDL 26): $XDG_DATA_HOME, else
// ~/.local/share, with a trailing separator.
std::string GetAppDataFolderW();

constexpr int CSIDL_DESKTOP = 0;
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_MYPICTURES = 39;
constexpr int CSIDL_PROFILE = 40;

// The key is down as the GUI thread last saw it (platform/PlatformKeys.h).
bool IsShiftDown();
bool IsCtrlDown();
bool IsAltDown();  // either Alt key
bool IsSpaceDown();

// Width of a text in the label's font, in pixels; the controls pass their
// font metrics.
using TTextWidthFunc = std::function<int(const std::string& text)>;
// Path shortened with ".../" (or "...\" for backslash paths) until it fits
// MaxWidth; the bare file name when nothing shorter fits.
void MinimizePathForCanvas(const std::string& path, const TTextWidthFunc& textWidth, int maxWidth, std::string& result);

int32_t RectWidth(const TRect& r);
int32_t RectHeight(const TRect& r);
// Inner's size placed in the middle of Outer (halving truncated toward zero).
void CenterRectIn(const TRect& outer, const TRect& inner, TRect& result);

// Full local names of the files in a drop, in drop order; the caller owns
// the list. Entries that are not local files are left out.
std::unique_ptr<TWideStringList> GetDroppedFiles(const QMimeData& drop);

// Opens an existing document or an http(s) address with its associated
// program; a failure is not reported.
void RunProgram(const std::string& fileOrUrl);
// Private bytes of the process; throws std::runtime_error when the figure
// cannot be read.
int64_t GetProcessMemoryUsage();
