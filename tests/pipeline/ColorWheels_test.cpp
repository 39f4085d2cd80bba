#include "pipeline/ColorWheels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/TBitmap.h"

namespace {

TEST(WheelToChannels, DirectionsAndCentre) {
  struct Case {
    float x, y, base, r, g, b;
  };
  const Case cases[] = {{0, 1, 0, 1, -0.5f, -0.5f},
                        {1, 0, 0, 0, -0.8660254f, 0.8660254f},
                        {-1, 0, 0, 0, 0.8660254f, -0.8660254f},
                        {0, 0, 0.5f, 0.5f, 0.5f, 0.5f},
                        {0, -2, 1, -1, 2, 2}};
  for (const Case& c : cases) {
    float r, g, b;
    WheelToChannels(r, g, b, c.x, c.y, c.base);
    EXPECT_NEAR(r, c.r, 1e-6) << c.x << "," << c.y;
    EXPECT_NEAR(g, c.g, 1e-6) << c.x << "," << c.y;
    EXPECT_NEAR(b, c.b, 1e-6) << c.x << "," << c.y;
  }
}

TEST(ColorWheels, RecordsFromWheelPoints) {
  TCWDotPoint centre, bright, right;
  bright.Brightness = 100;
  right.X = 50;
  TLiftGammaGainRecord lgg{};
  ColorWheelsToLiftGammaGain(centre, centre, centre, lgg);
  for (size_t i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(lgg[i], NeutralLiftGammaGain[i]) << i;
  ColorWheelsToLiftGammaGain(centre, bright, centre, lgg);
  for (size_t i = 3; i < 6; ++i) EXPECT_FLOAT_EQ(lgg[i], 0.5f);
  ColorWheelsToLiftGammaGain(right, centre, bright, lgg);
  EXPECT_NEAR(lgg[0], 0.0f, 1e-7);                    // red straight up: no red for a point to the right
  EXPECT_NEAR(lgg[1], -0.1 * 0.5 * 0.8660254, 1e-6);  // green lower left
  EXPECT_NEAR(lgg[2], 0.1 * 0.5 * 0.8660254, 1e-6);   // blue lower right
  for (size_t i = 6; i < 9; ++i) EXPECT_FLOAT_EQ(lgg[i], 1.25f);

  TColorWheelZones zones;
  zones.fill(-7.0f);
  TCWDotPoint up;
  up.Y = 100;
  ColorWheelsToChannelValues(up, centre, bright, zones);
  EXPECT_FLOAT_EQ(zones[2], 1.0f);   // red of the Offset wheel
  EXPECT_FLOAT_EQ(zones[1], -0.5f);  // green
  EXPECT_FLOAT_EQ(zones[0], -0.5f);  // blue
  EXPECT_FLOAT_EQ(zones[8], 1.0f);
  EXPECT_FLOAT_EQ(zones[10], 1.0f);
  for (size_t slot : {3u, 7u, 11u, 12u, 13u, 14u}) EXPECT_EQ(zones[slot], -7.0f) << slot;
}

void ExpectPoints(TEnvelopeDots& c, const int32_t (*xy)[2], int count) {
  ASSERT_EQ(c.Count(), count);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(c.Point(i).X, xy[i][0]) << i;
    EXPECT_EQ(c.Point(i).Y, xy[i][1]) << i;
  }
}

// A sampled Y of 32768 (output 1) is held at the curve's top, 32767.
TEST(ColorWheels, LiftGammaGainCurves) {
  TEnvelopeDots r, g, b;
  LiftGammaGainToCurves(NeutralLiftGammaGain, r, g, b);
  const int32_t identity[6][2] = {{0, 0}, {3277, 6554}, {6554, 13108}, {9830, 19660}, {13107, 26214}, {16384, 32767}};
  ExpectPoints(r, identity, 6);
  ExpectPoints(g, identity, 6);
  ExpectPoints(b, identity, 6);

  TLiftGammaGainRecord lgg = NeutralLiftGammaGain;
  lgg[6] = 2.0f;    // red gain 2: range ends at 0.5
  lgg[7] = 0.005f;  // green gain at most 0.01: whole range
  lgg[5] = 2.0f;    // blue gamma 2
  LiftGammaGainToCurves(lgg, r, g, b);
  const int32_t gain2[6][2] = {{0, 0}, {1638, 6552}, {3277, 13108}, {4915, 19660}, {6554, 26216}, {8192, 32767}};
  ExpectPoints(r, gain2, 6);
  EXPECT_EQ(g.Point(5).X, 16384);
  EXPECT_EQ(g.Point(5).Y, 164);  // 0.005 * 32768 rounds to 164
  EXPECT_EQ(b.Point(2).Y, static_cast<int32_t>(std::nearbyint(std::pow(6554 / 16384.0, 2) * 32768)));
  // An offset pushes the start of the range up so that the output starts at 0.
  lgg = NeutralLiftGammaGain;
  lgg[0] = -0.2f;
  LiftGammaGainToCurves(lgg, r, g, b);
  EXPECT_EQ(r.Point(0).X, 3277);
  EXPECT_EQ(r.Point(0).Y, 0);
  EXPECT_EQ(r.Point(5).X, 16384);
}

TEST(ColorWheels, KnotCurvesAndCatmullRom) {
  TColorWheelZones zones{};
  zones[12] = 0.2f;
  zones[13] = 0.5f;
  zones[14] = 0.8f;
  TEnvelopeDots r, g, b;
  KnotCurvesToEnvelopes(zones, r, g, b);
  ASSERT_EQ(r.Count(), 11);
  for (int i = 0; i <= 10; ++i) {
    EXPECT_EQ(r.Point(i).X, static_cast<int32_t>(std::nearbyint(i / 10.0 * 16384)));
    EXPECT_EQ(r.Point(i).Y, std::min(2 * r.Point(i).X, 32767));
    EXPECT_EQ(b.Point(i).Y, std::min(2 * b.Point(i).X, 32767));
  }
  // A midtone push on red only lifts red at M by 0.2 times the value.
  zones[ZoneSlot(0, 1)] = 0.5f;
  KnotCurvesToEnvelopes(zones, r, g, b);
  EXPECT_EQ(r.Point(5).Y, static_cast<int32_t>(std::nearbyint((0.5 + 0.1) * 32768)));
  EXPECT_EQ(g.Point(5).Y, 16384);
  EXPECT_EQ(r.Point(0).Y, 0);
}

uint32_t PixelAt(const TBitmap& bmp, int x, int y) {
  const uint8_t* p = bmp.ScanLine(y) + 4 * x;
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];  // 0xRRGGBB
}

