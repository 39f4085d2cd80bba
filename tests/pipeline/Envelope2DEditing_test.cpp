/*
 * Exercises the editing operations of T2DEnvelopeDots: selection, blending towards the start
 * lattice, measures, shaping, smoothing, pulling, resizing and randomizing. Most tests lay out a
 * regular lattice, displace a few dots in Dots, call one operation and compare the result with
 * numbers worked out by hand, while StartDots holds the regular positions as reference. In
 * circular lattices row 0 repeats the centre once per column, so several tests check that those
 * copies are treated as one point. Random operations are made repeatable by a seed or by a
 * scripted source of draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numbers>
#include <utility>

#include "base/ShowMessageUniversal.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/Envelope2DTestUtil.h"
#include "base/RandomGenerator.h"
#include "platform/PlatformMessages.h"

using vantorel::test::InitCirc;
using vantorel::test::InitRect;

namespace {

constexpr double kPi = std::numbers::pi;

std::pair<int32_t, int32_t> P(const T2DEnvelopeDots& L, int i, int j) { return {L.Dots[i][j].X, L.Dots[i][j].Y}; }

// Replays a fixed list of draws, then repeats the last one.
class ScriptedRandom {
public:
  // The list must not be empty, since the source reads its front on each draw. The installed
  // function captures this, so the object has to stay alive and in place while it is the active
  // source.
  explicit ScriptedRandom(std::deque<double> draws) : FDraws(std::move(draws)) {
    FPrevious = SetRandomSource([this] {
      // The last value is never removed, so an operation that draws more often than the script
      // foresees still gets a defined number.
      if (FDraws.size() > 1) {
        const double v = FDraws.front();
        FDraws.pop_front();
        return v;
      }
      return FDraws.front();
    });
  }
  // Puts the earlier source back; otherwise later tests would draw through a destroyed object.
  ~ScriptedRandom() { SetRandomSource(FPrevious); }

private:
  std::deque<double> FDraws;
  TRandomSource FPrevious;
};

}  // namespace

TEST(Envelope2DSelection, GrowCountFarthestAndNearest) {
  T2DEnvelopeDots L;
  InitRect(L, 5, 5);
  L.Dots[2][2].Selected = 1;
  L.GrowSelection();
  // Growth reaches the four direct neighbours and not the diagonals: 1 + 4 = 5.
  EXPECT_EQ(L.SelectedCount(), 5);
  EXPECT_EQ(L.Dots[1][1].Selected, 0);
  int32_t c, r;
  L.FarthestSelectedDot(c, r);
  EXPECT_EQ(std::make_pair(c, r), std::make_pair(1, 2));  // first of four at 500: columns outer
  L.DeselectAll();
  L.FarthestSelectedDot(c, r);
  // -1, -1 is the answer for "no such dot"; callers must check it before using the values as
  // indices.
  EXPECT_EQ(std::make_pair(c, r), std::make_pair(-1, -1));

  T2DEnvelopeDots C;
  InitCirc(C, 8, 3);
  C.SelectAll();
  // The eight copies of the centre count as one dot: 24 - 7 = 17.
  EXPECT_EQ(C.SelectedCount(), 8 * 3 - 7);  // the centre counts once

  L.NearestEnabledDot(120, 130, c, r);
  // Dots are 500 apart, so (120, 130) is closest to the middle dot at (0, 0). Once all dots are
  // disabled, none qualifies.
  EXPECT_EQ(std::make_pair(c, r), std::make_pair(2, 2));
  for (auto& col : L.Dots)
    for (auto& d : col) d.Enabled = 0;
  L.NearestEnabledDot(0, 0, c, r);
  EXPECT_EQ(std::make_pair(c, r), std::make_pair(-1, -1));
}

TEST(Envelope2DSelection, UnpinSelectedKeepsCornersAndRings) {
  T2DEnvelopeDots C;
  InitCirc(C, 8, 4);
  C.PinAll();
  C.SelectAll();
  int changes = 0;
  // Attached after PinAll and SelectAll, so the count covers UnpinSelected alone: one event for
  // the whole batch, not one per dot.
  C.OnChange = [&](T2DEnvelopeDots*) { ++changes; };
  C.UnpinSelected();
  EXPECT_EQ(changes, 1);
  for (int i = 0; i < 8; ++i) {
    // The centre ring and the rim hold the shape of a circular lattice, so they keep their pins
    // even when selected; ring 1 is released.
    EXPECT_EQ(C.Dots[i][0].Pinned, 1);
    EXPECT_EQ(C.Dots[i][3].Pinned, 1);
    EXPECT_EQ(C.Dots[i][1].Pinned, 0);
  }
}

TEST(Envelope2DStart, ResetBlendAndIsAtStart) {
  T2DEnvelopeDots L;
  InitRect(L, 3, 3);
  EXPECT_TRUE(L.IsAtStart());
  L.Dots[1][1].X = 101;
  L.Dots[1][1].Z = 10;
  EXPECT_FALSE(L.IsAtStart());
  L.BlendTowardStart(true, false, 0.5f);
  EXPECT_EQ(L.Dots[1][1].X, 50);  // 50.5 rounds to even
  EXPECT_EQ(L.Dots[1][1].Z, 5);
  // With the second flag true only Z moves: X stays at 50 although a factor of 1 would carry it
  // all the way, while Z goes from 5 to 0.
  L.BlendTowardStart(true, true, 1.0f);
  EXPECT_EQ(L.Dots[1][1].X, 50);
  EXPECT_EQ(L.Dots[1][1].Z, 0);
  L.Dots[1][1].Pinned = 1;
  L.Dots[1][1].Selected = 1;
  // Resetting restores the position and also drops the pin that was set on this inner dot.
  L.ResetSelected(false, false);
  EXPECT_EQ(L.Dots[1][1].X, 0);
  EXPECT_EQ(L.Dots[1][1].Pinned, 0);
  L.Dots[2][2].X += 1;
  EXPECT_TRUE(L.IsAtStart());  // one unit is still the start
}

TEST(Envelope2DStart, ResetSelectedCentreSpreadsOverTheCentreRing) {
  T2DEnvelopeDots C;
  InitCirc(C, 6, 3);
  // All six copies of the centre are displaced but only one is selected. Resetting just that one
  // would tear the centre apart, so the reset has to reach the whole ring.
  for (int i = 0; i < 6; ++i) C.Dots[i][0].X = 40;
  C.Dots[2][0].Selected = 1;
  C.ResetSelected(false, true);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(C.Dots[i][0].X, 0) << i;
}

TEST(Envelope2DBlend, BlendWithMixesAndRefusesOtherSizes) {
  ResetShowMessageState();
  ScopedRecordingSink sink;
  T2DEnvelopeDots a, b, c;
  InitRect(a, 9, 9);
  InitRect(b, 9, 9);
  InitRect(c, 12, 9);
  b.Dots[3][3].X = 500;
  b.Dots[3][3].Pinned = 1;
  a.BlendWith(b, 0.5f);
  EXPECT_EQ(a.Dots[3][3].X, 125);  // half way between -250 and 500
  // A pin cannot be half set: at a factor of 0.5 the pin of the other lattice is taken over.
  EXPECT_EQ(a.Dots[3][3].Pinned, 1);
  const int32_t before = a.Dots[0][0].X;
  // The column counts differ, 9 against 12, so the call must report the mismatch and leave the
  // lattice as it was.
  a.BlendWith(c, 0.5f);
  EXPECT_EQ(a.Dots[0][0].X, before);
  ASSERT_FALSE(sink->Texts().empty());
  EXPECT_NE(sink->Texts().back().find("Error in T2DEnvelopeDots.BlendWith: Grid sizes are different"),
            std::string::npos);
  ResetShowMessageState();
}

TEST(Envelope2DMeasures, NeighbourDistancesAndMeans) {
  T2DEnvelopeDots L;
  InitRect(L, 3, 2);
  // Three columns are 1000 apart and two rows 2000 apart, which gives the smallest and largest
  // distances.
  EXPECT_EQ(L.MaxNeighbourDistance(), 2000);
  EXPECT_EQ(L.MinNeighbourDistance(), 1000);
  L.Dots[1][0].Enabled = 0;
  L.Dots[2][0].X = 1100;
  // The disabled dot counts neither in the sum nor in the divisor: 100 / 5 = 20.
  EXPECT_EQ(L.MeanX(), (-1000 + 1100 - 1000 + 0 + 1000) / 5);
  for (auto& c : L.Dots)
    for (auto& d : c) d.Enabled = 0;
  // With no enabled dot there is nothing to divide by, and the measures return 0.
  EXPECT_EQ(L.MinNeighbourDistance(), 0);
  EXPECT_EQ(L.MeanY(), 0);
}

TEST(Envelope2DShape, AnglesMoveTheShorterWay) {
  T2DEnvelopeDots L;
  InitRect(L, 1, 1);
  // Halfway between 170 and -170 degrees the short way is 180, which points down to (0, -1000). A
  // plain average of the two numbers would give 0 and the opposite point.
  const double a = 170 * kPi / 180, b = -170 * kPi / 180;
  L.Dots[0][0].X = static_cast<int32_t>(std::lround(std::sin(a) * 1000));
  L.Dots[0][0].Y = static_cast<int32_t>(std::lround(std::cos(a) * 1000));
  L.StartDots[0][0].X = static_cast<int32_t>(std::lround(std::sin(b) * 1000));
  L.StartDots[0][0].Y = static_cast<int32_t>(std::lround(std::cos(b) * 1000));
  L.BlendAnglesTowardStart(false, 0.5f);
  EXPECT_EQ(P(L, 0, 0), std::make_pair(0, -1000));
  EXPECT_TRUE(L.Changed);

  // Restoring the start angles keeps the radius; the radius keeps the angle.
  T2DEnvelopeDots R;
  InitRect(R, 1, 1);
  R.StartDots[0][0].X = 0;
  R.StartDots[0][0].Y = 500;
  R.Dots[0][0].X = 300;
  R.Dots[0][0].Y = 0;
  // The dot lies at angle 90 with radius 300 and its start at angle 0 with radius 500. Taking only
  // the start angle gives (0, 300); taking only the start radius gives (500, 0).
  R.RestoreStartAngles(false);
  EXPECT_EQ(P(R, 0, 0), std::make_pair(0, 300));
  R.Dots[0][0].X = 300;
  R.Dots[0][0].Y = 0;
  R.RestoreStartRadii(false);
  EXPECT_EQ(P(R, 0, 0), std::make_pair(500, 0));
}

TEST(Envelope2DShape, UncrossAndRotate) {
  T2DEnvelopeDots L;
  InitRect(L, 2, 2);
  L.StartDots[0][0].X = 0;
  L.StartDots[1][0].X = 250;
  L.Dots[0][0].X = 100;
  L.Dots[1][0].X = 60;
  // The start order is 0 before 250, but the dots now stand at 100 and 60. Crossed neighbours meet
  // at their mean, (100 + 60) / 2 = 80.
  L.UncrossDots();
  EXPECT_EQ(L.Dots[0][0].X, 80);
  EXPECT_EQ(L.Dots[1][0].X, 80);
  T2DEnvelopeDots R;
  InitRect(R, 2, 2);
  // With Y pointing up this turns counterclockwise, the opposite sense to the angle of a single
  // dot, which grows from positive Y towards positive X.
  R.RotateAround(0, 0, static_cast<float>(kPi / 2));
  EXPECT_EQ(P(R, 1, 0), std::make_pair(1000, 1000));  // (1000, -1000) turned a quarter
}

TEST(Envelope2DShape, StretchRowGuardsAShortSpoke) {
  T2DEnvelopeDots C;
  InitCirc(C, 6, 5);
  // The first argument picks a spoke, that is the column index of Dots, despite the word row in
  // the name.
  C.StretchRow(1, 2.0f);
  EXPECT_EQ(C.Dots[1][2].Pinned, 1);
  C.DistributeRow(2, 80, 0.5f);
  // The rim dot of the spoke receives the full height of 80.
  EXPECT_EQ(C.Dots[2][4].Z, 80);
  T2DEnvelopeDots one;
  InitCirc(one, 6, 1);
  one.StretchRow(0, 2.0f);  // no rim to stretch towards: nothing happens
  EXPECT_EQ(one.Dots[0][0].X, 0);
}

TEST(Envelope2DSmooth, SmoothXMovesOnlyNegativeInnerColumns) {
  T2DEnvelopeDots L;
  InitRect(L, 9, 9);
  // Only X smoothing is switched on. Columns 1 to 3 move by two units, for example -750 to -748,
  // while dots starting at zero or to the right stay put and Y is untouched.
  L.Smooth(true, false, false, false, false, false);
  for (int i = 0; i < 9; ++i)
    for (int j = 1; j < 8; ++j) {
      const int32_t start = L.StartDots[i][j].X;
      if (start >= 0) {
        EXPECT_EQ(L.Dots[i][j].X, start) << i << "," << j;
      } else if (i >= 1 && i <= 3) {
        EXPECT_EQ(L.Dots[i][j].X, start + 2) << i << "," << j;
      }
      EXPECT_EQ(L.Dots[i][j].Y, L.StartDots[i][j].Y);
    }
}

TEST(Envelope2DSmooth, OnlySelectedWithNothingSelectedChangesNothing) {
  T2DEnvelopeDots L;
  InitRect(L, 9, 9);
  L.Dots[4][4].X = 300;
  T2DEnvelopeDots before;
  before.Assign(L);
  // The last argument limits smoothing to selected dots. None is selected, so even the dot
  // displaced to 300, which smoothing would otherwise even out, has to stay.
  L.Smooth(true, true, true, false, false, true);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) EXPECT_EQ(P(L, i, j), P(before, i, j));
}

TEST(Envelope2DSmooth, CircularEdgesKeepTheRimRound) {
  T2DEnvelopeDots C;
  InitCirc(C, 8, 3);
  C.SmoothEdges(true, true, false, false);
  // A rim dot loses about one unit of radius: 1000 becomes 999, and 707 becomes 706 on both axes.
  // The latter has a radius of about 998.4, inside the tolerance of 2.5 used below.
  EXPECT_EQ(P(C, 2, 2), std::make_pair(999, 0));
  EXPECT_EQ(P(C, 1, 2), std::make_pair(706, 706));
  for (int i = 0; i < 8; ++i) {
    const double r = std::hypot(C.Dots[i][2].X, C.Dots[i][2].Y);
    EXPECT_NEAR(r, 1000, 2.5) << i;
  }
}

TEST(Envelope2DSmooth, RelaxStretchedSmoothsLongEdgesAndMergesTheCentre) {
  T2DEnvelopeDots C;
  InitCirc(C, 6, 3);
  C.Dots[0][0].X = 60;
  C.RelaxStretched(100000);  // no edge that long: only the centre is merged
  // One copy at 60 and five at 0 average to 60 / 6 = 10, and each copy takes that value.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(C.Dots[i][0].X, 10);
  T2DEnvelopeDots L;
  InitRect(L, 3, 3);
  // The gap to the left neighbour grows from 1000 to 1900, above the limit of 1200, so this dot
  // has to be drawn back.
  L.Dots[1][1].X = 900;
  L.RelaxStretched(1200);
  EXPECT_LT(L.Dots[1][1].X, 900);
}

TEST(Envelope2DPull, WeightFallsOffWithDistance) {
  T2DEnvelopeDots L;
  InitRect(L, 3, 1, 300);
  // Dots at -300, 0, 300 on the row y = 0.
  L.PullInPushOut(false, true, 0, 0, 1.0f, true, true, false);
  EXPECT_EQ(L.Dots[1][0].X, 0);
  // The pull weight is exp(-3 * (d / 300)^2). At distance 300 it is exp(-3), about 0.05, so the
  // dot moves from -300 to about -285. At distance 100 it is exp(-1/3), about 0.72, which the
  // second lattice below checks.
  EXPECT_EQ(L.Dots[0][0].X, static_cast<int32_t>(std::nearbyint(-300 * (1 - std::exp(-3.0)))));
  // A dot that was pulled is pinned, so later interpolation does not undo the edit.
  EXPECT_EQ(L.Dots[0][0].Pinned, 1);

  T2DEnvelopeDots M;
  InitRect(M, 3, 1, 300);
  M.Dots[1][0].X = 100;
  M.PullInPushOut(false, true, 100, 0, 1.0f, true, true, false);
  EXPECT_EQ(M.Dots[1][0].X, 100);  // already on the target
  M.PullInPushOut(false, true, 200, 0, 1.0f, true, true, false);
  EXPECT_NEAR(M.Dots[1][0].X, 200 - 100 * (1 - std::exp(-1.0 / 3)), 1);
  EXPECT_TRUE(M.Changed);
}

TEST(Envelope2DResize, SameSizeDoesNothing) {
  T2DEnvelopeDots L;
  InitRect(L, 9, 9);
  L.Dots[2][2].X = 7;
  // An equal size returns before the other arguments are looked at, so neither the circular flag
  // nor the bound of 500 takes effect.
  L.Resize(9, 9, true, 500);
  EXPECT_FALSE(L.Circular);
  EXPECT_EQ(L.MaxX, 1000);
  EXPECT_EQ(L.Dots[2][2].X, 7);
}

TEST(Envelope2DResize, NineToThirteenKeepsTheDisplacementField) {
  T2DEnvelopeDots L;
  InitRect(L, 9, 9);
  L.Dots[3][5].Pinned = 1;
  L.Dots[3][5].X += 120;
  L.Dots[3][5].Y -= 60;
  L.Dots[3][5].Z = 40;
  // Spreads the displacement of the one pinned inner dot over its free neighbours, giving a smooth
  // field to carry over to the new size.
  L.InterpolateUntouchedDots();
  T2DEnvelopeDots old;
  old.Assign(L);
  // Interpolation overwrites the coordinates passed to it; taking them by value keeps the caller's
  // variables intact.
  auto oldField = [&](float x, float y) {
    float z;
    old.Interpolation(x, y, z);
    return std::make_pair(x, y);
  };
  // While every dot stays pinned, each new dot lands where the old lattice
  // carried its regular position (to the rounding of the dot coordinates).
  L.PinAll();
  L.Resize(13, 13, false, 0);
  ASSERT_EQ(L.Cols, 13);
  EXPECT_TRUE(L.PinAllMode);
  for (int i = 0; i < 13; ++i)
    for (int j = 0; j < 13; ++j) {
      const auto [x, y] = oldField(static_cast<float>(L.StartDots[i][j].X), static_cast<float>(L.StartDots[i][j].Y));
      // Dot coordinates are whole numbers, so half a unit is the most that rounding alone can
      // cost.
      EXPECT_NEAR(L.Dots[i][j].X, x, 0.5) << i << "," << j;
      EXPECT_NEAR(L.Dots[i][j].Y, y, 0.5) << i << "," << j;
    }
  // Then the old dots that the new lattice shares (every other one) map as before.
  for (int i = 0; i < 9; i += 2)
    for (int j = 0; j < 9; j += 2) {
      const float sx = static_cast<float>(old.StartDots[i][j].X), sy = static_cast<float>(old.StartDots[i][j].Y);
      const auto [ox, oy] = oldField(sx, sy);
      float nx = sx, ny = sy, nz;
      L.Interpolation(nx, ny, nz);
      EXPECT_NEAR(nx, ox, 1.0) << i << "," << j;
      EXPECT_NEAR(ny, oy, 1.0) << i << "," << j;
    }
}

TEST(Envelope2DResize, ReleasingPinsKeepsAnEvenFieldAtEveryOldDot) {
  // A field that is the same affine map everywhere is reproduced by the
  // interpolation, so releasing the pins changes nothing at the old dots.
  T2DEnvelopeDots L;
  InitRect(L, 9, 9);
  // Example: (1000, -1000) becomes (900 - 50 + 30, -900 - 40) = (880, -940). Integer division
  // drops a half in y / 20 for odd multiples of 250, so the field is affine only to within that,
  // and the checks below allow one unit.
  for (auto& c : L.Dots)
    for (auto& d : c) {
      const int32_t x = d.X, y = d.Y;
      d.X = x * 9 / 10 + y / 20 + 30;
      d.Y = y * 9 / 10 - 40;
      d.Pinned = 1;
    }
  T2DEnvelopeDots old;
  old.Assign(L);
  // Pins were set dot by dot, not through PinAll, so this resize is free to release them; the loop
  // at the end finds none left outside the corners.
  L.Resize(13, 13, false, 0);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) {
      const float sx = static_cast<float>(old.StartDots[i][j].X), sy = static_cast<float>(old.StartDots[i][j].Y);
      float ox = sx, oy = sy, oz, nx = sx, ny = sy, nz;
      old.Interpolation(ox, oy, oz);
      L.Interpolation(nx, ny, nz);
      EXPECT_NEAR(nx, ox, 1.0) << i << "," << j;
      EXPECT_NEAR(ny, oy, 1.0) << i << "," << j;
    }
  int pinned = 0;
  for (int i = 0; i < 13; ++i)
    for (int j = 0; j < 13; ++j) pinned += (L.Dots[i][j].Pinned && !L.IsCorner(i, j)) ? 1 : 0;
  EXPECT_EQ(pinned, 0);
}

TEST(Envelope2DRandom, CornersSlideAlongTheirEdges) {
  T2DEnvelopeDots L;
  InitRect(L, 5, 5);
  // Draws for RandomInt(2a): 0.75 -> d = +a/2, 0.25 -> d = -a/2.
  ScriptedRandom rnd({0.75, 0.25, 0.75, 0.25});
  // With a = 100 the draws 0.75 and 0.25 give 150 and 50 out of 200, so d is +50 or -50. Each
  // corner ends 50 units inwards along its horizontal edge, and its Y does not change.
  L.RandomizeCorners(100, false);
  EXPECT_EQ(P(L, 0, 4), std::make_pair(-950, 1000));
  EXPECT_EQ(P(L, 4, 0), std::make_pair(950, -1000));
  EXPECT_EQ(P(L, 4, 4), std::make_pair(950, 1000));
  EXPECT_EQ(P(L, 0, 0), std::make_pair(-950, -1000));
}

TEST(Envelope2DRandom, JitterStaysInsideTheBounds) {
  T2DEnvelopeDots L;
  InitRect(L, 7, 7);
  RandomSeed(1234);
  int changes = 0;
  L.OnChange = [&](T2DEnvelopeDots*) { ++changes; };
  // Edge dots already lie on the bounds, so a random shift could carry them outside; results have
  // to be held within -1000 to 1000. The whole pass raises a single event.
  L.RandomJitter(500, 400);
  EXPECT_EQ(changes, 1);
  for (const auto& c : L.Dots)
    for (const auto& d : c) {
      EXPECT_GE(d.X, -1000);
      EXPECT_LE(d.X, 1000);
      EXPECT_GE(d.Y, -1000);
      EXPECT_LE(d.Y, 1000);
    }
}

TEST(Envelope2DRandom, DegenerateLatticesAreLeftAlone) {
  T2DEnvelopeDots L;
  // One dot has no distinct corners, edges or neighbours to work with. It sits at the middle of
  // the bounds and must remain there through all three calls.
  InitRect(L, 1, 1);
  RandomSeed(7);
  L.RandomizeCornerRegions(100, false);
  L.RandomizeEndDots();
  L.RandomJitter(10, 0);  // no spread: positions stay
  EXPECT_EQ(P(L, 0, 0), std::make_pair(0, 0));
}

TEST(Envelope2DRandom, OuterAnglesAreTurnedToChosenDirections) {
  T2DEnvelopeDots C;
  InitCirc(C, 8, 3);
  ScriptedRandom rnd({0.0, 0.0});  // n = 2 angles: 0 and pi
  C.RandomizeOuterAngles();
  for (int i = 0; i < 8; ++i) {
    const TDotPoint& d = C.Dots[i][2];
    // Both chosen directions lie on the Y axis, so each rim dot ends at X = 0 with its radius of
    // 1000 kept, either up or down.
    EXPECT_EQ(d.X, 0) << i;
    EXPECT_EQ(std::abs(d.Y), 1000) << i;
  }
}
