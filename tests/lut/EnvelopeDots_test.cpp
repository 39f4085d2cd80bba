/*
 * Checks how a TEnvelopeDots curve evaluates, edits its points and passes through its "EnvG"
 * stream form. Points enter through SetPoints where AddPoint's ordering and replacing are wanted,
 * and through SetCount and SetPoint where equal or extreme X must reach the curve. Values read
 * back are compared with numbers worked out by hand, with a cubic refitted from the curve itself,
 * or with a separately solved spline. A field written directly, such as Bipolar or SplineMode,
 * needs a call to Changed before the next evaluation. ReportRecorder must exist before the call
 * whose message is checked.
 */
#include "lut/EnvelopeDots.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <vector>

#include "pipeline/ParamsTestSupport.h"

using vantorel::test::LE32;
using vantorel::test::ReadLE32;
using vantorel::test::ReportRecorder;

namespace {

struct Pt {
  int32_t X, Y;
};

// Tolerance 0 still replaces a point at exactly the same X, so a list with equal X would lose
// points here. Tests that need duplicates use SetCount and SetPoint instead.
void SetPoints(TEnvelopeDots& c, const std::vector<Pt>& pts) {
  c.Clear();
  for (const auto& p : pts) c.AddPoint(p.X, p.Y, 0);
}

// Stands in for the editor linked to a curve; counting the repaints lets a test tell whether an
// edit reached the editor.
class RecordingBox : public TEnvelopeGraphBoxLink {
public:
  void Invalidate() override { ++Repaints; }
  void UnlinkParameterCurve(TControlledParameter*) override {}
  int Repaints = 0;
};

// The value at X of the cubic the curve draws over the segment of its
// points around X, found by a plain search and fitted through four values
// deep inside that segment: a fast search that takes another segment near X
// gives a value off that cubic. X lies between the first and last points.
double SegmentCubicValue(const TEnvelopeDots& c, double x) {
  // Needs at least two points. The bound b + 2 keeps b + 1 a valid index, and the strict
  // comparison gives an X lying exactly on an inner point to the segment on its left.
  int32_t b = 0;
  while (b + 2 < c.Count() && c.Point(b + 1).X < x) ++b;
  const double x0 = c.Point(b).X, x1 = c.Point(b + 1).X;
  double t[4], v[4];
  for (int k = 0; k < 4; ++k) {
    // Samples sit at 20, 40, 60 and 80 percent of the segment: between X 0 and 1500 they are 300,
    // 600, 900 and 1200. The cast to float makes t the exact X that GetValueS receives, so
    // rounding does not enter the fit.
    t[k] = static_cast<float>(x0 + (x1 - x0) * (0.2 + 0.2 * k));
    v[k] = c.GetValueS(static_cast<float>(t[k]));
  }
  // Lagrange form: l is 1 at its own sample and 0 at the other three. Four samples determine a
  // cubic completely, provided none of them was clamped at a limit of the curve's range.
  double sum = 0;
  for (int k = 0; k < 4; ++k) {
    double l = 1;
    for (int j = 0; j < 4; ++j)
      if (j != k) l *= (x - t[j]) / (t[k] - t[j]);
    sum += l * v[k];
  }
  return sum;
}

}  // namespace

// Kind 0 is the diagonal, whose middle value 16383.5 is returned as 16384. The other three are
// flat at 0, 16384 and 32767.
TEST(EnvelopeDotsKinds, StartingShapes) {
  struct Case {
    int kind;
    int32_t at0, at8192, at16384;
  };
  for (const Case& k :
       {Case{0, 0, 16384, 32767}, Case{1, 0, 0, 0}, Case{2, 16384, 16384, 16384}, Case{3, 32767, 32767, 32767}}) {
    TEnvelopeDots c;
    c.SetKind(k.kind);
    EXPECT_EQ(c.Count(), 2) << k.kind;
    EXPECT_EQ(c.GetValue(0), k.at0) << k.kind;
    EXPECT_EQ(c.GetValue(8192), k.at8192) << k.kind;
    EXPECT_EQ(c.GetValue(16384), k.at16384) << k.kind;
  }
}

