#include "lut/formats/LutReaderSupport.h"

#include <algorithm>
#include <cmath>

#include "base/MiscPortable.h"
#include "base/Rounding.h"
#include "lut/LutCommit.h"
#include "lut/LutTextLines.h"
#include "platform/PlatformMessages.h"

namespace vantorel::detail {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void ReadTag(T3DLut* lut, const std::string& trimmed, bool trimProfile) {
  if (!lut) return;
  if (StartsWith(trimmed, "#IMAGEPROFILE")) {
    const std::string rest = trimmed.substr(13);
    lut->ImageProfile = trimProfile ? TrimBlanks(rest) : rest;
  } else if (StartsWith(trimmed, "#INPUTGAMMA")) {
    lut->InputGamma = TrimBlanks(trimmed.substr(11));
  }
}

void ReadBlobSection(const std::vector<std::string_view>& lines, size_t from, TBlobList& blobList) {
  bool open = false;
  for (size_t i = from; i < lines.size(); ++i) {
    if (!open) {
      if (UpperAscii(lines[i]) == "#64BLOB") {
        open = true;
        if (!blobList) blobList.emplace();
      }
      continue;
    }
    if (lines[i].size() > 1 && lines[i][0] == '#') blobList->emplace_back(lines[i].substr(1));
  }
}

bool AllDigits(std::string_view field) {
  return !field.empty() && std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole non-negative integer field; false for anything else. Values
// beyond 12 digits saturate, so that a range check still sees them as huge.
bool ParseInt(std::string_view field, int64_t& value) {
  if (!AllDigits(field)) return false;
  value = 0;
  for (char c : field) value = std::min<int64_t>(value * 10 + (c - '0'), 999'999'999'999);
  return true;
}

std::string ReadValueField(std::string_view field, float& value) {
  switch (ReadLutValue(field, value)) {
    case TLutValue::Ok:
      return {};
    case TLutValue::NotANumber:
      return "value " + std::string(field) + " is not a number";
    case TLutValue::OutOfRange:
      break;
  }
  return "value " + std::string(field) + " is not a finite number between -65504 and 65504";
}

// n when count is n^3 for a LUT size the program keeps, else 0.
int64_t CubeLevels(int64_t count) {
  const int64_t n = RoundHalfEven(std::cbrt(static_cast<double>(count)));
  return n >= 2 && n <= MaxLevels && n * n * n == count ? n : 0;
}

// The LUT a reader fills: allocated before the file's nodes are read, so
// that running out of memory is reported and leaves the destination as it
// was.
bool FreshCube(T3DLut& fresh, int64_t n, const char* reader, const std::string& name, TReport& report) {
  if (fresh.SetSize(static_cast<int32_t>(n))) return true;
  report.Add(name, 0,
             std::string("Error in ") + reader + ": not enough memory for a LUT of " + std::to_string(n) + " levels" +
                 (name.empty() ? "" : ": " + name));
  return false;
}

// Takes the nodes of a completely read LUT. A destination of the same size
// keeps its planes (and work plane) as SetSizeIfDifferent would; any other
// takes the fresh planes whole.
void CommitNodes(T3DLut& lut, T3DLut& fresh) {
  if (lut.NumLevels == fresh.NumLevels && lut.R && lut.G && lut.B && lut.NodeCount == fresh.NodeCount) {
    const size_t count = static_cast<size_t>(fresh.NodeCount);
    std::copy_n(fresh.R.get(), count, lut.R.get());
    std::copy_n(fresh.G.get(), count, lut.G.get());
    std::copy_n(fresh.B.get(), count, lut.B.get());
    return;
  }
  TakePlanes(lut, fresh);
}

// A text file's LUT with its name and the tags read from it.
void CommitText(T3DLut& lut, T3DLut& fresh, const std::string& name, const T3DLut& tags) {
  CommitNodes(lut, fresh);
  lut.Name = name;
  lut.ImageProfile = tags.ImageProfile;
  lut.InputGamma = tags.InputGamma;
}

bool ReadTextLutFile(TLutTextReader read, const char* kind, T3DLut* lut, const std::filesystem::path& fileName,
                     TReport& report, bool readBlob, TBlobList& blobList) {
  const std::string name = fileName.string();
  std::string bytes;
  if (!ReadWholeFile(fileName, bytes)) {
    report.Add(name, 0, std::string("Failed to read ") + kind + " LUT from " + name);
    return false;
  }
  return read(lut, bytes, name, report, readBlob, blobList);
}

bool RunWithReport(TShowMessageProc show, bool quiet, const std::function<bool(TReport& report)>& read) {
  TReport report;
  const bool ok = read(report);
  report.HandTo(show, quiet);
  return ok;
}

bool ReportInPlainBoxes(bool showErrors, const std::function<bool(TReport& report)>& read) {
  return RunWithReport(&PlainMessageBox, !showErrors, read);
}

}  // namespace vantorel::detail
