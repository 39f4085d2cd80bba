#pragma once
// Small numeric helpers of the colour converters' inner loops.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/Rounding.h"

namespace vantorel::detail {

// Cube roots of the midpoints m0 = 1 + (i + 0.5) / 256 of the mantissa
// cells, times 1, 2 and 4, and 1 / m0; and per biased exponent b (with
// b - 1023 = 3q + k, k in 0..2) the power 2^q and k: the first guess of
// FastCbrt, read instead of computed.
struct TCbrtCell {
  double Root[3];
  double Inv;
};
struct TCbrtTables {
  TCbrtCell Cell[256];
  double Scale[2048];
  uint8_t K[2048];
};

constexpr long double ConstCbrt(long double v) {
  long double y = 1.5L;
  for (int k = 0; k < 80; ++k) y -= (y * y * y - v) / (3 * y * y);
  return y;
}

// Biased exponents FastCbrt handles itself: 2^-959 .. 2^961.
inline constexpr unsigned CbrtFirstExponent = 64, CbrtExponentSpan = 1919;

constexpr TCbrtTables MakeCbrtTables() {
  TCbrtTables t{};
  for (int i = 0; i < 256; ++i) {
    const long double m0 = 1.0L + (i + 0.5L) / 256;
    for (int k = 0; k < 3; ++k) t.Cell[i].Root[k] = static_cast<double>(ConstCbrt(m0 * (1 << k)));
    t.Cell[i].Inv = static_cast<double>(1.0L / m0);
  }
  for (unsigned b = CbrtFirstExponent; b <= CbrtFirstExponent + CbrtExponentSpan; ++b) {
    const int q = static_cast<int>(b) / 3 - 341;  // floor((b - 1023) / 3), 1023 = 3 * 341
    t.Scale[b] = std::bit_cast<double>(static_cast<uint64_t>(q + 1023) << 52);
    t.K[b] = static_cast<uint8_t>(static_cast<int>(b) - 1023 - 3 * q);
  }
  return t;
}

inline constexpr TCbrtTables CbrtTables = MakeCbrtTables();

// Cube root to within 1e-15 relative, several times cheaper than std::cbrt
// and without a division: the cube root of the mantissa cell's midpoint times
// the binomial series in the relative offset d from it (|d| <= 2^-9). Zero,
// tiny and huge values, infinities and NaN go to std::cbrt.
inline double FastCbrt(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const uint64_t abits = bits & 0x7FFFFFFFFFFFFFFFull;
  const unsigned biased = static_cast<unsigned>(abits >> 52);
  if (biased - CbrtFirstExponent > CbrtExponentSpan) return std::cbrt(x);
  // |x| = 2^(3q + k) * m with m in [1, 2).
  const uint64_t mBits = (abits & 0xFFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
  const uint64_t m0Bits = (mBits & ~0xFFFFFFFFFFFull) | 0x80000000000ull;
  double m, m0;
  std::memcpy(&m, &mBits, sizeof m);
  std::memcpy(&m0, &m0Bits, sizeof m0);
  const TCbrtCell& cell = CbrtTables.Cell[(abits >> 44) & 255];
  const double d = (m - m0) * cell.Inv;  // |d| <= 2^-9
  // (1 + d)^(1/3) to the fifth-power term; the next one is below 1e-18.
  const double d2 = d * d;
  const double p = 1.0 + d * (1.0 / 3) + d2 * ((-1.0 / 9 + d * (5.0 / 81)) + d2 * (-10.0 / 243 + d * (22.0 / 729)));
  const double y = cell.Root[CbrtTables.K[biased]] * p * CbrtTables.Scale[biased];
  return x < 0 ? -y : y;
}

// atan2 to within 1e-11 rad of std::atan2: a minimax odd polynomial on
// |t| <= tan(pi/8) after the usual octant reduction, evaluated in pairs to
// keep the dependency chain short. Zeros, infinities and NaN go to std::atan2.
inline double FastAtan2(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  const double mx = ax > ay ? ax : ay, mn = ax > ay ? ay : ax;
  if (!(mx > 0 && mx <= 1.7976931348623157e308)) return std::atan2(y, x);
  // Above tan(pi/8) the polynomial runs on (z - 1) / (z + 1) with z = mn / mx,
  // that is (mn - mx) / (mn + mx): one division on either side.
  const bool upper = mn > 0.41421356237309503 * mx;
  const double t = (upper ? mn - mx : mn) / (upper ? mn + mx : mx);
  const double u = t * t, u2 = u * u, u4 = u2 * u2;
  const double p01 = 0.9999999998526211 - 0.33333330063323013 * u;
  const double p23 = 0.19999789633347115 - 0.14279715565858872 * u;
  const double p45 = 0.11022367266860814 - 0.08371976828688583 * u;
  const double p = (p01 + p23 * u2) + (p45 + 0.045567371640377614 * u2) * u4;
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
  const double k = RoundHalfEvenUnchecked(x * 0.63661977236758134);
  const double r = (x - k * 1.5707963267341256) - k * 6.0770943833057e-11;
  const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
  // The Taylor series, summed in pairs of terms to keep the chains short.
  const double s01 = 1 - r2 * (1.0 / 6), s23 = 1.0 / 120 - r2 * (1.0 / 5040);
  const double s45 = 1.0 / 362880 - r2 * (1.0 / 39916800);
  const double sr = r * ((s01 + s23 * r4) + (s45 + r4 * (1.0 / 6227020800.0)) * r8);
  const double c01 = 1 - r2 * 0.5, c23 = 1.0 / 24 - r2 * (1.0 / 720);
  const double c45 = 1.0 / 40320 - r2 * (1.0 / 3628800), c67 = 1.0 / 479001600.0 - r2 * (1.0 / 87178291200.0);
  const double cr = (c01 + c23 * r4) + (c45 + c67 * r4) * r8;
  // Quarter turns: odd ones swap sine and cosine, the signs follow the quadrant.
  const long long quadrant = static_cast<long long>(k);
  const double ss = (quadrant & 1) ? cr : sr, cc = (quadrant & 1) ? sr : cr;
  s = (quadrant & 2) ? -ss : ss;
  c = ((quadrant + 1) & 2) ? -cc : cc;
}

}  // namespace vantorel::detail
