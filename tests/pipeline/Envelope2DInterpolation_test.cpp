#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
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

// The pattern variant, called by its name or run by InterpolateUntouchedDots
// while PatternMode is set, pins the centre ring of a circular lattice and
// leaves the outer ring as it was; both give the same lattice.
TEST(Envelope2DInterpolation, PatternVariantPinsOnlyTheCentreRing) {
  T2DEnvelopeDots byMode, byName;
  for (T2DEnvelopeDots* C : {&byMode, &byName}) {
    InitCirc(*C, 8, 5);
    C->Dots[3][4].Pinned = 0;
    C->Dots[3][0].Pinned = 0;
    C->Dots[5][2].Pinned = 1;
    C->Dots[5][2].X += 90;
  }
  byMode.PatternMode = true;
  byMode.InterpolateUntouchedDots();
  byName.InterpolateUntouchedDotsPattern();
  for (const T2DEnvelopeDots* C : {&byMode, &byName}) {
    EXPECT_EQ(C->Dots[3][0].Pinned, 1);
    EXPECT_EQ(C->Dots[3][4].Pinned, 0);
  }
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 5; ++j)
      EXPECT_EQ(P(byMode, i, j), P(byName, i, j)) << i << "," << j;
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

namespace {

// UnPinAll's trials taken one after another through the public operations,
// each a whole interpolation of the lattice: the outcome UnPinAll must give
// however it shortens them.
void UnPinOneByOne(T2DEnvelopeDots& L) {
  L.PinAllMode = false;
  for (int sweep = 0; sweep < 15; ++sweep) {
    int released = 0;
    for (int i = 0; i < L.Cols; ++i)
      for (int j = 0; j < L.Rows; ++j) {
        if (L.IsCorner(i, j) || L.Dots[i][j].Pinned == 0) continue;
        const TDotPoint kept = L.Dots[i][j];
        L.Dots[i][j].Pinned = 0;
        L.InterpolateUntouchedDots();
        const TDotPoint& now = L.Dots[i][j];
        if (std::abs(now.X - kept.X) > 6 || std::abs(now.Y - kept.Y) > 6 || std::abs(now.Z - kept.Z) > 8)
          L.Dots[i][j] = kept;
        else
          ++released;
      }
    if (released == 0) break;
  }
  L.InterpolateUntouchedDots();
}

// Pins every dot and moves a few, as a resized lattice comes to UnPinAll.
void Shape(T2DEnvelopeDots& L, unsigned Seed, int Moves, int Amount) {
  std::mt19937 random(Seed);
  std::uniform_int_distribution<int> col(0, L.Cols - 1), row(0, L.Rows - 1), shift(-Amount, Amount);
  for (int m = 0; m < Moves; ++m) {
    TDotPoint& d = L.Dots[col(random)][row(random)];
    d.Pinned = 1;
    d.X += shift(random);
    d.Y += shift(random);
    d.Z += shift(random);
  }
  L.InterpolateUntouchedDots();
  L.PinAll();
}

}  // namespace

TEST(Envelope2DRepair, UnPinAllGivesTheOutcomeOfTheTrialsOneByOne) {
  struct TCase {
    const char* Name;
    std::function<void(T2DEnvelopeDots&)> Make;
  };
  const TCase cases[] = {
      {"smooth 14x14", [](T2DEnvelopeDots& L) { InitRect(L, 14, 14), Shape(L, 1, 3, 90); }},
      {"rough 14x14", [](T2DEnvelopeDots& L) { InitRect(L, 14, 14), Shape(L, 2, 40, 60); }},
      {"wide 21x9", [](T2DEnvelopeDots& L) { InitRect(L, 21, 9), Shape(L, 3, 12, 120); }},
      {"some dots unpinned",
       [](T2DEnvelopeDots& L) {
         InitRect(L, 12, 12);
         Shape(L, 4, 10, 80);
         for (int i = 0; i < 12; i += 3) L.Dots[i][5].Pinned = 0;
       }},
      {"pattern with barriers",
       [](T2DEnvelopeDots& L) {
         InitRect(L, 13, 13);
         Shape(L, 5, 15, 70);
         L.PatternMode = true;
         for (int i = 2; i < 11; ++i) L.Dots[i][6].Barrier = 1;
       }},
      {"switched-off corner",
       [](T2DEnvelopeDots& L) {
         InitRect(L, 10, 10);
         Shape(L, 6, 8, 70);
         L.Dots[0][0].Enabled = 0;
       }},
      {"circular", [](T2DEnvelopeDots& L) { InitCirc(L, 12, 7), Shape(L, 7, 6, 40); }},
  };
  for (const TCase& c : cases) {
    T2DEnvelopeDots want;
    c.Make(want);
    UnPinOneByOne(want);
    T2DEnvelopeDots got;
    c.Make(got);
    got.UnPinAll();
    EXPECT_FALSE(got.PinAllMode);
    int released = 0, kept = 0;
    for (int i = 0; i < want.Cols; ++i)
      for (int j = 0; j < want.Rows; ++j) {
        const TDotPoint &w = want.Dots[i][j], &g = got.Dots[i][j];
        released += w.Pinned == 0;
        kept += w.Pinned != 0 && !want.IsCorner(i, j);
        ASSERT_TRUE(g.X == w.X && g.Y == w.Y && g.Z == w.Z && g.Pinned == w.Pinned && g.Count == w.Count &&
                    g.State == w.State && g.Enabled == w.Enabled)
            << c.Name << ", dot " << i << ", " << j;
      }
    // A lattice the trials thin out in part, so that both outcomes count.
    EXPECT_GT(released, 0) << c.Name;
    if (!want.Circular) {
      EXPECT_GT(kept, 0) << c.Name;
    }
  }
}
