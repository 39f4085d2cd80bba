#include "matching/Tetrahedralization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "matching/MatchingTestSupport.h"

namespace {

using vantorel::test::MatchingReportRecorder;

TBGRAPixel128 Rgb(float r, float g, float b, float a = 1) {
  TBGRAPixel128 p;
  PixelSetF(p, r, g, b, a);
  return p;
}

// An affine map of the cube that keeps it inside 0..1.
TBGRAPixel128 Affine(const TBGRAPixel128& s) {
  return Rgb(0.05f + 0.7f * s.R + 0.15f * s.G + 0.05f * s.B, 0.02f + 0.1f * s.R + 0.75f * s.G + 0.1f * s.B,
             0.03f + 0.05f * s.R + 0.2f * s.G + 0.7f * s.B, s.A);
}

struct TMesh {
  TImage128Holder Src, Dst;
  std::vector<bool> Neutral;
  TTetrahedralization T;

  explicit TMesh(const std::vector<TBGRAPixel128>& sources, bool affineTargets = true,
                 std::vector<bool> neutral = {}) {
    const int32_t n = int32_t(sources.size());
    TImage128::Alloc(Src.I, n, 1);
    TImage128::Alloc(Dst.I, n, 1);
    for (int32_t i = 0; i < n; ++i) {
      Src.I.Data[i] = sources[size_t(i)];
      Dst.I.Data[i] = affineTargets ? Affine(sources[size_t(i)]) : sources[size_t(i)];
    }
    Neutral = neutral.empty() ? std::vector<bool>(size_t(n), false) : neutral;
    T.Init();
    T.SetData(Src.I, Dst.I, Neutral);
  }
  bool Build(bool report = false) { return CalcTetrahedralization(T, report, false, nullptr, 0, false); }
};

std::vector<TBGRAPixel128> Corners() {
  return {Rgb(0.1f, 0.1f, 0.1f), Rgb(0.9f, 0.1f, 0.1f), Rgb(0.1f, 0.9f, 0.1f), Rgb(0.1f, 0.1f, 0.9f)};
}

// A cloud of colours inside the cube with a grey ramp, as a chart gives.
std::vector<TBGRAPixel128> Cloud(int32_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.05f, 0.95f);
  std::vector<TBGRAPixel128> c;
  for (int32_t i = 0; i < 6; ++i) {
    const float v = 0.05f + 0.18f * float(i);
    c.push_back(Rgb(v, v, v));
  }
  while (int32_t(c.size()) < count) c.push_back(Rgb(unit(random), unit(random), unit(random)));
  return c;
}

bool Live(const TTetrahedron& e) { return e.V[0] >= 0; }

}  // namespace

TEST(TetrahedralizationGeometry, VolumeAndDeterminantAgree) {
  const TBGRAPixel128 a = Rgb(0, 0, 0), b = Rgb(1, 0, 0), c = Rgb(0, 1, 0), d = Rgb(0, 0, 1);
  EXPECT_DOUBLE_EQ(TetrahedronVolume(a, b, c, d), 1.0 / 6);
  EXPECT_DOUBLE_EQ(std::fabs(Det4(a, b, c, d)), 1.0);
  EXPECT_DOUBLE_EQ(Det4(a, b, c, d), -Det4(b, a, c, d));
  EXPECT_EQ(TetrahedronVolume(a, b, c, Rgb(0.5f, 0.5f, 0)), 0);
}

TEST(TetrahedralizationGeometry, PlaneSideHasAThinNeutralZone) {
  const TBGRAPixel128 a = Rgb(0, 0, 0.5f), b = Rgb(1, 0, 0.5f), c = Rgb(0, 1, 0.5f);
  EXPECT_EQ(PlaneSide(a, b, c, Rgb(0.2f, 0.2f, 0.9f)), 1);
  EXPECT_EQ(PlaneSide(a, b, c, Rgb(0.2f, 0.2f, 0.1f)), -1);
  EXPECT_EQ(PlaneSide(a, b, c, Rgb(0.2f, 0.2f, 0.5005f)), 0);
}

