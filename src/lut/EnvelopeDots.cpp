#include "lut/EnvelopeDots.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <exception>
#include <istream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "base/StreamBytes.h"
#include "base/StreamEndWatch.h"

namespace {

// A divisor that is never zero.
inline double NZ(double v) { return v == 0.0 ? 0.00001 : v; }

constexpr int32_t kCoordLimit = 1 << 24;

using vantorel::detail::TEnvelopeTables;
using vantorel::detail::TPublishedEnvelope;

}  // namespace

// The curve as its readers see it. The writer copies a new version in
// between two steps of Sequence, which is odd while it copies; a reader
// that finds it odd, or changed by the time it finished, reads again, so
// every value comes from one whole version. The fields are atomics because
// a reader may read while the writer copies (see kFieldLoad).
struct vantorel::detail::TPublishedEnvelope {
  std::atomic<uint32_t> Sequence{0};
  std::atomic<uint64_t> Head{0};  // the count, the flags and the amplitude reduction (PackHead)
  std::array<std::atomic<uint64_t>, TEnvelopeTables::PointEntries> XY{};  // X in the low half
  std::array<std::atomic<int32_t>, TEnvelopeTables::PointEntries> Attr{};
  std::array<std::atomic<float>, TEnvelopeTables::TableEntries> Slope{}, Quad{}, Cubic{};
  std::array<std::atomic<float>, TEnvelopeTables::MaxPoints + 1> SecondDeriv{};
  std::array<std::atomic<int16_t>, TEnvelopeTables::Buckets> BucketStart{};
};

TEnvelopeDots::TEnvelopeDots() : FPublished(std::make_unique<TPublishedEnvelope>()) { SetCyclic(false); }

TEnvelopeDots::~TEnvelopeDots() = default;

void TEnvelopeDots::RepaintBox() {
  if (Box != nullptr) Box->Invalidate();
}

void TEnvelopeDots::SetPoint(int32_t I, int32_t X, int32_t Y, int32_t Attr) {
  if (I < 0 || I >= FCount) return;
  Point(I) = {X, Y, Attr};
  Changed();
}

bool TEnvelopeDots::SetCount(int32_t N) {
  if (N < 0 || N > MaxPoints) {
    ShowMessageProc("TEnvelopeDots.SetCount: " + std::to_string(N) + " points do not fit, a curve holds at most 131");
    return false;
  }
  FCount = N;
  Changed();
  return true;
}

void TEnvelopeDots::SetKind(int32_t K) {
  const TEditScope edit(*this);
  Kind = static_cast<uint8_t>(K);
  switch (K) {
    case 0:
      Reset(2);
      break;
    case 1:
      ResetFlat(0, 2);
      break;
    case 2:
      ResetFlat(16384, 2);
      break;
    case 3:
      ResetFlat(32767, 2);
      break;
    default:
      break;
  }
}

void TEnvelopeDots::Reset(int32_t N) {
  const TEditScope edit(*this);
  N = std::clamp(N, 2, MaxPoints - 1);
  FCount = N;
  for (int32_t i = 0; i < N; ++i) Point(i) = {i * 16384 / (N - 1), i * 32767 / (N - 1), 0};
  SelectedIndex = -1;
  Recalc();
  RepaintBox();
}

void TEnvelopeDots::ResetFlat(int32_t Y, int32_t N) {
  const TEditScope edit(*this);
  // More points than the array holds would overrun it: keep to the limit.
  if (N > MaxPoints) {
    ShowMessageProc("TEnvelopeDots.ResetFlat: " + std::to_string(N) + " points cut to 131");
    N = MaxPoints;
  }
  N = std::max(N, 2);
  FCount = N;
  for (int32_t i = 0; i < N; ++i) Point(i) = {i * 16384 / (N - 1), Y, 0};
  Recalc();
  RepaintBox();
}

void TEnvelopeDots::Clear() {
  const TEditScope edit(*this);
  FCount = 0;
  Changed();
  RepaintBox();
}

void TEnvelopeDots::SetCyclic(bool Value) {
  FCyclic = Value ? 1 : 0;
  Recalc();
}

