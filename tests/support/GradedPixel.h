#pragma once
// One pixel of a photo as a LUT grades it where the alpha channel masks the
// grade ("Use Alpha Channel"): the LUT's colour, sampled on its own, blended
// with the pixel's by the pixel's alpha; the alpha kept. A judge of graded
// images apart from the image loops that apply a LUT.

#include <algorithm>
#include <cstdint>

#include "base/Images64.h"
#include "base/Rounding.h"
#include "lut/Lib3DLUT.h"

namespace vantorel::test {

inline TRGBAPixel64 GradedPixel(const T3DLut& lut, const TRGBAPixel64& p) {
  float y[3] = {p.R / 65535.0f, p.G / 65535.0f, p.B / 65535.0f};
  lut.ProcessColorTetrahedralSingle(y[0], y[1], y[2]);
  const uint16_t in[3] = {p.R, p.G, p.B};
  uint16_t out[3];
  for (int c = 0; c < 3; ++c) {
    const uint32_t n = RoundHalfEven<uint16_t>(std::clamp(y[c], 0.0f, 1.0f) * 65535.0);
    out[c] = uint16_t((in[c] * (65535u - p.A) + n * p.A) / 65535u);
  }
  return MakeRGBA64(out[0], out[1], out[2], p.A);
}

}  // namespace vantorel::test
