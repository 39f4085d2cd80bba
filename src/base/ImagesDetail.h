#pragma once
// Whole-image loops shared by the 8-bit and 16-bit images.

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "base/Images.h"

namespace vantorel::detail {

// Quarter turn: the header is put aside and a block of the turned shape is
// allocated; clockwise (x, y) goes to (NewWidth - 1 - y, x), otherwise to
// (y, NewHeight - 1 - x). When the allocation fails the image is unchanged.
template <typename Image>
void RotateQuarter(Image& image, bool clockwise) {
  if (!image.Data) return;
  Image old = image;
  image.Data = nullptr;
  if (!Image::Alloc(image, old.Height, old.Width)) {
    // The allocation has reported; the picture stays as it was.
    image = old;
    return;
  }
  const int64_t ow = old.Width, oh = old.Height, nw = image.Width, nh = image.Height;
  using Pixel = std::remove_pointer_t<decltype(image.Data)>;
  const Pixel* src = old.Data;
  Pixel* dst = image.Data;
  for (int64_t y = 0; y < oh; ++y) {
    const Pixel* row = src + y * ow;
    if (clockwise) {
      for (int64_t x = 0; x < ow; ++x) dst[x * nw + (nw - 1 - y)] = row[x];
    } else {
      for (int64_t x = 0; x < ow; ++x) dst[(nh - 1 - x) * nw + y] = row[x];
    }
  }
  FreeImageBlock(old.Data);
}

template <typename Pixel>
void FlipRows(Pixel* data, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height / 2; ++y)
    std::swap_ranges(data + int64_t{y} * width, data + int64_t{y} * width + width,
                     data + int64_t{height - 1 - y} * width);
}

template <typename Pixel>
void FlipColumns(Pixel* data, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) std::reverse(data + int64_t{y} * width, data + int64_t{y} * width + width);
}

}  // namespace vantorel::detail
