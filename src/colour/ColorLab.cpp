/*
 * Turns RGB into Lab and back, derives LCh, XYZ and xyY from it, and measures colour differences.
 * Most entry points that take a transform hand the colour to Little CMS when it is set and use the
 * built-in formulas when it is null, so both paths must deliver the same scale. The formulas exist
 * twice: a short matrix for 8-bit pixels and a longer one behind RGBToLab for floats. The
 * difference functions first bring both colours to Lab and then call the Lab-only versions.
 */
#include "colour/ColorLab.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

#include "base/Images128.h"
#include "base/Rounding.h"
#include "colour/ColorModelPreferences.h"
#include "colour/ColourMath.h"
#include "colour/GamutTables.h"
#include "colour/LogGamma.h"

namespace {

constexpr double kXn = 0.950456, kYn = 1.0, kZn = 1.088754;

inline double LabF(double t) { return vantorel::detail::LabCurve(t); }

inline float Clamp01(float v) {
  if (v > 1) v = 1;
  if (!(v >= 0)) v = 0;
  return v;
}

// Decodes by formula, while PixelLab goes through the table routine, so ColorToLab and
// PixelToLabBytes need not agree to the last bit.
inline float SrgbByteExact(int byte) {
  const double c = byte / 255.0;
  return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

// L*, a*, b* of linear R, G, B through the short matrix (the 8-bit routines).
TLabRecord LabOfLinearShort(double r, double g, double b) {
  // The rows add up to kXn, kYn and kZn exactly, so equal r, g and b give a = b = 0. Changing a
  // coefficient or a white value alone would tint greys.
  const double x = 0.412453 * r + 0.35758 * g + 0.180423 * b;
  const double y = 0.212671 * r + 0.71516 * g + 0.072169 * b;
  const double z = 0.019334 * r + 0.119193 * g + 0.950227 * b;
  TLabRecord lab;
  lab.L = static_cast<float>(y <= 0.008856 ? 903.3 * y : 116.0 * vantorel::detail::FastCbrt(y) - 16.0);
  lab.a = static_cast<float>(500.0 * (LabF(x / kXn) - LabF(y / kYn)));
  lab.b = static_cast<float>(200.0 * (LabF(y / kYn) - LabF(z / kZn)));
  return lab;
}

uint32_t PackScaled(const TLabRecord& lab) {
  const uint32_t l = RoundHalfEven<uint8_t>(lab.L * 255.0 / 100.0);
  // Maps -100..100 to 1..255 with neutral at 128. RGBCalcDeltaE94 undoes this encoding and must
  // change with it.
  const uint32_t a = RoundHalfEven<uint8_t>(lab.a * 127.0 / 100.0 + 128.0);
  const uint32_t b = RoundHalfEven<uint8_t>(lab.b * 127.0 / 100.0 + 128.0);
  return l | (a << 8) | (b << 16);
}

uint32_t PackUnit(const TLabRecord& lab) {
  const uint32_t l = RoundHalfEven<uint8_t>(lab.L * 255.0 / 100.0);
  // One step per Lab unit, unlike PackScaled; neutral is 127.5, which rounds to the even 128. The
  // two packed forms cannot be mixed.
  const uint32_t a = RoundHalfEven<uint8_t>(lab.a + 127.5);
  const uint32_t b = RoundHalfEven<uint8_t>(lab.b + 127.5);
  return l | (a << 8) | (b << 16);
}

TLabRecord PixelLab(uint32_t pixel) {
  float r = ((pixel >> 16) & 255) / 255.0f, g = ((pixel >> 8) & 255) / 255.0f, b = (pixel & 255) / 255.0f;
  GammaSRGBToLinear3Lut(r, g, b);
  return LabOfLinearShort(r, g, b);
}

// The transform must read one 4-byte pixel and write exactly three floats; out has no room for
// more.
TLabRecord TransformPixel(uint32_t pixel, TColorTransform transform) {
  float out[3] = {0, 0, 0};
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), &pixel, out, 1);
  return {out[0], out[1], out[2]};
}

inline double Sq(double v) { return v * v; }