TEST(TetrahedralizationGeometry, ContainmentIsInclusiveOfFacesAndVertices) {
  const TBGRAPixel128 a = Rgb(0, 0, 0), b = Rgb(1, 0, 0), c = Rgb(0, 1, 0), d = Rgb(0, 0, 1);
  struct TCase {
    TBGRAPixel128 P;
    bool Inside;
  };
  const TCase cases[] = {{Rgb(0.2f, 0.2f, 0.2f), true},  {Rgb(0, 0, 0), true},          {Rgb(0.5f, 0.5f, 0), true},
                         {Rgb(0.3f, 0.3f, 0.3f), true},  {Rgb(0.4f, 0.4f, 0.4f), false}, {Rgb(-0.01f, 0.2f, 0.2f), false},
                         {Rgb(0.2f, 0.2f, 1.2f), false}};
  for (const TCase& k : cases) {
    double w = -5;
    const bool valid = ColorInsideTetrahedron(k.P, a, b, c, d, w);
    EXPECT_EQ(valid && w >= 0, k.Inside) << k.P.R << " " << k.P.G << " " << k.P.B;
    EXPECT_EQ(PointInTetrahedron(k.P, a, b, c, d), k.Inside) << k.P.R << " " << k.P.G << " " << k.P.B;
  }
  double w = 0;
  EXPECT_FALSE(ColorInsideTetrahedron(Rgb(0.1f, 0.1f, 0.1f), a, b, c, Rgb(0.5f, 0.5f, 0), w));
}

TEST(TetrahedralizationGeometry, InterpolationReproducesCornersAndAffineMaps) {
  const TBGRAPixel128 v[4] = {Rgb(0.1f, 0.2f, 0.1f), Rgb(0.8f, 0.1f, 0.2f), Rgb(0.2f, 0.9f, 0.3f),
                              Rgb(0.3f, 0.2f, 0.8f)};
  TBGRAPixel128 t[4];
  for (int k = 0; k < 4; ++k) t[k] = Affine(v[k]);
  for (int k = 0; k < 4; ++k) {
    const TBGRAPixel128 r = TetrahedronInterpolate(v[k], v, t);
    EXPECT_NEAR(r.R, t[k].R, 1e-6);
    EXPECT_NEAR(r.B, t[k].B, 1e-6);
  }
  const TBGRAPixel128 p = Rgb(0.3f, 0.35f, 0.35f);
  const TBGRAPixel128 r = TetrahedronInterpolate(p, v, t), e = Affine(p);
  EXPECT_NEAR(r.R, e.R, 1e-6);
  EXPECT_NEAR(r.G, e.G, 1e-6);
  EXPECT_NEAR(r.B, e.B, 1e-6);
  EXPECT_NEAR(r.A, 1, 1e-6);  // the interpolated weight
}

TEST(TetrahedralizationGeometry, SegmentsAndTriangles) {
  const TBGRAPixel128 a = Rgb(0, 0, 0.5f), b = Rgb(1, 0, 0.5f), c = Rgb(0, 1, 0.5f);
  EXPECT_TRUE(SegmentCrossesTriangle(a, b, c, Rgb(0.2f, 0.2f, 0), Rgb(0.2f, 0.2f, 1)));
  EXPECT_FALSE(SegmentCrossesTriangle(a, b, c, Rgb(0.8f, 0.8f, 0), Rgb(0.8f, 0.8f, 1)));  // beyond the edge
  EXPECT_FALSE(SegmentCrossesTriangle(a, b, c, Rgb(0.2f, 0.2f, 0), Rgb(0.2f, 0.2f, 0.4f)));  // stops short
  EXPECT_FALSE(SegmentCrossesTriangle(a, b, c, Rgb(0.2f, 0.2f, 0.5f), Rgb(0.2f, 0.2f, 1)));  // touches only
}

TEST(TetrahedralizationGeometry, TetrahedraIntersectOnlyBeyondSharedFaces) {
  TMesh m({Rgb(0, 0, 0), Rgb(1, 0, 0), Rgb(0, 1, 0), Rgb(0, 0, 1), Rgb(0.6f, 0.6f, 0.6f), Rgb(0.2f, 0.2f, 0.2f),
           Rgb(0.2f, 0.2f, -0.5f)});
  auto tet = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
    TTetrahedron e;
    e.V[0] = a, e.V[1] = b, e.V[2] = c, e.V[3] = d;
    for (int k = 0; k < 3; ++k) {
      e.Bounds[k] = -1e30f;
      e.Bounds[k + 3] = 1e30f;
    }
    for (int32_t v : e.V) {
      const float x[3] = {m.Src.I.Data[v].R, m.Src.I.Data[v].G, m.Src.I.Data[v].B};
      for (int k = 0; k < 3; ++k) {
        e.Bounds[k] = std::max(e.Bounds[k], x[k]);
        e.Bounds[k + 3] = std::min(e.Bounds[k + 3], x[k]);
      }
    }
    return e;
  };
  EXPECT_FALSE(TetrahedraIntersect(m.T, tet(0, 1, 2, 3), tet(1, 2, 3, 4)));  // across the shared face
  EXPECT_TRUE(TetrahedraIntersect(m.T, tet(0, 1, 2, 3), tet(1, 2, 3, 5)));   // a vertex inside
  EXPECT_FALSE(TetrahedraIntersect(m.T, tet(0, 1, 2, 3), tet(0, 1, 2, 6)));  // below the shared face
  EXPECT_TRUE(TetrahedraIntersect(m.T, tet(0, 1, 2, 4), tet(0, 1, 2, 3)));   // on the same side
}

