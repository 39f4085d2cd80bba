#pragma once
// Colour pairs for the matching fit tests: the 24 ColorChecker references as
// sRGB, and pairs made from them through known gains and matrices.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "base/ImageHolder.h"
#include "base/Images128.h"
#include "colour/ColorMatrices.h"
#include "matching/ChartColour.h"
#include "matching/ChartTable.h"
#include "matching/ChartTemplates.h"

namespace vantorel::test {

// The references of the built-in ColorChecker in sRGB (weight 1), with the
// six grey patches (the last row) set exactly neutral at their green level.
inline std::vector<TBGRAPixel128> ColorChecker24() {
  TTessellonTable table;
  EXPECT_TRUE(SetChartFromTemplate(table, 0));
  TChartColourSpace colour;
  std::vector<TBGRAPixel128> refs;
  for (int32_t i = 0; i < table.Count; ++i) {
    TBGRAPixel128 p;
    const TTessellonPatch& patch = table.Patches[static_cast<size_t>(i)];
    colour.LabToRGB(patch.LabL, patch.LabA, patch.LabB, p);
    if (i >= 18) p.R = p.B = p.G;
    p.A = 1;
    refs.push_back(p);
  }
  return refs;
}

inline TBGRAPixel128 Rgb(double r, double g, double b, float a = 1) {
  return TBGRAPixel128{static_cast<float>(b), static_cast<float>(g), static_cast<float>(r), a};
}

inline TBGRAPixel128 Apply(const TMixerMatrix& M, const TBGRAPixel128& p) {
  const double x[3] = {p.R, p.G, p.B};
  double y[3];
  for (int r = 0; r < 3; ++r) y[r] = M.At(r, 0) * x[0] + M.At(r, 1) * x[1] + M.At(r, 2) * x[2];
  return Rgb(y[0], y[1], y[2], p.A);
}

inline void FillList(TImage128Holder& list, const std::vector<TBGRAPixel128>& pixels) {
  TImage128::Realloc(list.I, static_cast<int32_t>(pixels.size()), pixels.empty() ? 0 : 1);
  for (size_t i = 0; i < pixels.size(); ++i) list.I.Data[i] = pixels[i];
}

// A matrix whose rows sum to 1, far enough from the identity to be seen.
inline TMixerMatrix SampleRowSumOneMatrix() {
  TMixerMatrix M;
  M.m00 = 1.2, M.m01 = -0.15, M.m02 = -0.05;
  M.m10 = -0.1, M.m11 = 1.15, M.m12 = -0.05;
  M.m20 = 0.02, M.m21 = -0.22, M.m22 = 1.2;
  return M;
}

inline constexpr std::array<double, 3> kSampleGains{0.8, 1.0, 1.25};

}  // namespace vantorel::test
