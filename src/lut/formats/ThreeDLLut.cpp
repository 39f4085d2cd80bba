#include "lut/formats/ThreeDLLut.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "base/MiscPortable.h"
#include "base/Rounding.h"
#include "lut/LutTextLines.h"
#include "lut/formats/LutReaderSupport.h"
#include "lut/formats/LutWriterSupport.h"

using vantorel::detail::AllDigits;
using vantorel::detail::CommitText;
using vantorel::detail::CubeLevels;
using vantorel::detail::FreshCube;
using vantorel::detail::MaxLevels;
using vantorel::detail::NextField;
using vantorel::detail::ParseInt;
using vantorel::detail::ReadBlobSection;
using vantorel::detail::ReadTag;
using vantorel::detail::TLutTextReader;
using vantorel::detail::ReportInPlainBoxes;
using vantorel::detail::SplitFields;
using vantorel::detail::SplitLines;
using vantorel::detail::TrimBlanks;

namespace {

// A line of whole non-negative numbers only (a .3dl shaper or data line).
bool IsNumberLine(std::string_view line) {
  std::string_view f = NextField(line);
  if (f.empty()) return false;
  for (; !f.empty(); f = NextField(line))
    if (!AllDigits(f)) return false;
  return true;
}

bool IsEmptyLine(std::string_view line) { return NextField(line).empty(); }

// A shaper line's values: from 0 upwards in equal steps. Writers round the
// steps (0 64 ... 960 1023), so each value may lie up to one code from the
// straight line to the last.
bool EvenlySpaced(const std::vector<std::string_view>& fields) {
  std::vector<int64_t> v(fields.size());
  for (size_t i = 0; i < fields.size(); ++i)
    if (!ParseInt(fields[i], v[i])) return false;
  if (v.size() < 2 || v[0] != 0) return false;
  const double top = static_cast<double>(v.back());
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i] <= v[i - 1] || std::fabs(static_cast<double>(v[i]) - top * i / (v.size() - 1)) > 1.0) return false;
  return true;
}

}  // namespace

