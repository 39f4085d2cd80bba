// The operations that reshape a TEnvelopeDots curve as a whole: resampling
// and merging, mirroring, cleaning up, thinning, smoothing, shaping, random
// and band curves, proportional dragging and drawing.

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "lut/EnvelopeDots.h"
#include "base/RandomGenerator.h"
#include "base/StreamBytes.h"

namespace {

// Assigns the three evaluation settings before CopyFrom, so the copy already has them when the
// points arrive. The result of CopyFrom is not passed on. The caller owns the copy and can
// evaluate it with WorkValue while the source is being rewritten.
std::unique_ptr<TEnvelopeDots> CopyOf(const TEnvelopeDots& source) {
  auto copy = std::make_unique<TEnvelopeDots>();
  copy->Bipolar = source.Bipolar;
  copy->SplineMode = source.SplineMode;
  copy->AmplitudeReduction = source.AmplitudeReduction;
  copy->CopyFrom(&source);
  return copy;
}

}  // namespace

// ---------------------------------------------------------------------------
// Resampling and combining

void TEnvelopeDots::Subdivide(int32_t Step) {
  // The scope also covers the early return. With AddPoint and Recalc nested inside it, readers get
  // one new curve at the end instead of one for each inserted point.
  const TEditScope edit(*this);
  if (Step < 1 || FCount < 2) return;
  // The new points sample the curve as it was when the call began.
  auto original = CopyOf(*this);
  for (int32_t seg = 0; seg + 1 < original->Count(); ++seg) {
    const int32_t left = original->Point(seg).X;
    const int32_t gap = original->Point(seg + 1).X - left;
    if (gap <= Step) continue;
    // K is rounded down, so the new spacing is never below Step. A gap of 1000 with Step 300 gives
    // K = 3 and points at offsets 333 and 666. A gap below twice Step gives K = 1 and gets no new
    // point.
    const int32_t K = gap / Step;
    for (int32_t M = 1; M <= K - 1; ++M) {
      const int32_t x = left + static_cast<int32_t>(static_cast<int64_t>(gap) * M / K);
      // AddPoint shifts the indexes of this curve, so the loop counts segments on the copy, whose
      // indexes stay put.
      AddPoint(x, original->WorkValue(x), 100);
    }
  }
  Recalc();
}

// Rebuilds this curve from the X of all three sources, each with the mean of the three curves at
// that X. The mean is an integer division that drops the fraction: 100, 200 and 301 give 601 / 3 =
// 200.
void TEnvelopeDots::MergeFrom3(const TEnvelopeDots& A, const TEnvelopeDots& B, const TEnvelopeDots& C) {
  const TEditScope edit(*this);
  // Work from copies so that one of the sources may be this curve itself.
  auto a = CopyOf(A), b = CopyOf(B), c = CopyOf(C);
  // This has to come after the copies are made, because emptying this curve also empties any
  // source that is the same object.
  FCount = 0;
  for (TEnvelopeDots* src : {a.get(), b.get(), c.get()}) {
    for (int32_t i = 0; i < src->Count(); ++i) {
      const int32_t x = src->Point(i).X;
      const int32_t sum = a->WorkValue(x) + b->WorkValue(x) + c->WorkValue(x);
      AddPoint(x, sum / 3, 100);
    }
  }
  Changed();
}

// Feeds this curve's output into Other: each Y is rescaled from 0..32767 to an X in 0..16384 and
// replaced by Other's value there. A Y of 16384 becomes X 8192. Only the existing points are
// mapped, so between them the result is this curve's own interpolation, not the exact composition.
// GetValue reads Other's published tables, so an edit still open on Other is not seen.
void TEnvelopeDots::Compose(const TEnvelopeDots& Other) {
  const TEditScope edit(*this);
  std::unique_ptr<TEnvelopeDots> self;
  const TEnvelopeDots* other = &Other;
  if (other == this) {
    // When the curve is composed with itself, the lookups go to a copy that does not change while
    // the Y are overwritten here.
    self = CopyOf(*this);
    other = self.get();
  }
  for (int32_t i = 0; i < FCount; ++i)
    Point(i).Y = other->GetValue(RoundHalfEven<int32_t>(Point(i).Y / 32767.0 * 16384.0));
  Recalc();
}

