#pragma once
// Small numeric helpers of the colour converters' inner loops.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vantorel::detail {

// Cube root to about 1e-14 relative, several times cheaper than std::cbrt:
// a bit-level first guess refined by two Halley steps. Zero, denormals,
// huge values, infinities and NaN go to std::cbrt.
inline double FastCbrt(double x) {
  const double ax = std::fabs(x);
  if (!(ax >= 1e-290 && ax <= 1e290)) return std::cbrt(x);
  uint64_t bits;
  std::memcpy(&bits, &ax, sizeof bits);
  bits = bits / 3 + 0x2A9F7893782DA1CEull;
  double y;
  std::memcpy(&y, &bits, sizeof y);
  double y3 = y * y * y;
  y = y * (y3 + 2 * ax) / (2 * y3 + ax);
  y3 = y * y * y;
  y = y * (y3 + 2 * ax) / (2 * y3 + ax);
  return x < 0 ? -y : y;
}

}  // namespace vantorel::detail
