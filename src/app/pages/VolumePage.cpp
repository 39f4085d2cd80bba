/*
 * Converts between a lattice dot and an RGB split, and edits the lattice for a mode or a reset,
 * all without widgets. The read-out text is trimmed for the input box, and the typed answer is
 * turned back into a dot with the same scales: 1000 for X and Y, VolumeBrightnessScale for Z. The
 * lattice functions change dots in place and leave cache resets and redrawing to the caller.
 */
#include "app/pages/VolumePage.h"

#include <cmath>

#include "base/Rounding.h"
#include "colour/ColorMatrices.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Volume.h"

std::string VolumeReadoutText(const TDotPoint& dot) {
  float r = 0, g = 0, b = 0;
  // The unit reads the dot's direction the same way (normalised, no
  // adjustment), so a typed split comes back as it was typed.
  CircleToRGBSingle(r, g, b, static_cast<float>(dot.X / 1000.0), static_cast<float>(dot.Y / 1000.0),
                    static_cast<float>(dot.Z / VolumeBrightnessScale), true, true, false);
  // Each share is rounded on its own, so three equal shares of 0.3333 read 33% each and add up to
  // 99.
  auto pct = [](float v) { return std::to_string(RoundHalfEven<int32_t>(double(v) * 100.0)); };
  return Tr("Red:   ") + pct(r) + "%\t\t" + Tr("Green: ") + pct(g) + "%\t\t" + Tr("Blue:  ") + pct(b) + "%";
}

std::string VolumeEntryText(const std::string& readout) {
  const size_t at = readout.find("R:");
  std::string text = at == std::string::npos ? readout : readout.substr(at);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

bool VolumeEntryToDot(const std::string& text, TDotPoint& dot) {
  float r = 0, g = 0, b = 0;
  if (!ParseRGBTriplet(text, r, g, b)) return false;
  if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) return false;
  // A split without a positive total gives no usable direction or brightness. One negative channel
  // still passes if the sum is positive: -10, 60 and 50 make 100.
  if (!(double(r) + g + b > 0)) return false;
  float x = 0, y = 0, bright = 0;
  RGBToCircle(x, y, bright, r / 100.0f, g / 100.0f, b / 100.0f, true);
  dot.X = RoundHalfEven<int32_t>(x * 1000.0);
  dot.Y = RoundHalfEven<int32_t>(y * 1000.0);
  dot.Z = RoundHalfEven<int32_t>(bright * VolumeBrightnessScale);
  return true;
}

void ApplyVolumeMode(T2DEnvelopeDots& l, int32_t mode) {
  // Dots are indexed by column, then row, so Dots[1][0] below needs two columns and at least one
  // row.
  if (l.Cols != 2 || l.Rows < 1) l.SetSize(2, std::max(l.Rows, 1));
  TDotPoint& second = l.Dots[1][0];
  second.Enabled = mode != vmSingle ? 1 : 0;
  second.Mark = 0;
  auto label = [](const char* text) { return Tr(text).substr(0, 20); };
  if (mode == vmShadowsHighlights) {
    l.Labels[0][0] = label("Highlights");
    l.Labels[1][0] = label("Shadows");
  } else {
    l.Labels[0][0].clear();
    l.Labels[1][0].clear();
  }
}

void ResetVolumeLattice(T2DEnvelopeDots& l, int32_t mode) {
  if (!l.HasDots()) return;
  auto back = [&](int32_t c, bool enabled) {
    TDotPoint& d = l.Dots[static_cast<size_t>(c)][0];
    const TDotPoint& s = l.StartDots[static_cast<size_t>(c)][0];
    d.X = s.X;
    d.Y = s.Y;
    d.Z = s.Z;
    d.Pinned = 1;
    d.Enabled = enabled ? 1 : 0;
  };
  back(0, true);
  // A lattice with one column has no second dot to restore.
  if (l.Cols == 2) back(1, mode != vmSingle);
}