// Mirrors the curve on its diagonal by exchanging the scaled coordinates of each point: (8192,
// 32767) becomes (16384, 16383), fractions being dropped.
void TEnvelopeDots::SwapXY() {
  const TEditScope edit(*this);
  for (int32_t i = 0; i < FCount; ++i) {
    const int32_t x = Point(i).X, y = Point(i).Y;
    Point(i).X = static_cast<int32_t>(static_cast<int64_t>(y) * 16384 / 32767);
    Point(i).Y = static_cast<int32_t>(static_cast<int64_t>(x) * 32767 / 16384);
  }
  // The new X are the old Y, so a falling or flat stretch now has falling or equal X. The points
  // must be put back in rising order before the curve is evaluated.
  SortAndFix();
  Changed();
  RepaintBox();
}

void TEnvelopeDots::InvertY() {
  const TEditScope edit(*this);
  for (int32_t i = 0; i < FCount; ++i) Point(i).Y = MaxY - Point(i).Y;
  // X is untouched, so the point order still holds and recomputing is enough; SortAndFix is not
  // needed here.
  Recalc();
  RepaintBox();
}

// F is the share of the curve that is kept: 1 leaves the points as they are, 0 puts them on the
// diagonal. BlendToDiagonal counts F the other way round.
void TEnvelopeDots::BlendWithDiagonal(float F) {
  const TEditScope edit(*this);
  for (int32_t i = 0; i < FCount; ++i)
    Point(i).Y =
        RoundHalfEven<int32_t>(static_cast<double>(F) * Point(i).Y + (1.0 - F) * (Point(i).X / 16384.0 * 32767.0));
  Recalc();
}

// F is the share of the diagonal: 0 leaves the points as they are. With F = 0.25, a point at X
// 8192 and Y 10000 becomes 7500 + 0.25 * 16384 = 11596.
void TEnvelopeDots::BlendToDiagonal(float F) {
  const TEditScope edit(*this);
  for (int32_t i = 0; i < FCount; ++i)
    Point(i).Y =
        RoundHalfEven<int32_t>((1.0 - F) * Point(i).Y + static_cast<double>(F) * (Point(i).X * 32768.0 / 16384.0));
  Recalc();
  RepaintBox();
}

// ---------------------------------------------------------------------------
// Cleaning up

void TEnvelopeDots::SortAndFix() {
  const TEditScope edit(*this);
  // Runs from the end so that a deletion does not shift the pairs still to be visited, and a run
  // of equal X collapses step by step into its first point.
  for (int32_t i = FCount - 1; i >= 1; --i) {
    if (Point(i).X == Point(i - 1).X) {
      Point(i - 1).Y = (Point(i - 1).Y + Point(i).Y) / 2;
      DeletePoint(i);
    }
  }
  bool anyChange = false;
  for (int32_t pass = 0; pass < 1001; ++pass) {
    bool changed = false;
    for (int32_t k = 0; k <= FCount - 2; ++k) {
      if (Point(k).X >= Point(k + 1).X) {
        const int32_t xk = Point(k).X, xk1 = Point(k + 1).X;
        // The two X change places and move one further apart, so that equal values separate as
        // well: 500, 300 becomes 299, 501. The Y stay where they are. One pass only moves values
        // past their neighbours, hence the repeated passes with a limit.
        Point(k + 1).X = xk + 1;
        Point(k).X = xk1 - 1;
        changed = true;
      }
    }
    if (!changed) break;
    anyChange = true;
  }
  for (int32_t i = FCount - 1; i >= 1; --i) {
    if (i < FCount && Point(i).X - Point(i - 1).X < 10) {
      // A joined point takes the middle of both, and is then itself compared with the point before
      // it.
      Point(i - 1).X = (Point(i - 1).X + Point(i).X) / 2;
      Point(i - 1).Y = (Point(i - 1).Y + Point(i).Y) / 2;
      DeletePoint(i);
    }
  }
  for (int32_t pass = 0; pass < 1001; ++pass) {
    bool changed = false;
    for (int32_t m = 1; m <= FCount - 2; ++m) {
      if (std::abs(Point(m).X - Point(m + 1).X) < 10 || std::abs(Point(m).X - Point(m - 1).X) < 10) {
        // Centres a crowded inner point among its neighbours; the first and last point do not
        // move. Comparing nx with the old X lets the passes end once the integer mean settles.
        const int32_t nx = (Point(m - 1).X + Point(m).X + Point(m + 1).X) / 3;
        if (nx != Point(m).X) {
          Point(m).X = nx;
          changed = true;
        }
      }
    }
    if (!changed) break;
    anyChange = true;
  }
  Changed();
  // Only moved X call for smoothing. A curve that merely had points joined keeps its shape.
  if (anyChange) SmoothXY();
}

