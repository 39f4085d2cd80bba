#pragma once
// Line and field splitting and number reading shared by the LUT text readers
// (.cube in one and three dimensions, .3dl).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::detail {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Blanks and tabs removed on both sides.
std::string TrimBlanks(std::string_view s);

// Lines split at CR, LF or CR LF, as views into the text; a last line
// without a line break counts, an empty one after the last break does not.
std::vector<std::string_view> SplitLines(std::string_view text);

// Fields separated by runs of blanks or tabs.
std::vector<std::string_view> SplitFields(std::string_view line);
// The next field of Rest, which loses it and the blanks before it; empty
// when no field is left. Lets the readers walk millions of data lines
// without building a list for each.
std::string_view NextField(std::string_view& rest);

// The whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::filesystem::path& fileName, std::string& bytes);

// The largest magnitude a LUT value in a text file may have: the largest
// half float, which every consumer of the program's LUTs can hold.
inline constexpr double MaxLutTextValue = 65504.0;

enum class TLutValue { Ok, NotANumber, OutOfRange };

// One whole field written with "." (an optional leading "+" allowed).
// Anything that reads as a number but is not finite or lies beyond
// MaxLutTextValue ("nan", "-inf", "1e39") is OutOfRange, so that a damaged
// file is refused instead of loading non-finite nodes.
TLutValue ReadLutValue(std::string_view field, float& value);

}  // namespace vantorel::detail
