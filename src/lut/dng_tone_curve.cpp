#include "lut/dng_tone_curve.h"

#include <cmath>
#include <cstddef>

namespace {

// How the table is obtained. The curve is known to us only at these ten
// entries (index into the 1025-entry table, value). The whole table is a
// monotone piecewise-cubic Hermite interpolation (Fritsch-Carlson / PCHIP)
// through them, over x = index/1024:
// - at an inner knot the slope is the weighted harmonic mean of the two
//   neighbouring secants (weights 2h_k + h_(k-1) and h_k + 2h_(k-1)), which
//   keeps every piece rising because all secants are positive;
// - at the two end knots it is the three-point one-sided estimate, set to 0
//   if its sign differs from the first secant's and limited to three times
//   that secant if the two nearest secants differ in sign.
// Each piece is evaluated in double at its own entries and stored as
// float32, so the table holds every known value exactly (as float32) and
// rises strictly from 0 to 1; the tests check both.
struct Knot {
  int Index;
  double Value;
};
constexpr Knot kKnots[] = {{0, 0.0},       {1, 0.00078},   {2, 0.00160},   {3, 0.00242},    {4, 0.00314},
                           {256, 0.52069}, {512, 0.80486}, {768, 0.93986}, {1023, 0.99987}, {1024, 1.0}};
constexpr int kKnotCount = sizeof(kKnots) / sizeof(kKnots[0]);

double EndSlope(double h0, double h1, double d0, double d1) {
  double m = ((2.0 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
  if ((m > 0) != (d0 > 0)) return 0.0;
  if ((d0 > 0) != (d1 > 0) && std::fabs(m) > 3.0 * std::fabs(d0)) m = 3.0 * d0;
  return m;
}

std::array<float, 1025> BuildTable() {
  double x[kKnotCount], y[kKnotCount], h[kKnotCount - 1], d[kKnotCount - 1], m[kKnotCount];
  for (int k = 0; k < kKnotCount; ++k) {
    x[k] = kKnots[k].Index / 1024.0;
    y[k] = kKnots[k].Value;
  }
  for (int k = 0; k + 1 < kKnotCount; ++k) {
    h[k] = x[k + 1] - x[k];
    d[k] = (y[k + 1] - y[k]) / h[k];
  }
  for (int k = 1; k + 1 < kKnotCount; ++k) {
    if (d[k - 1] * d[k] <= 0) {
      m[k] = 0.0;
      continue;
    }
    const double w1 = 2.0 * h[k] + h[k - 1], w2 = h[k] + 2.0 * h[k - 1];
    m[k] = (w1 + w2) / (w1 / d[k - 1] + w2 / d[k]);
  }
  m[0] = EndSlope(h[0], h[1], d[0], d[1]);
  const int last = kKnotCount - 1;
  m[last] = EndSlope(h[last - 1], h[last - 2], d[last - 1], d[last - 2]);

  std::array<float, 1025> table{};
  for (int k = 0; k + 1 < kKnotCount; ++k) {
    for (int i = kKnots[k].Index; i <= kKnots[k + 1].Index; ++i) {
      const double t = (i / 1024.0 - x[k]) / h[k];
      const double t2 = t * t, t3 = t2 * t;
      const double v = (2 * t3 - 3 * t2 + 1) * y[k] + (t3 - 2 * t2 + t) * h[k] * m[k] + (-2 * t3 + 3 * t2) * y[k + 1] +
                       (t3 - t2) * h[k] * m[k + 1];
      table[static_cast<size_t>(i)] = static_cast<float>(v);
    }
    // The knots themselves, free of the rounding of the cubic.
    table[static_cast<size_t>(kKnots[k].Index)] = static_cast<float>(y[k]);
    table[static_cast<size_t>(kKnots[k + 1].Index)] = static_cast<float>(y[k + 1]);
  }
  return table;
}

}  // namespace

const std::array<float, 1025>& DNGToneCurveACR3Table() {
  static const std::array<float, 1025> table = BuildTable();
  return table;
}

float dng_tone_curve_acr3_calc(float x) {
  if (!(x >= 0.0f)) return 0.0f;
  if (x > 1.0f) return 1.0f;
  const std::array<float, 1025>& t = DNGToneCurveACR3Table();
  const double p = 1024.0 * x;
  int i = static_cast<int>(p);
  if (i > 1024) i = 1024;
  const double f = p - i;
  const int j = i < 1024 ? i + 1 : 1024;
  return static_cast<float>((1.0 - f) * t[static_cast<size_t>(i)] + f * t[static_cast<size_t>(j)]);
}
