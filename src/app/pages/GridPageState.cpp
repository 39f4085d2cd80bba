#include "app/pages/GridPageState.h"

#include <algorithm>
#include <cmath>

#include "app/document/VantorelDocument.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/OnImageTools.h"
#include "colour/LibColorModels.h"

const std::vector<TChartPatchLine>& PatchLinesOn(const TGridPageState& state, bool ab) {
  static const std::vector<TChartPatchLine> none;
  if (!state.Chart) return none;
  return ab ? state.Chart->LinesAB : state.Chart->LinesCL;
}

void PickPlanePoint(const TGridPageState& state, TOnImageToolState& tools, TVantorelDocument& doc, double l, double a,
                    double b) {
  TEditorPatternState& picker = state.Editor;
  picker.PickerLive = false;
  tools.PickerIsTarget = false;
  float r = 0, g = 0, bl = 0;
  SelectedColorModel().Inverse(r, g, bl, float(l), float(a), float(b));
  const auto byte = [](float v) {
    return std::isfinite(v) ? uint32_t(std::clamp(std::lround(double(v) * 255), 0L, 255L)) : 0u;
  };
  picker.PickerSourceColor = 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(bl);
  doc.RefreshPicker();
  // The read-out places the marker from the colour, whose round trip through
  // bytes clips a point outside the gamut: the pointer's own point wins.
  picker.PickerL = l;
  picker.PickerA = a;
  picker.PickerB = b;
}