// Weights each inner point 10 to 1 against each neighbour: X 0, 600, 2400 moves the middle one to
// 8400 / 12 = 700. It works in place from left to right, so the left neighbour is already smoothed
// when it is read. The end points stay fixed.
void TEnvelopeDots::SmoothXY() {
  const TEditScope edit(*this);
  try {
    for (int32_t i = 1; i <= FCount - 2; ++i) {
      int32_t x = (Point(i - 1).X + 10 * Point(i).X + Point(i + 1).X) / 12;
      // Keeps the point between its neighbours when their X are not in order; the mean alone
      // ensures that only for ordered points.
      if (x > Point(i + 1).X) x = Point(i + 1).X - 1;
      if (x < Point(i - 1).X) x = Point(i - 1).X + 1;
      Point(i).X = x;
      Point(i).Y = (Point(i - 1).Y + 10 * Point(i).Y + Point(i + 1).Y) / 12;
    }
    Recalc();
    RepaintBox();
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TEnvelopeDots.SmoothXY");
  }
}

void TEnvelopeDots::EnsureEndPoints() {
  const TEditScope edit(*this);
  if (FCount <= 0) return;
  // The point array holds MaxPoints and the spline's ghost points beyond
  // them: a full curve is told about rather than written past its end.
  if (Point(0).X != 0) {
    if (FCount >= MaxPoints) {
      ShowMessageProc("TEnvelopeDots.EnsureEndPoints: no room for a point at X 0, the curve holds 131 points");
    } else {
      // Copies from the back so that no entry is overwritten before it has moved. Entry 0 keeps
      // its old content, so the new first point inherits its Y and Attr and only needs X 0.
      for (int32_t j = FCount; j > 0; --j) Point(j) = Point(j - 1);
      ++FCount;
      Point(0).X = 0;
      Changed();
    }
  }
  if (Point(FCount - 1).X != MaxX) {
    // The room is checked again because the point at X 0 may have taken the last free place: a
    // curve of 130 points lacking both ends gets the first and a message about the second.
    if (FCount >= MaxPoints) {
      ShowMessageProc("TEnvelopeDots.EnsureEndPoints: no room for a point at X 16384, the curve holds 131 points");
    } else {
      Point(FCount) = Point(FCount - 1);
      Point(FCount).X = MaxX;
      ++FCount;
      Changed();
    }
  }
  RepaintBox();
}

// Shortens a run of points at or below 0 at the start, and one at 32767 or above at the end, to
// the innermost point of the run. Y of 0, 0, 0, 5000 keeps the third point and the rest, so the
// curve still leaves the limit at the same X. At least two points remain.
void TEnvelopeDots::TrimClippedEnds() {
  const TEditScope edit(*this);
  while (FCount > 2 && Point(0).Y <= 0 && Point(1).Y <= 0) DeletePoint(0);
  while (FCount > 2 && Point(FCount - 1).Y > 32766 && Point(FCount - 2).Y > 32766) DeletePoint(FCount - 1);
}

