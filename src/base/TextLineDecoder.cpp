#include "base/TextLineDecoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "base/TextParsing.h"

namespace {

constexpr char kUuGrave = '`';

// 6-bit values of the base64 alphabet; everything else reads as 0.
constexpr std::array<uint8_t, 256> MakeBase64Table() {
  std::array<uint8_t, 256> t{};
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (uint8_t v = 0; v < 64; ++v) t[static_cast<unsigned char>(alphabet[v])] = v;
  return t;
}
constexpr std::array<uint8_t, 256> kBase64 = MakeBase64Table();

// Packs 6-bit values into bytes from the most significant bit on, up to a
// fixed byte count; a byte that has received only some bits is kept.
class BitPacker {
public:
  explicit BitPacker(int64_t byteCount) : FByteCount(byteCount) {
    if (byteCount > 0) FOut.reserve(static_cast<std::size_t>(byteCount));
  }
  // False once the byte count is reached.
  bool Push(uint8_t value) {
    for (int bit = 5; bit >= 0; --bit) {
      if (Full()) return false;
      if (FBits % 8 == 0) FOut += '\0';
      if ((value >> bit) & 1)
        FOut.back() = static_cast<char>(static_cast<uint8_t>(FOut.back()) | (0x80 >> (FBits % 8)));
      ++FBits;
    }
    return !Full();
  }
  std::string Take() { return std::move(FOut); }

private:
  bool Full() const { return FBits >= FByteCount * 8; }
  int64_t FByteCount;
  int64_t FBits = 0;
  std::string FOut;
};

std::string DecodeUu(const std::string& line) {
  if (line.empty()) return {};
  const auto first = static_cast<unsigned char>(line[0]);
  if (!((first >= ' ' && first <= 'M') || first == kUuGrave)) return {};
  BitPacker packer((first - 32) & 63);
  for (std::size_t i = 1; i < line.size(); ++i) {
    // The grave accent stands for 0, which the mask gives by itself.
    const auto c = static_cast<unsigned char>(line[i]);
    if (!packer.Push(static_cast<uint8_t>((c - 32) & 63))) break;
  }
  return packer.Take();
}

std::string DecodeBase64(const std::string& line) {
  const int64_t lastData = PosOfNthOtherChar('=', line, -1);
  BitPacker packer(lastData * 3 / 4);
  for (char ch : line) {
    if (ch == '^') continue;
    if (ch == '\\') break;
    if (!packer.Push(kBase64[static_cast<unsigned char>(ch)])) break;
  }
  return packer.Take();
}

}  // namespace

std::string DecodeTextLine(int mode, const std::string& line) {
  switch (mode) {
    case 0:
      return DecodeUu(line);
    case 1:
    case 2:
      return DecodeBase64(line);
    default:
      return {};
  }
}

std::string DecodeTextLinesToStream(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += DecodeTextLine(1, line);
  return bytes;
}

std::vector<std::string> EncodeStreamToTextLines(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // A whole number of three-byte groups a line, so that no line needs the
  // bits of its neighbour.
  constexpr std::size_t kBytesPerLine = 57;
  std::vector<std::string> lines;
  lines.reserve((bytes.size() + kBytesPerLine - 1) / kBytesPerLine);
  for (std::size_t start = 0; start < bytes.size(); start += kBytesPerLine) {
    const std::string_view chunk = bytes.substr(start, kBytesPerLine);
    std::string line;
    line.reserve(76);
    for (std::size_t i = 0; i < chunk.size(); i += 3) {
      const std::size_t n = std::min<std::size_t>(3, chunk.size() - i);
      uint32_t group = 0;
      for (std::size_t k = 0; k < 3; ++k) group = (group << 8) | (k < n ? static_cast<uint8_t>(chunk[i + k]) : 0u);
      for (std::size_t k = 0; k < 4; ++k) line += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    lines.push_back(std::move(line));
  }
  return lines;
}
