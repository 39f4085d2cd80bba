/*
 * Decides whether two gradients can be matched, then rewrites the curves that carry one onto the
 * other. The luminance curve is finished first, because each of twenty samples of the source
 * passes through it before the reference is read at the resulting lightness. A sample then yields
 * a saturation factor and, if its RGB passes the checks, one point on each colour curve. Curves
 * passed as null are skipped.
 */
#include "matching/GradientMatching.h"

#include <algorithm>
#include <array>

#include "base/Rounding.h"
#include "lut/EnvelopeDots.h"

namespace {

int32_t Round(double x) { return RoundHalfEven<int32_t>(x); }

constexpr int32_t MinimumLevels = 20;
constexpr int32_t Tolerance = 100;

}  // namespace

std::string GradientMatchingRefusal(const TGradientAnalyzer& source, const TGradientAnalyzer& reference) {
  // A LevelHigh of 0 marks an empty gradient. It is tested first, since an empty gradient would
  // otherwise be reported as too narrow.
  if (source.LevelHigh == 0) return "No source swatches found. Please add color swatches to use gradient matching.";
  if (reference.LevelHigh == 0)
    return "No reference swatches found. Please add reference color swatches to use gradient matching.";
  if (source.LevelHigh - source.LevelLow < MinimumLevels)
    return "Source swatches have too narrow luminance range. Please add more darker or lighter swatches to the "
           "palette.";
  if (reference.LevelHigh - reference.LevelLow < MinimumLevels)
    return "Reference swatches have too narrow luminance range. Please add more darker or lighter swatches to the "
           "palette.";
  // Both differences must reach 20 levels: source 0..100 with reference 90..200 gives 100 - 90 =
  // 10 and is refused.
  if (source.LevelHigh - reference.LevelLow < MinimumLevels || reference.LevelHigh - source.LevelLow < MinimumLevels)
    return "Source and reference gradients have too narrow luminance overlapping. Please add more darker or lighter "
           "swatches to the palette.";
  return {};
}

TGradientMatchResult MatchGradientCurves(const TGradientAnalyzer& source, const TGradientAnalyzer& reference,
                                         const TGradientMatchSliders& sliders, TGradientMatchCurves& curves) {
  TGradientMatchResult result;
  result.LuminanceCurveOn = curves.LuminanceCurveOn;

  // The luminance curve takes the source's lightness range part of the way
  // to the reference's.
  if (curves.Luminance) {
    TEnvelopeDots& lum = *curves.Luminance;
    lum.Reset(2);
    if (sliders.Luminance > 0) {
      const double l = std::clamp(sliders.Luminance / 100.0, 0.0, 1.0);
      auto add = [&](int32_t s, int32_t r) {
        // Positions run to 16384, values to 32767. With the slider at 50, s = 20 and r = 40 give
        // the point (1285, 3855).
        lum.AddPoint(s * 16384 / 255, Round(((1 - l) * s + l * r) * 32767.0 / 255.0), Tolerance);
      };
      add(source.LevelLow, reference.LevelLow);
      add(source.LevelHigh, reference.LevelHigh);
      result.LuminanceCurveOn = true;
    }
    lum.Recalc();
  }
  std::array<TEnvelopeDots*, 3> rgb{curves.Red, curves.Green, curves.Blue};
  for (TEnvelopeDots* c : rgb)
    if (c) c->Reset(2);

  double sigma = std::max(double(source.SatMax), 0.05);
  double v = 2.0 * std::clamp(sliders.Variability / 200.0, 0.0, 1.0);
  double s = std::clamp(sliders.Saturation / 100.0, 0.0, 1.0);
  // Limits the boost for saturated sources: SatMax 1 with the slider at 200 gives v = (1.1 + 2) /
  // 2 = 1.55.
  if (1.1 / sigma < v) v = (1.1 / sigma + v) / 2;
  sigma *= v;
  result.V = v;
  result.SaturationKnob = v / 2;
  if (s < sigma - 1) s = sigma - 1;

  std::array<float, 3> prev{0, 0, 0};
  for (int32_t i = 0; i < 20; ++i) {
    THSLPixel128 c;
    source.ValueAt(float(i) / 20.0f, c.H, c.S, c.L);
    if (c.L <= 0 || c.S <= 0.01f) continue;
    if (curves.ABGrid) {
      THSLPixel128 moved = c;
      curves.ABGrid(c, moved);
      c = moved;
    }
    c.S = float(c.S * v);
    if (result.LuminanceCurveOn && curves.LuminanceAt) c.L = curves.LuminanceAt(c.L);
    THSLPixel128 r;
    reference.ValueAt(c.L, r.H, r.S, r.L);
    if (r.L <= 0) continue;
    // A nearly grey sample keeps factor 1 instead of dividing by almost 0. Otherwise 0.6 over 0.2
    // gives 3, capped to 2, and s = 0.8 blends it to 1.8.
    double k = c.S > 0.01f ? double(r.S) / c.S : 1.0;
    k = std::min(k, 2.0);
    k = k * s + (1 - s);
    c.S = float(c.S * k);
    if (curves.SatLuma) curves.SatLuma->AddPoint(Round(16384.0 * r.L), Round(16384.0 * k), Tolerance);
    std::array<float, 3> a{}, b{};
    source.InverseConverter(a[0], a[1], a[2], c.H, c.S, c.L);
    source.InverseConverter(b[0], b[1], b[2], r.H, r.S, r.L);
    bool accepted = true;
    // All three channels must rise by more than 0.025 since the last accepted sample, which keeps
    // the curve points in ascending order. One failing channel drops the sample for all three
    // curves, but its saturation point stays.
    for (size_t ch = 0; ch < 3; ++ch)
      if (!(a[ch] > 0.04f && a[ch] < 0.98f && a[ch] > prev[ch] + 0.025f)) accepted = false;
    if (!accepted) continue;
    for (size_t ch = 0; ch < 3; ++ch)
      if (rgb[ch]) rgb[ch]->AddPoint(Round(16384.0 * a[ch]), Round(32768.0 * b[ch]), Tolerance);
    prev = a;
    ++result.ColourPoints;
  }
  if (curves.SatLuma) curves.SatLuma->Recalc();
  for (TEnvelopeDots* c : rgb)
    if (c) c->Recalc();
  return result;
}