// Mends the first gap that is too small, then searches again from the start, since each deletion
// makes new neighbours.
void TEnvelopeDots::SpacePoints(int32_t MinGap) {
  const TEditScope edit(*this);
  for (int32_t pass = 0; pass < 1001; ++pass) {
    int32_t j = -1;
    for (int32_t k = 0; k <= FCount - 2; ++k) {
      if (Point(k + 1).X - Point(k).X < MinGap) {
        j = k;
        break;
      }
    }
    if (j < 0) break;
    if (FCount <= 2) {
      // With two points left, deleting would destroy the curve, so the right one is pushed away
      // instead.
      Point(j + 1).X += MinGap;
      Changed();
    } else if (Point(j).X < 8192 && j < FCount - 2) {
      DeletePoint(j + 1);
    } else {
      DeletePoint(j);
    }
  }
}

// ---------------------------------------------------------------------------
// Thinning

void TEnvelopeDots::ThinOut() {
  const TEditScope edit(*this);
  auto copy = std::make_unique<TEnvelopeDots>();
  copy->Bipolar = Bipolar;
  if (!copy->CopyFrom(this)) {
    ShowMessageProc("Exception in EnvelopeDots-ThinOut-CopyFrom");
    return;
  }
  for (int32_t i = FCount - 2; i >= 1; --i) {
    const TEnvelopePoint old = Point(i);
    DeletePoint(i);
    const int32_t v = WorkValue(old.X);
    if (std::abs(static_cast<int64_t>(v) - old.Y) < 20) {
      // The copy holds the last accepted state, to which a rejected deletion goes back.
      copy->CopyFrom(this);
    } else {
      CopyFrom(copy.get());
    }
  }
  RepaintBox();
}

// Removes up to N inner points one at a time, each time the one whose loss changes the curve least
// at its own X. Every candidate is really deleted, evaluated and restored from the copy, so the
// cost grows quickly with the number of points.
void TEnvelopeDots::ThinOutCount(int32_t N) {
  const TEditScope edit(*this);
  auto copy = std::make_unique<TEnvelopeDots>();
  copy->Bipolar = Bipolar;
  for (int32_t step = 0; step < N; ++step) {
    if (!copy->CopyFrom(this)) {
      ShowMessageProc("Exception in EnvelopeDots-ThinOutCount-CopyFrom");
      return;
    }
    int32_t best = -1;
    int64_t bestE = 0;
    try {
      for (int32_t i = FCount - 2; i >= 1; --i) {
        const TEnvelopePoint old = copy->Point(i);
        DeletePoint(i);
        const int64_t e = std::abs(static_cast<int64_t>(WorkValue(old.X)) - old.Y);
        CopyFrom(copy.get());
        if (best < 0 || e < bestE) {
          best = i;
          bestE = e;
        }
        // A deviation of 0 or 1 is taken as good enough, and the remaining candidates are not
        // tried.
        if (e < 2) break;
      }
    } catch (const std::exception&) {
      ShowMessageProc("Exception in TEnvelopeDots.ThinOutCount 1");
      return;
    }
    // No candidate means no inner points are left, so the end points are never removed.
    if (best < 0) break;
    DeletePoint(best);
  }
  try {
    RepaintBox();
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TEnvelopeDots.ThinOutCount 2");
  }
}

void TEnvelopeDots::ReduceToCount(int32_t N) {
  const TEditScope edit(*this);
  SpacePoints(128);
  // Points go in pairs, so the result can be one below N: 20 points reduced to 15 pass through 18
  // and 16 and end at 14. The round limit ends the loop when N is below 2, which ThinOutCount
  // cannot reach.
  for (int32_t k = 0; k < 200 && FCount > N; ++k) ThinOutCount(2);
}

// ---------------------------------------------------------------------------
// Shaping

bool TEnvelopeDots::MergeSlopeDips() {
  const TEditScope edit(*this);
  if (!FTablesValid) Recalc();  // the slope after the last point reads the ghost entry
  auto slope = [this](int32_t a) {
    const double dx = static_cast<double>(Point(a + 1).X) - Point(a).X;
    // Two points at the same X get a very steep slope instead of a division by zero.
    return (static_cast<double>(Point(a + 1).Y) - Point(a).Y) / (dx == 0.0 ? 0.00001 : dx);
  };
  bool merged = false;
  for (int32_t i = FCount - 2; i >= 1; --i) {
    if (i > FCount - 2) continue;
    const double p = slope(i - 1), c = slope(i), n = slope(i + 1);
    if (p > c && n > c) {
      Point(i).X = (Point(i).X + Point(i + 1).X) / 2;
      Point(i).Y = (Point(i).Y + Point(i + 1).Y) / 2;
      DeletePoint(i + 1);
      merged = true;
    }
  }
  Recalc();
  RepaintBox();
  return merged;
}

