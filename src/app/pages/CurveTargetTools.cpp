#include "app/pages/CurveTargetTools.h"

#include <algorithm>
#include <cmath>

#include "base/Rounding.h"
#include "colour/ColorHSL.h"
#include "colour/LibColorModels.h"
#include "lut/EnvelopeDots.h"

TCurveToolColor CurveToolColorOfRGB(uint32_t rgb) {
  return {((rgb >> 16) & 0xFFu) / 255.0f, ((rgb >> 8) & 0xFFu) / 255.0f, (rgb & 0xFFu) / 255.0f, 0.0f};
}

void CurveChannelValues(const TCurveToolColor& c, int32_t mode, float& luminance, std::array<float, 3>& channels) {
  SaturationByMode(channels[0], channels[1], channels[2], c.R, c.G, c.B, luminance, static_cast<uint8_t>(mode));
}

TCurveToolColor CurveToolNewColor(int32_t tool, const TCurveToolColor& corrected, const TCurveToolColor& target,
                                  bool shiftToolPress) {
  const TCurveToolColor& t = shiftToolPress && tool > ttColor ? corrected : target;
  TCurveToolColor n = corrected;
  switch (tool) {
    case ttGrey: {
      const double r = corrected.R, g = corrected.G, b = corrected.B;
      // A neutral of the same perceived brightness.
      const auto v = static_cast<float>(std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b));
      n.R = n.G = n.B = v;
      break;
    }
    case ttExact:
      n.R = t.R, n.G = t.G, n.B = t.B;
      break;
    case ttColor:
    case ttHue:
    case ttSaturation: {
      float hs = 0, cs = 0, ls = 0, ht = 0, ct = 0, lt = 0;
      RGBToSXYeHue(hs, cs, ls, corrected.R, corrected.G, corrected.B);
      RGBToSXYeHue(ht, ct, lt, t.R, t.G, t.B);
      const float h = tool == ttSaturation ? hs : ht;
      const float c = tool == ttHue ? cs : ct;
      SXYeHueToRGB(n.R, n.G, n.B, h, c, ls);
      break;
    }
    default:
      break;
  }
  return n;
}

namespace {

int32_t ToX(float v) { return RoundHalfEven<int32_t>(double(v) * TEnvelopeDots::MaxX); }
int32_t ToY(double v) { return RoundHalfEven<int32_t>(v * 32768.0); }

void SetOrMove(TEnvelopeDots* curve, bool first, int32_t x, int32_t y) {
  if (!curve) return;
  if (first)
    curve->AddAndSelectPoint(x, y);
  else
    curve->MoveSelectedPoint(x, y);
}

}  // namespace

void CurvesSetPointCore(const std::array<TEnvelopeDots*, 4>& curves, const std::array<TEnvelopeDots*, 4>& snapshots,
                        int32_t mode, int32_t tool, bool shiftToolPress, const TCurveToolColor& picked,
                        const TCurveToolColor& source, const TCurveToolColor& target, bool first,
                        TCurveToolColor& corrected) {
  if (first)
    for (size_t k = 0; k < 4; ++k)
      if (snapshots[k] && curves[k]) snapshots[k]->CopyFrom(curves[k]);
  corrected = source;
  if (mode >= 0 && mode <= 2) {
    // The colour as the curves showed it at the press.
    const float in[3] = {source.R, source.G, source.B};
    float* out[3] = {&corrected.R, &corrected.G, &corrected.B};
    for (size_t k = 0; k < 3; ++k)
      if (snapshots[k + 1])
        *out[k] = snapshots[k + 1]->GetValueS(in[k] * float(TEnvelopeDots::MaxX)) / 32768.0f;
  }
  if (mode >= 7) return;
  const TCurveToolColor n = CurveToolNewColor(tool, corrected, target, shiftToolPress);
  if (mode <= 2) {
    const float at[3] = {first ? picked.R : source.R, first ? picked.G : source.G, first ? picked.B : source.B};
    const float y[3] = {n.R, n.G, n.B};
    for (size_t k = 0; k < 3; ++k) SetOrMove(curves[k + 1], first, ToX(at[k]), ToY(y[k]));
    return;
  }
  float ls = 0, lq = 0;
  std::array<float, 3> s{}, q{};
  CurveChannelValues(source, mode, ls, s);
  CurveChannelValues(n, mode, lq, q);
  std::array<int32_t, 3> y{};
  bool master = false;
  int32_t masterY = 0;
  if (tool == ttGrey) {
    // The two-step modes keep the channels' mean ratio; the others take all
    // three channels to the full level.
    const double level = mode == 4 || mode == 6 ? (double(s[0]) + s[1] + s[2]) / 3.0 * 32767.0 : 32767.0;
    y.fill(RoundHalfEven<int32_t>(level));
  } else {
    for (size_t k = 0; k < 3; ++k) y[k] = ToY(q[k]);
    if (tool == ttExact) {
      master = true;
      masterY = ToY(lq);
    }
  }
  if (master) SetOrMove(curves[0], first, ToX(ls), masterY);
  for (size_t k = 0; k < 3; ++k) SetOrMove(curves[k + 1], first, ToX(s[k]), y[k]);
}

int32_t ModelCurvePickX(int32_t envelope, float l, float a, float b) {
  const double x = envelope <= 1 ? l / 100.0 : std::sqrt(double(a) * a + double(b) * b) / 130.0;
  return RoundHalfEven<int32_t>(x * TEnvelopeDots::MaxX);
}

int32_t FindOrAddCurvePoint(TEnvelopeDots& curve, int32_t x) {
  const int32_t found = curve.FindNearestPoint(x, 321);
  if (found >= 0) return found;
  return curve.AddPoint(x, curve.GetValue(x), 100);
}

uint32_t ShiftColorLightness(uint32_t bgr, float step) {
  const float r = (bgr & 0xFFu) / 255.0f, g = ((bgr >> 8) & 0xFFu) / 255.0f, b = ((bgr >> 16) & 0xFFu) / 255.0f;
  float l = 0, x = 0, y = 0;
  RGBToSXYe(l, x, y, r, g, b);
  l = std::clamp(l + step, 0.0f, 100.0f);
  float nr = 0, ng = 0, nb = 0;
  SXYeToRGB(nr, ng, nb, l, x, y);
  const auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(RoundHalfEven<int32_t>(v * 255.0), 0, 255)); };
  return byte(nr) | byte(ng) << 8 | byte(nb) << 16;
}
