/*
 * Reduces picked colours and drag distances to plain results: matrices, slider positions, curve
 * points, picture coordinates and text. The functions keep no state between calls. A mixer drag
 * carries its start in a TMixerDragStart, filled once by StartMixerDrag and read by
 * MixerDragMatrix for each pointer position, so a result depends on the press and not on earlier
 * moves. White balance takes the colour ApplyInputStagesToColor made linear and refines the slider
 * positions from it, with one refusal check for the bytes and one for the linear values.
 */
#include "app/pages/OnImageTools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/pages/ABGridLogic.h"
#include "app/pages/EditorPattern.h"
#include "base/Rounding.h"
#include "colour/ColorModelPreferences.h"
#include "colour/ColorHSL.h"
#include "colour/LibColorModels.h"
#include "colour/LogGamma.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/units/LUTProcessing_Basic.h"

TBGRAPixel128 PixelOfColor(uint32_t color) {
  TBGRAPixel128 p;
  p.B = static_cast<float>(color & 0xFFu) / 255.0f;
  p.G = static_cast<float>((color >> 8) & 0xFFu) / 255.0f;
  p.R = static_cast<float>((color >> 16) & 0xFFu) / 255.0f;
  // The top byte of the colour is not read, so the pixel is opaque whatever that byte holds.
  p.A = 1.0f;
  return p;
}

// ---------------------------------------------------------------- channel mixer drag

TBGRAPixel128 LinearMixerColor(uint32_t color, bool autoGamma, int32_t gammaProfile, double exponent) {
  TBGRAPixel128 p = PixelOfColor(color);
  // The profile counts only with autoGamma and the exponent only without it. Channels are 0..1
  // here, so pow never gets a negative base; byte 128 with exponent 2.2 gives 0.502^2.2, about
  // 0.22.
  const auto lin = [&](float v) {
    if (autoGamma) return GammaToLinear(static_cast<TGammaProfileId>(gammaProfile), v);
    return static_cast<float>(std::pow(static_cast<double>(v), exponent));
  };
  p.R = lin(p.R);
  p.G = lin(p.G);
  p.B = lin(p.B);
  return p;
}

TMixerDragStart StartMixerDrag(const TMixerMatrix& m0, const TBGRAPixel128& c, int32_t pressX, int32_t pressY,
                               bool shift) {
  TMixerDragStart s;
  s.M0 = m0;
  s.C = c;
  // The rotation works in place, so C90 has to start as a copy of C.
  s.C90 = c;
  PixelRotateHueF(s.C90, static_cast<float>(std::numbers::pi / 2));
  s.PressX = pressX;
  s.PressY = pressY;
  s.Shift = shift;
  return s;
}

// Rows grow downwards, so dragging up raises the factor: a press at 200 dragged to 50 gives 1 +
// 150/300 = 1.5. Beyond 300 pixels either way the clamp holds it at 0 or 2.
double MixerDragFactor(int32_t pressY, int32_t y) { return std::clamp(1.0 + (pressY - y) / 300.0, 0.0, 2.0); }

// Finds a correction N that works on the output of M0: p and q are the images of C and C90, and N
// must carry p to the target while q stays where it is. The result is M0 followed by N.
bool MixerDragMatrix(const TMixerDragStart& start, int32_t x, int32_t y, TMixerMatrix& m) {
  TBGRAPixel128 p, q, target;
  ApplyMatrixToPixel(start.M0, start.C, p);
  ApplyMatrixToPixel(start.M0, start.C90, q);
  const double k = MixerDragFactor(start.PressY, y);
  // The Shift state is that of the press, so changing the key during a drag does not switch modes.
  // In this branch x has no effect.
  if (start.Shift) {
    PixelScaleRGBF(p, target, static_cast<float>(k));
  } else {
    TBGRAPixel128 scaled;
    PixelScaleSaturationF(p, scaled, static_cast<float>(k));
    // Dragging 40 pixels left of the press turns the hue by 0.1 radians.
    PixelRotateHueToF(scaled, target, static_cast<float>((start.PressX - x) / 400.0));
  }
  TMixerMatrix n;
  MatrixIdentity(n);
  // Passing q on both sides pins it. A result of 0 means no solution, and returning before m is
  // written lets the caller keep its last matrix.
  if (SolveMatrixFromPlaneTriangles(n, p, q, target, q, 1e-6f) == 0.0f) return false;
  // Starts from the matrix of the press rather than from m, otherwise successive moves would pile
  // up.
  TMixerMatrix result = start.M0;
  PremultiplyMatrix(result, n);
  m = result;
  return true;
}