// Follows one curve as it grows from no points to two. An empty curve gives 0, a single point
// gives its Y even at other X, and two points give a line, here 10617 at the middle, with flat
// continuations outside.
TEST(EnvelopeDotsEvaluation, EmptyAndSinglePointAndFlatEnds) {
  TEnvelopeDots c;
  EXPECT_EQ(c.GetValueS(5000), 0.0f);
  c.AddPoint(4000, 1234, 0);
  EXPECT_EQ(c.GetValueS(0), 1234.0f);
  c.AddPoint(12000, 20000, 0);
  EXPECT_EQ(c.GetValueS(100), 1234.0f);                        // below the first point
  EXPECT_EQ(c.GetValueS(16000), 20000.0f);                     // above the last
  EXPECT_EQ(c.GetValueS(NAN), 20000.0f);                       // not a number: the last Y
  EXPECT_NEAR(c.GetValueS(8000), (1234 + 20000) / 2.0, 0.01);  // two points: the line
}

// The slopes between neighbours are all 6000 / 4000 = 1.5, so the spline has nothing to bend and
// must reproduce 1000 + 1.5 * X.
TEST(EnvelopeDotsEvaluation, AkimaThroughCollinearPointsIsTheLine) {
  TEnvelopeDots c;
  SetPoints(c, {{0, 1000}, {4000, 7000}, {8000, 13000}, {12000, 19000}, {16000, 25000}});
  for (int x = 0; x <= 16000; x += 250) EXPECT_NEAR(c.GetValueS(static_cast<float>(x)), 1000 + 1.5 * x, 0.05) << x;
}

TEST(EnvelopeDotsEvaluation, SplinePassesThroughItsPointsAndMatchesTheSlowSearch) {
  TEnvelopeDots c;
  SetPoints(c, {{0, 0}, {1500, 9000}, {3000, 7000}, {6000, 20000}, {9000, 15000}, {12500, 31000}, {16384, 26000}});
  for (int i = 0; i < c.Count(); ++i) EXPECT_NEAR(c.GetValueS(c.Point(i).X), c.Point(i).Y, 0.01) << i;
  // The offset 0.25 keeps the inputs off the points, where neighbouring cubics meet and a wrongly
  // chosen segment would give the same value.
  for (int x = 0; x < 16384; x += 37) EXPECT_NEAR(c.GetValueS(x + 0.25f), SegmentCubicValue(c, x + 0.25), 0.05) << x;
}

TEST(EnvelopeDotsEvaluation, UnipolarClampsAtZeroBipolarGoesNegative) {
  TEnvelopeDots c;
  // A steep drop to the floor overshoots below 0 between the last two points.
  SetPoints(c, {{0, 20000}, {1000, 2000}, {2000, 0}, {3000, 10000}, {16384, 16000}});
  float lowest = 1e9f;
  for (int x = 1000; x <= 2000; x += 10) lowest = std::min(lowest, c.GetValueS(x));
  EXPECT_EQ(lowest, 0.0f);
  c.Bipolar = 1;
  // Bipolar is a plain field, so the curve learns of the new value through this call. After it the
  // same dip may go below 0, down to -32767.
  c.Changed();
  lowest = 1e9f;
  for (int x = 1000; x <= 2000; x += 10) lowest = std::min(lowest, c.GetValueS(x));
  EXPECT_LT(lowest, 0.0f);
  EXPECT_GE(lowest, -32767.0f);
}

