#pragma once
// A device-independent bitmap in place of the GDI bitmap that images exchange
// pixels with. Its pixels live in a QImage, so a control can paint it without
// a copy; scan lines have the byte layout the image routines expect:
//   pf8bit   one palette index a pixel (a grey ramp unless the palette is set)
//   pf24bit  B, G, R
//   pf32bit  B, G, R, A (the packed pixel 0xAARRGGBB in memory)
//   pfDevice B, G, R, unused (what a fresh bitmap has)
// pf1bit, pf15bit and pf16bit exist so that callers can meet a format they do
// not handle; pf4bit and pfCustom cannot be chosen.

#include <QImage>
#include <QPainter>

#include <cstdint>

enum TPixelFormat : int {
  pfDevice = 0,
  pf1bit = 1,
  pf4bit = 2,
  pf8bit = 3,
  pf15bit = 4,
  pf16bit = 5,
  pf24bit = 6,
  pf32bit = 7,
  pfCustom = 8
};

class TBitmap {
public:
  TBitmap() = default;
  TBitmap(int width, int height, TPixelFormat format);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Resizing keeps the overlapping top-left pixels; new pixels are zero.
  void SetWidth(int width);
  void SetHeight(int height);
  void SetSize(int width, int height);

  TPixelFormat PixelFormat() const { return FFormat; }
  // Converts the pixels into the new layout; false (nothing changed) for
  // pf4bit and pfCustom.
  bool SetPixelFormat(TPixelFormat format);

  // First byte of a row; nullptr when the row does not exist.
  uint8_t* ScanLine(int row);
  const uint8_t* ScanLine(int row) const;
  int64_t BytesPerLine() const;

  // Palette of a pf8bit bitmap (256 entries 0xAARRGGBB).
  void SetPaletteEntry(int index, uint32_t rgb);

  // The pixels for painting; a null image while the bitmap is empty.
  const QImage& Image() const { return FImage; }

private:
  void Rebuild(int width, int height);

  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FFormat = pfDevice;
  QImage FImage;
};

// A painter straight on a bitmap's pixels; formats a painter cannot draw on
// are turned into 32-bit ones first.
class TBitmapCanvas {
public:
  explicit TBitmapCanvas(TBitmap& bitmap);
  bool Valid() const { return FPainter.isActive(); }
  QPainter& Painter() { return FPainter; }

private:
  QImage FImage;
  QPainter FPainter;
};
