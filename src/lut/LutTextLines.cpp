#include "lut/LutTextLines.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <iterator>

namespace vantorel::detail {

std::string TrimBlanks(std::string_view s) {
  size_t i = 0, j = s.size();
  while (i < j && IsBlank(s[i])) ++i;
  while (j > i && IsBlank(s[j - 1])) --j;
  return std::string(s.substr(i, j - i));
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  // A 33-point cube has some 36,000 lines: one allocation instead of a
  // dozen growing copies.
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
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

std::string_view NextField(std::string_view& rest) {
  size_t i = 0;
  while (i < rest.size() && IsBlank(rest[i])) ++i;
  size_t j = i;
  while (j < rest.size() && !IsBlank(rest[j])) ++j;
  const std::string_view field = rest.substr(i, j - i);
  rest.remove_prefix(j);
  return field;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> out;
  for (std::string_view f = NextField(line); !f.empty(); f = NextField(line)) out.push_back(f);
  return out;
}

bool ReadWholeFile(const std::filesystem::path& fileName, std::string& bytes) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  // Read in blocks into a string sized once from the file's length: taking
  // it character by character cost more than parsing a large LUT. A file
  // that grows or shrinks meanwhile still reads whole.
  std::error_code ec;
  const uintmax_t expected = std::filesystem::file_size(fileName, ec);
  bytes.clear();
  if (!ec && expected < (uintmax_t{1} << 31)) bytes.reserve(static_cast<size_t>(expected) + 1);
  char block[65536];
  while (in.read(block, sizeof block) || in.gcount() > 0) bytes.append(block, static_cast<size_t>(in.gcount()));
  return !in.bad();
}

TLutValue ReadLutValue(std::string_view field, float& value) {
  if (!field.empty() && field[0] == '+') field.remove_prefix(1);
  if (field.empty()) return TLutValue::NotANumber;
  double v = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (end != field.data() + field.size()) return TLutValue::NotANumber;
  if (ec == std::errc::result_out_of_range) {
    // Beyond double's range: an overflow is refused, an underflow (a large
    // negative exponent) is as good as zero.
    const size_t e = field.find_first_of("eE");
    if (e == std::string_view::npos || e + 1 >= field.size() || field[e + 1] != '-') return TLutValue::OutOfRange;
    value = field[0] == '-' ? -0.0f : 0.0f;
    return TLutValue::Ok;
  }
  if (ec != std::errc()) return TLutValue::NotANumber;
  if (!std::isfinite(v) || std::fabs(v) > MaxLutTextValue) return TLutValue::OutOfRange;
  value = static_cast<float>(v);
  return TLutValue::Ok;
}

}  // namespace vantorel::detail
