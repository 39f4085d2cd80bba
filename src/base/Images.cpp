/*
 * Hands out raw pixel blocks for the image types and does the basic work on 8-bit images:
 * lifetime, copying, exchange with bitmaps, fills, sampling and whole-image geometry. Blocks come
 * from AllocImageBlock, which turns down impossible sizes before malloc sees them, and go back
 * through FreeImageBlock. The TImage32 methods are static and act on a plain header, where a null
 * Data marks an image without pixels. A header passes from Init or its default values through
 * Alloc to Dispose, and Realloc joins the two when the shape changes. The block limit is shared
 * between threads and therefore atomic.
 */
#include "base/Images.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>

#include "base/ImagesDetail.h"
#include "base/RandomGenerator.h"
#include "base/ShowMessageUniversal.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformProcess.h"
#include "platform/TBitmap.h"

namespace vantorel::detail {

namespace {

// Ceiling for one block in bytes, with 0 standing for the machine's memory. Atomic, so that it can
// be changed while another thread is allocating.
std::atomic<int64_t> gBlockLimit{0};

// Physical memory, asked of the system once and then kept: a static local is initialised a single
// time even when several threads arrive together. If sysconf cannot answer, the result is
// INT64_MAX, which leaves the decision to malloc.
int64_t MachineMemoryBytes() {
  static const int64_t bytes = [] {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return INT64_MAX;
    return static_cast<int64_t>(pages) * pageSize;
  }();
  return bytes;
}

}  // namespace

void* AllocImageBlock(int64_t count, size_t elementSize) {
  if (count <= 0 || elementSize == 0) return nullptr;
  int64_t bytes = 0;
  // Checked before the product is used as a size: a wrapped value could pass the limit below and
  // yield a block far smaller than the image.
  if (__builtin_mul_overflow(count, static_cast<int64_t>(elementSize), &bytes)) return nullptr;
  const int64_t limit = gBlockLimit.load();
  // Linux hands out address space it cannot back; a block larger than the
  // machine's memory would only be killed later, so refuse it now.
  if (bytes > (limit > 0 ? limit : MachineMemoryBytes())) return nullptr;
  return std::malloc(static_cast<size_t>(bytes));
}

// Must get a pointer from AllocImageBlock, since the pair is malloc and free. Null is allowed, so
// a header without a block needs no test first.
void FreeImageBlock(void* block) { std::free(block); }

// A negative limit is stored as 0 and so brings back the default ceiling.
void SetImageBlockLimit(int64_t bytes) { gBlockLimit.store(bytes > 0 ? bytes : 0); }

std::string MemoryUsageText() {
  // A negative reading is shown as 0, and the division drops the remainder: 5000000 bytes are
  // reported as 4 Mb.
  const int64_t bytes = ProcessPrivateBytes();
  return "Memory usage: " + std::to_string(bytes < 0 ? 0 : bytes / 1048576) + " Mb ";
}

uint32_t ImageRandom(int64_t n) {
  // A range of one value needs no draw, so the generator does not advance here.
  if (n <= 1) return 0;
  // The program-wide generator: one engine per thread, injectable in tests.
  return static_cast<uint32_t>(RandomInt(static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX))));
}

}  // namespace vantorel::detail

using vantorel::detail::AllocImageBlock;
using vantorel::detail::FreeImageBlock;

namespace {

// Turns 0x00BBGGRR into 0x00RRGGBB and back, leaving green and the top byte in place: 0x00102030
// becomes 0x00302010.
inline uint32_t SwapRedBlue(uint32_t c) {
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu) | (c & 0xFF000000u);
}

}  // namespace

void TImage32::Init(TImage32& image) {
  image.Data = nullptr;
  image.Width = 0;
  image.Height = 0;
  image.Size = 0;
}

// Data must be null or own its block: a non-null block of another shape is reported and freed, so
// a view made by AliasRows has to be reset with Init first. A block of the same shape is reported
// and kept with its old pixels.
bool TImage32::Alloc(TImage32& image, int32_t width, int32_t height) {
  if (image.Data) {
    PlainMessageBox("TImage32.Alloc on not nil object, w=" + std::to_string(width) + " h=" + std::to_string(height));
    if (image.Width == width && image.Height == height) {
      PlainMessageBox("Reusing TImage32!");
      return true;
    }
    FreeImageBlock(image.Data);
    image.Data = nullptr;
  }
  image.Width = width;
  image.Height = height;
  // A negative side would make a positive count of a nonsense shape.
  image.Size = (width > 0 && height > 0) ? static_cast<int64_t>(width) * height : 0;
  // A zero or negative side is not reported as an error: the result is false with Data null and
  // Size 0, while Width and Height stay as passed.
  if (image.Size > 0) {
    image.Data = static_cast<uint32_t*>(AllocImageBlock(image.Size, sizeof(uint32_t)));
    if (!image.Data) {
      ShowMessageLogged("Exception in TImage32.Alloc, size=" + std::to_string(image.Size) +
                        " width=" + std::to_string(width) + " height=" + std::to_string(height) + "\n" +
                        vantorel::detail::MemoryUsageText());
      // The sides were already stored above, so they are cleared again lest the header describe
      // pixels it does not have.
      Init(image);
    }
  }
  return image.Data != nullptr;
}

