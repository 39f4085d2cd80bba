#include "colour/ColourMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace vantorel::detail;

namespace {

TEST(ColourMathTest, FastFunctionsFollowTheLibrary) {
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> plane(-300, 300), angle(-50, 50), expo(-30, 3), mant(1, 10);
  double worstAtan = 0, worstSin = 0, worstCos = 0, worstCbrt = 0;
  for (int i = 0; i < 200000; ++i) {
    double y = plane(gen), x = plane(gen);
    if (i % 5 == 0) x = 0;
    if (i % 7 == 0) y *= 1e-9;
    worstAtan = std::max(worstAtan, std::fabs(FastAtan2(y, x) - std::atan2(y, x)));
    const double a = angle(gen);
    double s, c;
    FastSinCos(a, s, c);
    worstSin = std::max(worstSin, std::fabs(s - std::sin(a)));
    worstCos = std::max(worstCos, std::fabs(c - std::cos(a)));
    const double v = (i % 2 ? -1 : 1) * mant(gen) * std::pow(10.0, expo(gen));
    worstCbrt = std::max(worstCbrt, std::fabs(FastCbrt(v) / std::cbrt(v) - 1));
  }
  EXPECT_LT(worstAtan, 5e-9);
  EXPECT_LT(worstSin, 1e-13);
  EXPECT_LT(worstCos, 1e-13);
  EXPECT_LT(worstCbrt, 1e-13);
}

TEST(ColourMathTest, SpecialArguments) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(FastAtan2(0, 0), 0.0);
  EXPECT_EQ(FastAtan2(0, -1), std::atan2(0.0, -1.0));
  EXPECT_EQ(FastAtan2(1, 0), std::atan2(1.0, 0.0));
  EXPECT_TRUE(std::isnan(FastAtan2(NAN, 1)));
  EXPECT_EQ(FastAtan2(inf, 1), std::atan2(inf, 1.0));
  EXPECT_EQ(FastCbrt(0), 0.0);
  EXPECT_EQ(FastCbrt(-27), -3.0);
  EXPECT_TRUE(std::isnan(FastCbrt(NAN)));
  EXPECT_EQ(FastCbrt(1e-300), std::cbrt(1e-300));
  double s, c;
  FastSinCos(1e9, s, c);  // beyond the series' range: the library
  EXPECT_EQ(s, std::sin(1e9));
  FastSinCos(NAN, s, c);
  EXPECT_TRUE(std::isnan(s) && std::isnan(c));
  EXPECT_EQ(RoundHalfEvenUnchecked(2.5), 2.0);
  EXPECT_EQ(RoundHalfEvenUnchecked(3.5), 4.0);
  EXPECT_EQ(RoundHalfEvenUnchecked(-0.5), 0.0);
  EXPECT_EQ(RoundHalfEvenUnchecked(16383.7), 16384.0);
}

// The cube root reads a table by the top mantissa bits and the exponent
// modulo 3: every cell, at both of its ends, for exponents of each residue
// and both signs, and the ends of the range it handles itself.
TEST(ColourMathTest, CubeRootAcrossTableCells) {
  double worst = 0;
  for (int e = -61; e <= 61; ++e) {
    for (int i = 0; i < 256; ++i) {
      const double lo = std::ldexp(1.0 + i / 256.0, e), hi = std::nextafter(std::ldexp(1.0 + (i + 1) / 256.0, e), 0.0);
      for (double v : {lo, hi, 0.5 * (lo + hi), -lo, -hi})
        worst = std::max(worst, std::fabs(FastCbrt(v) / std::cbrt(v) - 1));
    }
  }
  for (double v : {1e-290, 1.0000001e-290, 1e290, 0.9999999e290, 0.008856, 1.0, 8.0, 1e-6})
    worst = std::max(worst, std::fabs(FastCbrt(v) / std::cbrt(v) - 1));
  EXPECT_LT(worst, 2e-15);
}

// Every direction around the circle, at the octant and tan(pi/8) seams and at
// radii from tiny to large: atan2 within 1e-11 rad.
TEST(ColourMathTest, ArcTangentAllAround) {
  double worst = 0;
  // Compared as angles: -pi and pi are one direction.
  auto check = [&](double y, double x) {
    worst = std::max(worst, std::fabs(std::remainder(FastAtan2(y, x) - std::atan2(y, x), 2 * M_PI)));
  };
  for (int i = 0; i < 200000; ++i) {
    const double a = 2 * M_PI * i / 200000 - M_PI;
    for (double r : {1e-7, 0.37, 100.0, 3e5}) check(r * std::sin(a), r * std::cos(a));
  }
  const double t8 = std::tan(M_PI / 8);
  for (double q : {t8, std::nextafter(t8, 0.0), std::nextafter(t8, 1.0), 1.0, 0.0})
    for (int sx : {-1, 1})
      for (int sy : {-1, 1}) {
        check(sy * q, sx * 1.0);
        check(sy * 1.0, sx * q);
      }
  EXPECT_LT(worst, 1e-11);
}

// Sine and cosine on both sides of every quadrant seam over a few turns.
TEST(ColourMathTest, SineCosineAcrossQuadrants) {
  double worst = 0;
  for (int k = -40; k <= 40; ++k) {
    const double seam = k * M_PI / 4;
    for (double d : {-1e-9, 0.0, 1e-9, 0.1, -0.1}) {
      double s, c;
      FastSinCos(seam + d, s, c);
      worst = std::max({worst, std::fabs(s - std::sin(seam + d)), std::fabs(c - std::cos(seam + d))});
    }
  }
  EXPECT_LT(worst, 1e-13);
}

}  // namespace
