#pragma once
// TImage96: the accumulation image of the colour-match dialog. The header of
// TImage32 over pixels of 12 bytes: four 16-bit words R, G, B, A and four
// bytes that no routine here reads or writes. Alpha holds a count or a
// weight, not an opacity: the dialog accumulates into it, compresses it with
// AlphaSqrt and then turns it into grey or scales stored colours by it.

#include <cstdint>

class TBitmap;

struct TRGBAPixel96 {
  uint16_t R = 0;
  uint16_t G = 0;
  uint16_t B = 0;
  uint16_t A = 0;
  uint32_t Extra = 0;
};
static_assert(sizeof(TRGBAPixel96) == 12, "a TImage96 pixel is 12 bytes");

struct TImage96 {
  int32_t Width = 0;
  int32_t Height = 0;
  int64_t Size = 0;  // pixel count, Width * Height
  int32_t MarginLeft = 0;
  int32_t MarginRight = 0;
  int32_t MarginTop = 0;
  int32_t MarginBottom = 0;
  TRGBAPixel96* Data = nullptr;

  // Data nil, Width = Height = Size = 0 (margins untouched).
  static void Init(TImage96& image);
  // Takes Width * Height uninitialised pixels. A shape without pixels is
  // reported ("TImage96.Alloc error: size=") and takes nothing; a block that
  // cannot be had is reported and empties the header. A block held before is
  // freed first. True when the image has its block.
  static bool Alloc(TImage96& image, int32_t width, int32_t height);
  static void Dispose(TImage96& image);
  // Pixels (all 12 bytes) and margins to 0.
  static void Clear(TImage96& image);
  // Sizes the bitmap like the image; pf24bit gets B, G, R and pf32bit also A,
  // each word shifted right by 8. Other formats are left alone.
  static void CopyToBitmap(const TImage96& image, TBitmap& bitmap);
  // Adds Src's alpha into Dest's alpha at (X + j, Y + i), saturating at
  // 65535. Pixels of Src that would land outside Dest are skipped.
  static void AddAlphaAt(TImage96& dest, int32_t x, int32_t y, const TImage96& src);
  // R = G = B = alpha.
  static void AlphaToGrey(TImage96& image);
  // Weight w = min(K * alpha, 65535); R, G, B become (w * c) shr 16.
  static void PremultiplyAlpha(TImage96& image, int32_t k);
  // Alpha = Round(sqrt(alpha) * 255.9): compresses counts 0..65535 onto
  // 0..65510 and lifts small ones.
  static void AlphaSqrt(TImage96& image);
};
