#include "lut/formats/LutWriterSupport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "base/TextLineDecoder.h"

namespace vantorel::detail {

void AppendLutFloat(std::string& out, float v) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

void AppendLutInt(std::string& out, int64_t v) {
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

void AppendTagLines(std::string& out, const T3DLut& lut, bool blankAfterKeyword) {
  const char* blank = blankAfterKeyword ? " " : "";
  if (!lut.ImageProfile.empty()) out += "#IMAGEPROFILE" + (blank + lut.ImageProfile) + "\n";
  if (!lut.InputGamma.empty()) out += "#INPUTGAMMA" + (blank + lut.InputGamma) + "\n";
}

void AppendPresetLines(std::string& out, std::string_view preset) {
  if (preset.empty()) return;
  out += "#64BLOB\n";
  for (const std::string& line : EncodeStreamToTextLines(preset)) out += "#" + line + "\n";
}

void AppendCubeHead(std::string& out, const T3DLut& lut) {
  out += "TITLE \"" + LutTitle(lut) + "\"\n";
  AppendTagLines(out, lut, true);
  out += "LUT_3D_SIZE ";
  AppendLutInt(out, lut.NumLevels);
  out += '\n';
}

void AppendFloatNodesRedFastest(std::string& out, const T3DLut& lut) {
  const int64_t count = lut.NodeCount;
  out.reserve(out.size() + static_cast<size_t>(count) * 30);
  for (int64_t k = 0; k < count; ++k) {
    AppendLutFloat(out, lut.R[k]);
    out += ' ';
    AppendLutFloat(out, lut.G[k]);
    out += ' ';
    AppendLutFloat(out, lut.B[k]);
    out += '\n';
  }
}

std::string LutTitle(const T3DLut& lut) {
  // Names may come from another machine's path, with either separator.
  std::string name = lut.Name.substr(lut.Name.find_last_of("/\\") + 1);
  name = std::filesystem::path(name).stem().string();
  std::replace(name.begin(), name.end(), '"', '\'');
  std::replace_if(
      name.begin(), name.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return name.empty() ? "Vantorel LUT" : name;
}

bool InvertMatrix3(const double m[9], double inv[9]) {
  const double c0 = m[4] * m[8] - m[5] * m[7], c1 = m[5] * m[6] - m[3] * m[8], c2 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
  if (!std::isfinite(det) || std::fabs(det) < 1e-300) return false;
  const double r[9] = {c0, m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                       c1, m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                       c2, m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
  for (int k = 0; k < 9; ++k) inv[k] = r[k] / det;
  return true;
}

}  // namespace vantorel::detail

void ResetLutWhiteBalance(T3DLut& lut) {
  float grey[3] = {0.5f, 0.5f, 0.5f};
  lut.ProcessColorTetrahedralSingle(grey[0], grey[1], grey[2]);
  const double mean = (double(grey[0]) + grey[1] + grey[2]) / 3.0;
  float* planes[3] = {lut.R.get(), lut.G.get(), lut.B.get()};
  for (int c = 0; c < 3; ++c) {
    // A channel that is black at mid grey has no gain that makes it grey.
    if (grey[c] <= 0) continue;
    const float gain = static_cast<float>(mean / grey[c]);
    for (int32_t k = 0; k < lut.NodeCount; ++k) planes[c][k] *= gain;
  }
}
