#include "app/pages/CLGridPage.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pipeline/Envelope2DDots.h"

namespace {

// A C/L lattice as the page makes it: chroma -1000..1000, lightness
// 0..1000, Cols x Rows dots at their start.
void MakeLattice(T2DEnvelopeDots& l, int32_t cols = 9, int32_t rows = 9) {
  l.SetBounds(-1000, 0, 1000, 1000);
  l.SetSize(cols, rows);
  l.InitializeRectangular(true);
  l.UnPinAll();
}

// Moves every inner dot away from its start by (dx, dy, dz).
void Displace(T2DEnvelopeDots& l, int32_t dx, int32_t dy, int32_t dz) {
  for (int32_t c = 1; c < l.Cols - 1; ++c)
    for (int32_t r = 1; r < l.Rows - 1; ++r) {
      l.Dots[c][r].X += dx * (c % 3 - 1);
      l.Dots[c][r].Y += dy * (r % 2 ? 1 : -1);
      l.Dots[c][r].Z = dz * (c % 2 ? 1 : -1);
    }
}

std::vector<int32_t> PinnedColumns(const T2DEnvelopeDots& l) {
  std::vector<int32_t> cols;
  for (int32_t c = 0; c < l.Cols; ++c) {
    bool all = true;
    for (int32_t r = 0; r < l.Rows; ++r) all = all && l.Dots[c][r].Pinned;
    if (all) cols.push_back(c);
  }
  return cols;
}

TEST(CLGridPage, SizeItemsSkipTwenty) {
  const int32_t expected[] = {4, 6, 8, 12, 16, 24, 32};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(CLGridSizeOfItem(i), expected[i]);
  EXPECT_EQ(CLGridSizeOfItem(-1), 8);
  EXPECT_EQ(CLGridSizeOfItem(7), 8);
}

TEST(CLGridPage, PinNeutralPinsTheMiddleColumnOfBothGrids) {
  struct Case {
    int32_t division;  // 0: the 9 x 9 start
    int32_t column;
  } cases[] = {{0, 4}, {4, 2}, {6, 3}, {32, 16}};
  for (const Case& c : cases) {
    T2DEnvelopeDots g1, g2;
    MakeLattice(g1);
    MakeLattice(g2);
    if (c.division > 0) {
      ResizeCLLattice(g1, c.division, false);
      ResizeCLLattice(g2, c.division, false);
    }
    PinCLNeutrals(g1, g2);
    EXPECT_EQ(PinnedColumns(g1), std::vector<int32_t>{c.column}) << c.division;
    EXPECT_EQ(PinnedColumns(g2), std::vector<int32_t>{c.column}) << c.division;
  }
}

TEST(CLGridPage, PinNeutralTakesTheColumnFromGridOne) {
  T2DEnvelopeDots g1, g2;
  MakeLattice(g1, 5, 5);
  MakeLattice(g2, 9, 9);
  PinCLNeutrals(g1, g2);
  EXPECT_EQ(PinnedColumns(g2), std::vector<int32_t>{});
  for (int32_t r = 0; r < 5; ++r) EXPECT_TRUE(g2.Dots[2][r].Pinned) << r;
  EXPECT_FALSE(g2.Dots[2][6].Pinned);
}

TEST(CLGridPage, ResizeKeepsTheRangeAndReappliesPinAll) {
  for (const bool pinAll : {true, false}) {
    T2DEnvelopeDots l;
    MakeLattice(l);
    ResizeCLLattice(l, 4, pinAll);
    EXPECT_EQ(l.Cols, 5);
    EXPECT_EQ(l.Rows, 5);
    EXPECT_EQ(l.MinX, -1000);
    EXPECT_EQ(l.MinY, 0);
    EXPECT_EQ(l.MaxY, 1000);
    EXPECT_EQ(l.StartDots[0][0].Y, 0);
    EXPECT_EQ(PinnedColumns(l).size(), pinAll ? 5u : 0u);
  }
}

TEST(CLGridPage, ResetLumaMovesAllOrATenthOfTheWay) {
  for (const bool shift : {false, true}) {
    T2DEnvelopeDots l;
    MakeLattice(l);
    Displace(l, 30, 100, 20);
    T2DEnvelopeDots before;
    before.Assign(l);
    ResetCLLuma(l, shift);
    for (int32_t c = 0; c < l.Cols; ++c)
      for (int32_t r = 0; r < l.Rows; ++r) {
        const double start = l.StartDots[c][r].Y, was = before.Dots[c][r].Y;
        const double k = shift ? 0.1 : 1.0;
        EXPECT_NEAR(l.Dots[c][r].Y, k * start + (1 - k) * was, 0.5) << c << "," << r;
        EXPECT_EQ(l.Dots[c][r].X, before.Dots[c][r].X);
        EXPECT_EQ(l.Dots[c][r].Z, before.Dots[c][r].Z);
      }
  }
}

TEST(CLGridPage, SmoothingActsOnTheSelectionOrOnBothGrids) {
  // Active: none, a box with one selected dot, a box with two selected.
  for (int32_t selected : {-1, 1, 2}) {
    T2DEnvelopeDots g1, g2, other;
    MakeLattice(g1);
    MakeLattice(g2);
    MakeLattice(other);
    for (T2DEnvelopeDots* l : {&g1, &g2, &other}) Displace(*l, 60, 60, 30);
    T2DEnvelopeDots g1Before, otherBefore;
    g1Before.Assign(g1);
    otherBefore.Assign(other);
    for (int32_t k = 0; k < std::max(selected, 0); ++k) other.Dots[3 + k][4].Selected = 1;
    const bool usedSelection = SmoothCLGrids(g1, g2, selected < 0 ? nullptr : &other, false, false);
    EXPECT_EQ(usedSelection, selected == 2);
    bool g1Moved = false, otherMoved = false, unselectedMoved = false;
    for (int32_t c = 0; c < 9; ++c)
      for (int32_t r = 0; r < 9; ++r) {
        g1Moved = g1Moved || g1.Dots[c][r].X != g1Before.Dots[c][r].X;
        const bool changed = other.Dots[c][r].X != otherBefore.Dots[c][r].X;
        otherMoved = otherMoved || changed;
        unselectedMoved = unselectedMoved || (changed && !other.Dots[c][r].Selected);
      }
    EXPECT_EQ(g1Moved, selected != 2) << selected;
    EXPECT_EQ(otherMoved, selected == 2) << selected;
    EXPECT_FALSE(unselectedMoved) << selected;
    EXPECT_EQ(SmoothCLCaption(usedSelection), usedSelection ? "Smooth selected C/L transform grid points"
                                                            : "Smooth C/L transform grid");
  }
}

TEST(CLGridPage, SmoothKindsTouchTheirCoordinatesOnly) {
  struct Case {
    const char* name;
    bool xMoves, yMoves, zMoves;
  } cases[] = {{"smooth", true, true, true},
               {"smooth shift", false, false, true},
               {"smooth luma", false, true, false},
               {"smooth grid", true, false, true}};
  for (const Case& c : cases) {
    T2DEnvelopeDots g1, g2;
    MakeLattice(g1);
    MakeLattice(g2);
    Displace(g1, 60, 60, 30);
    T2DEnvelopeDots before;
    before.Assign(g1);
    const std::string name = c.name;
    if (name == "smooth") SmoothCLGrids(g1, g2, nullptr, false, false);
    if (name == "smooth shift") SmoothCLGrids(g1, g2, nullptr, true, false);
    if (name == "smooth luma") SmoothCLLuma(g1, g2, nullptr, false);
    if (name == "smooth grid") SmoothCLGridChroma(g1, false);
    bool x = false, y = false, z = false;
    for (int32_t col = 0; col < 9; ++col)
      for (int32_t r = 0; r < 9; ++r) {
        x = x || g1.Dots[col][r].X != before.Dots[col][r].X;
        y = y || g1.Dots[col][r].Y != before.Dots[col][r].Y;
        z = z || g1.Dots[col][r].Z != before.Dots[col][r].Z;
      }
    EXPECT_EQ(x, c.xMoves) << c.name;
    EXPECT_EQ(y, c.yMoves) << c.name;
    EXPECT_EQ(z, c.zMoves) << c.name;
  }
}

TEST(CLGridPage, CtrlKeepsTheNeutralColumn) {
  T2DEnvelopeDots g1, g2;
  MakeLattice(g1);
  MakeLattice(g2);
  Displace(g1, 60, 60, 30);
  T2DEnvelopeDots before;
  before.Assign(g1);
  SmoothCLGridChroma(g1, true);
  for (int32_t r = 0; r < 9; ++r) {
    EXPECT_EQ(g1.Dots[4][r].X, before.Dots[4][r].X) << r;
    EXPECT_EQ(g1.Dots[4][r].Z, before.Dots[4][r].Z) << r;
  }
}

TEST(CLGridPage, ResetButtonAndMenuItems) {
  EXPECT_EQ(CLResetKind(true, false), TCLResetKind::Restore);
  EXPECT_EQ(CLResetKind(true, true), TCLResetKind::Restore);
  EXPECT_EQ(CLResetKind(false, true), TCLResetKind::ClearDepth);
  EXPECT_EQ(CLResetKind(false, false), TCLResetKind::Rebuild);
  EXPECT_EQ(CLResetCaption(TCLResetKind::Restore), "Restore C/L grid");
  EXPECT_EQ(CLResetCaption(TCLResetKind::ClearDepth), "Reset C/L shifts");
  EXPECT_EQ(CLResetCaption(TCLResetKind::Rebuild), "Reset C/L grid");

  T2DEnvelopeDots l;
  MakeLattice(l);
  Displace(l, 100, 100, 40);
  T2DEnvelopeDots before;
  before.Assign(l);
  ApplyCLReset(l, TCLResetKind::Restore);
  // A tenth of the way back, on every coordinate.
  EXPECT_NEAR(l.Dots[2][1].X, 0.9 * before.Dots[2][1].X + 0.1 * l.StartDots[2][1].X, 1);
  EXPECT_NEAR(l.Dots[2][1].Y, 0.9 * before.Dots[2][1].Y + 0.1 * l.StartDots[2][1].Y, 1);
  EXPECT_NE(l.Dots[2][1].X, before.Dots[2][1].X);

  struct Case {
    int32_t index;
    bool xStart, yStart, zZero;
  } cases[] = {{2, true, false, false}, {3, false, true, false}, {4, false, false, true}};
  for (const Case& c : cases) {
    T2DEnvelopeDots g;
    MakeLattice(g);
    Displace(g, 100, 100, 40);
    const TCLMenuResetItem item = CLMenuResetItem(c.index);
    EXPECT_EQ(item.Grid, 1);
    ApplyCLMenuReset(g, item.Kind);
    bool xAt = true, yAt = true, zZero = true;
    for (int32_t col = 0; col < 9; ++col)
      for (int32_t r = 0; r < 9; ++r) {
        xAt = xAt && g.Dots[col][r].X == g.StartDots[col][r].X;
        yAt = yAt && g.Dots[col][r].Y == g.StartDots[col][r].Y;
        zZero = zZero && g.Dots[col][r].Z == 0;
      }
    EXPECT_EQ(xAt, c.xStart) << item.Caption;
    EXPECT_EQ(yAt, c.yStart) << item.Caption;
    EXPECT_EQ(zZero, c.zZero) << item.Caption;
  }
  EXPECT_STREQ(CLMenuResetItem(0).UndoCaption, "Reset C/L grids");
  EXPECT_STREQ(CLMenuResetItem(8).UndoCaption, "Reset C/L grid 2 depth changes");
  EXPECT_EQ(CLMenuResetItem(8).Grid, 2);
}

TEST(CLGridPage, SmoothTensionsShortensTheLongestLinks) {
  T2DEnvelopeDots l;
  MakeLattice(l);
  l.Dots[4][4].X += 600;
  l.Dots[4][4].Pinned = 1;
  const int32_t before = l.MaxNeighbourDistance();
  RelaxCLTensions(l);
  EXPECT_LT(l.MaxNeighbourDistance(), before);
}

}  // namespace
