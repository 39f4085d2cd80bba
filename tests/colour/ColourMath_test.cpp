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
  EXPECT_EQ(RoundTiesEven(2.5), 2.0);
  EXPECT_EQ(RoundTiesEven(3.5), 4.0);
  EXPECT_EQ(RoundTiesEven(-0.5), 0.0);
  EXPECT_EQ(RoundTiesEven(16383.7), 16384.0);
}

}  // namespace
