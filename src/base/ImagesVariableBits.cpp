/*
 * Holds a picture as either an 8-bit or a 16-bit image and passes each call to the one that has
 * Data. The 16-bit image is asked first, so it wins if both are filled. The holder owns its pixels
 * and frees them in the destructor, except when GetBand has made it a view into another holder's
 * pixels. A view must go through ReleaseView before it is destroyed.
 */
#include "base/ImagesVariableBits.h"

#include <algorithm>
#include <cstdint>

#include "platform/PlatformMessages.h"

TImageVBPP::~TImageVBPP() {
  TImage32::Dispose(Image32);
  TImage64::Dispose(Image64);
}

// Releases the images but not the holder object itself, which can be filled again.
void TImageVBPP::Dispose(TImageVBPP* holder) {
  if (!holder) return;
  TImage32::Dispose(holder->Image32);
  TImage64::Dispose(holder->Image64);
}

// Touches only the depth asked for. To change depth the caller has to Dispose first; otherwise
// both images stay filled and the message appears.
void TImageVBPP::Realloc(int32_t width, int32_t height, bool is16) {
  if (is16)
    TImage64::Realloc(Image64, width, height);
  else
    TImage32::Realloc(Image32, width, height);
  if (Image32.Data && Image64.Data) PlainMessageBox("TImageVBPP.Realloc collision");
}

int32_t TImageVBPP::GetWidth() const {
  if (Image64.Data) return Image64.Width;
  if (Image32.Data) return Image32.Width;
  return 0;
}

int32_t TImageVBPP::GetHeight() const {
  if (Image64.Data) return Image64.Height;
  if (Image32.Data) return Image32.Height;
  return 0;
}

int64_t TImageVBPP::GetSize() const {
  if (Image64.Data) return Image64.Size;
  if (Image32.Data) return Image32.Size;
  return 0;
}

// An 8-bit image with Data but Size 0 counts as empty, while a 16-bit one is judged by Data alone.
bool TImageVBPP::IsEmpty() const {
  if (Image32.Data && Image32.Size != 0) return false;
  return Image64.Data == nullptr;
}

// A holder without pixels counts as opaque.
bool TImageVBPP::IsOpaque() const {
  if (Image64.Data) return TImage64::IsOpaque(Image64);
  if (!Image32.Data || Image32.Size <= 0) return true;
  return std::all_of(Image32.Data, Image32.Data + Image32.Size, [](uint32_t p) { return (p >> 24) == 0xFF; });
}

void TImageVBPP::RotateCW() {
  if (Image64.Data)
    TImage64::RotateCW(Image64);
  else
    TImage32::RotateCW(Image32);
}

void TImageVBPP::RotateCCW() {
  if (Image64.Data)
    TImage64::RotateCCW(Image64);
  else
    TImage32::RotateCCW(Image32);
}

void TImageVBPP::FlipVertical() {
  if (Image64.Data)
    TImage64::FlipVertical(Image64);
  else
    TImage32::FlipVertical(Image32);
}

void TImageVBPP::FlipHorizontal() {
  if (Image64.Data)
    TImage64::FlipHorizontal(Image64);
  else
    TImage32::FlipHorizontal(Image32);
}

void TImageVBPP::HalfSize() {
  if (Image64.Data)
    TImage64::HalfSize(Image64);
  else
    TImage32::HalfSize(Image32);
}

// An empty holder leaves Dest untouched.
void TImageVBPP::CopyToImage32(TImage32& dest) const {
  if (Image64.Data)
    TImage64::CopyToImage32(Image64, dest);
  else if (Image32.Data)
    TImage32::Copy(dest, Image32);
}

void TImageVBPP::CopyFromImage64(const TImage64& src) {
  if (Image64.Data)
    TImage64::Copy(Image64, src);
  else
    PlainMessageBox("TImageVBPP.CopyFromImage64 - todo");
}

// Acts on 16-bit images only; an 8-bit image keeps its alpha, as it does in InvertAlpha.
void TImageVBPP::SetAlpha(uint16_t alpha) {
  if (Image64.Data) TImage64::SetAlpha(Image64, alpha);
}

void TImageVBPP::InvertAlpha() {
  if (Image64.Data) TImage64::InvertAlpha(Image64);
}

void TImageVBPP::GetAutoOffset(int32_t count, TRGBAPixel64& offset) const {
  // Reset first, so an 8-bit or empty holder returns a default pixel rather than the caller's old
  // value.
  offset = TRGBAPixel64{};
  if (Image64.Data) TImage64::GetAutoOffset(Image64, count, offset);
}

void TImageVBPP::GetPixel64(int32_t x, int32_t y, int32_t radius, TRGBAPixel64& pixel) const {
  if (Image64.Data) {
    // AverageAround needs a place for this result, which is not used here.
    int32_t spread = 0;
    TImage64::AverageAround(Image64, x, y, radius, spread, pixel);
    return;
  }
  const uint32_t c = TImage32::AverageAround(Image32, x, y, radius);
  // Multiplying by 257 repeats the byte in both halves, so 0x80 becomes 0x8080 and 255 becomes
  // 65535, the full 16-bit scale.
  pixel.R = static_cast<uint16_t>(((c >> 16) & 0xFFu) * 257u);
  pixel.G = static_cast<uint16_t>(((c >> 8) & 0xFFu) * 257u);
  pixel.B = static_cast<uint16_t>((c & 0xFFu) * 257u);
  pixel.A = static_cast<uint16_t>((c >> 24) * 257u);
}

uint32_t TImageVBPP::GetPixel32(int32_t x, int32_t y, int32_t radius) const {
  // An 8-bit average widened by 257 narrows back to the same bytes.
  TRGBAPixel64 mean;
  GetPixel64(x, y, radius, mean);
  return RGBA64ToBGRA32(mean);
}

// The view borrows the source's pixels, so it must not outlive them, nor own pixels beforehand,
// since its pointers are overwritten without being freed. The row range is not checked against the
// source's height. In an image 640 wide, row 100 starts 64000 pixels in.
void TImageVBPP::GetBand(TImageVBPP& view, const TImageVBPP& source, int32_t firstRow, int32_t rowCount) {
  // Each depth steps by its own row length: with both images filled (a
  // reported collision) the active width would misplace the other band.
  if (source.Image64.Data) {
    view.Image64.Data = source.Image64.Data + int64_t{firstRow} * source.Image64.Width;
    view.Image64.Width = source.Image64.Width;
    view.Image64.Height = rowCount;
    view.Image64.Size = int64_t{rowCount} * source.Image64.Width;
  } else {
    // Clearing Data is enough, because the getters look at it before they use the sizes.
    view.Image64.Data = nullptr;
  }
  if (source.Image32.Data) {
    view.Image32.Data = source.Image32.Data + int64_t{firstRow} * source.Image32.Width;
    view.Image32.Width = source.Image32.Width;
    view.Image32.Height = rowCount;
    view.Image32.Size = int64_t{rowCount} * source.Image32.Width;
  } else {
    view.Image32.Data = nullptr;
  }
}

// Init rather than Dispose, because the pixels belong to the source; without this call the
// destructor would free them.
void TImageVBPP::ReleaseView() {
  TImage32::Init(Image32);
  TImage64::Init(Image64);
}
