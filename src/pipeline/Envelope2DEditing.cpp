// Editing operations on a lattice: selection and pins, going back to the
// start, blending, smoothing, pulling, resizing and random shapes. None of
// them records undo steps; the editors do.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>

#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "pipeline/Envelope2DDots.h"
#include "base/RandomGenerator.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Both differences are widened to 64 bits before the subtraction, since two 32-bit coordinates far
// apart could overflow it. Callers compare these squares directly and take one root at the end, if
// any.
int64_t SquaredDistance(const TDotPoint& a, const TDotPoint& b) {
  const int64_t dx = int64_t(a.X) - b.X, dy = int64_t(a.Y) - b.Y;
  return dx * dx + dy * dy;
}

float Radius(const TDotPoint& d) { return static_cast<float>(std::sqrt(double(d.X) * d.X + double(d.Y) * d.Y)); }

// Integer division truncating towards zero, as the smoothing rules state.
int32_t Div(int64_t a, int64_t b) { return static_cast<int32_t>(a / b); }

// Random(2a) - a: a value in -a .. a-1.
int32_t RandomSpread(int32_t a) { return RandomInt(2 * a) - a; }

}  // namespace

// ------------------------------------------------------ selection and marks

void T2DEnvelopeDots::SelectAll() {
  for (auto& c : Dots)
    for (auto& d : c) d.Selected = 1;
}

void T2DEnvelopeDots::DeselectAll() {
  for (auto& c : Dots)
    for (auto& d : c) d.Selected = 0;
}

void T2DEnvelopeDots::InvertSelection() {
  for (auto& c : Dots)
    for (auto& d : c) d.Selected = d.Selected ? 0 : 1;
}

void T2DEnvelopeDots::GrowSelection() {
  // The neighbours are read from this copy, so one call grows the selection by a single step.
  // Reading the live flags would let a dot selected a moment ago select the next one, and the
  // selection would run on to the last column and row. A lone selected dot at (2, 2) becomes a
  // cross of five.
  T2DBooleanArray was(static_cast<size_t>(Cols), std::vector<uint8_t>(static_cast<size_t>(Rows)));
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) was[i][j] = Dots[i][j].Selected;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j)
      if ((i > 0 && was[i - 1][j]) || (i < Cols - 1 && was[i + 1][j]) || (j > 0 && was[i][j - 1]) ||
          (j < Rows - 1 && was[i][j + 1]))
        Dots[i][j].Selected = 1;
}

// On a circular lattice row 0 is the centre, one point held once per column, so only column 0's
// copy is counted. Without the exclusion, a selected centre would add Cols to the result instead
// of 1.
int32_t T2DEnvelopeDots::SelectedCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j)
      if (Dots[i][j].Selected && !(Circular && j == 0 && i != 0)) ++n;
  return n;
}

// Distance is measured from the origin, not from another dot. Col and Row stay -1 when nothing is
// selected, so callers must test for that before using them as indices.
void T2DEnvelopeDots::FarthestSelectedDot(int32_t& Col, int32_t& Row) const {
  Col = Row = -1;
  // Starting below zero lets a selected dot exactly at the origin, whose distance is 0, still be
  // found. The strict comparison below keeps the first of several equally far dots.
  double best = -1;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      const TDotPoint& d = Dots[i][j];
      if (!d.Selected) continue;
      const double q = double(d.X) * d.X + double(d.Y) * d.Y;
      if (q > best) {
        best = q;
        Col = i;
        Row = j;
      }
    }
}

void T2DEnvelopeDots::PinSelected() {
  for (auto& c : Dots)
    for (auto& d : c)
      if (d.Selected) d.Pinned = 1;
}

void T2DEnvelopeDots::UnpinSelected() {
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      TDotPoint& d = Dots[i][j];
      // Corners keep their pins whatever the selection, and on a circular lattice so do the centre
      // and the rim. These are the dots that hold the outline from which the rest is interpolated.
      if (!d.Selected || IsCorner(i, j)) continue;
      if (Circular && (j == 0 || j == Rows - 1)) continue;
      d.Pinned = 0;
    }
  // Dots that have just lost their pin still stand where they were dragged, so their places are
  // worked out again before listeners hear of the change.
  InterpolateUntouchedDots();
  NotifyChange();
}

void T2DEnvelopeDots::ToggleSelectedMarks() {
  for (auto& c : Dots)
    for (auto& d : c)
      if (d.Selected) d.Mark = d.Mark ? 0 : 1;
  InterpolateUntouchedDots();
}

// Uses the sum of the X and Y distances rather than the straight line, which is enough for
// picking. Col and Row stay -1 if no dot is enabled.
void T2DEnvelopeDots::NearestEnabledDot(int32_t X, int32_t Y, int32_t& Col, int32_t& Row) const {
  Col = Row = -1;
  int64_t best = std::numeric_limits<int64_t>::max();
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      const TDotPoint& d = Dots[i][j];
      if (!d.Enabled) continue;
      const int64_t dist = std::llabs(int64_t(d.X) - X) + std::llabs(int64_t(d.Y) - Y);
      // Equality also replaces the result, so of several dots at the same distance the last one
      // visited wins: the highest column, then the highest row. On coinciding centre dots this
      // yields the last enabled column.
      if (dist <= best) {
        best = dist;
        Col = i;
        Row = j;
      }
    }
}

// ------------------------------------------------------- back to the start

void T2DEnvelopeDots::ResetToStart() {
  // Selected, Enabled and Mark are left as they are; only the position, Z and the pin come from
  // the start lattice. No interpolation is needed because every dot is written.
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      TDotPoint& d = Dots[i][j];
      const TDotPoint& s = StartDots[i][j];
      d.X = s.X;
      d.Y = s.Y;
      d.Z = s.Z;
      d.Pinned = s.Pinned;
    }
  NotifyChange();
}