TEST(Tetrahedralization, FourColoursGiveOneTetrahedronAndAFifthInsideSplitsItIntoFour) {
  MatchingReportRecorder reports;
  TMesh four(Corners());
  ASSERT_TRUE(four.Build());
  EXPECT_EQ(four.T.Count, 1);
  auto sources = Corners();
  sources.push_back(Rgb(0.3f, 0.3f, 0.3f));
  TMesh five(sources);
  ASSERT_TRUE(five.Build());
  EXPECT_EQ(five.T.Count, 4);
  for (int32_t i = 0; i < five.T.Count; ++i) {
    const TTetrahedron& e = five.T.Tetrahedrons[size_t(i)];
    EXPECT_TRUE(std::is_sorted(e.V, e.V + 4));
    EXPECT_TRUE(std::count(e.V, e.V + 4, 4) == 1);
  }
  EXPECT_TRUE(reports.Texts().empty());
}

TEST(Tetrahedralization, RefusesSingularAndTooSmallData) {
  struct TCase {
    std::vector<TBGRAPixel128> Sources;
    const char* Message;
  };
  const TCase cases[] = {
      {{Rgb(0.1f, 0.2f, 0.5f), Rgb(0.8f, 0.1f, 0.5f), Rgb(0.3f, 0.9f, 0.5f), Rgb(0.6f, 0.6f, 0.5f),
        Rgb(0.4f, 0.3f, 0.5f)},
       "Error: point data is singular."},
      {{Rgb(0.1f, 0.2f, 0.5f), Rgb(0.8f, 0.1f, 0.5f), Rgb(0.3f, 0.9f, 0.2f)}, "Not enough data for tetrahedralization!"},
  };
  for (const TCase& k : cases) {
    MatchingReportRecorder reports;
    TMesh m(k.Sources);
    EXPECT_FALSE(m.Build());
    ASSERT_EQ(reports.Texts().size(), 1u);
    EXPECT_EQ(reports.Texts()[0], k.Message);
  }
}

TEST(Tetrahedralization, UnweightedAndDuplicateColoursStayOutOfTheMesh) {
  MatchingReportRecorder reports;
  auto sources = Cloud(30, 7);
  sources.push_back(sources[10]);              // a duplicate
  sources.push_back(Rgb(0.5f, 0.5f, 0.5f, 0));  // unweighted
  TMesh m(sources);
  ASSERT_TRUE(m.Build());
  const int32_t n = int32_t(sources.size());
  EXPECT_FALSE(m.T.Used[size_t(n - 2)]);
  EXPECT_FALSE(m.T.Used[size_t(n - 1)]);
  for (int32_t i = 0; i < n - 2; ++i) EXPECT_TRUE(m.T.Used[size_t(i)]) << i;
  for (int32_t i = 0; i < m.T.Count; ++i) {
    const TTetrahedron& e = m.T.Tetrahedrons[size_t(i)];
    const TBGRAPixel128* s = m.T.SrcColors().Data;
    EXPECT_GE(TetrahedronVolume(s[e.V[0]], s[e.V[1]], s[e.V[2]], s[e.V[3]]), 7e-9);
    for (int32_t j = i + 1; j < m.T.Count; ++j)
      EXPECT_FALSE(std::equal(e.V, e.V + 4, m.T.Tetrahedrons[size_t(j)].V)) << i << " " << j;
  }
}

