#include "lut/formats/CubeLut.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "base/MiscPortable.h"
#include "lut/LutTextLines.h"
#include "lut/formats/LutReaderSupport.h"
#include "lut/formats/LutWriterSupport.h"

using vantorel::detail::CommitText;
using vantorel::detail::FreshCube;
using vantorel::detail::IsBlank;
using vantorel::detail::MaxLevels;
using vantorel::detail::NextField;
using vantorel::detail::ParseInt;
using vantorel::detail::ReadBlobSection;
using vantorel::detail::ReadLutValue;
using vantorel::detail::ReadTag;
using vantorel::detail::ReadValueField;
using vantorel::detail::TLutTextReader;
using vantorel::detail::ReportInPlainBoxes;
using vantorel::detail::SplitFields;
using vantorel::detail::SplitLines;
using vantorel::detail::TLutValue;
using vantorel::detail::TrimBlanks;

bool LoadFromCube(T3DLut* lut, std::string_view bytes, const std::string& name, TReport& report, bool readBlob,
                  TBlobList& blobList) {
  const std::vector<std::string_view> lines = SplitLines(bytes);
  // LineNumber counts from 1; 0 for the file as a whole.
  auto refuse = [&](const std::string& text, int64_t lineNumber = 0, const std::string& detail = {}) {
    report.Add(name, lineNumber, TextAtLine(text, lineNumber, detail));
    return false;
  };
  T3DLut tags;
  size_t sizeLine = lines.size();
  // Tags, the size line and keywords stand on lines that begin with "#" or
  // a letter; number lines are passed over without further work.
  auto isTextLine = [](std::string_view line) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    return i < line.size() && (line[i] == '#' || std::isalpha(static_cast<unsigned char>(line[i])));
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!isTextLine(lines[i])) continue;
    const std::string t = TrimBlanks(lines[i]);
    if (lut) ReadTag(&tags, t, true);
    if (sizeLine == lines.size() && UpperAscii(t).find("LUT_3D_SIZE") != std::string::npos) sizeLine = i;
  }
  // The LUT object has no input domain: a file whose domain is not 0..1, or
  // that puts a 1D shaper in front of the cube, would be read as a different
  // LUT than it holds, so it is refused.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!isTextLine(lines[i])) continue;
    const std::string t = UpperAscii(TrimBlanks(lines[i]));
    if (t[0] == '#') continue;
    const std::vector<std::string_view> f = SplitFields(t);
    if (f[0] == "LUT_1D_SIZE") {
      if (sizeLine == lines.size()) break;  // 1D only: the missing-size text below says it
      return refuse("Cube Import error, a 1D shaper before the 3D table is not supported: " + name,
                    static_cast<int64_t>(i) + 1);
    }
    const bool domainMin = f[0] == "DOMAIN_MIN", domainMax = f[0] == "DOMAIN_MAX";
    const bool range = f[0] == "LUT_3D_INPUT_RANGE" || f[0] == "LUT_1D_INPUT_RANGE";
    if (!domainMin && !domainMax && !range) continue;
    std::vector<float> v;
    for (size_t i = 1; i < f.size(); ++i) {
      float x;
      if (ReadLutValue(f[i], x) == TLutValue::Ok) v.push_back(x);
    }
    const bool unit = range ? (v.size() == 2 && v[0] == 0.0f && v[1] == 1.0f)
                            : (v.size() == 3 && std::all_of(v.begin(), v.end(),
                                                            [&](float x) { return x == (domainMin ? 0.0f : 1.0f); }));
    if (!unit) return refuse("Cube Import error, an input domain other than 0..1 is not supported: " + name,
                             static_cast<int64_t>(i) + 1);
  }
  int64_t n = 0;
  if (sizeLine < lines.size()) {
    const std::string t = TrimBlanks(lines[sizeLine]);
    const size_t at = UpperAscii(t).find("LUT_3D_SIZE");
    const std::vector<std::string_view> f = SplitFields(std::string_view(t).substr(at + 11));
    if (!f.empty() && (f[0].size() > 12 || !ParseInt(f[0], n))) n = 0;
  }
  // A size line that is there but gives no usable size is the place to
  // look; a file without one has no such place.
  const int64_t sizeLineNumber = sizeLine < lines.size() ? static_cast<int64_t>(sizeLine) + 1 : 0;
  if (n > MaxLevels) return refuse("Cube Import error, LUT_3D_SIZE is too high: " + name, sizeLineNumber);
  if (n < 2) return refuse("Cube Import error: LUT_3D_Size missing - Corrupt file: " + name, sizeLineNumber);
  size_t next = sizeLine + 1;
  if (lut) {
    const std::string corrupt = "CUBE Import - Corrupt file: " + name;
    auto number = [](size_t i) { return static_cast<int64_t>(i) + 1; };
    // The fields of line i's data, comment cut, up to four (enough to tell
    // a line of three); none for a keyword line (TITLE, DOMAIN_MIN,
    // LUT_3D_INPUT_RANGE and the like, whose domains were checked above). A
    // first field that reads as a number ("nan", "inf") makes a data line,
    // not a keyword.
    auto dataFields = [&](size_t i, std::string_view(&f)[4]) -> size_t {
      std::string_view rest = lines[i];
      const size_t hash = rest.find('#');
      if (hash != std::string_view::npos) rest = rest.substr(0, hash);
      size_t count = 0;
      for (std::string_view x = NextField(rest); !x.empty() && count < 4; x = NextField(rest)) f[count++] = x;
      float v;
      if (count > 0 && std::isalpha(static_cast<unsigned char>(f[0][0])) &&
          ReadLutValue(f[0], v) == TLutValue::NotANumber)
        return 0;
      return count;
    };
    const int64_t count = n * n * n;
    // Said at the file's last line, where the data stop.
    const std::string endsEarly = "the file ends before the " + std::to_string(count) +
                                  " data lines of a LUT_3D_SIZE " + std::to_string(n) + " cube";
    // Fewer lines than nodes cannot hold the cube: said before a LUT of up
    // to 256 levels is allocated for it.
    if (static_cast<int64_t>(lines.size() - next) < count) return refuse(corrupt, number(lines.size() - 1), endsEarly);
    T3DLut fresh;
    if (!FreshCube(fresh, n, "T3DLut.LoadFromCube", name, report)) return false;
    float* planes[3] = {fresh.R.get(), fresh.G.get(), fresh.B.get()};
    for (int64_t k = 0; k < count;) {
      if (next >= lines.size()) return refuse(corrupt, number(lines.size() - 1), endsEarly);
      const size_t line = next++;
      std::string_view f[4];
      const size_t fields = dataFields(line, f);
      if (fields == 0) continue;
      if (fields != 3) return refuse(corrupt, number(line), "not a line of three numbers");
      for (int c = 0; c < 3; ++c) {
        const std::string problem = ReadValueField(f[c], planes[c][k]);
        if (!problem.empty()) return refuse(corrupt, number(line), problem);
      }
      ++k;
    }
    // More data than the size line gives means the size or the data is
    // damaged; either way the cube would not be the one the file holds.
    std::string_view extra[4];
    for (size_t i = next; i < lines.size(); ++i)
      if (dataFields(i, extra) != 0)
        return refuse(corrupt, number(i), "data beyond the LUT_3D_SIZE " + std::to_string(n) + " cube");
    CommitText(*lut, fresh, name, tags);
  }
  if (readBlob) ReadBlobSection(lines, next, blobList);
  return true;
}