// Keeps the copies of the centre identical after one of them was edited. The whole dot is
// assigned, flags included, not just its coordinates. Col must be a valid column and row 0 must
// exist, as neither is checked.
void T2DEnvelopeDots::CopyCentreOverRowZero(int32_t Col) {
  for (int32_t k = 0; k < Cols; ++k)
    if (k != Col) Dots[k][0] = Dots[Col][0];
}

void T2DEnvelopeDots::ResetSelected(bool KeepPosition, bool PinValue) {
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      TDotPoint& d = Dots[i][j];
      if (!d.Selected) continue;
      const TDotPoint& s = StartDots[i][j];
      if (!KeepPosition) {
        d.X = s.X;
        d.Y = s.Y;
        // PinValue forces a pin; without it the dot takes the start's pin, so a dot pinned at the
        // start is pinned again in either case.
        d.Pinned = (PinValue || s.Pinned) ? 1 : 0;
      }
      // Z goes to 0 even when KeepPosition is set, and it does not take the start's Z as
      // ResetToStart does.
      d.Z = 0;
      // The copy carries the Selected flag along, so a selected centre in one column makes the
      // later columns' centre dots pass the selection test too.
      if (Circular && j == 0) CopyCentreOverRowZero(i);
    }
  InterpolateUntouchedDots();
}

void T2DEnvelopeDots::RestorePositions() {
  // Only row 0 is put back, and its pins are not touched; the rows above it keep their positions.
  // Neither interpolation nor a change notice follows, so that is left to the caller.
  if (Rows < 1) return;
  for (int32_t i = 0; i < Cols; ++i) {
    TDotPoint& d = Dots[i][0];
    const TDotPoint& s = StartDots[i][0];
    d.X = s.X;
    d.Y = s.Y;
    d.Z = s.Z;
  }
}

void T2DEnvelopeDots::RestoreStartX() {
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) Dots[i][j].X = StartDots[i][j].X;
}

bool T2DEnvelopeDots::IsAtStart() const {
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      const TDotPoint& d = Dots[i][j];
      const TDotPoint& s = StartDots[i][j];
      // X and Y may differ by one unit, which rounding in the other operations can cause, while Z
      // must match exactly. Pins and selection play no part in the answer.
      if (std::abs(d.X - s.X) > 1 || std::abs(d.Y - s.Y) > 1 || d.Z != s.Z) return false;
    }
  return true;
}

// ---------------------------------------------------- blending, brightness

void T2DEnvelopeDots::BlendTowardStart(bool AllDots, bool ZOnly, float K) {
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      TDotPoint& d = Dots[i][j];
      if (!AllDots && !d.Selected) continue;
      const TDotPoint& s = StartDots[i][j];
      if (!ZOnly) {
        // K = 0 keeps the dot and K = 1 gives the start. With X = 10, a start of 20 and K = 0.25
        // the sum is 12.5, which rounds to the even 12. Small steps can therefore round back to
        // the old value.
        d.X = RoundHalfEven<int32_t>((1.0 - K) * d.X + double(K) * s.X);
        d.Y = RoundHalfEven<int32_t>((1.0 - K) * d.Y + double(K) * s.Y);
      }
      d.Z = RoundHalfEven<int32_t>((1.0 - K) * d.Z + double(K) * s.Z);
    }
  NotifyChange();
}

// Works on the whole lattice regardless of selection and, unlike BlendTowardStart, sends no change
// notice.
void T2DEnvelopeDots::BlendYTowardStart(float K) {
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j)
      Dots[i][j].Y = RoundHalfEven<int32_t>(double(K) * StartDots[i][j].Y + (1.0 - K) * Dots[i][j].Y);
}

void T2DEnvelopeDots::BlendWith(const T2DEnvelopeDots& Other, float K) {
  // Dots are paired by index, so lattices of different size cannot be blended; the message is
  // shown and this lattice stays unchanged.
  if (Other.Cols != Cols || Other.Rows != Rows) {
    ShowMessageAppend("Error in T2DEnvelopeDots.BlendWith: Grid sizes are different");
    return;
  }
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      TDotPoint& d = Dots[i][j];
      const TDotPoint& o = Other.Dots[i][j];
      d.X = RoundHalfEven<int32_t>(double(K) * o.X + (1.0 - K) * d.X);
      d.Y = RoundHalfEven<int32_t>(double(K) * o.Y + (1.0 - K) * d.Y);
      d.Z = RoundHalfEven<int32_t>(double(K) * o.Z + (1.0 - K) * d.Z);
      // Pins are not weighted by K: a dot pinned in either lattice ends up pinned, even at K = 0,
      // where its position does not move.
      d.Pinned = (d.Pinned || o.Pinned) ? 1 : 0;
    }
}

void T2DEnvelopeDots::ClearBrightness(bool OnlySelected) {
  for (auto& c : Dots)
    for (auto& d : c)
      if (!OnlySelected || d.Selected) d.Z = 0;
  Changed = true;
}

void T2DEnvelopeDots::ClampBrightness() {
  for (auto& c : Dots)
    for (auto& d : c) d.Z = std::clamp(d.Z, -128, 128);
}

// ---------------------------------------------------------------- measures

