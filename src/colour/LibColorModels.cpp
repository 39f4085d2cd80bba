/*
 * Converts RGB to and from a set of colour models that share one shape: a lightness-like A and a
 * plane (B, C) with grey at its origin. Forward converters mostly project RGB onto a hexagonal
 * plane and then scale or bend the result; inverses undo those steps in reverse order. Inverses
 * with a gamut table first pull (B, C) in to the table's limit, then solve and clamp. The
 * Unlimited variants leave out the limit and the clamp, because the gamut tables are computed from
 * them. The selected model is a shared atomic pointer into the ColorModels array.
 */
#include "colour/LibColorModels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "colour/ColorLab.h"
#include "colour/ColorModelsHSP.h"
#include "colour/ColourMath.h"
#include "colour/GamutTables.h"
#include "colour/LogGamma.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// 100 / sqrt(3), so white, whose magnitude is sqrt(3), gets A = 100.
constexpr double kMagToA = 57.73502692;

// Raises |v| / 100 to the power 2/3 and keeps the sign, which spreads out small chroma and leaves
// 100 fixed. For example, 12.5 gives 100 * cbrt(0.125 * 0.125) = 25. Expand is the inverse and
// takes 25 back to 12.5.
inline double Compress(double v) {
  if (v == 0) return 0;
  const double q = std::fabs(v) * 0.01;
  const double p = 100.0 * vantorel::detail::FastCbrt(q * q);
  return v < 0 ? -p : p;
}

inline double Expand(double v) {
  if (v == 0) return 0;
  const double q = std::fabs(v) * 0.01;
  const double p = 100.0 * q * std::sqrt(q);
  return v < 0 ? -p : p;
}

inline float Clamp01(double v) {
  if (v > 1) v = 1;
  // Written as a negated test so that NaN becomes 0 as well.
  if (!(v >= 0)) v = 0;
  return static_cast<float>(v);
}

inline void Clamp3(double r, double g, double b, float& outR, float& outG, float& outB) {
  outR = Clamp01(r), outG = Clamp01(g), outB = Clamp01(b);
}

// ProjX and ProjY are both 0 for greys. Red lands at (0.866, 0.5), green at (-0.866, 0.5) and blue
// at (0, -1).
inline double ProjX(double r, double g) { return 0.8660254 * r - 0.8660254 * g; }
inline double ProjY(double r, double g, double b) { return 0.5 * r + 0.5 * g - b; }
inline double Magnitude(double r, double g, double b) { return std::sqrt(r * r + g * g + b * b); }

// Inverse of the CIE L* curve, with the straight part below about 8. A = 50 gives (66 / 116)^3,
// about 0.184.
inline double LightnessToY(double a) {
  if (a <= 7.9996248) return a * (1.0 / 903.3);
  const double t = (a + 16.0) * (1.0 / 116.0);
  return t * t * t;
}

// The colour of magnitude m whose hexagonal projection is (x, y), unclamped.
inline void MagnitudeSolve(double m, double x, double y, double& r, double& g, double& b) {
  constexpr double kInvCos30 = 1.0 / 0.8660254;
  const double xc = x * kInvCos30;  // x / 0.8660254
  // With r - g = xc and (r + g) / 2 - b = y, setting r² + g² + b² = m² leaves 3b² + 4yb + 2y² +
  // xc² / 2 - m² = 0, and d is its discriminant. For pure red, m = 1, xc = 1 and y = 0.5 give d =
  // 4, so b = 0, g = 0 and r = 1.
  double d = (4 * y) * (4 * y) - 12.0 * (xc * xc * 0.5 + 2 * y * y - m * m);
  // A projection too large for the magnitude has no real solution; d = 0 then gives b = -2y / 3
  // instead of NaN.
  if (!(d >= 0)) d = 0;
  b = (std::sqrt(d) - 4 * y) * (1.0 / 6.0);
  g = b - xc * 0.5 + y;
  r = xc + g;
}

// Narrows as the magnitude grows, from 1 at black to about 0.34 at white. The floor of 0.2 keeps
// the division in RGBToMABe finite.
inline double MABeWidth(double m) {
  const double h = (1.3 - m * 0.57735 * 0.62) * 1.085;
  double l = h * h * h * h * h + 0.125;
  if (l > 1) l = 1;
  if (l < 0.2) l = 0.2;
  return l;
}

