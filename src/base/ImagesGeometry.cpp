/*
 * Resizing and stretching map each destination pixel back to one source pixel by integer division.
 * The maximum and minimum filters share CrossFilter and differ only in the function they pass,
 * while contrast and saturation treat each pixel by itself. The filters and Contrast work in
 * place; the other routines write into a separate destination image.
 */
#include "base/ImagesGeometry.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "base/ShowMessageUniversal.h"

namespace {

bool HasPixels(const TImage32& image) { return image.Data != nullptr && image.Width > 0 && image.Height > 0; }

uint32_t* RowPtr(const TImage32& image, int64_t y) { return image.Data + y * image.Width; }

// Byte by byte: the larger (or smaller) of two packed pixels.
template <typename Pick>
uint32_t PerByte(uint32_t a, uint32_t b, Pick pick) {
  uint32_t r = 0;
  for (int shift = 0; shift < 32; shift += 8) r |= uint32_t(pick((a >> shift) & 0xFFu, (b >> shift) & 0xFFu)) << shift;
  return r;
}

// Every pixel := Pick over its own bytes and its edge neighbours inside the
// image, all read before the pass (rows above, current and below kept as
// copies that roll down the image).
template <typename Pick>
void CrossFilter(TImage32& image, Pick pick) {
  const int32_t width = image.Width, height = image.Height;
  std::vector<uint32_t> prev(width), cur(RowPtr(image, 0), RowPtr(image, 0) + width), next(width);
  for (int32_t y = 0; y < height; ++y) {
    // In the last row next keeps old data, which the y + 1 < height test below leaves unread.
    if (y + 1 < height) std::copy(RowPtr(image, y + 1), RowPtr(image, y + 1) + width, next.begin());
    uint32_t* out = RowPtr(image, y);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t v = cur[x];
      if (x > 0) v = PerByte(v, cur[x - 1], pick);
      if (x + 1 < width) v = PerByte(v, cur[x + 1], pick);
      if (y > 0) v = PerByte(v, prev[x], pick);
      if (y + 1 < height) v = PerByte(v, next[x], pick);
      out[x] = v;
    }
    // The two swaps rotate the buffers without copying: prev takes the unfiltered current row, cur
    // the next one, and next the spare buffer to be overwritten. Reading neighbours from the image
    // instead would pick up rows already filtered.
    prev.swap(cur);
    cur.swap(next);
  }
}

}  // namespace

void ResizeNearest(TImage32& dest, const TImage32& src, int32_t width, int32_t height) {
  if (&dest == &src) return;  // reallocating would free the pixels being read
  TImage32::Realloc(dest, width, height);
  if (!HasPixels(dest) || !HasPixels(src)) return;
  for (int32_t y = 0; y < dest.Height; ++y) {
    // Ten source rows shrunk to four read rows 0, 2, 5 and 7.
    const uint32_t* from = RowPtr(src, int64_t{y} * src.Height / dest.Height);
    uint32_t* to = RowPtr(dest, y);
    for (int32_t x = 0; x < dest.Width; ++x)
      to[x] = (to[x] & 0xFF000000u) | (from[int64_t{x} * src.Width / dest.Width] & 0x00FFFFFFu);
  }
}

void StretchDraw(TImage32& dest, const TRect& rect, const TImage32& src) {
  if (!HasPixels(src) || !HasPixels(dest)) return;
  const int64_t w = int64_t{rect.Right} - rect.Left, h = int64_t{rect.Bottom} - rect.Top;
  if (w <= 0 || h <= 0) return;
  // The rectangle may reach beyond Dest; only its inside is drawn.
  const int32_t y0 = std::max(rect.Top, 0), y1 = std::min(rect.Bottom, dest.Height);
  const int32_t x0 = std::max(rect.Left, 0), x1 = std::min(rect.Right, dest.Width);
  for (int32_t y = y0; y < y1; ++y) {
    // Measured from rect.Top, not from y0, so a clipped rectangle still shows the right part: with
    // Top -10, height 20 and 100 source rows, row 0 reads source row 50.
    const uint32_t* from = RowPtr(src, src.Height * (int64_t{y} - rect.Top) / h);
    uint32_t* to = RowPtr(dest, y);
    for (int32_t x = x0; x < x1; ++x) to[x] = from[src.Width * (int64_t{x} - rect.Left) / w];
  }
}

void Contrast(TImage32& image, int32_t gain, int32_t level) {
  if (!image.Data) return;
  // One table serves all four bytes of a pixel. With Level 128 and Gain 512, 100 becomes 72, and
  // 200 would become 272 and is limited to 255.
  uint8_t table[256];
  for (int v = 0; v < 256; ++v)
    table[v] = static_cast<uint8_t>(std::clamp<int64_t>(level + (int64_t{v} - level) * gain / 256, 0, 255));
  auto* bytes = reinterpret_cast<uint8_t*>(image.Data);
  for (int64_t i = 0; i < image.Size * 4; ++i) bytes[i] = table[bytes[i]];
}

void NeighbourFilter(TImage32& image) {
  if (!HasPixels(image)) return;
  CrossFilter(image, [](uint32_t a, uint32_t b) { return std::max(a, b); });
}

void FilterMin(TImage32& image) {
  if (!HasPixels(image)) return;
  try {
    CrossFilter(image, [](uint32_t a, uint32_t b) { return std::min(a, b); });
  } catch (const std::exception&) {
    ShowMessageAppend("Exception in TImage32.FilterMin");
  }
}

void Image32SaturationEqual(const TImage32& src, TImage32& dest, int32_t k) {
  if (src.Size != dest.Size) {
    ShowMessageLogged("Image32SaturationEqual sizes differ");
    return;
  }
  if (!src.Data || !dest.Data) return;
  for (int64_t i = 0; i < src.Size; ++i) {
    const uint32_t s = src.Data[i];
    const int64_t r = (s >> 16) & 0xFF, g = (s >> 8) & 0xFF, b = s & 0xFF;
    // The divisor 765 is 3 * 255, the mean and the weight in one. With K 51, the colour 200, 100,
    // 0 has grey 80 and becomes 120, 100, 80. For K in 0..255 the sums stay within a byte; beyond
    // that the mask wraps them.
    const int64_t grey = (r + g + b) * (255 - int64_t{k}) / 765;
    auto channel = [&](int64_t c) { return static_cast<uint32_t>((grey + k * c / 255) & 0xFF); };
    dest.Data[i] = (dest.Data[i] & 0xFF000000u) | channel(r) << 16 | channel(g) << 8 | channel(b);
  }
}