int32_t T2DEnvelopeDots::MaxNeighbourDistance() const {
  int64_t m = 0;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      // Looking only one column on and one row up meets each adjacent pair once. The squares are
      // compared and a single root is taken at the end.
      if (i + 1 < Cols) m = std::max(m, SquaredDistance(Dots[i][j], Dots[i + 1][j]));
      if (j + 1 < Rows) m = std::max(m, SquaredDistance(Dots[i][j], Dots[i][j + 1]));
    }
  return RoundHalfEven<int32_t>(std::sqrt(double(m)));
}

int32_t T2DEnvelopeDots::MinNeighbourDistance() const {
  int64_t m = std::numeric_limits<int64_t>::max();
  auto consider = [&](const TDotPoint& a, const TDotPoint& b) {
    // A pair counts only if both ends are enabled, whereas MaxNeighbourDistance takes disabled
    // dots as well.
    if (a.Enabled && b.Enabled) m = std::min(m, SquaredDistance(a, b));
  };
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      if (i + 1 < Cols) consider(Dots[i][j], Dots[i + 1][j]);
      if (j + 1 < Rows) consider(Dots[i][j], Dots[i][j + 1]);
    }
  // The result 0 has two meanings: either no enabled pair was found or two enabled neighbours
  // coincide. Callers that divide by it must handle 0.
  if (m == std::numeric_limits<int64_t>::max() || m == 0) return 0;
  return RoundHalfEven<int32_t>(std::sqrt(double(m)));
}

int32_t T2DEnvelopeDots::MeanX() const {
  int64_t sum = 0, n = 0;
  for (const auto& c : Dots)
    for (const auto& d : c)
      if (d.Enabled) {
        sum += d.X;
        ++n;
      }
  // The mean is truncated towards zero, so a sum of -7 over 2 dots gives -3. With no enabled dot
  // the answer is 0 instead of a division by zero.
  return n ? Div(sum, n) : 0;
}

int32_t T2DEnvelopeDots::MeanY() const {
  int64_t sum = 0, n = 0;
  for (const auto& c : Dots)
    for (const auto& d : c)
      if (d.Enabled) {
        sum += d.Y;
        ++n;
      }
  return n ? Div(sum, n) : 0;
}

// -------------------------------------------------------- angles and shape

namespace {

// The common frame of the three angle operations; Apply returns false for
// a dot it leaves alone.
template <class F>
void ForAngleDots(T2DEnvelopeDots& L, bool OnlySelected, bool originStartsTakeStart, F apply) {
  for (int32_t i = 0; i < L.Cols; ++i)
    for (int32_t j = 0; j < L.Rows; ++j) {
      TDotPoint& d = L.Dots[i][j];
      const TDotPoint& s = L.StartDots[i][j];
      if (OnlySelected && !d.Selected) continue;
      // A start at the origin has no direction, so the angle operations pass false and skip such a
      // dot completely, pin included. RestoreStartRadii passes true: a start radius of 0 is
      // meaningful and puts the dot on the origin.
      const bool startAtOrigin = s.X == 0 && s.Y == 0;
      if (startAtOrigin && !originStartsTakeStart) continue;
      // A dot that now sits on the origin has no angle to keep and no radius to scale, so it takes
      // the start position outright instead of going through apply.
      if (startAtOrigin || (d.X == 0 && d.Y == 0)) {
        d.X = s.X;
        d.Y = s.Y;
      } else {
        apply(d, s);
      }
      // Pins are set only in the selective mode; when the whole lattice is treated they stay as
      // they were.
      if (OnlySelected) d.Pinned = 1;
    }
  L.FixGrid();
  L.Changed = true;
}

}  // namespace

void T2DEnvelopeDots::RestoreStartAngles(bool OnlySelected) {
  ForAngleDots(*this, OnlySelected, false, [](TDotPoint& d, const TDotPoint& s) {
    // Angles here run from the Y axis, hence sine for X and cosine for Y: angle 0 points along
    // positive Y. The dot keeps its present radius and takes only the direction from the start.
    const double A = s.Angle();
    const double r = Radius(d);
    d.X = RoundHalfEven<int32_t>(std::sin(A) * r);
    d.Y = RoundHalfEven<int32_t>(std::cos(A) * r);
  });
}

void T2DEnvelopeDots::RestoreStartRadii(bool OnlySelected) {
  ForAngleDots(*this, OnlySelected, true, [](TDotPoint& d, const TDotPoint& s) {
    // The mirror image of RestoreStartAngles: the direction is the dot's own and the radius is the
    // start's.
    const double A = d.Angle();
    const double r = Radius(s);
    d.X = RoundHalfEven<int32_t>(std::sin(A) * r);
    d.Y = RoundHalfEven<int32_t>(std::cos(A) * r);
  });
}

void T2DEnvelopeDots::BlendAnglesTowardStart(bool OnlySelected, float K) {
  ForAngleDots(*this, OnlySelected, false, [K](TDotPoint& d, const TDotPoint& s) {
    const float a = d.Angle();
    float b = s.Angle();
    // Brings b within half a turn of a, so that the blend goes the short way round. With a = 3 and
    // b = -3, b becomes about 3.28 and K = 0.5 gives about 3.14; the plain mean would be 0, on the
    // opposite side.
    if (a + kPi < b) b = static_cast<float>(b - 2 * kPi);
    if (b < a - kPi) b = static_cast<float>(b + 2 * kPi);
    const float c = static_cast<float>((1.0 - K) * a + double(K) * b);
    const double r = Radius(d);
    d.X = RoundHalfEven<int32_t>(r * std::sin(double(c)));
    d.Y = RoundHalfEven<int32_t>(r * std::cos(double(c)));
  });
}