TEST(EnvelopeDotsEvaluation, StraightAttributeAndStraightMode) {
  TEnvelopeDots c;
  SetPoints(c, {{0, 0}, {4000, 20000}, {8000, 8000}, {12000, 30000}, {16384, 10000}});
  const float curvedMid = c.GetValueS(6000);
  const float curvedNext = c.GetValueS(10000);
  EXPECT_NE(curvedMid, 14000.0f);
  // The attribute belongs to the point where a segment starts, so setting it on point 1
  // straightens the stretch from X 4000 to 8000, whose middle is (20000 + 8000) / 2 = 14000.
  c.Point(1).Attr = 1;
  c.Changed();
  EXPECT_NEAR(c.GetValueS(6000), 14000.0f, 0.01);  // the segment 1..2 is now a line
  EXPECT_EQ(c.GetValueS(10000), curvedNext);       // its neighbour stays curved
  // Cleared so that the straight lines below come from SplineMode alone. At X 2000 the line from 0
  // to 20000 gives 10000, and the reduction of 128 halves it to 5000.
  c.Point(1).Attr = 0;
  c.SplineMode = 0;
  c.AmplitudeReduction = 128;
  c.Changed();
  EXPECT_NEAR(c.GetValueS(2000), 10000 * 0.5, 0.01);  // straight lines scaled by (256-128)/256
}

// Two points at one X would make a segment of width 0 and a division by zero in its slope. Recalc
// keeps both points and moves their X until the order is strict; SetPoint is used because AddPoint
// would have replaced the first.
TEST(EnvelopeDotsEvaluation, EqualXArePulledApart) {
  TEnvelopeDots c;
  c.SetCount(3);
  c.SetPoint(0, 0, 0);
  c.SetPoint(1, 5000, 10000);
  c.SetPoint(2, 5000, 20000);
  c.Recalc();
  EXPECT_LT(c.Point(0).X, c.Point(1).X);
  EXPECT_LT(c.Point(1).X, c.Point(2).X);
}

// The period is 16384, so the last point at 14000 is followed by the first one again at 1000 +
// 16384 = 17384. X 0 and X 16384 both fall inside that wrapped segment, which is why value and
// slope must agree there.
TEST(EnvelopeDotsEvaluation, CyclicCurveIsContinuousAcrossItsPeriod) {
  TEnvelopeDots c;
  SetPoints(c, {{1000, 8000}, {5000, 25000}, {9000, 12000}, {14000, 20000}});
  c.SetCyclic(true);
  const float at0 = c.GetValueS(0.0f), at16384 = c.GetValueS(16384.0f);
  EXPECT_NEAR(at0, at16384, 0.5);
  // Smooth too: the slope on both sides of the seam agrees.
  const float left = c.GetValueS(16384.0f) - c.GetValueS(16380.0f);
  const float right = c.GetValueS(4.0f) - c.GetValueS(0.0f);
  EXPECT_NEAR(left, right, 2.0);
  // Between the last point and the wrap it is not the flat continuation.
  EXPECT_NE(c.GetValueS(15500.0f), 20000.0f);
  for (int i = 0; i < c.Count(); ++i) EXPECT_NEAR(c.GetValueS(c.Point(i).X), c.Point(i).Y, 0.01);
  // Stops before the last point because SegmentCubicValue knows only the segments between stored
  // points, not the wrapped one.
  for (int x = 1000; x < 14000; x += 101) EXPECT_NEAR(c.GetValueS(x + 0.5f), SegmentCubicValue(c, x + 0.5), 0.05) << x;
}