void TImage32::Dispose(TImage32& image) {
  // Makes a second Dispose harmless, since the first one leaves Data null.
  if (!image.Data) return;
  FreeImageBlock(image.Data);
  Init(image);
}

void TImage32::Realloc(TImage32& image, int32_t width, int32_t height) {
  if (image.Data && image.Width == width && image.Height == height) return;
  // Disposing first means the old and new blocks are never held together and Alloc does not
  // complain about a live one. The price is that a failed allocation loses the old picture.
  Dispose(image);
  if (width > 0 && height > 0) Alloc(image, width, height);
}

void TImage32::Clear(TImage32& image) {
  if (image.Data && image.Size > 0) std::memset(image.Data, 0, static_cast<size_t>(image.Size) * sizeof(uint32_t));
  image.MarginLeft = image.MarginRight = image.MarginTop = image.MarginBottom = 0;
}

// Equal counts are enough, so a 2 x 8 source fits a 4 x 4 destination; the pixels are copied as
// one run and the destination keeps its own sides and margins.
void TImage32::Copy(TImage32& dest, const TImage32& src) {
  if (!src.Data) return;
  if (!dest.Data) {
    ErrorMessageBox("TImage32.Copy - Destination is nil");
    return;
  }
  if (dest.Size != src.Size) {
    ShowMessageLogged("TImage32.Copy - Size mismatch");
    return;
  }
  if (dest.Data != src.Data) std::memcpy(dest.Data, src.Data, static_cast<size_t>(src.Size) * sizeof(uint32_t));
}

void TImage32::CopyTo(const TImage32& image, TBitmap& bitmap) {
  if (image.Width <= 0 || image.Height <= 0 || !image.Data) return;
  // The bitmap takes the image's size but keeps its pixel format, which the caller must have set
  // to 24 or 32 bits.
  if (bitmap.Width() != image.Width || bitmap.Height() != image.Height) {
    bitmap.SetWidth(image.Width);
    bitmap.SetHeight(image.Height);
  }
  const TPixelFormat format = bitmap.PixelFormat();
  if (format != pf24bit && format != pf32bit) {
    ShowMessageLogged("TImage32.CopyTo - wrong PixelFormat");
    return;
  }
  const int32_t w = image.Width;
  for (int32_t y = 0; y < image.Height; ++y) {
    // Rows are fetched one at a time because a bitmap's lines, unlike the image's rows, need not
    // follow each other without gaps.
    uint8_t* line = bitmap.ScanLine(y);
    if (!line) continue;
    const uint32_t* row = image.Data + static_cast<int64_t>(y) * w;
    if (format == pf32bit) {
      std::memcpy(line, row, static_cast<size_t>(w) * 4);
    } else {
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t c = row[x];
        // Blue goes first, as in the 32-bit layout; the alpha byte has no place in a 24-bit line
        // and is dropped.
        line[3 * x] = static_cast<uint8_t>(c);
        line[3 * x + 1] = static_cast<uint8_t>(c >> 8);
        line[3 * x + 2] = static_cast<uint8_t>(c >> 16);
      }
    }
  }
}