inline double FastSin(double x) {
  double s, c;
  vantorel::detail::FastSinCos(x, s, c);
  return s;
}
// The constant terms in this width and the next keep them above zero at black, where the sine is 0
// and the forward converters divide by the width.
inline double MXYeWidth(double m) { return (FastSin(kPi * 0.57735 * m) + 0.01 + 0.5735 * 0.1 * m) * 1.15; }
inline double SXYeWidth(double a) { return FastSin(kPi * a) + 0.005 + 0.1 * a; }

// The limit of LimitModelChroma with the model's table, read directly.
inline void LimitByTable(TGamutTableId id, float a, float& b, float& c) {
  double turn;
  // The first use may load or compute all gamut tables. The measured angle is not needed here and
  // is dropped.
  vantorel::detail::LimitChromaByCells(a, b, c, vantorel::detail::GamutCellLimits(id), turn);
}

std::atomic<const TColorModel*> gSelected{&ColorModels[DefaultColorModelId]};

}  // namespace

// Same order as ColorModels, so a name's position is its model id.
const char* const ColorModelNamesList =
    "LAB;LABn;LXY;MXY;MABe;MXYe;SXYe;HSPn;HSPne;HSP;HSPe;HSP3;HSP Itten;YUV;CMYK;RGBW";

// SelectColorModel uses the id as an index, so each row's position must equal its first field.
const TColorModel ColorModels[ColorModelCount] = {{0, "LAB", RGBToLABModel, LABModelToRGB, 1.24f},
                                                  {1, "LABn", RGBToLABn, LABnToRGB, 1.24f},
                                                  {2, "LXY", RGBToLXY, LXYToRGB, 1.05f},
                                                  {3, "MXY", RGBToMXY, MXYToRGB, 1.05f},
                                                  {4, "MABe", RGBToMABe, MABeToRGB, 1.0f},
                                                  {5, "MXYe", RGBToMXYe, MXYeToRGB, 1.0f},
                                                  {6, "SXYe", RGBToSXYe, SXYeToRGB, 1.05f},
                                                  {7, "HSPn", RGBtoHSPnXYSingle, HSPnXYToRGB, 1.0f},
                                                  {8, "HSPne", RGBToHSPneXY, HSPneXYToRGB, 1.0f},
                                                  {9, "HSP", RGBtoHSP2XYSingle, HSP2XYToRGB, 1.0f},
                                                  {10, "HSPe", RGBtoHSPeXYSingle, HSPeXYToRGB, 1.0f},
                                                  {11, "HSP3", RGBtoHSP3XYSingle, HSP3XYToRGB, 1.0f},
                                                  {12, "HSP Itten", RGBToHSPIttenXY, HSPIttenXYToRGB, 1.0f},
                                                  {13, "YUV", RGBToYUV, YUVToRGB, 1.0f},
                                                  {14, "CMYK", RGBToCMYKModel, CMYKModelToRGB, 0.92f},
                                                  {15, "RGBW", RGBToRGBW, RGBWToRGB, 0.92f}};

void SelectColorModel(uint8_t id) {
  // The top bit is ignored, so 131 selects model 3. Ids from ColorModelCount to 127 leave the
  // selection as it was.
  const int i = id & 127;
  if (i < ColorModelCount) gSelected.store(&ColorModels[i], std::memory_order_release);
}

const TColorModel& SelectedColorModel() { return *gSelected.load(std::memory_order_acquire); }
// This and the next two getters each load the pointer anew. Code that needs a matching forward,
// inverse and scale should take SelectedColorModel() once, or a change in between could mix two
// models.
TColorModelConverter ColorModelForward() { return SelectedColorModel().Forward; }
TColorModelConverter ColorModelInverse() { return SelectedColorModel().Inverse; }
float ColorModelChromaScale() { return SelectedColorModel().ChromaScale; }

void InitializeColorModels() {
  static std::once_flag once;
  std::call_once(once, [] {
    FillTransferTables();
    // Resets the selection on the first call only, so a model chosen before initialisation is
    // lost, while later calls change nothing.
    gSelected.store(&ColorModels[DefaultColorModelId], std::memory_order_release);
    CheckHSP3RoundTrip();
  });
}