TEST(EnvelopeDotsEvaluation, NaturalSplineMatchesAnIndependentSolve) {
  const std::vector<Pt> pts{{0, 2000}, {3000, 12000}, {7000, 9000}, {11000, 25000}, {16384, 30000}};
  TEnvelopeDots c;
  SetPoints(c, pts);
  c.NaturalSpline = 1;
  c.Changed();
  // Second derivatives by dense Gaussian elimination of the same equations.
  const int n = static_cast<int>(pts.size());
  // One row per point, with the right-hand side in the extra column n. The first and last rows set
  // the second derivative to 0, which is what makes the spline natural.
  std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
  a[0][0] = 1;
  a[n - 1][n - 1] = 1;
  // Each inner row demands equal slopes on both sides of its point. For i = 1 the coefficients are
  // 500, 2333.3 and 666.7, and the right side is -3000 / 4000 - 10000 / 3000 = -4.083.
  for (int i = 1; i < n - 1; ++i) {
    const double x0 = pts[i - 1].X, x1 = pts[i].X, x2 = pts[i + 1].X;
    a[i][i - 1] = (x1 - x0) / 6;
    a[i][i] = (x2 - x0) / 3;
    a[i][i + 1] = (x2 - x1) / 6;
    a[i][n] = (pts[i + 1].Y - pts[i].Y) / (x2 - x1) - (pts[i].Y - pts[i - 1].Y) / (x1 - x0);
  }
  // No row exchange is needed: in an inner row the diagonal is twice the sum of its two
  // neighbours, so a pivot cannot become 0.
  for (int col = 0; col < n; ++col)
    for (int row = col + 1; row < n; ++row) {
      const double f = a[row][col] / a[col][col];
      for (int k = col; k <= n; ++k) a[row][k] -= f * a[col][k];
    }
  std::vector<double> M(n);
  for (int row = n - 1; row >= 0; --row) {
    double s = a[row][n];
    for (int k = row + 1; k < n; ++k) s -= a[row][k] * M[k];
    M[row] = s / a[row][row];
  }
  for (int x = 0; x <= 16384; x += 512) {
    int b = 0;
    while (b < n - 2 && pts[b + 1].X < x) ++b;
    const double H = pts[b + 1].X - pts[b].X, t = (x - pts[b].X) / H, u = 1 - t;
    // The first two terms are the straight line between the points; the cubic terms vanish at t =
    // 0 and t = 1, so the curve still passes through both.
    double v = u * pts[b].Y + t * pts[b + 1].Y + H * H / 6 * ((u * u * u - u) * M[b] + (t * t * t - t) * M[b + 1]);
    // The curve is unipolar here and clamps its values, so the reference must be clamped alike
    // before comparing.
    v = std::min(32767.0, std::max(0.0, v));
    EXPECT_NEAR(c.GetValueS(x), v, 0.05) << x;
  }
}

// AddPoint returns the index it used, or -1 when nothing was stored. The tolerance is compared
// with the next point, or with the last one when X lies beyond it, so 16300 replaces the point at
// 16384, which is 84 away.
TEST(EnvelopeDotsPoints, AddPointReplacesNearAndStopsAt131) {
  TEnvelopeDots c;
  c.Reset(2);
  EXPECT_EQ(c.AddPoint(8000, 100, 100), 1);
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(c.AddPoint(7950, 200, 100), 1);  // within tolerance of the next point: moves it
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(c.Point(1).X, 7950);
  EXPECT_EQ(c.AddPoint(8050, 300, 100), 2);  // the point before is not looked at
  EXPECT_EQ(c.Count(), 4);
  EXPECT_EQ(c.AddPoint(16300, 5, 100), 3);  // within tolerance of the last point: replaces it
  EXPECT_EQ(c.AddPoint(16384, 6, 100), 3);  // beyond the last, but near it: replaces it again
  EXPECT_EQ(c.Count(), 4);
  EXPECT_EQ(c.AddPoint(-50, 40000, 0), 0);  // clamped to (0, 32767), replaces point 0
  EXPECT_EQ(c.Point(0).Y, 32767);

  TEnvelopeDots full;
  full.Clear();
  for (int i = 0; i < 131; ++i) ASSERT_EQ(full.AddPoint(i * 120, i, 0), i);
  EXPECT_EQ(full.Count(), 131);
  EXPECT_EQ(full.AddPoint(16384, 7, 0), -1);  // append beyond the last: nothing
  // X 130 falls between points 1 and 2, at 120 and 240. With no room to insert, point 2 moves from
  // 240 to 130, so the count and the order both hold.
  EXPECT_EQ(full.AddPoint(130, 77, 0), 2);    // insert: replaces the next point
  EXPECT_EQ(full.Count(), 131);
  EXPECT_EQ(full.Point(2).X, 130);
  EXPECT_FALSE(full.SetCount(132));
}