void TImage32::CopyFrom(TImage32& image, TBitmap& bitmap) {
  const int32_t w = bitmap.Width();
  const int32_t h = bitmap.Height();
  if (w < 1 || h < 1) return;
  if (!image.Data || image.Width != w || image.Height != h) {
    Dispose(image);
    if (!Alloc(image, w, h)) return;
  }
  // The conversion changes the caller's bitmap, which is why it is not passed as const.
  if (bitmap.PixelFormat() == pfDevice) bitmap.SetPixelFormat(pf32bit);
  const TPixelFormat format = bitmap.PixelFormat();
  if (format != pf8bit && format != pf24bit && format != pf32bit) {
    ShowMessageLogged("TImage32.CopyFrom - Unsupported bit depth");
    return;
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* line = bitmap.ScanLine(y);
    if (!line) continue;
    uint32_t* row = image.Data + static_cast<int64_t>(y) * w;
    switch (format) {
      case pf8bit:
        // The multiplication repeats the grey byte in all three colours: 0x80 gives 0x808080, then
        // 0xFF808080 with alpha. The byte is used directly as the grey level, without a palette.
        for (int32_t x = 0; x < w; ++x) row[x] = 0xFF000000u | (uint32_t{line[x]} * 0x010101u);
        break;
      case pf24bit: {
        // Whole 4-byte loads for all but the last pixel, which is assembled
        // from its three bytes so that nothing past the row is read.
        for (int32_t x = 0; x + 1 < w; ++x) {
          // The fourth byte loaded is the blue of the next pixel; the OR with 0xFF000000
          // overwrites it with full alpha.
          uint32_t c;
          std::memcpy(&c, line + 3 * x, 4);
          row[x] = c | 0xFF000000u;
        }
        const uint8_t* last = line + 3 * (w - 1);
        row[w - 1] = 0xFF000000u | (uint32_t{last[2]} << 16) | (uint32_t{last[1]} << 8) | last[0];
        break;
      }
      default:
        // Here alpha comes from the bitmap as it is, whereas the 8-bit and 24-bit cases set it to
        // 255.
        std::memcpy(row, line, static_cast<size_t>(w) * 4);
        break;
    }
  }
}

// The view points into the block of Src, so it is valid only while that block lives and must not
// be passed to Dispose. The view's margins are not touched.
void TImage32::AliasRows(TImage32& view, const TImage32& src, int32_t firstRow, int32_t rowCount) {
  view.Data = src.Data + static_cast<int64_t>(firstRow) * src.Width;
  view.Width = src.Width;
  view.Height = rowCount;
  view.Size = static_cast<int64_t>(rowCount) * src.Width;
}

// Compares pixel counts and contents, alpha included, but not the sides. An image b without a
// block never matches, not even an empty a.
bool TImage32::SameAs(const TImage32& a, const TImage32& b) {
  if (a.Size != b.Size || !b.Data) return false;
  if (a.Size == 0) return true;
  if (!a.Data) return false;
  return std::memcmp(a.Data, b.Data, static_cast<size_t>(a.Size) * sizeof(uint32_t)) == 0;
}

void TImage32::Show(const TImage32&) { ShowMessageAppend("Function TImage32.Show is temporary disabled"); }

void TImage32::Fill(TImage32& image, TColor color) {
  if (!image.Data) return;
  // The top byte of the colour becomes alpha, so a plain 0x00BBGGRR colour leaves the image with
  // alpha 0; SetAlpha afterwards makes it opaque.
  std::fill_n(image.Data, image.Size, SwapRedBlue(color));
}

void TImage32::SetAlpha(TImage32& image, uint8_t alpha) {
  if (!image.Data) return;
  const uint32_t a = uint32_t{alpha} << 24;
  for (int64_t i = 0; i < image.Size; ++i) image.Data[i] = (image.Data[i] & 0x00FFFFFFu) | a;
}

// Both corners belong to the rectangle. It is clipped to the image first, and if nothing remains,
// or the corners are swapped, the loops do not run.
void TImage32::SetAlphaRect(TImage32& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t alpha) {
  if (!image.Data) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, image.Width - 1);
  y2 = std::min(y2, image.Height - 1);
  const uint32_t a = uint32_t{alpha} << 24;
  for (int32_t y = y1; y <= y2; ++y) {
    uint32_t* row = image.Data + static_cast<int64_t>(y) * image.Width;
    for (int32_t x = x1; x <= x2; ++x) row[x] = (row[x] & 0x00FFFFFFu) | a;
  }
}

uint32_t TImage32::GetPixel(const TImage32& image, int32_t x, int32_t y) {
  if (!image.Data || image.Width <= 0 || image.Height <= 0) return 0;
  // Coordinates outside the image read the nearest edge pixel, so (-5, 3) gives the pixel at (0,
  // 3).
  x = std::clamp(x, 0, image.Width - 1);
  y = std::clamp(y, 0, image.Height - 1);
  return image.Data[static_cast<int64_t>(y) * image.Width + x];
}

