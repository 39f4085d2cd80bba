#pragma once
// Hue-based colour arithmetic for drawing, picking and read-outs: float RGB to
// and from HSV and HSL, HSL in a polar plane, integer HSL for wheel drawing, a
// hue shift of a TColor, the HSL pixel record with its array routines, and a
// few small routines. Float RGB is 0..1 as given (no transfer curve).

#include <cstdint>
#include <string>
#include <vector>

// H (fraction of a turn), S, L (0..1) and a carried value.
struct THSLPixel128 {
  float H = 0;
  float S = 0;
  float L = 0;
  float Extra = 0;
};
using THSLPixel128Array = std::vector<THSLPixel128>;

// A polar Lab-like record: L 0..100, the plane (a, b) with radius 100*S.
struct TPolarLab {
  float L = 0;
  float a = 0;
  float b = 0;
  float Extra = 0;
};

void HSLPixelToLab(const THSLPixel128& pixel, TPolarLab& lab);
// Extra is left as it was.
void LabToHSLPixel(THSLPixel128& pixel, const TPolarLab& lab);
// "(H:0.25, S:0.50, L:0.75)".
std::string HSLPixelToText(const THSLPixel128& pixel);
// Ascending by L, stable.
void SortByFloatField(THSLPixel128Array& a);
// Moves each hue by at most one turn to follow its predecessor.
void UnwrapFloatSequence(THSLPixel128Array& a);

// HSV with hue in degrees.
void RGBToHSV(float& h, float& s, float& v, float r, float g, float b);
void HSVToRGB(float& r, float& g, float& b, float h, float s, float v);
uint32_t HSVToColor(float h, float s, float v);  // TColor 0x00BBGGRR
uint32_t ShiftHue(uint32_t color, float degrees);

// HSL with hue as a fraction of a turn.
float HSLHueChannel(float t, float q, float p);
void HSLToRGB(float& r, float& g, float& b, float h, float s, float l);
void RGBToHSL(float& h, float& s, float& l, float r, float g, float b);
void RGBToPolarABL(float& l, float& pb, float& pc, float r, float g, float b);
void PolarABLToRGB(float& r, float& g, float& b, float l, float pb, float pc);

// Integer HSL (each 0..255): as TColor (0x00BBGGRR) and as pixel (0x00RRGGBB).
uint32_t HSLToRGB8(int h, int s, int l);
uint32_t HSLToPixel32(int h, int s, int l);

// Hue of 8-bit channels: red 43, green 128, blue 213, -1 for grey.
int HueByte(int r, int g, int b);
int PerceivedBrightness(uint32_t color);
void SaturationByMode(float& r1, float& r2, float& r3, float r, float g, float b, float& lum, uint8_t mode);
void RGBToCMYK(float& c, float& m, float& y, float r, float g, float b, float& k);
