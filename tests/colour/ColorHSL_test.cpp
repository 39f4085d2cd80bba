/*
 * Pins the colour conversions to reference values and round trips, then covers sorting and
 * unwrapping of pixel arrays. The hue scale depends on the routine: degrees for HSV and ShiftHue,
 * a 0..1 turn for float HSL, and a byte range for integer HSL. Packed results differ too, with red
 * in the low byte except from HSLToPixel32, which puts it in bits 16 to 23. The float HSV, HSL and
 * polar calls take their outputs before their inputs.
 */
#include "colour/ColorHSL.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TTriple {
  float A, B, C;
};

// A tol of 0 demands exact equality.
void ExpectTriple(float a, float b, float c, TTriple want, float tol, const char* what) {
  EXPECT_NEAR(a, want.A, tol) << what;
  EXPECT_NEAR(b, want.B, tol) << what;
  EXPECT_NEAR(c, want.C, tol) << what;
}

TEST(ColorHSLTest, HsvReferenceColours) {
  // Each row is tested in both directions. Greys have no hue, and 0 is what RGBToHSV must report
  // for them. In the last row the range is 0.6 - 0.2 = 0.4, so S = 0.4 / 0.6 and H = 120 + 60 *
  // (0.4 - 0.2) / 0.4 = 150.
  const struct {
    TTriple Rgb, Hsv;
  } cases[] = {{{1, 0, 0}, {0, 1, 1}},
               {{0, 0, 1}, {240, 1, 1}},
               {{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
               {{1, 0, 1}, {300, 1, 1}},
               {{1, 1, 0}, {60, 1, 1}},
               {{0, 0, 0}, {0, 0, 0}},
               {{0.2f, 0.6f, 0.4f}, {150, 2.0f / 3, 0.6f}}};
  for (const auto& c : cases) {
    float h, s, v;
    RGBToHSV(h, s, v, c.Rgb.A, c.Rgb.B, c.Rgb.C);
    ExpectTriple(h, s, v, c.Hsv, 1e-4f, "RGBToHSV");
    float r, g, b;
    HSVToRGB(r, g, b, c.Hsv.A, c.Hsv.B, c.Hsv.C);
    ExpectTriple(r, g, b, c.Rgb, 1e-5f, "HSVToRGB");
  }
  float r, g, b;
  // Hues outside 0..360 wrap: -60 acts as 300 (magenta) and 420 as 60 (yellow).
  HSVToRGB(r, g, b, -60, 1, 1);
  ExpectTriple(r, g, b, {1, 0, 1}, 1e-6f, "-60");
  HSVToRGB(r, g, b, 420, 1, 1);
  ExpectTriple(r, g, b, {1, 1, 0}, 1e-6f, "420");
}

TEST(ColorHSLTest, HueShiftAndPackedColours) {
  EXPECT_EQ(ShiftHue(0x000000FFu, 120), 0x0000FF00u);
  EXPECT_EQ(ShiftHue(0x000000FFu, -120), 0x00FF0000u);
  EXPECT_EQ(ShiftHue(0x00808080u, 77), 0x00808080u);
  EXPECT_EQ(HSVToColor(240, 1, 1), 0x00FF0000u);
  EXPECT_EQ(HSVToColor(0, 0, 0.5f), 0x00808080u);  // 127.5 rounds to even 128
}

TEST(ColorHSLTest, HslReferenceColours) {
  float r, g, b, h, s, l;
  HSLToRGB(r, g, b, 0, 1, 0.5f);
  ExpectTriple(r, g, b, {1, 0, 0}, 1e-6f, "red");
  RGBToHSL(h, s, l, 0, 1, 0);
  ExpectTriple(h, s, l, {1.0f / 3, 1, 0.5f}, 1e-6f, "green");
  // The hue is (0 - 0.5) / 6 = -1/12 of a turn, and adding 1 brings it into range.
  RGBToHSL(h, s, l, 1, 0, 0.5f);  // red sector, negative before the wrap
  EXPECT_NEAR(h, 1 - 1.0f / 12, 1e-6f);
  RGBToHSL(h, s, l, 2, 2, 2);  // capped at 1
  ExpectTriple(h, s, l, {0, 0, 1}, 0, "white");
  for (float hh : {0.05f, 0.3f, 0.55f, 0.8f}) {
    HSLToRGB(r, g, b, hh, 0.6f, 0.4f);
    RGBToHSL(h, s, l, r, g, b);
    ExpectTriple(h, s, l, {hh, 0.6f, 0.4f}, 1e-5f, "round trip");
  }
}

TEST(ColorHSLTest, PolarAblRoundTrips) {
  for (int i = 0; i <= 6; ++i)
    for (int j = 0; j <= 6; ++j)
      for (int k = 0; k <= 6; ++k) {
        // The grid includes black and the greys, where the polar angle is undefined but the colour
        // must still come back.
        const float r = i / 6.0f, g = j / 6.0f, b = k / 6.0f;
        float l, pb, pc, r2, g2, b2;
        RGBToPolarABL(l, pb, pc, r, g, b);
        PolarABLToRGB(r2, g2, b2, l, pb, pc);
        ASSERT_NEAR(r2, r, 1e-5f) << r << " " << g << " " << b;
        ASSERT_NEAR(g2, g, 1e-5f) << r << " " << g << " " << b;
        ASSERT_NEAR(b2, b, 1e-5f) << r << " " << g << " " << b;
      }
}

TEST(ColorHSLTest, IntegerHsl) {
  EXPECT_EQ(HSLToRGB8(0, 255, 128), 0x000101FFu);
  EXPECT_EQ(HSLToPixel32(0, 255, 128), 0x00FF0101u);
  for (int h : {0, 100, 255})
    for (int s : {0, 128, 255}) EXPECT_EQ(HSLToRGB8(h, s, 0), 0u);
  // Sector 2 (green to cyan): max, min, up.
  const uint32_t c = HSLToPixel32(100, 255, 128);
  EXPECT_EQ((c >> 8) & 255, 255u);
  EXPECT_EQ((c >> 16) & 255, 1u);
  EXPECT_GT(c & 255, 1u);
  EXPECT_EQ(HSLToPixel32(128, 0, 100), 0x00646464u);  // no saturation: grey
}

TEST(ColorHSLTest, SmallRoutines) {
  // The primaries sit 85 apart from an offset of 43: 43, 128, 213. Grey needs -1 because 0 is a
  // real hue, magenta.
  EXPECT_EQ(HueByte(255, 0, 0), 43);
  EXPECT_EQ(HueByte(0, 255, 0), 128);
  EXPECT_EQ(HueByte(0, 0, 255), 213);
  EXPECT_EQ(HueByte(9, 9, 9), -1);
  EXPECT_EQ(HueByte(255, 0, 255), 0);   // magenta: 213 + 43 wraps
  EXPECT_EQ(HueByte(255, 0, 128), 22);  // (0-128)*43 div 255 truncates to -21, plus 43
  EXPECT_EQ(PerceivedBrightness(0x00FFFFFFu), 255);
  EXPECT_EQ(PerceivedBrightness(0x000000FFu), 125);  // sqrt(0.241)*255 = 125.18

  float c, m, y, k;
  // Black has k = 1, so dividing by 1 - k must be avoided.
  RGBToCMYK(c, m, y, 0, 0, 0, k);
  ExpectTriple(c, m, y, {0, 0, 0}, 0, "black");
  EXPECT_EQ(k, 1.0f);
  // k = 1 - 0.5 = 0.5, then m = (1 - 0.25 - 0.5) / 0.5 = 0.5.
  RGBToCMYK(c, m, y, 0.5f, 0.25f, 0, k);
  ExpectTriple(c, m, y, {0, 0.5f, 1}, 1e-6f, "orange");
  EXPECT_EQ(k, 0.5f);

  float r1, r2, r3, lum;
  SaturationByMode(r1, r2, r3, 0.2f, 0.4f, 0.6f, lum, 0);
  EXPECT_NEAR(lum, 0.4f, 1e-6f);
  EXPECT_EQ(r2, 0.4f);
  // Here lum is the largest channel and the others are divided by it: 0.2 / 0.8 = 0.25. Mode 6
  // below subtracts instead: 0.8 - 0.04 = 0.76.
  SaturationByMode(r1, r2, r3, 0.2f, 0.4f, 0.8f, lum, 3);
  EXPECT_EQ(lum, 0.8f);
  EXPECT_NEAR(r1, 0.25f, 1e-6f);
  SaturationByMode(r1, r2, r3, 0, 0, 0, lum, 4);
  ExpectTriple(r1, r2, r3, {1, 1, 1}, 0, "mode 4 black");
  SaturationByMode(r1, r2, r3, 0.2f, 0.4f, 0.8f, lum, 6);
  EXPECT_NEAR(lum, 0.04f, 1e-6f);
  EXPECT_NEAR(r3, 0.76f, 1e-6f);
  SaturationByMode(r1, r2, r3, 0.5f, 0.5f, 0.5f, lum, 1);
  EXPECT_NEAR(lum, 0.5f, 1e-5f);
}

TEST(ColorHSLTest, HslPixelRecords) {
  const THSLPixel128 p{0.3f, 0.5f, 0.75f, 7};
  TPolarLab lab;
  HSLPixelToLab(p, lab);
  EXPECT_EQ(lab.L, 75.0f);
  EXPECT_EQ(lab.Extra, 7.0f);
  EXPECT_NEAR(std::hypot(lab.a, lab.b), 50.0f, 1e-4f);
  // Extra starts at 3 while lab carries 7, which shows that the way back leaves the target's own
  // Extra alone.
  THSLPixel128 q{0, 0, 0, 3};
  LabToHSLPixel(q, lab);
  EXPECT_NEAR(q.H, 0.3f, 1e-6f);
  EXPECT_NEAR(q.S, 0.5f, 1e-6f);
  EXPECT_NEAR(q.L, 0.75f, 1e-6f);
  EXPECT_EQ(q.Extra, 3.0f);
  EXPECT_EQ(HSLPixelToText({0.25f, 0.5f, 0.754f, 0}), "(H:0.25, S:0.50, L:0.75)");
}

TEST(ColorHSLTest, SortAndUnwrap) {
  // Extra numbers the elements in their original order, so the three equal L values reveal whether
  // the sort is stable.
  THSLPixel128Array a{{0, 0, 0.5f, 1}, {0, 0, 0.2f, 2}, {0, 0, 0.5f, 3}, {0, 0, 0.1f, 4}, {0, 0, 0.5f, 5}};
  SortByFloatField(a);
  const float order[] = {4, 2, 1, 3, 5};  // equal L keep their order
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].Extra, order[i]);
  THSLPixel128Array one{{0, 0, 1, 0}};
  SortByFloatField(one);
  EXPECT_EQ(one.size(), 1u);

  // The step from 0.9 to 0.1 exceeds half a turn, so 1 is added. The next value must follow the
  // shifted 1.1, giving 1.2 rather than 0.2.
  THSLPixel128Array h{{0.9f, 0, 0, 0}, {0.1f, 0, 0, 0}, {0.2f, 0, 0, 0}};
  UnwrapFloatSequence(h);
  EXPECT_NEAR(h[1].H, 1.1f, 1e-6f);
  EXPECT_NEAR(h[2].H, 1.2f, 1e-6f);
  // A rise of 0.7 unwraps downwards, 0.8 - 1 = -0.2, and a NaN must pass through without hanging
  // the loop.
  THSLPixel128Array d{{0.1f, 0, 0, 0}, {0.8f, 0, 0, 0}, {NAN, 0, 0, 0}};
  UnwrapFloatSequence(d);
  EXPECT_NEAR(d[1].H, -0.2f, 1e-6f);
  EXPECT_TRUE(std::isnan(d[2].H));
}

}  // namespace
