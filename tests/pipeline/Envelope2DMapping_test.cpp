#include <gtest/gtest.h>

#include <cmath>

#include "pipeline/Envelope2DDots.h"
#include "pipeline/Envelope2DTestUtil.h"

using vantorel::test::InitCirc;
using vantorel::test::InitRect;

namespace {

struct TMapped {
  float X, Y, Z;
};

TMapped Map(const T2DEnvelopeDots& L, float x, float y) {
  float z = -1;
  L.Interpolation(x, y, z);
  return {x, y, z};
}

}  // namespace

TEST(Envelope2DMapping, UndisplacedRectangularLatticeIsTheIdentity) {
  T2DEnvelopeDots L;
  InitRect(L, 9, 9);
  for (float x = -1000; x <= 1000; x += 137)
    for (float y = -1000; y <= 1000; y += 91) {
      const TMapped m = Map(L, x, y);
      EXPECT_NEAR(m.X, x, 0.05) << x << "," << y;
      EXPECT_NEAR(m.Y, y, 0.05);
      EXPECT_EQ(m.Z, 0.0f);
    }
}

TEST(Envelope2DMapping, PointsBeyondTheBoundsClampIntoTheLastCell) {
  T2DEnvelopeDots L;
  InitRect(L, 9, 9);
  L.Dots[8][4].X = 1100;
  L.Dots[8][4].Z = 50;
  const TMapped edge = Map(L, 1000, 0);
  const TMapped beyond = Map(L, 1500, 0);
  EXPECT_FLOAT_EQ(edge.X, beyond.X);
  EXPECT_FLOAT_EQ(edge.Z, beyond.Z);
  EXPECT_NEAR(beyond.X, 1100, 0.1);
  EXPECT_NEAR(Map(L, -3000, -3000).X, -1000, 1e-3);
}

TEST(Envelope2DMapping, TriangleRuleOnTheDiagonalUsesItsTwoEnds) {
  T2DEnvelopeDots L;
  InitRect(L, 2, 2);
  L.Dots[0][0].X = -800;
  L.Dots[1][1].X = 600;
  L.Dots[1][0].X = 5000;  // off the diagonal: no weight when fx = fy
  L.Dots[0][1].X = -5000;
  L.Dots[1][1].Z = 40;
  const TMapped m = Map(L, 0, 0);
  EXPECT_NEAR(m.X, -100, 0.01);
  EXPECT_NEAR(m.Z, 20, 0.01);
}

TEST(Envelope2DMapping, OneColumnLatticeReadsNoFurtherThanItsDots) {
  T2DEnvelopeDots L;
  InitRect(L, 1, 3);
  const TMapped m = Map(L, 400, 500);
  EXPECT_NEAR(m.X, 0, 1e-3);
  EXPECT_NEAR(m.Y, 500, 0.1);
}

TEST(Envelope2DMapping, UndisplacedCircularLatticeKeepsItsPolygon) {
  T2DEnvelopeDots L;
  InitCirc(L, 8, 5);
  const TMapped o = Map(L, 0, 0);
  EXPECT_NEAR(o.X, 0, 1e-3);
  EXPECT_NEAR(o.Y, 0, 1e-3);
  // Midway between the outer dots of spokes 0 and 1.
  const float mx = (0 + 707) / 2.0f, my = (1000 + 707) / 2.0f;
  const TMapped e = Map(L, mx, my);
  EXPECT_NEAR(e.X, mx, 1.0);
  EXPECT_NEAR(e.Y, my, 1.0);
  // Every dot maps to itself.
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 5; ++j) {
      const TDotPoint& d = L.Dots[i][j];
      const TMapped m = Map(L, float(d.X), float(d.Y));
      EXPECT_NEAR(m.X, d.X, 1.0) << i << "," << j;
      EXPECT_NEAR(m.Y, d.Y, 1.0) << i << "," << j;
    }
  // Beyond the rim: onto the outer polygon, here the outer dot of spoke 2.
  const TMapped far = Map(L, 3000, 0);
  EXPECT_NEAR(far.X, 1000, 1.0);
  EXPECT_NEAR(far.Y, 0, 1.0);
}

