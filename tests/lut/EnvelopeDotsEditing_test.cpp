#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "pipeline/ParamsTestSupport.h"
#include "lut/EnvelopeDots.h"
#include "base/RandomGenerator.h"

using vantorel::test::ReportRecorder;

namespace {

struct Pt {
  int32_t X, Y;
  bool operator==(const Pt&) const = default;
};

void SetPoints(TEnvelopeDots& c, const std::vector<Pt>& pts) {
  c.Clear();
  for (const auto& p : pts) c.AddPoint(p.X, p.Y, 0);
}

std::vector<Pt> PointsOf(const TEnvelopeDots& c) {
  std::vector<Pt> out;
  for (int i = 0; i < c.Count(); ++i) out.push_back({c.Point(i).X, c.Point(i).Y});
  return out;
}

// Replaces the program's random numbers with a fixed sequence for one test.
class ScopedRandomSequence {
public:
  explicit ScopedRandomSequence(std::deque<double> values)
      : FValues(std::move(values)), FPrevious(SetRandomSource([this] {
          const double v = FValues.empty() ? 0.0 : FValues.front();
          if (!FValues.empty()) FValues.pop_front();
          return v;
        })) {}
  ~ScopedRandomSequence() { SetRandomSource(FPrevious); }
  size_t Left() const { return FValues.size(); }

private:
  std::deque<double> FValues;
  TRandomSource FPrevious;
};

}  // namespace

TEST(EnvelopeDotsShaping, SetBandExamples) {
  TEnvelopeDots c;
  c.SetBand(8000, 8100, 512);
  EXPECT_EQ(PointsOf(c), (std::vector<Pt>{{7296, 0}, {7808, 32767}, {8292, 32767}, {8804, 0}}));
  c.SetBand(8100, 7000, 512);  // inverted band: outside full, inside empty
  EXPECT_EQ(PointsOf(c), (std::vector<Pt>{{6680, 32767}, {7192, 0}, {7908, 0}, {8420, 32767}}));
  c.SetBand(8000, 7800, 512);  // narrower than 257: widened by 128 each side
  EXPECT_EQ(PointsOf(c), (std::vector<Pt>{{7168, 0}, {7680, 32767}, {8120, 32767}, {8632, 0}}));
  c.SetBand(100, 16300, 512);  // touches both borders: no ramps outside
  EXPECT_EQ(PointsOf(c), (std::vector<Pt>{{0, 32767}, {16384, 32767}}));
}

TEST(EnvelopeDotsShaping, ExtendEndsExample) {
  TEnvelopeDots c;
  SetPoints(c, {{2000, 10000}, {14000, 30000}});
  c.ExtendEnds(false, false, 1.0f);
  EXPECT_EQ(PointsOf(c), (std::vector<Pt>{{0, 6667}, {2000, 10000}, {14000, 30000}, {16384, 32767}}));
  SetPoints(c, {{2000, 10000}, {14000, 30000}});
  c.ExtendEnds(true, true, 1.0f);
  EXPECT_EQ(c.Point(0).Y, 0);
  // A first segment that crosses 0 before X 0 starts at its crossing, scaled.
  SetPoints(c, {{4000, 2000}, {8000, 10000}, {16384, 32767}});
  c.ExtendEnds(false, false, 1.0f);
  EXPECT_EQ(c.Point(0).X, 3000);
  EXPECT_EQ(c.Point(0).Y, 0);
}

TEST(EnvelopeDotsShaping, MakeMonotonousMakesAFallingCurveRise) {
  ReportRecorder reports;
  TEnvelopeDots c;
  SetPoints(c, {{0, 20000}, {8000, 10000}, {16384, 15000}});
  c.MakeMonotonous();
  for (int i = 0; i + 1 < c.Count(); ++i) {
    EXPECT_LT(c.Point(i).Y, c.Point(i + 1).Y) << i;
    const int mid = c.GetValue((c.Point(i).X + c.Point(i + 1).X) / 2);
    EXPECT_GE(mid, c.Point(i).Y) << i;
    EXPECT_LE(mid, c.Point(i + 1).Y) << i;
  }
  EXPECT_FALSE(reports.Contains("Iterations>200"));
}