// ---------------------------------------------------------------- C/L axis pick

int32_t CLPickAxisAngle(double a, double b) {
  // An axis has no direction, so opposite hues fold to one angle: a = -1, b = 1 gives 135 degrees
  // and becomes -45. Exactly 90 and -90 stay as they are, and a = b = 0 gives 0.
  double angle = std::atan2(b, a) * 180.0 / std::numbers::pi;
  if (angle > 90) angle -= 180;
  if (angle < -90) angle += 180;
  return RoundHalfEven<int32_t>(angle);
}

// ---------------------------------------------------------------- white balance

std::string WhiteBalanceByteRefusal(uint32_t color, const std::string& readout) {
  const uint32_t r = (color >> 16) & 0xFFu, g = (color >> 8) & 0xFFu, b = color & 0xFFu;
  // One channel below 5 is enough to refuse. So (5, 5, 5) passes, (4, 4, 4) is too dark and (200,
  // 40, 3) is too saturated.
  if (r >= 5 && g >= 5 && b >= 5) return {};
  if (r < 5 && g < 5 && b < 5)
    return "Can't calculate white balance for this point: color is too dark for white balance: " + readout;
  return "Can't calculate white balance for this point: color is too saturated for white balance";
}

std::string WhiteBalanceLinearRefusal(float r, float g, float b) {
  // A NaN counts as too dark: it can balance nothing.
  const auto low = [](float v) { return !(v >= 0.001f); };
  if (!low(r) && !low(g) && !low(b)) return {};
  // This must follow the test above, which has already let through colours with no low channel;
  // what remains after this line is a mix, such as (0.5, 0.2, 0.0005).
  if (low(r) && low(g) && low(b)) return "Point is too dark for white balance";
  return "Point is too saturated for white balance";
}

// ---------------------------------------------------------------- input stages

std::array<float, 3> ApplyInputStagesToColor(uint32_t color, bool runInputStages, TLogDecoderAdjustments* decoder,
                                             TBasicAdjustments* basic, const TColorModelPreferences& prefs) {
  const TBGRAPixel128 p = PixelOfColor(color);
  // Without the input stages neither unit pointer is touched, so both may be null then.
  if (!runInputStages)
    return {GammaToLinear(prefs.GammaId, p.R), GammaToLinear(prefs.GammaId, p.G), GammaToLinear(prefs.GammaId, p.B)};
  // The array is both input and output: the stages replace the encoded values with linear ones.
  double rgb[3] = {p.R, p.G, p.B};
  LineariseThroughInputStages(decoder, basic, prefs, rgb, 25);
  return {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2])};
}

