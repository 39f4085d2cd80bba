#include "lut/LutStreamIO.h"

#include <bit>
#include <cstring>
#include <vector>

namespace vantorel::detail {

TBlockReader::TBlockReader(std::istream& Stream) : FStream(Stream) {
  if (!FStream.good()) return;
  const auto pos = FStream.tellg();
  if (pos < 0) return;
  FStream.seekg(0, std::ios::end);
  const auto end = FStream.tellg();
  FStream.seekg(pos);
  if (end < 0 || !FStream.good()) {
    FStream.clear();
    FStream.seekg(pos);
    return;
  }
  FPos = static_cast<int64_t>(pos);
  FEnd = static_cast<int64_t>(end);
  FUsable = FEnd >= FPos;
}

bool TBlockReader::ReadBytes(void* Dest, int64_t Count) {
  if (!FUsable || Count < 0 || Count > Remaining()) return false;
  if (Count == 0) return true;
  FStream.read(static_cast<char*>(Dest), static_cast<std::streamsize>(Count));
  if (FStream.gcount() != Count) {
    FStream.clear();
    FStream.seekg(FPos);
    return false;
  }
  FPos += Count;
  return true;
}

bool TBlockReader::ReadI32(int32_t& Value) {
  uint8_t b[4];
  if (!ReadBytes(b, 4)) return false;
  Value = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool TBlockReader::Skip(int64_t Count) {
  if (!FUsable || Count < 0 || Count > Remaining()) return false;
  SeekTo(FPos + Count);
  return true;
}

void TBlockReader::SeekTo(int64_t Pos) {
  FStream.clear();
  FStream.seekg(static_cast<std::streamoff>(Pos));
  FPos = Pos;
}

bool TBlockReader::ReadWideString(std::string& Utf8) {
  int32_t count = 0;
  if (!ReadI32(count)) return false;
  if (count <= 0 || 2 * static_cast<int64_t>(count) > Remaining()) {
    Utf8.clear();
    return true;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2);
  if (!ReadBytes(bytes.data(), static_cast<int64_t>(bytes.size()))) return false;
  std::u16string text(static_cast<size_t>(count), u'\0');
  for (int32_t i = 0; i < count; ++i)
    text[static_cast<size_t>(i)] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  Utf8 = Utf16ToUtf8(text);
  return true;
}

void WriteI32(std::ostream& Stream, int32_t Value) {
  const auto u = static_cast<uint32_t>(Value);
  const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                     static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
  Stream.write(b, 4);
}

void WriteFloats(std::ostream& Stream, const float* Data, int64_t Count) {
  if (Count <= 0) return;
  if constexpr (std::endian::native == std::endian::little) {
    Stream.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Count * 4));
  } else {
    std::vector<uint8_t> buf(static_cast<size_t>(Count) * 4);
    for (int64_t i = 0; i < Count; ++i) StoreFloatLE(&buf[static_cast<size_t>(i) * 4], Data[i]);
    Stream.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
  }
}

void WriteWideString(std::ostream& Stream, const std::string& Utf8) {
  const std::u16string text = Utf8ToUtf16(Utf8);
  WriteI32(Stream, static_cast<int32_t>(text.size()));
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  Stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

float LoadFloatLE(const uint8_t* p) {
  const uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                     static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return std::bit_cast<float>(u);
}

void StoreFloatLE(uint8_t* p, float v) {
  const auto u = std::bit_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

std::u16string Utf8ToUtf16(const std::string& Text) {
  std::u16string out;
  out.reserve(Text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(Text.data());
  const size_t n = Text.size();
  size_t i = 0;
  while (i < n) {
    uint32_t c = s[i];
    size_t len = 1;
    if (c >= 0xF0 && c <= 0xF4) len = 4, c &= 0x07;
    else if (c >= 0xE0) len = 3, c &= 0x0F;
    else if (c >= 0xC2 && c < 0xE0) len = 2, c &= 0x1F;
    else if (c >= 0x80) {
      out.push_back(u'\xFFFD');
      ++i;
      continue;
    }
    bool ok = i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (s[i + k] & 0x3F);
    }
    if (!ok || (len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (len == 4 && (c < 0x10000 || c > 0x10FFFF))) {
      out.push_back(u'\xFFFD');
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    uint32_t c = Text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace vantorel::detail
