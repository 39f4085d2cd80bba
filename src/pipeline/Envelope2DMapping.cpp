// Mapping plane points through a lattice: the start dots form a regular
// lattice, and a point goes to where the current dots put the same lattice
// coordinates. These run for every node of a grid unit's LUT, so they
// allocate nothing and read at most four dots.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <vector>

#include "pipeline/Envelope2DMapping.h"
#include "pipeline/Envelope2DDots.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Lattice coordinate along one axis of a rectangular lattice, clamped into
// the last cell. A lattice of one column or an empty extent has coordinate 0.
float RectCoordinate(double p, int32_t lo, int32_t hi, int32_t n) {
  if (hi == lo || n < 2) return 0.0f;
  float x = static_cast<float>((p - lo) * (n - 1) / (double(hi) - lo));
  if (!(x >= 0.0f)) x = 0.0f;  // also catches NaN
  if (!(x < float(n - 1))) x = static_cast<float>(n - 1 - 0.00001);
  return x;
}

// Per spoke count: S = 1 / cos(pi / N), the ratio of a regular N-gon's
// corner radius to its edge-middle radius, the length of one edge of the
// unit N-gon, and the ratios the shortcut multiplies by where the plain way
// divides. Tabled once, since the circular mapping runs per LUT node.
struct TPolygonConstants {
  float S = 0;
  float Edge = 0;
  double PiOverN = 0, TwoPiOverN = 0, NOverPi = 0, NOver2Pi = 0, InvS = 0;
};

TPolygonConstants ComputePolygonConstants(int32_t N) {
  TPolygonConstants c;
  c.S = static_cast<float>(std::tan(kPi / N) / std::sin(kPi / N));
  c.Edge = std::hypot(static_cast<float>(std::cos(2 * kPi / N)) - 1.0f, static_cast<float>(std::sin(2 * kPi / N)));
  c.PiOverN = kPi / N;
  c.TwoPiOverN = 2 * kPi / N;
  c.InvS = 1.0 / c.S;
  c.NOverPi = N / kPi;
  c.NOver2Pi = N / (2 * kPi);
  return c;
}

constexpr int32_t kTabledSpokes = 256;

const std::vector<TPolygonConstants>& PolygonConstantsTable() {
  static const std::vector<TPolygonConstants> table = [] {
    std::vector<TPolygonConstants> t(kTabledSpokes + 1);
    for (int32_t n = 1; n <= kTabledSpokes; ++n) t[n] = ComputePolygonConstants(n);
    return t;
  }();
  return table;
}

const TPolygonConstants& PolygonConstants(int32_t N) {
  if (N >= 1 && N <= kTabledSpokes) return PolygonConstantsTable()[N];
  thread_local TPolygonConstants other;
  other = ComputePolygonConstants(N);
  return other;
}

struct TTriangle {
  // Corners (c, r) and weights of the point's triangle.
  int32_t C[3];
  int32_t R[3];
  double W[3];
};

// The triangle rule: the cell (i, i2) x (j, j2) is split along its diagonal.
TTriangle TriangleOf(int32_t i, int32_t i2, int32_t j, int32_t j2, double fx, double fy) {
  if (fx > fy) return {{i, i2, i2}, {j, j, j2}, {1 - fx, fx - fy, fy}};
  return {{i, i, i2}, {j, j2, j2}, {1 - fy, fy - fx, fx}};
}

}  // namespace