// A positive A turns the X axis towards the Y axis: around the origin, a quarter turn takes (10,
// 0) to (0, 10). That is the opposite sense to the angles used by the operations above, which grow
// from Y towards X. Each call rounds to whole units, so many small turns add up their rounding.
void T2DEnvelopeDots::RotateAround(int32_t CX, int32_t CY, float A) {
  const float s = static_cast<float>(std::sin(double(A)));
  const float c = static_cast<float>(std::cos(double(A)));
  for (auto& col : Dots)
    for (auto& d : col) {
      const float dX = static_cast<float>(d.X - CX), dY = static_cast<float>(d.Y - CY);
      d.X = CX + RoundHalfEven<int32_t>(double(c) * dX - double(s) * dY);
      d.Y = CY + RoundHalfEven<int32_t>(double(s) * dX + double(c) * dY);
    }
}

void T2DEnvelopeDots::UncrossDots() {
  for (int32_t i = 0; i + 1 < Cols; ++i)
    for (int32_t j = 0; j + 1 < Rows; ++j) {
      TDotPoint& a = Dots[i][j];
      TDotPoint& right = Dots[i + 1][j];
      // A negative product means the two dots stand in the opposite order to the start lattice.
      // Both then move to their midpoint: X of 60 and 40, with starts 0 and 100, become 50 and 50.
      // If either difference is 0 there is no crossing to undo.
      const int64_t now = int64_t(a.X) - right.X;
      const int64_t start = int64_t(StartDots[i][j].X) - StartDots[i + 1][j].X;
      if (now * start < 0) a.X = right.X = Div(int64_t(a.X) + right.X, 2);
      TDotPoint& up = Dots[i][j + 1];
      const int64_t nowY = int64_t(a.Y) - up.Y;
      const int64_t startY = int64_t(StartDots[i][j].Y) - StartDots[i][j + 1].Y;
      if (nowY * startY < 0) a.Y = up.Y = Div(int64_t(a.Y) + up.Y, 2);
    }
}

// For F above 1 an inner dot b is picked, placed on the straight line from the origin to the rim
// dot and then scaled outwards. For F of 1 or less the inner dots are unpinned and the rim dot
// itself is scaled. No interpolation follows, so the caller has to run it.
void T2DEnvelopeDots::StretchRow(int32_t Col, float F) {
  const int32_t M = Rows;
  // A spoke needs a centre and a rim to be stretched between.
  if (Col < 0 || Col >= Cols || M < 2) return;
  int32_t b;
  if (F > 1) {
    // The row that reaches the rim when multiplied by F. With M = 5 and F = 2 this is row 2; the
    // lower limit of 1 keeps a large F from choosing the centre.
    b = std::max(RoundHalfEven<int32_t>((M - 1) / double(F)), 1);
    if (b > M - 1) b = M - 2;
    // Rounding b upwards would let the scaled dot pass the rim, so F is reduced to fit. With M = 5
    // and F = 1.5, b is 3 and 1.5 * 3 = 4.5 exceeds 4, so F becomes 4/3.
    if (double(M - 1) < double(F) * b) F = static_cast<float>(double(M - 1) / b);
    TDotPoint& d = Dots[Col][b];
    d.Pinned = 1;
    d.X = Div(int64_t(b) * Dots[Col][M - 1].X, M - 1);
    d.Y = Div(int64_t(b) * Dots[Col][M - 1].Y, M - 1);
  } else {
    for (int32_t j = 1; j <= M - 2; ++j) Dots[Col][j].Pinned = 0;
    b = M - 1;
  }
  Dots[Col][b].Scale(F);
}

void T2DEnvelopeDots::DistributeRow(int32_t Col, int32_t Z, float F) {
  if (Col < 0 || Col >= Cols || Rows < 2) return;
  StretchRow(Col, F);
  const int32_t M = Rows;
  int32_t b = M - 1;
  if (F > 1) {
    // Must stay the same choice of b as in StretchRow, or Z would be given to a different dot from
    // the one that was stretched.
    b = std::max(RoundHalfEven<int32_t>((M - 1) / double(F)), 1);
    if (b > M - 1) b = M - 2;
  }
  // Z rises linearly with the row: M = 5, F = 2 and Z = 100 give row 2 a Z of 50 and the rim 100.
  // For F of 1 or less, b is the rim and both lines write the same value.
  Dots[Col][b].Z = Div(int64_t(Z) * b, M - 1);
  Dots[Col][M - 1].Z = Z;
}

// -------------------------------------------------------------- smoothing

