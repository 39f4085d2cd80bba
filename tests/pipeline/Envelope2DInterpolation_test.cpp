#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "pipeline/Envelope2DDots.h"
#include "pipeline/Envelope2DTestUtil.h"

using vantorel::test::InitCirc;
using vantorel::test::InitRect;

namespace {

std::pair<int32_t, int32_t> P(const T2DEnvelopeDots& L, int i, int j) { return {L.Dots[i][j].X, L.Dots[i][j].Y}; }

}  // namespace

TEST(Envelope2DInterpolation, WorkedExampleWithMovedCentre) {
  T2DEnvelopeDots L;
  InitRect(L, 9, 9);
  L.Dots[4][4].Pinned = 1;
  L.Dots[4][4].X = 200;
  L.Dots[4][4].Y = 100;
  L.Changed = true;
  L.InterpolateUntouchedDots();
  EXPECT_FALSE(L.Changed);
  const std::pair<int32_t, int32_t> row4[] = {{-1000, 0}, {-700, 25}, {-400, 50}, {-100, 75}, {200, 100},
                                              {400, 75},  {600, 50},  {800, 25},  {1000, 0}};
  const std::pair<int32_t, int32_t> col4[] = {{0, -1000}, {50, -725}, {100, -450}, {150, -175}, {200, 100},
                                              {150, 325}, {100, 550}, {50, 775},   {0, 1000}};
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(P(L, k, 4), row4[k]) << "row 4, column " << k;
    EXPECT_EQ(P(L, 4, k), col4[k]) << "column 4, row " << k;
  }
  EXPECT_EQ(P(L, 1, 1), std::make_pair(-738, -744));
  for (const auto& c : L.Dots)
    for (const auto& d : c) EXPECT_EQ(d.Count, 0);
}

TEST(Envelope2DInterpolation, FreshLatticesAreUnchanged) {
  T2DEnvelopeDots R;
  InitRect(R, 9, 7);
  T2DEnvelopeDots before;
  before.Assign(R);
  R.InterpolateUntouchedDots();
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 7; ++j) EXPECT_EQ(P(R, i, j), P(before, i, j)) << i << "," << j;

  T2DEnvelopeDots C;
  InitCirc(C, 8, 5);
  before.Assign(C);
  C.InterpolateUntouchedDots();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(C.Dots[i][0].Pinned, 1);
    EXPECT_EQ(C.Dots[i][4].Pinned, 1);
    for (int j = 0; j < 5; ++j) {
      EXPECT_NEAR(C.Dots[i][j].X, before.Dots[i][j].X, 1) << i << "," << j;
      EXPECT_NEAR(C.Dots[i][j].Y, before.Dots[i][j].Y, 1) << i << "," << j;
    }
  }
}

TEST(Envelope2DInterpolation, PatternVariantPinsOnlyTheCentreRing) {
  T2DEnvelopeDots C;
  InitCirc(C, 8, 5);
  C.Dots[3][4].Pinned = 0;
  C.PatternMode = true;
  C.InterpolateUntouchedDots();
  EXPECT_EQ(C.Dots[3][0].Pinned, 1);
  EXPECT_EQ(C.Dots[3][4].Pinned, 0);
}

TEST(Envelope2DInterpolation, DotBetweenTwoPinnedDotsIsTheirLinearMix) {
  T2DEnvelopeDots L;
  InitRect(L, 5, 3);
  L.Dots[0][1].Pinned = 1;
  L.Dots[0][1].X = -1000;
  L.Dots[0][1].Y = 200;
  L.Dots[4][1].Pinned = 1;
  L.Dots[4][1].Y = 600;
  L.Dots[4][1].Z = 40;
  L.InterpolateUntouchedDots();
  EXPECT_EQ(P(L, 1, 1), std::make_pair(-500, 300));
  EXPECT_EQ(P(L, 2, 1), std::make_pair(0, 400));
  EXPECT_EQ(L.Dots[3][1].Z, 30);
}

TEST(Envelope2DInterpolation, UnreachedDotsStayAtZero) {
  T2DEnvelopeDots L;
  InitCirc(L, 4, 4);
  // Circular: only spokes are interpolated; a spoke with pinned ends fills.
  L.InterpolateUntouchedDots();
  EXPECT_NE(L.Dots[1][2].X, 0);
  T2DEnvelopeDots R;
  InitRect(R, 3, 3);
  for (auto& c : R.Dots)
    for (auto& d : c) d.Pinned = 0;
  R.Dots[2][2].Pinned = 1;
  R.InterpolateUntouchedDots();
  EXPECT_EQ(P(R, 0, 0), std::make_pair(0, 0));
  EXPECT_EQ(P(R, 2, 2), std::make_pair(1000, 1000));
}

