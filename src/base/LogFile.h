#pragma once
// Append-a-line text files: the debug log and the exceptions log.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Appends Line and a line end (CR LF unless given) to the file, creating it
// when missing with access for the user alone. A symbolic link in the
// file's place is not followed, and a file of another user or one that is
// no regular file is not written. True only when open, write and close all
// succeeded; never throws.
bool LogAppend(const std::filesystem::path& fileName, const std::string& line, std::string_view lineEnd = "\r\n");
// Appends "yyyy-mm-dd hh:nn:ss.zzz Text"; on failure reports through
// UniversalMessage and returns false.
bool LogAppendTimestamped(const std::filesystem::path& fileName, const std::string& text);
// Number of lines of a text file (a last line without line end counts); 0 when missing.
int64_t CountFileLines(const std::filesystem::path& fileName);

// Local time now as "yyyy-mm-dd hh:nn:ss.zzz".
std::string LogTimestamp();

// Where exception texts of the text routines and the HTTP worker go:
// "Exceptions.log" in the user's log folder (created on demand), not the
// current directory, which for a desktop program is arbitrary and may be
// unwritable. Empty without a log folder (no home): nothing is kept.
std::filesystem::path ExceptionsLogPath();
// LogAppendTimestamped to ExceptionsLogPath().
bool LogException(const std::string& text);
