#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "pipeline/Envelope2DDots.h"
#include "pipeline/Envelope2DMapping.h"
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

// ---- the shortcut of the circular mapping against the plain libm way ----

namespace {

using vantorel::detail::PolygonCellFast;
using vantorel::detail::PolygonCellPlain;
using vantorel::detail::TPolarCell;

bool SameCell(const TPolarCell& a, const TPolarCell& b) {
  return a.i == b.i && a.i2 == b.i2 && a.j == b.j && a.j2 == b.j2 &&
         std::bit_cast<uint32_t>(a.fu) == std::bit_cast<uint32_t>(b.fu) &&
         std::bit_cast<uint32_t>(a.fr) == std::bit_cast<uint32_t>(b.fr);
}

// Points where a wrong last bit would show first: a dense grid, directions
// at and a few float steps beside every spoke and every edge middle, radii
// at and beside every ring (on the circle through the dots and on the
// polygon's edge middles), the centre, the outer edge and far beyond.
std::vector<std::pair<float, float>> GridPoints(float R) {
  std::vector<std::pair<float, float>> pts;
  const float span = 1.5f * R;
  for (float x = -span; x <= span; x += R / 137.3f)
    for (float y = -span; y <= span; y += R / 129.7f) pts.emplace_back(x, y);
  return pts;
}

std::vector<std::pair<float, float>> TrickyPoints(int32_t N, int32_t M, float R) {
  std::vector<std::pair<float, float>> pts = GridPoints(R);
  const double pi = std::numbers::pi;
  std::vector<double> radii = {1e-3 * R, 1e-6 * R, R, 1.0001 * R, 1.5 * R, 10 * R, 1e4 * R};
  for (int32_t j = 1; j < M; ++j) {
    const double rj = R * j / double(M - 1);
    for (double r : {rj, rj * std::cos(pi / N), rj * (1 - 1e-7), rj * (1 + 1e-7)}) radii.push_back(r);
  }
  for (int32_t s = 0; s < 2 * N; ++s) {
    const double ang = s * pi / N;  // spokes and edge middles
    for (double r : radii) {
      const float x0 = float(std::sin(ang) * r), y0 = float(std::cos(ang) * r);
      for (int step = -3; step <= 3; ++step) {
        float x = x0, y = y0;
        for (int k = 0; k < std::abs(step); ++k) {
          x = std::nextafter(x, step < 0 ? -INFINITY : INFINITY);
          y = std::nextafter(y, step < 0 ? INFINITY : -INFINITY);
        }
        pts.emplace_back(x, y);
      }
    }
  }
  for (float c : {1e-30f, -1e-30f, 1e-7f, -0.5f, 0.5f, 3e38f, -3e38f})
    for (float d : {1e-30f, 1e-7f, -0.25f, 1.0f, -3e38f}) pts.emplace_back(c, d);
  return pts;
}

}  // namespace

TEST(Envelope2DMapping, PolygonCellShortcutAgreesWithLibmToTheLastBit) {
  struct Case {
    int32_t N, M;
    float R;
  } cases[] = {{8, 5, 1000},   {9, 9, 1000},   {12, 4, 1000},  {17, 9, 1000}, {24, 7, 500},
               {32, 16, 1000}, {100, 3, 1000}, {300, 2, 1000}, {17, 2, 1.5f}, {5, 4, 1000}};
  for (const Case& c : cases) {
    size_t decided = 0, mismatches = 0;
    for (const auto& [x, y] : TrickyPoints(c.N, c.M, c.R)) {
      TPolarCell fast;
      const bool ok = PolygonCellFast(x, y, c.N, c.M, c.R, fast);
      if (!ok) continue;
      ++decided;
      const TPolarCell plain = PolygonCellPlain(x, y, c.N, c.M, c.R);
      if (!SameCell(fast, plain) && ++mismatches <= 5)
        ADD_FAILURE() << "N=" << c.N << " M=" << c.M << " at (" << x << ", " << y << "): fu " << fast.fu << " vs "
                      << plain.fu << ", fr " << fast.fr << " vs " << plain.fr << ", i " << fast.i << " vs " << plain.i
                      << ", j " << fast.j << " vs " << plain.j;
    }
    EXPECT_EQ(mismatches, 0u) << "N=" << c.N;
    if (c.N < 8) {
      EXPECT_EQ(decided, 0u);
    }
    // The shortcut has to carry nearly every ordinary point, or it is no
    // shortcut (the tricky ones above fall back more often, by design).
    size_t gridDecided = 0, gridOffAxis = 0;
    for (const auto& [x, y] : GridPoints(c.R)) {
      TPolarCell cell;
      gridOffAxis += x != 0 && y != 0;
      gridDecided += PolygonCellFast(x, y, c.N, c.M, c.R, cell);
    }
    if (c.N >= 8) {
      EXPECT_GT(double(gridDecided), 0.999 * double(gridOffAxis)) << "N=" << c.N;
    }
  }
}