TEST(Tetrahedralization, MeshTilesTheCloudWithoutOverlaps) {
  TMesh m(Cloud(40, 3));
  ASSERT_TRUE(m.Build());
  for (int32_t i = 0; i < m.T.Count; ++i)
    for (int32_t j = i + 1; j < m.T.Count; ++j)
      EXPECT_FALSE(TetrahedraIntersect(m.T, m.T.Tetrahedrons[size_t(i)], m.T.Tetrahedrons[size_t(j)])) << i << " " << j;
  // The live elements are the first Count, and the array ends with them.
  EXPECT_EQ(int32_t(m.T.Tetrahedrons.size()), m.T.Count);
  for (const TTetrahedron& e : m.T.Tetrahedrons) EXPECT_TRUE(Live(e));
}

TEST(Tetrahedralization, InsideTheMeshAffineTargetsAreReproduced) {
  TMesh m(Cloud(40, 11));
  ASSERT_TRUE(m.Build());
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(0, 1);
  int32_t inside = 0;
  for (int32_t k = 0; k < 3000; ++k) {
    const TBGRAPixel128 c = Rgb(unit(random), unit(random), unit(random), 0);
    if (FindTetrahedronInTetrahedralization(m.T, c) < 0) continue;
    ++inside;
    const TBGRAPixel128 r = TetrahedralizationCalcColor(m.T, c, false, false, false), e = Affine(c);
    EXPECT_NEAR(r.R, e.R, 1e-5);
    EXPECT_NEAR(r.G, e.G, 1e-5);
    EXPECT_NEAR(r.B, e.B, 1e-5);
    EXPECT_EQ(r.A, 0);
  }
  EXPECT_GT(inside, 300);
}

TEST(Tetrahedralization, OutsideTheMeshResultsStayInTheCube) {
  MatchingReportRecorder reports;
  TMesh m(Cloud(40, 13));
  ASSERT_TRUE(m.Build());
  std::mt19937 random(9);
  std::uniform_real_distribution<float> unit(0, 1);
  int32_t outside = 0, placed = 0;
  for (int32_t k = 0; k < 2000; ++k) {
    const TBGRAPixel128 c = Rgb(unit(random), unit(random), unit(random), 0);
    if (FindTetrahedronInTetrahedralization(m.T, c) >= 0) continue;
    ++outside;
    const TBGRAPixel128 r = TetrahedralizationCalcColor(m.T, c, false, false, false);
    for (float v : {r.R, r.G, r.B}) {
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 1);
    }
    EXPECT_TRUE((r.A >= 0 && r.A <= 1) || r.A == -1) << r.A;
    placed += r.A >= 0;
  }
  EXPECT_GT(outside, 500);
  EXPECT_GT(placed, outside * 9 / 10);
  // Inside-only lookups leave outside colours black.
  const TBGRAPixel128 r = TetrahedralizationCalcColor(m.T, Rgb(1, 0, 0, 0), false, true, false);
  EXPECT_EQ(r.R + r.G + r.B + r.A, 0);
}

TEST(Tetrahedralization, ColoursFarFromTheCentreAreRejectedWithoutScanning) {
  MatchingReportRecorder reports;
  TMesh m(Cloud(20, 1));
  ASSERT_TRUE(m.Build());
  ASSERT_GT(m.T.Radius, 0);
  // Red above 3 would be reported by the scan.
  EXPECT_EQ(FindTetrahedronInTetrahedralization(m.T, Rgb(5, 5, 5)), -1);
  EXPECT_TRUE(reports.Texts().empty());
}

TEST(Tetrahedralization, AColourOnASharedFaceIsFoundInTheFirstTetrahedron) {
  auto sources = Corners();
  sources.push_back(Rgb(0.3f, 0.3f, 0.3f));
  TMesh m(sources);
  ASSERT_TRUE(m.Build());
  // The segment from the inner vertex to a corner is shared by three
  // tetrahedra.
  const TBGRAPixel128 p = Rgb(0.2f, 0.2f, 0.2f);
  int32_t holders = 0, first = -1;
  for (int32_t i = 0; i < m.T.Count; ++i) {
    const TTetrahedron& e = m.T.Tetrahedrons[size_t(i)];
    const TBGRAPixel128* s = m.T.SrcColors().Data;
    double w = 0;
    if (ColorInsideTetrahedron(p, s[e.V[0]], s[e.V[1]], s[e.V[2]], s[e.V[3]], w) && w >= 0) {
      ++holders;
      if (first < 0) first = i;
    }
  }
  EXPECT_GE(holders, 2);
  EXPECT_EQ(FindTetrahedronInTetrahedralization(m.T, p), first);
}

