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

// Nearest integer of |x| < 2^51 with ties to even (the default rounding mode),
// without a library call.
inline double RoundTiesEven(double x) {
  constexpr double kMagic = 6755399441055744.0;  // 2^52 + 2^51
  // Without fast-math the compiler keeps the pair: it is not an identity in IEEE arithmetic.
  const double t = x + kMagic;
  return t - kMagic;
}

// atan2 to within 3e-9 rad of std::atan2: an odd series on |t| <= tan(pi/8)
// after the usual octant reduction. Zeros, infinities and NaN go to std::atan2.
inline double FastAtan2(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  const double mx = ax > ay ? ax : ay, mn = ax > ay ? ay : ax;
  if (!(mx > 0 && mx <= 1.7976931348623157e308)) return std::atan2(y, x);
  // Above tan(pi/8) the series runs on (z - 1) / (z + 1) with z = mn / mx,
  // that is (mn - mx) / (mn + mx): one division on either side.
  const bool upper = mn > 0.41421356237309503 * mx;
  const double t = (upper ? mn - mx : mn) / (upper ? mn + mx : mx);
  const double t2 = t * t;
  double p = 1.0 / 17;
  p = p * t2 - 1.0 / 15;
  p = p * t2 + 1.0 / 13;
  p = p * t2 - 1.0 / 11;
  p = p * t2 + 1.0 / 9;
  p = p * t2 - 1.0 / 7;
  p = p * t2 + 1.0 / 5;
  p = p * t2 - 1.0 / 3;
  p = p * t2 + 1.0;
  double a = t * p;
  if (upper) a += 0.78539816339744831;
  if (ay > ax) a = 1.5707963267948966 - a;
  if (x < 0) a = 3.1415926535897931 - a;
  return y < 0 ? -a : a;
}

// sin and cos together to about 1e-14 of std::sin and std::cos for
// |x| < 1e5 (series on the quarter turn around the nearest multiple of
// pi/2); larger or non-finite arguments go to the library.
inline void FastSinCos(double x, double& s, double& c) {
  if (!(std::fabs(x) < 1e5)) {
    s = std::sin(x);
    c = std::cos(x);
    return;
  }
  const double k = RoundTiesEven(x * 0.63661977236758134);
  const double r = (x - k * 1.5707963267341256) - k * 6.0770943833057e-11;
  const double r2 = r * r;
  const double sr = r * (1 + r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800 + r2 * (1.0 / 6227020800.0)))))));
  const double cr = 1 + r2 * (-0.5 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800 + r2 * (1.0 / 479001600.0 + r2 * (-1.0 / 87178291200.0)))))));
  switch (static_cast<long long>(k) & 3) {
    case 0: s = sr, c = cr; break;
    case 1: s = cr, c = -sr; break;
    case 2: s = -sr, c = -cr; break;
    default: s = -cr, c = sr; break;
  }
}

}  // namespace vantorel::detail
