#include "lut/formats/ImageLut.h"

#include "base/Images64.h"
#include "lut/formats/LutReaderSupport.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::CommitNodes;
using vantorel::detail::CubeLevels;
using vantorel::detail::FreshCube;

namespace {

bool HaldSize(const TImage64& image, int32_t& n) {
  const int64_t pixels = static_cast<int64_t>(image.Width) * image.Height;
  if (pixels <= 0 || !image.Data) return false;
  n = static_cast<int32_t>(CubeLevels(pixels));
  return n != 0;
}

}  // namespace

bool LoadFromHaldImage(T3DLut& lut, const TImage64& image, bool showErrors) {
  int32_t n = 0;
  if (!HaldSize(image, n)) {
    if (showErrors) PlainMessageBox("T3DLut.LoadFromHaldImage: Incorrect image size");
    return false;
  }
  T3DLut fresh;
  if (!FreshCube(fresh, n, "T3DLut.LoadFromHaldImage", "", showErrors)) return false;
  for (int64_t k = 0; k < image.Size; ++k) {
    fresh.R[k] = image.Data[k].R / 65535.0f;
    fresh.G[k] = image.Data[k].G / 65535.0f;
    fresh.B[k] = image.Data[k].B / 65535.0f;
  }
  CommitNodes(lut, fresh);
  return true;
}

bool LoadFromGPUImage(T3DLut& lut, const TImage64& image, bool showErrors) {
  int32_t n = 0;
  // Tiles of n x n pixels must fit the image as laid out.
  const bool fits = HaldSize(image, n) && image.Width % n == 0 && image.Height % n == 0 &&
                    (image.Width / n) * (image.Height / n) >= n;
  if (!fits) {
    if (showErrors) PlainMessageBox("T3DLut.LoadFromGPUImage: Incorrect image size");
    return false;
  }
  T3DLut fresh;
  if (!FreshCube(fresh, n, "T3DLut.LoadFromGPUImage", "", showErrors)) return false;
  const int32_t t = image.Width / n;
  for (int32_t b = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r) {
        const int64_t x = static_cast<int64_t>(n) * (b % t) + r;
        const int64_t y = static_cast<int64_t>(n) * (b / t) + g;
        const TRGBAPixel64& p = image.Data[y * image.Width + x];
        const int64_t k = r + static_cast<int64_t>(n) * (g + static_cast<int64_t>(n) * b);
        fresh.R[k] = p.R / 65535.0f;
        fresh.G[k] = p.G / 65535.0f;
        fresh.B[k] = p.B / 65535.0f;
      }
  CommitNodes(lut, fresh);
  return true;
}