TEST(Tetrahedralization, NeutralsComeFromTheFlagsOrFromTargetSaturation) {
  auto sources = Cloud(30, 21);
  // With three flags the flags are kept.
  std::vector<bool> flags(sources.size(), false);
  flags[0] = flags[1] = flags[2] = true;
  TMesh flagged(sources, false, flags);
  EXPECT_EQ(flagged.T.NeutralFlags(), flags);
  EXPECT_FLOAT_EQ(flagged.T.BodyCenter.R, (sources[0].R + sources[1].R + sources[2].R) / 3);
  // With two, the least saturated targets are chosen: the six greys and any
  // colour below the first threshold that flags more than seven.
  flags[2] = false;
  TMesh chosen(sources, false, flags);
  const int32_t count = int32_t(std::count(chosen.T.NeutralFlags().begin(), chosen.T.NeutralFlags().end(), true));
  EXPECT_GT(count, 7);
  for (int32_t i = 0; i < 6; ++i) EXPECT_TRUE(chosen.T.NeutralFlags()[size_t(i)]);
  for (size_t i = 0; i < sources.size(); ++i)
    if (chosen.T.NeutralFlags()[i]) {
      EXPECT_LT(PixelSaturationF(sources[i]), 0.96f);
    }
}

TEST(Tetrahedralization, NeutralAtLuminanceInterpolatesBetweenTheGreys) {
  MatchingReportRecorder reports;
  std::vector<TBGRAPixel128> sources = {Rgb(0.2f, 0.2f, 0.2f), Rgb(0.9f, 0.1f, 0.1f), Rgb(0.6f, 0.6f, 0.6f),
                                        Rgb(0.1f, 0.1f, 0.8f), Rgb(0.4f, 0.4f, 0.4f)};
  TMesh m(sources, false, {true, false, true, false, true});
  TBGRAPixel128 out;
  ASSERT_TRUE(CalcNeutralAtLuminance(m.T, 0.5f, out));
  EXPECT_NEAR(out.R, 0.5f, 1e-6);
  ASSERT_TRUE(CalcNeutralAtLuminance(m.T, 0.95f, out));
  EXPECT_NEAR(out.R, 0.6f, 1e-6);
  ASSERT_TRUE(CalcNeutralAtLuminance(m.T, 0.05f, out));
  EXPECT_NEAR(out.R, 0.2f, 1e-6);
  EXPECT_TRUE(reports.Texts().empty());
  m.T.NeutralFlags().assign(sources.size(), false);
  out = Rgb(7, 7, 7);
  EXPECT_FALSE(CalcNeutralAtLuminance(m.T, 0.5f, out));
  EXPECT_EQ(out.R, 7);
  ASSERT_EQ(reports.Texts().size(), 1u);
  EXPECT_EQ(reports.Texts()[0].rfind("Error in CalcNeutralAtLuminance, L=0.5", 0), 0u);
}

TEST(Tetrahedralization, TheIndexGivesTheSameAnswersInTheSameOrder) {
  MatchingReportRecorder reports;
  const auto sources = Cloud(60, 17);
  TMesh plain(sources), indexed(sources);
  ASSERT_TRUE(plain.Build());
  ASSERT_TRUE(indexed.Build());
  IndexTetrahedralization(indexed.T);
  std::mt19937 random(23);
  std::uniform_real_distribution<float> unit(-0.05f, 1.05f);
  for (int32_t k = 0; k < 3000; ++k) {
    // Repeated luminances bring centres back, as the LUT nodes do.
    const TBGRAPixel128 c = k % 3 ? Rgb(unit(random), unit(random), unit(random), 0)
                                  : Rgb(float(k % 7) / 6, float(k % 5) / 4, float(k % 11) / 10, 0);
    const TBGRAPixel128 a = TetrahedralizationCalcColor(plain.T, c, false, false, false);
    const TBGRAPixel128 b = TetrahedralizationCalcColor(indexed.T, c, false, false, false);
    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << k;
    ASSERT_EQ(FindTetrahedronInTetrahedralization(plain.T, c), FindTetrahedronInTetrahedralization(indexed.T, c));
  }
}

TEST(Tetrahedralization, ClearFreesEverything) {
  TMesh m(Cloud(12, 2));
  ASSERT_TRUE(m.Build());
  m.T.Clear();
  EXPECT_EQ(m.T.VertexCount(), 0);
  EXPECT_EQ(m.T.Count, 0);
  EXPECT_TRUE(m.T.Tetrahedrons.empty());
  EXPECT_TRUE(m.T.Normals.empty());
  EXPECT_FALSE(m.T.Index);
}