// ---------------------------------------------------------------- LAB, LABn

void RGBToLABModel(float& a, float& b, float& c, float r, float g, float bl) {
  float l, la, lb;
  vantorel::detail::RGBToLabInline(l, la, lb, r, g, bl);
  a = l, b = la, c = static_cast<float>(0.92 * lb);
}

void LABModelToRGB(float& r, float& g, float& bl, float a, float b, float c) {
  LabToRGB(r, g, bl, a, b, static_cast<float>(c / 0.92));
}

void RGBToLABn(float& a, float& b, float& c, float r, float g, float bl) {
  float l, la, lb;
  vantorel::detail::RGBToLabInline(l, la, lb, r, g, bl);
  double x = Compress(la), y = Compress(lb);
  if (x < 0) x *= 1.0 / 0.95;
  if (y < 0) y *= 1.0 / 1.1;
  // The shear comes after the sign-dependent scaling, so LABnToRGB must remove it first. Otherwise
  // an x of 5 with y = -20, stored as -5, would be scaled as a negative x.
  if (y < 0) x += y * 0.5;
  a = l, b = static_cast<float>(x), c = static_cast<float>(y);
}

void LABnToRGB(float& r, float& g, float& bl, float a, float b, float c) {
  double x = b, y = c;
  if (y < 0) x -= y / 2;
  if (x < 0) x *= 0.95;
  if (y < 0) y *= 1.1;
  LabToRGB(r, g, bl, a, static_cast<float>(Expand(x)), static_cast<float>(Expand(y)));
}

// ---------------------------------------------------------------- LXY

void RGBToLXY(float& a, float& b, float& c, float r, float g, float bl) {
  GammaSRGBToLinear3Lut(r, g, bl);
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  a = 100.0f * LinearToGammaLStarLut(static_cast<float>(y));
  b = static_cast<float>(113.0 * ProjX(r, g));
  c = static_cast<float>(100.0 * ProjY(r, g, bl));
}

void vantorel::detail::LXYToLinearRGBUnlimited(float a, float b, float c, float& r, float& g, float& bl) {
  const double y = LightnessToY(a);
  // x and yy are the projections again, so d = (r - g) / 2 and yy - d = g - bl. Putting these into
  // the luminance sum gives g = y + t - u, where u is 0.2126 * (r - g); r and bl then follow from
  // their differences to g.
  const double x = b * (1.0 / 113.0), yy = c * 0.01;
  const double d = 0.577350271 * x, t = (yy - d) * 0.0722, u = 0.2454893263 * x;
  r = static_cast<float>(1.1547005 * x + y + t - u);
  g = static_cast<float>(y + t - u);
  bl = static_cast<float>(d - yy + y + t - u);
}

void LXYToRGB(float& r, float& g, float& bl, float a, float b, float c) {
  // Pulling (B, C) in first keeps hue and lightness. A limit is the largest radius around a cell,
  // so some points still overshoot a little, and Clamp3 takes care of those.
  LimitByTable(TGamutTableId::LXY, a, b, c);
  float lr, lg, lb;
  vantorel::detail::LXYToLinearRGBUnlimited(a, b, c, lr, lg, lb);
  Clamp3(lr, lg, lb, r, g, bl);
  LinearToGammaSRGB3Lut(r, g, bl);
}

// ---------------------------------------------------------------- MXY

void RGBToMXY(float& a, float& b, float& c, float r, float g, float bl) {
  // Magnitude and projections are taken from the RGB values as passed in, with no transfer curve,
  // unlike LXY.
  a = static_cast<float>(kMagToA * Magnitude(r, g, bl));
  b = static_cast<float>(Compress(112.0 * ProjX(r, g)));
  c = static_cast<float>(Compress(98.0 * ProjY(r, g, bl)));
}

void vantorel::detail::MXYToRGBUnlimited(float a, float b, float c, float& r, float& g, float& bl) {
  double dr, dg, db;
  // Must stay the same solve as in MXYToRGB, since the MXY gamut table is measured through this
  // function. It must also never call LimitByTable: the tables are still being built when it runs,
  // and it would wait for itself.
  MagnitudeSolve(a * (1.0 / kMagToA), Expand(b) * (1.0 / 112.0), Expand(c) * (1.0 / 98.0), dr, dg, db);
  r = float(dr), g = float(dg), bl = float(db);
}