TEST(EnvelopeDotsShaping, RandomizeDrawsFromTheProgramGenerator) {
  {
    ScopedRandomSequence seq({0.7, 0.5, 0.2, 0.5, 0.75, 0.5});
    TEnvelopeDots c;
    c.Randomize(3);
    EXPECT_EQ(PointsOf(c), (std::vector<Pt>{{819, 0}, {10650, 21299}, {16384, 31129}}));
    EXPECT_EQ(seq.Left(), 0u);
  }
  ReportRecorder reports;
  TEnvelopeDots big;
  big.Randomize(500);  // more than the array holds: cut to 131 with a message
  EXPECT_EQ(big.Count(), 131);
  EXPECT_TRUE(reports.Contains("Randomize"));
  RandomSeed(1234);
  const double a = RandomFloat();
  RandomSeed(1234);
  EXPECT_EQ(RandomFloat(), a);
  for (int i = 0; i < 1000; ++i) {
    const int32_t r = RandomInt(7);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 7);
  }
}

TEST(EnvelopeDotsShaping, StretchAroundPointDragsNeighboursInProportion) {
  TEnvelopeDots src;
  SetPoints(src, {{0, 0}, {4000, 8000}, {8000, 16000}, {12000, 24000}, {16000, 32000}});
  TEnvelopeDots c;
  c.CopyFrom(&src);
  c.Point(2).X = 10000;
  c.Point(2).Y = 20000;
  c.StretchAroundPoint(src, 2);
  EXPECT_EQ(PointsOf(c), (std::vector<Pt>{{0, 0}, {5000, 10500}, {10000, 20000}, {13000, 25500}, {16000, 32000}}));
}

TEST(EnvelopeDotsResampling, SubdivideAddsPointsInBothHalves) {
  TEnvelopeDots c;
  SetPoints(c, {{0, 0}, {8192, 20000}, {16384, 32767}});
  std::vector<float> before;
  for (int x = 0; x <= 16384; x += 512) before.push_back(c.GetValueS(x));
  c.Subdivide(1000);
  EXPECT_GT(c.Count(), 10);
  int left = 0, right = 0;
  for (int i = 0; i < c.Count(); ++i) {
    if (c.Point(i).X > 0 && c.Point(i).X < 8192) ++left;
    if (c.Point(i).X > 8192 && c.Point(i).X < 16384) ++right;
  }
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
  for (size_t k = 0; k < before.size(); ++k) EXPECT_NEAR(c.GetValueS(static_cast<float>(k * 512)), before[k], 200.0);
}

TEST(EnvelopeDotsResampling, SwapXYOfTheIdentityIsTheIdentity) {
  TEnvelopeDots c;
  c.SetKind(0);
  c.SwapXY();
  EXPECT_EQ(PointsOf(c), (std::vector<Pt>{{0, 0}, {16384, 32767}}));
}

TEST(EnvelopeDotsResampling, BlendsComposeAndMerge) {
  TEnvelopeDots c;
  SetPoints(c, {{0, 10000}, {8192, 10000}, {16384, 10000}});
  c.BlendToDiagonal(1.0f);
  EXPECT_EQ(c.Point(1).Y, 16384);  // this diagonal is X*2 ...
  EXPECT_EQ(c.Point(2).Y, 32767);  // ... and its 32768 at the end is clamped by the recalculation
  TEnvelopeDots flat, id;
  flat.SetKind(2);
  id.SetKind(0);
  SetPoints(c, {{0, 0}, {5000, 32767}});
  c.Compose(flat);
  EXPECT_EQ(PointsOf(c), (std::vector<Pt>{{0, 16384}, {5000, 16384}}));
  TEnvelopeDots m;
  m.MergeFrom3(id, id, flat);
  EXPECT_EQ(m.Count(), 2);
  EXPECT_EQ(m.Point(0).Y, 16384 / 3);
  EXPECT_EQ(m.Point(1).Y, (32767 + 32767 + 16384) / 3);
}

