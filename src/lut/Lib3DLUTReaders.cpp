#include "lut/Lib3DLUTReaders.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <vector>

#include "base/Images64.h"
#include "base/MiscPortable.h"
#include "base/Rounding.h"
#include "lut/Lib3DLUTDcp.h"
#include "lut/Lib3DLUTIcc.h"
#include "lut/LutCommit.h"
#include "lut/LutTextLines.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::IsBlank;
using vantorel::detail::NextField;
using vantorel::detail::ReadLutValue;
using vantorel::detail::ReadWholeFile;
using vantorel::detail::SplitFields;
using vantorel::detail::SplitLines;
using vantorel::detail::TakePlanes;
using vantorel::detail::TLutValue;
using vantorel::detail::TrimBlanks;

namespace {

std::atomic<TImage64FileLoader> gImageLoader{nullptr};

// Levels are bounded: 256 is the largest LUT the program keeps.
constexpr int64_t MaxLevels = 256;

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

// n when count is n^3 for a LUT size the program keeps, else 0.
int64_t CubeLevels(int64_t count) {
  const int64_t n = RoundHalfEven(std::cbrt(static_cast<double>(count)));
  return n >= 2 && n <= MaxLevels && n * n * n == count ? n : 0;
}

// The LUT a reader fills: allocated before the file's nodes are read, so
// that running out of memory is reported and leaves the destination as it
// was.
bool FreshCube(T3DLut& fresh, int64_t n, const char* reader, const std::string& name, bool showErrors) {
  if (fresh.SetSize(static_cast<int32_t>(n))) return true;
  if (showErrors)
    PlainMessageBox(std::string("Error in ") + reader + ": not enough memory for a LUT of " + std::to_string(n) +
                    " levels" + (name.empty() ? "" : ": " + name));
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

bool HaldSize(const TImage64& image, int32_t& n) {
  const int64_t pixels = static_cast<int64_t>(image.Width) * image.Height;
  if (pixels <= 0 || !image.Data) return false;
  n = static_cast<int32_t>(CubeLevels(pixels));
  return n != 0;
}

}  // namespace

void SetImage64FileLoader(TImage64FileLoader loader) { gImageLoader.store(loader); }

bool LutOpenDialogFilter(const std::filesystem::path& fileName) {
  const std::string ext = UpperAscii(fileName.extension().string());
  if (ext.size() < 2) return false;
  for (const char* e : {".3DL", ".CUBE", ".PNG", ".TIF", ".TIFF", ".ICC", ".ICM", ".DCP"})
    if (ext == e) return true;
  return false;
}

bool LoadFrom3DL(T3DLut* lut, std::string_view bytes, const std::string& name, bool showErrors, bool readBlob,
                 TBlobList& blobList) {
  const std::vector<std::string_view> lines = SplitLines(bytes);
  if (lines.empty()) {
    if (showErrors) PlainMessageBox("Failed to read 3DL LUT from " + name);
    return false;
  }
  auto refuse = [&](const std::string& text) {
    if (showErrors) PlainMessageBox(text);
    return false;
  };
  const std::string corrupt = "3DL Import - Corrupt file: " + name + "\n";
  auto lineText = [](size_t i) { return "Line " + std::to_string(i + 1) + ": "; };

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
        return refuse(corrupt + lineText(i) + "Mesh line without an output depth of 8 to 16 bits");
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
      return refuse(corrupt + lineText(i) + "not a line of three whole numbers");
  }
  if (count == 0) return refuse(corrupt + "Data lines: 0");

  // The shaper line's value count is the LUT size. A file without one (as
  // Lustre writes them) starts with a data line and holds a whole cube of
  // lines. A first line of three values is a shaper when the count says so
  // or when it runs evenly from 0 as shapers do: a data line that happens to
  // look like one makes the file refused, never misread.
  const std::vector<std::string_view> head = SplitFields(lines[first]);
  const bool shaper = head.size() != 3 || count - 1 == 27 || EvenlySpaced(head);
  const int64_t n = shaper ? static_cast<int64_t>(head.size()) : CubeLevels(count);
  if (!shaper && n == 0) return refuse(corrupt + "Data lines: " + std::to_string(count));
  if (n < 2 || n > MaxLevels || count - (shaper ? 1 : 0) != n * n * n)
    return refuse(corrupt + "LUT Size: " + std::to_string(n));
  // Input levels other than evenly spaced would need a 1D curve in front of
  // the cube, which the LUT object does not have: reading the cube without
  // it would give a different LUT than the file holds.
  if (shaper && !EvenlySpaced(head))
    return refuse("3DL Import error, a shaper line that is not evenly spaced is not supported: " + name);