TWhiteBalancePositions WhiteBalanceForColor(uint32_t color, const std::array<float, 3>& linear, bool runInputStages,
                                            TLogDecoderAdjustments* decoder, TBasicAdjustments* basic,
                                            const TColorModelPreferences& prefs) {
  // This estimate starts the search, and it is the whole answer when the input stages do not run.
  // TintFailed comes from here alone; the refinement below does not change it.
  const TWhiteBalanceSetting first = WhiteBalanceFromColor(false, false, linear[0], linear[1], linear[2], 0, 0.5);
  TWhiteBalancePositions out;
  out.Temperature = first.TemperaturePosition;
  out.Tint = first.TintPosition;
  out.TintFailed = first.TintFailed;
  if (!runInputStages) return out;
  const TBGRAPixel128 p = PixelOfColor(color);
  for (int step = 0; step < 16; ++step) {
    // Each pass sends the original colour through again with the current positions, so the
    // remaining cast is measured afresh and not on an already corrected colour.
    double rgb[3] = {p.R, p.G, p.B};
    LineariseThroughInputStages(decoder, basic, prefs, rgb, 25, [&](TBasicAdjustments& b) {
      b.WhiteBalanceOff = 0;
      b.Temperature->SetValue(static_cast<float>(out.Temperature));
      b.Tint->SetValue(static_cast<float>(out.Tint));
    });
    // The ratios below need positive channels. A NaN also fails this test, and the positions
    // reached so far are kept.
    if (!(rgb[0] > 1e-6 && rgb[1] > 1e-6 && rgb[2] > 1e-6)) break;
    // Multiplying red by kt and dividing blue by it brings both to their geometric mean; kg is the
    // square root of green's excess over that mean. For (0.25, 0.5, 1) kt is 2 and kg is 1, so
    // only the temperature moves, by 1/4.6 or about 0.217.
    const double kt = std::sqrt(rgb[2] / rgb[0]);
    const double kg = std::sqrt(rgb[1] / rgb[0] / kt);
    // Both factors within 1e-5 of 1 mean the colour leaves the stages neutral; otherwise the
    // search ends after 16 passes.
    if (std::fabs(kt - 1) < 1e-5 && std::fabs(kg - 1) < 1e-5) break;
    out.Temperature = std::clamp(out.Temperature + std::log2(kt) / 4.6, 0.0, 1.0);
    out.Tint = std::clamp(out.Tint + std::log2(kg) / 2.4, 0.0, 1.0);
  }
  return out;
}

// ---------------------------------------------------------------- replace tools

bool ReplaceToolOf(int32_t item, TReplaceTool& tool) {
  // The row index is the selector's item number, so the rows must keep the selector's order. The
  // flags are hue, chroma, luminance.
  static constexpr TReplaceTool tools[4] = {
      {true, true, true, "Color Replace in Exact mode"},
      {true, true, false, "Color Replace in Color mode"},
      {true, false, false, "Color Replace in Hue mode"},
      {false, false, true, "Color Replace in Luminance mode"},
  };
  if (item < 0 || item > 3) return false;
  tool = tools[item];
  return true;
}

// ---------------------------------------------------------------- 2D curves

void Curves2DPoint(T2DCurvesBox box, uint32_t color, int32_t& x, int32_t& y) {
  // Multiplying before the integer division keeps the precision, and the quotient is cut, not
  // rounded: 128 gives 128000 / 255 = 501, and 255 gives 1000.
  const int32_t r = static_cast<int32_t>((color >> 16) & 0xFFu) * 1000 / 255;
  const int32_t g = static_cast<int32_t>((color >> 8) & 0xFFu) * 1000 / 255;
  const int32_t b = static_cast<int32_t>(color & 0xFFu) * 1000 / 255;
  switch (box) {
    case cbRB:
      x = b, y = r;
      break;
    case cbRG:
      x = r, y = g;
      break;
    case cbGB:
      x = b, y = g;
      break;
  }
}

// The inequality acts as an exclusive or: the push tool with Alt pulls, and another tool with Alt
// pushes.
bool Curves2DPushes(int32_t tool, bool alt) { return (tool == toolPushOut) != alt; }

double Curves2DWeight(bool push) { return (0.5 - (push ? 1.0 : 0.0)) * 0.3; }

// ---------------------------------------------------------------- curve tools

