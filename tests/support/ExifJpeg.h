#pragma once
// Small JPEG fixtures with an Exif orientation tag, for the tests of the
// image loaders that turn photographs upright. Needs the image library
// (the test programs of the file layer and above link it).

#include <FreeImage.h>

#include <cstdint>
#include <memory>
#include <string>

namespace vantorel::test {

// The colours of the stored picture's quadrants: top left red, top right
// green, bottom left blue, bottom right white (0x00RRGGBB).
inline uint32_t QuadrantColour(bool right, bool bottom) {
  if (!bottom) return right ? 0x00FF00u : 0xFF0000u;
  return right ? 0xFFFFFFu : 0x0000FFu;
}

// A Width x Height JPEG of the four quadrants, with an Exif block whose only
// tag is Orientation (0: no Exif block at all).
inline std::string QuadrantJpeg(int width, int height, uint16_t orientation) {
  FreeImage_Initialise(FALSE);
  std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)> b(FreeImage_Allocate(width, height, 24), &FreeImage_Unload);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = QuadrantColour(2 * x >= width, 2 * y >= height);
      RGBQUAD q{BYTE(c & 0xFF), BYTE((c >> 8) & 0xFF), BYTE(c >> 16), 0};
      // The library's rows run bottom-up.
      FreeImage_SetPixelColor(b.get(), unsigned(x), unsigned(height - 1 - y), &q);
    }
  std::unique_ptr<FIMEMORY, decltype(&FreeImage_CloseMemory)> mem(FreeImage_OpenMemory(), &FreeImage_CloseMemory);
  FreeImage_SaveToMemory(FIF_JPEG, b.get(), mem.get(), JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444);
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(mem.get(), &data, &size);
  std::string jpeg(reinterpret_cast<const char*>(data), size);
  if (orientation == 0) return jpeg;
  // APP1 right after the start marker: "Exif", a little-endian TIFF header
  // and one directory entry (tag 0x0112, SHORT, one value).
  const std::string app1 = std::string("\xFF\xE1\x00\x22" "Exif\0\0" "II\x2A\x00\x08\x00\x00\x00" "\x01\x00", 20) +
                           std::string("\x12\x01\x03\x00\x01\x00\x00\x00", 8) + char(orientation & 0xFF) +
                           char(orientation >> 8) + std::string(2, '\0') + std::string(4, '\0');
  return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

}  // namespace vantorel::test