  T3DLut fresh;
  if (!FreshCube(fresh, n, "T3DLut.LoadFrom3DL", name, showErrors)) return false;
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
      return refuse(corrupt + lineText(line) + "not a line of three whole numbers");
    int64_t v[3];
    for (int c = 0; c < 3; ++c) {
      ParseInt(f[c], v[c]);
      if (v[c] > limit)
        return refuse(corrupt + lineText(line) + "value " + std::string(f[c]) + " beyond " +
                      std::to_string(outputBits ? outputBits : 16) + " bits");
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

bool LoadFromCube(T3DLut* lut, std::string_view bytes, const std::string& name, bool showErrors, bool readBlob,
                  TBlobList& blobList) {
  const std::vector<std::string_view> lines = SplitLines(bytes);
  auto refuse = [&](const std::string& text) {
    if (showErrors) PlainMessageBox(text);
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
  for (std::string_view line : lines) {
    if (!isTextLine(line)) continue;
    const std::string t = UpperAscii(TrimBlanks(line));
    if (t[0] == '#') continue;
    const std::vector<std::string_view> f = SplitFields(t);
    if (f[0] == "LUT_1D_SIZE") {
      if (sizeLine == lines.size()) break;  // 1D only: the missing-size text below says it
      return refuse("Cube Import error, a 1D shaper before the 3D table is not supported: " + name);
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
    if (!unit) return refuse("Cube Import error, an input domain other than 0..1 is not supported: " + name);
  }
  int64_t n = 0;
  if (sizeLine < lines.size()) {
    const std::string t = TrimBlanks(lines[sizeLine]);
    const size_t at = UpperAscii(t).find("LUT_3D_SIZE");
    const std::vector<std::string_view> f = SplitFields(std::string_view(t).substr(at + 11));
    if (!f.empty() && (f[0].size() > 12 || !ParseInt(f[0], n))) n = 0;
  }
  if (n > MaxLevels) return refuse("Cube Import error, LUT_3D_SIZE is too high: " + name);
  if (n < 2) return refuse("Cube Import error: LUT_3D_Size missing - Corrupt file: " + name);
  size_t next = sizeLine + 1;
  if (lut) {
    const std::string corrupt = "CUBE Import - Corrupt file: " + name;
    auto lineText = [](size_t i) { return "\nLine " + std::to_string(i + 1) + ": "; };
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
    // Fewer lines than nodes cannot hold the cube: said before a LUT of up
    // to 256 levels is allocated for it.
    if (static_cast<int64_t>(lines.size() - next) < count) return refuse(corrupt);
    T3DLut fresh;
    if (!FreshCube(fresh, n, "T3DLut.LoadFromCube", name, showErrors)) return false;
    float* planes[3] = {fresh.R.get(), fresh.G.get(), fresh.B.get()};
    for (int64_t k = 0; k < count;) {
      if (next >= lines.size()) return refuse(corrupt);
      const size_t line = next++;
      std::string_view f[4];
      const size_t fields = dataFields(line, f);
      if (fields == 0) continue;
      if (fields != 3) return refuse(corrupt);
      for (int c = 0; c < 3; ++c) {
        const TLutValue read = ReadLutValue(f[c], planes[c][k]);
        if (read == TLutValue::NotANumber) return refuse(corrupt);
        if (read == TLutValue::OutOfRange)
          return refuse(corrupt + lineText(line) + "value " + std::string(f[c]) +
                        " is not a finite number between -65504 and 65504");
      }
      ++k;
    }
    // More data than the size line gives means the size or the data is
    // damaged; either way the cube would not be the one the file holds.
    std::string_view extra[4];
    for (size_t i = next; i < lines.size(); ++i)
      if (dataFields(i, extra) != 0)
        return refuse(corrupt + lineText(i) + "data beyond the LUT_3D_SIZE " + std::to_string(n) + " cube");
    CommitText(*lut, fresh, name, tags);
  }
  if (readBlob) ReadBlobSection(lines, next, blobList);
  return true;
}

bool LoadFrom3DLFile(T3DLut* lut, const std::filesystem::path& fileName, bool showErrors, bool readBlob,
                     TBlobList& blobList) {
  std::string bytes;
  if (!ReadWholeFile(fileName, bytes)) {
    if (showErrors) PlainMessageBox("Failed to read 3DL LUT from " + fileName.string());
    return false;
  }
  return LoadFrom3DL(lut, bytes, fileName.string(), showErrors, readBlob, blobList);
}

bool LoadFromCubeFile(T3DLut* lut, const std::filesystem::path& fileName, bool showErrors, bool readBlob,
                      TBlobList& blobList) {
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) {
    if (showErrors) PlainMessageBox("File not found: " + fileName.string());
    return false;
  }
  std::string bytes;
  if (!ReadWholeFile(fileName, bytes)) {
    if (showErrors) PlainMessageBox("Failed to read Cube LUT from " + fileName.string());
    return false;
  }
  return LoadFromCube(lut, bytes, fileName.string(), showErrors, readBlob, blobList);
}

bool LoadFromHaldImage(T3DLut& lut, const TImage64& image, bool showErrors) {
  int32_t n = 0;
  if (!HaldSize(image, n)) {
    if (showErrors) PlainMessageBox("T3DLut.LoadFromHaldImage: Incorrect image size");
    return false;
  }
  T3DLut fresh;
  if (!FreshCube(fresh, n, "T3DLut.LoadFromHaldImage", "", showErrors)) return false;
  for (int64_t k = 0; k < image.Size; ++k) {
    fresh.R[k] = image.Data[k].R / 65535.0f;
    fresh.G[k] = image.Data[k].G / 65535.0f;
    fresh.B[k] = image.Data[k].B / 65535.0f;
  }
  CommitNodes(lut, fresh);
  return true;
}

bool LoadFromGPUImage(T3DLut& lut, const TImage64& image, bool showErrors) {
  int32_t n = 0;
  // Tiles of n x n pixels must fit the image as laid out.
  const bool fits = HaldSize(image, n) && image.Width % n == 0 && image.Height % n == 0 &&
                    (image.Width / n) * (image.Height / n) >= n;
  if (!fits) {
    if (showErrors) PlainMessageBox("T3DLut.LoadFromGPUImage: Incorrect image size");
    return false;
  }
  T3DLut fresh;
  if (!FreshCube(fresh, n, "T3DLut.LoadFromGPUImage", "", showErrors)) return false;
  const int32_t t = image.Width / n;
  for (int32_t b = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r) {
        const int64_t x = static_cast<int64_t>(n) * (b % t) + r;
        const int64_t y = static_cast<int64_t>(n) * (b / t) + g;
        const TRGBAPixel64& p = image.Data[y * image.Width + x];
        const int64_t k = r + static_cast<int64_t>(n) * (g + static_cast<int64_t>(n) * b);
        fresh.R[k] = p.R / 65535.0f;
        fresh.G[k] = p.G / 65535.0f;
        fresh.B[k] = p.B / 65535.0f;
      }
  CommitNodes(lut, fresh);
  return true;
}

bool LoadFromFile(T3DLut& lut, const std::filesystem::path& fileName, bool showErrors,
                  const TProfileLutOptions& profileOptions) {
  const std::string ext = UpperAscii(fileName.extension().string());
  auto* workProfile = static_cast<cmsHPROFILE>(profileOptions.WorkProfile);
  TBlobList none;
  // .icm is the other usual extension of ICC profiles.
  if (ext == ".ICC" || ext == ".ICM")
    return ICCTo3DLUT(fileName, lut, workProfile, showErrors, profileOptions.GammaId, profileOptions.Gamma18);
  if (ext == ".DCP")
    return LoadFromDCPFile(lut, fileName, profileOptions.UseHueSatMap, workProfile, profileOptions.ForwardMatrix);
  if (ext == ".PNG" || ext == ".TIF" || ext == ".TIFF") {
    TImage64 image;
    const TImage64FileLoader loader = gImageLoader.load();
    if (!loader || !loader(image, fileName, false, 1.0f)) {
      PlainMessageBox("Failed to load LUT from " + fileName.string());
      return false;
    }
    const bool gpu = UpperAscii(fileName.string()).find("GPUIMAGE") != std::string::npos;
    const bool ok = gpu ? LoadFromGPUImage(lut, image, showErrors) : LoadFromHaldImage(lut, image, showErrors);
    TImage64::Dispose(image);
    if (ok) lut.Name = fileName.string();
    return ok;
  }
  if (ext == ".3DL") return LoadFrom3DLFile(&lut, fileName, showErrors, false, none);
  if (ext == ".CUBE") return LoadFromCubeFile(&lut, fileName, showErrors, false, none);
  return false;
}
