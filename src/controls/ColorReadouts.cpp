/*
 * Turns a colour into one line of labelled fields for a chosen read-out mode. Read converts the
 * colour to as many as four raw numbers, and the formatting functions then scale, round and label
 * them; a difference runs Read on both colours and subtracts before any rounding. FormatShared
 * holds the layouts that packed and float colours have in common. ColorToText goes its own way
 * with direct conversions and blanks instead of tabs, and the display-colour forms swap red and
 * blue before handing on.
 */
#include "controls/ColorReadouts.h"

#include <cmath>

#include "base/ImagesColorRoutines.h"
#include "base/MiscPortable.h"
#include "base/Rounding.h"
#include "colour/ColorHSL.h"
#include "colour/ColorModelsHSP.h"
#include "colour/LibColorModels.h"
#include "colour/LogGamma.h"

// The index is the mode number, so the order must match the case labels of every switch below, for
// example 6 for "LAB" and 14 for "CMYK".
const std::array<const char*, ColorReadoutModeCount> ColorReadoutNames = {
    "RGB 0..255", "RGB 0..100", "RGB Linear", "HSV", "HSL", "HSP", "LAB", "Lch",
    "MAB",        "MXYe",       "SXYe",       "XYZ", "xyY", "YUV", "CMYK"};