void MXYToRGB(float& r, float& g, float& bl, float a, float b, float c) {
  LimitByTable(TGamutTableId::MXY, a, b, c);
  double dr, dg, db;
  MagnitudeSolve(a * (1.0 / kMagToA), Expand(b) * (1.0 / 112.0), Expand(c) * (1.0 / 98.0), dr, dg, db);
  Clamp3(dr, dg, db, r, g, bl);
}

// ---------------------------------------------------------------- MABe

void RGBToMABe(float& a, float& b, float& c, float r, float g, float bl) {
  const double m = Magnitude(r, g, bl);
  const double l = 1.0 / MABeWidth(m);
  // Stores twice the angle in degrees, so a scaled projection equal to m is 45 degrees and gives
  // 90. For positive m the values stay between -180 and 180.
  b = static_cast<float>(vantorel::detail::FastAtan2(ProjX(r, g) * l, m) * (360.0 / kPi));
  c = static_cast<float>(vantorel::detail::FastAtan2(ProjY(r, g, bl) * l, m) * (360.0 / kPi));
  a = static_cast<float>(kMagToA * m);
}

namespace {
void MABeSolve(float a, float b, float c, double& r, double& g, double& bl) {
  const double m = a * (1.0 / kMagToA);
  double sb, cb, sc, cc;
  vantorel::detail::FastSinCos(b * (kPi / 360.0), sb, cb);
  vantorel::detail::FastSinCos(c * (kPi / 360.0), sc, cc);
  // The two tangents times m, sharing one division while the cosines are
  // usable together.
  double x, y;
  const double den = cb * cc;
  // If one cosine is almost zero the product is useless, but dividing separately still gives a
  // usable value for the other axis.
  if (std::fabs(den) > 1e-300) {
    const double q = m / den;
    x = sb * cc * q, y = sc * cb * q;
  } else {
    x = sb / cb * m, y = sc / cc * m;
  }
  // The tangents grow without bound as B or C nears 180 in size, so they are capped before the
  // solve squares them.
  x = std::clamp(x, -1000.0, 1000.0);
  y = std::clamp(y, -1000.0, 1000.0);
  const double l = MABeWidth(m);
  MagnitudeSolve(m, x * l, y * l, r, g, bl);
}
}  // namespace

void vantorel::detail::MABeToRGBUnlimited(float a, float b, float c, float& r, float& g, float& bl) {
  double dr, dg, db;
  MABeSolve(a, b, c, dr, dg, db);
  r = float(dr), g = float(dg), bl = float(db);
}

void MABeToRGB(float& r, float& g, float& bl, float a, float b, float c) {
  LimitByTable(TGamutTableId::MABe, a, b, c);
  double dr, dg, db;
  MABeSolve(a, b, c, dr, dg, db);
  Clamp3(dr, dg, db, r, g, bl);
}

// ---------------------------------------------------------------- MXYe

void RGBToMXYe(float& a, float& b, float& c, float r, float g, float bl) {
  const double m = Magnitude(r, g, bl);
  // The width depends only on m, which A also carries, so MXYeSolve can work out the same width
  // and cancel it.
  const double s = 70.0 / MXYeWidth(m);
  b = static_cast<float>(Compress(s * ProjX(r, g)));
  c = static_cast<float>(Compress(s * ProjY(r, g, bl)));
  a = static_cast<float>(kMagToA * m);
}

namespace {
void MXYeSolve(float a, float b, float c, double& r, double& g, double& bl) {
  const double m = a * (1.0 / kMagToA);
  const double s = MXYeWidth(m) * (1.0 / 70.0);
  MagnitudeSolve(m, s * Expand(b), s * Expand(c), r, g, bl);
}
}  // namespace

void vantorel::detail::MXYeToRGBUnlimited(float a, float b, float c, float& r, float& g, float& bl) {
  double dr, dg, db;
  MXYeSolve(a, b, c, dr, dg, db);
  r = float(dr), g = float(dg), bl = float(db);
}

