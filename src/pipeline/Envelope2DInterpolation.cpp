// Recomputing the dots the user did not place (the untouched ones) from the
// pinned ones, line by line, and the repairs that keep a lattice usable.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "base/ShowMessageUniversal.h"
#include "pipeline/Envelope2DDots.h"

namespace {

// Work states of the line interpolation.
enum : int16_t {
  kOpen = 0,
  kJoined = 1,
  kGrowCandidate = 2,
  kGrown = 3,
  kSecondCandidate = 4,
  kSecondGrown = 5,
  kFilled = 6,
  kPinnedState = 100,
};

// The fields the interpolation reads and writes, packed tightly: it runs
// once for every pinned dot in every sweep of UnPinAll.
struct TWorkDot {
  int32_t X, Y, Z;
  int16_t Count, State;
  float U, V;
  uint8_t Pinned, Barrier;
};

// The lattice's dots as one block, column after column, indexed [i][j].
class TWorkGrid {
public:
  void Load(const T2DDotsArray& D, int32_t cols, int32_t rows) {
    FRows = rows;
    FDots.resize(static_cast<size_t>(cols) * rows);
    for (int32_t i = 0; i < cols; ++i)
      for (int32_t j = 0; j < rows; ++j) {
        const TDotPoint& d = D[i][j];
        FDots[static_cast<size_t>(i) * rows + j] = {d.X, d.Y, d.Z, d.Count, d.State, d.U, d.V, d.Pinned, d.Barrier};
      }
  }
  void Store(T2DDotsArray& D, int32_t cols, int32_t rows) const {
    for (int32_t i = 0; i < cols; ++i)
      for (int32_t j = 0; j < rows; ++j) {
        const TWorkDot& w = FDots[static_cast<size_t>(i) * rows + j];
        TDotPoint& d = D[i][j];
        d.X = w.X;
        d.Y = w.Y;
        d.Z = w.Z;
        d.Count = w.Count;
        d.State = w.State;
        d.Pinned = w.Pinned;
      }
  }
  TWorkDot* operator[](int32_t i) { return FDots.data() + static_cast<size_t>(i) * FRows; }

private:
  std::vector<TWorkDot> FDots;
  int32_t FRows = 0;
};

// One row (fixed j, varying i) or one column (fixed i, varying j).
struct TLine {
  TWorkGrid& D;
  bool AlongRow;
  int32_t Fixed;
  int32_t Length;
  TWorkDot& At(int32_t p) const { return AlongRow ? D[p][Fixed] : D[Fixed][p]; }
  // Normalised coordinate of the pattern variant.
  float Coord(int32_t p) const { return AlongRow ? At(p).U : At(p).V; }
};

class TLineInterpolator {
public:
  // With Target, the run ends as soon as that dot's position is final (the
  // others are left half done).
  TLineInterpolator(TWorkGrid& D, int32_t cols, int32_t rows, bool circular, bool pattern,
                    const TWorkDot* Target = nullptr)
      : FD(D), FCols(cols), FRows(rows), FCircular(circular), FPattern(pattern), FTarget(Target) {}

  void Run() {
    HoldCircleEnds();
    OpenUnpinned();
    JoinPinnedLines();
    if (TargetFinal()) return;
    if (!GrowFromPinned()) return;
    if (!GrowFromGrown()) return;
    if (!FCircular) FillRemainingGaps();
  }

private:
  struct TSource {
    int32_t I, J;
  };
  static constexpr int32_t kNoSearch = 1 << 30;
  TWorkGrid& FD;
  int32_t FCols, FRows;
  bool FCircular;
  bool FPattern;
  const TWorkDot* FTarget;
  // Shortest distance of a search in this pass that found its end dot but
  // was beyond the pass's limit.
  int32_t FShortestTooLong = kNoSearch;

  // 1. A circular lattice holds its centre (and, normally, its rim).
  void HoldCircleEnds() {
    if (!FCircular) return;
    for (int32_t i = 0; i < FCols; ++i) {
      FD[i][0].Pinned = 1;
      if (!FPattern) FD[i][FRows - 1].Pinned = 1;
    }
  }