bool LoadFromCube(T3DLut* lut, std::string_view bytes, const std::string& name, bool showErrors, bool readBlob,
                  TBlobList& blobList) {
  return ReportInPlainBoxes(showErrors,
                            [&](TReport& report) { return LoadFromCube(lut, bytes, name, report, readBlob, blobList); });
}

bool LoadFromCubeFile(T3DLut* lut, const std::filesystem::path& fileName, TReport& report, bool readBlob,
                      TBlobList& blobList) {
  const std::string name = fileName.string();
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) {
    report.Add(name, 0, "File not found: " + name);
    return false;
  }
  TLutTextReader read = &LoadFromCube;  // the overload that takes a report
  return vantorel::detail::ReadTextLutFile(read, "Cube", lut, fileName, report, readBlob, blobList);
}

std::string SaveToCube(const T3DLut& lut, std::string_view preset) {
  using namespace vantorel::detail;
  std::string out;
  AppendCubeHead(out, lut);
  AppendFloatNodesRedFastest(out, lut);
  AppendPresetLines(out, preset);
  return out;
}

const TLutFormat& CubeLutFormat() {
  static const TLutFormat format{.Number = 1,
                                 .Name = "Cube",
                                 .Extensions = {".CUBE"},
                                 .Writer = LutWriter(&WriteTextLut<&SaveToCube>),
                                 .Read = &ReadTextLut<&LoadFromCubeFile>};
  return format;
}