// Looks at four consecutive Y and removes small reversals ahead of a rise. The first and last
// point are never deleted or moved by the loop.
void TEnvelopeDots::RemoveExtremes() {
  const TEditScope edit(*this);
  for (int32_t i = FCount - 3; i >= 1; --i) {
    if (i > FCount - 3) continue;
    const int32_t a = Point(i - 1).Y, b = Point(i).Y, c = Point(i + 1).Y, d = Point(i + 2).Y;
    if (a < b && b > c && c < d) {
      // A peak above the point after the dip is dropped: 10, 50, 30, 40 becomes 10, 30, 40.
      // Otherwise peak and dip are joined halfway: 10, 50, 30, 80 becomes 10, 40, 80.
      if (b > d) {
        DeletePoint(i);
      } else {
        Point(i).X = (Point(i).X + Point(i + 1).X) / 2;
        Point(i).Y = (Point(i).Y + Point(i + 1).Y) / 2;
        DeletePoint(i + 1);
      }
    } else if (a > b && b < c && c < d) {
      DeletePoint(i);
    }
  }
  Recalc();
  RepaintBox();
}

// Moves each Y towards the median of itself and two neighbours on either side, across the period
// boundary; F = 1 takes the median, F = 0 leaves the point. At least 6 points are required, so the
// five are distinct and an index wraps at most once.
void TEnvelopeDots::SmoothCyclic(int32_t Window, float F) {
  const TEditScope edit(*this);
  if (!FCyclic || FCount < 6) return;
  const int32_t n = FCount;
  // All medians are taken from the unsmoothed points, so the result does not depend on where the
  // loop starts.
  std::vector<TEnvelopePoint> copy(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) copy[static_cast<size_t>(i)] = Point(i);
  auto at = [&](int32_t i) -> const TEnvelopePoint& { return copy[static_cast<size_t>(((i % n) + n) % n)]; };
  for (int32_t i = 0; i < n; ++i) {
    // Neighbours taken from across the boundary are shifted by one period to give a true distance.
    // For the first point, a neighbour at X 15000 counts as -1384; with the other at 1500 the span
    // is 2884. Points whose span reaches Window are left alone.
    const int32_t xa = at(i - 2).X - (i - 2 < 0 ? 16384 : 0);
    const int32_t xb = at(i + 2).X + (i + 2 >= n ? 16384 : 0);
    if (xb - xa >= Window) continue;
    std::array<int32_t, 5> ys{at(i - 2).Y, at(i - 1).Y, at(i).Y, at(i + 1).Y, at(i + 2).Y};
    std::nth_element(ys.begin(), ys.begin() + 2, ys.end());
    Point(i).Y = RoundHalfEven<int32_t>(static_cast<double>(F) * ys[2] + (1.0 - F) * at(i).Y);
  }
  Recalc();
}