  // 2. Every dot not pinned starts empty.
  void OpenUnpinned() {
    ForAll([](TWorkDot& d) {
      d.State = d.Pinned ? kPinnedState : kOpen;
      if (d.State == kOpen) d.X = d.Y = d.Z = 0;
      d.Count = 0;
    });
  }

  // 3. and 4. Pinned dots that share a line are joined.
  void JoinPinnedLines() {
    for (int32_t i = 0; i < FCols; ++i)
      for (int32_t j = 0; j < FRows; ++j) {
        if (FD[i][j].Pinned != 1) continue;
        if (!FCircular) JoinBackwards(RowOf(j), i);
        JoinBackwards(ColumnOf(i), j);
      }
    DivideWhere([](const TWorkDot& d) { return d.State == kJoined; });
  }

  // 5. Filled regions grow from the pinned dots; a dot is kept only when a
  // pass reached it twice. False when the target dot is final.
  bool GrowFromPinned() {
    std::vector<TSource> sources;
    for (int32_t i = 0; i < FCols; ++i)
      for (int32_t j = 0; j < FRows; ++j)
        if (FD[i][j].Pinned != 0) sources.push_back({i, j});
    return GrowPasses(sources, kGrowCandidate, [](TWorkDot& d) {
      if (d.State == kGrowCandidate && d.Count > 1) {
        Divide(d);
        d.State = kGrown;
        return true;
      }
      if (d.State == kOpen || d.State == kGrowCandidate) {
        d.X = d.Y = d.Z = 0;
        d.Count = 0;
        d.State = kOpen;
      }
      return false;
    });
  }

  // 6. They grow again from the pinned and the grown dots; one reach
  // suffices. False when the target dot is final.
  bool GrowFromGrown() {
    std::vector<TSource> sources;
    if (AnyOpen())
      for (int32_t i = 0; i < FCols; ++i)
        for (int32_t j = 0; j < FRows; ++j)
          if (FD[i][j].State == kGrown || FD[i][j].State == kPinnedState) sources.push_back({i, j});
    return GrowPasses(sources, kSecondCandidate, [](TWorkDot& d) {
      bool fixed = false;
      if (d.State == kSecondCandidate && d.Count > 0) {
        Divide(d);
        d.State = kSecondGrown;
        fixed = true;
      }
      if (d.State == kOpen || d.State == kSecondCandidate) {
        d.X = d.Y = d.Z = 0;
        d.Count = 0;
      }
      return fixed;
    });
  }

  // The passes of a growing step: every source fills its lines as far as the
  // pass reaches, then Settle decides each dot and says whether it fixed it.
  // A pass that fixes no dot leaves every state as it was, so the searches
  // of the next passes stop where they stopped now: the passes up to the
  // shortest search that was still too long change nothing and are skipped.
  // Only sources next to a passable dot can fill anything, and the passable
  // dots only become fewer from pass to pass; without a fixed dot they stay
  // the same, and so do the sources. False when the target dot is final.
  template <class S>
  bool GrowPasses(std::vector<TSource>& sources, int16_t mark, S settle) {
    const int32_t passes = std::max(FCols, FRows);
    bool refilter = true;
    for (int32_t pass = 1; pass <= passes && AnyOpen();) {
      FShortestTooLong = kNoSearch;
      if (refilter) KeepSourcesNextTo(sources, kOpen, mark);
      for (const TSource& k : sources) GrowFrom(k.I, k.J, pass, mark);
      bool fixed = false;
      ForAll([&](TWorkDot& d) { fixed = settle(d) || fixed; });
      if (TargetFinal()) return false;
      refilter = fixed;
      pass = NextPass(pass, fixed);
    }
    return true;
  }

  // 7. Every remaining gap of a rectangular lattice is filled.
  void FillRemainingGaps() {
    DivideWhere([](const TWorkDot& d) { return d.State == kJoined; });
    // The fill passes open dots only; with none left it has nothing to do.
    const bool open = AnyOpen();
    for (int32_t i = 0; open && i < FCols; ++i)
      for (int32_t j = 0; j < FRows; ++j) {
        const int16_t st = FD[i][j].State;
        if (st != kJoined && st != kGrowCandidate && st != kGrown && st != kSecondGrown && st != kPinnedState)
          continue;
        FillBackwards(RowOf(j), i);
        FillBackwards(ColumnOf(i), j);
      }
    DivideWhere([](const TWorkDot& d) { return d.State == kFilled; });
  }

