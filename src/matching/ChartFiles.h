#pragma once
// The chart file's text form. TTessellonTable::LoadTessellon and
// SaveTessellon read and write files through these.

#include <cstdint>
#include <filesystem>
#include <string>

class TTessellonTable;

// The whole text of a chart file or a card's reference file. Such files are
// a few kilobytes; one above kMaxChartFileBytes is refused unread, with
// Error naming the file.
inline constexpr int64_t kMaxChartFileBytes = 4 << 20;
bool ReadChartText(const std::filesystem::path& fileName, std::string& text, std::string& error);

// Parses a whole chart file. On success the table takes the read patches and
// lattice (its maps are dropped); on failure Error holds the reason and the
// table is untouched.
bool ParseTessellonText(const std::string& text, TTessellonTable& table, std::string& error);
// The lines SaveTessellon writes (CR LF), patches column by column.
std::string TessellonFileText(const TTessellonTable& table, const std::string& infoText);

// "Save..." to a picture: a name holding ".png" anywhere is a picture; the
// name keeps everything up to and including its last ".png" and loses only a
// chart-file extension after it ("grade.v2.png" stays as it is).
bool IsChartImageFileName(const std::filesystem::path& chosen);
std::filesystem::path ChartImageFileName(const std::filesystem::path& chosen);