// The weights use the chroma of the first colour only, so the order matters: (50, 50, 0) against
// (50, 0, 0) gives 50 / 3.25 = 15.4, and the swapped pair gives 50.
double DeltaE94(double l1, double a1, double b1, double l2, double a2, double b2) {
  const double c1 = std::sqrt(a1 * a1 + b1 * b1);
  const double c2 = std::sqrt(a2 * a2 + b2 * b2);
  const double dc = c1 - c2;
  // What remains of the a, b distance once the chroma part is taken out is the hue part. Rounding
  // can make it slightly negative, hence the test before the root.
  const double dh2 = Sq(a1 - a2) + Sq(b1 - b2) - dc * dc;
  const double sc = 1.0 + 0.045 * c1;
  const double sh = 1.0 + 0.015 * c1;
  const double s = Sq(l1 - l2) + dc * dc / (sc * sc) + dh2 / (sh * sh);
  return s < 0 ? 0.0 : std::sqrt(s);
}

}  // namespace

void RGBToLab(float& l, float& a, float& b, float r, float g, float bl) {
  vantorel::detail::RGBToLabInline(l, a, b, r, g, bl);
}

void vantorel::detail::LabToLinearRGBUnlimited(float l, float a, float b, float& r, float& g, float& bl) {
  if (l > 100) l = 100;
  // Runs the Lab formulas backwards: fy from L*, then fx and fz from their offsets to it. Each
  // cube at or below 0.008856 belongs to the straight part of LabCurve and is undone by the line
  // instead.
  const double fy = (double(l) + 16.0) / 116.0;
  const double fx = a / 500.0 + fy;
  const double fz = fy - b / 200.0;
  const double y = fy * fy * fy <= 0.008856 ? (fy - 16.0 / 116.0) / 7.787 : fy * fy * fy;
  const double x = fx * fx * fx <= 0.008856 ? kXn * (fx - 16.0 / 116.0) / 7.787 : kXn * fx * fx * fx;
  const double z = fz * fz * fz <= 0.008856 ? kZn * (fz - 16.0 / 116.0) / 7.787 : kZn * fz * fz * fz;
  // Colours outside sRGB give values below 0 or above 1 here; the caller has to limit them.
  r = static_cast<float>(3.2404542 * x - 1.5371385 * y - 0.4985314 * z);
  g = static_cast<float>(-0.969266 * x + 1.8760108 * y + 0.041556 * z);
  bl = static_cast<float>(0.0556434 * x - 0.2040259 * y + 1.0572252 * z);
}

void LabToRGB(float& r, float& g, float& b, float l, float a, float bb) {
  double turn;
  // Has to come first: clamping alone would cut the channels separately and shift the hue. The
  // turn it reports is not used here.
  vantorel::detail::LimitChromaByCells(l, a, bb, vantorel::detail::GamutCellLimits(TGamutTableId::Lab), turn);
  vantorel::detail::LabToLinearRGBUnlimited(l, a, bb, r, g, b);
  LinearToGammaSRGB3Lut(r, g, b);
  r = Clamp01(r);
  g = Clamp01(g);
  b = Clamp01(b);
}

void RGBToLCh(float& l, float& c, float& h, float r, float g, float b) {
  float a = 0, bb = 0;
  RGBToLab(l, a, bb, r, g, b);
  c = static_cast<float>(std::sqrt(double(a) * a + double(bb) * bb));
  // atan2 covers half a turn either way, so negative angles move up by one to give 0..1.
  double t = std::atan2(double(bb), double(a)) / (2.0 * M_PI);
  if (t < 0) t += 1.0;
  h = static_cast<float>(t);
}

void LChToRGB(float& r, float& g, float& b, float l, float c, float h) {
  const double ang = 2.0 * M_PI * h;
  LabToRGB(r, g, b, l, static_cast<float>(c * std::cos(ang)), static_cast<float>(c * std::sin(ang)));
}

// Expects white near (0.9505, 1, 1.0888). ColorToXYZ returns white as (1, 1, 1), so its x and z
// must be multiplied by the white point first.
uint32_t XYZToBGRA(float x, float y, float z) {
  const uint32_t r = RoundHalfEven<uint8_t>(255.0 * (3.2404542 * x - 1.5371385 * y - 0.4985314 * z));
  const uint32_t g = RoundHalfEven<uint8_t>(255.0 * (-0.969256 * x + 1.875992 * y + 0.041556 * z));
  const uint32_t b = RoundHalfEven<uint8_t>(255.0 * (0.055648 * x - 0.204043 * y + 1.057311 * z));
  return 0xFF000000u + r * 65536u + g * 256u + b;
}