void T2DEnvelopeDots::SmoothEdges(bool SmoothX, bool SmoothY, bool SmoothZ, bool OnlySelected) {
  if (!HasDots()) return;
  const int32_t N = Cols, M = Rows;
  T2DDotsArray C = Dots;
  const int32_t c = Circular ? 1 : 0;
  // Wraps a column index both ways. The remainder of a negative number is negative in C++, so N is
  // added first: with N = 8, column -2 becomes 6.
  auto col = [N](int32_t b) { return ((b % N) + N) % N; };
  auto take = [&](const TDotPoint& d) { return !OnlySelected || d.Selected; };
  // An open lattice leaves out the first and last columns here, which keeps its four corners in
  // place. A circle has no end columns, so all of them are visited.
  const int32_t first = Circular ? 0 : 1, last = Circular ? N - 1 : N - 2;
  for (int32_t b = first; b <= last; ++b) {
    const int32_t bp = col(b + 1), bm = col(b - 1);
    TDotPoint& d0 = Dots[b][0];
    if (take(d0)) {
      if (SmoothX) d0.X = Div(32LL * C[b][0].X + C[bp][0].X + C[bm][0].X + 2, 34);
      if (SmoothY) d0.Y = Div(32LL * d0.Y + Dots[bp][0].Y + Dots[bm][0].Y + 2, 34);
      if (SmoothZ) d0.Z = Div(32LL * d0.Z + Dots[bp][0].Z + Dots[bm][0].Z + 2, 34);
    }
    TDotPoint& dm = Dots[b][M - 1];
    if (take(dm)) {
      // On a circle the neighbours' mean lies inside the ring; the curvature
      // term pushes the dot back out so that the rim does not shrink.
      auto curvature = [&](auto field) -> int64_t {
        if (!c) return 0;
        // Takes the two nearest rim neighbours minus the two next ones, a difference that points
        // outwards on a round rim. With 8 columns and a rim dot at (1000, 0), t is 1414 and the
        // term is 564, so column 0 gets X = 999; without it, X would be 982.
        const int64_t t =
            field(C[bm][M - 1]) + field(C[bp][M - 1]) - field(C[col(b - 2)][M - 1]) - field(C[col(b + 2)][M - 1]);
        return 2 * c * (t / 5);
      };
      if (SmoothX)
        dm.X = Div(32LL * dm.X + Dots[bp][M - 1].X + Dots[bm][M - 1].X +
                       curvature([](const TDotPoint& p) { return int64_t(p.X); }) + 2,
                   34);
      if (SmoothY)
        dm.Y = Div(32LL * dm.Y + Dots[bp][M - 1].Y + Dots[bm][M - 1].Y +
                       curvature([](const TDotPoint& p) { return int64_t(p.Y); }) + 2,
                   34);
      if (SmoothZ) dm.Z = Div(32LL * dm.Z + Dots[bp][M - 1].Z + Dots[bm][M - 1].Z + 2, 34);
    }
  }
  if (!Circular)
    for (int32_t d = 1; d <= M - 2; ++d)
      for (int32_t e : {0, N - 1}) {
        TDotPoint& p = Dots[e][d];
        if (!take(p)) continue;
        if (SmoothX) p.X = Div(32LL * p.X + Dots[e][d + 1].X + Dots[e][d - 1].X + 2, 34);
        if (SmoothY) p.Y = Div(32LL * p.Y + Dots[e][d + 1].Y + Dots[e][d - 1].Y + 2, 34);
        if (SmoothZ) p.Z = Div(32LL * p.Z + Dots[e][d + 1].Z + Dots[e][d - 1].Z + 2, 34);
        // With a single column both ends are the same one, and the second round would smooth its
        // dots again.
        if (N == 1) break;
      }
}

void T2DEnvelopeDots::Smooth(bool SmoothX, bool SmoothY, bool SmoothZ, bool SkipMiddle, bool KeepSum,
                             bool OnlySelected) {
  if (!HasDots()) return;
  // The border goes first, so the inner dots below are drawn towards border values that are
  // already smoothed. SkipMiddle and KeepSum have no effect on that step.
  SmoothEdges(SmoothX, SmoothY, SmoothZ, OnlySelected);
  const int32_t N = Cols, M = Rows;
  const int32_t e = Circular ? 0 : 1;
  auto col = [N](int32_t b) { return ((b % N) + N) % N; };
  auto visit = [&](int32_t i, int32_t j, int32_t bias) {
    // SkipMiddle spares one column, index 3 of 7, in both passes.
    if (SkipMiddle && i == (N - 1) / 2) return;
    TDotPoint& d = Dots[i][j];
    if (OnlySelected && !d.Selected) return;
    const TDotPoint& r = Dots[col(i + 1)][j];
    const TDotPoint& l = Dots[col(i - 1)][j];
    const TDotPoint& u = Dots[i][j + 1];
    const TDotPoint& w = Dots[i][j - 1];
    double x = d.X, y = d.Y;
    // The dot weighs 32 and its four neighbours 1 each, 36 in all, so one call moves it only
    // slightly. Pinned dots are smoothed like the others.
    if (SmoothX) x = Div(int64_t(r.X) + 32LL * d.X + l.X + u.X + w.X + bias, 36);
    if (SmoothY) y = Div(int64_t(r.Y) + 32LL * d.Y + l.Y + u.Y + w.Y + bias, 36);
    if (SmoothZ) d.Z = Div(int64_t(r.Z) + 32LL * d.Z + l.Z + u.Z + w.Z + bias, 36);
    if (KeepSum && Rotated) {
      const double t = double(d.X) + d.Y;
      // Both coordinates are scaled by one factor, so the dot stays on its line through the origin
      // while X + Y becomes the smoothed sum. A dot at (30, 70) with smoothed values 36 and 74
      // gets the factor 1.1 and goes to (33, 77). A sum of 0 or less leaves the position alone.
      const double s = t > 0 ? (x + y) / t : 1.0;
      d.X = RoundHalfEven<int32_t>(d.X * s);
      d.Y = RoundHalfEven<int32_t>(d.Y * s);
    } else {
      d.X = RoundHalfEven<int32_t>(x);
      d.Y = RoundHalfEven<int32_t>(y);
    }
  };
  // Dots are changed in place, so this pass carries changes towards higher indices and the reverse
  // pass carries them back. The bias 18 is half of 36 and rounds positive sums to nearest; the
  // smaller 5 makes the way back lean downwards. A sum of 3620 gives 101 here and 100 there.
  for (int32_t i = e; i <= N - 1 - e; ++i)
    for (int32_t j = 1; j <= M - 2; ++j) visit(i, j, 18);
  for (int32_t i = N - 1 - e; i >= e; --i)
    for (int32_t j = M - 2; j >= 1; --j) visit(i, j, 5);
}