  // A joined dot (once divided) and a grown one are never searched through,
  // added to or divided again: their position is the one the run ends with.
  bool TargetFinal() const {
    if (FTarget == nullptr) return false;
    const int16_t st = FTarget->State;
    return (st == kJoined && FTarget->Count == 0) || st == kGrown || st == kSecondGrown;
  }

  int32_t NextPass(int32_t pass, bool fixed) const {
    if (fixed || FShortestTooLong == kNoSearch) return fixed ? pass + 1 : (1 << 30);
    return std::max(pass + 1, FShortestTooLong + 1);
  }

  TLine RowOf(int32_t j) { return TLine{FD, true, j, FCols}; }
  TLine ColumnOf(int32_t i) { return TLine{FD, false, i, FRows}; }

  template <class F>
  void ForAll(F f) {
    for (int32_t i = 0; i < FCols; ++i)
      for (int32_t j = 0; j < FRows; ++j) f(FD[i][j]);
  }

  static void Divide(TWorkDot& d) {
    d.X /= d.Count;
    d.Y /= d.Count;
    d.Z /= d.Count;
    d.Count = 0;
  }

  template <class P>
  void DivideWhere(P pred) {
    ForAll([&](TWorkDot& d) {
      if (pred(d) && d.Count > 0) Divide(d);
    });
  }

  // A neighbour on a line the searches use, whose state lets a search pass.
  bool Passable(int32_t i, int32_t j, int16_t a, int16_t b) {
    if (i < 0 || i >= FCols || j < 0 || j >= FRows) return false;
    const TWorkDot& d = FD[i][j];
    return (d.State == a || d.State == b) && !(FPattern && d.Barrier == 1);
  }

  void KeepSourcesNextTo(std::vector<TSource>& sources, int16_t a, int16_t b) {
    std::erase_if(sources, [&](const TSource& k) {
      const int32_t i = k.I, j = k.J;
      const bool rows = !FCircular && (Passable(i - 1, j, a, b) || Passable(i + 1, j, a, b));
      return !(rows || Passable(i, j - 1, a, b) || Passable(i, j + 1, a, b));
    });
  }

  bool AnyOpen() {
    for (int32_t i = 0; i < FCols; ++i)
      for (int32_t j = 0; j < FRows; ++j)
        if (FD[i][j].State == kOpen) return true;
    return false;
  }

  // Adds to dot k its share of the straight line from e to s.
  void Contribute(const TLine& line, int32_t s, int32_t e, int32_t k, int16_t mark) {
    const TWorkDot& S = line.At(s);
    const TWorkDot& E = line.At(e);
    TWorkDot& K = line.At(k);
    // The weight of s is the same for the three quantities.
    const double span = s - e;
    const double ws = (k - e) / span;
    float t = 0;
    if (FPattern) {
      // Both lengths are taken unsigned, so that a fill towards a later end
      // dot interpolates between the two instead of extrapolating past e.
      float d = std::fabs(line.Coord(s) - line.Coord(e));
      if (d < 0.0000001f) d = 1;
      t = std::fabs(line.Coord(k) - line.Coord(e)) / d;
    }
    auto share = [&](int32_t qs, int32_t qe) -> int32_t {
      if (!FPattern) {
        const double prod = static_cast<double>(static_cast<int32_t>(int64_t(qe) * (s - k)));
        return RoundHalfEven<int32_t>(prod / span + ws * qs);
      }
      return RoundHalfEven<int32_t>(double(qe) * (1.0 - t) + double(qs) * t);
    };
    K.X += share(S.X, E.X);
    K.Y += share(S.Y, E.Y);
    K.Z += share(S.Z, E.Z);
    K.Count = static_cast<int16_t>(K.Count + 1);
    K.State = mark;
  }

  void JoinBackwards(const TLine& line, int32_t s) {
    int32_t e = s - 1;
    while (e >= 0 && line.At(e).Pinned == 0) --e;
    if (e < 0 || s - e < 2) return;
    for (int32_t k = e + 1; k < s; ++k) Contribute(line, s, e, k, kJoined);
  }

  bool Blocks(const TWorkDot& d) const { return FPattern && d.Barrier == 1; }

