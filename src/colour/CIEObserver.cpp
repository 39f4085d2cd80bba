/*
 * Turns three 5 nm colour-matching tables into one value per nanometre and builds chromaticity
 * conversions and a chart on top of them. The first in-range lookup builds the interpolated table;
 * it is constant afterwards and is the only state kept between calls. The chart code runs
 * wavelengths through the lookup and the xyY conversion to find the left and right edge of the
 * locus in each pixel row. It then goes the other way, from pixel to xy to XYZ, to colour what
 * lies between the edges, and encodes the result for display.
 */
#include "colour/CIEObserver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/ImageHolder.h"
#include "base/Rounding.h"
#include "colour/ColorLab.h"
#include "colour/LogGamma.h"
#include "colour/LogGammaImg.h"

namespace {

// The published table at 5 nm, 360..830.
constexpr float kXBar5nm[95] = {
    0.0001299f,      0.0002321f,      0.0004149f,      0.0007416f,      0.001368f,       0.002236f,
    0.004243f,       0.00765f,        0.01431f,        0.02319f,        0.04351f,        0.07763f,
    0.13438f,        0.21477f,        0.2839f,         0.3285f,         0.34828f,        0.34806f,
    0.3362f,         0.3187f,         0.2908f,         0.2511f,         0.19536f,        0.1421f,
    0.09564f,        0.05795001f,     0.03201f,        0.0147f,         0.0049f,         0.0024f,
    0.0093f,         0.0291f,         0.06327f,        0.1096f,         0.1655f,         0.2257499f,
    0.2904f,         0.3597f,         0.4334499f,      0.5120501f,      0.5945f,         0.6784f,
    0.7621f,         0.8425f,         0.9163f,         0.9786f,         1.0263f,         1.0567f,
    1.0622f,         1.0456f,         1.0026f,         0.9384f,         0.8544499f,      0.7514f,
    0.6424f,         0.5419f,         0.4479f,         0.3608f,         0.2835f,         0.2187f,
    0.1649f,         0.1212f,         0.0874f,         0.0636f,         0.04677f,        0.0329f,
    0.0227f,         0.01584f,        0.01135916f,     0.008110916f,    0.005790346f,    0.004109457f,
    0.002899327f,    0.00204919f,     0.001439971f,    0.0009999493f,   0.0006900786f,   0.0004760213f,
    0.0003323011f,   0.0002348261f,   0.0001661505f,   0.000117413f,    0.00008307527f,  0.00005870652f,
    0.00004150994f,  0.00002935326f,  0.00002067383f,  0.00001455977f,  0.00001025398f,  0.000007221456f,
    0.000005085868f, 0.000003581652f, 0.000002522525f, 0.000001776509f, 0.000001251141f,
};

// Entry i belongs to 360 + 5 * i nm, as in the other two tables. The peak of 1.0 at index 39 is
// therefore 555 nm.
constexpr float kYBar5nm[95] = {
    0.000003917f,  0.000006965f,   0.00001239f,    0.00002202f,    0.000039f,     0.000064f,     0.00012f,
    0.000217f,     0.000396f,      0.00064f,       0.00121f,       0.00218f,      0.004f,        0.0073f,
    0.0116f,       0.01684f,       0.023f,         0.0298f,        0.038f,        0.048f,        0.06f,
    0.0739f,       0.09098f,       0.1126f,        0.13902f,       0.1693f,       0.20802f,      0.2586f,
    0.323f,        0.4073f,        0.503f,         0.6082f,        0.71f,         0.7932f,       0.862f,
    0.9148501f,    0.954f,         0.9803f,        0.9949501f,     1.0f,          0.995f,        0.9786f,
    0.952f,        0.9154f,        0.87f,          0.8163f,        0.757f,        0.6949f,       0.631f,
    0.5668f,       0.503f,         0.4412f,        0.381f,         0.321f,        0.265f,        0.217f,
    0.175f,        0.1382f,        0.107f,         0.0816f,        0.061f,        0.04458f,      0.032f,
    0.0232f,       0.017f,         0.01192f,       0.00821f,       0.005723f,     0.004102f,     0.002929f,
    0.002091f,     0.001484f,      0.001047f,      0.00074f,       0.00052f,      0.0003611f,    0.0002492f,
    0.0001719f,    0.00012f,       0.0000848f,     0.00006f,       0.0000424f,    0.00003f,      0.0000212f,
    0.00001499f,   0.0000106f,     0.0000074657f,  0.0000052578f,  0.0000037029f, 0.0000026078f, 0.0000018366f,
    0.0000012934f, 0.00000091093f, 0.00000064153f, 0.00000045181f,
};

// Zero from index 58 (650 nm) on. The interpolation reaches two knots back, so the filled curve is
// certain to be exactly zero only from 660 nm.
constexpr float kZBar5nm[95] = {
    0.0006061f,  0.001086f,    0.001946f, 0.003486f, 0.006450001f, 0.01054999f, 0.02005001f,    0.03621f,
    0.06785001f, 0.1102f,      0.2074f,   0.3713f,   0.6456f,      1.0390501f,  1.3856f,        1.62296f,
    1.74706f,    1.7826f,      1.77211f,  1.7441f,   1.6692f,      1.5281f,     1.28764f,       1.0419f,
    0.8129501f,  0.6162f,      0.46518f,  0.3533f,   0.272f,       0.2123f,     0.1582f,        0.1117f,
    0.07824999f, 0.05725001f,  0.04216f,  0.02984f,  0.0203f,      0.0134f,     0.008749999f,   0.005749999f,
    0.0039f,     0.002749999f, 0.0021f,   0.0018f,   0.001650001f, 0.0014f,     0.0011f,        0.001f,
    0.0008f,     0.0006f,      0.00034f,  0.00024f,  0.00019f,     0.0001f,     0.00004999999f, 0.00003f,
    0.00002f,    0.00001f,     0.0f,      0.0f,      0.0f,         0.0f,        0.0f,           0.0f,
    0.0f,        0.0f,         0.0f,      0.0f,      0.0f,         0.0f,        0.0f,           0.0f,
    0.0f,        0.0f,         0.0f,      0.0f,      0.0f,         0.0f,        0.0f,           0.0f,
    0.0f,        0.0f,         0.0f,      0.0f,      0.0f,         0.0f,        0.0f,           0.0f,
    0.0f,        0.0f,         0.0f,      0.0f,      0.0f,         0.0f,        0.0f,
};

constexpr int32_t kStep = 5;
constexpr int32_t kKnots = 95;
// 471 values. The three constants depend on each other: (kKnots - 1) * kStep + 1 must equal
// kCount, or SpragueFill would index past the last knot.
constexpr int32_t kCount = CIEObserverLastNm - CIEObserverFirstNm + 1;

// The whole-nanometre values between the 5 nm knots come from Sprague's
// quintic, the interpolation recommended for colour-matching data: it goes
// through every knot exactly and keeps the curves' shape, where linear
// interpolation would flatten the peaks. The ends are padded with Sprague's
// own extrapolation.
std::vector<float> SpragueFill(const float* knots) {
  // Two extra points at each end, so knot i sits at p[i + 2]. The quintic needs two points before
  // its interval and three from its end onwards, which the first and last intervals lack.
  std::vector<double> p(kKnots + 4);
  for (int32_t i = 0; i < kKnots; ++i) p[size_t(i) + 2] = knots[i];
  // Extrapolates from the first six knots. Each set of weights sums to 209, so after the division
  // a flat curve is continued at the same level.
  const auto head = [&](const std::array<double, 6>& c) {
    double s = 0;
    for (int32_t i = 0; i < 6; ++i) s += c[size_t(i)] * knots[i];
    return s / 209.0;
  };
  const auto tail = [&](const std::array<double, 6>& c) {
    double s = 0;
    for (int32_t i = 0; i < 6; ++i) s += c[size_t(i)] * knots[kKnots - 6 + i];
    return s / 209.0;
  };
  p[0] = head({884, -1960, 3033, -2648, 1080, -180});
  p[1] = head({508, -540, 488, -367, 144, -24});
  // The weights of the head in mirrored order, because tail reads the last six knots from left to
  // right. These two points stand for 835 and 840 nm.
  p[size_t(kKnots) + 2] = tail({-24, 144, -367, 488, -540, 508});
  p[size_t(kKnots) + 3] = tail({-180, 1080, -2648, 3033, -1960, 884});

  std::vector<float> out(kCount);
  for (int32_t n = 0; n < kCount; ++n) {
    const int32_t k = n / kStep;
    const int32_t r = n % kStep;
    // Besides keeping knots exact, this shortcut is needed for the last value: n = 470 gives k =
    // 94, and the formula below would read p[99], one past the end.
    if (r == 0) {
      out[size_t(n)] = knots[k];
      continue;
    }
    // For n = 469 (829 nm), k = 93 and r = 4, so i = 95, x = 0.8 and the highest point read is
    // p[98], the last one.
    const size_t i = size_t(k) + 2;
    // At x = 0 the polynomial yields p[i]; at x = 1 the six coefficients add up to p[i + 1], so
    // neighbouring intervals join without a jump.
    const double a0 = p[i];
    const double a1 = (2 * p[i - 2] - 16 * p[i - 1] + 16 * p[i + 1] - 2 * p[i + 2]) / 24;
    const double a2 = (-p[i - 2] + 16 * p[i - 1] - 30 * p[i] + 16 * p[i + 1] - p[i + 2]) / 24;
    const double a3 = (-9 * p[i - 2] + 39 * p[i - 1] - 70 * p[i] + 66 * p[i + 1] - 33 * p[i + 2] + 7 * p[i + 3]) / 24;
    const double a4 =
        (13 * p[i - 2] - 64 * p[i - 1] + 126 * p[i] - 124 * p[i + 1] + 61 * p[i + 2] - 12 * p[i + 3]) / 24;
    const double a5 = (-5 * p[i - 2] + 25 * p[i - 1] - 50 * p[i] + 50 * p[i + 1] - 25 * p[i + 2] + 5 * p[i + 3]) / 24;
    const double x = double(r) / kStep;
    const double v = a0 + x * (a1 + x * (a2 + x * (a3 + x * (a4 + x * a5))));
    // The functions are never negative; the quintic may dip where they
    // flatten to zero.
    out[size_t(n)] = static_cast<float>(std::max(0.0, v));
  }
  return out;
}

struct TObserverTable {
  std::vector<float> X = SpragueFill(kXBar5nm);
  std::vector<float> Y = SpragueFill(kYBar5nm);
  std::vector<float> Z = SpragueFill(kZBar5nm);
};

const TObserverTable& Table() {
  // Built on the first call; the language guarantees that concurrent first callers wait for a
  // single initialisation.
  static const TObserverTable table;
  return table;
}

}  // namespace