int32_t TEnvelopeDots::AddPoint(int32_t X, int32_t Y, int32_t Tolerance) {
  X = std::clamp(X, 0, MaxX);
  Y = std::clamp(Y, Bipolar ? -MaxY : 0, MaxY);
  int32_t I = 0;
  while (I < FCount && Point(I).X < X) ++I;
  int32_t result;
  if (I < FCount) {
    if (std::abs(Point(I).X - X) <= Tolerance) {
      result = I;
    } else if (FCount < MaxPoints) {
      for (int32_t j = FCount; j > I; --j) Point(j) = Point(j - 1);
      ++FCount;
      result = I;
    } else {
      result = I;
    }
  } else if (FCount == 0) {
    FCount = 1;
    result = 0;
  } else if (std::abs(Point(FCount - 1).X - X) <= Tolerance) {
    result = FCount - 1;
  } else if (FCount < MaxPoints) {
    result = FCount;
    ++FCount;
  } else {
    return -1;
  }
  Point(result) = {X, Y, 0};
  Changed();
  return result;
}

void TEnvelopeDots::AddAndSelectPoint(int32_t X, int32_t Y) {
  const TEditScope edit(*this);
  SelectedIndex = AddPoint(X, Y, 100);
  RepaintBox();
}

void TEnvelopeDots::DeletePoint(int32_t I) {
  if (I < 0 || I >= FCount) return;
  for (int32_t j = I; j < FCount - 1; ++j) Point(j) = Point(j + 1);
  --FCount;
  Changed();
}

void TEnvelopeDots::MoveSelectedPoint(int32_t X, int32_t Y) {
  const TEditScope edit(*this);
  if (SelectedIndex >= 0 && SelectedIndex < FCount) {
    Point(SelectedIndex).X = X;
    Point(SelectedIndex).Y = Y;
    Recalc();
  }
  RepaintBox();
}

void TEnvelopeDots::ClearSelectionAndRepaint() {
  SelectedIndex = -1;
  RepaintBox();
}

int32_t TEnvelopeDots::SelectedX() const {
  if (SelectedIndex < 0 || SelectedIndex >= FCount) return -1;
  return Point(SelectedIndex).X;
}

void TEnvelopeDots::SetHighlight(int32_t I) {
  if (I == HighlightIndex) return;
  HighlightIndex = I;
  RepaintBox();
}