namespace {

// Circular lattice coordinates: a bilinear lookup in polygon coordinates.
// The rings are regular N-gons through the dots, so the ring coordinate is
// measured on the polygon, not on a circle, and the spoke fraction is the
// fraction along the polygon edge.

// The tail that both ways share: ring coordinate r (still on the circle),
// spoke coordinate u and its integer part iu, the cosine C from the
// direction to the nearest edge middle, and (A, B), the point of the unit
// polygon's edge in the direction of the spoke fraction.
[[gnu::always_inline]] inline vantorel::detail::TPolarCell FinishPolygonCell(int32_t iu, float r, float C, float A,
                                                                             float B, int32_t N, int32_t M,
                                                                             const TPolygonConstants& poly) {
  vantorel::detail::TPolarCell c;
  r = r * C * poly.S;
  const float fu = poly.Edge != 0.0f ? std::sqrt((A - 1.0f) * (A - 1.0f) + B * B) / poly.Edge : 0.0f;
  if (!(r >= 0)) r = 0;
  if (r < float(M - 1)) {
    c.j = TruncTowardZero<int32_t>(r);
    c.j2 = c.j + 1;
    c.fr = r - float(c.j);
  } else {
    c.j = c.j2 = M - 1;
    c.fr = 0;
  }
  // Column u mod N; u lies in 1.5 N .. 2.5 N for every finite point, where
  // two comparisons replace the integer divisions.
  if (iu >= 0 && iu < 3 * N)
    c.i = iu >= 2 * N ? iu - 2 * N : iu >= N ? iu - N : iu;
  else
    c.i = ((iu % N) + N) % N;
  c.i2 = c.i + 1 < N ? c.i + 1 : 0;
  c.fu = fu;
  return c;
}

[[gnu::always_inline]] inline float RingCoordinate(float X, float Y, int32_t M, float R) {
  return R != 0.0f ? static_cast<float>(std::sqrt(double(X) * X + double(Y) * Y) / R * (M - 1)) : 0.0f;
}

vantorel::detail::TPolarCell PlainPolygonCell(float X, float Y, int32_t N, int32_t M, float R,
                                              const TPolygonConstants& poly) {
  const float S = poly.S;
  // The angle from +Y towards +X, made positive.
  float T = static_cast<float>(std::atan2(double(X), double(Y)) + 4 * kPi);
  float u = static_cast<float>(T / (2 * kPi) * N);
  if (u < 0) u = 0;
  const float r = RingCoordinate(X, Y, M, R);
  const float fu = u - std::trunc(u);
  // P: from the point's direction to the nearest edge middle of the polygon.
  T = static_cast<float>(T + kPi / N);
  const int32_t k = TruncTowardZero<int32_t>(N * double(T) / kPi);
  const double P = k * kPi / N + ((k & 1) ? kPi / N : 0.0) - T;
  const float C = static_cast<float>(std::cos(P));
  // The point of the unit polygon's edge in the direction fu.
  const double ang = fu * 2 * kPi / N;
  const float A = static_cast<float>(std::cos(ang) / C / S);
  const float B = static_cast<float>(std::sin(ang) / C / S);
  return FinishPolygonCell(TruncTowardZero<int32_t>(u), r, C, A, B, N, M, poly);
}

// ---- the shortcut ----
// It replaces each libm call, and each division that only feeds one, by a
// polynomial or a multiplication. Each replaced value is within 1e-14 of
// the plain one (relative; absolute for the angle), far inside the margins
// below, so when a value passes RoundsSurely the plain value rounds to the
// same float; when it does not, the caller takes the plain way.

// True when every double within `margin` of v rounds to the same float as v.
[[gnu::always_inline]] inline bool RoundsSurely(double v, double margin) {
  return static_cast<float>(v - margin) == static_cast<float>(v + margin);
}
constexpr double kAngleMargin = 1e-12;     // absolute, for angles near 4 pi
constexpr double kRelativeMargin = 1e-12;  // for C, A and B
constexpr double kQuotientMargin = 1e-13;  // relative, for u
constexpr double kIndexMargin = 1e-9;      // absolute, for the edge index
// A little below tan(pi / 8), so that |atan argument| stays within it.
constexpr float kTanPi8 = 0.41421f;

// double(float(v)) for v in [2^e, 2^(e+1)] without leaving the double
// registers: adding and removing 1.5 * 2^(e+29) drops exactly the bits a
// float has no room for there, rounding to nearest, ties to even. Needs
// double arithmetic without excess precision.
static_assert(FLT_EVAL_METHOD == 0, "double sums must round to double");
template <int e>
double RoundToFloatIn(double v) {
  constexpr double shift = 1.5 * double(int64_t(1) << (e + 29));
  return (v + shift) - shift;
}

// Factorials for the series below.
constexpr double Fact(int n) { return n <= 1 ? 1.0 : n * Fact(n - 1); }

// cos x for |x| <= 0.4 by its series up to x^12 (remainder below 4e-17).
[[gnu::always_inline]] inline double CosSmall(double x) {
  const double w = x * x, w2 = w * w, w4 = w2 * w2;
  return (1 - w * (1 / Fact(2))) + w2 * ((1 / Fact(4) - w * (1 / Fact(6))) + w2 * (1 / Fact(8) - w * (1 / Fact(10)))) +
         w4 * w2 * (1 / Fact(12));
}

// sin x and cos x for 0 <= x <= 0.8 by their series up to x^15 and x^14
// (remainders below 1e-16 and 2e-15).
[[gnu::always_inline]] inline void SinCosSmall(double x, double& s, double& c) {
  const double w = x * x, w2 = w * w, w4 = w2 * w2;
  const double ps = ((1 - w * (1 / Fact(3))) + w2 * (1 / Fact(5) - w * (1 / Fact(7)))) +
                    w4 * ((1 / Fact(9) - w * (1 / Fact(11))) + w2 * (1 / Fact(13) - w * (1 / Fact(15))));
  const double pc = ((1 - w * (1 / Fact(2))) + w2 * (1 / Fact(4) - w * (1 / Fact(6)))) +
                    w4 * ((1 / Fact(8) - w * (1 / Fact(10))) + w2 * (1 / Fact(12) - w * (1 / Fact(14))));
  s = x * ps;
  c = pc;
}

// atan t for |t| <= 0.41422 (just above tan(pi / 8)) by its series up to
// t^31; the series alternates, so the remainder is below |t|^33 / 33 < 1e-14.
[[gnu::always_inline]] inline double AtanSmall(double t) {
  const double w = t * t, w2 = w * w, w4 = w2 * w2, w8 = w4 * w4;
  // The terms of w^m and w^(m+1), m even.
  auto pair = [w](int m) { return 1.0 / (2 * m + 1) - w * (1.0 / (2 * m + 3)); };
  const double p = ((pair(0) + w2 * pair(2)) + w4 * (pair(4) + w2 * pair(6))) +
                   w8 * ((pair(8) + w2 * pair(10)) + w4 * (pair(12) + w2 * pair(14)));
  return t * p;
}

// The same cell as PlainPolygonCell, or false. Inlined into the mapping,
// whose speed it is for.
[[gnu::always_inline]] inline bool FastPolygonCell(float X, float Y, int32_t N, int32_t M, float R,
                                                   const TPolygonConstants& poly, vantorel::detail::TPolarCell& cell) {
  // Fewer spokes widen the angles past the polynomials' ranges; points on an
  // axis or not finite take libm's own conventions (signed zeros, NaN).
  if (N < 8 || !(X != 0.0f && Y != 0.0f) || !std::isfinite(X) || !std::isfinite(Y)) return false;
  const float r = RingCoordinate(X, Y, M, R);

  // The angle from +Y towards +X, plus 4 pi: off +- atan(tq), where the
  // octant and the half of it (below or above pi / 8) only choose off and
  // the sign, so they do not wait for the quotient.
  const float ax = std::fabs(X), ay = std::fabs(Y);
  const bool steep = ax > ay;
  const float num = steep ? ay : ax, den = steep ? ax : ay;
  const bool upper = num > kTanPi8 * den;
  // Both pairs are exact in double (floats of near exponents).
  const double tq = upper ? (double(num) - den) / (double(num) + den) : double(num) / den;
  double off = upper ? kPi / 4 : 0.0;
  bool flip = false;
  if (steep) off = kPi / 2 - off, flip = !flip;
  if (Y < 0) off = kPi - off, flip = !flip;
  if (X < 0) off = -off, flip = !flip;
  off += 4 * kPi;
  const double q = AtanSmall(tq);
  const double t = flip ? off - q : off + q;
  if (!(t >= 8 && t < 16) || !RoundsSurely(t, kAngleMargin)) return false;
  const double T = RoundToFloatIn<3>(t);  // the float angle

  // Spoke coordinate u and its fraction.
  const double uq = T * poly.NOver2Pi;
  if (!RoundsSurely(uq, uq * kQuotientMargin)) return false;
  const float u = static_cast<float>(uq);
  int32_t iu = static_cast<int32_t>(uq);  // in parallel with the rounding of u
  float fu = u - float(iu);
  if (fu >= 1.0f) {  // u rounded up to the next integer
    fu = 0.0f;
    ++iu;
  }

  // The edge index k comes from the unrounded angle, so that it does not
  // wait for the roundings; the index of the rounded angle must agree.
  const int32_t k = static_cast<int32_t>((t + poly.PiOverN) * poly.NOverPi);
  const double base = (k + (k & 1)) * poly.PiOverN;
  const double T2sum = T + poly.PiOverN;
  const double T2 = T2sum < 16 ? RoundToFloatIn<3>(T2sum) : double(static_cast<float>(T2sum));
  const double fk = T2 * poly.NOverPi - k;
  if (!(fk > kIndexMargin && fk < 1 - kIndexMargin)) return false;
  const double P = base - T2;
  if (!(std::fabs(P) <= 0.4)) return false;
  const double cp = CosSmall(P);
  if (!RoundsSurely(cp, cp * kRelativeMargin)) return false;
  const double C = RoundToFloatIn<-1>(cp);  // cp lies in cos 0.4 .. 1

  const double ang = double(fu) * poly.TwoPiOverN;
  if (!(ang >= 0 && ang <= 0.8)) return false;
  double sa, ca;
  SinCosSmall(ang, sa, ca);
  const double scale = poly.InvS / C;
  const double A = ca * scale, B = sa * scale;
  if (!RoundsSurely(A, A * kRelativeMargin) || !RoundsSurely(B, B * kRelativeMargin)) return false;
  cell = FinishPolygonCell(iu, r, static_cast<float>(C), static_cast<float>(A), static_cast<float>(B), N, M, poly);
  return true;
}

}  // namespace