// The two calls have different limits: Reset stops at 130 points, ResetFlat at 131 with a message,
// and the last of those still lands on 16384.
TEST(EnvelopeDotsPoints, ResetKeepsToTheArray) {
  ReportRecorder reports;
  TEnvelopeDots c;
  c.Reset(500);
  EXPECT_EQ(c.Count(), 130);
  c.ResetFlat(100, 1000);
  EXPECT_EQ(c.Count(), 131);
  EXPECT_TRUE(reports.Contains("ResetFlat"));
  EXPECT_EQ(c.Point(130).X, 16384);
}

TEST(EnvelopeDotsPoints, FindNearestAndSelection) {
  TEnvelopeDots c;
  SetPoints(c, {{0, 0}, {1000, 10}, {1200, 20}, {16384, 32767}});
  // Both neighbours are exactly 100 away, so this also shows that a distance equal to the
  // tolerance counts as a hit. In the next check the closest point is 3800 away, giving -1.
  EXPECT_EQ(c.FindNearestPoint(1100, 100), 2);  // equally near: the later index
  EXPECT_EQ(c.FindNearestPoint(5000, 100), -1);
  EXPECT_EQ(c.SelectedX(), -1);
  RecordingBox box;
  c.Box = &box;
  c.AddAndSelectPoint(8000, 500);
  EXPECT_EQ(c.SelectedX(), 8000);
  c.MoveSelectedPoint(8100, 600);
  EXPECT_EQ(c.Point(c.SelectedIndex).X, 8100);
  EXPECT_GE(box.Repaints, 2);
  const int before = box.Repaints;
  const auto points = c.Count();
  c.ClearSelectionAndRepaint();
  EXPECT_EQ(c.SelectedIndex, -1);
  EXPECT_EQ(c.SelectedX(), -1);
  EXPECT_EQ(box.Repaints, before + 1);
  EXPECT_EQ(c.Count(), points);  // the points stay
  c.MoveSelectedPoint(100, 100);  // nothing selected: nothing moves
  EXPECT_EQ(c.Point(2).X, 1200);
  // Besides testing the call without an editor, this drops the pointer to box, which is declared
  // after c and therefore destroyed before it.
  c.Box = nullptr;
  c.ClearSelectionAndRepaint();  // without an editor
}

// ---------------------------------------------------------------------------
// "EnvG" block

TEST(EnvelopeDotsStream, ThreePointBlockLayoutAndRoundTrip) {
  TEnvelopeDots c;
  SetPoints(c, {{0, 100}, {8000, 20000}, {16384, 32000}});
  c.Point(1).Attr = 1;
  std::stringstream s;
  // 8 bytes of magic and payload size, 12 of version, count and item size, then 3 points of 12
  // bytes make 56; the stored size 48 leaves out the first 8. Point 1 therefore starts at 8 + 12 +
  // 12 = 32 with X, Y and Attr.
  EXPECT_EQ(c.SaveToStream(s), 56);
  const std::string bytes = s.str();
  ASSERT_EQ(bytes.size(), 56u);
  EXPECT_EQ(bytes.substr(0, 4), "EnvG");
  EXPECT_EQ(ReadLE32(bytes, 4), 48u);
  EXPECT_EQ(ReadLE32(bytes, 8), 1u);
  EXPECT_EQ(ReadLE32(bytes, 12), 3u);
  EXPECT_EQ(ReadLE32(bytes, 16), 12u);
  EXPECT_EQ(ReadLE32(bytes, 32), 8000u);
  EXPECT_EQ(ReadLE32(bytes, 36), 20000u);
  EXPECT_EQ(ReadLE32(bytes, 40), 1u);

  TEnvelopeDots d;
  RecordingBox box;
  d.Box = &box;
  int fired = 0;
  d.OnChange = [&](TEnvelopeGraphBoxLink* sender) {
    EXPECT_EQ(sender, &box);
    ++fired;
  };
  // The extra bytes show that loading stops at the end of its own block, leaving whatever follows
  // in the stream unread.
  std::istringstream in(bytes + "tail");
  ASSERT_TRUE(d.LoadFromStream(in));
  EXPECT_EQ(in.tellg(), 56);
  EXPECT_EQ(fired, 1);
  ASSERT_EQ(d.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.Point(i), c.Point(i));
  std::istringstream again(bytes);
  ASSERT_TRUE(d.LoadFromStream(again));
  EXPECT_EQ(fired, 1);  // nothing differed: no OnChange
}

