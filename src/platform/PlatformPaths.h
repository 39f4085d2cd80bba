#pragma once
// Folders and path spelling that the program expects of its desktop.

#include <filesystem>
#include <string>
#include <vector>

// The temporary folder: $TEMP, else $TMPDIR, else /tmp (no trailing separator).
std::string TempFolderPath();
// The user's private scratch folder inside the temporary folder,
// "vantorel-<uid>", mode 0700. It is made with an exclusive mkdir; one that
// already stands is used only when it is a real folder (not a link) owned by
// this user and closed to everyone else, since files handed to other programs
// and read back (raw swap, scripts, flag files) live there. Empty, with the
// reason in Problem, when no such folder can be had.
std::filesystem::path PrivateTempFolder(std::string* problem = nullptr);
// The user's home: $HOME, else the user's entry in the password database.
// Empty, with the reason in Problem, when neither names a folder that is
// there (a service account's /nonexistent): the program then keeps nothing
// in the user's folders.
std::filesystem::path UserHomeFolder(std::string* problem = nullptr);
// $Variable when set (one of the XDG folders), else BelowHome inside the
// user's home; empty when neither can be had.
std::filesystem::path XdgFolder(const char* variable, const char* belowHome);
// Per-user folder for logs ($XDG_STATE_HOME/Vantorel, else
// ~/.local/state/Vantorel); empty without either.
std::filesystem::path UserLogFolder();
// Per-user settings folder ($XDG_CONFIG_HOME/Vantorel, else
// ~/.config/Vantorel); empty without either.
std::filesystem::path UserConfigFolder();

// The folders shared data is looked for in, most personal first:
// $XDG_DATA_HOME (else ~/.local/share, when there is a home), then each of
// $XDG_DATA_DIRS (else /usr/local/share and /usr/share).
std::vector<std::filesystem::path> DataFolders();

// Program paths may be written with "\" or "/"; the file system gets "/".
std::filesystem::path ToNativePath(const std::string& path);

// The command line as the program was started: element 0 is the program.
// Read from the process itself unless set by main().
const std::vector<std::string>& CommandLineArguments();
void SetCommandLineArguments(int argc, const char* const* argv);
void SetCommandLineArguments(std::vector<std::string> args);
