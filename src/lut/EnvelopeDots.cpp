#include "lut/EnvelopeDots.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "base/StreamBytes.h"

namespace {

// A divisor that is never zero.
inline double NZ(double v) { return v == 0.0 ? 0.00001 : v; }

constexpr int32_t kCoordLimit = 1 << 24;

// Nearest integer, halves to even, kept inside the 32-bit range.
inline int32_t RoundToInt(double v) {
  return static_cast<int32_t>(std::clamp<int64_t>(DelphiRound(v), INT32_MIN, INT32_MAX));
}

}  // namespace

TEnvelopeDots::TEnvelopeDots() { SetCyclic(false); }

void TEnvelopeDots::RepaintBox() {
  if (Box != nullptr) Box->Invalidate();
}

void TEnvelopeDots::SetPoint(int32_t I, int32_t X, int32_t Y, int32_t Attr) {
  if (I < 0 || I >= FCount) return;
  Point(I) = {X, Y, Attr};
  TablesValid = 0;
}

bool TEnvelopeDots::SetCount(int32_t N) {
  if (N < 0 || N > MaxPoints) {
    ShowMessageProc("TEnvelopeDots.SetCount: " + std::to_string(N) +
                    " points do not fit, a curve holds at most 131");
    return false;
  }
  FCount = N;
  TablesValid = 0;
  return true;
}

void TEnvelopeDots::SetKind(int32_t K) {
  Kind = static_cast<uint8_t>(K);
  switch (K) {
    case 0: Reset(2); break;
    case 1: ResetFlat(0, 2); break;
    case 2: ResetFlat(16384, 2); break;
    case 3: ResetFlat(32767, 2); break;
    default: break;
  }
}

void TEnvelopeDots::Reset(int32_t N) {
  N = std::clamp(N, 2, MaxPoints - 1);
  FCount = N;
  for (int32_t i = 0; i < N; ++i) Point(i) = {i * 16384 / (N - 1), i * 32767 / (N - 1), 0};
  SelectedIndex = -1;
  Recalc();
  RepaintBox();
}

void TEnvelopeDots::ResetFlat(int32_t Y, int32_t N) {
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
  FCount = 0;
  TablesValid = 0;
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
  TablesValid = 0;
  return result;
}

void TEnvelopeDots::AddAndSelectPoint(int32_t X, int32_t Y) {
  SelectedIndex = AddPoint(X, Y, 100);
  RepaintBox();
}

void TEnvelopeDots::DeletePoint(int32_t I) {
  if (I < 0 || I >= FCount) return;
  for (int32_t j = I; j < FCount - 1; ++j) Point(j) = Point(j + 1);
  --FCount;
  TablesValid = 0;
}