TEST(Envelope2DMapping, CircularSpokeWrapsFromLastToFirstColumn) {
  T2DEnvelopeDots L;
  InitCirc(L, 8, 3);
  L.Dots[0][2].Z = 80;  // spoke 0 points along +Y
  const float r = 1000;
  const TMapped justRight = Map(L, r * std::sin(0.05f), r * std::cos(0.05f));
  const TMapped justLeft = Map(L, -r * std::sin(0.05f), r * std::cos(0.05f));
  EXPECT_GT(justRight.Z, 70);
  EXPECT_GT(justLeft.Z, 70);  // from spoke 7 across to spoke 0
  const TMapped opposite = Map(L, 0, -1000);
  EXPECT_EQ(opposite.Z, 0.0f);
}

TEST(Envelope2DMapping, SelectionAndDotWeights) {
  T2DEnvelopeDots L;
  InitRect(L, 5, 4);
  for (auto& c : L.Dots)
    for (auto& d : c) d.Selected = 1;
  for (float x = -1000; x <= 1000; x += 173)
    for (float y = -1000; y <= 1000; y += 211) {
      float px = x, py = y, z, s;
      L.InterpolationSelection(px, py, z, s);
      EXPECT_FLOAT_EQ(s, 1.0f);
      double sum = 0;
      for (int i = 0; i < L.Cols; ++i)
        for (int j = 0; j < L.Rows; ++j) {
          float qx = x, qy = y, w;
          L.InterpolationDotWeight(qx, qy, z, w, i, j);
          EXPECT_GE(w, 0.0f);
          sum += w;
        }
      EXPECT_NEAR(sum, 1.0, 1e-5) << x << "," << y;
    }
}

TEST(Envelope2DMapping, CircularDotWeightsSumToOneOutsideTheCentreCells) {
  T2DEnvelopeDots L;
  InitCirc(L, 9, 5);
  for (float x = -990; x <= 990; x += 190)
    for (float y = -990; y <= 990; y += 170) {
      // Outside the innermost ring, where no triangle touches the centre.
      const float r2 = x * x + y * y;
      if (r2 > 990 * 990 || r2 < 260 * 260) continue;
      double sum = 0;
      float z = 0, w = 0;
      for (int i = 0; i < L.Cols; ++i)
        for (int j = 0; j < L.Rows; ++j) {
          float qx = x, qy = y;
          L.InterpolationDotWeight(qx, qy, z, w, i, j);
          sum += w;
        }
      EXPECT_NEAR(sum, 1.0, 1e-4) << x << "," << y;
    }
}

TEST(Envelope2DMapping, NearestIndexAndCell) {
  T2DEnvelopeDots L;
  InitRect(L, 9, 9);
  struct Case {
    int32_t x, y, col, row, cellCol, cellRow;
  } cases[] = {
      {0, 0, 4, 4, 4, 4},
      {5000, -5000, 8, 0, 7, 0},
      {1000, 1000, 8, 8, 7, 7},
      {-880, 130, 0, 5, 0, 4},
  };
  for (const auto& c : cases) {
    int32_t col, row;
    L.NearestIndexAt(c.x, c.y, col, row);
    EXPECT_EQ(col, c.col);
    EXPECT_EQ(row, c.row);
    L.CellAt(c.x, c.y, col, row);
    EXPECT_EQ(col, c.cellCol);
    EXPECT_EQ(row, c.cellRow);
  }
  T2DEnvelopeDots C;
  InitCirc(C, 8, 5);
  int32_t col, row;
  C.NearestIndexAt(990, 10, col, row);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 4);
  C.NearestIndexAt(-10, 760, col, row);
  EXPECT_EQ(col, 0);  // just left of +Y wraps to spoke 0
  EXPECT_EQ(row, 3);
  C.CellAt(-10, 760, col, row);
  EXPECT_EQ(col, 7);
  EXPECT_EQ(row, 3);
}
