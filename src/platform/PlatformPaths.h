#pragma once
// Folders and path spelling that the program expects of its desktop.

#include <filesystem>
#include <string>
#include <vector>

// The temporary folder: $TEMP, else $TMPDIR, else /tmp (no trailing separator).
std::string TempFolderPath();
// Per-user folder for logs ($XDG_STATE_HOME/Vantorel, else ~/.local/state/Vantorel).
std::filesystem::path UserLogFolder();
// Per-user settings folder ($XDG_CONFIG_HOME/Vantorel, else ~/.config/Vantorel).
std::filesystem::path UserConfigFolder();

// Program paths may be written with "\" or "/"; the file system gets "/".
std::filesystem::path ToNativePath(const std::string& path);

// The command line as the program was started: element 0 is the program.
// Read from the process itself unless set by main().
const std::vector<std::string>& CommandLineArguments();
void SetCommandLineArguments(int argc, const char* const* argv);
void SetCommandLineArguments(std::vector<std::string> args);