  // Searches from s in direction step past the passable states a and b, at
  // most limit - 1 dots far; fills the dots between when it stops in time.
  void SearchAndFill(const TLine& line, int32_t s, int32_t step, int16_t a, int16_t b, int32_t limit, int16_t mark) {
    int32_t e = s + step;
    while (e >= 0 && e < line.Length) {
      const TWorkDot& d = line.At(e);
      if ((d.State != a && d.State != b) || Blocks(d)) break;
      e += step;
    }
    if (e < 0 || e >= line.Length) return;
    if (Blocks(line.At(e))) return;
    if (limit > 0 && std::abs(e - s) >= limit) {
      FShortestTooLong = std::min(FShortestTooLong, std::abs(e - s));
      return;
    }
    for (int32_t k = s + step; k != e; k += step) {
      const int16_t st = line.At(k).State;
      if (st == a || st == b) Contribute(line, s, e, k, mark);
    }
  }

  void GrowFrom(int32_t i, int32_t j, int32_t pass, int16_t mark) {
    const int16_t other = mark;
    if (!FCircular) {
      const TLine row = RowOf(j);
      SearchAndFill(row, i, -1, kOpen, other, pass, mark);
      SearchAndFill(row, i, +1, kOpen, other, pass, mark);
    }
    const TLine col = ColumnOf(i);
    SearchAndFill(col, j, -1, kOpen, other, pass, mark);
    SearchAndFill(col, j, +1, kOpen, other, pass, mark);
  }

  void FillBackwards(const TLine& line, int32_t s) { SearchAndFill(line, s, -1, kOpen, kFilled, 0, kFilled); }
};

}  // namespace

void T2DEnvelopeDots::InterpolateUntouchedDots() {
  Changed = false;
  if (!HasDots()) return;
  // The work happens on a copy of the dots; the start dots are not involved.
  thread_local TWorkGrid W;
  const int32_t N = Cols, M = Rows;
  W.Load(Dots, N, M);
  if (M > 1) {
    auto takeInner = [&](int32_t i, int32_t j, int32_t jInner) {
      const TDotPoint& c = Dots[i][j];
      const TDotPoint& in = Dots[i][jInner];
      if (c.Enabled == 0 && in.Enabled == 1 && in.Pinned == 1) {
        W[i][j].X = in.X;
        W[i][j].Y = in.Y;
      }
    };
    takeInner(0, 0, 1);
    takeInner(N - 1, 0, 1);
    takeInner(N - 1, M - 1, M - 2);
  }
  if (PatternMode) {
    // The corners as taken above, then the pattern variant on its own copy.
    W.Store(Dots, N, M);
    InterpolateUntouchedDotsPattern();
    return;
  }
  TLineInterpolator(W, N, M, Circular, false).Run();
  W.Store(Dots, N, M);
}

void T2DEnvelopeDots::InterpolateUntouchedDotsPattern() {
  if (!HasDots()) return;
  thread_local TWorkGrid W;
  W.Load(Dots, Cols, Rows);
  TLineInterpolator(W, Cols, Rows, Circular, true).Run();
  W.Store(Dots, Cols, Rows);
}

void T2DEnvelopeDots::FixGrid() {
  const int32_t lo = std::min(MinY, MaxY), hi = std::max(MinY, MaxY);
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      TDotPoint& d = Dots[i][j];
      if (d.X < MinX) d.X = MinX;
      if (d.Y < lo) d.Y = lo;
      if (d.X > MaxX) d.X = MaxX;
      if (d.Y > hi) d.Y = hi;
    }
}

void T2DEnvelopeDots::FixGridSavingAngle() {
  constexpr double kQuarter = std::numbers::pi / 4, kHalf = std::numbers::pi / 2;
  for (int32_t i = 0; i < Cols; ++i)
    for (int32_t j = 0; j < Rows; ++j) {
      TDotPoint& d = Dots[i][j];
      float A = static_cast<float>(std::atan2(double(d.X), double(d.Y)));
      const float r = static_cast<float>(std::sqrt(double(int64_t(d.X) * d.X + int64_t(d.Y) * d.Y)));
      for (int k = 0; k < 2 && A > kQuarter; ++k) A = static_cast<float>(A - kHalf);
      for (int k = 0; k < 2 && A < -kQuarter; ++k) A = static_cast<float>(A + kHalf);
      const float L = static_cast<float>(MaxX / std::cos(double(A)));
      if (r > L && r > 0) {
        const double x = d.X, y = d.Y;
        d.X = RoundHalfEven<int32_t>(x * L / r);
        d.Y = RoundHalfEven<int32_t>(y * L / r);
      }
    }
}