vantorel::detail::TPolarCell vantorel::detail::PolygonCellPlain(float X, float Y, int32_t N, int32_t M, float R) {
  return PlainPolygonCell(X, Y, N, M, R, PolygonConstants(N));
}

bool vantorel::detail::PolygonCellFast(float X, float Y, int32_t N, int32_t M, float R, TPolarCell& cell) {
  return FastPolygonCell(X, Y, N, M, R, PolygonConstants(N), cell);
}

void T2DEnvelopeDots::Interpolation(float& X, float& Y, float& Z) const {
  if (!HasDots()) return;
  const int32_t N = Cols, M = Rows;
  if (!Circular) {
    const float x = RectCoordinate(X, MinX, MaxX, N);
    const float y = RectCoordinate(Y, MinY, MaxY, M);
    const int32_t i = TruncTowardZero<int32_t>(x), j = TruncTowardZero<int32_t>(y);
    const int32_t i2 = std::min(i + 1, N - 1), j2 = std::min(j + 1, M - 1);
    const double fx = x - float(i), fy = y - float(j);
    const TDotPoint& a = Dots[i][j];
    const TDotPoint& d = Dots[i2][j2];
    if (fx > fy) {
      const TDotPoint& b = Dots[i2][j];
      const double wa = 1 - fx, wb = fx - fy, wd = fy;
      X = static_cast<float>(wa * a.X + wb * b.X + wd * d.X);
      Y = static_cast<float>(wa * a.Y + wb * b.Y + wd * d.Y);
      Z = static_cast<float>(wa * a.Z + wb * b.Z + wd * d.Z);
    } else {
      const TDotPoint& c = Dots[i][j2];
      const double wa = 1 - fy, wc = fy - fx, wd = fx;
      X = static_cast<float>(wa * a.X + wc * c.X + wd * d.X);
      Y = static_cast<float>(wa * a.Y + wc * c.Y + wd * d.Y);
      Z = static_cast<float>(wa * a.Z + wc * c.Z + wd * d.Z);
    }
    return;
  }

  // Circular: a bilinear lookup in polygon coordinates.
  const float R = static_cast<float>(double(MaxX - MinX) / 2);
  const TPolygonConstants& poly = PolygonConstants(N);
  vantorel::detail::TPolarCell cell;
  if (!FastPolygonCell(X, Y, N, M, R, poly, cell)) cell = PlainPolygonCell(X, Y, N, M, R, poly);
  const int32_t i = cell.i, i2 = cell.i2, j = cell.j, j2 = cell.j2;
  const float fu = cell.fu, fr = cell.fr;
  const TDotPoint& d00 = Dots[i][j];
  const TDotPoint& d01 = Dots[i][j2];
  const TDotPoint& d10 = Dots[i2][j];
  const TDotPoint& d11 = Dots[i2][j2];
  const double w00 = (1.0 - fu) * (1.0 - fr), w01 = (1.0 - fu) * fr, w10 = fu * (1.0 - fr), w11 = double(fu) * fr;
  X = static_cast<float>(w00 * d00.X + w01 * d01.X + w10 * d10.X + w11 * d11.X);
  Y = static_cast<float>(w00 * d00.Y + w01 * d01.Y + w10 * d10.Y + w11 * d11.Y);
  Z = static_cast<float>(w00 * d00.Z + w01 * d01.Z + w10 * d10.Z + w11 * d11.Z);
}

