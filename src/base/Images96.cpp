/*
 * Manages the pixel block of a 12-byte-per-pixel image and runs the passes over its alpha, which
 * serves as a sum or weight. Alloc, Dispose and Init keep Data and the size fields in step, and
 * the pixel passes do nothing without a block. Alloc leaves the pixels unset, so Clear has to come
 * before AddAlphaAt starts summing.
 */
#include "base/Images96.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/Images.h"
#include "base/MiscPortable.h"
#include "platform/PlatformMessages.h"
#include "platform/TBitmap.h"

using vantorel::detail::AllocImageBlock;
using vantorel::detail::FreeImageBlock;

void TImage96::Init(TImage96& image) {
  image.Data = nullptr;
  image.Width = 0;
  image.Height = 0;
  image.Size = 0;
}

bool TImage96::Alloc(TImage96& image, int32_t width, int32_t height) {
  // A block held before would otherwise be lost for good.
  Dispose(image);
  image.Width = width;
  image.Height = height;
  // Two negative sides would multiply into a positive count of no real shape.
  image.Size = (width > 0 && height > 0) ? int64_t{width} * height : 0;
  // A refused shape leaves Width and Height at the requested values with Data null, so callers
  // should test the result or Data, not the sides.
  if (image.Size <= 0) {
    PlainMessageBox("TImage96.Alloc error: size=" + std::to_string(image.Size));
    return false;
  }
  image.Data = static_cast<TRGBAPixel96*>(AllocImageBlock(image.Size, sizeof(TRGBAPixel96)));
  if (!image.Data) {
    PlainMessageBox("Exception in TImage96.Alloc, size=" + std::to_string(image.Size) +
                    " width=" + std::to_string(width) + " height=" + std::to_string(height));
    Init(image);
    return false;
  }
  return true;
}

void TImage96::Dispose(TImage96& image) {
  if (!image.Data) return;
  FreeImageBlock(image.Data);
  // Resetting the header makes a second Dispose harmless; the margins survive.
  Init(image);
}

void TImage96::Clear(TImage96& image) {
  if (image.Data)
    std::memset(static_cast<void*>(image.Data), 0, static_cast<size_t>(image.Size) * sizeof(TRGBAPixel96));
  image.MarginLeft = image.MarginRight = image.MarginTop = image.MarginBottom = 0;
}

void TImage96::CopyToBitmap(const TImage96& image, TBitmap& bitmap) {
  // The bitmap is resized before the format and Data are checked, so it changes size even when no
  // pixels are copied.
  bitmap.SetSize(image.Width, image.Height);
  const TPixelFormat format = bitmap.PixelFormat();
  if ((format != pf24bit && format != pf32bit) || !image.Data) return;
  const int step = format == pf24bit ? 3 : 4;
  for (int32_t y = 0; y < image.Height; ++y) {
    uint8_t* line = bitmap.ScanLine(y);
    if (!line) continue;
    const TRGBAPixel96* row = image.Data + int64_t{y} * image.Width;
    for (int32_t x = 0; x < image.Width; ++x, line += step) {
      line[0] = static_cast<uint8_t>(row[x].B >> 8);
      line[1] = static_cast<uint8_t>(row[x].G >> 8);
      line[2] = static_cast<uint8_t>(row[x].R >> 8);
      if (step == 4) line[3] = static_cast<uint8_t>(row[x].A >> 8);
    }
  }
}

void TImage96::AddAlphaAt(TImage96& dest, int32_t x, int32_t y, const TImage96& src) {
  if (!dest.Data || !src.Data) return;
  // Only the overlap is touched: a misplaced source must not write outside
  // the destination's block.
  const int64_t j0 = std::max<int64_t>(0, -int64_t{x}), i0 = std::max<int64_t>(0, -int64_t{y});
  // With x = -2, a source 5 wide and a destination 4 wide, j runs from 2 to 4 and lands in columns
  // 0 to 2. Without overlap the end does not exceed the start and the loops do not run.
  const int64_t j1 = std::min<int64_t>(src.Width, int64_t{dest.Width} - x);
  const int64_t i1 = std::min<int64_t>(src.Height, int64_t{dest.Height} - y);
  for (int64_t i = i0; i < i1; ++i) {
    const TRGBAPixel96* s = src.Data + i * src.Width;
    TRGBAPixel96* d = dest.Data + (y + i) * dest.Width + x;
    for (int64_t j = j0; j < j1; ++j) d[j].A = static_cast<uint16_t>(std::min(int32_t{d[j].A} + s[j].A, 65535));
  }
}

void TImage96::AlphaToGrey(TImage96& image) {
  if (!image.Data) return;
  for (int64_t i = 0; i < image.Size; ++i) {
    TRGBAPixel96& p = image.Data[i];
    p.R = p.G = p.B = p.A;
  }
}

void TImage96::PremultiplyAlpha(TImage96& image, int32_t k) {
  if (!image.Data) return;
  for (int64_t i = 0; i < image.Size; ++i) {
    TRGBAPixel96& p = image.Data[i];
    // A negative K would make a negative weight; no weight is below 0.
    const int64_t w = std::clamp<int64_t>(int64_t{k} * p.A, 0, 65535);
    // With k = 4 and alpha 20000 the weight is limited to 65535, and a colour of 40000 becomes
    // 39999: the shift divides by 65536, so even full weight loses a little. Alpha itself is kept.
    p.R = static_cast<uint16_t>((w * p.R) >> 16);
    p.G = static_cast<uint16_t>((w * p.G) >> 16);
    p.B = static_cast<uint16_t>((w * p.B) >> 16);
  }
}

void TImage96::AlphaSqrt(TImage96& image) {
  if (!image.Data) return;
  // 65536 possible counts: one table makes the pass a lookup.
  static const auto table = [] {
    std::vector<uint16_t> t(65536);
    // A count of 1 becomes 256, 100 becomes 2559 and 65535 becomes 65510, so each entry fits the
    // word. The table is built on the first call and kept; a second pass over the same image would
    // compress its alpha again.
    for (int a = 0; a < 65536; ++a) t[a] = static_cast<uint16_t>(RoundHalfEven(std::sqrt(double(a)) * 255.9));
    return t;
  }();
  for (int64_t i = 0; i < image.Size; ++i) image.Data[i].A = table[image.Data[i].A];
}
