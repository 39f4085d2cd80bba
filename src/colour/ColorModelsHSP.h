#pragma once
// The hue / saturation / perceived-lightness working models (HSPn, HSPne, HSP,
// HSPe, HSP3, HSP Itten): lightness is L* of the Rec. 709 luminance of the
// linear colour, the chroma plane is polar (angle from the hue, radius from
// the saturation). HSPe is the program's default model.

// Forward converters: (out A, out B, out C, R, G, B).
void RGBtoHSPnXYSingle(float& a, float& b, float& c, float r, float g, float bl);
void RGBToHSPneXY(float& a, float& b, float& c, float r, float g, float bl);
void RGBtoHSP2XYSingle(float& a, float& b, float& c, float r, float g, float bl);
void RGBtoHSPeXYSingle(float& a, float& b, float& c, float r, float g, float bl);
void RGBtoHSP3XYSingle(float& a, float& b, float& c, float r, float g, float bl);
void RGBToHSPIttenXY(float& a, float& b, float& c, float r, float g, float bl);
// Inverse converters: (out R, out G, out B, A, B, C).
void HSPnXYToRGB(float& r, float& g, float& bl, float a, float b, float c);
void HSPneXYToRGB(float& r, float& g, float& bl, float a, float b, float c);
void HSP2XYToRGB(float& r, float& g, float& bl, float a, float b, float c);
void HSPeXYToRGB(float& r, float& g, float& bl, float a, float b, float c);
void HSP3XYToRGB(float& r, float& g, float& bl, float a, float b, float c);
void HSPIttenXYToRGB(float& r, float& g, float& bl, float a, float b, float c);

// Hue (fraction of a turn), squared plain saturation and lightness 0..100.
void RGBtoHSP2Single(float& h, float& s2, float& l, float r, float g, float b);
void HSPToRGBBase(float& r, float& g, float& b, float h, float s2, float l);
// Hue advanced by 1/6 (red 1/6 ... magenta 0), plain saturation, lightness 0..100.
void RGBtoHSP2pSingle(float& h, float& s, float& l, float r, float g, float b);
// HSP3 hue, squared saturation, lightness on 0..1.
void RGBtoHSP3Single(float& h, float& s2, float& l, float r, float g, float b);
void HSP3SingleToRGB(float& r, float& g, float& b, float h, float s2, float l);

// The start-up check: 101 random colours through the HSP3 pair; a red channel
// that comes back more than 0.01 off is shown in a message box. True when all
// came back.
bool CheckHSP3RoundTrip();

namespace vantorel::detail {
// The inverses of HSPn, HSP3 and HSP Itten without their gamut limit, before
// clamping and encoding: linear R, G, B.
void HSPnToLinearRGBUnlimited(float a, float b, float c, float& r, float& g, float& bl);
void HSP3ToLinearRGBUnlimited(float a, float b, float c, float& r, float& g, float& bl);
void HSPIttenToLinearRGBUnlimited(float a, float b, float c, float& r, float& g, float& bl);
}  // namespace vantorel::detail