// Makes the Y rise strictly and then pushes points apart where the interpolated curve still leaves
// their range. Only the middle of each segment is sampled. Mending one pair can disturb the next
// or previous one, so passes repeat until one changes nothing or 201 have run.
void TEnvelopeDots::MakeMonotonous() {
  const TEditScope edit(*this);
  bool reported = false;
  bool changed = true;
  int32_t pass = 0;
  while (changed && pass < 201) {
    ++pass;
    changed = false;
    for (int32_t i = 0; i <= FCount - 2; ++i) {
      if (Point(i).Y >= Point(i + 1).Y) {
        // The pair is set just around its mean: 500, 300 becomes 399, 401. At a mean of 32767 the
        // right point is already at the limit and only the left one gives way.
        const int32_t m = (Point(i).Y + Point(i + 1).Y) / 2;
        Point(i).Y = m - 1;
        if (m < 32767) Point(i + 1).Y = m + 1;
        // Needed before WorkValue below, which must evaluate the Y just written. The open edit
        // scope keeps these intermediate states from readers.
        Changed();
        changed = true;
      }
      const int32_t midX = (Point(i).X + Point(i + 1).X) / 2;
      const int32_t V = WorkValue(midX);
      if (V < Point(i).Y || V > Point(i + 1).Y) {
        if (pass > 100 && !reported) {
          reported = true;
          ShowMessageProc("TEnvelopeDots.MakeMonotonous problem at I=" + std::to_string(i) +
                          ", LeftX=" + std::to_string(Point(i).X) + ", InterX=" + std::to_string(midX) +
                          ", RightX=" + std::to_string(Point(i + 1).X) + ", LeftY=" + std::to_string(Point(i).Y) +
                          ", InterSampleY=" + std::to_string(V) + ", RightY=" + std::to_string(Point(i + 1).Y));
        }
        // Widens the pair by a quarter of the sample's distance from their mean, at least 1 so
        // that each round makes progress. For Y 100 and 200 with a sample of 250 the step is 25,
        // giving 75 and 225.
        const int32_t step = std::max(1, std::abs(V - (Point(i).Y + Point(i + 1).Y) / 2) / 4);
        Point(i).Y = std::max(0, Point(i).Y - step);
        Point(i + 1).Y = std::min(32767, Point(i + 1).Y + step);
        Changed();
        changed = true;
      }
    }
  }
  if (changed) ShowMessageProc("TEnvelopeDots.MakeMonotonous - Iterations>200!");
  Changed();
}

void TEnvelopeDots::ExtendEnds(bool ZeroStart, bool FullEnd, float Scale) {
  const TEditScope edit(*this);
  if (FCount < 2) return;
  if (Point(0).X > 0) {
    // The second point would give no usable slope at the same X, or a level one at the same Y, so
    // it is dropped and the next point sets the direction.
    if (Point(1).X == Point(0).X) DeletePoint(1);
    if (FCount >= 2 && Point(1).Y == Point(0).Y) DeletePoint(1);
    if (FCount >= 2) {
      const double x0 = Point(0).X, y0 = Point(0).Y, y1 = Point(1).Y;
      const double dx = Point(1).X - x0;
      if (dx > 0) {
        // B is where the line through the first two points meets X 0. (1000,5000) and (2000,7000)
        // give B = 3000, and the new point is (0,3000), or (0,0) with ZeroStart.
        const int32_t B = RoundHalfEven<int32_t>(y0 - (y1 - y0) * x0 / dx);
        if (B > 0) {
          AddPoint(0, ZeroStart ? 0 : B, 100);
        } else if (y1 != y0) {
          // The line reaches 0 before X 0, so the new point goes at that crossing, its X
          // multiplied by Scale. (1000,1000) and (2000,4000) cross at 667 for Scale 1. ZeroStart
          // plays no part here.
          AddPoint(RoundHalfEven<int32_t>((x0 - dx * y0 / (y1 - y0)) * Scale), 0, 100);
        }
      }
    }
  }
  if (FCount >= 2 && Point(FCount - 1).X < 16383) {
    if (Point(FCount - 2).X == Point(FCount - 1).X) DeletePoint(FCount - 2);
    int32_t endY = 32767;
    if (!FullEnd) {
      if (FCount >= 2) {
        const TEnvelopePoint& p0 = Point(FCount - 2);
        const TEnvelopePoint& p1 = Point(FCount - 1);
        const double dx = static_cast<double>(p1.X) - p0.X;
        // Continues the last segment to X 16384: (10000,20000) and (12000,22000) give 22000 + 4384
        // = 26384.
        endY = dx != 0.0 ? RoundHalfEven<int32_t>(p1.Y + (static_cast<double>(p1.Y) - p0.Y) / dx * (16384.0 - p1.X))
                         : p1.Y;
      } else {
        endY = Point(FCount - 1).Y;
      }
    }
    AddPoint(16384, endY, 100);
  }
  RepaintBox();
}

