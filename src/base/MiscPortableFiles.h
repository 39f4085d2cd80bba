#pragma once
// Path arithmetic, existence tests, folder creation, whole-file reading and
// writing, deletion (also to the desktop trash) and the command line.
//
// Path texts are UTF-8 and may use "\" or "/" as separator; the file system
// routines accept both. The W/A pairs keep their established names and do the
// same thing.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

// --- path texts --------------------------------------------------------------

// Empty stays empty; a path ending in "\" or "/" stays; otherwise a separator
// is appended: "\" when the path already uses backslashes, else "/".
void IncludeTrailingBackslashA(std::string& path);
void IncludeTrailingBackslashW(std::string& path);
// With at least 2 characters, one trailing "\" or "/" is removed ("C:\" gives "C:";
// "/" stays).
void ExcludeTrailingBackslashA(std::string& path);
void ExcludeTrailingBackslashW(std::string& path);
void SlashesToBackslashesW(std::string& path);
// Doubled "\\", then "//", then "\/", then "/\" shrink to one character each.
void CollapseDoubleSlashes(std::string& path);
// Doubled "\\" and "//" only.
void CollapseDoubleSlashesW(std::string& path);
// The path without a 3- or 4-character extension ("photo.jpg", "photo.jpeg" ->
// "photo"); other paths unchanged. Counts characters, not bytes.
std::string StripFileExt(const std::string& path);
std::string StripFileExtW(const std::string& path);
// Trailing blanks removed, then a 3- or 4-character extension that does not
// end in blanks.
void StripFileExtTrimW(std::string& path);
// Up to and including the last separator ("\", "/", or the colon of a drive
// letter); empty when there is none.
std::string ExtractFilePathW(const std::string& path);
// After the last separator; the whole path when there is none.
std::string ExtractFileNameW(const std::string& path);
// The folder of the running program, with a trailing "/".
std::string GetExeFolder();
std::string GetExeFolderW();

// --- tests and folders -------------------------------------------------------

// Attribute bits as the program tests them.
constexpr int32_t faReadOnly = 0x01;
constexpr int32_t faHidden = 0x02;
constexpr int32_t faDirectory = 0x10;
constexpr int32_t faArchive = 0x20;
constexpr int32_t faSymLink = 0x400;

// Attribute bits of an existing path (directory, read-only when the user may
// not write it, hidden for dot names, archive for other entries, symbolic
// link); -1 when the path does not exist.
int32_t FileGetAttrW(const std::string& path);
bool FileExistsW(const std::string& path);
// True for an existing directory; an empty path is false; a drive root such as
// "C:\" is answered by DriveExists.
bool DirectoryExistsW(const std::string& path);
// Linux has one root and no drive letters: true for a path starting with a
// separator, false for anything with a drive letter or relative.
bool DriveExists(const std::string& path);
// Ends in a separator, or names an existing directory.
bool IsDirectoryPathW(const std::string& path);
// Creates one directory (one trailing separator ignored); false when it
// already exists or cannot be made.
bool CreateDirW(const std::string& path);
// Creates every missing folder of the path up to its last separator (the part
// after it is not created); true when all exist afterwards.
bool ForceDirectoriesW(const std::string& path);

// --- whole files and streams -------------------------------------------------

using TFileErrorProc = std::function<void(const std::string& text)>;

// Creates (or replaces) the file and writes Data, atomically
// (WriteFileAtomically); when it cannot be created, OnError (if given) gets
// "Failed to create file <name>", when writing fails "Failed to write file
// <name>" and the previous file stays. True when every byte was written.
bool SaveStringToFileW(const std::string& fileName, const std::string& data, const TFileErrorProc& onError = {});
// False at once for a null buffer or size 0; otherwise as SaveStringToFileW
// without a message.
bool SaveBufferToFileW(const std::string& fileName, const void* buffer, size_t size);
// Data := every byte of the file. False with Data untouched when the file
// cannot be opened; false with what was read on a short read.
bool LoadFileToStringW(const std::string& fileName, std::string& data);
// Size := the file size; Buffer := the first min(Size, MaxSize) bytes in a
// block of MaxSize bytes (MaxSize 0: the file size). False with both untouched
// when the file cannot be opened, false on a short read.
bool LoadFileToBufferW(const std::string& fileName, std::vector<uint8_t>& buffer, int64_t& size, int64_t maxSize);
// Data := the stream's bytes from its current position, sized to the whole
// stream; true only when that many bytes came (the position was at the start).
// On a short read Data keeps what was read.
bool ReadStreamToString(std::istream& stream, std::string& data);
// Deletes one file (not a directory); true when it was deleted.
bool DeleteFileByWideName(const std::string& fileName);
// Moves the file into the desktop trash ($XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash: the file under files/, a .trashinfo under info/), from
// where the user can restore it. OwnerWindow and Confirm are accepted for the
// callers' sake: there is no shell dialog to show, callers ask beforehand.
bool DeleteToRecycleBin(void* ownerWindow, const std::string& fileName, bool confirm);

// --- command line ------------------------------------------------------------

// 0: the full file name of the running program; n >= 1: the n-th argument;
// empty when there are fewer.
std::string ParamStrW(int64_t index);
// Reads the parameter that starts at or after Pos in a command-line text
// (codes 1 to 32 separate parameters, a pair of double quotes between
// parameters is skipped, double quotes enclose blanks and are dropped);
// returns the position after it.
size_t NextParamW(const std::string& commandLine, size_t pos, std::string& param);
