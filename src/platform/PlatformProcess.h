#pragma once
// What the program asks of its own process and of the desktop's launcher.

#include <cstdint>
#include <functional>
#include <string>

// Private (not shared) memory of this process in bytes: resident anonymous
// memory plus what is swapped out, from /proc/self/status; -1 when the
// figure cannot be read.
int64_t ProcessPrivateBytes();

// Memory the system could give this process now without swapping, in bytes:
// MemAvailable of /proc/meminfo, lowered to the headroom of the process's
// control group when that has a limit; -1 when neither can be read.
int64_t AvailableMemoryBytes();

// Why an opening failed: the target is neither an existing file nor a web
// address; the desktop has no program to open it (no launcher, or the
// launcher found none); the program that took it failed.
enum class TOpenFailure { Refused, NoProgram, ProgramFailed };
// Hears of a failed opening once: at once from the caller's thread when the
// launcher could not start, later from a thread of its own when the launcher
// ended in failure (ExitStatus is then its exit status, else -1).
using TOpenFailed = std::function<void(TOpenFailure why, int exitStatus)>;

// Opens an existing file, or an http:// or https:// address, with the
// desktop's associated program (xdg-open, started without a shell and not
// waited for). False when the target is refused or the launcher cannot be
// started; Failed, when given, hears of every failure, also of a launcher
// that started and then failed.
bool OpenWithAssociatedProgram(const std::string& target, TOpenFailed failed = {});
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