void T2DEnvelopeDots::SmoothDot(int32_t Col, int32_t Row, bool SmoothX, bool SmoothY, bool SmoothZ) {
  if (Col < 0 || Col >= Cols || Row < 0 || Row >= Rows) return;
  TDotPoint& d = Dots[Col][Row];
  // At a border the missing neighbour is replaced by the dot itself, so the weights still add up
  // to 36 and no index leaves the lattice.
  const TDotPoint& r = Dots[std::min(Col + 1, Cols - 1)][Row];
  const TDotPoint& l = Dots[std::max(Col - 1, 0)][Row];
  const TDotPoint& u = Dots[Col][std::min(Row + 1, Rows - 1)];
  const TDotPoint& w = Dots[Col][std::max(Row - 1, 0)];
  if (SmoothX) d.X = Div(32LL * d.X + r.X + l.X + u.X + w.X + 18, 36);
  if (SmoothY) d.Y = Div(32LL * d.Y + r.Y + l.Y + u.Y + w.Y + 18, 36);
  if (SmoothZ) d.Z = Div(32LL * d.Z + r.Z + l.Z + u.Z + w.Z + 18, 36);
}

void T2DEnvelopeDots::RelaxStretched(int32_t Limit) {
  const int64_t limit2 = int64_t(Limit) * Limit;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      // Lengths are compared as squares against the squared limit. If either link is too long, the
      // dot and both of its neighbours are smoothed. This is a single sweep, so links longer than
      // Limit can remain and callers may need to repeat it.
      int64_t q = i < Cols - 1 ? SquaredDistance(Dots[i][j], Dots[i + 1][j]) : 0;
      if (j < Rows - 1) q = std::max(q, SquaredDistance(Dots[i][j], Dots[i][j + 1]));
      if (q <= limit2) continue;
      SmoothDot(i, j, true, true, true);
      if (i < Cols - 1) SmoothDot(i + 1, j, true, true, true);
      if (j < Rows - 1) SmoothDot(i, j + 1, true, true, true);
    }
  // SmoothDot moves each copy of the centre separately, so they drift apart. Giving them all their
  // mean makes them one point again.
  if (Circular && Cols > 1 && Rows > 0) {
    int64_t sx = 0, sy = 0, sz = 0;
    for (int32_t i = 0; i < Cols; ++i) {
      sx += Dots[i][0].X;
      sy += Dots[i][0].Y;
      sz += Dots[i][0].Z;
    }
    for (int32_t i = 0; i < Cols; ++i) {
      Dots[i][0].X = Div(sx, Cols);
      Dots[i][0].Y = Div(sy, Cols);
      Dots[i][0].Z = Div(sz, Cols);
    }
  }
}

void T2DEnvelopeDots::PullInPushOut(bool UseWeightedCentre, bool AllDots, float CX, float CY, float Amount, bool ApplyX,
                                    bool ApplyY, bool AngleOnly) {
  auto weight = [&](double px, double py) {
    const double dx = px - CX, dy = py - CY;
    // The pull fades with distance from (CX, CY): full at the centre and about 0.37 at 173 units,
    // where the squared distance is near 30000.
    return static_cast<float>(std::min(1.0, std::exp(-(dx * dx + dy * dy) / 30000.0)));
  };
  double GX = CX, GY = CY;
  if (UseWeightedCentre) {
    double sx = 0, sy = 0, sw = 0;
    for (int32_t i = 0; i < Cols; ++i)
      for (int32_t j = 0; j < Rows; ++j) {
        // Weights come from the start positions while the positions averaged are the current ones.
        // The same dots thus keep the same influence however far earlier calls have moved them.
        const float w = weight(StartDots[i][j].X, StartDots[i][j].Y);
        sx += double(w) * Dots[i][j].X;
        sy += double(w) * Dots[i][j].Y;
        sw += w;
      }
    GX = sw > 0.001 ? sx / sw : sx;
    GY = sw > 0.001 ? sy / sw : sy;
  }
  constexpr double k = 0.7071;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      TDotPoint& d = Dots[i][j];
      if (!AllDots && !d.Selected) continue;
      const float w = UseWeightedCentre ? weight(StartDots[i][j].X, StartDots[i][j].Y) : weight(d.X, d.Y);
      const float B = w * Amount;
      // A positive Amount draws the dot towards the centre and a negative one pushes it away. At
      // weight 1, an Amount of 0.5 covers half the distance.
      const int32_t x = RoundHalfEven<int32_t>((1.0 - B) * d.X + double(B) * GX);
      const int32_t y = RoundHalfEven<int32_t>((1.0 - B) * d.Y + double(B) * GY);
      // A pull of one unit in total is not enough to pin a dot. The test looks at the full pull,
      // before ApplyX and ApplyY choose the part that is used.
      if (std::llabs(int64_t(x) - d.X) + std::llabs(int64_t(y) - d.Y) > 1) d.Pinned = 1;
      // This mode takes precedence: the dot is turned by the difference between its pulled and
      // present directions, and ApplyX and ApplyY are ignored.
      if (AngleOnly) {
        d.Rotate(static_cast<float>(std::atan2(double(y), double(x)) - std::atan2(double(d.Y), double(d.X))));
      } else if (Rotated) {
        // On a rotated lattice ApplyX governs X - Y and ApplyY governs X + Y, the two diagonals. A
        // dot at (10, 0) pulled to (8, 4) with ApplyX alone goes to (7, 3): the difference 4 is
        // the pulled one and the sum 10 is unchanged.
        const double H = ApplyX ? (x * k - y * k) * k : (d.X * k - d.Y * k) * k;
        const double V = ApplyY ? (x * k + y * k) * k : (d.X * k + d.Y * k) * k;
        d.X = RoundHalfEven<int32_t>((H * k + V * k) / k);
        d.Y = RoundHalfEven<int32_t>((V * k - H * k) / k);
      } else {
        if (ApplyX) d.X = x;
        if (ApplyY) d.Y = y;
      }
    }
  FixGrid();
  Changed = true;
}

