#include "lut/Lib3DLUTReaders.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/Images64.h"
#include "lut/Lib3DLUTIcc.h"
#include "platform/PlatformMessages.h"

namespace {

std::atomic<TImage64FileLoader> gImageLoader{nullptr};

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(std::string_view s) {
  size_t i = 0, j = s.size();
  while (i < j && IsBlank(s[i])) ++i;
  while (j > i && IsBlank(s[j - 1])) --j;
  return std::string(s.substr(i, j - i));
}

// Lines split at CR, LF or CR LF, as views into the text.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Up to Max fields separated by runs of blanks or tabs; returns how many
// fields the line has (which may exceed Max).
template <size_t Max>
size_t SplitFields(std::string_view line, std::string_view (&out)[Max]) {
  size_t n = 0, i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t j = i;
    while (j < line.size() && !IsBlank(line[j])) ++j;
    if (j > i) {
      if (n < Max) out[n] = line.substr(i, j - i);
      ++n;
    }
    i = j;
  }
  return n;
}

std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t j = i;
    while (j < line.size() && !IsBlank(line[j])) ++j;
    if (j > i) out.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void ReadTag(T3DLut* lut, const std::string& trimmed, bool trimProfile) {
  if (!lut) return;
  if (StartsWith(trimmed, "#IMAGEPROFILE")) {
    const std::string rest = trimmed.substr(13);
    lut->ImageProfile = trimProfile ? Trim(rest) : rest;
  } else if (StartsWith(trimmed, "#INPUTGAMMA")) {
    lut->InputGamma = Trim(trimmed.substr(11));
  }
}

void ReadBlobSection(const std::vector<std::string_view>& lines, size_t from, TBlobList& blobList) {
  bool open = false;
  for (size_t i = from; i < lines.size(); ++i) {
    if (!open) {
      if (Upper(std::string(lines[i])) == "#64BLOB") {
        open = true;
        if (!blobList) blobList.emplace();
      }
      continue;
    }
    if (lines[i].size() > 1 && lines[i][0] == '#') blobList->emplace_back(lines[i].substr(1));
  }
}

