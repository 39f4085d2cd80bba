// Mapping plane points through a lattice: the start dots form a regular
// lattice, and a point goes to where the current dots put the same lattice
// coordinates. These run for every node of a grid unit's LUT, so they
// allocate nothing and read at most four dots.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "pipeline/Envelope2DDots.h"

using vantorel::detail::NearestInt;
using vantorel::detail::TruncInt;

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
// corner radius to its edge-middle radius, and the length of one edge of
// the unit N-gon. Tabled once, since the circular mapping runs per LUT node.
struct TPolygonConstants {
  float S = 0;
  float Edge = 0;
};

TPolygonConstants ComputePolygonConstants(int32_t N) {
  TPolygonConstants c;
  c.S = static_cast<float>(std::tan(kPi / N) / std::sin(kPi / N));
  c.Edge = std::hypot(static_cast<float>(std::cos(2 * kPi / N)) - 1.0f, static_cast<float>(std::sin(2 * kPi / N)));
  return c;
}

const TPolygonConstants& PolygonConstants(int32_t N) {
  constexpr int32_t kTabled = 256;
  static const std::vector<TPolygonConstants> table = [] {
    std::vector<TPolygonConstants> t(kTabled + 1);
    for (int32_t n = 1; n <= kTabled; ++n) t[n] = ComputePolygonConstants(n);
    return t;
  }();
  if (N >= 1 && N <= kTabled) return table[N];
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

void T2DEnvelopeDots::Interpolation(float& X, float& Y, float& Z) const {
  if (!HasDots()) return;
  const int32_t N = Cols, M = Rows;
  if (!Circular) {
    const float x = RectCoordinate(X, MinX, MaxX, N);
    const float y = RectCoordinate(Y, MinY, MaxY, M);
    const int32_t i = TruncInt(x), j = TruncInt(y);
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

  // Circular: a bilinear lookup in polygon coordinates. The rings are
  // regular N-gons through the dots, so the ring coordinate is measured on
  // the polygon, not on a circle.
  const float R = static_cast<float>(double(MaxX - MinX) / 2);
  const TPolygonConstants& poly = PolygonConstants(N);
  const float S = poly.S;
  float T = static_cast<float>(std::atan2(double(X), double(Y)) + 4 * kPi);
  float u = static_cast<float>(T / (2 * kPi) * N);
  if (u < 0) u = 0;
  float r = R != 0.0f ? static_cast<float>(std::sqrt(double(X) * X + double(Y) * Y) / R * (M - 1)) : 0.0f;
  float fu = u - std::trunc(u);
  T = static_cast<float>(T + kPi / N);
  const int32_t k = TruncInt(N * double(T) / kPi);
  const double P = k * kPi / N + ((k & 1) ? kPi / N : 0.0) - T;
  const float C = static_cast<float>(std::cos(P));
  r = r * C * S;
  const double ang = fu * 2 * kPi / N;
  const float A = static_cast<float>(std::cos(ang) / C / S);
  const float B = static_cast<float>(std::sin(ang) / C / S);
  fu = poly.Edge != 0.0f ? std::sqrt((A - 1.0f) * (A - 1.0f) + B * B) / poly.Edge : 0.0f;
  if (!(r >= 0)) r = 0;
  int32_t j, j2;
  float fr;
  if (r < float(M - 1)) {
    j = TruncInt(r);
    j2 = j + 1;
    fr = r - float(j);
  } else {
    j = j2 = M - 1;
    fr = 0;
  }
  const int32_t i = ((TruncInt(u) % N) + N) % N;
  const int32_t i2 = (i + 1) % N;
  const TDotPoint& d00 = Dots[i][j];
  const TDotPoint& d01 = Dots[i][j2];
  const TDotPoint& d10 = Dots[i2][j];
  const TDotPoint& d11 = Dots[i2][j2];
  const double w00 = (1.0 - fu) * (1.0 - fr), w01 = (1.0 - fu) * fr, w10 = fu * (1.0 - fr),
               w11 = double(fu) * fr;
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
    c.i = TruncInt(x);
    c.j = TruncInt(y);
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
  c.i = ((TruncInt(u) % N) + N) % N;
  c.i2 = (c.i + N + 1) % N;
  c.j = TruncInt(r);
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
    Col = MaxX != MinX ? NearestInt(double(X - MinX) / (double(MaxX) - MinX) * (N - 1)) : 0;
    Row = MaxY != MinY ? NearestInt(double(Y - MinY) / (double(MaxY) - MinY) * (M - 1)) : 0;
  } else {
    const float R = static_cast<float>(double(MaxX - MinX) / 2);
    Col = N > 0 ? NearestInt(static_cast<float>(std::atan2(double(X), double(Y)) / (2 * kPi) * N + N)) % N : 0;
    Row = R != 0.0f ? NearestInt(static_cast<float>(std::sqrt(double(X) * X + double(Y) * Y) / R * (M - 1))) : 0;
  }
  Col = std::clamp(Col, 0, std::max(N - 1, 0));
  Row = std::clamp(Row, 0, std::max(M - 1, 0));
}

void T2DEnvelopeDots::CellAt(int32_t X, int32_t Y, int32_t& Col, int32_t& Row) const {
  const int32_t N = Cols, M = Rows;
  if (!Circular) {
    Col = MaxX != MinX ? TruncInt(double(X - MinX) / (double(MaxX) - MinX) * (N - 1)) : 0;
    Row = MaxY != MinY ? TruncInt(double(Y - MinY) / (double(MaxY) - MinY) * (M - 1)) : 0;
  } else {
    const float R = static_cast<float>(double(MaxX - MinX) / 2);
    Col = N > 0 ? TruncInt(static_cast<float>(std::atan2(double(X), double(Y)) / (2 * kPi) * N + N)) % N : 0;
    Row = R != 0.0f ? TruncInt(static_cast<float>(std::sqrt(double(X) * X + double(Y) * Y) / R * (M - 1))) : 0;
  }
  if (Col < 0) Col = 0;
  if (Row < 0) Row = 0;
  if (Row >= M - 1) Row = std::max(M - 2, 0);
  if (!Circular && Col >= N - 1) Col = std::max(N - 2, 0);
}
