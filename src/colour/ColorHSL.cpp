/*
 * Converts colours between RGB and hue-based forms with free functions that keep no state. Float
 * HSV uses degrees, float HSL a fraction of a turn, and the integer routines a byte scale, so a
 * hue must not be passed from one family to another unscaled. The polar forms place hue and
 * saturation on a plane turned by an eighth of a turn, and their inverses take that offset off
 * again. Packed results come from the float routines through PackColor or from one shared integer
 * routine whose callers differ only in channel order.
 */
#include "colour/ColorHSL.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Rounding.h"
#include "colour/LogGamma.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Adds the channels rather than masking them, so each must be within 0..1 or it spills into its
// neighbours; callers limit them first. Red is the low byte.
inline uint32_t PackColor(float r, float g, float b) {
  return static_cast<uint32_t>(RoundHalfEven<int32_t>(255.0 * r) + 256 * RoundHalfEven<int32_t>(255.0 * g) +
                               65536 * RoundHalfEven<int32_t>(255.0 * b));
}

inline float Clamp01(float v) {
  if (v > 1) v = 1;
  if (!(v >= 0)) v = 0;
  return v;
}

// Fixed-point HSL where 256 stands for 1. For h = 64, s = 255, l = 128: mx = 255, mn = 1, sector 1
// with remainder 128, so f = 127 and the result is (128, 255, 1).
void IntegerHSL(int h, int s, int l, int& r, int& g, int& b) {
  r = g = b = 0;
  const int mx = l >= 128 ? ((s + l) * 256 - s * l) >> 8 : (l * (s + 256)) >> 8;
  if (mx <= 0) return;
  const int sector = (6 * h) >> 8;
  // A hue of 256 or more leaves the black set at the top.
  if (sector > 5) return;
  const int mn = 2 * l - mx;
  const int f = (mx - mn) * (6 * h - 256 * sector) / 256;
  const int up = mn + f, down = mx - f;
  switch (sector) {
    case 0:
      r = mx, g = up, b = mn;
      break;
    case 1:
      r = down, g = mx, b = mn;
      break;
    case 2:
      r = mn, g = mx, b = up;
      break;
    case 3:
      r = mn, g = down, b = mx;
      break;
    case 4:
      r = up, g = mn, b = mx;
      break;
    default:
      r = mx, g = mn, b = down;
      break;
  }
}

}  // namespace

void HSLPixelToLab(const THSLPixel128& pixel, TPolarLab& lab) {
  const double ang = kTwoPi * pixel.H + kPi / 4;
  lab.L = 100.0f * pixel.L;
  lab.a = static_cast<float>(100.0 * pixel.S * std::cos(ang));
  lab.b = static_cast<float>(100.0 * pixel.S * std::sin(ang));
  lab.Extra = pixel.Extra;
}

void LabToHSLPixel(THSLPixel128& pixel, const TPolarLab& lab) {
  pixel.L = lab.L / 100.0f;
  pixel.S = static_cast<float>(std::sqrt(double(lab.a) * lab.a + double(lab.b) * lab.b) / 100.0);
  // With the arguments in the order (a, b) the angle is measured from the b axis, and the sum
  // comes to the hue plus a whole turn. For H = 0.25 the angle is -1/8 turn, so h = 1 + 1/8 + 1/8
  // = 1.25, wrapped to 0.25. A hue of 0 can come back as 1, and a grey, with a = b = 0, gets
  // 0.125.
  double h = 1.0 - std::atan2(double(lab.a), double(lab.b)) / kTwoPi + 1.0 / 8;
  if (h < 0) h += 1.0;
  if (h > 1) h -= 1.0;
  pixel.H = static_cast<float>(h);
}

std::string HSLPixelToText(const THSLPixel128& pixel) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(H:%.2f, S:%.2f, L:%.2f)", double(pixel.H), double(pixel.S), double(pixel.L));
  return buf;  // the C locale's "." separator
}