bool CurveToolTarget(int32_t tool, const TBGRAPixel128& source, int32_t dy, TBGRAPixel128& target) {
  if (tool != 3 && tool != 4) return false;
  float hue = 0, chroma = 0, l = 0;
  RGBToSXYeHue(hue, chroma, l, source.R, source.G, source.B);
  // Dragging down 150 pixels halves the chroma and 300 takes it to 0, while 300 up doubles it. For
  // the hue tool, 80 pixels down lowers the hue by 0.1.
  if (tool == 4)
    chroma = static_cast<float>(chroma * (300.0 - dy) / 300.0);
  else
    hue = static_cast<float>(hue - dy / 800.0);
  // The copy carries the alpha over, since the conversion below writes only the three colour
  // channels.
  target = source;
  SXYeHueToRGB(target.R, target.G, target.B, hue, chroma, l);
  return true;
}

std::array<std::array<int32_t, 2>, 3> CurveToolPoints(const TBGRAPixel128& source, const TBGRAPixel128& target,
                                                      uint8_t mode) {
  // Both calls write lum, but only the split channels are used.
  float s[3], t[3], lum = 0;
  SaturationByMode(s[0], s[1], s[2], source.R, source.G, source.B, lum, mode);
  SaturationByMode(t[0], t[1], t[2], target.R, target.G, target.B, lum, mode);
  std::array<std::array<int32_t, 2>, 3> out{};
  // Y has twice the scale of X, so an unchanged channel of 0.5 gives the point (8192, 16384).
  for (int k = 0; k < 3; ++k)
    out[static_cast<size_t>(k)] = {RoundHalfEven<int32_t>(s[k] * 16384.0), RoundHalfEven<int32_t>(t[k] * 32768.0)};
  return out;
}

std::string CurveToolName(int32_t index) {
  static constexpr const char* names[12] = {"Grey",          "Exact",          "Color",  "Hue",
                                            "Saturation",    "Luminance",      "White balance",
                                            "Color matrix",  "Offsets+Matrix", "Curves", "Curves+Matrix",
                                            "A/B"};
  if (index < 0 || index >= 12) return {};
  return names[index];
}

// ---------------------------------------------------------------- C/L axis picture

TCLAxisOverlay CLAxisOverlayGeometry(int32_t width, int32_t height, double angle, double a, double b) {
  TCLAxisOverlay o;
  // At angle 0 Line2 runs horizontally and Line1 vertically through the centre. Rows grow
  // downwards, so a positive angle turns both clockwise on the screen.
  const int32_t cx = width / 2, cy = height / 2;
  const double c = std::cos(angle), s = std::sin(angle);
  const auto rnd = [](double v) { return RoundHalfEven<int32_t>(v); };
  // Rounding the offset rather than the finished coordinate keeps the two ends at equal distances
  // from the centre.
  o.Line1[0] = cx - rnd(100 * s);
  o.Line1[1] = cy + rnd(100 * c);
  o.Line1[2] = cx + rnd(100 * s);
  o.Line1[3] = cy - rnd(100 * c);
  o.Label2[0] = cx + rnd(35 * s);
  o.Label2[1] = cy - rnd(35 * c);
  o.Line2[0] = cx - rnd(100 * c);
  o.Line2[1] = cy - rnd(100 * s);
  o.Line2[2] = cx + rnd(100 * c);
  o.Line2[3] = cy + rnd(100 * s);
  o.Label1[0] = cx + rnd(35 * c);
  o.Label1[1] = cy + rnd(35 * s);
  // The marker ignores the angle: -100..100 spans the picture, with b pointing up. In a 400 x 400
  // picture a = 50, b = 50 lands at (300, 100).
  o.Cross[0] = rnd(width * (a + 100) / 200);
  o.Cross[1] = rnd(height * (100 - b) / 200);
  return o;
}

// ---------------------------------------------------------------- read-out