void MXYeToRGB(float& r, float& g, float& bl, float a, float b, float c) {
  LimitByTable(TGamutTableId::MXYe, a, b, c);
  double dr, dg, db;
  MXYeSolve(a, b, c, dr, dg, db);
  Clamp3(dr, dg, db, r, g, bl);
}

// ---------------------------------------------------------------- SXYe

void RGBToSXYe(float& a, float& b, float& c, float r, float g, float bl) {
  GammaSRGBToLinear3Lut(r, g, bl);
  const double m = (double(r) + g + bl) * (1.0 / 3.0);
  const double s = 1.0 / SXYeWidth(m);
  b = static_cast<float>(Compress(100.0 * s * ProjX(r, g)));
  c = static_cast<float>(Compress(90.0 * s * ProjY(r, g, bl)));
  // Lightness is the L* curve applied to the plain mean of linear R, G and B, not to weighted
  // luminance. LightnessToY undoes it in SXYeToRGB.
  double l = m <= 0.008856 ? 903.3 * m : 116.0 * vantorel::detail::FastCbrt(m) - 16.0;
  if (l < 0) l = 0;
  a = static_cast<float>(l);
}

void SXYeToRGB(float& r, float& g, float& bl, float a, float b, float c) {
  double x = Expand(b) * 0.01, y = Expand(c) * (1.0 / 90.0);
  const double m = LightnessToY(a);
  const double s = SXYeWidth(m);
  x *= s, y *= s;
  // Solves for the linear colour with mean m: i is r - g, j a third of it, and h a third of g -
  // bl, so g = m - j + h. No gamut table is used for this model; Clamp3 alone brings the result
  // into range.
  const double f = 0.577350271 * x, h = (y - f) * (1.0 / 3.0), i = 1.1547005 * x, j = 0.38490016666666665 * x;
  Clamp3(i + m + h - j, h + m - j, f - y + m + h - i * (1.0 / 3.0), r, g, bl);
  LinearToGammaSRGB3Lut(r, g, bl);
}

void RGBToSXYeHue(float& hue, float& chroma, float& l, float r, float g, float b) {
  float x, y;
  RGBToSXYe(l, x, y, r, g, b);
  // The angle is measured from the C axis as a fraction of a turn, with negative angles moved up
  // by one turn. SXYeHueToRGB matches this by giving sine to B and cosine to C.
  double h = std::atan2(double(x), double(y)) / (2.0 * kPi);
  if (h < 0) h += 1.0;
  hue = static_cast<float>(h);
  chroma = static_cast<float>(std::sqrt(double(x) * x + double(y) * y));
}

void SXYeHueToRGB(float& r, float& g, float& b, float hue, float chroma, float l) {
  const double ang = 2.0 * kPi * hue;
  SXYeToRGB(r, g, b, l, static_cast<float>(chroma * std::sin(ang)), static_cast<float>(chroma * std::cos(ang)));
}

// ---------------------------------------------------------------- YUV

void RGBToYUV(float& a, float& b, float& c, float r, float g, float bl) {
  a = static_cast<float>(100.0 * (0.299 * r + 0.587 * g + 0.114 * bl));
  b = static_cast<float>(160.0 * (0.615 * r - 0.51499 * g - 0.10001 * bl));
  // This is U with its sign turned, which puts yellow on the positive side as in the projected
  // models. YUVToRGB therefore subtracts u for blue.
  c = static_cast<float>(225.0 * (0.14713 * r + 0.28886 * g - 0.436 * bl));
}

void YUVToRGB(float& r, float& g, float& bl, float a, float b, float c) {
  const double y = a / 100.0;
  double v = b / 160.0, u = c / 225.0;
  double k = 0.39465 * u - 0.5806 * v;
  if (y + k < 0 && k > 1e-8) {
    u *= -y / k;
    v *= -y / k;
  }
  // Cuts v just enough for red to reach exactly 0; the next line does the same for blue with u.
  if (y + 1.13983 * v < 0) v = -y / 1.13983;
  if (y - 2.03211 * u < 0) u = y / 2.03211;
  // Computed again because u and v may have changed. If green is still below 0, both shrink
  // together until it is 0: y = 0.2 and k = -0.5 give a factor of 0.4 and a new k of -0.2.
  k = 0.39465 * u - 0.5806 * v;
  if (y + k < 0) {
    u *= -y / k;
    v *= -y / k;
  }
  Clamp3(y + 1.13983 * v, y + 0.39465 * u - 0.5806 * v, y - 2.03211 * u, r, g, bl);
}