namespace {

// Cell and fractions of a point for the triangle-rule variants. Degenerate
// lattices (one column or one row) reuse the last index instead of reading
// past the end.
struct TCell {
  int32_t i, i2, j, j2;
  double fx, fy;
};

TCell TriangleCell(const T2DEnvelopeDots& L, float X, float Y) {
  const int32_t N = L.Cols, M = L.Rows;
  TCell c{};
  if (!L.Circular) {
    const float x = RectCoordinate(X, L.MinX, L.MaxX, N);
    const float y = RectCoordinate(Y, L.MinY, L.MaxY, M);
    c.i = TruncTowardZero<int32_t>(x);
    c.j = TruncTowardZero<int32_t>(y);
    c.i2 = std::min(c.i + 1, N - 1);
    c.j2 = std::min(c.j + 1, M - 1);
    c.fx = x - float(c.i);
    c.fy = y - float(c.j);
    return c;
  }
  const double R = double(L.MaxX - L.MinX) / 2;
  float u = static_cast<float>((std::atan2(double(X), double(Y)) + 4 * kPi) / (2 * kPi) * N);
  if (u < 0) u = 0;
  float r = R != 0 ? static_cast<float>(std::sqrt(double(X) * X + double(Y) * Y) / R * (M - 1)) : 0.0f;
  if (!(r < float(M - 1))) r = static_cast<float>(M - 1 - 0.00001);
  if (!(r >= 0)) r = 0;
  c.i = ((TruncTowardZero<int32_t>(u) % N) + N) % N;
  c.i2 = (c.i + N + 1) % N;
  c.j = TruncTowardZero<int32_t>(r);
  c.j2 = std::min(c.j + 1, M - 1);
  c.fx = u - std::trunc(u);
  c.fy = r - float(c.j);
  return c;
}

}  // namespace

