/*
 * Packed colours are split into signed channels, so differences from the mean can go negative, and
 * are joined again with the top byte of the input. The float routines change their arguments in
 * place.
 */
#include "base/ImagesColorRoutines.h"

#include <algorithm>
#include <cmath>

#include "base/MiscPortable.h"

namespace {

struct Channels {
  int32_t R, G, B;
};

Channels Split(uint32_t c) {
  return {static_cast<int32_t>((c >> 16) & 0xFF), static_cast<int32_t>((c >> 8) & 0xFF),
          static_cast<int32_t>(c & 0xFF)};
}

uint32_t Join(uint32_t top, uint32_t r, uint32_t g, uint32_t b) {
  return (top & 0xFF000000u) | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

}  // namespace

uint32_t SwapRedBlue(uint32_t c) {
  // Reverses all four bytes, then shifts the old top byte out: 0x00112233 becomes 0x33221100, then
  // 0x00332211.
  const uint32_t reversed = (c & 0xFF) << 24 | (c & 0xFF00) << 8 | (c >> 8 & 0xFF00) | c >> 24;
  return reversed >> 8;
}

uint32_t SwapRedBlue2(uint32_t c) { return SwapRedBlue(c); }

uint32_t SaturateColorMax(uint32_t c) {
  const Channels ch = Split(c);
  const int32_t m = (ch.R + ch.G + ch.B) / 3;
  const int32_t hi = std::max({ch.R, ch.G, ch.B}), lo = std::min({ch.R, ch.G, ch.B});
  // This also keeps the two divisors below from being 0.
  if (hi == lo || m == 0 || m == lo || m == hi) return c;
  // The gain in 255ths, the smaller of what takes lo to 0 and hi to 255. For 200, 100, 60 the mean
  // is 120, the limits are 510 and 430, and the result is 254, 87, 19.
  const int32_t k = std::min(m * 255 / (m - lo), std::max(0, (255 - m) * 255 / (hi - m)));
  auto push = [&](int32_t v) { return static_cast<uint32_t>(m + (v - m) * k / 255); };
  return Join(c, push(ch.R), push(ch.G), push(ch.B));
}

uint32_t InvertColorChroma(uint32_t c) {
  const Channels ch = Split(c);
  const int32_t m = (ch.R + ch.G + ch.B) / 3;
  auto flip = [&](int32_t v) { return static_cast<uint32_t>(std::clamp(2 * m - v, 0, 255)); };
  return Join(c, flip(ch.R), flip(ch.G), flip(ch.B));
}

void SpreadOverflowRGB(float& r, float& g, float& b) {
  double excess = 0;
  for (float* v : {&r, &g, &b})
    if (*v > 1.0f) {
      excess += double(*v) - 1;
      *v = 1.0f;
    }
  for (float* v : {&r, &g, &b}) {
    *v = static_cast<float>(*v + excess / 2);
    if (*v > 1.0f) *v = 1.0f;
    // Negated because comparisons with NaN are false, so NaN lands here too.
    if (!(*v >= 0.0f)) *v = 0.0f;
  }
}

void CompressToGamutRGB(float& r, float& g, float& b) {
  const double m = (double(r) + g + b) / 3;
  const double lo = std::min({r, g, b}), hi = std::max({r, g, b});
  if (lo < 0) {
    const double k = m / (m - lo);
    for (float* v : {&r, &g, &b}) *v = static_cast<float>(m + (*v - m) * k);
  }
  if (hi > 1 && hi != m) {
    const double k = (1 - m) / (hi - m);
    for (float* v : {&r, &g, &b}) *v = static_cast<float>(m + (*v - m) * k);
  }
}

void RotatePointInt(const TPoint& p, TPoint& q, float angle) {
  const double c = std::cos(double(angle)), s = std::sin(double(angle));
  const int32_t x = static_cast<int32_t>(RoundHalfEven(c * p.X + s * p.Y));
  const int32_t y = static_cast<int32_t>(RoundHalfEven(-p.X * s + c * p.Y));
  // Written only after both sums, so P and Q may be the same point.
  q.X = x;
  q.Y = y;
}