TCIEObserverValue CIEObserverValue(int32_t Lambda) {
  // Checked before the subtraction is cast to size_t, where a negative difference would become a
  // huge index.
  if (Lambda < CIEObserverFirstNm || Lambda > CIEObserverLastNm) return {};
  const size_t i = size_t(Lambda - CIEObserverFirstNm);
  const TObserverTable& t = Table();
  return {t.X[i], t.Y[i], t.Z[i]};
}

TxyY XYZToxyY(double X, double Y, double Z) {
  const double s = X + Y + Z;
  // Written as a negated comparison so that a NaN sum is also turned into zeros instead of being
  // divided by.
  if (!(s > 0)) return {};
  return {X / s, Y / s, Y};
}

TXYZ xyYToXYZ(double x, double y, double Y) {
  // Also catches negative and NaN y. With x = 0.3, y = 0 and Y = 1 the result is about (30000, 1,
  // 69999): large but finite.
  if (!(y >= 0.00001)) y = 0.00001;
  return {x * Y / y, Y, Y * (1 - x - y) / y};
}

TImage32Holder DrawChromaticityChart(int32_t Width, int32_t Height, double YMax, double YMin, double XMax,
                                     double XMin) {
  TImage32Holder holder;
  // The negated comparisons refuse NaN limits as well as empty or reversed ranges, all of which
  // would spoil the divisions below.
  if (Width < 1 || Height < 1 || !(YMax > YMin) || !(XMax > XMin)) return holder;
  if (!TImage32::Alloc(holder.I, Width, Height)) return holder;
  TImage32& image = holder.I;
  // One row more than the image has, because y = YMin maps to row Height; the fill loop never
  // reads that extra row.
  const size_t rows = size_t(Height) + 1;
  std::vector<int32_t> left(rows, 0), right(rows, 0);
  const auto inRows = [&](int32_t j) { return std::clamp(j, 0, Height); };
  // Row of the previous wavelength. Zero also means there is none yet, so the first sample
  // normally just sets k and first.
  int32_t k = 0;
  int32_t first = -1;
  int32_t j = 0;
  for (int32_t lambda = 400; lambda <= 700; ++lambda) {
    const TCIEObserverValue o = CIEObserverValue(lambda);
    const TxyY c = XYZToxyY(o.X, o.Y, o.Z);
    // Rows count downwards while y grows upwards. With Height 400 and y from 0 to 0.8, a y of 0.2
    // gives 400 - 100 = row 300.
    j = inRows(Height - static_cast<int32_t>(RoundHalfEven((c.y - YMin) * Height / (YMax - YMin))));
    // Not clamped, so edges may lie outside the image; the fill loop limits the columns it writes.
    const int32_t m = static_cast<int32_t>(RoundHalfEven((c.x - XMin) * Width / (XMax - XMin)));
    // A locus that moves down or stays level marks the right edge, one that climbs marks the left.
    // All rows from the previous to the current one are written, so a jump from row 40 to 37 sets
    // left[37] to left[40] and leaves no gaps.
    if (k != 0 && j >= k) {
      for (int32_t r = k; r <= j; ++r) right[size_t(r)] = m;
    } else if (k >= j) {
      for (int32_t r = j; r <= k; ++r) left[size_t(r)] = m;
    }
    if (first < 0) first = j;
    k = j;
  }
  // The line of purples closes the locus between its two ends.
  if (first >= 0 && j != first) {
    // Here j is still the row of 700 nm and first that of 400 nm. Their inequality, tested above,
    // keeps the divisor below from being zero.
    const int32_t lo = std::min(j, first), hi = std::max(j, first);
    const double a = right[size_t(j)], b = right[size_t(first)];
    for (int32_t r = lo; r <= hi; ++r)
      right[size_t(r)] = static_cast<int32_t>(RoundHalfEven(a + (b - a) * double(r - j) / double(first - j)));
  }
  // The locus is drawn in linear light and encoded for display; the ground
  // around it is laid afterwards, so it stays the plain 0x404040.
  std::vector<uint8_t> inside(size_t(Width) * size_t(Height), 0);
  // Gives the pixels outside the locus a defined value before the whole image is encoded.
  std::fill(image.Data, image.Data + size_t(Width) * size_t(Height), 0xFF000000u);
  for (int32_t row = 0; row < Height; ++row) {
    const int32_t l = left[size_t(row)], r = right[size_t(row)];
    // An edge of 0 means the row was never marked, so a left edge at or beyond the image's left
    // border skips the row too.
    if (l <= 0 || r < l) continue;
    for (int32_t c = l; c <= std::min(r, Width - 1); ++c) {
      // The inverse of the mapping used for the edges, so the colours line up with the outline.
      const double x = XMin + (XMax - XMin) * c / Width;
      const double y = YMin + (YMax - YMin) * double(Height - row) / Height;
      // With Y = 0.4 * y the y cancels, leaving X = 0.4 * x and Z = 0.4 * (1 - x - y), so X + Y +
      // Z stays at 0.4 across the chart. For x = y = 0.3 that is (0.12, 0.12, 0.16).
      const TXYZ v = xyYToXYZ(x, y, 0.4 * y);
      const size_t i = size_t(row) * size_t(Width) + size_t(c);
      image.Data[i] = XYZToBGRA(static_cast<float>(v.X), static_cast<float>(v.Y), static_cast<float>(v.Z));
      inside[i] = 1;
    }
  }
  Image32ProfileLinearToGamma(image, image, TGammaProfileId(0));
  // The mask decides which pixels become ground, since a pixel's colour alone would not tell
  // whether it belongs to the locus.
  for (size_t i = 0; i < inside.size(); ++i)
    if (!inside[i]) image.Data[i] = 0xFF404040u;
  return holder;
}