void T2DEnvelopeDots::Resize(int32_t ACols, int32_t ARows, bool ACircular, int32_t ABound) {
  // An unchanged size returns at once, so ACircular and ABound take effect only together with a
  // new column or row count.
  if (ARows == Rows && ACols == Cols) return;
  ACols = std::clamp(ACols, 1, kMaxSide);
  ARows = std::clamp(ARows, 1, kMaxSide);
  auto old = std::make_unique<T2DEnvelopeDots>();
  // The copy must be taken before the bounds, size and start positions change, because the loop
  // below samples the old shape from it.
  old->Assign(*this);
  // Resizing resets the pin-all mode; it still decides whether the new dots
  // stay pinned.
  const bool keepPins = PinAllMode;
  if (ABound != 0) SetBounds(-ABound, -ABound, ABound, ABound);
  SetSize(ACols, ARows);
  Circular = ACircular;
  Reinitialize();
  // Sampling needs at least one cell, so two dots each way. A thinner old lattice passes on only
  // its selection, and the new dots stay where Reinitialize put them, with Z = 0.
  const bool sample = old->Rows > 1 && old->Cols > 1;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      TDotPoint& d = Dots[i][j];
      const float sx = static_cast<float>(StartDots[i][j].X), sy = static_cast<float>(StartDots[i][j].Y);
      if (sample) {
        float x = sx, y = sy, z = 0;
        // The arguments go in as the new dot's start position and come back as the place and Z the
        // old lattice gives to that point, so the shape survives the change of density.
        old->Interpolation(x, y, z);
        d.X = RoundHalfEven<int32_t>(x);
        d.Y = RoundHalfEven<int32_t>(y);
        d.Z = RoundHalfEven<int32_t>(z);
      } else {
        d.Z = 0;
      }
      d.Pinned = 1;
      float x = sx, y = sy, z = 0, s = 0;
      old->InterpolationSelection(x, y, z, s);
      // The selection is sampled as a fraction, so a new dot lying between selected and unselected
      // old ones becomes selected once the value passes 0.1.
      d.Selected = s > 0.1f ? 1 : 0;
    }
  if (keepPins)
    PinAllMode = true;
  else
    UnPinAll();
}

// ------------------------------------------------------------ random shapes

void T2DEnvelopeDots::RandomizeCorners(int32_t A, bool TwoCornersOnly) {
  if (!HasDots()) return;
  const int32_t N = Cols, M = Rows;
  auto place = [&](int32_t i, int32_t j, int32_t x, int32_t y) {
    Dots[i][j].X = x;
    Dots[i][j].Y = y;
  };
  // The sign of the draw picks the edge and its size the distance. Each branch keeps the corner on
  // one border and slides it inwards: with A = 100, a draw of 30 moves this corner 30 along X, and
  // -30 moves it 30 down in Y.
  int32_t d = RandomSpread(A);
  if (d > 0)
    place(0, M - 1, MinX + d, MaxY);
  else
    place(0, M - 1, MinX, MaxY + d);
  d = RandomSpread(A);
  if (d > 0)
    place(N - 1, 0, MaxX, MinY + d);
  else
    place(N - 1, 0, MaxX + d, MinY);
  if (!TwoCornersOnly) {
    d = RandomSpread(A);
    if (d > 0)
      place(N - 1, M - 1, MaxX - d, MaxY);
    else
      place(N - 1, M - 1, MaxX, MaxY + d);
    d = RandomSpread(A);
    if (d > 0)
      place(0, 0, MinX, MinY + d);
    else
      place(0, 0, MinX - d, MinY);
  }
  InterpolateUntouchedDots();
}