// ---------------------------------------------------------------- CMYK

void RGBToCMYKModel(float& a, float& b, float& c, float r, float g, float bl) {
  double v = r;
  if (!(v >= g)) v = g;
  if (!(v >= bl)) v = bl;
  double nr = 0, ng = 0, nb = 0;
  // Black skips the division by zero; its inks all become 1, which cancel in the plane, so B and C
  // are 0.
  if (v > 0) {
    nr = 1.0 - (v - r) / v;
    ng = 1.0 - (v - g) / v;
    nb = 1.0 - (v - bl) / v;
  }
  // Inks are relative to the strongest channel, so at least one is 0 for a colour that is not
  // black. RGB (0.5, 0.25, 0) has inks 0, 0.5 and 1 and gives A = 50, B = 43.3, C = 75.
  const double cy = 1.0 - nr, mg = 1.0 - ng, ye = 1.0 - nb;
  a = static_cast<float>(100.0 * v);
  b = static_cast<float>(100.0 * (0.8660254 * mg - 0.8660254 * cy));
  c = static_cast<float>(100.0 * (ye - 0.5 * mg - 0.5 * cy));
}

void CMYKModelToRGB(float& r, float& g, float& bl, float a, float b, float c) {
  // d is magenta minus cyan. The first try sets the smaller of the two to 0 and works out yellow
  // from C.
  const double d = (b / 100.0) / 0.8660254;
  double mg = d, cy = 0;
  if (mg < 0) mg = 0, cy = -d;
  const double y = c / 100.0;
  double ye = 0.5 * mg + y + 0.5 * cy;
  // A negative yellow means that yellow is the ink that is 0, so the other two are solved from
  // their difference d and their sum -2y. Pure blue has d = 0 and y = -1, which gives cyan =
  // magenta = 1.
  if (ye < 0) {
    cy = -y - d / 2;
    ye = 0;
    mg = -2 * y - cy;
  }
  const double v = a / 100.0;
  auto floor0 = [](double x) { return static_cast<float>(x >= 0 ? x : 0.0); };
  r = floor0((1 - cy) * v);
  g = floor0((1 - mg) * v);
  bl = floor0((1 - ye) * v);
}

// ---------------------------------------------------------------- RGBW

void RGBToRGBW(float& a, float& b, float& c, float r, float g, float bl) {
  const double w = std::fmin(double(r), std::fmin(double(g), double(bl)));
  double nr = 0, ng = 0, nb = 0;
  // White would divide 0 by 0, so its remainders stay 0. Otherwise the shared white is taken out
  // and the rest scaled to the room left: (0.6, 0.2, 0.2) has w = 0.2 and a red remainder of 0.5.
  if (!(w >= 1)) {
    nr = (r - w) / (1 - w);
    ng = (g - w) / (1 - w);
    nb = (bl - w) / (1 - w);
  }
  a = static_cast<float>(100.0 * w);
  b = static_cast<float>(100.0 * (0.8660254 * nr - 0.8660254 * ng));
  c = static_cast<float>(100.0 * (0.5 * ng - nb + 0.5 * nr));
}

void RGBWToRGB(float& r, float& g, float& bl, float a, float b, float c) {
  const double d = (b / 100.0) / 0.8660254;
  double nr = 0, ng = -d;
  if (ng < 0) ng = 0, nr = d;
  const double y = c / 100.0;
  double nb = 0.5 * ng - y + 0.5 * nr;
  // As in CMYKModelToRGB, a negative third part means blue is the zero one, so red and green come
  // from their difference d and their sum 2y.
  if (nb < 0) {
    nb = 0;
    nr = y + d / 2;
    ng = 2 * y - nr;
  }
  // Here w is the room left above white, 1 - A / 100, not the white itself as in RGBToRGBW. With A
  // = 20 and nr = 0.5, red is 1 - 0.5 * 0.8 = 0.6.
  const double w = 1 - a / 100.0;
  Clamp3(1 - (1 - nr) * w, 1 - (1 - ng) * w, 1 - (1 - nb) * w, r, g, bl);
}