namespace {

constexpr char kTab = '\t';

int32_t Rnd(double x) { return RoundHalfEven<int32_t>(x); }
std::string P3(double x) { return IntToStrPad3(Rnd(x)); }
std::string S3(double x) { return IntToStrSignedPad3(Rnd(x)); }
std::string D1(double x) { return FloatToStrDec1(static_cast<float>(x)); }
std::string SD1(double x) { return FloatToStrSignedDec1(static_cast<float>(x)); }
std::string D2(double x) { return FloatToStrDec2(static_cast<float>(x)); }
std::string SD2(double x) { return FloatToStrSignedDec2(static_cast<float>(x)); }

bool ValidMode(int mode) { return mode >= 0 && mode < ColorReadoutModeCount; }

// What one layout shows of a colour, before rounding and writing: up to four
// numbers in the units the layout's table speaks of.
using TReadings = std::array<double, 4>;

struct TColourInput {
  uint32_t Packed = 0;  // 0x00RRGGBB
  float R = 0, G = 0, B = 0;
};

// The top byte is dropped, so an alpha value never reaches a conversion. 0xFF336699 gives Packed
// 0x336699 and the floats 0.2, 0.4 and 0.6.
TColourInput FromPacked(uint32_t color) {
  TColourInput in;
  in.Packed = color & 0xFFFFFF;
  in.R = ((color >> 16) & 255) / 255.0f;
  in.G = ((color >> 8) & 255) / 255.0f;
  in.B = (color & 255) / 255.0f;
  return in;
}

// atan2 answers in -180..180, and the negative half is moved up by a full turn: a = 0, b = -1
// gives -90, which becomes 270.
double HueDegrees(double a, double b) {
  const double h = std::atan2(b, a) * 180.0 / M_PI;
  return h < 0 ? h + 360.0 : h;
}

// Modes 0, 1, 6, 7, 11 and 12 read Packed, the others R, G and B; a caller that fills only one
// form must keep to the matching modes. The numbers stay in each model's own units, so scaling is
// left to the caller. The fourth number is 0 except for CMYK.
TReadings Read(int mode, const TColourInput& in, TColorTransform transform, float gamma) {
  float x = 0, y = 0, z = 0, k = 0;
  switch (mode) {
    case 0:
    case 1:
      return {double((in.Packed >> 16) & 255), double((in.Packed >> 8) & 255), double(in.Packed & 255), 0};
    case 2:
      return {PowerGammaToLinear(in.R, gamma), PowerGammaToLinear(in.G, gamma), PowerGammaToLinear(in.B, gamma), 0};
    case 3:
      RGBToHSV(x, y, z, in.R, in.G, in.B);
      break;
    case 4:
      RGBToHSL(x, y, z, in.R, in.G, in.B);
      break;
    case 5:
      RGBtoHSP3Single(x, y, z, in.R, in.G, in.B);
      break;
    case 6:
    case 7: {
      TLabRecord lab;
      ColorToLabCMSRecord(in.Packed, transform, lab);
      if (mode == 6) return {lab.L, lab.a, lab.b, 0};
      // Chroma is the length of the (a, b) vector and hue its angle: a = 3, b = 4 gives chroma 5
      // and hue about 53.1 degrees.
      return {lab.L, std::sqrt(double(lab.a) * lab.a + double(lab.b) * lab.b), HueDegrees(lab.a, lab.b), 0};
    }
    case 8:
      RGBToMABe(x, y, z, in.R, in.G, in.B);
      break;
    case 9:
      RGBToMXYe(x, y, z, in.R, in.G, in.B);
      break;
    case 10:
      RGBToSXYe(x, y, z, in.R, in.G, in.B);
      break;
    case 11:
      ColorToXYZ(in.Packed, transform, x, y, z);
      break;
    case 12:
      ColorToxyY(in.Packed, transform, x, y, z);
      break;
    case 13:
      RGBToYUV(x, y, z, in.R, in.G, in.B);
      break;
    case 14:
      RGBToCMYK(x, y, z, in.R, in.G, in.B, k);
      break;
    default:
      break;
  }
  return {x, y, z, k};
}

std::string Join3(const char* n1, const std::string& v1, const char* n2, const std::string& v2, const char* n3,
                  const std::string& v3, const char* suffix = "") {
  return n1 + v1 + suffix + kTab + n2 + v2 + suffix + kTab + n3 + v3 + suffix;
}

// Taking the number writer as a parameter lets plain values and signed differences share the
// layout. It is a plain function pointer, so a lambda passed here must not capture anything.
std::string Cmyk(const TReadings& v, std::string (*field)(double)) {
  return "C: " + field(v[0] * 100) + "  M: " + field(v[1] * 100) + "  Y: " + field(v[2] * 100) +
         "  K: " + field(v[3] * 100);
}

// The layouts that one colour and its float form share (Full and Tabbed).
std::string FormatShared(int mode, const TReadings& v) {
  // HSV hue arrives in degrees and is written as it is, while HSP hue is a fraction of a turn and
  // needs the factor 360: 0.5 is written as 180.
  switch (mode) {
    case 2:
      return Join3("LR:", D2(v[0]), "LG:", D2(v[1]), "LB:", D2(v[2]));
    case 3:
      return "H: " + P3(v[0]) + kTab + "S: " + P3(v[1] * 100) + "%" + kTab + "V: " + P3(v[2] * 100) + "%";
    case 5:
      return "H: " + P3(v[0] * 360) + kTab + "S: " + P3(v[1] * 100) + "%" + kTab + "P: " + P3(v[2] * 100) + "%";
    case 8:
      return Join3("M: ", P3(v[0]), "A: ", P3(v[1]), "B: ", P3(v[2]));
    case 9:
      return Join3("M: ", P3(v[0]), "X: ", P3(v[1]), "Y: ", P3(v[2]));
    case 10:
      return Join3("S: ", P3(v[0]), "X: ", P3(v[1]), "Y: ", P3(v[2]));
    default:
      return {};
  }
}

// Hue differences go the short way round: Turn is 360 for degrees, 1 for
// fractions of a turn.
double WrapHue(double d, double turn) {
  // One correction is enough as long as both hues lie within a single turn. 350 - 10 = 340 becomes
  // -20, and with a turn of 1, 0.1 - 0.9 = -0.8 becomes 0.2. A difference of exactly half a turn
  // keeps its sign.
  if (d > turn / 2) return d - turn;
  if (d < -turn / 2) return d + turn;
  return d;
}

}  // namespace