int32_t TEnvelopeDots::FindNearestPoint(int32_t X, int32_t Tolerance) const {
  int32_t best = -1;
  int64_t bestDist = 0;
  for (int32_t i = 0; i < FCount; ++i) {
    const int64_t d = std::abs(static_cast<int64_t>(Point(i).X) - X);
    if (d > Tolerance) continue;
    if (best < 0 || d <= bestDist) {
      best = i;
      bestDist = d;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------
// Evaluation

namespace {

// The fields of a version are stored with release and read with acquire (on
// x86 both are plain moves): a reader that reads a field of a newer version
// then also sees the odd count that began it, and reads again.
constexpr auto kFieldStore = std::memory_order_release;
constexpr auto kFieldLoad = std::memory_order_acquire;

// What evaluation reads besides the arrays, taken once per value.
struct TCurveHead {
  int32_t Count = 0;
  bool Cyclic = false;
  bool Natural = false;
  bool Bipolar = false;
  bool SearchSorted = false;
  bool Straight = false;  // SplineMode 0
  int32_t AmplitudeReduction = 0;
};

// The head in one word, so that a reader takes it with one load: the count
// in the low byte, the flags above it, the amplitude reduction in the high half.
constexpr uint64_t kHeadCyclic = 1u << 8;
constexpr uint64_t kHeadNatural = 1u << 9;
constexpr uint64_t kHeadBipolar = 1u << 10;
constexpr uint64_t kHeadSorted = 1u << 11;
constexpr uint64_t kHeadStraight = 1u << 12;

uint64_t PackHead(const TCurveHead& h) {
  const uint64_t low = static_cast<uint64_t>(std::clamp(h.Count, 0, TEnvelopeTables::MaxPoints)) |
                       (h.Cyclic ? kHeadCyclic : 0) | (h.Natural ? kHeadNatural : 0) | (h.Bipolar ? kHeadBipolar : 0) |
                       (h.SearchSorted ? kHeadSorted : 0) | (h.Straight ? kHeadStraight : 0);
  return low | static_cast<uint64_t>(static_cast<uint32_t>(h.AmplitudeReduction)) << 32;
}

TCurveHead UnpackHead(uint64_t w) {
  TCurveHead h;
  h.Count = static_cast<int32_t>(w & 0xFF);
  h.Cyclic = (w & kHeadCyclic) != 0;
  h.Natural = (w & kHeadNatural) != 0;
  h.Bipolar = (w & kHeadBipolar) != 0;
  h.SearchSorted = (w & kHeadSorted) != 0;
  h.Straight = (w & kHeadStraight) != 0;
  h.AmplitudeReduction = static_cast<int32_t>(static_cast<uint32_t>(w >> 32));
  return h;
}

// The writer's own tables.
struct TWorkView {
  const TEnvelopeTables& T;
  std::pair<int32_t, int32_t> XY(int32_t i) const {
    const TEnvelopePoint& p = T.Points[static_cast<size_t>(i + 2)];
    return {p.X, p.Y};
  }
  int32_t X(int32_t i) const { return T.Points[static_cast<size_t>(i + 2)].X; }
  int32_t Y(int32_t i) const { return T.Points[static_cast<size_t>(i + 2)].Y; }
  int32_t Attr(int32_t i) const { return T.Points[static_cast<size_t>(i + 2)].Attr; }
  float Slope(int32_t i) const { return T.Slope[static_cast<size_t>(i + 1)]; }
  float Quad(int32_t i) const { return T.Quad[static_cast<size_t>(i + 1)]; }
  float Cubic(int32_t i) const { return T.Cubic[static_cast<size_t>(i + 1)]; }
  float SecondDeriv(int32_t i) const { return T.SecondDeriv[static_cast<size_t>(i)]; }
  int32_t Bucket(int32_t b) const { return T.BucketStart[static_cast<size_t>(b)]; }
};

// The published tables, read while the writer may be copying a new version
// in. A value computed from such a mix is thrown away (TryPublishedValue), and
// the indices taken from the tables (the count, the bucket starts) are
// clamped on the way, so that even a mix never reads outside the arrays.
struct TPublishedView {
  const TPublishedEnvelope& P;
  std::pair<int32_t, int32_t> XY(int32_t i) const {
    const uint64_t w = P.XY[static_cast<size_t>(i + 2)].load(kFieldLoad);
    return {static_cast<int32_t>(static_cast<uint32_t>(w)), static_cast<int32_t>(static_cast<uint32_t>(w >> 32))};
  }
  int32_t X(int32_t i) const { return XY(i).first; }
  int32_t Y(int32_t i) const { return XY(i).second; }
  int32_t Attr(int32_t i) const { return P.Attr[static_cast<size_t>(i + 2)].load(kFieldLoad); }
  float Slope(int32_t i) const { return P.Slope[static_cast<size_t>(i + 1)].load(kFieldLoad); }
  float Quad(int32_t i) const { return P.Quad[static_cast<size_t>(i + 1)].load(kFieldLoad); }
  float Cubic(int32_t i) const { return P.Cubic[static_cast<size_t>(i + 1)].load(kFieldLoad); }
  float SecondDeriv(int32_t i) const { return P.SecondDeriv[static_cast<size_t>(i)].load(kFieldLoad); }
  int32_t Bucket(int32_t b) const { return P.BucketStart[static_cast<size_t>(b)].load(kFieldLoad); }
};

// The head of a curve as its writer holds it, with the index state of T.
TCurveHead WriterHead(const TEnvelopeDots& c, const TEnvelopeTables& T) {
  TCurveHead h;
  h.Count = c.Count();
  h.Cyclic = c.Cyclic();
  h.Natural = c.NaturalSpline != 0;
  h.Bipolar = c.Bipolar != 0;
  h.SearchSorted = T.SearchSorted;
  h.Straight = c.SplineMode == 0;
  h.AmplitudeReduction = c.AmplitudeReduction;
  return h;
}

// ---------------------------------------------------------------------------
// The tables

void CalcSplineAkima(TEnvelopeTables& T, int32_t n, bool cyclic) {
  auto point = [&T](int32_t i) -> TEnvelopePoint& { return T.Points[static_cast<size_t>(i + 2)]; };
  auto X = [&](int32_t i) -> int32_t& { return point(i).X; };
  auto Y = [&](int32_t i) -> int32_t& { return point(i).Y; };
  auto slopeRef = [&T](int32_t i) -> float& { return T.Slope[static_cast<size_t>(i + 1)]; };
  auto s = [&](int32_t a, int32_t b) -> float {
    return static_cast<float>((static_cast<double>(Y(b)) - Y(a)) / NZ(static_cast<double>(X(b)) - X(a)));
  };
  constexpr int32_t MaxY = TEnvelopeDots::MaxY;

  for (int32_t i = 0; i < n; ++i) {
    if (Y(i) > MaxY) Y(i) = MaxY;
    // Points set from a text or by hand may hold any integer; far outside the
    // curve's range they only make the integer passes below overflow.
    X(i) = std::clamp(X(i), -kCoordLimit, kCoordLimit);
    Y(i) = std::max(Y(i), -kCoordLimit);
  }
  for (int32_t i = 1; i <= n + 1; ++i)
    if (X(i) <= X(i - 1)) X(i) = X(i - 1) + 1;
  for (int32_t i = n - 1; i >= 0; --i)
    if (X(i) >= X(i + 1)) X(i) = X(i + 1) - 1;
  if (n < 2) return;

  if (cyclic) {
    point(-1) = point(n - 1);
    X(-1) -= 16384;
    point(-2) = point(n - 2);
    X(-2) -= 16384;
    point(n) = point(0);
    X(n) += 16384;
    point(n + 1) = point(1);
    X(n + 1) += 16384;
    // The slope at entry n reads entry n+2: the periodic continuation of point 2.
    point(n + 2) = point(2 % n);
    X(n + 2) += 16384 * (1 + 2 / n);
  } else {
    const float m1 = s(0, 1);
    const float m2 = n > 2 ? s(1, 2) : 0.0f;
    X(-1) = 2 * X(0) - X(1);
    X(-2) = 2 * X(0) - X(2);
    Y(-1) = RoundHalfEven<int32_t>(
        (static_cast<double>(m1) + (static_cast<double>(m1) - m2) / 2) * (static_cast<double>(X(-1)) - X(0)) + Y(0));
    Y(-2) = Y(-1);
    point(-1).Attr = 0;
    point(-2).Attr = 0;
    const float mA =
        static_cast<float>((static_cast<double>(Y(n - 1)) - Y(n - 2)) / NZ(static_cast<double>(X(n - 1)) - X(n - 2)));
    const float mB = s(n - 3, n - 2);
    X(n) = X(n - 1) + X(n - 2) - X(n - 3);
    X(n + 1) = 2 * X(n - 1) - X(n - 3);
    Y(n) = RoundHalfEven<int32_t>((static_cast<double>(mA) + (static_cast<double>(mA) - mB) / 2) *
                                      (static_cast<double>(X(n)) - X(n - 1)) +
                                  Y(n - 1));
    Y(n + 1) = Y(n);
    point(n).Attr = 0;
    point(n + 1).Attr = 0;
  }

  for (int32_t i = -1; i <= n + 1; ++i)
    if (X(i) <= X(i - 1)) X(i) = X(i - 1) + 1;
  for (int32_t i = n - 1; i >= -2; --i) {
    int32_t j = i;
    while (j > -2 && X(j) >= X(j + 1)) {
      X(j) = X(j + 1) - 1;
      --j;
    }
  }

  const int32_t lastSlope = cyclic ? n : n - 1;
  for (int32_t i = -1; i <= lastSlope; ++i) {
    const double a = i == -1 ? 0.0 : s(i - 2, i - 1);
    const double b = s(i - 1, i);
    const double c = s(i, i + 1);
    const double d = s(i + 1, i + 2);
    const double w1 = std::fabs(d - c);
    const double w2 = std::fabs(b - a);
    const double den = w1 + w2;
    float slope;
    if (std::fabs(den) > 0.00001) {
      slope = static_cast<float>((w1 * b + w2 * c) / den);
    } else {
      const double c2 = (static_cast<double>(Y(i + 1)) - Y(i)) / (static_cast<double>(X(i + 1)) - X(i) + 1);
      const double w1b = std::fabs(d - c2);
      const double den2 = w1b + w2;
      slope = std::fabs(den2) > 0.00001 ? static_cast<float>((w1b * b + w2 * c2) / den2) : 0.0f;
    }
    slopeRef(i) = slope;
  }
  if (cyclic) {
    // The slope formula has no entry before -2 and reads 0 there, so entry -1
    // would not match its own copy, point Count-1, and the curve would jump
    // at the seam. A period has one slope per point: the copies take theirs.
    slopeRef(-1) = slopeRef(n - 1);
    slopeRef(n) = slopeRef(0);
  }

  for (int32_t i = -1; i <= n; ++i) {
    const double dx = static_cast<double>(X(i + 1)) - X(i);
    const double h = NZ(dx);
    const double dy = static_cast<double>(Y(i + 1)) - Y(i);
    const double m = dy / NZ(dx);
    const double s0 = slopeRef(i);
    const double s1 = slopeRef(i + 1);
    T.Quad[static_cast<size_t>(i + 1)] = static_cast<float>((3 * m - 2 * s0 - s1) / h);
    T.Cubic[static_cast<size_t>(i + 1)] = static_cast<float>((s0 + s1 - 2 * dy / h) / (h * h));
  }
}

void CalcNaturalSpline(TEnvelopeTables& T, int32_t n) {
  if (n < 2) return;
  T.SecondDeriv[0] = 0.0f;
  T.SecondDeriv[static_cast<size_t>(n - 1)] = 0.0f;
  if (n < 3) return;
  auto X = [&T](int32_t i) { return static_cast<double>(T.Points[static_cast<size_t>(i + 2)].X); };
  auto Y = [&T](int32_t i) { return static_cast<double>(T.Points[static_cast<size_t>(i + 2)].Y); };
  // Tridiagonal system for the inner second derivatives 1 .. n-2.
  std::array<double, TEnvelopeTables::MaxPoints + 1> lower{}, diag{}, upper{}, rhs{};
  for (int32_t i = 1; i <= n - 2; ++i) {
    lower[i] = (X(i) - X(i - 1)) / 6;
    diag[i] = (X(i + 1) - X(i - 1)) / 3;
    upper[i] = (X(i + 1) - X(i)) / 6;
    rhs[i] = (Y(i + 1) - Y(i)) / std::max(1.0, X(i + 1) - X(i)) - (Y(i) - Y(i - 1)) / std::max(1.0, X(i) - X(i - 1));
  }
  // Forward elimination of the lower diagonal.
  for (int32_t i = 2; i <= n - 2; ++i) {
    if (diag[i - 1] == 0.0) continue;
    const double f = lower[i] / diag[i - 1];
    diag[i] -= f * upper[i - 1];
    rhs[i] -= f * rhs[i - 1];
  }
  // Backward elimination of the upper diagonal.
  for (int32_t i = n - 3; i >= 1; --i) {
    if (diag[i + 1] == 0.0) continue;
    const double f = upper[i] / diag[i + 1];
    rhs[i] -= f * rhs[i + 1];
  }
  for (int32_t i = 1; i <= n - 2; ++i)
    T.SecondDeriv[static_cast<size_t>(i)] = diag[i] != 0.0 ? static_cast<float>(rhs[i] / diag[i]) : 0.0f;
}

void BuildSearchIndex(TEnvelopeTables& T, int32_t n, bool cyclic) {
  const TWorkView v{T};
  const int32_t k0 = cyclic ? 0 : 1;
  const int32_t kEnd = n + (cyclic ? 1 : 0);
  T.SearchSorted = true;
  for (int32_t k = std::max(k0, 0); k < kEnd; ++k)
    if (v.X(k) <= v.X(k - 1)) T.SearchSorted = false;
  if (!T.SearchSorted) return;
  int32_t k = k0;
  for (int32_t b = 0; b < TEnvelopeTables::Buckets; ++b) {
    while (k < kEnd && v.X(k) < (b << TEnvelopeTables::BucketShift)) ++k;
    T.BucketStart[static_cast<size_t>(b)] = static_cast<int16_t>(k);
  }
}

// The passes of the spline over the points, then the tables and the index.
void BuildTables(TEnvelopeTables& T, int32_t n, bool cyclic, bool natural) {
  try {
    if (natural) {
      // A cyclic natural curve still needs the ghost points (and their Akima
      // segments) across the period; the natural spline covers 0 .. Count-1.
      if (cyclic) CalcSplineAkima(T, n, cyclic);
      CalcNaturalSpline(T, n);
    } else {
      CalcSplineAkima(T, n, cyclic);
    }
  } catch (const std::exception&) {
    ShowMessageProc("TEnvelopeGraphBox: Exception in CalcSplineAkima, N=" + std::to_string(n));
  }
  BuildSearchIndex(T, n, cyclic);
}

// ---------------------------------------------------------------------------
// Evaluation, the same for the writer's tables and the published ones

template <class View>
[[gnu::always_inline]] inline int32_t FindSegment(const View& v, const TCurveHead& h, double X) {
  const int32_t k0 = h.Cyclic ? 0 : 1;
  const int32_t kEnd = h.Count + (h.Cyclic ? 1 : 0);
  int32_t K = k0;
  if (h.SearchSorted) {
    // With strictly rising X the first K with X_K >= X is the segment's end.
    if (X >= 0.0 && X <= 16384.0) {
      K = std::clamp(v.Bucket(static_cast<int32_t>(X) >> TEnvelopeTables::BucketShift), k0, kEnd);
      while (K < kEnd && v.X(K) < X) ++K;
    } else {
      int32_t lo = k0, hi = kEnd;
      while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (v.X(mid) < X)
          lo = mid + 1;
        else
          hi = mid;
      }
      K = lo;
    }
    return K - 1;
  }
  for (; K < kEnd; ++K) {
    const int32_t xk = v.X(K);
    if (xk >= X && xk != v.X(K - 1)) break;
  }
  return K - 1;
}

template <class View>
[[gnu::always_inline]] inline float EvaluateCurve(const View& v, const TCurveHead& h, float XS) {
  if (h.Count <= 0) return 0.0f;
  if (h.Count == 1) return static_cast<float>(v.Y(0));
  const double X = XS;
  if (!h.Cyclic) {
    if (X < v.X(0)) return static_cast<float>(v.Y(0));
    if (X > v.X(h.Count - 1) || std::isnan(X)) return static_cast<float>(v.Y(h.Count - 1));
  }
  const int32_t B = FindSegment(v, h, X);
  const auto [x0, y0] = v.XY(B);
  const auto [x1, y1] = v.XY(B + 1);
  auto straight = [&, x0 = x0, y0 = y0, x1 = x1, y1 = y1]() {
    return ((X - x0) * (static_cast<double>(y1) - y0) / (static_cast<double>(x1) - x0) + y0) *
           (256.0 - h.AmplitudeReduction) / 256.0;
  };
  if (h.Straight || h.Count < 3) return static_cast<float>(straight());
  double V;
  const bool natural = h.Natural && B >= 0 && B <= h.Count - 2;
  if (natural) {
    const double H = static_cast<double>(x1) - x0;
    const double hh = std::max(1.0, H);
    const double t = (X - x0) / hh;
    const double u = 1.0 - t;
    V = u * y0 + t * y1 + H * H / 6.0 * ((u * u * u - u) * v.SecondDeriv(B) + (t * t * t - t) * v.SecondDeriv(B + 1));
  } else if (v.Attr(B) & 1) {
    V = straight();
  } else {
    const double d = X - x0;
    V = y0 + d * (v.Slope(B) + d * (v.Quad(B) + d * static_cast<double>(v.Cubic(B))));
  }
  if (V > 32767.0)
    V = 32767.0;
  else if (!(V >= -32767.0))
    V = -32767.0;
  if (!h.Bipolar && V < 0.0) V = 0.0;
  return static_cast<float>(V);
}

// The value at X from the published version current when it began; false
// when the writer was copying a new version in meanwhile (the value may
// then come from a mix of two versions and is to be thrown away).
[[gnu::always_inline]] inline bool TryPublishedValue(const TPublishedEnvelope& P, float X, float& Value) {
  const uint32_t before = P.Sequence.load(std::memory_order_acquire);
  Value = EvaluateCurve(TPublishedView{P}, UnpackHead(P.Head.load(kFieldLoad)), X);
  return (before & 1) == 0 && P.Sequence.load(std::memory_order_relaxed) == before;
}

// Kept out of GetValueS, whose every call would otherwise pay for the loop.
[[gnu::noinline]] float PublishedValueAfterWriter(const TPublishedEnvelope& P, float X) {
  float value;
  // Copying a version in takes the writer a microsecond or two.
  do std::this_thread::yield();
  while (!TryPublishedValue(P, X, value));
  return value;
}

// Copies a new version in for the readers (see TPublishedEnvelope).
void StorePublished(TPublishedEnvelope& P, const TCurveHead& head, const TEnvelopeTables& T) {
  const uint32_t sequence = P.Sequence.load(std::memory_order_relaxed);
  P.Sequence.store(sequence + 1, std::memory_order_relaxed);
  P.Head.store(PackHead(head), kFieldStore);
  for (size_t i = 0; i < T.Points.size(); ++i) {
    const TEnvelopePoint& p = T.Points[i];
    P.XY[i].store(static_cast<uint32_t>(p.X) | static_cast<uint64_t>(static_cast<uint32_t>(p.Y)) << 32, kFieldStore);
    P.Attr[i].store(p.Attr, kFieldStore);
  }
  for (size_t i = 0; i < T.Slope.size(); ++i) {
    P.Slope[i].store(T.Slope[i], kFieldStore);
    P.Quad[i].store(T.Quad[i], kFieldStore);
    P.Cubic[i].store(T.Cubic[i], kFieldStore);
  }
  for (size_t i = 0; i < T.SecondDeriv.size(); ++i) P.SecondDeriv[i].store(T.SecondDeriv[i], kFieldStore);
  for (size_t i = 0; i < T.BucketStart.size(); ++i) P.BucketStart[i].store(T.BucketStart[i], kFieldStore);
  P.Sequence.store(sequence + 2, std::memory_order_release);
}

}  // namespace

void TEnvelopeDots::RequestPublish() {
  FPublishPending = true;
  if (FEditDepth == 0) Publish();
}

void TEnvelopeDots::PublishPending() {
  if (FPublishPending) Publish();
}

void TEnvelopeDots::Publish() {
  FPublishPending = false;
  // A curve of one point or none is read without tables, its points as they stand.
  if (FTablesValid || FCount <= 1) {
    StorePublished(*FPublished, WriterHead(*this, FTables), FTables);
    return;
  }
  // The writer's points stay as written until its own next Recalc, since an
  // edit may go on from them; the readers get what that Recalc makes of them.
  TEnvelopeTables rebuilt = FTables;
  BuildTables(rebuilt, FCount, FCyclic != 0, NaturalSpline != 0);
  StorePublished(*FPublished, WriterHead(*this, rebuilt), rebuilt);
}

void TEnvelopeDots::Recalc() {
  BuildTables(FTables, FCount, FCyclic != 0, NaturalSpline != 0);
  FTablesValid = 1;
  RequestPublish();
}

void TEnvelopeDots::Changed() {
  FTablesValid = 0;
  RequestPublish();
}

float TEnvelopeDots::GetValueS(float X) const {
  float value;
  if (TryPublishedValue(*FPublished, X, value)) return value;
  return PublishedValueAfterWriter(*FPublished, X);
}

int32_t TEnvelopeDots::GetValue(int32_t X) const { return RoundHalfEven<int32_t>(GetValueS(static_cast<float>(X))); }

float TEnvelopeDots::WorkValueS(float X) {
  // A curve of one point or none is read without tables (see Publish).
  if (!FTablesValid && FCount > 1) Recalc();
  return EvaluateCurve(TWorkView{FTables}, WriterHead(*this, FTables), X);
}

int32_t TEnvelopeDots::WorkValue(int32_t X) { return RoundHalfEven<int32_t>(WorkValueS(static_cast<float>(X))); }

// ---------------------------------------------------------------------------
// Copy, stream and text

bool TEnvelopeDots::CopyFrom(const TEnvelopeDots* Source) {
  if (Source == nullptr) {
    ShowMessageProc("TEnvelopeDots.CopyFrom 1");
    return false;
  }
  if (Source == this) return true;
  const TEditScope edit(*this);
  FTables = Source->FTables;
  FCount = Source->FCount;
  FCyclic = Source->FCyclic;
  NaturalSpline = Source->NaturalSpline;
  FTablesValid = Source->FTablesValid;
  RequestPublish();
  try {
    RepaintBox();
  } catch (const std::exception&) {
    ShowMessageProc("TEnvelopeDots.CopyFrom 3, OnChange=" + std::to_string(OnChange ? 1 : 0));
    return false;
  }
  return true;
}

int32_t TEnvelopeDots::SaveToStream(std::ostream& Stream) const {
  using namespace vantorel::detail;
  const int32_t n = std::clamp(FCount, 0, MaxPoints);
  WriteInt32LE(Stream, EnvGMagic);
  WriteInt32LE(Stream, 12 + 12 * n);
  WriteInt32LE(Stream, 1);
  WriteInt32LE(Stream, n);
  WriteInt32LE(Stream, 12);
  for (int32_t i = 0; i < n; ++i) {
    WriteInt32LE(Stream, Point(i).X);
    WriteInt32LE(Stream, Point(i).Y);
    WriteInt32LE(Stream, Point(i).Attr);
  }
  return 20 + 12 * n;
}

bool TEnvelopeDots::LoadFromStream(std::istream& Stream) {
  using namespace vantorel::detail;
  const TEditScope edit(*this);
  static const std::string kCorrupt = "TEnvelopeDots.LoadFromStream - Error reading curve, file corrupt";
  const std::streampos start = Stream.tellg();
  char head[4];
  if (!ReadExact(Stream, head, 4)) {
    RestoreReadPosition(Stream, start);
    ShowMessageProc(kCorrupt);
    return false;
  }
  if (GetInt32LE(head) != EnvGMagic) {
    ShowMessageProc(kCorrupt);
    return false;
  }
  int32_t size = 0, version = 0, count = 0, itemSize = 0;
  if (!ReadInt32LE(Stream, size) || !ReadInt32LE(Stream, version) || !ReadInt32LE(Stream, count) ||
      !ReadInt32LE(Stream, itemSize)) {
    RestoreReadPosition(Stream, start);
    ShowMessageProc(kCorrupt);
    return false;
  }
  if (version > 1)
    ShowMessageProc("EnvelopeGraphBoxVersion: loading data, saved with newer version. Loading may fail!");
  // The point array holds 131 points of 12 bytes: anything else cannot be
  // read into it; skip the whole block by its size when the stream holds it.
  if (count < 0 || count > MaxPoints || itemSize != 12) {
    ShowMessageProc("TEnvelopeDots.LoadFromStream - curve block with " + std::to_string(count) + " points of " +
                    std::to_string(itemSize) + " bytes skipped");
    const std::streamoff afterSize = 8;
    const std::streamoff left = BytesLeft(Stream);
    const std::streamoff consumed = 12;  // version, count, item size
    if (size >= consumed && left >= 0 && size - consumed <= left) {
      Stream.seekg(start + afterSize + static_cast<std::streamoff>(size));
    } else {
      NoteReadPastEnd(Stream);
      RestoreReadPosition(Stream, start);
    }
    return false;
  }
  std::string raw;
  if (!ReadBlock(Stream, raw, static_cast<int64_t>(count) * 12)) {
    RestoreReadPosition(Stream, start);
    ShowMessageProc(kCorrupt);
    return false;
  }
  bool changed = count != FCount;
  std::array<TEnvelopePoint, MaxPoints> loaded{};
  for (int32_t i = 0; i < count; ++i) {
    const char* p = raw.data() + 12 * i;
    // Coordinates far outside the curve's range are corrupt data; keeping them
    // bounded keeps the spline's integer passes from overflowing.
    loaded[static_cast<size_t>(i)] = {std::clamp(GetInt32LE(p), -kCoordLimit, kCoordLimit),
                                      std::clamp(GetInt32LE(p + 4), -kCoordLimit, kCoordLimit), GetInt32LE(p + 8)};
    if (!(loaded[static_cast<size_t>(i)] == Point(i))) changed = true;
  }
  if (Isolate) {
    // The block is consumed, the points stay: nothing changed for the curve.
    changed = false;
  } else {
    FCount = count;
    for (int32_t i = 0; i < count; ++i) Point(i) = loaded[static_cast<size_t>(i)];
  }
  Recalc();
  if (changed) {
    RepaintBox();
    // Whoever OnChange tells may hand the curve to a reader at once.
    PublishPending();
    if (OnChange) OnChange(Box);
  }
  return true;
}

std::string TEnvelopeDots::AsText() const {
  std::string out;
  const int32_t last = std::min(FCount + 2, static_cast<int32_t>(TEnvelopeTables::PointEntries) - 3);
  for (int32_t i = -2; i <= last; ++i) {
    out += std::to_string(i) + ": (X: " + std::to_string(Point(i).X) + ", " + std::to_string(Point(i).Y) + ")\n";
  }
  return out;
}
