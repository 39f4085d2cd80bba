#pragma once
// The 16-bit image TImage64: the header of TImage32 over pixels of four
// 16-bit words R, G, B, A (R first). Channel width changes:
//   TImage32 byte or raw byte -> word: v * 257 (0xFF -> 0xFFFF)
//   bitmap byte or TColor byte -> word: v << 8 (0xFF -> 0xFF00)
//   word -> byte, everywhere: v >> 8
//   raw float sample -> word: limited to 0..10 (NaN -> 0), round(v * 65535)
//   limited to 65535.

#include <cstdint>

#include "base/Images.h"
#include "platform/PlatformGeometry.h"

class TBitmap;

struct TRGBAPixel64 {
  uint16_t R = 0;
  uint16_t G = 0;
  uint16_t B = 0;
  uint16_t A = 0;
};

inline bool operator==(const TRGBAPixel64& a, const TRGBAPixel64& b) {
  return a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A;
}

struct TImage64 {
  int32_t Width = 0;
  int32_t Height = 0;
  int64_t Size = 0;  // pixel count, Width * Height
  int32_t MarginLeft = 0;
  int32_t MarginRight = 0;
  int32_t MarginTop = 0;
  int32_t MarginBottom = 0;
  TRGBAPixel64* Data = nullptr;

  // Lifetime.
  static void Init(TImage64& image);  // margins untouched
  // Frees any block first; a size of 0 or less is reported and leaves no
  // block; a block that cannot be had is reported and empties the header.
  static bool Alloc(TImage64& image, int32_t width, int32_t height);
  static void Dispose(TImage64& image);
  static void Realloc(TImage64& image, int32_t width, int32_t height);
  static void Clear(TImage64& image);
  static void Fill(TImage64& image, const TRGBAPixel64& pixel);
  static bool IsEmpty(const TImage64& image);
  // Whether every pixel's alpha is 65535 (so also for an empty image): a
  // photo without transparency, saved without an alpha channel.
  static bool IsOpaque(const TImage64& image);

  // Copy and conversion.
  static void Copy(TImage64& dest, const TImage64& src);  // destination first
  static void CopyFrom(TImage64& image, TBitmap& bitmap);
  static void CopyTo(const TImage64& image, TBitmap& bitmap);
  static void CopyFromImage32(TImage64& image, const TImage32& src);
  static void CopyToImage32(const TImage64& src, TImage32& dest);  // source first
  // Each word to its nearest byte (RGBA64ToBGRA32Nearest), as the view's
  // passes make their 8-bit pictures.
  static void CopyToImage32Nearest(const TImage64& src, TImage32& dest);
  // Interleaved samples, 4 a pixel with alpha (skipped) or 3 without.
  static void CopyFromRawBytes(TImage64& image, const void* data, int32_t width, int32_t height, bool hasAlpha);
  static void CopyFromRawWords(TImage64& image, const void* data, int32_t width, int32_t height, bool hasAlpha);
  static void CopyFromRawFloat(TImage64& image, const void* data, int32_t width, int32_t height, bool hasAlpha);
  // Every colour of an n-step cube, n = Level^2, red fastest.
  static void MakeHaldIdentity(TImage64& image, int32_t level);

  // Geometry.
  static void Crop(const TImage64& src, TImage64& dest, const TRect& rect);
  static void FitIntoRect(TImage64& image, const TRect& rect, const TImage64& src, const TRGBAPixel64& background);
  static void FitIntoRectOpaque(TImage64& image, const TRect& rect, const TImage64& src,
                                const TRGBAPixel64& background);
  // As FitIntoRect (Opaque: alpha 65535), with the source spread exactly
  // over Rect: each pixel averages the source pixels under it, so at one
  // source pixel a pixel it is a plain copy and every source row and column
  // shows. The image view cuts its visible part with it.
  static void CutIntoRect(TImage64& image, const TRect& rect, const TImage64& src, const TRGBAPixel64& background,
                          bool opaque);
  // The first source pixel of the box CutIntoRect averages at Offset pixels
  // from Rect's edge, Size source pixels spread over Span: Size x Offset /
  // Span rounded down, also outside Rect (below 0 or from Size on).
  static int64_t CutSourcePixel(int64_t size, int64_t span, int64_t offset);
  static void HalfSize(TImage64& image);
  static void RotateCW(TImage64& image);
  static void RotateCCW(TImage64& image);
  static void FlipVertical(TImage64& image);
  static void FlipHorizontal(TImage64& image);
  static void SwapRB(TImage64& image);

  // Alpha channel.
  static void SetAlpha(TImage64& image, uint16_t alpha);
  static void SetAlphaRect(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t alpha);
  static void ScaleAlpha(TImage64& image, float k);
  static void InvertAlpha(TImage64& image);
  static void CopyAlphaFrom(TImage64& dest, const TImage64& src);
  static void AlphaToGrey(TImage64& image);
  static void AlphaToGreen(TImage64& image);
  // Inclusive bounds of the pixels with non-zero alpha; -1 in all four when none.
  static void GetAlphaBounds(const TImage64& image, TRect& rect);
  static void FillTransparent(TImage64& image, const TRGBAPixel64& color);

  // Statistics and noise.
  // The colour picker's window mean; Spread is -1 when it is not defined.
  // Selected (when given) tells whether any pixel of the window had an alpha
  // above 16384, so that a black selected window (Spread -1) can be told
  // from one without a selected pixel.
  static void AverageAround(const TImage64& image, int32_t x, int32_t y, int32_t radius, int32_t& spread,
                            TRGBAPixel64& mean, bool* selected = nullptr);
  // Mean R, G, B of the Count darkest selected pixels (A is left alone).
  static void GetAutoOffset(const TImage64& image, int32_t count, TRGBAPixel64& offset);
  static int32_t CountUsedLevels(const TImage64& image);
  static void AddNoise(TImage64& image, int32_t amplitude);
};

// Pixel records.
TRGBAPixel64 MakeRGBA64(uint16_t r, uint16_t g, uint16_t b, uint16_t a);
// The bytes of C from the lowest up become R, G, B, A, each shifted left by 8.
void ColorToRGBA64(uint32_t color, TRGBAPixel64& pixel);
uint32_t RGBA64ToBGRA32(const TRGBAPixel64& pixel);
// The same with each word w turned into its nearest byte, round(w x 255 /
// 65535), as a LUT pass writes its 8-bit result: the byte of a word made
// from a byte b (b x 257) is b either way, but a word that lies between two
// such (the mean of two pixels) goes to the nearer byte.
uint32_t RGBA64ToBGRA32Nearest(const TRGBAPixel64& pixel);
// c = (a * (256 - W) + b * W) >> 8 per word; W from 0 (all A) to 256 (all B).
void BlendRGBA64(const TRGBAPixel64& a, const TRGBAPixel64& b, int32_t weight, TRGBAPixel64& c);

// In-place widening of raw sample blocks that already hold count * 8 bytes.
void RawImageConvert16to64(void* data, int64_t count);
void ExpandRGB48ToRGBA64(void* data, int64_t count);
