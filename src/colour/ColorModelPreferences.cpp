#include "colour/ColorModelPreferences.h"

#include <cmath>

#include "base/Images128.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColourMath.h"
#include "colour/GamutTables.h"

const char* const ColorSpaceTagNames[5] = {"None", "ProfileRGB", "LinearRGB", "LAB", "Custom colorspace"};

std::string LinearColorSpaceName(uint8_t value) {
  if (value < 5) return ColorSpaceTagNames[value];
  return "Invalid LCS: " + std::to_string(value);
}

void TColorModelPreferences::Init() {
  Param = 0.0f;
  CallbackData = nullptr;
  Callback = nullptr;
}

void TColorModelPreferences::ConvertColorspaceToGamma(const TBGRAPixel128& colour, TLutColorSpace space,
                                                      TBGRAPixel128& result) const {
  result = colour;
  if (GammaId > 15) ShowMessageProc("Exception 1 in TColorModelPreferences.ConvertColorspaceToGamma");
  if (std::isnan(Param))
    ShowMessageProc("Exception 2 in TColorModelPreferences.ConvertColorspaceToGamma");
  else if (Param > 1000)
    ShowMessageProc("Exception 3 in TColorModelPreferences.ConvertColorspaceToGamma");
  switch (space) {
    case lcsLinearRGB:
      result.R = LinearToGamma(GammaId, colour.R);
      result.G = LinearToGamma(GammaId, colour.G);
      result.B = LinearToGamma(GammaId, colour.B);
      break;
    case lcsCustom:
      if (CallbackData != nullptr && Callback != nullptr) Callback(result.R, result.G, result.B, colour.R, colour.G, colour.B);
      break;
    case lcsLAB:
      ShowMessageProc("TColorModelPreferences.ConvertColorspaceToGamma - not implemented");
      break;
    default:
      break;
  }
}

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// Row of lightness a, kept within 0..510; NaN counts as 0.
inline int LightnessRow(float a) {
  const double r = double(a) * 511.0 / 100.0;
  if (!(r >= 0)) return 0;
  if (r >= 510) return 510;
  return static_cast<int>(r);
}

// Column of a turn fraction t in 0..1, kept within 0..511; NaN counts as 0.
inline int AngleColumn(double t) {
  const double c = 512.0 * t;
  if (!(c >= 0)) return 0;
  if (c >= 511) return 511;
  return static_cast<int>(c);
}

inline float CellLimit(const TGamutChromaTable& t, int i, int j) {
  if (const TGamutChromaTable* limits = vantorel::detail::GamutCellLimits(t)) return limits->Values[i][j];
  const int j1 = (j + 1) & 511;
  float lim = t.Values[i][j];
  lim = std::fmax(lim, t.Values[i][j1]);
  lim = std::fmax(lim, t.Values[i + 1][j]);
  lim = std::fmax(lim, t.Values[i + 1][j1]);
  if (i > 0) {
    lim = std::fmax(lim, t.Values[i - 1][j]);
    lim = std::fmax(lim, t.Values[i - 1][j1]);
  }
  if (j > 0) lim = std::fmax(lim, t.Values[i][j - 1]);
  return lim;
}

}  // namespace

void vantorel::detail::LimitModelChromaTurn(float a, float& b, float& c, const TGamutChromaTable& table,
                                            double& turn) {
  const int i = LightnessRow(a);
  double theta = vantorel::detail::FastAtan2(b, c) / kTwoPi;
  if (theta < 0) theta += 1.0;
  turn = theta;
  const float lim = CellLimit(table, i, AngleColumn(theta));
  const double rho = std::sqrt(double(b) * b + double(c) * c);
  if (rho > lim) {
    b = static_cast<float>(b * lim / rho);
    c = static_cast<float>(c * lim / rho);
  }
}

void LimitModelChroma(float a, float& b, float& c, const TGamutChromaTable& table) {
  double turn;
  vantorel::detail::LimitModelChromaTurn(a, b, c, table, turn);
}

void LimitPolarChroma(float& hue, float& chroma, float l, const TGamutChromaTable& table) {
  const int i = LightnessRow(l);
  if (!(hue >= 0)) hue += 1.0f;
  const float lim = CellLimit(table, i, AngleColumn(hue));
  if (chroma > lim) chroma = lim;
}
