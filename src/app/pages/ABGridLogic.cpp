/*
 * Does the arithmetic behind an editor of colour grids on the a/b plane, keeping no state between
 * calls. Dot positions are integers in tenths of an a/b unit, and their hues and saturations are
 * read out in tenths too. A grid size becomes a shape, which is then applied to a lattice; dots
 * are turned, scaled or tested against selections by polar formulas that share one angle
 * convention. The rest turns a picked colour into slider positions, paints the gradient strip and
 * places the controls.
 */
#include "app/pages/ABGridLogic.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/MiscPortable.h"
#include "base/Rounding.h"
#include "lut/LUTColorOperations.h"
#include "pipeline/Envelope2DDots.h"

namespace {

constexpr double Pi = std::numbers::pi;

int32_t Round(double x) { return RoundHalfEven<int32_t>(x); }

// Integer halving and the like truncate toward zero (-3 / 2 is -1, not -2),
// so a negative size rounds toward the middle.
int32_t Div(int32_t a, int32_t b) { return a / b; }

uint32_t PackRgb(double r, double g, double b) {
  auto c = [](double v) { return static_cast<uint32_t>(std::clamp(Round(v * 255.0), 0, 255)); };
  return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

}  // namespace

// ---- grid size and shape ----

int32_t ABGridSizeOfItem(int32_t index) {
  // An index outside the list, such as the -1 that ABGridItemOfLattice returns for no match, gives
  // size 6.
  if (index < 0 || index >= 8) return 6;
  return ABGridSizes[index];
}

int32_t ABGridItemOfLattice(int32_t cols, bool circular) {
  // Inverse of ABGridShape: a rectangular lattice has one more column than its size, so 7 columns
  // mean size 6; a circular one has as many columns as its size.
  const int32_t n = circular ? cols : cols - 1;
  for (int32_t i = 0; i < 8; ++i)
    if (ABGridSizes[i] == n) return i;
  return -1;
}

TABGridShape ABGridShape(int32_t size, bool circular, float chromaScale) {
  TABGridShape s;
  if (circular) {
    s.Cols = size;
    // Rows stop at 12 while columns go on: size 16 gives 16 by 12.
    s.Rows = std::min(size, 12);
    s.Radius = Round(1170.0 * double(chromaScale));
  } else {
    s.Cols = s.Rows = size + 1;
    s.Radius = 1000;
  }
  return s;
}

void ResizeABLattice(T2DEnvelopeDots& lattice, const TABGridShape& shape, bool circular) {
  if (shape.Cols == lattice.Cols && shape.Rows == lattice.Rows) {
    // The lattice's own resize keeps a lattice of the same counts untouched;
    // the radius must still follow the colour model.
    lattice.SetBounds(-shape.Radius, -shape.Radius, shape.Radius, shape.Radius);
    // Equal counts don't imply an equal kind: rectangular size 6 and circular size 7 are both 7 by
    // 7, so the flag is set here too.
    lattice.Circular = circular;
    return;
  }
  lattice.Resize(shape.Cols, shape.Rows, circular, shape.Radius);
}

// ---- hue and saturation ----

int32_t DotHue(int32_t x, int32_t y) {
  // The angle runs from -1350 to 2250 before the wrap, so one added turn is enough. A dot at (0,
  // 100) gives 450, one at (100, 0) gives -450 and so 3150.
  int32_t h = Round(450.0 - std::atan2(double(x), double(y)) * 1800.0 / Pi);
  if (h < 0) h += 3600;
  return h;
}

int32_t DotSat(int32_t x, int32_t y) { return Round(std::sqrt(double(x) * x + double(y) * y)); }

std::string HueReadoutCaption(const std::string& head, int32_t defaultValue, int32_t value) {
  // Only the new value is wrapped into one turn: -450 shows as 315.0.
  return head + FloatToStrDec1(float(defaultValue) / 10.0f) + "->" +
         FloatToStrDec1(float(((value + 7200) % 3600 + 3600) % 3600) / 10.0f);
}

std::string SatReadoutCaption(const std::string& head, int32_t defaultValue, int32_t value) {
  return head + FloatToStrDec1(float(defaultValue) / 10.0f) + "->" + FloatToStrDec1(float(value) / 10.0f);
}

std::string LumReadoutCaption(const std::string& head, int32_t value) { return head + IntToStrSigned(value); }

std::string EmptyReadoutCaption(const std::string& head) { return head + "-"; }

void RotateDotHue(int32_t x, int32_t y, int32_t d, int32_t& nx, int32_t& ny) {
  const double r = std::sqrt(double(x) * x + double(y) * y);
  const double a = std::atan2(Pi / 4 - double(x), double(y));
  // The turn d is in tenths of a degree; the radius is kept, apart from rounding to whole
  // positions.
  const double m = a + 2 * Pi * d / 3600.0;
  nx = Round(-r * std::sin(m));
  ny = Round(r * std::cos(m));
}

void SetDotRadius(int32_t x, int32_t y, double newRadius, int32_t& nx, int32_t& ny) {
  const double a = std::atan2(Pi / 4 - double(x), double(y));
  const double r = std::max(0.0, newRadius);
  nx = Round(-r * std::sin(a));
  ny = Round(r * std::cos(a));
}

double ScaledDotRadius(double r, int32_t pressed, int32_t value) {
  // The floor of 10 keeps a drag begun at or near zero from dividing by zero or jumping: pressed
  // 200 and value 400 double r.
  return double(value) / double(std::max(pressed, 10)) * r;
}

void SetDotHueDegrees(double r, double h, int32_t& nx, int32_t& ny) {
  // Hue 45 lies on the positive y axis, matching DotHue: h = 135 gives (-r, 0), which DotHue reads
  // as 1350.
  const double a = (h - 45.0) * 2 * Pi / 360.0;
  nx = Round(-r * std::sin(a));
  ny = Round(r * std::cos(a));
}

// ---- shadows and highlights ----

bool ChartPointInShadowsGrid(double l, int32_t threshold, bool doubleGrid) {
  // Threshold 0 splits at lightness 50; -25 gives 75 / 2, truncated to 37.
  return doubleGrid && l < double(Div(threshold + 100, 2));
}

// ---- selections ----

bool HueSelectionContains(int32_t tag, int32_t xs, int32_t ys) {
  struct TRange {
    double Centre, Half;
  };
  // Centres and half widths count steps of 11.25 degrees. Neighbours may overlap: tags 2 and 3
  // both hold hues between 67.5 and 78.75 degrees.
  constexpr double s = Pi / 16;
  static constexpr TRange ranges[10] = {{0, s},          {2 * s, s},      {5 * s, 2 * s},  {9 * s, 3 * s},
                                        {15 * s, 3 * s}, {20 * s, 3 * s}, {24 * s, 2 * s}, {28 * s, 2 * s},
                                        {2 * s, 6 * s},  {18 * s, 10 * s}};
  if (tag < 0 || tag >= 10 || (xs == 0 && ys == 0)) return false;
  // The origin has no hue and was refused above. With centres from 0 to 28 steps the difference
  // leaves the half turn by less than one full turn, so a single wrap suffices.
  double e = Pi / 4 - std::atan2(double(xs), double(ys)) - ranges[tag].Centre;
  if (e < -Pi)
    e += 2 * Pi;
  else if (e > Pi)
    e -= 2 * Pi;
  return std::abs(e) <= ranges[tag].Half;
}

bool SaturationSelectionContains(int32_t tag, int32_t xs, int32_t ys) {
  // Compares squared radii, with limits at 150 and 700, in 64 bits so that the squares can't
  // overflow. Unlike the hue test, the origin counts, under tag 0.
  const int64_t q = int64_t(xs) * xs + int64_t(ys) * ys;
  switch (tag) {
    case 0:
      return q < 22500;
    case 1:
      return q >= 22500 && q < 490000;
    case 2:
      return q >= 490000;
    default:
      return false;
  }
}

// ---- white balance ----

TWhiteBalanceSetting WhiteBalanceFromColor(bool invert, bool setExposure, double r, double g, double b,
                                           double exposure, double currentExposurePosition) {
  TWhiteBalanceSetting s;
  double kt = 1, kg = 1;
  // A channel at zero has no ratio to neutralise; neutral gains instead of
  // log2(0) and a division by zero.
  if (r >= 0.00001 && g >= 0.00001 && b >= 0.00001) {
    kt = std::sqrt(b / r);
    kg = std::sqrt(g / r / kt);
  }
  if (invert) {
    kt = 1 / kt;
    if (std::abs(kg) <= 0.0001)
      s.TintFailed = true;
    else
      kg = 1 / kg;
  }
  // A gain of 1 sits at the middle, 0.5. Without invert, r = 1, g = 2, b = 4 gives kt = 2 and kg =
  // 1: temperature about 0.717, tint 0.5.
  s.TemperaturePosition = std::log2(kt) / 4.6 + 0.5;
  s.TintPosition = std::log2(kg) / 2.4 + 0.5;
  if (setExposure && exposure >= 0) {
    float g1, g2, g3;
    GainsFromRatio(g1, g2, g3, float(kt), float(kg));
    // Zero means the exposure now set, decoded by the inverse of the position formula below (0.5
    // is a factor of 1); a negative exposure skips this block.
    if (exposure == 0) exposure = std::pow(2.0, 10 * currentExposurePosition - 5);
    const double e = r * exposure / g1;
    if (e > 0.000001) {
      s.SetsExposure = true;
      s.ExposurePosition = std::log2(e) / 10 + 0.5;
    }
  }
  return s;
}

// ---- gradient strip ----

double GradientHighlightsWeight(double c, int32_t threshold) {
  // Rises from 0 at c = 0 to 1 at c = 1. The threshold bends c first: the half point is c = 0.5 at
  // threshold 0, about 0.84 at 100 and 0.0625 at -100.
  const double g = std::pow(4.0, threshold / 100.0);
  return 0.5 + 0.5 * std::sin(-(Pi / 2) * std::cos(Pi * std::pow(c, g)));
}

void DrawABGradientStrip(TImage32& strip, double a, double b, int32_t threshold, const TLabToRgb& toRgb,
                         const TPlaneMap& highlightsMap, const TPlaneMap& shadowsMap) {
  const int32_t h = strip.Height, w = strip.Width;
  if (h <= 0 || w <= 0 || !strip.Data) return;
  for (int32_t i = 0; i < h; ++i) {
    // The top row is lightness 100 and the bottom row 0; a strip of one row takes 100, avoiding a
    // division by zero.
    const double c = h > 1 ? 1.0 - double(i) / (h - 1) : 1.0;
    double r, g, bl;
    toRgb(100 * c, a, b, r, g, bl);
    const uint32_t left = PackRgb(r, g, bl);
    double ma = a, mb = b;
    if (highlightsMap) {
      // The maps work in tenths, hence the scaling by 10 and back. Both start from the unmapped
      // colour and their results are blended; shadowsMap has no effect without highlightsMap.
      double x = a * 10, y = b * 10;
      highlightsMap(x, y);
      if (shadowsMap) {
        double sx = a * 10, sy = b * 10;
        shadowsMap(sx, sy);
        const double t = GradientHighlightsWeight(c, threshold);
        x = t * x + (1 - t) * sx;
        y = t * y + (1 - t) * sy;
      }
      ma = x / 10;
      mb = y / 10;
    }
    toRgb(100 * c, ma, mb, r, g, bl);
    const uint32_t right = PackRgb(r, g, bl);
    uint32_t* row = strip.Data + int64_t(i) * w;
    for (int32_t x = 0; x < w; ++x) row[x] = x < 11 ? left : right;
  }
}

// Matches the strip's rows: with height 101, lightness 75 falls on row 25.
int32_t GradientMarkerRow(double l, int32_t height) { return Round((1 - l / 100) * (height - 1)); }

// ---- layout ----

TABGridLayout ABGridLayout(int32_t W, int32_t H, bool doubleGrid, int32_t affectShadowsHeight) {
  TABGridLayout L;
  int32_t w, h;
  if (doubleGrid) {
    // Stacks the boxes when the width left is smaller than the height left. At 400 by 700, h is
    // 309 and w 351, so both boxes become 309 square, at y 27 and 360.
    const bool stacked = W - 11 < H - 57;
    if (stacked) {
      h = Div(H - 81, 2);
      w = W - 49;
    } else {
      w = Div(W - 61, 2);
      h = H - 81;
    }
    // A chroma plane drawn wider than tall would stretch its hues.
    w = h = std::min(w, h);
    if (stacked) {
      L.Box1 = QRect(5, 27, w, h);
      L.Box2 = QRect(5, h + 51, w, h);
    } else {
      L.Box2 = QRect(5, 27, w, h);
      L.Box1 = QRect(w + 55, 27, w, h);
    }
    L.Box2Visible = true;
    L.ButtonsTop = h + 27;
  } else {
    w = W - 49;
    h = H - 57;
    w = h = std::min(w, h);
    L.Box1 = QRect(5, 27, w, h);
  }
  // Placed from the width of one box, so side by side the strip and threshold slider fill the gap
  // between the boxes: they end at w + 45 and Box1 starts at w + 55.
  L.Gradient = QRect(w + 6, 51, 22, H - 104);
  L.Threshold = QRect(w + 28, 51, 17, H - 104);
  L.AffectHighlights = QPoint(w + 5, 27);
  L.AffectShadows = QPoint(w + 5, H - affectShadowsHeight - 30);
  return L;
}
