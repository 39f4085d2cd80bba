#pragma once
// TImageVBPP holds an 8-bit or a 16-bit image (at most one with pixels; every
// query prefers the 16-bit one) and hands out band views: holders whose
// headers point into a run of rows of another holder's pixels. A view owns
// nothing: its owner calls ReleaseView (or Init on both headers) before the
// view goes away, and never disposes or reallocates it.

#include <cstdint>

#include "base/Images.h"
#include "base/Images64.h"

class TImageVBPP {
public:
  TImage32 Image32;
  TImage64 Image64;

  TImageVBPP() = default;
  ~TImageVBPP();
  TImageVBPP(const TImageVBPP&) = delete;
  TImageVBPP& operator=(const TImageVBPP&) = delete;

  // Frees both images; nothing for nullptr.
  static void Dispose(TImageVBPP* holder);
  // Reallocates the image of the asked depth; the other one is untouched.
  void Realloc(int32_t width, int32_t height, bool is16);

  int32_t GetWidth() const;
  int32_t GetHeight() const;
  int64_t GetSize() const;
  bool IsEmpty() const;
  bool Is16() const { return Image64.Data != nullptr; }
  // Whether every pixel's alpha is full (65535, or 255 at 8 bits).
  bool IsOpaque() const;

  void RotateCW();
  void RotateCCW();
  void FlipVertical();
  void FlipHorizontal();
  void HalfSize();

  void CopyToImage32(TImage32& dest) const;
  void CopyFromImage64(const TImage64& src);
  void SetAlpha(uint16_t alpha);
  void InvertAlpha();
  // Four words: R, G, B of the darkest selected pixels, A zero.
  void GetAutoOffset(int32_t count, TRGBAPixel64& offset) const;
  // The colour picker's read-out at 16 and at 8 bits (0xAARRGGBB).
  void GetPixel64(int32_t x, int32_t y, int32_t radius, TRGBAPixel64& pixel) const;
  uint32_t GetPixel32(int32_t x, int32_t y, int32_t radius) const;

  // Makes View a band view of rows FirstRow .. FirstRow + RowCount - 1 of
  // Source; the caller keeps the rows inside Source.
  static void GetBand(TImageVBPP& view, const TImageVBPP& source, int32_t firstRow, int32_t rowCount);
  // Resets a view's headers so that its destructor frees nothing.
  void ReleaseView();
};
