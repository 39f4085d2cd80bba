#include "base/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// The pixel and lattice code rounds into bytes, words and 32-bit integers and
// relies on the result being held in the type's range rather than wrapping.
TEST(RoundingTest, NamedTargetsRoundHalfEvenAndSaturate) {
  struct Case {
    double X;
    uint8_t Byte;
    uint16_t Word;
    int32_t Int;
  };
  const Case cases[] = {
      {-0.5, 0, 0, 0},
      {0.5, 0, 0, 0},
      {1.5, 2, 2, 2},
      {-2.5, 0, 0, -2},
      {-3.7, 0, 0, -4},
      {254.5, 254, 254, 254},
      {255.4, 255, 255, 255},
      {255.5, 255, 256, 256},
      {65534.5, 255, 65534, 65534},
      {65535.5, 255, 65535, 65536},
      {2147483646.5, 255, 65535, 2147483646},
      {2147483647.4, 255, 65535, kIntMax},
      {2147483647.5, 255, 65535, kIntMax},
      {-2147483648.5, 0, 0, kIntMin},
      {1e300, 255, 65535, kIntMax},
      {-1e300, 0, 0, kIntMin},
      {std::numeric_limits<double>::infinity(), 255, 65535, kIntMax},
      {kNaN, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundHalfEven<uint8_t>(c.X), c.Byte) << c.X;
    EXPECT_EQ(RoundHalfEven<uint16_t>(c.X), c.Word) << c.X;
    EXPECT_EQ(RoundHalfEven<int32_t>(c.X), c.Int) << c.X;
  }
}

TEST(RoundingTest, NamedTargetsTruncTowardZeroAndSaturate) {
  struct Case {
    double X;
    uint8_t Byte;
    int32_t Int;
  };
  const Case cases[] = {
      {-0.99, 0, 0},
      {-1.0, 0, -1},
      {255.99, 255, 255},
      {256.0, 255, 256},
      {2147483647.9, 255, kIntMax},
      {2147483648.0, 255, kIntMax},
      {-2147483648.9, 0, kIntMin},
      {-2147483649.0, 0, kIntMin},
      {kNaN, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TruncTowardZero<uint8_t>(c.X), c.Byte) << c.X;
    EXPECT_EQ(TruncTowardZero<int32_t>(c.X), c.Int) << c.X;
  }
}

// The quick path (|x| < 2^51) and the wide one must meet without a seam:
// the library's nearbyint is the judge, on both sides of 2^51 and across
// the magnitudes a double takes.
TEST(RoundingTest, AgreesWithNearbyintOnEverySideOfTheQuickPath) {
  const double edge = std::ldexp(1.0, 51);
  for (double x : {edge - 1.5, edge - 0.5, edge - 0.25, edge, edge + 1, edge + 2, std::ldexp(1.0, 52) + 2,
                   std::ldexp(1.0, 62), -edge + 0.5, -edge - 1, -std::ldexp(1.0, 63)}) {
    EXPECT_EQ(RoundHalfEven(x), static_cast<int64_t>(std::nearbyint(x))) << x;
    EXPECT_EQ(TruncTowardZero(x), static_cast<int64_t>(std::trunc(x))) << x;
  }
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-4, 62);
  for (int i = 0; i < 200000; ++i) {
    const double x = std::ldexp(mantissa(rng), exponent(rng));
    ASSERT_EQ(RoundHalfEven(x), static_cast<int64_t>(std::nearbyint(x))) << x;
    // Halves exercise the tie rule at every magnitude the quick path takes.
    const double half = std::floor(x) + 0.5;
    if (std::fabs(half) < edge) {
      ASSERT_EQ(vantorel::detail::RoundHalfEvenUnchecked(half), std::nearbyint(half)) << half;
    }
  }
}

}  // namespace