uint32_t ColorToLab(uint32_t color) {
  return PackScaled(LabOfLinearShort(SrgbByteExact(color & 255), SrgbByteExact((color >> 8) & 255),
                                     SrgbByteExact((color >> 16) & 255)));
}

uint32_t PixelToLabBytes(uint32_t pixel) { return PackScaled(PixelLab(pixel)); }

void PixelToLabRecord(uint32_t pixel, TLabRecord& lab) { lab = PixelLab(pixel); }

uint32_t ColorToLabCMS(uint32_t pixel, TColorTransform transform) {
  return PackUnit(transform != nullptr ? TransformPixel(pixel, transform) : PixelLab(pixel));
}

void ColorToLabCMSRecord(uint32_t pixel, TColorTransform transform, TLabRecord& lab) {
  lab = transform != nullptr ? TransformPixel(pixel, transform) : PixelLab(pixel);
  // Only L is stretched, 100 becoming 255; a and b keep their units. Such a record does not suit
  // the LabDelta functions, which need L on 0..100.
  lab.L = static_cast<float>(lab.L * 2.55);
}

void ColorToLabSingle(uint32_t pixel, float& l, float& a, float& b, TColorTransform transform) {
  if (transform != nullptr) {
    const TLabRecord lab = TransformPixel(pixel, transform);
    l = lab.L, a = lab.a, b = lab.b;
    return;
  }
  // Takes the float path with the longer matrix, so the result can differ slightly from
  // PixelToLabRecord for the same pixel.
  RGBToLab(l, a, b, ((pixel >> 16) & 255) / 255.0f, ((pixel >> 8) & 255) / 255.0f, (pixel & 255) / 255.0f);
}

void RGBSingleToLab(const TBGRAPixel128& colour, float& l, float& a, float& b, TColorTransform transform) {
  if (transform != nullptr) {
    // Copied so that the transform sees R, G, B, A in this order whatever the layout of the
    // record.
    const float in[4] = {colour.R, colour.G, colour.B, colour.A};
    float out[3] = {0, 0, 0};
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), in, out, 1);
    l = out[0], a = out[1], b = out[2];
    return;
  }
  RGBToLab(l, a, b, colour.R, colour.G, colour.B);
}

uint32_t LABCMSSingletoBGRA(TColorTransform transform, float l, float a, float b) {
  if (transform != nullptr) {
    const float in[4] = {l, a, b, 0};
    // Bytes the transform does not write stay 0, which may include alpha; the formula path below
    // sets alpha to 255.
    uint32_t out = 0;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), in, &out, 1);
    return out;
  }
  float r = 0, g = 0, bl = 0;
  LabToRGB(r, g, bl, l, a, b);
  return 0xFF000000u | (uint32_t(RoundHalfEven<uint8_t>(255.0 * r)) << 16) |
         (uint32_t(RoundHalfEven<uint8_t>(255.0 * g)) << 8) | uint32_t(RoundHalfEven<uint8_t>(255.0 * bl));
}

void LABCMSSingletoRecord(TColorTransform transform, TBGRAPixel128& colour, float l, float a, float b) {
  if (transform != nullptr) {
    const float in[4] = {l, a, b, 0};
    float out[4] = {0, 0, 0, 0};
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), in, out, 1);
    colour.R = out[0], colour.G = out[1], colour.B = out[2], colour.A = 0;
    return;
  }
  LabToRGB(colour.R, colour.G, colour.B, l, a, b);
  colour.A = 255.0f;
}

void ColorToXYZ(uint32_t pixel, TColorTransform transform, float& x, float& y, float& z) {
  float l = 0, a = 0, b = 0;
  ColorToLabSingle(pixel, l, a, b, transform);
  const double fy = (double(l) + 16.0) / 116.0, fx = a / 500.0 + fy, fz = fy - b / 200.0;
  const double fx3 = fx * fx * fx, fz3 = fz * fz * fz;
  // Inverse of the Lab curve without the white factors, which leaves x and z relative to white.
  x = static_cast<float>(fx3 > 0.008856 ? fx3 : (116.0 * fx - 16.0) / 903.3);
  // The limit is 903.3 * 0.008856, the L* at which the straight part ends.
  y = static_cast<float>(l <= 7.9996248 ? l / 903.3 : fy * fy * fy);
  z = static_cast<float>(fz3 > 0.008856 ? fz3 : (116.0 * fz - 16.0) / 903.3);
}

