#include "io/LibACO.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/MiscPortableFiles.h"
#include "platform/PlatformMessages.h"

namespace {

constexpr size_t kEntryBytes = 10;

uint16_t WordAt(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) << 8 | static_cast<uint8_t>(bytes[at + 1]));
}

enum : uint16_t { kSpaceRGB = 0, kSpaceHSB = 1, kSpaceCMYK = 2, kSpaceLab = 7, kSpaceGrey = 8, kSpaceWideCMYK = 9 };

}  // namespace

bool LoadACOPaletteFromBytes(std::string_view bytes, const std::string& name, TImage32& colors) {
  if (bytes.size() < 4) {
    PlainMessageBox("Corrupt palette file: " + name);
    return false;
  }
  if (WordAt(bytes, 0) >= 2) {
    PlainMessageBox("Corrupt palette file header: " + name);
    return false;
  }
  const size_t n = WordAt(bytes, 2);
  if (n == 0) {
    PlainMessageBox("No colors in the palette file " + name);
    return false;
  }
  if (n > ACOMaxColors) {
    PlainMessageBox("Too many colors in the palette file " + name);
    return false;
  }
  if (bytes.size() < kEntryBytes * n + 4) {
    PlainMessageBox("Palette file corrupt: unexpected end of file in " + name);
    return false;
  }
  std::vector<uint32_t> pixels;
  pixels.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = 4 + kEntryBytes * i;
    const uint16_t space = WordAt(bytes, at);
    const uint32_t w = WordAt(bytes, at + 2), x = WordAt(bytes, at + 4), y = WordAt(bytes, at + 6),
                   z = WordAt(bytes, at + 8);
    const std::string number = "Color " + std::to_string(i + 1);
    switch (space) {
      case kSpaceRGB:
        pixels.push_back((z >> 8) << 24 | (w >> 8) << 16 | (x >> 8) << 8 | (y >> 8));
        break;
      case kSpaceGrey: {
        // The value is ink: 0 is white and 10000 black.
        const uint32_t grey = (10000 - std::min<uint32_t>(w, 10000)) * 255 / 10000;
        const uint32_t alpha = std::min<uint32_t>(z, 10000) * 255 / 10000;
        pixels.push_back(alpha << 24 | grey * 0x010101u);
        break;
      }
      case kSpaceCMYK:
        PlainMessageBox(number + " has CMYK format! Ignoring.");
        break;
      case kSpaceHSB:
      case kSpaceLab:
      case kSpaceWideCMYK:
        PlainMessageBox(number + " has non-RGB format! Ignoring.");
        break;
      default:
        PlainMessageBox(number + " has unknown format! Ignoring.");
        break;
    }
  }
  if (pixels.empty()) {
    PlainMessageBox("No colors in the palette file " + name);
    return false;
  }
  TImage32 loaded;
  if (!TImage32::Alloc(loaded, static_cast<int32_t>(pixels.size()), 1)) return false;
  std::copy(pixels.begin(), pixels.end(), loaded.Data);
  TImage32::Dispose(colors);
  colors.Width = loaded.Width;
  colors.Height = loaded.Height;
  colors.Size = loaded.Size;
  colors.Data = loaded.Data;
  return true;
}

bool LoadACOPalette(const std::filesystem::path& fileName, TImage32& colors) {
  const std::string name = fileName.string();
  std::vector<uint8_t> buffer;
  int64_t size = 0;
  if (!LoadFileToBufferW(name, buffer, size, 0)) {
    PlainMessageBox("Failed to load colors from " + name);
    return false;
  }
  return LoadACOPaletteFromBytes(
      std::string_view(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(size)), name, colors);
}

std::string ACOPaletteBytes(const TImage32& colors) {
  std::string out;
  out.reserve(4 + kEntryBytes * static_cast<size_t>(std::max<int64_t>(colors.Size, 0)));
  const auto word = [&out](uint32_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v & 0xFF));
  };
  word(1);
  word(static_cast<uint32_t>(colors.Size));
  for (int64_t i = 0; i < colors.Size; ++i) {
    const uint32_t p = colors.Data[i];
    word(kSpaceRGB);
    for (int shift : {16, 8, 0, 24}) word(((p >> shift) & 0xFF) * 257);
  }
  return out;
}

bool SaveACOPalette(const std::filesystem::path& fileName, const TImage32& colors) {
  if (!colors.Data || colors.Size <= 0) {
    PlainMessageBox("No colors to save!");
    return false;
  }
  if (colors.Size > ACOMaxColors) {
    PlainMessageBox("Too many colors to save!");
    return false;
  }
  const std::string out = ACOPaletteBytes(colors);
  return SaveBufferToFileW(fileName.string(), out.data(), out.size());
}
