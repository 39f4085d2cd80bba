#include "pipeline/units/ABGridFitting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/LumaModes.h"
#include "colour/ColorContrast.h"
#include "colour/LibColorModels.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/UnitTestSupport.h"

using vantorel::test::MakeIdentity;

namespace {

TEST(CubicSegmentRatio, ChangeRelativeToTheRoomInItsDirection) {
  const struct {
    float X, Y;
    double Expected;
  } cases[] = {
      {50, 75, 25 / 37.5},   // up: room (x - 100)^3 / 10000 + 100 - x
      {50, 25, -25 / 37.5},  // down: room x - x^3 / 10000
      {10, 100, 90 / 17.1},
      {50, 50, 0},
      {0, 50, 0},    // no room above 0 by the cubic: 0, not a division by zero
      {100, 50, 0},  // nor below 100
      {0, 0, 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(CubicSegmentRatio(c.X, c.Y), c.Expected, 1e-5) << c.X << " " << c.Y;
}

TEST(FitGridToLut, BandsFollowTheBalance) {
  const struct {
    float Balance;
    TFitBand Shadows, Highlights;
  } cases[] = {
      {0.5f, {15, 53}, {62, 85}},  // 57.5 rounds to 58, 62.5 to 62
      {0.0f, {14, 15}, {20, 85}},  // an empty shadows band is widened downwards
      {1.0f, {15, 95}, {84, 85}},
      {0.7f, {15, 69}, {79, 85}},  // 0.7f is a little below 0.7
  };
  for (const auto& c : cases) {
    const TFitBand s = FitShadowsBand(c.Balance), h = FitHighlightsBand(c.Balance);
    EXPECT_EQ(s.Lo, c.Shadows.Lo) << c.Balance;
    EXPECT_EQ(s.Hi, c.Shadows.Hi) << c.Balance;
    EXPECT_EQ(h.Lo, c.Highlights.Lo) << c.Balance;
    EXPECT_EQ(h.Hi, c.Highlights.Hi) << c.Balance;
  }
}

// The A/B unit's two lattices, every dot unpinned.
struct TGrids {
  TABGridAdjustments Unit{nullptr, nullptr};
  T2DEnvelopeDots& High = *Unit.Highlights->Lattice;
  T2DEnvelopeDots& Shad = *Unit.Shadows->Lattice;
  TGrids() {
    for (T2DEnvelopeDots* L : {&High, &Shad})
      for (auto& column : L->Dots)
        for (TDotPoint& d : column) d.Pinned = 0;
  }
};

void IdentityWithWeight(T3DLut& lut, int n, float w) {
  MakeIdentity(lut, n);
  for (int32_t i = 0; i < lut.NodeCount; ++i) lut.W[i] = w;
}

// The colour of lightness L at a dot's start, and back.
struct TRoundTrip {
  float R, G, B, L1, X1, Y1;
};
TRoundTrip RoundTrip(float L, float X0, float Y0) {
  TRoundTrip t{};
  ApplyContrastAndConvert2(t.R, t.G, t.B, L, X0, Y0, 0);
  ApplyContrastAndConvert(t.L1, t.X1, t.Y1, t.R, t.G, t.B, 0);
  return t;
}

// A colour inside the cube comes back from the round trip close to where it
// started (within the models' own precision); one outside is pulled in
// first and comes back elsewhere.
bool InsideCube(const TRoundTrip& t, float L, float X0, float Y0) {
  return std::fabs(t.X1 - X0) + std::fabs(t.Y1 - Y0) + std::fabs(t.L1 - L) <= 2;
}

// The identity LUT moves no dot whose band lies inside the cube, and gives
// no brightness; every dot of the fitted lattice is pinned; with one grid
// the Shadows lattice is left alone.
TEST(FitGridToLut, IdentityLutKeepsTheDotsAndPinsThem) {
  SelectColorModel(DefaultColorModelId);
  TGrids g;
  T3DLut lut;
  IdentityWithWeight(lut, 33, 1);
  FitGridToLut(lut, &g.High, &g.Shad, 1, 0.5f, 0);
  int inside = 0;
  for (int32_t c = 0; c < g.High.Cols; ++c)
    for (int32_t r = 0; r < g.High.Rows; ++r) {
      const TDotPoint& d = g.High.Dots[c][r];
      const TDotPoint& s = g.High.StartDots[c][r];
      EXPECT_EQ(d.Pinned, 1);
      bool allInside = true;
      for (int L = 10; L <= 90; ++L) {
        const float X0 = s.X / 10.0f, Y0 = s.Y / 10.0f;
        allInside = allInside && InsideCube(RoundTrip(float(L), X0, Y0), float(L), X0, Y0);
      }
      if (!allInside) continue;
      ++inside;
      EXPECT_NEAR(d.X, s.X, 1) << c << " " << r;
      EXPECT_NEAR(d.Y, s.Y, 1) << c << " " << r;
      EXPECT_NEAR(d.Z, 0, 1) << c << " " << r;
    }
  EXPECT_GE(inside, 40);  // the inner dots of the 9 by 9 lattice
  for (auto& column : g.Shad.Dots)
    for (const TDotPoint& d : column) {
      EXPECT_EQ(d.Pinned, 0);
      EXPECT_EQ(d.Z, 0);
    }
  for (int32_t c = 0; c < g.Shad.Cols; ++c)
    for (int32_t r = 0; r < g.Shad.Rows; ++r) {
      EXPECT_EQ(g.Shad.Dots[c][r].X, g.Shad.StartDots[c][r].X);
      EXPECT_EQ(g.Shad.Dots[c][r].Y, g.Shad.StartDots[c][r].Y);
    }
}

// Two grids: both lattices are visited and pinned; a LUT that makes
// everything white lifts the brightness past the dot range, unclamped.
TEST(FitGridToLut, TwoGridsAreBothFittedAndBrightnessIsNotClamped) {
  TGrids g;
  T3DLut white;
  IdentityWithWeight(white, 9, 1);
  for (int32_t i = 0; i < white.NodeCount; ++i) white.R[i] = white.G[i] = white.B[i] = 1;
  FitGridToLut(white, &g.High, &g.Shad, 2, 0.5f, 0);
  for (T2DEnvelopeDots* L : {&g.High, &g.Shad})
    for (auto& column : L->Dots)
      for (const TDotPoint& d : column) EXPECT_EQ(d.Pinned, 1);
  // The centre dot: every sample lands on white, L = 100.
  const TDotPoint& hc = g.High.Dots[4][4];
  const TDotPoint& sc = g.Shad.Dots[4][4];
  EXPECT_GT(sc.Z, 128);
  EXPECT_GT(hc.Z, 100);
  EXPECT_GT(sc.Z, hc.Z);  // the shadows band has further to go
  // The centre's shadows brightness is the mean ratio over 15..53.
  double mean = 0;
  for (int L = 15; L <= 53; ++L) {
    float L2, X2, Y2;
    ApplyContrastAndConvert(L2, X2, Y2, 1, 1, 1, 0);
    mean += CubicSegmentRatio(float(L), L2) * 100.0;
  }
  EXPECT_NEAR(sc.Z, mean / 39, 1);
}

// A start colour outside the cube at every lightness of the band stands
// for itself once, at the band's middle, with weight 1 even where the
// LUT's weights are 0; a dot whose samples all weigh 0 keeps its start.
TEST(FitGridToLut, OutOfCubeDotTakesTheMiddleSampleAndZeroWeightsKeepTheStart) {
  TGrids g;
  T3DLut lut;
  IdentityWithWeight(lut, 17, 0);
  // Corner dot (0, 0) starts at chroma (-100, -100).
  const TDotPoint start = g.High.StartDots[0][0];
  for (int L = 10; L <= 90; ++L) {
    const TRoundTrip t = RoundTrip(float(L), start.X / 10.0f, start.Y / 10.0f);
    ASSERT_GT(std::fabs(t.X1 - start.X / 10.0f) + std::fabs(t.Y1 - start.Y / 10.0f) + std::fabs(t.L1 - L), 2) << L;
  }
  FitGridToLut(lut, &g.High, &g.Shad, 1, 0.5f, 0);
  const TRoundTrip mid = RoundTrip(50, start.X / 10.0f, start.Y / 10.0f);
  float R = mid.R, G = mid.G, B = mid.B;
  lut.ProcessColorTetrahedralSingle(R, G, B);
  float L2, X2, Y2;
  ApplyContrastAndConvert(L2, X2, Y2, R, G, B, 0);
  const TDotPoint& d = g.High.Dots[0][0];
  EXPECT_NEAR(d.X, X2 * 10, 0.5 + 1e-3);
  EXPECT_NEAR(d.Y, Y2 * 10, 0.5 + 1e-3);
  EXPECT_NEAR(d.Z, CubicSegmentRatio(50, L2) * 100, 0.5 + 1e-3);
  EXPECT_GT(std::abs(d.X - start.X) + std::abs(d.Y - start.Y), 50);  // it did move inwards
  EXPECT_EQ(d.Pinned, 1);
  // The centre dot's samples lie inside and weigh 0: it stays where it
  // started, brightness 0.
  const TDotPoint& centre = g.High.Dots[4][4];
  EXPECT_EQ(centre.X, g.High.StartDots[4][4].X);
  EXPECT_EQ(centre.Y, g.High.StartDots[4][4].Y);
  EXPECT_EQ(centre.Z, 0);
  EXPECT_EQ(centre.Pinned, 1);
}

TEST(FitGridToLut, MissingLatticesAreSkipped) {
  TGrids g;
  T3DLut lut;
  IdentityWithWeight(lut, 9, 1);
  FitGridToLut(lut, nullptr, &g.Shad, 2, 0.5f, 0);
  EXPECT_EQ(g.Shad.Dots[4][4].Pinned, 1);
  EXPECT_EQ(g.High.Dots[4][4].Pinned, 0);
  FitGridToLut(lut, nullptr, nullptr, 1, 0.5f, 0);
}

}  // namespace
