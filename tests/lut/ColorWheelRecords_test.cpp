#include "lut/ColorWheelRecords.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(CatmullRom5, KnotsEndsAndFlatness) {
  const float X[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, Y[5] = {0.1f, 0.4f, 0.2f, 0.9f, 0.6f};
  auto at = [&](float x) { return CatmullRom5(x, X[0], X[1], X[2], X[3], X[4], Y[0], Y[1], Y[2], Y[3], Y[4]); };
  for (int j = 1; j < 4; ++j) EXPECT_FLOAT_EQ(at(X[j]), Y[j]) << j;
  EXPECT_EQ(at(-0.5f), Y[0]);
  EXPECT_EQ(at(NAN), Y[0]);
  EXPECT_EQ(at(1.0f), Y[4]);
  EXPECT_EQ(at(3.0f), Y[4]);
  for (float x = -0.1f; x < 1.1f; x += 0.01f) EXPECT_FLOAT_EQ(CatmullRom5(x, 0, .2f, .3f, .9f, 1, 2, 2, 2, 2, 2), 2.0f);
  // Continuous across a knot.
  EXPECT_NEAR(at(0.5f - 1e-4f), at(0.5f + 1e-4f), 1e-3);
  // Coincident knots give the right-hand value instead of dividing by zero.
  EXPECT_FLOAT_EQ(CatmullRom5(0.5f, 0, 0.5f, 0.5f, 0.7f, 1, 0, 1, 2, 3, 4), 2.0f);
}

TEST(ZoneCurveValue, ZeroWheelsAreTheIdentityAndAPushLiftsItsZone) {
  TColorWheelZones zones{};
  zones[12] = 0.2f, zones[13] = 0.5f, zones[14] = 0.8f;
  for (float x = 0.0f; x <= 1.0f; x += 0.05f)
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(ZoneCurveValue(x, zones, c), x) << x;
  zones[ZoneSlot(1, 0)] = 1.0f;  // green shadows
  EXPECT_FLOAT_EQ(ZoneCurveValue(0.2f, zones, 1), 0.4f);
  EXPECT_FLOAT_EQ(ZoneCurveValue(0.2f, zones, 0), 0.2f);
  EXPECT_FLOAT_EQ(ZoneCurveValue(0.5f, zones, 1), 0.5f);
  EXPECT_EQ(ZoneSlot(0, 0), 2);
  EXPECT_EQ(ZoneSlot(2, 2), 8);
}

}  // namespace
