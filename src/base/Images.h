#pragma once
// The 8-bit image TImage32: a plain header over a block of packed pixels
// 0xAARRGGBB (bytes B, G, R, A in memory), row-major without gaps, pixel
// (x, y) at y * Width + x. The alpha byte doubles as a per-pixel mask.
// Copying the header shares the block; Alloc pairs with Dispose, and a
// header made by AliasRows owns nothing (its owner resets it with Init).
// Pixel counts are 64-bit, so images larger than 2 GB are fine.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/PlatformGeometry.h"

class TBitmap;
struct TImage64;

// A GDI-style colour 0x00BBGGRR (red in the low byte).
using TColor = uint32_t;

struct TImage32 {
  int32_t Width = 0;
  int32_t Height = 0;
  int64_t Size = 0;  // pixel count, Width * Height
  // Empty border around a picture fitted into the image (columns left and
  // right, rows top and bottom).
  int32_t MarginLeft = 0;
  int32_t MarginRight = 0;
  int32_t MarginTop = 0;
  int32_t MarginBottom = 0;
  uint32_t* Data = nullptr;

  // Lifetime.
  static void Init(TImage32& image);  // margins untouched
  // Takes Width * Height uninitialised pixels; false (header emptied, margins
  // kept) when the block cannot be had.
  static bool Alloc(TImage32& image, int32_t width, int32_t height);
  static void Dispose(TImage32& image);
  // Keeps a block of exactly this shape; otherwise frees and, only for a
  // positive size, allocates. Realloc(0, 0) empties the image.
  static void Realloc(TImage32& image, int32_t width, int32_t height);
  static void Clear(TImage32& image);  // pixels and margins to 0

  // Copy and exchange.
  // Destination first; only the pixel counts must agree.
  static void Copy(TImage32& dest, const TImage32& src);
  static void CopyTo(const TImage32& image, TBitmap& bitmap);
  static void CopyFrom(TImage32& image, TBitmap& bitmap);
  // View = rows FirstRow .. FirstRow + RowCount - 1 of Src; no checks.
  static void AliasRows(TImage32& view, const TImage32& src, int32_t firstRow, int32_t rowCount);
  static bool SameAs(const TImage32& a, const TImage32& b);
  // Draws nothing; kept for its callers, it only reports that.
  static void Show(const TImage32& image);

  // Pixels.
  static void Fill(TImage32& image, TColor color);
  static void SetAlpha(TImage32& image, uint8_t alpha);
  static void SetAlphaRect(TImage32& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t alpha);
  static uint32_t GetPixel(const TImage32& image, int32_t x, int32_t y);
  // Mean of the pixels with alpha above 128 in a square window; 0 when none.
  static uint32_t AverageAround(const TImage32& image, int32_t x, int32_t y, int32_t radius);
  static void FillNoise(TImage32& image, int32_t amplitude);

  // Geometry (whole-image; the band holder relies on these).
  static void HalfSize(TImage32& image);
  static void RotateCW(TImage32& image);
  static void RotateCCW(TImage32& image);
  static void FlipVertical(TImage32& image);
  static void FlipHorizontal(TImage32& image);

  // A thumbnail of a 16-bit image fitted and centred on Background; defined
  // with the 16-bit image.
  static void MakeThumbnail(const TImage64& src, TImage32& dest, int32_t width, int32_t height, TColor background);
};

namespace vantorel::detail {

// Takes count * elementSize uninitialised bytes for an image block; nullptr
// when the product overflows, is larger than the machine's memory (or the
// limit below), or the allocator refuses.
void* AllocImageBlock(int64_t count, size_t elementSize);
void FreeImageBlock(void* block);
// A ceiling on one image block in bytes (0: the machine's memory); lets
// tests exercise the paths of a failed allocation.
void SetImageBlockLimit(int64_t bytes);
// "Memory usage: M Mb " as allocation failure reports quote it.
std::string MemoryUsageText();

// Uniform integer in 0 .. n - 1 (0 when n <= 0) from the generator that the
// noise and dither routines share; safe to call from several threads.
uint32_t ImageRandom(int64_t n);

}  // namespace vantorel::detail