// InvertY turns the curve upside down; BlendWithDiagonal with F pulls each
// Y toward the diagonal X / 16384 * 32767 (F 1 keeps the curve, F 0 is the
// diagonal itself, 16383.5 rounding to even).
TEST(EnvelopeDotsResampling, InvertYAndBlendWithDiagonal) {
  TEnvelopeDots c;
  c.SetKind(0);
  c.InvertY();
  EXPECT_EQ(PointsOf(c), (std::vector<Pt>{{0, 32767}, {16384, 0}}));
  c.InvertY();
  EXPECT_EQ(PointsOf(c), (std::vector<Pt>{{0, 0}, {16384, 32767}}));
  const struct {
    float F;
    std::vector<Pt> Expected;
  } blends[] = {{1.0f, {{0, 10000}, {8192, 10000}, {16384, 10000}}},
                {0.0f, {{0, 0}, {8192, 16384}, {16384, 32767}}},
                {0.5f, {{0, 5000}, {8192, 13192}, {16384, 21384}}}};
  for (const auto& b : blends) {
    SetPoints(c, {{0, 10000}, {8192, 10000}, {16384, 10000}});
    c.BlendWithDiagonal(b.F);
    EXPECT_EQ(PointsOf(c), b.Expected) << "F " << b.F;
  }
}

// A copy of the first point goes to X 0 and of the last to X 16384 where
// the curve stops short; a curve already at both ends keeps its points; a
// full curve keeps its 131 points and says so.
TEST(EnvelopeDotsCleanup, EnsureEndPointsAndItsLimit) {
  const struct {
    std::vector<Pt> Points, Expected;
  } cases[] = {
      {{{1000, 500}, {9000, 600}}, {{0, 500}, {1000, 500}, {9000, 600}, {16384, 600}}},
      {{{0, 500}, {9000, 600}}, {{0, 500}, {9000, 600}, {16384, 600}}},
      {{{1000, 500}, {16384, 600}}, {{0, 500}, {1000, 500}, {16384, 600}}},
      {{{0, 0}, {16384, 32767}}, {{0, 0}, {16384, 32767}}},
  };
  for (const auto& c : cases) {
    TEnvelopeDots curve;
    SetPoints(curve, c.Points);
    curve.EnsureEndPoints();
    EXPECT_EQ(PointsOf(curve), c.Expected);
    EXPECT_EQ(curve.GetValue(16384), c.Expected.back().Y) << "the tables follow the new points";
  }
  ReportRecorder reports;
  TEnvelopeDots full;
  for (int i = 0; i < 131; ++i) full.AddPoint(100 + i * 100, i, 0);
  full.EnsureEndPoints();
  EXPECT_EQ(full.Count(), 131);
  EXPECT_TRUE(reports.Contains("no room for a point at X 0"));
  EXPECT_TRUE(reports.Contains("no room for a point at X 16384"));
}

TEST(EnvelopeDotsCleanup, SortAndFixMergesEqualXAndSpacesCrowdedPoints) {
  TEnvelopeDots c;
  c.SetCount(3);
  c.SetPoint(0, 0, 0);
  c.SetPoint(1, 8000, 10000);
  c.SetPoint(2, 8000, 20000);
  c.SortAndFix();
  EXPECT_EQ(PointsOf(c), (std::vector<Pt>{{0, 0}, {8000, 15000}}));
  SetPoints(c, {{0, 0}, {8000, 100}, {8005, 200}, {16384, 300}});
  c.SortAndFix();
  for (int i = 1; i < c.Count(); ++i) EXPECT_GE(c.Point(i).X - c.Point(i - 1).X, 10);
}

TEST(EnvelopeDotsCleanup, TrimAndSpace) {
  TEnvelopeDots c;
  SetPoints(c, {{0, 0}, {1000, 0}, {2000, 0}, {9000, 20000}, {15000, 32767}, {16384, 32767}});
  c.TrimClippedEnds();
  EXPECT_EQ(PointsOf(c), (std::vector<Pt>{{2000, 0}, {9000, 20000}, {15000, 32767}}));
  SetPoints(c, {{0, 0}, {50, 10}, {100, 20}, {9000, 100}, {9030, 110}, {16384, 200}});
  c.SpacePoints(128);
  for (int i = 1; i < c.Count(); ++i) EXPECT_GE(c.Point(i).X - c.Point(i - 1).X, 128);
  EXPECT_EQ(c.Point(0).X, 0);
  EXPECT_EQ(c.Point(c.Count() - 1).X, 16384);
  SetPoints(c, {{100, 0}, {150, 10}});
  c.SpacePoints(128);
  EXPECT_EQ(PointsOf(c), (std::vector<Pt>{{100, 0}, {278, 10}}));
}