uint32_t TImage32::AverageAround(const TImage32& image, int32_t x, int32_t y, int32_t radius) {
  if (!image.Data) return 0;
  radius = std::max(radius, 0);
  // Widened to 64 bits so that adding a large radius to x or y cannot overflow before the window
  // is clipped.
  const int64_t x0 = std::max<int64_t>(int64_t{x} - radius, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{x} + radius, image.Width - 1);
  const int64_t y0 = std::max<int64_t>(int64_t{y} - radius, 0);
  const int64_t y1 = std::min<int64_t>(int64_t{y} + radius, image.Height - 1);
  uint64_t sum[4] = {0, 0, 0, 0};
  uint64_t count = 0;
  for (int64_t yy = y0; yy <= y1; ++yy) {
    const uint32_t* row = image.Data + yy * image.Width;
    for (int64_t xx = x0; xx <= x1; ++xx) {
      const uint32_t c = row[xx];
      // Pixels of alpha 128 or less count neither in the sums nor in the divisor, so masked areas
      // do not darken the mean.
      if ((c >> 24) <= 128) continue;
      for (int k = 0; k < 4; ++k) sum[k] += (c >> (8 * k)) & 0xFFu;
      ++count;
    }
  }
  if (count == 0) return 0;
  uint32_t result = 0;
  // The division truncates: values 10 and 11 average to 10. Alpha is averaged in the same way as
  // the colours.
  for (int k = 0; k < 4; ++k) result |= static_cast<uint32_t>(sum[k] / count) << (8 * k);
  return result;
}

void TImage32::FillNoise(TImage32& image, int32_t amplitude) {
  if (!image.Data) return;
  // The upper end is included: amplitude 20 gives values 0 to 20, and 0 or less gives black. Above
  // 255 the mask below wraps, so 256 becomes 0. The 64-bit sum keeps the largest amplitude from
  // overflowing.
  const int64_t n = int64_t{amplitude} + 1;
  for (int64_t i = 0; i < image.Size; ++i) {
    const uint32_t r = vantorel::detail::ImageRandom(n) & 0xFFu;
    const uint32_t g = vantorel::detail::ImageRandom(n) & 0xFFu;
    const uint32_t b = vantorel::detail::ImageRandom(n) & 0xFFu;
    image.Data[i] = (image.Data[i] & 0xFF000000u) | (r << 16) | (g << 8) | b;
  }
}

void TImage32::HalfSize(TImage32& image) {
  if (!image.Data) return;
  // The old header keeps the block while image is cleared, otherwise Alloc would free the pixels
  // still to be read.
  TImage32 old = image;
  image.Data = nullptr;
  if (!Alloc(image, old.Width / 2, old.Height / 2)) {
    // Keep the picture rather than lose it with the failed allocation.
    if (image.Size == 0 && old.Width / 2 > 0 && old.Height / 2 > 0) {
      image = old;
      return;
    }
    // Reached when a halved side is 0, as for an image one pixel wide: no pixels remain, and the
    // old block is released.
    FreeImageBlock(old.Data);
    return;
  }
  const int64_t ow = old.Width;
  for (int32_t y = 0; y < image.Height; ++y) {
    // Each output pixel covers a 2 x 2 block; an odd last row or column is left out, so 5 x 5
    // becomes 2 x 2.
    const uint32_t* r0 = old.Data + (2 * int64_t{y}) * ow;
    const uint32_t* r1 = r0 + ow;
    uint32_t* out = image.Data + int64_t{y} * image.Width;
    for (int32_t x = 0; x < image.Width; ++x) {
      const uint32_t a = r0[2 * x], b = r0[2 * x + 1], c = r1[2 * x], d = r1[2 * x + 1];
      uint32_t v = 0;
      for (int k = 0; k < 32; k += 8) {
        const uint32_t s = ((a >> k) & 0xFF) + ((b >> k) & 0xFF) + ((c >> k) & 0xFF) + ((d >> k) & 0xFF);
        // Four bytes add up to at most 1020, so the shifted mean stays within its byte. It rounds
        // down: 255, 255, 255 and 254 give 254.
        v |= (s >> 2) << k;
      }
      out[x] = v;
    }
  }
  FreeImageBlock(old.Data);
}

void TImage32::RotateCW(TImage32& image) { vantorel::detail::RotateQuarter<TImage32>(image, true); }
void TImage32::RotateCCW(TImage32& image) { vantorel::detail::RotateQuarter<TImage32>(image, false); }

// A flip keeps the shape, so the helper gets the pixels and sides rather than the whole header
// that the quarter turns hand over.
void TImage32::FlipVertical(TImage32& image) {
  if (image.Data) vantorel::detail::FlipRows(image.Data, image.Width, image.Height);
}

void TImage32::FlipHorizontal(TImage32& image) {
  if (image.Data) vantorel::detail::FlipColumns(image.Data, image.Width, image.Height);
}
