#pragma once
// CIE L*a*b* and XYZ arithmetic for sRGB colours (D65 white), the same
// conversions through a caller's Little CMS transform, and the colour
// differences Delta E 76, 94 and 2000.

#include <cstdint>

#include "colour/ColourMath.h"
#include "colour/LogGamma.h"

struct TBGRAPixel128;

// An opaque Little CMS transform handle (cmsHTRANSFORM), or nullptr for the
// formula path.
using TColorTransform = void*;

// 8-bit Lab as floats (L* 0..100).
struct TLabRecord {
  float L = 0;
  float a = 0;
  float b = 0;
};

// Float sRGB (0..1) to Lab and back; LabToRGB limits the chroma with the Lab
// gamut table, caps L* at 100 and clamps the result to 0..1.
void RGBToLab(float& l, float& a, float& b, float r, float g, float bl);
void LabToRGB(float& r, float& g, float& b, float l, float a, float bb);
// H as a fraction of a turn.
void RGBToLCh(float& l, float& c, float& h, float r, float g, float b);
void LChToRGB(float& r, float& g, float& b, float l, float c, float h);
// Linear bytes of the XYZ colour as a 0xAARRGGBB pixel (alpha 255).
uint32_t XYZToBGRA(float x, float y, float z);

// Packed 8-bit Lab (byte 0 L, byte 1 a, byte 2 b), scaled encoding.
uint32_t ColorToLab(uint32_t color);       // TColor 0x00BBGGRR
uint32_t PixelToLabBytes(uint32_t pixel);  // pixel 0xAARRGGBB
void PixelToLabRecord(uint32_t pixel, TLabRecord& lab);

// With an optional transform (BGRA 8-bit to Lab floats).
uint32_t ColorToLabCMS(uint32_t pixel, TColorTransform transform);                     // unit encoding
void ColorToLabCMSRecord(uint32_t pixel, TColorTransform transform, TLabRecord& lab);  // L on 0..255
void ColorToLabSingle(uint32_t pixel, float& l, float& a, float& b, TColorTransform transform);
// Transform: four floats R, G, B, A to Lab floats.
void RGBSingleToLab(const TBGRAPixel128& colour, float& l, float& a, float& b, TColorTransform transform);
// Transform: Lab floats to 8-bit BGRA.
uint32_t LABCMSSingletoBGRA(TColorTransform transform, float l, float a, float b);
// Transform: Lab floats to four floats R, G, B, A.
void LABCMSSingletoRecord(TColorTransform transform, TBGRAPixel128& colour, float l, float a, float b);
// XYZ relative to the white (white gives 1, 1, 1).
void ColorToXYZ(uint32_t pixel, TColorTransform transform, float& x, float& y, float& z);
void ColorToxyY(uint32_t pixel, TColorTransform transform, float& x, float& y, float& yy);

// Colour differences of two float RGB colours. The CMS variants take their Lab
// values from RGBSingleToLab with the transform (RGBA floats to Lab floats).
float RGBCalcDeltaE76CMS(TColorTransform transform, float r1, float g1, float b1, float r2, float g2, float b2);
float RGBCalcDeltaE94CMS(TColorTransform transform, float r1, float g1, float b1, float r2, float g2, float b2);
float RGBCalcDeltaE2000CMS(TColorTransform transform, float r1, float g1, float b1, float r2, float g2, float b2);
// Without colour management, through packed 8-bit Lab.
float RGBCalcDeltaE94(float r1, float g1, float b1, float r2, float g2, float b2);

// The Lab steps of the differences above, on Lab values directly.
float LabDeltaE76(const TLabRecord& p, const TLabRecord& q);
float LabDeltaE94(const TLabRecord& p, const TLabRecord& q);  // weights from the first colour
float LabDeltaE2000(const TLabRecord& p, const TLabRecord& q);

namespace vantorel::detail {
// f(t) of the Lab formulas: the cube root above the threshold, the line below.
inline double LabCurve(double t) { return t <= 0.008856 ? 7.787 * t + 16.0 / 116.0 : FastCbrt(t); }

// RGBToLab, inline for the converters built on it.
inline void RGBToLabInline(float& l, float& a, float& b, float r, float g, float bl) {
  constexpr double kXn = 0.950456, kZn = 1.088754;
  GammaSRGBToLinear3Lut(r, g, bl);
  const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * bl;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.072175 * bl;
  const double z = 0.0193339 * r + 0.119192 * g + 0.9503041 * bl;
  const double fy = LabCurve(y);
  // Above the threshold LabCurve(Y) is the cube root L* needs.
  if (y > 0.008856)
    l = static_cast<float>(116.0 * fy - 16.0);
  else if (y > 0)
    l = static_cast<float>(903.3 * y);
  else
    l = 0;
  a = static_cast<float>(500.0 * (LabCurve(x * (1.0 / kXn)) - fy));
  b = static_cast<float>(200.0 * (fy - LabCurve(z * (1.0 / kZn))));
}

// LabToRGB without the gamut limit and before clamping and encoding:
// linear R, G, B.
void LabToLinearRGBUnlimited(float l, float a, float b, float& r, float& g, float& bl);
}  // namespace vantorel::detail