void ColorToxyY(uint32_t pixel, TColorTransform transform, float& x, float& y, float& yy) {
  float cx = 0, cy = 0, cz = 0;
  ColorToXYZ(pixel, transform, cx, cy, cz);
  // The floor keeps black from dividing by zero. As the inputs are relative to white, white comes
  // out at x = y = 1/3.
  const double s = std::max(double(cx) + cy + cz, 0.001);
  x = static_cast<float>(cx / s);
  y = static_cast<float>(cy / s);
  yy = cy;
}

float LabDeltaE76(const TLabRecord& p, const TLabRecord& q) {
  cmsCIELab a{p.L, p.a, p.b}, b{q.L, q.a, q.b};
  return static_cast<float>(cmsDeltaE(&a, &b));
}

float LabDeltaE94(const TLabRecord& p, const TLabRecord& q) {
  return static_cast<float>(DeltaE94(p.L, p.a, p.b, q.L, q.a, q.b));
}

float LabDeltaE2000(const TLabRecord& p, const TLabRecord& q) {
  cmsCIELab a{p.L, p.a, p.b}, b{q.L, q.a, q.b};
  // The three ones are the lightness, chroma and hue factors, left neutral.
  return static_cast<float>(cmsCIE2000DeltaE(&a, &b, 1.0, 1.0, 1.0));
}

namespace {
// Keeps the order of the two colours, which LabDeltaE94 depends on.
void LabPair(TColorTransform transform, float r1, float g1, float b1, float r2, float g2, float b2, TLabRecord& p,
             TLabRecord& q) {
  TBGRAPixel128 c1, c2;
  c1.R = r1, c1.G = g1, c1.B = b1, c1.A = 1;
  c2.R = r2, c2.G = g2, c2.B = b2, c2.A = 1;
  RGBSingleToLab(c1, p.L, p.a, p.b, transform);
  RGBSingleToLab(c2, q.L, q.a, q.b, transform);
}
}  // namespace

float RGBCalcDeltaE76CMS(TColorTransform transform, float r1, float g1, float b1, float r2, float g2, float b2) {
  TLabRecord p, q;
  LabPair(transform, r1, g1, b1, r2, g2, b2, p, q);
  return LabDeltaE76(p, q);
}

float RGBCalcDeltaE94CMS(TColorTransform transform, float r1, float g1, float b1, float r2, float g2, float b2) {
  TLabRecord p, q;
  LabPair(transform, r1, g1, b1, r2, g2, b2, p, q);
  return LabDeltaE94(p, q);
}

float RGBCalcDeltaE2000CMS(TColorTransform transform, float r1, float g1, float b1, float r2, float g2, float b2) {
  TLabRecord p, q;
  LabPair(transform, r1, g1, b1, r2, g2, b2, p, q);
  return LabDeltaE2000(p, q);
}

// Both colours are rounded to 8-bit RGB and then to packed Lab, where a step in a or b is 100/127,
// about 0.79. Close colours can therefore come out as 0 apart.
float RGBCalcDeltaE94(float r1, float g1, float b1, float r2, float g2, float b2) {
  auto lab = [](float r, float g, float b) {
    const uint32_t pixel = (uint32_t(RoundHalfEven<uint8_t>(255.0 * Clamp01(r))) << 16) |
                           (uint32_t(RoundHalfEven<uint8_t>(255.0 * Clamp01(g))) << 8) |
                           uint32_t(RoundHalfEven<uint8_t>(255.0 * Clamp01(b)));
    const uint32_t packed = PixelToLabBytes(pixel);
    TLabRecord v;
    // Undoes PackScaled: byte 255 gives L = 100, and for a or b 127 * 100 / 127 = 100.
    v.L = static_cast<float>((packed & 255) / 2.55);
    v.a = static_cast<float>((double((packed >> 8) & 255) - 128.0) * 100.0 / 127.0);
    v.b = static_cast<float>((double((packed >> 16) & 255) - 128.0) * 100.0 / 127.0);
    return v;
  };
  return LabDeltaE94(lab(r1, g1, b1), lab(r2, g2, b2));
}