namespace {

// The mapping written out plainly: the triangle rule on a rectangular
// lattice, and the bilinear lookup on the plain polygon cell of a circular one.
TMapped PlainMap(const T2DEnvelopeDots& L, float X, float Y) {
  const int32_t N = L.Cols, M = L.Rows;
  const auto& D = L.Dots;
  if (!L.Circular) {
    auto coord = [](double p, int32_t lo, int32_t hi, int32_t n) {
      if (hi == lo || n < 2) return 0.0f;
      float x = static_cast<float>((p - lo) * (n - 1) / (double(hi) - lo));
      if (!(x >= 0.0f)) x = 0.0f;
      if (!(x < float(n - 1))) x = static_cast<float>(n - 1 - 0.00001);
      return x;
    };
    const float x = coord(X, L.MinX, L.MaxX, N), y = coord(Y, L.MinY, L.MaxY, M);
    const int32_t i = int32_t(x), j = int32_t(y);
    const int32_t i2 = std::min(i + 1, N - 1), j2 = std::min(j + 1, M - 1);
    const double fx = x - float(i), fy = y - float(j);
    const TDotPoint &a = D[i][j], &d = D[i2][j2];
    const TDotPoint& b = fx > fy ? D[i2][j] : D[i][j2];
    const double wa = fx > fy ? 1 - fx : 1 - fy, wb = fx > fy ? fx - fy : fy - fx, wd = fx > fy ? fy : fx;
    return {static_cast<float>(wa * a.X + wb * b.X + wd * d.X), static_cast<float>(wa * a.Y + wb * b.Y + wd * d.Y),
            static_cast<float>(wa * a.Z + wb * b.Z + wd * d.Z)};
  }
  const float R = static_cast<float>(double(L.MaxX - L.MinX) / 2);
  const TPolarCell c = PolygonCellPlain(X, Y, N, M, R);
  const TDotPoint &d00 = D[c.i][c.j], &d01 = D[c.i][c.j2], &d10 = D[c.i2][c.j], &d11 = D[c.i2][c.j2];
  const double w00 = (1.0 - c.fu) * (1.0 - c.fr), w01 = (1.0 - c.fu) * c.fr, w10 = c.fu * (1.0 - c.fr),
               w11 = double(c.fu) * c.fr;
  return {static_cast<float>(w00 * d00.X + w01 * d01.X + w10 * d10.X + w11 * d11.X),
          static_cast<float>(w00 * d00.Y + w01 * d01.Y + w10 * d10.Y + w11 * d11.Y),
          static_cast<float>(w00 * d00.Z + w01 * d01.Z + w10 * d10.Z + w11 * d11.Z)};
}

}  // namespace

TEST(Envelope2DMapping, MappingEqualsThePlainAlgorithmEverywhere) {
  struct Case {
    int32_t cols, rows;
    bool circular;
  } cases[] = {{17, 17, false}, {9, 9, false}, {2, 2, false}, {5, 3, false},
               {17, 9, true},   {8, 5, true},  {5, 4, true},  {32, 16, true}};
  for (const Case& c : cases) {
    T2DEnvelopeDots L;
    if (c.circular)
      InitCirc(L, c.cols, c.rows);
    else
      InitRect(L, c.cols, c.rows);
    // A displaced lattice, so that every dot weighs differently.
    for (int32_t i = 0; i < c.cols; ++i)
      for (int32_t j = 0; j < c.rows; ++j) {
        L.Dots[i][j].X += (i * 37 + j * 11) % 41 - 20;
        L.Dots[i][j].Y += (i * 13 + j * 29) % 43 - 21;
        L.Dots[i][j].Z = (i * 7 + j * 5) % 61 - 30;
      }
    size_t mismatches = 0;
    for (const auto& [x, y] : TrickyPoints(c.cols, c.rows, 1000)) {
      const TMapped got = Map(L, x, y), want = PlainMap(L, x, y);
      const bool same = std::fabs(double(got.X) - want.X) <= 1e-9 && std::fabs(double(got.Y) - want.Y) <= 1e-9 &&
                        std::fabs(double(got.Z) - want.Z) <= 1e-9;
      if (!same && ++mismatches <= 5)
        ADD_FAILURE() << c.cols << "x" << c.rows << (c.circular ? " circular" : "") << " at (" << x << ", " << y
                      << "): (" << got.X << ", " << got.Y << ", " << got.Z << ") vs (" << want.X << ", " << want.Y
                      << ", " << want.Z << ")";
    }
    EXPECT_EQ(mismatches, 0u) << c.cols << "x" << c.rows;
  }
}
