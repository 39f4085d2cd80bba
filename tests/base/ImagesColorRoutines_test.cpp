#include "base/ImagesColorRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

TEST(ColorRoutines, SwapRedBlue) {
  EXPECT_EQ(SwapRedBlue(0x12345678u), 0x00785634u);
  EXPECT_EQ(SwapRedBlue2(0x12345678u), 0x00785634u);
  EXPECT_EQ(SwapRedBlue(SwapRedBlue(0x00ABCDEFu)), 0x00ABCDEFu);
}

TEST(ColorRoutines, SaturateAndInvertChroma) {
  const struct {
    uint32_t In, Saturated, Inverted;
  } cases[] = {
      {0xAA808080u, 0xAA808080u, 0xAA808080u},  // grey
      {0x00000000u, 0x00000000u, 0x00000000u},
      // m = 100, lo = 50, hi = 150: k = min(510, 155 * 255 div 50 = 790) = 510.
      {0x77966432u, 0x77C86400u, 0x77326496u},
      // m = 198: red is already at 255, k = 255 keeps the colour.
      {0x00FFAAAAu, 0x00FFAAAAu, 0x008DE2E2u},
      // Mirrored red would be -85: limited to 0.
      {0x00FF0000u, 0x00FF0000u, 0x0000AAAAu},
      // m = 86: k = min(86 * 255 div 56, 169 * 255 div 114) = 378, red stops
      // just short of 255 through the truncating divisions.
      {0x00C81E1Eu, 0x00FE0303u, 0x00008E8Eu},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SaturateColorMax(c.In), c.Saturated) << std::hex << c.In;
    EXPECT_EQ(InvertColorChroma(c.In), c.Inverted) << std::hex << c.In;
  }
}

TEST(ColorRoutines, SpreadOverflow) {
  float r = 1.4f, g = 0.5f, b = -0.2f;
  SpreadOverflowRGB(r, g, b);
  EXPECT_FLOAT_EQ(r, 1);
  EXPECT_FLOAT_EQ(g, 0.7f);
  EXPECT_FLOAT_EQ(b, 0.0f);
  float nr = std::numeric_limits<float>::quiet_NaN(), ng = 0.25f, nb = 2.0f;
  SpreadOverflowRGB(nr, ng, nb);
  EXPECT_EQ(nr, 0);
  EXPECT_FLOAT_EQ(ng, 0.75f);
  EXPECT_EQ(nb, 1);
}

TEST(ColorRoutines, CompressToGamut) {
  float r = -0.1f, g = 0.5f, b = 1.2f;
  CompressToGamutRGB(r, g, b);
  // m = 0.5333; step one maps -0.1 to 0; step two still uses the input
  // maximum 1.2, so the largest channel ends below 1.
  const double m = 1.6 / 3, k1 = m / (m + 0.1), k2 = (1 - m) / (1.2 - m);
  EXPECT_NEAR(r, m + (0 - m) * k2, 1e-6);
  EXPECT_NEAR(g, m + (-0.0333333 * k1) * k2, 1e-6);
  EXPECT_NEAR(b, m + (0.6666667 * k1) * k2, 1e-6);
  EXPECT_LT(b, 1.0f);
  float lo = -0.5f, mid = 0.25f, top = 0.75f;
  CompressToGamutRGB(lo, mid, top);
  EXPECT_NEAR(lo, 0, 1e-7);
  float hi = 2, hm = 0, hl = 0.25f;  // m = 0.75, k = 0.25 / 1.25
  CompressToGamutRGB(hi, hm, hl);
  EXPECT_FLOAT_EQ(hi, 1);
  EXPECT_FLOAT_EQ(hm, 0.6f);
  EXPECT_FLOAT_EQ(hl, 0.65f);
  float inside[3] = {0.1f, 0.2f, 0.9f};
  CompressToGamutRGB(inside[0], inside[1], inside[2]);
  EXPECT_EQ(inside[2], 0.9f) << "colours inside the cube stay";
}

TEST(ColorRoutines, RotatePoint) {
  TPoint q;
  RotatePointInt(TPoint{10, 0}, q, static_cast<float>(std::numbers::pi / 2));
  EXPECT_EQ(q, (TPoint{0, -10}));
  RotatePointInt(TPoint{3, 4}, q, static_cast<float>(std::numbers::pi));
  EXPECT_EQ(q, (TPoint{-3, -4}));
  // 5 * cos(60 deg) = 2.5 rounds to the even 2.
  RotatePointInt(TPoint{5, 0}, q, static_cast<float>(std::numbers::pi / 3));
  EXPECT_EQ(q.X, 2);
}

}  // namespace
