#include "app/pages/GridPageState.h"

#include "app/pages/ChartPanel.h"

const std::vector<TChartPatchLine>& PatchLinesOn(const TGridPageState& state, bool ab) {
  static const std::vector<TChartPatchLine> none;
  if (!state.Chart) return none;
  return ab ? state.Chart->LinesAB : state.Chart->LinesCL;
}