bool LoadFrom3DL(T3DLut* lut, std::string_view bytes, const std::string& name, TReport& report, bool readBlob,
                 TBlobList& blobList) {
  const std::vector<std::string_view> lines = SplitLines(bytes);
  if (lines.empty()) {
    report.Add(name, 0, "Failed to read 3DL LUT from " + name);
    return false;
  }
  // Line: the index of the line at fault, or npos for the file as a whole.
  auto refuse = [&](const std::string& text, size_t line = std::string::npos, const std::string& detail = {}) {
    const int64_t number = line == std::string::npos ? 0 : static_cast<int64_t>(line) + 1;
    report.Add(name, number, TextAtLine(text, number, detail));
    return false;
  };
  const std::string corrupt = "3DL Import - Corrupt file: " + name;

  // Header: everything before the first line of numbers. Tags go to the
  // LUT only when the whole file reads.
  T3DLut tags;
  int64_t outputBits = 0;  // from "Mesh <input bits> <output bits>"; 0 when absent
  size_t first = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (IsNumberLine(lines[i])) {
      first = i;
      break;
    }
    if (!lut) continue;
    ReadTag(&tags, TrimBlanks(lines[i]), false);
    const std::vector<std::string_view> f = SplitFields(lines[i]);
    if (!f.empty() && UpperAscii(f[0]) == "MESH") {
      int64_t inputBits = 0;
      // The output depth decides the scale of every value; a Mesh line
      // that states none we can use is refused rather than guessed around.
      if (f.size() != 3 || !ParseInt(f[1], inputBits) || !ParseInt(f[2], outputBits) || outputBits < 8 ||
          outputBits > 16)
        return refuse(corrupt, i, "Mesh line without an output depth of 8 to 16 bits");
    }
  }
  if (!lut) {
    if (readBlob) ReadBlobSection(lines, first + 1, blobList);
    return true;
  }

  // The numbers: an optional shaper line, then the data lines, with empty
  // lines allowed between them.
  int64_t count = 0;
  size_t end = first;
  for (; end < lines.size(); ++end) {
    if (IsEmptyLine(lines[end])) continue;
    if (!IsNumberLine(lines[end])) break;
    ++count;
  }
  // Anything that looks like data after the numbers means a line in between
  // was damaged: refuse rather than read a different LUT than the file holds.
  for (size_t i = end; i < lines.size(); ++i) {
    const std::string t = TrimBlanks(lines[i]);
    if (!t.empty() && (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '-' || t[0] == '+' || t[0] == '.'))
      return refuse(corrupt, i, "not a line of three whole numbers");
  }
  if (count == 0) return refuse(corrupt + "\nData lines: 0");
  // The index of the k-th line of numbers (0 the first).
  auto numberLine = [&](int64_t k) {
    size_t i = first;
    for (;; ++i)
      if (!IsEmptyLine(lines[i]) && k-- == 0) return i;
  };

  // The shaper line's value count is the LUT size. A file without one (as
  // Lustre writes them) starts with a data line and holds a whole cube of
  // lines. A first line of three values is a shaper when the count says so
  // or when it runs evenly from 0 as shapers do: a data line that happens to
  // look like one makes the file refused, never misread.
  const std::vector<std::string_view> head = SplitFields(lines[first]);
  const bool shaper = head.size() != 3 || count - 1 == 27 || EvenlySpaced(head);
  const int64_t n = shaper ? static_cast<int64_t>(head.size()) : CubeLevels(count);
  if (!shaper && n == 0)
    return refuse(corrupt + "\nData lines: " + std::to_string(count), first,
                  "no shaper line, and " + std::to_string(count) + " lines of three values make no cube");
  const std::string badSize = corrupt + "\nLUT Size: " + std::to_string(n);
  if (n < 2 || n > MaxLevels)
    return refuse(badSize, first, "the shaper line gives " + std::to_string(n) + " levels; 2 to 256 are read");
  const int64_t data = count - (shaper ? 1 : 0), cube = n * n * n;
  if (data < cube)
    return refuse(badSize, numberLine(count - 1),
                  "the file ends after " + std::to_string(data) + " of the " + std::to_string(cube) + " data lines");
  if (data > cube)
    return refuse(badSize, numberLine(count - data + cube),
                  "a line of numbers beyond the " + std::to_string(cube) + " data lines");
  // Input levels other than evenly spaced would need a 1D curve in front of
  // the cube, which the LUT object does not have: reading the cube without
  // it would give a different LUT than the file holds.
  if (shaper && !EvenlySpaced(head))
    return refuse("3DL Import error, a shaper line that is not evenly spaced is not supported: " + name, first);

  T3DLut fresh;
  if (!FreshCube(fresh, n, "T3DLut.LoadFrom3DL", name, report)) return false;
  // Values beyond the stated depth, or beyond 16 bits when none is stated,
  // are damage: dividing them by a guessed range gives nodes far outside
  // anything a LUT holds.
  const int64_t limit = outputBits ? (int64_t{1} << outputBits) - 1 : 65535;
  int64_t m = 0;
  size_t line = shaper ? first + 1 : first;
  for (int64_t k = 0; k < n * n * n; ++k, ++line) {
    while (IsEmptyLine(lines[line])) ++line;
    std::string_view rest = lines[line], f[3];
    for (auto& field : f) field = NextField(rest);
    if (f[2].empty() || !IsEmptyLine(rest))
      return refuse(corrupt, line, "not a line of three whole numbers");
    int64_t v[3];
    for (int c = 0; c < 3; ++c) {
      ParseInt(f[c], v[c]);
      if (v[c] > limit)
        return refuse(corrupt, line,
                      "value " + std::string(f[c]) + " beyond " + std::to_string(outputBits ? outputBits : 16) +
                          " bits");
    }
    m = std::max({m, v[0], v[1], v[2]});
    // Red runs slowest in the file, blue fastest.
    const int64_t r = k / (n * n), g = (k / n) % n, b = k % n;
    const int64_t node = r + n * (g + n * b);
    fresh.R[node] = static_cast<float>(v[0]);
    fresh.G[node] = static_cast<float>(v[1]);
    fresh.B[node] = static_cast<float>(v[2]);
  }
  const int64_t d = outputBits ? limit : m < 1024 ? 1023 : m < 4096 ? 4095 : 65535;
  const float scale = static_cast<float>(1.0 / static_cast<double>(d));
  for (float* plane : {fresh.R.get(), fresh.G.get(), fresh.B.get()})
    for (int32_t i = 0; i < fresh.NodeCount; ++i) plane[i] *= scale;
  CommitText(*lut, fresh, name, tags);
  if (readBlob) ReadBlobSection(lines, end, blobList);
  return true;
}