TLutVariability LutVariabilityAt(const T3DLut& lut, const TBGRAPixel128& colour) {
  TLutVariability v;
  // A LUT without planes reads as the identity: 0 for the hue and 1 for the two ratios.
  if (!lut.HasPlanes()) return v;
  // With 33 levels the step is 1/32; the fixed 0.1 avoids a division by zero for a single level.
  const float step = lut.NumLevels > 1 ? 1.0f / static_cast<float>(lut.NumLevels - 1) : 0.1f;
  struct TPoint {
    float Hue = 0, Chroma = 0, L = 0, Luma = 0;
  };
  const auto measure = [](float r, float g, float b) {
    TPoint p;
    RGBToSXYeHue(p.Hue, p.Chroma, p.L, r, g, b);
    TBGRAPixel128 q;
    q.R = r, q.G = g, q.B = b;
    p.Luma = PixelLumaF(q);
    return p;
  };
  // The channels are taken by value because the LUT call overwrites them.
  const auto through = [&](float r, float g, float b) {
    lut.ProcessColorTetrahedralSingle(r, g, b);
    return measure(r, g, b);
  };
  // A hue difference as the shorter way round, in turns.
  const auto turn = [](double from, double to) {
    // From 0.95 to 0.05 the plain difference is -0.9; taking off its nearest whole number, -1,
    // leaves 0.1.
    double d = to - from;
    d -= std::round(d);
    return d;
  };
  // Below this chroma a colour's hue says nothing.
  constexpr float kHueChroma = 2.0f;
  const float c[3] = {std::clamp(colour.R, 0.0f, 1.0f), std::clamp(colour.G, 0.0f, 1.0f),
                      std::clamp(colour.B, 0.0f, 1.0f)};
  const TPoint in0 = measure(c[0], c[1], c[2]), out0 = through(c[0], c[1], c[2]);
  double chromaIn = 0, chromaOut = 0, lumaIn = 0, lumaOut = 0;
  for (int k = 0; k < 3; ++k) {
    float n[3] = {c[0], c[1], c[2]};
    // A step into the cube: down from its top face.
    n[k] = n[k] + step <= 1.0f ? n[k] + step : n[k] - step;
    const TPoint in1 = measure(n[0], n[1], n[2]), out1 = through(n[0], n[1], n[2]);
    // Absolute changes are summed over the three steps, so that a rise along one channel cannot
    // cancel a fall along another.
    chromaIn += std::fabs(double(in1.Chroma) - in0.Chroma);
    chromaOut += std::fabs(double(out1.Chroma) - out0.Chroma);
    lumaIn += std::fabs(double(in1.Luma) - in0.Luma);
    lumaOut += std::fabs(double(out1.Luma) - out0.Luma);
    // All four colours need enough chroma, or a meaningless hue would enter the maximum. An input
    // turn of 0.02 that becomes 0.05 counts as 0.03.
    if (std::min(in0.Chroma, in1.Chroma) >= kHueChroma && std::min(out0.Chroma, out1.Chroma) >= kHueChroma)
      v.Hue = std::max(v.Hue, std::fabs(turn(out0.Hue, out1.Hue) - turn(in0.Hue, in1.Hue)));
  }
  constexpr double kTiny = 1e-9;
  // If the input itself hardly changed, the ratio keeps its default of 1 instead of dividing by
  // almost nothing. Sums of 4 in and 6 out give 1.5.
  if (chromaIn > kTiny) v.Saturation = chromaOut / chromaIn;
  if (lumaIn > kTiny) v.Contrast = lumaOut / lumaIn;
  return v;
}

std::string PickerVariabilityText(double hue, double saturation, double contrast) {
  const auto field = [](double v) {
    char buf[32];
    // The width of 4 pads short numbers so that the fields keep their places: 1.5 prints as 150
    // after one space.
    std::snprintf(buf, sizeof buf, "%4d", RoundHalfEven<int32_t>(v * 100));
    return std::string(buf);
  };
  return "Variability Hue: " + field(hue) + "%\tSat: " + field(saturation) + "%\tContr: " + field(contrast) + "%";
}
