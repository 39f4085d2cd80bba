/*
 * Names colour-space tags, converts LUT colours to gamma-encoded RGB and caps chroma at the limits
 * of a gamut table. The conversion picks its route by the tag and hands back the colour unchanged
 * where no route applies. Both chroma limiters turn a lightness and an angle into a table cell and
 * take their cap from CellLimit, so a change there affects plane and polar models alike.
 */
#include "colour/ColorModelPreferences.h"

#include <cmath>

#include "base/Images128.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColourMath.h"
#include "colour/GamutTables.h"

// Indexed by tag value, so the order must follow lcsNone to lcsCustom and the length must match
// the bound in LinearColorSpaceName.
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
  // Copying first keeps alpha and supplies the result for tags without a conversion, including a
  // custom space with no callback installed.
  result = colour;
  if (GammaId > 15) ShowMessageProc("Exception 1 in TColorModelPreferences.ConvertColorspaceToGamma");
  // NaN needs its own test because NaN > 1000 is false.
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
      if (CallbackData != nullptr && Callback != nullptr)
        Callback(result.R, result.G, result.B, colour.R, colour.G, colour.B);
      break;
    case lcsLAB:
      ShowMessageProc("TColorModelPreferences.ConvertColorspaceToGamma - not implemented");
      break;
    default:
      break;
  }
}

namespace {

inline float CellLimit(const TGamutChromaTable& t, int i, int j) {
  // A ready-made limits table answers with a single read; otherwise the limit is gathered from the
  // neighbouring samples.
  if (const TGamutChromaTable* limits = vantorel::detail::GamutCellLimits(t)) return limits->Values[i][j];
  // Column 511 wraps to column 0. Rows do not wrap, so i must be at most 510 for the reads of row
  // i + 1.
  const int j1 = (j + 1) & 511;
  // Takes the largest neighbouring sample, so the cap is never below any corner of the cell.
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

void vantorel::detail::LimitModelChromaTurn(float a, float& b, float& c, const TGamutChromaTable& table, double& turn) {
  // The angle is taken before b and c are scaled and is handed back to the caller through turn.
  turn = vantorel::detail::GamutTurn(b, c);
  vantorel::detail::ScaleChromaTo(
      b, c, CellLimit(table, vantorel::detail::GamutLightnessRow(a), vantorel::detail::GamutAngleColumn(turn)));
}

void LimitModelChroma(float a, float& b, float& c, const TGamutChromaTable& table) {
  double turn;
  vantorel::detail::LimitModelChromaTurn(a, b, c, table, turn);
}

void LimitPolarChroma(float& hue, float& chroma, float l, const TGamutChromaTable& table) {
  const int i = vantorel::detail::GamutLightnessRow(l);
  // Adds a single turn, so -0.25 becomes 0.75; a hue below -1 would remain negative.
  if (!(hue >= 0)) hue += 1.0f;
  const float lim = CellLimit(table, i, vantorel::detail::GamutAngleColumn(hue));
  if (chroma > lim) chroma = lim;
}