void T2DEnvelopeDots::RandomizeCornerRegions(int32_t A, bool TwoCornersOnly) {
  const int32_t N = Cols, M = Rows;
  // The steps are fractions of a cell; a lattice without cells has none.
  if (!HasDots() || N < 2 || M < 2) return;
  // Limits a neighbour's random shift along X to less than one cell: a width of 300 with 4 columns
  // gives 100, so the shift is 0 to 99.
  const int32_t stepX = (MaxX - MinX) / (N - 1);
  const int32_t stepY = (MaxY - MinY) / (N - 1);
  auto place = [&](int32_t i, int32_t j, int32_t x, int32_t y, bool pin) {
    Dots[i][j].X = x;
    Dots[i][j].Y = y;
    if (pin) Dots[i][j].Pinned = 1;
  };
  // These neighbours may still be pinned from an earlier call that took another branch. Releasing
  // them first leaves pinned only the one chosen this time.
  Dots[0][M - 2].Pinned = 0;
  Dots[1][M - 1].Pinned = 0;
  Dots[N - 1][1].Pinned = 0;
  Dots[N - 2][0].Pinned = 0;

  // Corner (0, M-1).
  if (RandomFloat() > 0.5) {
    const int32_t d = RandomSpread(A);
    if (d > 0)
      place(0, M - 1, MinX + d, MaxY, false);
    else
      place(0, M - 1, MinX, MaxY + d, false);
  } else if (RandomFloat() > 0.5) {
    // In this and the next branch the corner itself stays in place, and the dot beside it is moved
    // along the border and pinned, which bends the edge near the corner.
    place(0, M - 1, MinX, MaxY, false);
    place(1, M - 1, MinX + RandomInt(stepX), MaxY, true);
  } else {
    place(0, M - 1, MinX, MaxY, false);
    place(0, M - 2, MinX, MaxY - RandomInt(stepY), true);
  }
  // Corner (N-1, 0).
  if (RandomFloat() > 0.5) {
    const int32_t d = RandomSpread(A);
    if (d > 0)
      place(N - 1, 0, MaxX, MinY + d, false);
    else
      place(N - 1, 0, MaxX + d, MinY, false);
  } else if (RandomFloat() > 0.5) {
    place(N - 1, 0, MaxX, MinY, false);
    place(N - 1, 1, MaxX, MinY + RandomInt(stepY), true);
  } else {
    place(N - 1, 0, MaxX, MinY, false);
    place(N - 2, 0, MaxX - RandomInt(stepX), MinY, true);
  }
  if (!TwoCornersOnly) {
    // Corner (N-1, M-1), chosen twice over.
    for (int round = 0; round < 2; ++round) {
      if (RandomFloat() > 0.5) {
        const int32_t d = RandomSpread(A);
        if (d <= 0)
          place(N - 1, M - 1, MaxX + d, MaxY, false);
        else
          place(N - 1, M - 1, MaxX, MaxY - d, false);
      } else if (RandomFloat() > 0.5) {
        place(N - 1, M - 1, MaxX, MaxY, false);
        place(N - 2, M - 1, MaxX - RandomInt(stepX), MaxY, true);
      } else {
        place(N - 1, M - 1, MaxX, MaxY, false);
        place(N - 1, M - 2, MaxX, MaxY - RandomInt(stepY), true);
      }
    }
  }
  InterpolateUntouchedDots();
}

void T2DEnvelopeDots::RandomizeEndDots() {
  const int32_t N = Cols, M = Rows;
  if (!HasDots() || N < 2 || M < 2) return;
  // Releases both neighbours of each of the two end corners, since the draws below pin just one of
  // the two and a pin from an earlier call would otherwise remain.
  Dots[N - 1][M - 2].Pinned = 0;
  Dots[N - 2][M - 1].Pinned = 0;
  Dots[1][0].Pinned = 0;
  Dots[0][1].Pinned = 0;
  Dots[0][0].X = 0;
  Dots[0][0].Y = 0;
  if (RandomFloat() > 0.5) {
    Dots[1][0].X = RandomInt(MaxX / (N - 1));
    Dots[1][0].Y = 0;
    Dots[1][0].Pinned = 1;
  } else {
    Dots[0][1].X = 0;
    Dots[0][1].Y = RandomInt(MaxY / (N - 1));
    Dots[0][1].Pinned = 1;
  }
  Dots[N - 1][M - 1].X = MaxX;
  Dots[N - 1][M - 1].Y = MaxY;
  if (RandomFloat() > 0.5) {
    Dots[N - 1][M - 2].X = MaxX;
    Dots[N - 1][M - 2].Y = MaxY - RandomInt(MaxY / (N - 1));
    Dots[N - 1][M - 2].Pinned = 1;
  } else {
    Dots[N - 2][M - 1].X = MaxX - RandomInt(MaxY / (N - 1));
    Dots[N - 2][M - 1].Y = MaxY;
    Dots[N - 2][M - 1].Pinned = 1;
  }
  InterpolateUntouchedDots();
}

void T2DEnvelopeDots::RandomJitter(int32_t Count, int32_t Amount) {
  if (!HasDots()) return;
  // Dots are drawn independently, so one dot may be moved several times and Count can exceed the
  // number of dots.
  for (int32_t n = 0; n < Count; ++n) {
    const int32_t i = RandomInt(Cols);
    const int32_t j = RandomInt(Rows);
    TDotPoint& d = Dots[i][j];
    const int32_t dx = RandomInt(2 * Amount) - Amount;
    // The sum is formed in 64 bits and then held within the bounds. The inner max keeps the upper
    // limit from falling below the lower one, which std::clamp requires. With MaxX = 100, X = 95
    // and a shift of 9 the result is 100.
    d.X = static_cast<int32_t>(std::clamp<int64_t>(int64_t(d.X) + dx, MinX, std::max(MinX, MaxX)));
    const int32_t dy = RandomInt(2 * Amount) - Amount;
    d.Y = static_cast<int32_t>(std::clamp<int64_t>(int64_t(d.Y) + dy, MinY, std::max(MinY, MaxY)));
    d.Pinned = 1;
    // A centre dot has to take its copies along, otherwise the columns would no longer meet in one
    // point.
    if (Circular && j == 0) CopyCentreOverRowZero(i);
  }
  InterpolateUntouchedDots();
  NotifyChange();
}

void T2DEnvelopeDots::RandomizeOuterAngles() {
  if (!HasDots()) return;
  // Two to four directions are used. Each starts at its own equal share of the circle and is
  // shifted by up to one and a half shares, so neighbouring directions can overlap or change
  // order.
  const int32_t n = RandomInt(3) + 2;
  std::vector<float> angles(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) angles[k] = static_cast<float>(RandomFloat() * 3 * kPi / n + 2 * kPi * k / n);
  for (int32_t i = 0; i < Cols; ++i) {
    TDotPoint& d = Dots[i][Rows - 1];
    const float A = d.Angle();
    int32_t chosen = 0;
    for (int32_t k = 1; k < n; ++k)
      if (std::fabs(AngleDiff(angles[k], A)) < std::fabs(AngleDiff(angles[k - 1], A))) chosen = k;
    d.SetAngle(angles[chosen]);
  }
  InterpolateUntouchedDots();
}