void SortByFloatField(THSLPixel128Array& a) {
  // Signed, so that n - 2 is negative for an empty array and the loop does not start.
  const int n = static_cast<int>(a.size());
  // Each pass carries the smallest remaining L down to position i. The strict comparison leaves
  // equal entries in order; the cost grows with the square of the length.
  for (int i = 0; i <= n - 2; ++i)
    for (int j = n - 2; j >= i; --j)
      if (a[j].L > a[j + 1].L) std::swap(a[j], a[j + 1]);
}

void UnwrapFloatSequence(THSLPixel128Array& a) {
  // The predecessor has already been moved, so shifts carry along and hues may leave 0..1: 0.9,
  // 0.1, 0.2 becomes 0.9, 1.1, 1.2.
  for (size_t i = 0; i + 1 < a.size(); ++i) {
    if (!(a[i + 1].H <= a[i].H + 0.5f)) a[i + 1].H -= 1.0f;
    if (a[i + 1].H < a[i].H - 0.5f) a[i + 1].H += 1.0f;
  }
}

void RGBToHSV(float& h, float& s, float& v, float r, float g, float b) {
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  v = mx;
  const double delta = double(mx) - mn;
  s = mx != 0 ? static_cast<float>(delta / mx) : 0.0f;
  // A grey has no hue; leaving here also avoids dividing by a zero delta.
  if (s == 0) {
    h = 0;
    return;
  }
  double hh;
  if (r == mx)
    hh = 60.0 * (double(g) - b) / delta;
  else if (g == mx)
    hh = 60.0 * (double(b) - r) / delta + 120.0;
  else
    hh = 60.0 * (double(r) - g) / delta + 240.0;
  // Only the red sector goes negative: (1, 0, 0.5) gives -30, stored as 330.
  if (hh < 0) hh += 360.0;
  h = static_cast<float>(hh);
}

void HSVToRGB(float& r, float& g, float& b, float h, float s, float v) {
  double hh = h;
  // One turn is corrected at most, so the caller must bring the hue within a turn of 0..360.
  // Exactly 360 stays, reaches the last branch with x = 0 and gives red like 0.
  if (hh < 0) hh += 360.0;
  if (hh > 360) hh -= 360.0;
  hh /= 60.0;
  const double c = double(s) * v;
  const double half = hh / 2.0;
  // The middle channel rises and falls over each pair of sectors. At 90 degrees hh = 1.5 and half
  // = 0.75, so x = c/2.
  const double x = c * (1.0 - std::fabs(2.0 * (half - std::trunc(half)) - 1.0));
  double rr, gg, bb;
  if (hh < 1)
    rr = c, gg = x, bb = 0;
  else if (hh < 2)
    rr = x, gg = c, bb = 0;
  else if (hh < 3)
    rr = 0, gg = c, bb = x;
  else if (hh < 4)
    rr = 0, gg = x, bb = c;
  else if (hh < 5)
    rr = x, gg = 0, bb = c;
  else
    rr = c, gg = 0, bb = x;
  const double m = v - c;
  r = static_cast<float>(rr + m);
  g = static_cast<float>(gg + m);
  b = static_cast<float>(bb + m);
}

uint32_t HSVToColor(float h, float s, float v) {
  float r, g, b;
  HSVToRGB(r, g, b, h, s, v);
  // Only the top is limited here, so s and v must not drive a channel below 0.
  return PackColor(std::min(r, 1.0f), std::min(g, 1.0f), std::min(b, 1.0f));
}

uint32_t ShiftHue(uint32_t color, float degrees) {
  float h, s, v;
  RGBToHSV(h, s, v, (color & 255) / 255.0f, ((color >> 8) & 255) / 255.0f, ((color >> 16) & 255) / 255.0f);
  double hh = double(h) + degrees;
  // Two passes bring sums from -720 to 1080 back into 0..360; a single wrap would fail for shifts
  // beyond a turn.
  for (int pass = 0; pass < 2; ++pass) {
    if (hh > 360) hh -= 360.0;
    if (hh < 0) hh += 360.0;
  }
  float r, g, b;
  HSVToRGB(r, g, b, static_cast<float>(hh), s, v);
  return PackColor(Clamp01(r), Clamp01(g), Clamp01(b));
}