void T2DEnvelopeDots::InterpolationSelection(float& X, float& Y, float& Z, float& Selection) const {
  if (!HasDots()) return;
  if (Cols < 2 || Rows < 2) {
    const TDotPoint& d = Dots[0][0];
    X = float(d.X);
    Y = float(d.Y);
    Z = float(d.Z);
    Selection = 0;
    return;
  }
  const TCell c = TriangleCell(*this, X, Y);
  const TTriangle t = TriangleOf(c.i, c.i2, c.j, c.j2, c.fx, c.fy);
  double x = 0, y = 0, z = 0, s = 0;
  for (int k = 0; k < 3; ++k) {
    const TDotPoint& d = Dots[t.C[k]][t.R[k]];
    x += t.W[k] * d.X;
    y += t.W[k] * d.Y;
    z += t.W[k] * d.Z;
    s += t.W[k] * (d.Selected ? 1 : 0);
  }
  X = float(x);
  Y = float(y);
  Z = float(z);
  Selection = float(s);
}

void T2DEnvelopeDots::InterpolationDotWeight(float& X, float& Y, float& Z, float& Weight, int32_t Col,
                                             int32_t Row) const {
  if (!HasDots()) return;
  const TCell c = TriangleCell(*this, X, Y);
  const bool upper = c.fx > c.fy;
  const TTriangle t = TriangleOf(c.i, c.i2, c.j, c.j2, c.fx, c.fy);
  double x = 0, y = 0, z = 0, w = 0;
  for (int k = 0; k < 3; ++k) {
    const TDotPoint& d = Dots[t.C[k]][t.R[k]];
    x += t.W[k] * d.X;
    y += t.W[k] * d.Y;
    z += t.W[k] * d.Z;
    // All row-0 dots of a circular lattice are the one centre point.
    const bool centre = upper && Circular && t.R[k] == 0 && Row == 0;
    if ((t.C[k] == Col && t.R[k] == Row) || centre) w += t.W[k];
  }
  X = float(x);
  Y = float(y);
  Z = float(z);
  Weight = float(w);
}