std::string ColorToTextFull(uint32_t color, int mode, TColorTransform transform, float gamma) {
  if (!ValidMode(mode)) return {};
  const TReadings v = Read(mode, FromPacked(color), transform, gamma);
  switch (mode) {
    case 0:
      return Join3("R: ", P3(v[0]), "G: ", P3(v[1]), "B: ", P3(v[2]));
    case 1:
      // Dividing a byte by 2.55 gives percent: 255 becomes 100, and 128 becomes 50.2, written as
      // 50.
      return Join3("R:", P3(v[0] / 2.55), "G:", P3(v[1] / 2.55), "B:", P3(v[2] / 2.55), "%");
    case 4:
      return "H: " + P3(v[0] * 360) + kTab + "S: " + P3(v[1] * 100) + "%" + kTab + "L: " + P3(v[2] * 100) + "%";
    case 6: {
      // Small values get a decimal because a whole number would hide much of them. The test looks
      // at the unrounded value, so 9.96 still takes the decimal form.
      const std::string a = std::fabs(v[1]) < 10 ? D1(v[1]) : P3(v[1]);
      const std::string b = std::fabs(v[2]) < 10 ? D1(Rnd(v[2])) : P3(v[2]);
      return Join3("L: ", D1(v[0] * 100 / 255), "A: ", a, "B: ", b);
    }
    case 7:
      // Lightness comes on a 0..255 scale here and is brought to 0..100. Chroma is a length and
      // cannot be negative, so it needs no fabs.
      return Join3("L: ", P3(v[0] * 100 / 255), "c: ", v[1] < 10 ? D1(v[1]) : P3(v[1]), "h: ", D1(v[2]));
    case 11:
      return Join3("X: ", D2(v[0]), "Y: ", D2(v[1]), "Z: ", D2(v[2]));
    case 12:
      return Join3("x: ", D2(v[0]), "y: ", D2(v[1]), "Y: ", D2(v[2]));
    case 13:
      return Join3("Y: ", D1(v[0]), "U: ", D1(v[1]), "V: ", D1(v[2]));
    case 14:
      return Cmyk(v, [](double x) { return std::to_string(Rnd(x)); });
    default:
      return FormatShared(mode, v);
  }
}

std::string ColorDeltaToText(uint32_t color1, uint32_t color2, int mode, float gamma, TColorTransform transform) {
  if (!ValidMode(mode)) return {};
  const TReadings v1 = Read(mode, FromPacked(color1), transform, gamma);
  const TReadings v2 = Read(mode, FromPacked(color2), transform, gamma);
  TReadings d;
  // Subtracting before rounding avoids adding up two rounding errors: in mode 1 the bytes 2 and 1
  // differ by 0.39 percent, written as 0, although alone they show as 1 and 0. The loop covers the
  // fourth slot for the K of CMYK.
  for (size_t i = 0; i < d.size(); ++i) d[i] = v1[i] - v2[i];
  switch (mode) {
    case 0:
      return Join3("R: ", S3(d[0]), "G: ", S3(d[1]), "B: ", S3(d[2]));
    case 1:
      return Join3("R:", S3(d[0] / 2.55), "G:", S3(d[1] / 2.55), "B:", S3(d[2] / 2.55), "%");
    case 2:
      return Join3("LR:", SD2(d[0]), "LG:", SD2(d[1]), "LB:", SD2(d[2]));
    case 3:
      return "H: " + S3(WrapHue(d[0], 360)) + kTab + "S: " + S3(d[1] * 100) + "%" + kTab + "V: " + S3(d[2] * 100) +
             "%";
    case 4:
    case 5:
      // These hues are fractions, so they are wrapped with a turn of 1 first and only then scaled:
      // 0.95 - 0.05 = 0.9 becomes -0.1, that is -36 degrees.
      return "H: " + S3(WrapHue(d[0], 1) * 360) + kTab + "S: " + S3(d[1] * 100) + "%" + kTab +
             (mode == 4 ? "L: " : "P: ") + S3(d[2] * 100) + "%";
    case 6: {
      const std::string a = std::fabs(d[1]) < 10 ? SD1(d[1]) : S3(d[1]);
      const std::string b = std::fabs(d[2]) < 10 ? SD1(Rnd(d[2])) : S3(d[2]);
      return Join3("L: ", S3(d[0] * 100 / 255), "A: ", a, "B: ", b);
    }
    case 7:
      // The lightness difference is written unsigned-style: only a "-".
      return Join3("L: ", P3(d[0] * 100 / 255), "c: ", std::fabs(d[1]) < 10 ? SD1(d[1]) : S3(d[1]), "h: ",
                   SD1(WrapHue(d[2], 360)));
    case 8:
      return Join3("M: ", S3(d[0]), "A: ", S3(d[1]), "B: ", S3(d[2]));
    case 9:
      return Join3("M: ", S3(d[0]), "X: ", S3(d[1]), "Y: ", S3(d[2]));
    case 10:
      return Join3("S: ", P3(d[0]), "X: ", P3(d[1]), "Y: ", P3(d[2]));
    case 11:
      return Join3("X: ", D2(d[0]), "Y: ", D2(d[1]), "Z: ", D2(d[2]));
    case 12:
      return Join3("x: ", D2(d[0]), "y: ", D2(d[1]), "Y: ", D2(d[2]));
    case 13:
      return Join3("Y: ", SD1(d[0]), "U: ", SD1(d[1]), "V: ", SD1(d[2]));
    case 14:
      return Cmyk(d, S3);
    default:
      return {};
  }
}