// One channel as a trapezoid over the hue: up from p to q in the first sixth, level to one half,
// down to p at two thirds, then flat. HSLToRGB reads it three times, a third of a turn apart, so a
// single wrap is enough for hues in 0..1.
float HSLHueChannel(float t, float q, float p) {
  double tt = t;
  if (tt < 0) tt += 1.0;
  if (tt > 1) tt -= 1.0;
  if (tt < 1.0 / 6) return static_cast<float>(p + (double(q) - p) * 6.0 * tt);
  if (tt >= 0.5 && tt < 2.0 / 3) return static_cast<float>(p + (double(q) - p) * (2.0 / 3 - tt) * 6.0);
  if (tt >= 2.0 / 3) return p;
  return q;
}

void HSLToRGB(float& r, float& g, float& b, float h, float s, float l) {
  if (s > 1) s = 1;
  const double q = l >= 0.5f ? double(l) + s - double(l) * s : double(l) * (1.0 + s);
  const double p = 2.0 * l - q;
  r = HSLHueChannel(static_cast<float>(h + 1.0 / 3), static_cast<float>(q), static_cast<float>(p));
  g = HSLHueChannel(h, static_cast<float>(q), static_cast<float>(p));
  b = HSLHueChannel(static_cast<float>(h - 1.0 / 3), static_cast<float>(q), static_cast<float>(p));
}

namespace {
// The HSL of RGBToHSL; wrap selects whether a negative red-sector hue gets 6 added.
void HSLOf(double& h, double& s, double& l, float r, float g, float b, bool wrap) {
  // Changes the by-value copies. With channels in 0..1 and mx above mn, neither divisor for s
  // below can be 0.
  for (float* c : {&r, &g, &b}) {
    if (*c > 1) *c = 1;
    if (*c < 1e-8f) *c = 0;
  }
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  l = (mx + mn) / 2.0;
  if (mx == mn) {
    h = 0, s = 0;
    return;
  }
  const double d = mx - mn;
  s = l > 0.5 ? d / (2.0 - mx - mn) : d / (mx + mn);
  if (r == mx) {
    h = (double(g) - b) / d;
    if (wrap && h < 0) h += 6.0;
  } else if (g == mx) {
    h = (double(b) - r) / d + 2.0;
  } else {
    h = (double(r) - g) / d + 4.0;
  }
  h /= 6.0;
}
}  // namespace

void RGBToHSL(float& h, float& s, float& l, float r, float g, float b) {
  double hh, ss, ll;
  HSLOf(hh, ss, ll, r, g, b, true);
  h = static_cast<float>(hh), s = static_cast<float>(ss), l = static_cast<float>(ll);
}

void RGBToPolarABL(float& l, float& pb, float& pc, float r, float g, float b) {
  double hh, ss, ll;
  // No wrap is needed, as the cosine and sine below give the same point for hues a turn apart.
  HSLOf(hh, ss, ll, r, g, b, false);
  const double ang = kTwoPi * hh + kPi / 4;
  l = static_cast<float>(ll * 100.0);
  pb = static_cast<float>(100.0 * ss * std::cos(ang));
  pc = static_cast<float>(100.0 * ss * std::sin(ang));
}

void PolarABLToRGB(float& r, float& g, float& b, float l, float pb, float pc) {
  double h = std::atan2(pc / 100.0, pb / 100.0) / kTwoPi - 1.0 / 8;
  while (h < 0) h += 1.0;
  while (h >= 1) h -= 1.0;
  double s = std::sqrt((pb / 100.0) * (pb / 100.0) + (pc / 100.0) * (pc / 100.0));
  // Points outside the circle of radius 100 are drawn in to full saturation with their hue kept.
  if (s > 1) s = 1;
  HSLToRGB(r, g, b, static_cast<float>(h), static_cast<float>(s), l / 100.0f);
}

