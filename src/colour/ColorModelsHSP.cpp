/*
 * Converts gamma-encoded RGB to six hue, saturation and lightness models and back. Forward, a
 * colour is decoded to linear light, its channels are ranked to find hue and saturation, and these
 * become the angle and radius of a plane point, with lightness taken from the luminance. Backward,
 * angle and radius give a hue and a min/max ratio, from which the linear channels are solved for
 * the wanted luminance. Both directions must agree on sector edges, angle offsets, the squared
 * radius and the square root on the middle channel, so a change to one needs its counterpart.
 */
#include "colour/ColorModelsHSP.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "colour/ColorModelPreferences.h"
#include "colour/ColourMath.h"
#include "colour/GamutTables.h"
#include "colour/LogGamma.h"
#include "platform/PlatformMessages.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// The weights sum to 1, so a grey of linear value v has luminance v and white has luminance 1.
constexpr double kWR = 0.2126, kWG = 0.7152, kWB = 0.0722;

enum class TWheel { Standard, Itten, Advanced };

// For a grey, Max and Min stay 0 and H is a placeholder, so Grey has to be tested before anything
// is divided by Max.
struct THueSat {
  double H = 0;
  double Max = 0;
  double Min = 0;
  bool Grey = true;
};

// Channel roles, hue position and hue of a linear colour. sqrtT takes the
// square root of the middle channel's fraction; strictFirst sends G = B to
// the second row (the symmetric models).
THueSat ClassifyHue(double r, double g, double b, TWheel wheel, bool sqrtT, bool strictFirst) {
  THueSat out;
  // Three equal channels are the case in which the divisions below would be by zero: in each
  // branch the divisor is the largest channel minus the smallest.
  if (r == g && r == b) return out;
  out.Grey = false;
  auto pos = [sqrtT](double f) { return sqrtT ? std::sqrt(f) : f; };
  const bool itten = wheel == TWheel::Itten, adv = wheel == TWheel::Advanced;
  // Pure red (1, 0, 0) has G = B. The plain models take this row and get hue 1, the symmetric ones
  // fall to the next row and get hue 0, which is the same point on the circle.
  if (r >= g && r >= b && (strictFirst ? g < b : g <= b)) {
    out.Max = r, out.Min = g;
    const double f = (b - g) / (r - g), t = pos(f);
    out.H = adv ? 1.0 / 6 - f / 6 : 1.0 - t / 6;
  } else if (r >= g && r >= b) {
    out.Max = r, out.Min = b;
    const double f = (g - b) / (r - b), t = pos(f);
    // For (1, 0.25, 0) f is 0.25: the standard wheel gives 1/24, or 1/12 with the square root.
    // Itten stretches red to yellow over a third of the turn and gives 1/6 with the root.
    out.H = adv ? f / 6 + 1.0 / 6 : itten ? t / 3 : t / 6;
  } else if (r <= g && g >= b && r >= b) {
    out.Max = g, out.Min = b;
    const double f = (r - b) / (g - b), t = pos(f);
    out.H = adv ? 0.5 - f / 6 : itten ? 0.5 - t / 6 : 1.0 / 3 - t / 6;
  } else if (r <= g && g >= b) {
    out.Max = g, out.Min = r;
    const double f = (b - r) / (g - r), t = pos(f);
    // Itten has green at 1/2 and blue at 2/3, so green to cyan and cyan to blue get 1/12 of the
    // turn each, half their standard width.
    out.H = adv ? 0.5 + f / 6 : itten ? 0.5 + t / 12 : 1.0 / 3 + t / 6;
  } else if (r <= g) {
    out.Max = b, out.Min = r;
    const double f = (g - r) / (b - r), t = pos(f);
    out.H = adv ? 5.0 / 6 - f / 6 : itten ? 2.0 / 3 - t / 12 : 2.0 / 3 - t / 6;
  } else {
    out.Max = b, out.Min = g;
    const double f = (r - g) / (b - g), t = pos(f);
    out.H = adv ? 5.0 / 6 + f / 6 : 2.0 / 3 + t / 6;
  }
  return out;
}