// An isolated curve still reports success and moves the stream past the block, so data stored
// after it stays readable, but neither its points nor OnChange are touched.
TEST(EnvelopeDotsStream, IsolatedCurveConsumesTheBlockAndKeepsItsPoints) {
  TEnvelopeDots src;
  SetPoints(src, {{0, 0}, {5000, 30000}, {16384, 100}});
  std::stringstream s;
  src.SaveToStream(s);
  TEnvelopeDots c;
  c.SetKind(0);
  c.Isolate = 1;
  int fired = 0;
  c.OnChange = [&](TEnvelopeGraphBoxLink*) { ++fired; };
  ASSERT_TRUE(c.LoadFromStream(s));
  EXPECT_EQ(s.tellg(), 56);
  EXPECT_EQ(c.Count(), 2);
  EXPECT_EQ(c.GetValue(8192), 16384);
  EXPECT_EQ(fired, 0);
}

TEST(EnvelopeDotsStream, WrongMagicAndEveryTruncationAreRefusedUnchanged) {
  ReportRecorder reports;
  TEnvelopeDots src;
  SetPoints(src, {{0, 10}, {4000, 9000}, {16384, 30000}});
  std::stringstream s;
  src.SaveToStream(s);
  const std::string full = s.str();
  // Cuts the block at each length from 0 to 55 bytes. A fresh diagonal curve per length shows that
  // a failed load leaves no partly read points behind.
  for (size_t len = 0; len < full.size(); ++len) {
    TEnvelopeDots c;
    c.SetKind(0);
    std::istringstream in(full.substr(0, len));
    EXPECT_FALSE(c.LoadFromStream(in)) << len;
    EXPECT_EQ(c.Count(), 2) << len;
    EXPECT_EQ(c.GetValue(8192), 16384) << len;
  }
  EXPECT_TRUE(reports.Contains("TEnvelopeDots.LoadFromStream - Error reading curve, file corrupt"));
  TEnvelopeDots c;
  std::istringstream bad("CtrV" + full.substr(4));
  EXPECT_FALSE(c.LoadFromStream(bad));
  EXPECT_EQ(bad.tellg(), 4);  // not moved back
}

TEST(EnvelopeDotsStream, OversizedCountOrItemSizeIsSkippedWhole) {
  ReportRecorder reports;
  struct Case {
    int32_t count, itemSize;
  };
  for (const Case& k : {Case{132, 12}, Case{1000, 12}, Case{-1, 12}, Case{2, 16}, Case{2, 8}}) {
    // The stored size matches the bytes really present, so the loader can step over a block it
    // refuses: 132 points of 12 bytes give 12 + 1584 = 1596. A count of -1 is taken as 0 here,
    // leaving just the 12 header bytes.
    const int32_t payload = 12 + std::max(0, k.count) * k.itemSize;
    std::string block = "EnvG" + LE32(payload) + LE32(1) + LE32(static_cast<uint32_t>(k.count)) +
                        LE32(static_cast<uint32_t>(k.itemSize)) +
                        std::string(static_cast<size_t>(payload - 12), '\x01');
    std::istringstream in(block + "NEXT");
    TEnvelopeDots c;
    c.SetKind(0);
    EXPECT_FALSE(c.LoadFromStream(in)) << k.count << " " << k.itemSize;
    EXPECT_EQ(c.Count(), 2);
    std::string next(4, '\0');
    in.read(next.data(), 4);
    EXPECT_EQ(next, "NEXT") << k.count << " " << k.itemSize;
  }
  EXPECT_TRUE(reports.Contains("skipped"));
}