TEST(DrawColorWheelBitmap, RingPixelsOfTheWorkedExample) {
  TBitmap bmp(100, 60, pf32bit);
  DrawColorWheelBitmap(bmp);
  EXPECT_EQ(PixelAt(bmp, 50, 0), 0xFF4040u);   // (255, 64, 64): 64.5 rounds to even
  EXPECT_EQ(PixelAt(bmp, 20, 30), 0x80EE12u);  // (128, 238, 18)
  EXPECT_EQ(PixelAt(bmp, 80, 30), 0x8012EEu);  // (128, 18, 238)
  for (auto [x, y] : {std::pair{50, 30}, {0, 0}, {99, 0}, {0, 59}, {99, 59}, {50, 34}})
    EXPECT_EQ(PixelAt(bmp, x, y), 0x404040u) << x << "," << y;
  TBitmap thin(1, 7, pf32bit);
  DrawColorWheelBitmap(thin);  // radius 0: no ring, no division by zero
  EXPECT_EQ(PixelAt(thin, 0, 3), 0x404040u);
}

TEST(FilmCurveLookup, TableRowsEndsAndMonotony) {
  const float rows[] = {0.0f,     0.10433f, 0.25961f, 0.40389f, 0.52069f, 0.61436f, 0.69035f, 0.75289f, 0.80486f,
                        0.84825f, 0.88453f, 0.91478f, 0.93986f, 0.96042f, 0.97702f, 0.99009f, 1.0f};
  for (int k = 0; k <= 16; ++k) EXPECT_FLOAT_EQ(FilmCurveLookup(k / 16.0f), rows[k]) << k;
  EXPECT_FLOAT_EQ(FilmCurveLookup(0.5f), 0.80486f);
  EXPECT_EQ(FilmCurveLookup(1.0f), 1.0f);
  EXPECT_EQ(FilmCurveLookup(2.0f), 1.0f);
  EXPECT_EQ(FilmCurveLookup(-1.0f), 0.0f);
  EXPECT_EQ(FilmCurveLookup(NAN), 0.0f);
  float prev = 0;
  for (int i = 1; i <= 4096; ++i) {
    const float y = FilmCurveLookup(i / 4096.0f);
    EXPECT_GE(y, prev) << i;
    prev = y;
  }
  // Steep toe, flat shoulder.
  EXPECT_GT((FilmCurveLookup(0.125f) - FilmCurveLookup(0.0625f)) / 0.0625f, 2.0f);
  EXPECT_LT((FilmCurveLookup(1.0f) - FilmCurveLookup(0.99f)) / 0.01f, 0.2f);
}

}  // namespace
