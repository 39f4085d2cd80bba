/*
 * Draws the colour wheel and the fixed-lightness colour circle into small images and reads single
 * pixels back. Odd image sizes put the centre on a pixel, so distances along the axes are whole
 * numbers. Expected colours come from the HSV and HSL converters, with full alpha added.
 */
#include "colour/ColorWheelImages.h"

#include <gtest/gtest.h>

#include "base/ImageHolder.h"
#include "colour/ColorHSL.h"

namespace {

// The fill is a pattern that none of the checks expect, so a pixel the drawing skipped shows up as
// a failure.
struct Owned : TImage32Holder {
  Owned(int w, int h) {
    EXPECT_TRUE(TImage32::Alloc(I, w, h));
    TImage32::Fill(I, 0x12345678);
  }
  uint32_t At(int x, int y) const { return I.Data[y * I.Width + x]; }
};

// Hue runs clockwise on the screen from straight down. Saturation is the distance over 103: the
// half-way sample lies 52 pixels out, and 52 / 103 = 0.5049.
TEST(ColorWheelImages, WheelRunsFromWhiteThroughHuesToBlack) {
  Owned img(401, 401);  // radius 200, centre (200, 200): full colour 103 out
  DrawColorWheel(img.I);
  EXPECT_EQ(img.At(200, 200), 0xFFFFFFFFu) << "white centre";
  EXPECT_EQ(img.At(0, 0), 0xFF000000u) << "black corner";
  EXPECT_EQ(img.At(200, 303), 0xFF0000FFu) << "hue 0 straight down, red in the low byte";
  EXPECT_EQ(img.At(200 - 103, 200), HSVToColor(90, 1, 1) | 0xFF000000u) << "hue 90 to the left";
  EXPECT_EQ(img.At(200, 200 - 103), HSVToColor(180, 1, 1) | 0xFF000000u);
  EXPECT_EQ(img.At(200 + 103, 200), HSVToColor(270, 1, 1) | 0xFF000000u) << "hue 270 to the right";
  // Half way out: half saturated, full value.
  EXPECT_EQ(img.At(200, 200 + 103 / 2 + 1), HSVToColor(0, 0.5049f, 1) | 0xFF000000u);
  EXPECT_LE(img.At(200, 400) & 0xFF, 16u) << "nearly black at the edge";
}

TEST(ColorWheelImages, CircleAtLightness) {
  Owned img(65, 65);  // radius 32, centre (32, 32)
  // The second argument scales the lightness: 256 gives 240 (0xF0) and 128 gives 120 (0x78).
  DrawColorCircle(img.I, 256);
  EXPECT_EQ(img.At(32, 32), 0xFFF0F0F0u) << "grey centre at lightness 240";
  DrawColorCircle(img.I, 128);
  EXPECT_EQ(img.At(32, 32), 0xFF787878u);
  // With q the squared relative radius, saturation is the mean of q and the radius: 1 at the rim,
  // and 0.375 at half the radius, which is 96 on the 255 scale.
  EXPECT_EQ(img.At(32, 64), HSLToRGB8(0, 255, 120) | 0xFF000000u) << "hue 0 at the radius, straight down";
  EXPECT_EQ(img.At(0, 32), HSLToRGB8(64, 255, 120) | 0xFF000000u) << "a quarter turn to the left";
  // Half the radius: q = 1/4, s = (0.25 + 0.5) / 2.
  EXPECT_EQ(img.At(32, 48), HSLToRGB8(0, 96, 120) | 0xFF000000u);
  Owned dot(1, 1);
  DrawColorCircle(dot.I, 256);  // radius 0 would divide by zero
  EXPECT_EQ(dot.At(0, 0), 0xFFF0F0F0u);
}

}  // namespace