std::string ColorToTextTabbed(int mode, TColorTransform transform, float r, float g, float b, float gamma) {
  // Packed stays 0 here, so only modes that Read serves from the floats may be passed on to it;
  // modes 0, 1 and 6 are worked out in place. Modes 0 and 1 do not clamp, so a channel of 1.2
  // shows as 306 or 120.
  TColourInput in;
  in.R = r, in.G = g, in.B = b;
  switch (mode) {
    case 0:
      return Join3("R: ", P3(r * 255.0), "G: ", P3(g * 255.0), "B: ", P3(b * 255.0));
    case 1:
      return Join3("R:", P3(r * 100.0), "G:", P3(g * 100.0), "B:", P3(b * 100.0), "%");
    case 6: {
      // The Lab conversion takes a packed colour, so each channel is first rounded to a byte and
      // finer float detail is lost.
      const uint32_t packed = uint32_t(RoundHalfEven<uint8_t>(r * 255.0)) << 16 |
                              uint32_t(RoundHalfEven<uint8_t>(g * 255.0)) << 8 | RoundHalfEven<uint8_t>(b * 255.0);
      const uint32_t lab = ColorToLabCMS(packed, transform);
      // The packed result has lightness in the low byte, then a and b, both stored with 128 added:
      // a byte of 148 is written as 20.
      return Join3("L: ", P3((lab & 255) * 100.0 / 255), "A: ", P3(int((lab >> 8) & 255) - 128), "B: ",
                   P3(int((lab >> 16) & 255) - 128));
    }
    case 2:
    case 3:
    case 5:
    case 8:
    case 9:
    case 10:
      return FormatShared(mode, Read(mode, in, transform, gamma));
    default:
      return {};
  }
}

std::string ColorToText(uint32_t color, int mode) {
  const TColourInput in = FromPacked(color);
  float x = 0, y = 0, z = 0;
  switch (mode) {
    case 0:
      // Red needs no mask after the shift because FromPacked has already cleared the top byte.
      return "R: " + P3(in.Packed >> 16) + "  G: " + P3((in.Packed >> 8) & 255) + "  B: " + P3(in.Packed & 255);
    case 1:
      return "R:" + P3((in.Packed >> 16) / 2.55) + "%  G:" + P3(((in.Packed >> 8) & 255) / 2.55) + "%  B:" +
             P3((in.Packed & 255) / 2.55) + "%";
    case 3:
      RGBToHSV(x, y, z, in.R, in.G, in.B);
      return "H: " + P3(x) + "  S: " + P3(y * 100.0) + "%  V: " + P3(z * 100.0) + "%";
    case 5:
      RGBtoHSP3Single(x, y, z, in.R, in.G, in.B);
      return "H: " + P3(x * 360.0) + "  S: " + P3(y * 100.0) + "%  P: " + P3(z * 100.0) + "%";
    case 6:
      // The short form has no transform to work with, so it uses the float Lab conversion and
      // writes its lightness unscaled.
      RGBToLab(x, y, z, in.R, in.G, in.B);
      return "L: " + P3(x) + "  A: " + P3(y) + "  B: " + P3(z);
    default:
      return {};
  }
}

std::string TColorToTextFull(uint32_t color, int mode, TColorTransform transform, float gamma) {
  return ColorToTextFull(SwapRedBlue(color), mode, transform, gamma);
}

std::string TColorDeltaToText(uint32_t color1, uint32_t color2, int mode, float gamma, TColorTransform transform) {
  // Both colours are swapped but keep their places, so the result is still first minus second.
  // Gamma comes before the transform here, the reverse of ColorToTextFull.
  return ColorDeltaToText(SwapRedBlue(color1), SwapRedBlue(color2), mode, gamma, transform);
}