uint32_t HSLToRGB8(int h, int s, int l) {
  int r, g, b;
  IntegerHSL(h, s, l, r, g, b);
  return static_cast<uint32_t>(r | (g << 8) | (b << 16));
}

uint32_t HSLToPixel32(int h, int s, int l) {
  int r, g, b;
  IntegerHSL(h, s, l, r, g, b);
  return static_cast<uint32_t>((r << 16) | (g << 8) | b);
}

// A sixth of a turn is 43 steps, added to the base of the largest channel. (255, 128, 0) gives 128
// * 43 / 255 = 21, plus 43 is 64. Grey leaves before the division by zero.
int HueByte(int r, int g, int b) {
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  if (mx == mn) return -1;
  int h;
  if (r == mx)
    h = (g - b) * 43 / (mx - mn) + 43;
  else if (g == mx)
    h = (b - r) * 43 / (mx - mn) + 128;
  else
    h = (r - g) * 43 / (mx - mn) + 213;
  if (h >= 256) h -= 256;
  if (h < 0) h += 256;
  return h;
}

int PerceivedBrightness(uint32_t color) {
  const double r = color & 255, g = (color >> 8) & 255, b = (color >> 16) & 255;
  // The weights add up to 1, so white gives 255 and a grey gives its own level.
  return RoundHalfEven<int32_t>(std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b));
}

// Splits a colour into a brightness and three remainders. In modes 3 and 4 a remainder times lum
// gives the channel back, in 5 and 6 a remainder plus lum does; the other modes pass the channels
// through.
void SaturationByMode(float& r1, float& r2, float& r3, float r, float g, float b, float& lum, uint8_t mode) {
  r1 = r, r2 = g, r3 = b;
  switch (mode) {
    case 1:
      lum = LinearToPowerGamma(
          static_cast<float>(0.299 * PowerGammaToLinear(r, 2.4f) + 0.587 * PowerGammaToLinear(g, 2.4f) +
                             0.114 * PowerGammaToLinear(b, 2.4f)),
          2.4f);
      break;
    case 3:
    case 4:
      lum = std::max({r, g, b});
      break;
    case 5:
    case 6:
      lum = std::min({r, g, b});
      break;
    default:
      lum = static_cast<float>((double(r) + g + b) / 3.0);
      break;
  }
  if (mode == 3 || mode == 4) {
    // Must come before the division, which uses the raised value: a maximum of 0.5 becomes 0.75
    // and that channel 0.667.
    if (mode == 4) lum = static_cast<float>(1.0 - (1.0 - lum) * (1.0 - lum));
    if (lum > 0) {
      r1 = static_cast<float>(1.0 - (double(lum) - r) / lum);
      r2 = static_cast<float>(1.0 - (double(lum) - g) / lum);
      r3 = static_cast<float>(1.0 - (double(lum) - b) / lum);
    } else {
      r1 = r2 = r3 = 1;
    }
  } else if (mode == 5 || mode == 6) {
    if (mode == 6) lum = lum * lum;
    r1 = r - lum, r2 = g - lum, r3 = b - lum;
  }
}

void RGBToCMYK(float& c, float& m, float& y, float r, float g, float b, float& k) {
  k = 1.0f - std::max({r, g, b});
  // Black has no ink share to compute, and d would be 0. Otherwise (0.5, 0.25, 0) gives k = 0.5
  // and c, m, y = 0, 0.5, 1.
  if (k >= 1) {
    c = m = y = 0;
    return;
  }
  const double d = 1.0 - k;
  c = static_cast<float>((1.0 - r - k) / d);
  m = static_cast<float>((1.0 - g - k) / d);
  y = static_cast<float>((1.0 - b - k) / d);
}