inline double PlainSat(const THueSat& h) { return h.Grey ? 0.0 : 1.0 - h.Min / h.Max; }
// Bright colours are measured from white instead of black, so a colour and its complement have
// equal saturation: Max 0.9 and Min 0.6 give 1 - 0.1 / 0.4 = 0.75, and the complement's 0.4 and
// 0.1 give 1 - 0.1 / 0.4 as well.
inline double SymmetricSat(const THueSat& h) {
  if (h.Grey) return 0.0;
  if (h.Max + h.Min > 1) return 1.0 - (1.0 - h.Max) / (1.0 - h.Min);
  return 1.0 - h.Min / h.Max;
}

inline double Luminance(double r, double g, double b) { return kWR * r + kWG * g + kWB * b; }

// Linear colour of a gamma-encoded one; the symmetric models also cap at 1
// and drop values below 1e-8.
inline void Decode(float& r, float& g, float& b, bool symmetric) {
  GammaSRGBToLinear3Lut(r, g, b);
  if (symmetric) {
    // The cap keeps 1 - Min above 0 for a colour that is not grey, which SymmetricSat divides by.
    // The lower cut also turns negative values into 0.
    for (float* c : {&r, &g, &b}) {
      if (*c > 1) *c = 1;
      if (*c < 1e-8f) *c = 0;
    }
  }
}

inline double LightnessToY(double a) {
  // The low end is a straight line, and a negative lightness stays on it and gives a negative
  // luminance. Above it, a = 50 gives (66 / 116)^3, about 0.184.
  if (a <= 7.9996248) return a * (1.0 / 903.3);
  const double t = (a + 16.0) * (1.0 / 116.0);
  return t * t * t;
}

// Corrects by one turn at most, so h must lie within -1..2. Exactly 1 is kept as 1, which the last
// sector resolves to red just as 0 does in the first.
inline double WrapTurn(double h) {
  if (h < 0) h += 1.0;
  if (h > 1) h -= 1.0;
  return h;
}

// One hue sector: where it starts and ends, whether the middle channel falls
// across it, the luminance weights of its largest, middle and smallest
// channel, and which of those three R, G and B take (0 largest, 1 middle, 2
// smallest).
struct TSector {
  // InvWidth is 1 / (End - Start), so the position inside a sector runs over 0..1.
  double Start, End, InvWidth;
  bool Falling;
  double WMax, WMid, WMin;
  // These roles must match the weights: the channel with role 0 is the one whose weight is WMax,
  // and so on, or the rebuilt colour misses the requested luminance.
  int R, G, B;
};

// Sectors in turn order; each boundary belongs to the sector above it.
constexpr TSector kStdSectors[6] = {
    {0, 1.0 / 6, 6, false, kWR, kWG, kWB, 0, 1, 2},       {1.0 / 6, 1.0 / 3, 6, true, kWG, kWR, kWB, 1, 0, 2},
    {1.0 / 3, 0.5, 6, false, kWG, kWB, kWR, 2, 0, 1},     {0.5, 2.0 / 3, 6, true, kWB, kWG, kWR, 2, 1, 0},
    {2.0 / 3, 5.0 / 6, 6, false, kWB, kWR, kWG, 1, 2, 0}, {5.0 / 6, 1.0, 6, true, kWR, kWB, kWG, 0, 2, 1}};
// The edges are the hues ClassifyHue assigns on the Itten wheel: yellow 1/3, green 1/2, cyan 7/12,
// blue 2/3, magenta 5/6.
constexpr TSector kIttenSectors[6] = {
    {0, 1.0 / 3, 3, false, kWR, kWG, kWB, 0, 1, 2},       {1.0 / 3, 0.5, 6, true, kWG, kWR, kWB, 1, 0, 2},
    {0.5, 7.0 / 12, 12, false, kWG, kWB, kWR, 2, 0, 1},   {7.0 / 12, 2.0 / 3, 12, true, kWB, kWG, kWR, 2, 1, 0},
    {2.0 / 3, 5.0 / 6, 6, false, kWB, kWR, kWG, 1, 2, 0}, {5.0 / 6, 1.0, 6, true, kWR, kWB, kWG, 0, 2, 1}};

inline double Pick(int role, double mx, double md, double mn) { return role == 0 ? mx : role == 1 ? md : mn; }

