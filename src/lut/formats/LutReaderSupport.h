#pragma once
// What the LUT text and image readers share: the tag lines, the "#64BLOB"
// section, whole-number fields, the fresh LUT a reader fills and its commit.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Report.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFileTypes.h"

namespace vantorel::detail {

// Levels are bounded: 256 is the largest LUT the program keeps.
inline constexpr int64_t MaxLevels = 256;

bool StartsWith(const std::string& s, const char* prefix);
void ReadTag(T3DLut* lut, const std::string& trimmed, bool trimProfile);
void ReadBlobSection(const std::vector<std::string_view>& lines, size_t from, TBlobList& blobList);
bool AllDigits(std::string_view field);
// A whole non-negative integer field; false for anything else. Values
// beyond 12 digits saturate, so that a range check still sees them as huge.
bool ParseInt(std::string_view field, int64_t& value);
// Reads one value field of a text LUT; empty when it reads, else what is
// wrong with it, for the message that names its line.
std::string ReadValueField(std::string_view field, float& value);
// n when count is n^3 for a LUT size the program keeps, else 0.
int64_t CubeLevels(int64_t count);
// The LUT a reader fills: allocated before the file's nodes are read, so
// that running out of memory is reported and leaves the destination as it
// was.
bool FreshCube(T3DLut& fresh, int64_t n, const char* reader, const std::string& name, TReport& report);
// Takes the nodes of a completely read LUT. A destination of the same size
// keeps its planes (and work plane) as SetSizeIfDifferent would; any other
// takes the fresh planes whole.
void CommitNodes(T3DLut& lut, T3DLut& fresh);
// A text file's LUT with its name and the tags read from it.
void CommitText(T3DLut& lut, T3DLut& fresh, const std::string& name, const T3DLut& tags);

// A text LUT reader of bytes (the .cube, .3dl and .csp readers).
using TLutTextReader = bool (*)(T3DLut* lut, std::string_view bytes, const std::string& name, TReport& report,
                                bool readBlob, TBlobList& blobList);
// The file's bytes through Read, named after the file; a file that cannot
// be read is reported as "Failed to read <Kind> LUT from <file>".
bool ReadTextLutFile(TLutTextReader read, const char* kind, T3DLut* lut, const std::filesystem::path& fileName,
                     TReport& report, bool readBlob, TBlobList& blobList);

// The entry points of callers that pass no report: Read fills a report of
// its own, whose entries then go to Show (when Quiet only the ones marked
// EvenWhenQuiet).
bool RunWithReport(TShowMessageProc show, bool quiet, const std::function<bool(TReport& report)>& read);
// The same with plain message boxes, all entries when ShowErrors.
bool ReportInPlainBoxes(bool showErrors, const std::function<bool(TReport& report)>& read);

}  // namespace vantorel::detail