namespace {

// A trial of UnPinAll: Now is where the interpolation put the unpinned dot
// that was at Kept; close enough, and the dot stays unpinned.
template <class A, class B>
bool Reproduces(const A& Now, const B& Kept) {
  return std::abs(Now.X - Kept.X) <= 6 && std::abs(Now.Y - Kept.Y) <= 6 && std::abs(Now.Z - Kept.Z) <= 8;
}

// The trials one after another, each on the lattice the earlier ones left.
void UnPinInOrder(T2DEnvelopeDots& L) {
  for (int sweep = 0; sweep < 15; ++sweep) {
    int released = 0;
    for (int32_t i = 0; i < L.Cols; ++i)
      for (int32_t j = 0; j < L.Rows; ++j) {
        if (L.IsCorner(i, j) || L.Dots[i][j].Pinned == 0) continue;
        const TDotPoint kept = L.Dots[i][j];
        L.Dots[i][j].Pinned = 0;
        L.InterpolateUntouchedDots();
        if (Reproduces(L.Dots[i][j], kept))
          ++released;
        else
          L.Dots[i][j] = kept;
      }
    if (released == 0) break;
  }
}

// Whether a switched-off corner takes the place of its inner neighbour in
// the interpolation: then what it holds depends on the order of all earlier
// trials, not only on the dots pinned now.
bool CornerFollowsNeighbour(const T2DEnvelopeDots& L) {
  const int32_t N = L.Cols, M = L.Rows;
  if (M <= 1) return false;
  auto follows = [&](int32_t i, int32_t j, int32_t jInner) {
    return L.Dots[i][j].Enabled == 0 && L.Dots[i][jInner].Enabled == 1;
  };
  return follows(0, 0, 1) || follows(N - 1, 0, 1) || follows(N - 1, M - 1, M - 2);
}

// The same trials on one work copy of the lattice. On a rectangular lattice
// the interpolation depends only on which dots are pinned (an unpinned dot's
// position is cleared before anything reads it, a pinned one never moves),
// so a trial needs no more than the pinned flags and the tried dot's new
// position, and its run ends as soon as that position is final.
void UnPinOnWorkCopy(T2DEnvelopeDots& L) {
  const int32_t N = L.Cols, M = L.Rows;
  TWorkGrid base, w;
  base.Load(L.Dots, N, M);
  for (int sweep = 0; sweep < 15; ++sweep) {
    int released = 0;
    for (int32_t i = 0; i < N; ++i)
      for (int32_t j = 0; j < M; ++j) {
        if (L.IsCorner(i, j) || base[i][j].Pinned == 0) continue;
        w = base;
        TWorkDot& tried = w[i][j];
        tried.Pinned = 0;
        TLineInterpolator(w, N, M, false, L.PatternMode, &tried).Run();
        if (!Reproduces(tried, L.Dots[i][j])) continue;
        base[i][j].Pinned = 0;
        ++released;
      }
    if (released == 0) break;
  }
  for (int32_t i = 0; i < N; ++i)
    for (int32_t j = 0; j < M; ++j) L.Dots[i][j].Pinned = base[i][j].Pinned;
}

}  // namespace

void T2DEnvelopeDots::UnPinAll() {
  PinAllMode = false;
  if (!HasDots()) return;
  // A circular lattice pins its centre and rim again in every interpolation,
  // and a switched-off corner remembers earlier trials: both go in order.
  if (Circular || CornerFollowsNeighbour(*this))
    UnPinInOrder(*this);
  else
    UnPinOnWorkCopy(*this);
  InterpolateUntouchedDots();
}

void T2DEnvelopeDots::PinAll() {
  PinAllMode = true;
  for (auto& column : Dots)
    for (auto& d : column) d.Pinned = 1;
}

void T2DEnvelopeDots::InterpolateAndFix() {
  InterpolateUntouchedDots();
  PinAll();
  FixGridSavingAngle();
  UnPinAll();
}
