#pragma once
// The synthetic camera and reference sets the profile LUT benchmarks and
// the peer comparison share: reference colours (the ColorChecker's 24, or
// chart-like sets of any size: a grey ramp and colours spread over L*a*b*
// inside sRGB), photographed by a camera with its own matrix, tone curves
// and a gentle bend between the channels, so that no matrix reproduces it.

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/ImageHolder.h"
#include "base/Images128.h"
#include "matching/ChartColour.h"
#include "matching/ChartTemplates.h"

namespace vantorel::bench {

inline double SrgbDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// Reference sRGB (encoded) to the camera's RGB.
inline TBGRAPixel128 CameraResponse(const TBGRAPixel128& ref) {
  const double r = SrgbDecode(ref.R), g = SrgbDecode(ref.G), b = SrgbDecode(ref.B);
  double cr = 0.72 * r + 0.22 * g + 0.06 * b, cg = 0.09 * r + 0.80 * g + 0.11 * b, cb = 0.03 * r + 0.19 * g + 0.78 * b;
  const double bend = 0.35 * (cr - cg) * (cg - cb);
  cr = std::clamp(cr + bend, 0.0, 1.0);
  cb = std::clamp(cb - 0.5 * bend + 0.04 * cr * cg, 0.0, 1.0);
  cg = std::clamp(cg, 0.0, 1.0);
  TBGRAPixel128 p;
  PixelSetF(p, float(std::pow(cr, 1 / 2.1)), float(std::pow(cg, 1 / 2.3) * 0.97 + 0.01 * cg),
            float(std::pow(cb, 1 / 2.0)), ref.A);
  return p;
}

inline double Halton(int32_t index, int32_t base) {
  double f = 1, r = 0;
  for (int32_t i = index; i > 0; i /= base) {
    f /= base;
    r += f * (i % base);
  }
  return r;
}

// Count reference colours: the ColorChecker for 24, otherwise ten greys
// and colours from a Halton walk over L*a*b* that fall inside sRGB. Start
// moves the walk (held-out sets use another stretch of it).
inline void ReferenceColours(int32_t count, std::vector<TBGRAPixel128>& colours, std::vector<bool>& neutral,
                             int32_t start = 1) {
  colours.clear();
  neutral.clear();
  TChartColourSpace space;
  if (count == 24) {
    for (const TTessellonTemplatePatch& p : ChartTemplates()[0].Records) {
      TBGRAPixel128 c;
      space.LabToRGB(p.LabL, p.LabA, p.LabB, c);
      PixelSetF(c, std::clamp(c.R, 0.0f, 1.0f), std::clamp(c.G, 0.0f, 1.0f), std::clamp(c.B, 0.0f, 1.0f), 1);
      colours.push_back(c);
      neutral.push_back(p.Neutral);
    }
    return;
  }
  const int32_t greys = start == 1 ? 10 : 0;
  for (int32_t i = 0; i < greys; ++i) {
    TBGRAPixel128 c;
    space.LabToRGB(float(20 + 75.0 * i / (greys - 1)), 0, 0, c);
    PixelSetF(c, std::clamp(c.R, 0.0f, 1.0f), std::clamp(c.G, 0.0f, 1.0f), std::clamp(c.B, 0.0f, 1.0f), 1);
    colours.push_back(c);
    neutral.push_back(true);
  }
  for (int32_t k = start; int32_t(colours.size()) < count; ++k) {
    const float l = float(15 + 80 * Halton(k, 2)), a = float(-70 + 140 * Halton(k, 3)),
                b = float(-70 + 150 * Halton(k, 5));
    TBGRAPixel128 c;
    space.LabToRGB(l, a, b, c);
    if (!(c.R >= 0.01f && c.R <= 0.99f && c.G >= 0.01f && c.G <= 0.99f && c.B >= 0.01f && c.B <= 0.99f)) continue;
    c.A = 1;
    colours.push_back(c);
    neutral.push_back(false);
  }
}

// Sources (the camera's view) and targets (the references) as pair lists.
inline void CameraPairs(int32_t count, TImage128& src, TImage128& dst, std::vector<bool>& neutral) {
  std::vector<TBGRAPixel128> refs;
  ReferenceColours(count, refs, neutral);
  const int32_t n = int32_t(refs.size());
  TImage128::Realloc(src, n, 1);
  TImage128::Realloc(dst, n, 1);
  for (int32_t i = 0; i < n; ++i) {
    src.Data[i] = CameraResponse(refs[size_t(i)]);
    dst.Data[i] = refs[size_t(i)];
  }
}

}  // namespace vantorel::bench