void T2DEnvelopeDots::NearestIndexAt(int32_t X, int32_t Y, int32_t& Col, int32_t& Row) const {
  const int32_t N = Cols, M = Rows;
  if (!Circular) {
    Col = MaxX != MinX ? RoundHalfEven<int32_t>(double(X - MinX) / (double(MaxX) - MinX) * (N - 1)) : 0;
    Row = MaxY != MinY ? RoundHalfEven<int32_t>(double(Y - MinY) / (double(MaxY) - MinY) * (M - 1)) : 0;
  } else {
    const float R = static_cast<float>(double(MaxX - MinX) / 2);
    Col = N > 0 ? RoundHalfEven<int32_t>(static_cast<float>(std::atan2(double(X), double(Y)) / (2 * kPi) * N + N)) % N
                : 0;
    Row = R != 0.0f ? RoundHalfEven<int32_t>(static_cast<float>(std::sqrt(double(X) * X + double(Y) * Y) / R * (M - 1)))
                    : 0;
  }
  Col = std::clamp(Col, 0, std::max(N - 1, 0));
  Row = std::clamp(Row, 0, std::max(M - 1, 0));
}

void T2DEnvelopeDots::CellAt(int32_t X, int32_t Y, int32_t& Col, int32_t& Row) const {
  const int32_t N = Cols, M = Rows;
  if (!Circular) {
    Col = MaxX != MinX ? TruncTowardZero<int32_t>(double(X - MinX) / (double(MaxX) - MinX) * (N - 1)) : 0;
    Row = MaxY != MinY ? TruncTowardZero<int32_t>(double(Y - MinY) / (double(MaxY) - MinY) * (M - 1)) : 0;
  } else {
    const float R = static_cast<float>(double(MaxX - MinX) / 2);
    Col = N > 0 ? TruncTowardZero<int32_t>(static_cast<float>(std::atan2(double(X), double(Y)) / (2 * kPi) * N + N)) % N
                : 0;
    Row = R != 0.0f
              ? TruncTowardZero<int32_t>(static_cast<float>(std::sqrt(double(X) * X + double(Y) * Y) / R * (M - 1)))
              : 0;
  }
  if (Col < 0) Col = 0;
  if (Row < 0) Row = 0;
  if (Row >= M - 1) Row = std::max(M - 2, 0);
  if (!Circular && Col >= N - 1) Col = std::max(N - 2, 0);
}