TEST(EnvelopeDotsThinning, ThinOutKeepsTheShapeAndTheEnds) {
  TEnvelopeDots smooth;
  SetPoints(smooth, {{0, 0}, {4000, 14000}, {9000, 21000}, {16384, 32767}});
  TEnvelopeDots dense;
  for (int x = 0; x <= 16384; x += 256) dense.AddPoint(x, smooth.GetValue(x), 0);
  const int before = dense.Count();
  dense.ThinOut();
  EXPECT_LT(dense.Count(), before / 3);
  EXPECT_EQ(dense.Point(0).X, 0);
  EXPECT_EQ(dense.Point(dense.Count() - 1).X, 16384);
  // Each removal is checked, within 20, where the removed point stood; the
  // errors of neighbouring removals add up between them, so the thinned curve
  // stays only near the smooth one.
  for (int x = 0; x <= 16384; x += 256) EXPECT_NEAR(dense.GetValue(x), smooth.GetValue(x), 600) << x;
  TEnvelopeDots kept;
  kept.CopyFrom(&dense);
  for (int i = 0; i < kept.Count(); ++i) EXPECT_NEAR(kept.Point(i).Y, smooth.GetValue(kept.Point(i).X), 1) << i;
}

TEST(EnvelopeDotsThinning, ThinOutCountAndReduceToCount) {
  TEnvelopeDots two;
  two.SetKind(0);
  two.ThinOutCount(1);
  EXPECT_EQ(two.Count(), 2);
  TEnvelopeDots c;
  for (int x = 0; x <= 16384; x += 512) c.AddPoint(x, static_cast<int32_t>(16000 + 12000 * std::sin(x / 3000.0)), 0);
  const int before = c.Count();
  c.ThinOutCount(3);
  EXPECT_EQ(c.Count(), before - 3);
  c.ReduceToCount(8);
  EXPECT_LE(c.Count(), 8);
  c.ReduceToCount(1);  // never reachable: stops after its limit
  EXPECT_EQ(c.Count(), 2);
}

// The shelf commands of the curve pages: a flat stretch between rising
// segments becomes one point, and repeating stops once nothing changes.
TEST(EnvelopeDotsShaping, SimplifyCollinearRemovesAFlatShelf) {
  TEnvelopeDots c;
  SetPoints(c, {{0, 0}, {4000, 10000}, {8000, 10000}, {16384, 32767}});
  // The curve as drawn is flat across the shelf.
  EXPECT_NEAR(c.GetValueS(6000), 10000, 600);
  EXPECT_TRUE(c.SimplifyCollinear());
  EXPECT_EQ(PointsOf(c), (std::vector<Pt>{{0, 0}, {6000, 10000}, {16384, 32767}}));
  // No flat stretch is left: the curve rises across where the shelf was.
  EXPECT_GT(c.GetValue(8000) - c.GetValue(4000), 3000);
  EXPECT_FALSE(c.SimplifyCollinear());
  EXPECT_EQ(c.Count(), 3);

  // A curve without shelves reports no change and keeps its points.
  TEnvelopeDots line;
  SetPoints(line, {{0, 0}, {8192, 16000}, {16384, 32767}});
  const auto before = PointsOf(line);
  EXPECT_FALSE(line.SimplifyCollinear());
  EXPECT_EQ(PointsOf(line), before);

  // Two shelves on one curve: repeating until nothing changes removes both.
  SetPoints(c, {{0, 0}, {2000, 8000}, {4000, 8000}, {8000, 20000}, {10000, 20000}, {16384, 32767}});
  int rounds = 0;
  while (c.SimplifyCollinear()) ++rounds;
  EXPECT_GE(rounds, 1);
  for (int i = 1; i < c.Count(); ++i) EXPECT_GT(c.Point(i).Y, c.Point(i - 1).Y) << i;
  EXPECT_EQ(c.Count(), 4);
}