TEST(Envelope2DInterpolation, PatternVariantIsLinearBothWaysAndStopsAtBarriers) {
  // A row whose ends are pinned: forward and backward fills must agree on
  // the straight line between them.
  T2DEnvelopeDots L;
  InitRect(L, 7, 1);
  L.PatternMode = true;
  L.Dots[6][0].Y = 600;
  L.InterpolateUntouchedDots();
  for (int i = 0; i < 7; ++i) {
    EXPECT_NEAR(L.Dots[i][0].X, -1000 + 2000 * i / 6.0, 1) << i;
    EXPECT_NEAR(L.Dots[i][0].Y, 600 * i / 6.0, 1) << i;
  }
  // Pinned dot in the middle of a longer row, growing towards both sides.
  T2DEnvelopeDots G;
  InitRect(G, 9, 1);
  G.PatternMode = true;
  G.Dots[4][0].Pinned = 1;
  G.Dots[4][0].Y = 400;
  G.InterpolateUntouchedDots();
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(G.Dots[i][0].Y, 400 - 100 * std::abs(i - 4), 1) << i;
}

TEST(Envelope2DInterpolation, BarrierStopsTheFillButNotTheJoin) {
  T2DEnvelopeDots L;
  InitRect(L, 5, 1);
  L.PatternMode = true;
  L.Dots[2][0].Barrier = 1;
  L.InterpolateUntouchedDots();
  // The join of the two pinned ends ignores the barrier.
  EXPECT_EQ(L.Dots[2][0].X, 0);
  EXPECT_EQ(L.Dots[1][0].X, -500);
}

TEST(Envelope2DRepair, FixGridClampsAndFixGridSavingAngleKeepsDirection) {
  T2DEnvelopeDots L;
  InitRect(L, 2, 2);
  L.SetMinY(1000);
  L.SetMaxY(-1000);  // reversed: still clamps into the interval between
  L.Dots[0][0].X = -1500;
  L.Dots[0][0].Y = 1400;
  L.Dots[1][1].Y = -1300;
  L.FixGrid();
  EXPECT_EQ(P(L, 0, 0), std::make_pair(-1000, 1000));
  EXPECT_EQ(L.Dots[1][1].Y, -1000);

  struct Case {
    int32_t x, y, ex, ey;
  } cases[] = {{1500, 0, 1000, 0},        {1500, 1500, 1000, 1000}, {0, -1200, 0, -1000},
               {-2000, 1000, -1000, 500}, {700, 800, 700, 800},     {0, 0, 0, 0}};
  T2DEnvelopeDots F;
  InitRect(F, 1, 1);
  for (const auto& c : cases) {
    F.Dots[0][0].X = c.x;
    F.Dots[0][0].Y = c.y;
    F.FixGridSavingAngle();
    EXPECT_EQ(P(F, 0, 0), std::make_pair(c.ex, c.ey)) << c.x << "," << c.y;
  }
}

TEST(Envelope2DRepair, UnPinAllReleasesReproducibleDotsOnly) {
  T2DEnvelopeDots L;
  InitRect(L, 9, 9);
  L.PinAll();
  EXPECT_TRUE(L.PinAllMode);
  // Dot (3, 5) sits 10 units off where the lattice would put it.
  L.Dots[3][5].X += 10;
  L.UnPinAll();
  EXPECT_FALSE(L.PinAllMode);
  int pinned = 0;
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j)
      if (L.Dots[i][j].Pinned && !L.IsCorner(i, j)) ++pinned;
  EXPECT_EQ(pinned, 1);
  EXPECT_EQ(L.Dots[3][5].Pinned, 1);
  EXPECT_EQ(L.Dots[3][5].X, -250 + 10);

  T2DEnvelopeDots F;
  InitRect(F, 9, 9);
  F.PinAll();
  F.UnPinAll();
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) EXPECT_EQ(F.Dots[i][j].Pinned, F.IsCorner(i, j) ? 1 : 0);
}

TEST(Envelope2DRepair, UnPinAllOnALargeLatticeKeepsOnlyTheDotsItCannotReproduce) {
  // Its speed is measured by the lattice benchmark, not here.
  T2DEnvelopeDots L;
  InitRect(L, 33, 33);
  L.Dots[10][12].Pinned = 1;
  L.Dots[10][12].X += 80;
  L.InterpolateUntouchedDots();
  L.PinAll();
  L.UnPinAll();
  EXPECT_EQ(L.Dots[10][12].Pinned, 1);
  EXPECT_EQ(L.Dots[30][30].Pinned, 0);
}
