#pragma once
// What the program asks of its own process and of the desktop's launcher.

#include <cstdint>
#include <string>

// Private (not shared) memory of this process in bytes: resident anonymous
// memory plus what is swapped out, from /proc/self/status; -1 when the
// figure cannot be read.
int64_t ProcessPrivateBytes();

// Memory the system could give this process now without swapping, in bytes:
// MemAvailable of /proc/meminfo, lowered to the headroom of the process's
// control group when that has a limit; -1 when neither can be read.
int64_t AvailableMemoryBytes();

// Opens an existing file, or an http:// or https:// address, with the
// desktop's associated program (xdg-open, started without a shell and not
// waited for). False when the target is refused or the launcher cannot be
// started.
bool OpenWithAssociatedProgram(const std::string& target);
// The launcher OpenWithAssociatedProgram starts ("xdg-open" unless set;
// tests point it at a recorder). Empty restores the default.
void SetAssociatedProgramLauncher(const std::string& launcher);

// Shows a file selected in the desktop's file manager: the file manager is
// asked over the session bus (org.freedesktop.FileManager1.ShowItems, sent by
// dbus-send with an argument list, no shell); when it does not answer, the
// file's folder is opened with the associated program. False when neither
// was possible.
bool ShowInFileManager(const std::string& fileName);
// The program ShowInFileManager sends the bus message with ("dbus-send"
// unless set; tests point it at a recorder). Empty restores the default.
void SetFileManagerBusSender(const std::string& program);
// The file:// address of an absolute path, every byte but letters, digits,
// "-._~" and "/" percent-encoded.
std::string FileUriOfPath(const std::string& path);