// The colour of hue h, min/max ratio k and luminance y (linear, unclamped).
template <bool Itten, bool SquareT>
inline void Reconstruct(double h, double k, double y, double& r, double& g, double& b) {
  const TSector* sectors = Itten ? kIttenSectors : kStdSectors;
  int s;
  if (Itten) {
    // The sectors differ in width, so the index cannot be computed from h; the search runs down
    // from the top and a NaN hue ends in sector 0.
    s = 5;
    while (s > 0 && !(h >= sectors[s].Start)) --s;
  } else {
    // The sixth of the turn, then settled against the exact edges.
    s = h >= 0 ? static_cast<int>(std::min(h * 6.0, 5.0)) : 0;
    // h * 6 can round across an edge, which puts the index one off in either direction; one step
    // each way is enough to repair it.
    if (s < 5 && h >= sectors[s].End) ++s;
    if (s > 0 && !(h >= sectors[s].Start)) --s;
  }
  const TSector& sec = sectors[s];
  double t = (sec.Falling ? sec.End - h : h - sec.Start) * sec.InvWidth;
  // Undoes the square root ClassifyHue took with sqrtT, so SquareT has to be set for exactly the
  // models that used it.
  if (SquareT) t *= t;
  // With mn = k * mx and md = mn + (mx - mn) * t the luminance is mx times the
  // weighted sum below, so one division gives the largest channel; k <= 0
  // (and NaN) leaves the smallest channel at zero.
  const double kk = k > 0 ? k : 0.0;
  // With h = 1/12, k = 0.5 and y = 0.2, t is 0.5 and the sum is 0.2126 + 0.75 * 0.7152 + 0.5 *
  // 0.0722 = 0.7851, so mx is about 0.255, md 0.191 and mn 0.127. A saturated blue at y = 0.5
  // needs 0.5 / 0.0722, about 6.9, which is why callers limit or clamp.
  const double mx = y / (sec.WMax + (kk + (1.0 - kk) * t) * sec.WMid + kk * sec.WMin);
  const double mn = kk * mx;
  const double md = mn + (mx - mn) * t;
  r = Pick(sec.R, mx, md, mn);
  g = Pick(sec.G, mx, md, mn);
  b = Pick(sec.B, mx, md, mn);
}

inline float Clamp01(double v) {
  if (v > 1) v = 1;
  // Written as a negated comparison so that NaN becomes 0 as well.
  if (!(v >= 0)) v = 0;
  return static_cast<float>(v);
}

inline void ClampEncode(double r, double g, double b, float& outR, float& outG, float& outB) {
  outR = Clamp01(r), outG = Clamp01(g), outB = Clamp01(b);
  LinearToGammaSRGB3Lut(outR, outG, outB);
}

// HSPn and HSPne use the saturation itself as radius, the others its square. HSPne and HSPe
// measure saturation symmetrically about mid-range; HSP3 and Itten take the square root of the
// middle channel's fraction.
enum class TModel { HSPn, HSPne, HSP, HSPe, HSP3, Itten };

// The colour comes in by value, so the outputs may be the caller's own input variables.
void Forward(TModel m, float& a, float& b, float& c, float r, float g, float bl) {
  const bool symmetric = m == TModel::HSPne || m == TModel::HSPe;
  Decode(r, g, bl, symmetric);
  const double y = Luminance(r, g, bl);
  const bool itten = m == TModel::Itten;
  const THueSat hs =
      ClassifyHue(r, g, bl, itten ? TWheel::Itten : TWheel::Standard, m == TModel::HSP3 || itten, symmetric);
  const double s = symmetric ? SymmetricSat(hs) : PlainSat(hs);
  const double radius = (m == TModel::HSPn || m == TModel::HSPne) ? s : s * s;
  // The offset places red at 45 degrees in the plane, or at -30 degrees for Itten; HueOfTurn and
  // InverseSymmetric subtract the same offsets again.
  const double phi = itten ? kTwoPi * hs.H - kPi / 6 : kTwoPi * hs.H + kPi / 4;
  double sinPhi, cosPhi;
  vantorel::detail::FastSinCos(phi, sinPhi, cosPhi);
  b = static_cast<float>(100.0 * radius * cosPhi);
  c = static_cast<float>(100.0 * radius * sinPhi);
  // The radius of a grey is 0 already, but a negative sine, as at Itten's -30 degrees, would leave
  // a negative zero.
  if (hs.Grey) b = c = 0;
  a = 100.0f * LinearToGammaLStarLut(static_cast<float>(y));
}