TEST(EnvelopeDotsStream, NewerVersionWarnsAndReads) {
  ReportRecorder reports;
  // Version 2 with a payload of 12 + 12 = 24 bytes: one point at X 100 with Y 200, which as a
  // single point also sets the value at X 0.
  std::string block = "EnvG" + LE32(24) + LE32(2) + LE32(1) + LE32(12) + LE32(100) + LE32(200) + LE32(0);
  std::istringstream in(block);
  TEnvelopeDots c;
  EXPECT_TRUE(c.LoadFromStream(in));
  EXPECT_TRUE(reports.Contains("saved with newer version"));
  EXPECT_EQ(c.Count(), 1);
  EXPECT_EQ(c.GetValueS(0), 200.0f);
}

TEST(EnvelopeDotsCopy, CopyFromTakesPointsAndFlagsButNotIdentity) {
  TEnvelopeDots a;
  SetPoints(a, {{0, 0}, {6000, 25000}, {16384, 20000}});
  a.SetCyclic(true);
  a.Name = "A";
  a.LineColor = 5;
  TEnvelopeDots b;
  b.Name = "B";
  b.LineColor = 7;
  ASSERT_TRUE(b.CopyFrom(&a));
  EXPECT_TRUE(b.Cyclic());
  EXPECT_EQ(b.Name, "B");
  EXPECT_EQ(b.LineColor, 7);
  // Exact equality is intended: equal points and flags must lead to the same floats, not merely
  // close ones.
  for (int x = 0; x <= 16384; x += 1024) EXPECT_EQ(b.GetValueS(x), a.GetValueS(x));
  ReportRecorder reports;
  EXPECT_FALSE(b.CopyFrom(nullptr));
  EXPECT_TRUE(reports.Contains("TEnvelopeDots.CopyFrom 1"));
}

TEST(EnvelopeDotsText, AsTextListsGhostsAndPoints) {
  TEnvelopeDots c;
  c.SetKind(0);
  const std::string t = c.AsText();
  EXPECT_NE(t.find("0: (X: 0, 0)\n"), std::string::npos);
  EXPECT_NE(t.find("1: (X: 16384, 32767)\n"), std::string::npos);
  // The listing starts at index -2 and reaches at least 4, although the curve's own points are
  // just 0 and 1.
  EXPECT_EQ(t.substr(0, 4), "-2: ");
  EXPECT_NE(t.find("\n4: (X: "), std::string::npos);
}

// The distance between these X values does not fit in 32 bits, and points 1 and 2 share the
// largest X, where adding 1 would overflow. Evaluation must still stay within 0 to 32767 and
// Recalc must still produce strictly rising X.
TEST(EnvelopeDotsEvaluation, AbsurdCoordinatesStayFinite) {
  TEnvelopeDots c;
  c.SetCount(3);
  c.SetPoint(0, INT32_MIN, INT32_MIN);
  c.SetPoint(1, INT32_MAX, INT32_MAX);
  c.SetPoint(2, INT32_MAX, 5);
  for (int x = 0; x <= 16384; x += 4096) {
    const float v = c.GetValueS(static_cast<float>(x));
    EXPECT_TRUE(std::isfinite(v)) << x;
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 32767.0f);
  }
  c.Recalc();
  EXPECT_LT(c.Point(0).X, c.Point(1).X);
  EXPECT_LT(c.Point(1).X, c.Point(2).X);
}