// Replaces the points by a plateau from A - 192 to B + 192 with a ramp on each side. A 4000, B
// 5000, Ramp 100 gives X 3708, 3808, 5192, 5292 with Y 0, 32767, 32767, 0. A side that reaches 0
// or 16384 gets no ramp.
void TEnvelopeDots::SetBand(int32_t A, int32_t B, int32_t Ramp) {
  const TEditScope edit(*this);
  int32_t lo = A - 192, hi = B + 192;
  int32_t outside = 0, inside = 32767;
  // When B lies more than 384 below A, the limits cross and the band turns into a notch: A 9000, B
  // 3000 gives 0 between 3192 and 8808 and 32767 outside.
  if (hi < lo) {
    std::swap(lo, hi);
    std::swap(outside, inside);
  }
  lo = std::min(lo, 16384);
  hi = std::min(hi, 16384);
  // A band narrower than 257 is widened by 128 on each side, the right one stopping at 16384:
  // 3692..3808 becomes 3564..3936.
  if (std::abs(lo - hi) < 257) {
    lo -= 128;
    hi = std::min(hi + 128, 16384);
  }
  FCount = 0;
  auto put = [this](int32_t x, int32_t y) { Point(FCount++) = {x, y, 0}; };
  if (lo > 0) put(lo - Ramp, outside);
  put(std::max(lo, 0), inside);
  put(hi, inside);
  if (hi < 16384) put(hi + Ramp, outside);
  Recalc();
  RepaintBox();
}

void TEnvelopeDots::Randomize(int32_t N) {
  const TEditScope edit(*this);
  N = std::max(N, 2);
  if (N > MaxPoints) {
    ShowMessageProc("TEnvelopeDots.Randomize: " + std::to_string(N) + " points cut to 131");
    N = MaxPoints;
  }
  FCount = N;
  for (int32_t i = 0; i < N; ++i) Point(i) = {};
  Point(N - 1) = {16384, 32767, 0};
  // Each end is moved off its corner in one direction only, by up to a tenth of the range: the
  // start either right or up, the end either left or down.
  if (RandomFloat() > 0.5)
    Point(0).X = RoundHalfEven<int32_t>(RandomFloat() * 16384 * 0.1);
  else
    Point(0).Y = RoundHalfEven<int32_t>(RandomFloat() * 32767 * 0.1);
  if (RandomFloat() > 0.5)
    Point(N - 1).X = RoundHalfEven<int32_t>((1 - RandomFloat() * 0.1) * 16384);
  else
    Point(N - 1).Y = RoundHalfEven<int32_t>((1 - RandomFloat() * 0.1) * 32767);
  if (N == 3) {
    // The middle point lands between 20 and 80 percent of the X range, with Y within 5 percent of
    // the diagonal there, so it stays inside the value range without clamping.
    Point(1).X = RoundHalfEven<int32_t>(((RandomFloat() - 0.5) * 0.6 + 0.5) * 16384);
    Point(1).Y = RoundHalfEven<int32_t>(((RandomFloat() - 0.5) * 0.1 + Point(1).X / 16384.0) * 32767);
  }
  Recalc();
  RepaintBox();
}

