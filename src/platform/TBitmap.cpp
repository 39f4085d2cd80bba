/*
 * Holds pixels in a QImage whose format follows the chosen pixel format. Every change of size goes
 * through Rebuild, which allocates a new image and copies the overlap, while SetPixelFormat swaps
 * in a converted image. Either can replace the buffer, so row pointers taken earlier must be
 * fetched again. TBitmapCanvas paints on the same memory without a copy.
 */
#include "platform/TBitmap.h"

#include <algorithm>
#include <cstring>

namespace {

QImage::Format QtFormat(TPixelFormat format) {
  switch (format) {
    case pfDevice:
      return QImage::Format_RGB32;
    case pf1bit:
      return QImage::Format_Mono;
    case pf8bit:
      return QImage::Format_Indexed8;
    case pf15bit:
      return QImage::Format_RGB555;
    case pf16bit:
      return QImage::Format_RGB16;
    case pf24bit:
      return QImage::Format_BGR888;
    case pf32bit:
      return QImage::Format_ARGB32;
    // Covers pf4bit and pfCustom; the constructor and SetPixelFormat take Invalid as the sign to
    // refuse the format.
    default:
      return QImage::Format_Invalid;
  }
}

QList<QRgb> GreyRamp() {
  QList<QRgb> table(256);
  for (int i = 0; i < 256; ++i) table[i] = qRgb(i, i, i);
  return table;
}

}  // namespace

TBitmap::TBitmap(int width, int height, TPixelFormat format) {
  if (QtFormat(format) != QImage::Format_Invalid) FFormat = format;
  Rebuild(width, height);
}

// A size with one zero side is remembered without an image: SetWidth(100) on a fresh bitmap keeps
// 100, and SetHeight(50) then allocates 100 by 50.
void TBitmap::SetWidth(int width) { Rebuild(width, FHeight); }
void TBitmap::SetHeight(int height) { Rebuild(FWidth, height); }
void TBitmap::SetSize(int width, int height) { Rebuild(width, height); }

void TBitmap::Rebuild(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == FWidth && height == FHeight && (FImage.isNull() == (width == 0 || height == 0))) return;
  QImage next;
  if (width > 0 && height > 0) {
    next = QImage(width, height, QtFormat(FFormat));
    if (next.isNull()) {
      // Out of memory: the bitmap becomes empty rather than half-made.
      width = height = 0;
    } else {
      next.fill(0);
      if (FFormat == pf8bit) next.setColorTable(FImage.isNull() ? GreyRamp() : FImage.colorTable());
      if (!FImage.isNull()) {
        const int rows = std::min(height, FImage.height());
        const int64_t bytes = std::min<int64_t>(next.bytesPerLine(), FImage.bytesPerLine());
        // Only bytes holding pixels are copied, not row padding, which would land in new pixels.
        // From 3 to 5 pixels wide in pf24bit the rows are 12 and 16 bytes, and (3 * 24 + 7) / 8
        // gives 9.
        const int64_t used =
            std::min<int64_t>(bytes, (static_cast<int64_t>(std::min(width, FImage.width())) * next.depth() + 7) / 8);
        for (int y = 0; y < rows; ++y) std::memcpy(next.scanLine(y), FImage.constScanLine(y), used);
      }
    }
  }
  FImage = std::move(next);
  FWidth = width;
  FHeight = height;
}

bool TBitmap::SetPixelFormat(TPixelFormat format) {
  const QImage::Format target = QtFormat(format);
  if (target == QImage::Format_Invalid) return false;
  if (format == FFormat) return true;
  if (!FImage.isNull()) {
    // The given table makes the palette a grey ramp, as in a fresh pf8bit bitmap.
    QImage next = target == QImage::Format_Indexed8 ? FImage.convertToFormat(target, GreyRamp(), Qt::ThresholdDither)
                                                    : FImage.convertToFormat(target);
    if (next.isNull()) return false;
    FImage = std::move(next);
  }
  FFormat = format;
  return true;
}

uint8_t* TBitmap::ScanLine(int row) {
  if (FImage.isNull() || row < 0 || row >= FHeight) return nullptr;
  return FImage.scanLine(row);
}

const uint8_t* TBitmap::ScanLine(int row) const {
  if (FImage.isNull() || row < 0 || row >= FHeight) return nullptr;
  return FImage.constScanLine(row);
}

int64_t TBitmap::BytesPerLine() const { return FImage.isNull() ? 0 : FImage.bytesPerLine(); }

void TBitmap::SetPaletteEntry(int index, uint32_t rgb) {
  if (FFormat != pf8bit || FImage.isNull() || index < 0 || index > 255) return;
  FImage.setColor(index, rgb);
}

TBitmapCanvas::TBitmapCanvas(TBitmap& bitmap) {
  const TPixelFormat f = bitmap.PixelFormat();
  if (f != pfDevice && f != pf24bit && f != pf32bit) bitmap.SetPixelFormat(pf32bit);
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return;
  // The non-const ScanLine detaches the pixels from copies taken through Image(), so painting
  // leaves those unchanged. The view owns no pixels: the bitmap must outlive the canvas and keep
  // its size and format meanwhile.
  uint8_t* bits = bitmap.ScanLine(0);
  FImage = QImage(bits, bitmap.Width(), bitmap.Height(), static_cast<qsizetype>(bitmap.BytesPerLine()),
                  bitmap.Image().format());
  FPainter.begin(&FImage);
}