bool LoadFrom3DL(T3DLut* lut, std::string_view bytes, const std::string& name, bool showErrors, bool readBlob,
                 TBlobList& blobList) {
  return ReportInPlainBoxes(showErrors,
                            [&](TReport& report) { return LoadFrom3DL(lut, bytes, name, report, readBlob, blobList); });
}

bool LoadFrom3DLFile(T3DLut* lut, const std::filesystem::path& fileName, TReport& report, bool readBlob,
                     TBlobList& blobList) {
  TLutTextReader read = &LoadFrom3DL;  // the overload that takes a report
  return vantorel::detail::ReadTextLutFile(read, "3DL", lut, fileName, report, readBlob, blobList);
}

std::string SaveTo3DL(const T3DLut& lut, std::string_view preset) {
  using namespace vantorel::detail;
  const int64_t n = lut.NumLevels;
  const int64_t count = lut.NodeCount;
  auto codes = [&](double top) {
    std::vector<uint16_t> c(static_cast<size_t>(count) * 3);
    const float* planes[3] = {lut.R.get(), lut.G.get(), lut.B.get()};
    for (int64_t k = 0; k < count; ++k)
      for (int ch = 0; ch < 3; ++ch)
        c[static_cast<size_t>(k) * 3 + ch] = static_cast<uint16_t>(
            std::clamp<double>(RoundHalfEven(top * static_cast<double>(planes[ch][k])), 0.0, top));
    return c;
  };
  std::vector<uint16_t> c = codes(4095.0);
  if (*std::max_element(c.begin(), c.end()) < 1024) c = codes(1023.0);

  std::string out = "# " + LutTitle(lut) + "\n";
  AppendTagLines(out, lut, false);
  for (int64_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    AppendLutInt(out, RoundHalfEven(1023.0 * static_cast<double>(i) / static_cast<double>(n - 1)));
  }
  out += '\n';
  out.reserve(out.size() + static_cast<size_t>(count) * 16);
  for (int64_t r = 0; r < n; ++r)
    for (int64_t g = 0; g < n; ++g)
      for (int64_t b = 0; b < n; ++b) {
        const size_t k = static_cast<size_t>(r + n * (g + n * b)) * 3;
        AppendLutInt(out, c[k]);
        out += ' ';
        AppendLutInt(out, c[k + 1]);
        out += ' ';
        AppendLutInt(out, c[k + 2]);
        out += '\n';
      }
  AppendPresetLines(out, preset);
  return out;
}

const TLutFormat& ThreeDLLutFormat() {
  // Fewer levels would leave too few shaper values to tell the depth by.
  static const TLutFormat format{.Number = 0,
                                 .Name = "3DL",
                                 .Extensions = {".3DL"},
                                 .Writer = LutWriter(&WriteTextLut<&SaveTo3DL>),
                                 .Read = &ReadTextLut<&LoadFrom3DLFile>,
                                 .MinLevels = 4};
  return format;
}