// S is the curve before point A was moved, with the same number of points; otherwise nothing
// happens. Everything is computed from S rather than from the current points, so repeated calls
// during one drag do not add up.
void TEnvelopeDots::StretchAroundPoint(const TEnvelopeDots& S, int32_t A) {
  const TEditScope edit(*this);
  if (A < 0 || A >= FCount || S.Count() != FCount) return;
  const int64_t sx0 = S.Point(0).X, sxa = S.Point(A).X, sya = S.Point(A).Y;
  const int64_t sxl = S.Point(FCount - 1).X;
  const int64_t xa = Point(A).X, ya = Point(A).Y;
  const int64_t leftDen = std::max<int64_t>(30, sxa - sx0);
  // Scales the X left of A so that the first point stays: with S at 0, 4000, 8000 and the last of
  // these moved to 6000, the middle one goes to 3000.
  for (int32_t j = 0; j < A; ++j) Point(j).X = static_cast<int32_t>(sx0 + (S.Point(j).X - sx0) * (xa - sx0) / leftDen);
  // Runs after the X are final, since the share of A's vertical move depends on them: a move of
  // 800 gives the point now at 3000 a shift of 800 * 3000 / 8000 = 300, and the first point none.
  // The divisor of at least 30 limits the effect when A started close to the first point.
  for (int32_t j = 0; j < A; ++j)
    Point(j).Y = static_cast<int32_t>((ya - sya) * (Point(j).X - Point(0).X) / leftDen + S.Point(j).Y);
  const int64_t rightDenX = std::max<int64_t>(1, sxl - sxa);
  const int64_t rightDenY = std::max<int64_t>(30, sxl - sxa);
  // The same towards the other end: the last point stays and the shift fades to 0 there. The
  // divisor of at least 1 only prevents a division by zero.
  for (int32_t k = A + 1; k < FCount; ++k)
    Point(k).X = static_cast<int32_t>(sxl - (sxl - S.Point(k).X) * (sxl - xa) / rightDenX);
  const int64_t xl = Point(FCount - 1).X;
  for (int32_t k = A + 1; k < FCount; ++k)
    Point(k).Y = static_cast<int32_t>((ya - sya) * (xl - Point(k).X) / rightDenY + S.Point(k).Y);
  const int32_t floor = Bipolar ? -32767 : 0;
  for (int32_t i = 0; i < FCount; ++i)
    if (Point(i).Y < floor) Point(i).Y = floor;
  Changed();
}

// ---------------------------------------------------------------------------
// Drawing

void TEnvelopeDots::Paint(TEnvelopeCanvas& Canvas, int32_t Left, bool BoldLines, bool NotCurrent, bool ShowSelection,
                          int32_t Row0, int32_t Height, int32_t YRange, int32_t Width) {
  // Both values are divisors below.
  if (Width <= 0 || YRange == 0) return;
  auto px = [&](double x) { return Left + static_cast<int32_t>(Width * x / 16384.0); };
  auto py = [&](double v) { return Row0 - static_cast<int32_t>(Height * v / YRange); };
  Canvas.SetPen(LineColor, (BoldLines && !NotCurrent) ? 2 : 1, NotCurrent);
  // A spline or cyclic curve is evaluated once per pixel column, both edges included; at Width
  // 512, column 100 samples X 3200. Straight lines need only the points themselves, followed by a
  // level line from the last point to the right edge.
  if (SplineMode != 0 || FCyclic) {
    for (int32_t col = 0; col <= Width; ++col) {
      const int32_t x = static_cast<int32_t>(static_cast<int64_t>(col) * 16384 / Width);
      const int32_t y = py(WorkValue(x)) + 1;
      if (col == 0)
        Canvas.MoveTo(Left + col, y);
      else
        Canvas.LineTo(Left + col, y);
    }
  } else if (FCount > 0) {
    Canvas.MoveTo(px(Point(0).X), py(Point(0).Y) + 1);
    for (int32_t i = 1; i < FCount; ++i) Canvas.LineTo(px(Point(i).X), py(Point(i).Y) + 1);
    Canvas.LineTo(Left + Width, py(Point(FCount - 1).Y) + 1);
  }
  const int32_t dotColor = NotCurrent ? LineColor : 0xFFFFFF;
  // Drawn after the line so that the dots lie on top of it, with the same one-row offset.
  for (int32_t i = 0; i < FCount; ++i) Canvas.FillCircle(px(Point(i).X), py(Point(i).Y) + 1, 3, dotColor);
  // SelectedIndex is checked against the present count, so an index of -1 or one past the end
  // draws no marker.
  if (ShowSelection && SelectedIndex >= 0 && SelectedIndex < FCount) {
    const int32_t sx = px(Point(SelectedIndex).X), sy = py(Point(SelectedIndex).Y) + 1;
    Canvas.SetPen(0x909090, 1, true);
    Canvas.MoveTo(sx, Row0 - Height);
    Canvas.LineTo(sx, Row0);
    Canvas.FrameRect(sx - 4, sy - 4, sx + 4, sy + 4);
  }
}