// Turn fraction of the plane angle atan2(B, C), in 0..1.
inline double PlaneTurn(float b, float c) {
  double t = vantorel::detail::FastAtan2(b, c) * (1.0 / kTwoPi);
  if (t < 0) t += 1.0;
  return t;
}

// Hue of a plane angle (turn fraction of atan2(B, C)) for each model:
// HSPn and HSP measure their angle atan2(C, B) - pi/4, the same point seen
// from the other axis.
inline double HueOfTurn(TModel m, double turn) {
  switch (m) {
    case TModel::HSP3:
      return WrapTurn(1.0 - turn + 0.125);
    case TModel::Itten:
      // Itten's red lies at -30 degrees, where atan2(B, C) is 120 degrees or 1/3 of a turn: 1 -
      // 1/3 + 1/12 + 1/4 = 1, the hue of red. The turn is subtracted because swapping the axes
      // reverses the direction of rotation.
      return WrapTurn(1.0 - turn + 1.0 / 12 + 0.25);
    default:
      return WrapTurn(0.125 - turn);
  }
}

// The four limited models from lightness, plane turn and radius: linear R, G, B.
inline void InverseLinear(TModel m, float a, double turn, double rho, double& r, double& g, double& bl) {
  const double y = LightnessToY(a);
  // Reverses Forward's choice of radius: rho = 25 means saturation 0.25 for HSPn and 0.5 for the
  // others. A radius above 100 makes 1 - s negative, which Reconstruct treats as full saturation.
  const double s = m == TModel::HSPn ? rho * 0.01 : std::sqrt(rho * 0.01);
  const double h = HueOfTurn(m, turn);
  if (m == TModel::Itten)
    Reconstruct<true, true>(h, 1.0 - s, y, r, g, bl);
  else if (m == TModel::HSP3)
    Reconstruct<false, true>(h, 1.0 - s, y, r, g, bl);
  else
    Reconstruct<false, false>(h, 1.0 - s, y, r, g, bl);
}

inline void InverseUnlimited(TModel m, float a, float b, float c, float& r, float& g, float& bl) {
  double lr, lg, lb;
  InverseLinear(m, a, PlaneTurn(b, c), std::sqrt(double(b) * b + double(c) * c), lr, lg, lb);
  r = float(lr), g = float(lg), bl = float(lb);
}

// HSPn and HSP: the limit of LimitModelChroma, sharing its one atan2.
inline void InverseModelLimited(TModel m, float& r, float& g, float& bl, float a, float b, float c) {
  double turn;
  // This call has to come first: it supplies turn, and the radius below is taken from b and c as
  // it leaves them.
  vantorel::detail::LimitChromaByCells(a, b, c, vantorel::detail::GamutCellLimits(TGamutTableId::HSP), turn);
  double lr, lg, lb;
  InverseLinear(m, a, turn, std::sqrt(double(b) * b + double(c) * c), lr, lg, lb);
  ClampEncode(lr, lg, lb, r, g, bl);
}

// HSP3 and HSP Itten limit in polar form.
inline void InversePolarLimited(TModel m, TGamutTableId id, float& r, float& g, float& bl, float a, float b, float c) {
  float theta = static_cast<float>(vantorel::detail::FastAtan2(b, c) * (1.0 / kTwoPi));
  float rho = static_cast<float>(std::sqrt(double(b) * b + double(c) * c));
  // LimitPolarChroma on the table's per-cell limits.
  if (!(theta >= 0)) theta += 1.0f;
  const float lim = vantorel::detail::GamutCellLimits(id)
                        .Values[vantorel::detail::GamutLightnessRow(a)][vantorel::detail::GamutAngleColumn(theta)];
  // Cutting the radius alone keeps hue and lightness; the cost of a colour out of gamut is paid in
  // saturation.
  if (rho > lim) rho = lim;
  double lr, lg, lb;
  InverseLinear(m, a, theta, rho, lr, lg, lb);
  ClampEncode(lr, lg, lb, r, g, bl);
}