TEST(EnvelopeDotsShaping, DipsExtremesAndCyclicSmoothing) {
  TEnvelopeDots c;
  SetPoints(c, {{0, 0}, {4000, 10000}, {6000, 10500}, {8000, 20000}, {16384, 32767}});
  EXPECT_TRUE(c.MergeSlopeDips());
  EXPECT_EQ(c.Count(), 4);
  SetPoints(c, {{0, 0}, {4000, 20000}, {8000, 5000}, {12000, 25000}, {16384, 32767}});
  c.RemoveExtremes();
  for (int i = 1; i < c.Count(); ++i) EXPECT_GT(c.Point(i).Y, c.Point(i - 1).Y) << i;

  TEnvelopeDots h;
  SetPoints(h, {{0, 10000},
                {2000, 10000},
                {4000, 30000},
                {6000, 10000},
                {8000, 10000},
                {10000, 10000},
                {12000, 10000},
                {14000, 10000}});
  h.SetCyclic(true);
  h.SmoothCyclic(10000, 1.0f);
  EXPECT_EQ(h.Point(2).Y, 10000);  // the spike takes the median of its neighbourhood
  TEnvelopeDots notCyclic;
  SetPoints(notCyclic, {{0, 10000}, {2000, 10000}, {4000, 30000}, {6000, 10000}, {8000, 10000}, {10000, 10000}});
  notCyclic.SmoothCyclic(10000, 1.0f);
  EXPECT_EQ(notCyclic.Point(2).Y, 30000);
}

namespace {

class RecordingCanvas : public TEnvelopeCanvas {
public:
  void SetPen(int32_t color, int32_t width, bool dotted) override { Pens.push_back({color, width, dotted ? 1 : 0}); }
  void MoveTo(int32_t, int32_t) override { ++Moves; }
  void LineTo(int32_t x, int32_t y) override { Lines.push_back({x, y}); }
  void FillCircle(int32_t cx, int32_t cy, int32_t r, int32_t color) override { Circles.push_back({cx, cy, r, color}); }
  void FrameRect(int32_t l, int32_t t, int32_t r, int32_t b) override { Frames.push_back({l, t, r, b}); }
  std::vector<std::array<int32_t, 3>> Pens;
  std::vector<Pt> Lines;
  std::vector<std::array<int32_t, 4>> Circles, Frames;
  int Moves = 0;
};

}  // namespace

TEST(EnvelopeDotsDrawing, PaintDrawsLineDotsAndSelection) {
  TEnvelopeDots c;
  c.SetKind(0);
  c.LineColor = 0x0000FF;
  c.SelectedIndex = 1;
  RecordingCanvas canvas;
  c.Paint(canvas, 10, true, false, true, 200, 100, 32767, 64);
  ASSERT_FALSE(canvas.Pens.empty());
  EXPECT_EQ(canvas.Pens[0], (std::array<int32_t, 3>{0x0000FF, 2, 0}));
  EXPECT_EQ(canvas.Lines.size(), 64u + 1);  // one segment per pixel column, plus the selection line
  ASSERT_EQ(canvas.Circles.size(), 2u);
  EXPECT_EQ(canvas.Circles[0], (std::array<int32_t, 4>{10, 201, 3, 0xFFFFFF}));
  EXPECT_EQ(canvas.Circles[1], (std::array<int32_t, 4>{74, 101, 3, 0xFFFFFF}));
  ASSERT_EQ(canvas.Frames.size(), 1u);
  EXPECT_EQ(canvas.Pens.back(), (std::array<int32_t, 3>{0x909090, 1, 1}));
  RecordingCanvas other;
  c.Paint(other, 0, true, true, false, 200, 100, 32767, 64);
  EXPECT_EQ(other.Pens[0], (std::array<int32_t, 3>{0x0000FF, 1, 1}));  // not current: thin, dotted
  EXPECT_EQ(other.Circles[0][3], 0x0000FF);
}