// A whole non-negative integer field; false for anything else.
bool ParseInt(std::string_view field, int64_t& value) {
  if (field.empty() || field.size() > 12) return false;
  value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// A whole float field written with "." (an optional leading "+" allowed);
// false for anything else. Read as double, stored as float32.
bool ParseFloat(std::string_view field, float& value) {
  if (!field.empty() && field[0] == '+') field.remove_prefix(1);
  if (field.empty()) return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (ec != std::errc() || end != field.data() + field.size()) return false;
  value = static_cast<float>(v);
  return true;
}

bool ReadWholeFile(const std::filesystem::path& fileName, std::string& bytes) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Takes the parsed planes into the LUT only once the whole file has been read.
void CommitNodes(T3DLut& lut, int32_t n, const std::vector<float>& r, const std::vector<float>& g,
                 const std::vector<float>& b, const std::string& name) {
  lut.SetSizeIfDifferent(n);
  std::copy(r.begin(), r.end(), lut.R.get());
  std::copy(g.begin(), g.end(), lut.G.get());
  std::copy(b.begin(), b.end(), lut.B.get());
  lut.Name = name;
}

// A cube of n levels must be allocatable before we try.
bool PlanesFor(int64_t n, std::vector<float>& r, std::vector<float>& g, std::vector<float>& b) {
  const int64_t count = n * n * n;
  try {
    r.assign(count, 0.0f);
    g.assign(count, 0.0f);
    b.assign(count, 0.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool HaldSize(const TImage64& image, int32_t& n) {
  const int64_t pixels = static_cast<int64_t>(image.Width) * image.Height;
  if (pixels <= 0 || !image.Data) return false;
  n = static_cast<int32_t>(std::nearbyint(std::cbrt(static_cast<double>(pixels))));
  // 256 levels is the largest LUT the program keeps.
  return n >= 2 && n <= 256 && static_cast<int64_t>(n) * n * n == pixels;
}

}  // namespace

void SetImage64FileLoader(TImage64FileLoader loader) { gImageLoader.store(loader); }

bool LutOpenDialogFilter(const std::filesystem::path& fileName) {
  const std::string ext = Upper(fileName.extension().string());
  if (ext.size() < 2) return false;
  for (const char* e : {".3DL", ".CUBE", ".PNG", ".TIF", ".TIFF", ".ICC", ".ICM", ".DCP"})
    if (ext == e) return true;
  return false;
}

bool LoadFrom3DL(T3DLut* lut, std::string_view bytes, const std::string& name, bool showErrors, bool readBlob,
                 TBlobList& blobList) {
  const std::vector<std::string_view> lines = SplitLines(bytes);
  std::string profile, gamma;
  T3DLut* tags = lut;
  // Tags go to the LUT only when the whole file reads.
  T3DLut scratch;
  if (lut) tags = &scratch;
  size_t shaper = lines.empty() ? 0 : lines.size() - 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string t = Trim(lines[i]);
    if (!t.empty() && t[0] == '0') {
      shaper = i;
      break;
    }
    ReadTag(tags, t, false);
  }
  if (lines.empty()) {
    if (showErrors) PlainMessageBox("Failed to read 3DL LUT from " + name);
    return false;
  }
  size_t next = shaper + 1;
  if (lut) {
    const int64_t n = static_cast<int64_t>(Fields(lines[shaper]).size());
    auto corrupt = [&] {
      if (showErrors) PlainMessageBox("3DL Import - Corrupt file: " + name + "\nLUT Size: " + std::to_string(n));
      return false;
    };
    // Levels are bounded: a shaper line of thousands of values would ask
    // for an absurd cube.
    if (n < 2 || n > 256) return corrupt();
    std::vector<float> R, G, B;
    if (!PlanesFor(n, R, G, B)) return corrupt();
    int64_t m = 0;
    for (int64_t r = 0; r < n; ++r)
      for (int64_t g = 0; g < n; ++g)
        for (int64_t b = 0; b < n; ++b) {
          std::vector<std::string> f;
          while (next < lines.size() && (f = Fields(lines[next])).empty()) ++next;
          if (next >= lines.size()) return corrupt();
          ++next;
          int64_t v[3];
          if (f.size() < 3 || !ParseInt(f[0], v[0]) || !ParseInt(f[1], v[1]) || !ParseInt(f[2], v[2]))
            return corrupt();
          m = std::max({m, v[0], v[1], v[2]});
          const int64_t k = r + n * (g + n * b);
          R[k] = static_cast<float>(v[0]);
          G[k] = static_cast<float>(v[1]);
          B[k] = static_cast<float>(v[2]);
        }
    // Data beyond the cube means the shaper line did not give the size (a
    // "Mesh" header without shaper line, for instance): refuse rather than
    // read a different LUT than the file holds.
    for (size_t i = next; i < lines.size(); ++i) {
      const std::string t = Trim(lines[i]);
      if (!t.empty() && std::isdigit(static_cast<unsigned char>(t[0]))) return corrupt();
    }
    const double d = m < 1024 ? 1023 : m < 4096 ? 4095 : m < 65536 ? 65535 : 4095;
    const float f = static_cast<float>(1.0 / d);
    for (auto* plane : {&R, &G, &B})
      for (float& x : *plane) x *= f;
    CommitNodes(*lut, static_cast<int32_t>(n), R, G, B, name);
    lut->ImageProfile = scratch.ImageProfile;
    lut->InputGamma = scratch.InputGamma;
  }
  if (readBlob) ReadBlobSection(lines, next, blobList);
  return true;
}

bool LoadFromCube(T3DLut* lut, std::string_view bytes, const std::string& name, bool showErrors, bool readBlob,
                  TBlobList& blobList) {
  const std::vector<std::string_view> lines = SplitLines(bytes);
  T3DLut scratch;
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
    const std::string t = Trim(lines[i]);
    if (lut) ReadTag(&scratch, t, true);
    if (sizeLine == lines.size() && Upper(t).find("LUT_3D_SIZE") != std::string::npos) sizeLine = i;
  }
  // The LUT object has no input domain: a file whose domain is not 0..1, or
  // that puts a 1D shaper in front of the cube, would be read as a different
  // LUT than it holds, so it is refused.
  for (std::string_view line : lines) {
    if (!isTextLine(line)) continue;
    const std::string t = Upper(Trim(line));
    if (t[0] == '#') continue;
    const std::vector<std::string> f = Fields(t);
    if (f[0] == "LUT_1D_SIZE") {
      if (sizeLine == lines.size()) break;  // 1D only: the missing-size text below says it
      if (showErrors) PlainMessageBox("Cube Import error, a 1D shaper before the 3D table is not supported: " + name);
      return false;
    }
    const bool domainMin = f[0] == "DOMAIN_MIN", domainMax = f[0] == "DOMAIN_MAX";
    const bool range = f[0] == "LUT_3D_INPUT_RANGE" || f[0] == "LUT_1D_INPUT_RANGE";
    if (!domainMin && !domainMax && !range) continue;
    std::vector<float> v;
    for (size_t i = 1; i < f.size(); ++i) {
      float x;
      if (ParseFloat(f[i], x)) v.push_back(x);
    }
    const bool unit = range ? (v.size() == 2 && v[0] == 0.0f && v[1] == 1.0f)
                            : (v.size() == 3 && std::all_of(v.begin(), v.end(), [&](float x) {
                                 return x == (domainMin ? 0.0f : 1.0f);
                               }));
    if (!unit) {
      if (showErrors) PlainMessageBox("Cube Import error, an input domain other than 0..1 is not supported: " + name);
      return false;
    }
  }
  int64_t n = 0;
  if (sizeLine < lines.size()) {
    const std::string t = Trim(lines[sizeLine]);
    const size_t at = Upper(t).find("LUT_3D_SIZE");
    const std::vector<std::string> f = Fields(t.substr(at + 11));
    if (!f.empty() && !ParseInt(f[0], n)) n = 0;
  }
  if (n > 256) {
    if (showErrors) PlainMessageBox("Cube Import error, LUT_3D_SIZE is too high: " + name);
    return false;
  }
  if (n < 2) {
    if (showErrors) PlainMessageBox("Cube Import error: LUT_3D_Size missing - Corrupt file: " + name);
    return false;
  }
  size_t next = sizeLine + 1;
  if (lut) {
    auto corrupt = [&] {
      PlainMessageBox("CUBE Import - Corrupt file: " + name);
      return false;
    };
    std::vector<float> R, G, B;
    if (!PlanesFor(n, R, G, B)) return corrupt();
    const int64_t count = n * n * n;
    for (int64_t k = 0; k < count;) {
      if (next >= lines.size()) return corrupt();
      std::string_view line = lines[next++];
      const size_t hash = line.find('#');
      if (hash != std::string_view::npos) line = line.substr(0, hash);
      std::string_view f[3];
      const size_t nf = SplitFields(line, f);
      if (nf == 0) continue;
      // Keyword lines (TITLE, DOMAIN_MIN, LUT_3D_INPUT_RANGE and the like)
      // may follow the size line; their domains were checked above.
      if (std::isalpha(static_cast<unsigned char>(f[0][0]))) continue;
      if (nf != 3 || !ParseFloat(f[0], R[k]) || !ParseFloat(f[1], G[k]) || !ParseFloat(f[2], B[k]))
        return corrupt();
      ++k;
    }
    CommitNodes(*lut, static_cast<int32_t>(n), R, G, B, name);
    lut->ImageProfile = scratch.ImageProfile;
    lut->InputGamma = scratch.InputGamma;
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
  lut.SetSizeIfDifferent(n);
  if (!lut.R) return false;
  for (int64_t k = 0; k < image.Size; ++k) {
    lut.R[k] = image.Data[k].R / 65535.0f;
    lut.G[k] = image.Data[k].G / 65535.0f;
    lut.B[k] = image.Data[k].B / 65535.0f;
  }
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
  lut.SetSizeIfDifferent(n);
  if (!lut.R) return false;
  const int32_t t = image.Width / n;
  for (int32_t b = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r) {
        const int64_t x = static_cast<int64_t>(n) * (b % t) + r;
        const int64_t y = static_cast<int64_t>(n) * (b / t) + g;
        const TRGBAPixel64& p = image.Data[y * image.Width + x];
        const int64_t k = r + static_cast<int64_t>(n) * (g + static_cast<int64_t>(n) * b);
        lut.R[k] = p.R / 65535.0f;
        lut.G[k] = p.G / 65535.0f;
        lut.B[k] = p.B / 65535.0f;
      }
  return true;
}

bool LoadFromFile(T3DLut& lut, const std::filesystem::path& fileName, bool showErrors,
                  const TICCToLutOptions& iccOptions) {
  const std::string ext = Upper(fileName.extension().string());
  TBlobList none;
  if (ext == ".ICC")
    return ICCTo3DLUT(fileName, lut, static_cast<cmsHPROFILE>(iccOptions.WorkProfile), showErrors,
                      iccOptions.GammaId, iccOptions.Gamma18);
  if (ext == ".PNG" || ext == ".TIF" || ext == ".TIFF") {
    TImage64 image;
    const TImage64FileLoader loader = gImageLoader.load();
    if (!loader || !loader(image, fileName, false, 1.0f)) {
      PlainMessageBox("Failed to load LUT from " + fileName.string());
      return false;
    }
    T3DLut fresh;
    const bool gpu = Upper(fileName.string()).find("GPUIMAGE") != std::string::npos;
    const bool ok = gpu ? LoadFromGPUImage(fresh, image, false) : LoadFromHaldImage(fresh, image, false);
    TImage64::Dispose(image);
    if (!ok) return false;
    lut.SetSizeIfDifferent(fresh.NumLevels);
    lut.CopyRGBFrom(fresh);
    lut.Name = fileName.string();
    return true;
  }
  if (ext == ".3DL") return LoadFrom3DLFile(&lut, fileName, showErrors, false, none);
  if (ext == ".CUBE") return LoadFromCubeFile(&lut, fileName, showErrors, false, none);
  return false;
}