// Inverts HSPne and HSPe without a gamut table. A negative a selects another mode: the target
// becomes 1 minus the luminance of |a|, and the clamped result is returned linear instead of
// gamma-encoded.
inline void InverseSymmetric(bool squared, float& r, float& g, float& bl, float a, float b, float c) {
  // Keeps the target at 1 or below, so the complement's luminance 1 - target does not go negative.
  if (a > 100) a = 100;
  const double y = LightnessToY(std::fabs(double(a)));
  const double target = a >= 0 ? y : 1.0 - y;
  const double h = WrapTurn(vantorel::detail::FastAtan2(c, b) * (1.0 / kTwoPi) - 0.125);
  const double rho = std::sqrt(double(b) * b + double(c) * c) * 0.01;
  double s = squared ? std::sqrt(rho) : rho;
  if (s > 1) s = 1;
  const double k = 1.0 - s;
  double r1, g1, b1;
  Reconstruct<false, false>(h, k, target, r1, g1, b1);
  float fr = Clamp01(r1), fg = Clamp01(g1), fb = Clamp01(b1);
  if (a > 0) {
    double r2, g2, b2;
    // Solves the same colour from the white side, as the complement with opposite hue and
    // luminance 1 - target. For (0.9, 0.6, 0.6) the luminance is 0.664 and k is 0.25; the
    // complement comes out as (0.1, 0.4, 0.4) and inverting it restores the colour.
    Reconstruct<false, false>(WrapTurn(h + 0.5), k, 1.0 - target, r2, g2, b2);
    const double mx = std::max(r2, std::max(g2, b2)), mn = std::min(r2, std::min(g2, b2));
    // A complement with max + min below 1 means the colour itself is above 1, the case
    // SymmetricSat measures from white. Otherwise the direct solution stands.
    if (mx + mn < 1) {
      fr = static_cast<float>(1.0 - r2);
      fg = static_cast<float>(1.0 - g2);
      fb = static_cast<float>(1.0 - b2);
    }
  }
  if (!(a < 0)) LinearToGammaSRGB3Lut(fr, fg, fb);
  r = fr, g = fg, bl = fb;
}

}  // namespace

void RGBtoHSPnXYSingle(float& a, float& b, float& c, float r, float g, float bl) {
  Forward(TModel::HSPn, a, b, c, r, g, bl);
}
void RGBToHSPneXY(float& a, float& b, float& c, float r, float g, float bl) {
  Forward(TModel::HSPne, a, b, c, r, g, bl);
}
void RGBtoHSP2XYSingle(float& a, float& b, float& c, float r, float g, float bl) {
  Forward(TModel::HSP, a, b, c, r, g, bl);
}
void RGBtoHSPeXYSingle(float& a, float& b, float& c, float r, float g, float bl) {
  Forward(TModel::HSPe, a, b, c, r, g, bl);
}
void RGBtoHSP3XYSingle(float& a, float& b, float& c, float r, float g, float bl) {
  Forward(TModel::HSP3, a, b, c, r, g, bl);
}
void RGBToHSPIttenXY(float& a, float& b, float& c, float r, float g, float bl) {
  Forward(TModel::Itten, a, b, c, r, g, bl);
}

void HSPnXYToRGB(float& r, float& g, float& bl, float a, float b, float c) {
  InverseModelLimited(TModel::HSPn, r, g, bl, a, b, c);
}

void HSP2XYToRGB(float& r, float& g, float& bl, float a, float b, float c) {
  InverseModelLimited(TModel::HSP, r, g, bl, a, b, c);
}

void HSP3XYToRGB(float& r, float& g, float& bl, float a, float b, float c) {
  InversePolarLimited(TModel::HSP3, TGamutTableId::HSP3, r, g, bl, a, b, c);
}

void HSPIttenXYToRGB(float& r, float& g, float& bl, float a, float b, float c) {
  InversePolarLimited(TModel::Itten, TGamutTableId::HSPItten, r, g, bl, a, b, c);
}

// The two symmetric inverses accept a negative A, for which they return linear values.
void HSPneXYToRGB(float& r, float& g, float& bl, float a, float b, float c) {
  InverseSymmetric(false, r, g, bl, a, b, c);
}
void HSPeXYToRGB(float& r, float& g, float& bl, float a, float b, float c) {
  InverseSymmetric(true, r, g, bl, a, b, c);
}

// Channels can leave 0..1 here: a fully saturated blue at lightness 100 has a linear blue of 1 /
// 0.0722, about 13.9.
void vantorel::detail::HSPnToLinearRGBUnlimited(float a, float b, float c, float& r, float& g, float& bl) {
  InverseUnlimited(TModel::HSPn, a, b, c, r, g, bl);
}