void TEnvelopeDots::MoveSelectedPoint(int32_t X, int32_t Y) {
  if (SelectedIndex >= 0 && SelectedIndex < FCount) {
    Point(SelectedIndex).X = X;
    Point(SelectedIndex).Y = Y;
    Recalc();
  }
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

void TEnvelopeDots::Recalc() {
  try {
    if (NaturalSpline) {
      // A cyclic natural curve still needs the ghost points (and their Akima
      // segments) across the period; the natural spline covers 0 .. Count-1.
      if (FCyclic) CalcSplineAkima();
      CalcNaturalSpline();
    } else {
      CalcSplineAkima();
    }
  } catch (const std::exception&) {
    ShowMessageProc("TEnvelopeGraphBox: Exception in CalcSplineAkima, N=" + std::to_string(FCount));
  }
  BuildSearchIndex();
  TablesValid = 1;
}

void TEnvelopeDots::CalcSplineAkima() {
  const int32_t n = FCount;
  auto X = [this](int32_t i) -> int32_t& { return Point(i).X; };
  auto Y = [this](int32_t i) -> int32_t& { return Point(i).Y; };
  auto s = [&](int32_t a, int32_t b) -> float {
    return static_cast<float>((static_cast<double>(Y(b)) - Y(a)) / NZ(static_cast<double>(X(b)) - X(a)));
  };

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

  if (FCyclic) {
    Point(-1) = Point(n - 1);
    X(-1) -= 16384;
    Point(-2) = Point(n - 2);
    X(-2) -= 16384;
    Point(n) = Point(0);
    X(n) += 16384;
    Point(n + 1) = Point(1);
    X(n + 1) += 16384;
    // The slope at entry n reads entry n+2: the periodic continuation of point 2.
    Point(n + 2) = Point(2 % n);
    X(n + 2) += 16384 * (1 + 2 / n);
  } else {
    const float m1 = s(0, 1);
    const float m2 = n > 2 ? s(1, 2) : 0.0f;
    X(-1) = 2 * X(0) - X(1);
    X(-2) = 2 * X(0) - X(2);
    Y(-1) = RoundToInt((static_cast<double>(m1) + (static_cast<double>(m1) - m2) / 2) *
                           (static_cast<double>(X(-1)) - X(0)) + Y(0));
    Y(-2) = Y(-1);
    Point(-1).Attr = 0;
    Point(-2).Attr = 0;
    const float mA = static_cast<float>((static_cast<double>(Y(n - 1)) - Y(n - 2)) /
                                        NZ(static_cast<double>(X(n - 1)) - X(n - 2)));
    const float mB = s(n - 3, n - 2);
    X(n) = X(n - 1) + X(n - 2) - X(n - 3);
    X(n + 1) = 2 * X(n - 1) - X(n - 3);
    Y(n) = RoundToInt((static_cast<double>(mA) + (static_cast<double>(mA) - mB) / 2) *
                          (static_cast<double>(X(n)) - X(n - 1)) + Y(n - 1));
    Y(n + 1) = Y(n);
    Point(n).Attr = 0;
    Point(n + 1).Attr = 0;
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

  const int32_t lastSlope = FCyclic ? n : n - 1;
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
    SlopeRef(i) = slope;
  }
  if (FCyclic) {
    // The slope formula has no entry before -2 and reads 0 there, so entry -1
    // would not match its own copy, point Count-1, and the curve would jump
    // at the seam. A period has one slope per point: the copies take theirs.
    SlopeRef(-1) = Slope(n - 1);
    SlopeRef(n) = Slope(0);
  }

  for (int32_t i = -1; i <= n; ++i) {
    const double dx = static_cast<double>(X(i + 1)) - X(i);
    const double h = NZ(dx);
    const double dy = static_cast<double>(Y(i + 1)) - Y(i);
    const double m = dy / NZ(dx);
    const double s0 = Slope(i);
    const double s1 = Slope(i + 1);
    QuadRef(i) = static_cast<float>((3 * m - 2 * s0 - s1) / h);
    CubicRef(i) = static_cast<float>((s0 + s1 - 2 * dy / h) / (h * h));
  }
}

void TEnvelopeDots::CalcNaturalSpline() {
  const int32_t n = FCount;
  if (n < 2) return;
  FSecondDeriv[0] = 0.0f;
  FSecondDeriv[static_cast<size_t>(n - 1)] = 0.0f;
  if (n < 3) return;
  auto X = [this](int32_t i) { return static_cast<double>(Point(i).X); };
  auto Y = [this](int32_t i) { return static_cast<double>(Point(i).Y); };
  // Tridiagonal system for the inner second derivatives 1 .. n-2.
  std::array<double, MaxPoints + 1> lower{}, diag{}, upper{}, rhs{};
  for (int32_t i = 1; i <= n - 2; ++i) {
    lower[i] = (X(i) - X(i - 1)) / 6;
    diag[i] = (X(i + 1) - X(i - 1)) / 3;
    upper[i] = (X(i + 1) - X(i)) / 6;
    rhs[i] = (Y(i + 1) - Y(i)) / std::max(1.0, X(i + 1) - X(i)) -
             (Y(i) - Y(i - 1)) / std::max(1.0, X(i) - X(i - 1));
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
    FSecondDeriv[static_cast<size_t>(i)] = diag[i] != 0.0 ? static_cast<float>(rhs[i] / diag[i]) : 0.0f;
}

void TEnvelopeDots::BuildSearchIndex() {
  const int32_t k0 = FCyclic ? 0 : 1;
  const int32_t kEnd = FCount + (FCyclic ? 1 : 0);
  FSearchSorted = true;
  for (int32_t k = std::max(k0, 0); k < kEnd; ++k)
    if (Point(k).X <= Point(k - 1).X) FSearchSorted = false;
  if (!FSearchSorted) return;
  int32_t k = k0;
  for (int32_t b = 0; b < Buckets; ++b) {
    while (k < kEnd && Point(k).X < (b << BucketShift)) ++k;
    FBucketStart[static_cast<size_t>(b)] = static_cast<int16_t>(k);
  }
}

int32_t TEnvelopeDots::FindSegment(double X) const {
  const int32_t k0 = FCyclic ? 0 : 1;
  const int32_t kEnd = FCount + (FCyclic ? 1 : 0);
  int32_t K = k0;
  if (FSearchSorted) {
    // With strictly rising X the first K with X_K >= X is the segment's end.
    if (X >= 0.0 && X <= 16384.0) {
      K = FBucketStart[static_cast<size_t>(static_cast<int32_t>(X) >> BucketShift)];
      while (K < kEnd && Point(K).X < X) ++K;
    } else {
      int32_t lo = k0, hi = kEnd;
      while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (Point(mid).X < X) lo = mid + 1;
        else hi = mid;
      }
      K = lo;
    }
    return K - 1;
  }
  while (K < kEnd && !(Point(K).X >= X && Point(K).X != Point(K - 1).X)) ++K;
  return K - 1;
}

float TEnvelopeDots::GetValueS(float XS) {
  if (FCount <= 0) return 0.0f;
  if (FCount == 1) return static_cast<float>(Point(0).Y);
  if (!TablesValid) Recalc();
  const double X = XS;
  if (!FCyclic) {
    if (X < Point(0).X) return static_cast<float>(Point(0).Y);
    if (X > Point(FCount - 1).X || std::isnan(X)) return static_cast<float>(Point(FCount - 1).Y);
  }
  const int32_t B = FindSegment(X);
  const TEnvelopePoint& p0 = Point(B);
  const TEnvelopePoint& p1 = Point(B + 1);
  auto straight = [&]() {
    return ((X - p0.X) * (static_cast<double>(p1.Y) - p0.Y) / (static_cast<double>(p1.X) - p0.X) + p0.Y) *
           (256.0 - AmplitudeReduction) / 256.0;
  };
  if (SplineMode == 0 || FCount < 3) return static_cast<float>(straight());
  double V;
  const bool natural = NaturalSpline && B >= 0 && B <= FCount - 2;
  if (natural) {
    const double H = static_cast<double>(p1.X) - p0.X;
    const double h = std::max(1.0, H);
    const double t = (X - p0.X) / h;
    const double u = 1.0 - t;
    V = u * p0.Y + t * p1.Y +
        H * H / 6.0 * ((u * u * u - u) * FSecondDeriv[static_cast<size_t>(B)] +
                       (t * t * t - t) * FSecondDeriv[static_cast<size_t>(B + 1)]);
  } else if (p0.Attr & 1) {
    V = straight();
  } else {
    const double d = X - p0.X;
    V = p0.Y + d * (Slope(B) + d * (Quad(B) + d * static_cast<double>(Cubic(B))));
  }
  if (V > 32767.0) V = 32767.0;
  else if (!(V >= -32767.0)) V = -32767.0;
  if (!Bipolar && V < 0.0) V = 0.0;
  return static_cast<float>(V);
}

int32_t TEnvelopeDots::GetValue(int32_t X) { return RoundToInt(GetValueS(static_cast<float>(X))); }

// ---------------------------------------------------------------------------
// Copy, stream and text

bool TEnvelopeDots::CopyFrom(const TEnvelopeDots* Source) {
  if (Source == nullptr) {
    ShowMessageProc("TEnvelopeDots.CopyFrom 1");
    return false;
  }
  if (Source == this) return true;
  FPoints = Source->FPoints;
  FCount = Source->FCount;
  FCyclic = Source->FCyclic;
  NaturalSpline = Source->NaturalSpline;
  TablesValid = Source->TablesValid;
  FSlope = Source->FSlope;
  FQuad = Source->FQuad;
  FCubic = Source->FCubic;
  FSecondDeriv = Source->FSecondDeriv;
  FSearchSorted = Source->FSearchSorted;
  FBucketStart = Source->FBucketStart;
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
    ShowMessageProc("TEnvelopeDots.LoadFromStream - curve block with " + std::to_string(count) +
                    " points of " + std::to_string(itemSize) + " bytes skipped");
    const std::streamoff afterSize = 8;
    const std::streamoff left = BytesLeft(Stream);
    const std::streamoff consumed = 12;  // version, count, item size
    if (size >= consumed && left >= 0 && size - consumed <= left) {
      Stream.seekg(start + afterSize + static_cast<std::streamoff>(size));
    } else {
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
                                      std::clamp(GetInt32LE(p + 4), -kCoordLimit, kCoordLimit),
                                      GetInt32LE(p + 8)};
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
    if (OnChange) OnChange(Box);
  }
  return true;
}

std::string TEnvelopeDots::AsText() const {
  std::string out;
  const int32_t last = std::min(FCount + 2, static_cast<int32_t>(PointEntries) - 3);
  for (int32_t i = -2; i <= last; ++i) {
    out += std::to_string(i) + ": (X: " + std::to_string(Point(i).X) + ", " + std::to_string(Point(i).Y) + ")\n";
  }
  return out;
}