void vantorel::detail::HSP3ToLinearRGBUnlimited(float a, float b, float c, float& r, float& g, float& bl) {
  InverseUnlimited(TModel::HSP3, a, b, c, r, g, bl);
}

void vantorel::detail::HSPIttenToLinearRGBUnlimited(float a, float b, float c, float& r, float& g, float& bl) {
  InverseUnlimited(TModel::Itten, a, b, c, r, g, bl);
}

void RGBtoHSP2Single(float& h, float& s2, float& l, float r, float g, float b) {
  Decode(r, g, b, false);
  const THueSat hs = ClassifyHue(r, g, b, TWheel::Standard, false, false);
  const double s = PlainSat(hs);
  h = static_cast<float>(hs.H);
  s2 = static_cast<float>(s * s);
  l = 100.0f * LinearToGammaLStarLut(static_cast<float>(Luminance(r, g, b)));
}

// Expects h within -1..2. A zero, negative or NaN s2 gives a grey, and one above 1 acts as full
// saturation.
void HSPToRGBBase(float& r, float& g, float& b, float h, float s2, float l) {
  const double s = s2 > 0 ? std::sqrt(double(s2)) : 0.0;
  double lr, lg, lb;
  Reconstruct<false, false>(WrapTurn(h), 1.0 - s, LightnessToY(l), lr, lg, lb);
  ClampEncode(lr, lg, lb, r, g, b);
}

// Unlike its neighbours this stores the saturation unsquared, and its hue is a sixth of a turn
// ahead, so HSPToRGBBase cannot take its output directly.
void RGBtoHSP2pSingle(float& h, float& s, float& l, float r, float g, float b) {
  Decode(r, g, b, false);
  const THueSat hs = ClassifyHue(r, g, b, TWheel::Advanced, false, false);
  h = static_cast<float>(hs.Grey ? 0.0 : hs.H);
  s = static_cast<float>(PlainSat(hs));
  l = 100.0f * LinearToGammaLStarLut(static_cast<float>(Luminance(r, g, b)));
}

// The square root on the middle channel pairs with SquareT in HSP3SingleToRGB: (1, 0.25, 0) in
// linear light is stored as hue 1/12 and comes back as t = 0.5, squared to 0.25.
void RGBtoHSP3Single(float& h, float& s2, float& l, float r, float g, float b) {
  Decode(r, g, b, false);
  const THueSat hs = ClassifyHue(r, g, b, TWheel::Standard, true, false);
  const double s = PlainSat(hs);
  h = static_cast<float>(hs.H);
  s2 = static_cast<float>(s * s);
  l = LinearToGammaLStarLut(static_cast<float>(Luminance(r, g, b)));
}

void HSP3SingleToRGB(float& r, float& g, float& b, float h, float s2, float l) {
  const double s = s2 > 0 ? std::sqrt(double(s2)) : 0.0;
  double lr, lg, lb;
  // Lightness is held on 0..1 in this pair, hence the factor 100 before LightnessToY.
  Reconstruct<false, true>(WrapTurn(h), 1.0 - s, LightnessToY(100.0 * l), lr, lg, lb);
  ClampEncode(lr, lg, lb, r, g, b);
}

bool CheckHSP3RoundTrip() {
  // Seeded afresh, so each run tries different colours and a failure need not repeat.
  std::mt19937 gen(std::random_device{}());
  std::uniform_real_distribution<float> uni(0.0f, 1.0f);
  bool ok = true;
  auto f3 = [](float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", double(v));
    return std::string(buf);
  };
  for (int i = 0; i < 101; ++i) {
    const float r = uni(gen), g = uni(gen), b = uni(gen);
    float h, s2, l, r2, g2, b2;
    RGBtoHSP3Single(h, s2, l, r, g, b);
    HSP3SingleToRGB(r2, g2, b2, h, s2, l);
    if (std::fabs(r - r2) > 0.01f) {
      ok = false;
      // The loop goes on after a mismatch, so each failing colour raises its own box.
      PlainMessageBox("HSP3 testing failed! R:" + f3(r) + "<>" + f3(r2) + "   G:" + f3(g) + "<>" + f3(g2) +
                      "   B:" + f3(b) + "<>" + f3(b2));
    }
  }
  return ok;
}
