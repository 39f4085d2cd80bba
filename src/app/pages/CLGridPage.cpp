#include "app/pages/CLGridPage.h"

#include <algorithm>

#include "pipeline/Envelope2DDots.h"

int32_t CLGridSizeOfItem(int32_t index) {
  if (index < 0 || index >= int32_t(std::size(CLGridSizes))) return 8;
  return CLGridSizes[index];
}

void ResizeCLLattice(T2DEnvelopeDots& lattice, int32_t division, bool pinAll) {
  const int32_t n = std::clamp(division + 1, 2, T2DEnvelopeDots::kMaxSide);
  // Bound 0 keeps the plane's own range (chroma both ways, lightness up).
  lattice.Resize(n, n, false, 0);
  if (pinAll)
    lattice.PinAll();
  else
    lattice.UnPinAll();
}

void PinCLNeutrals(T2DEnvelopeDots& grid1, T2DEnvelopeDots& grid2) {
  const int32_t col = CLNeutralColumn(grid1.Cols);
  if (col < 0) return;
  for (int32_t row = 0; row < grid1.Rows; ++row) {
    if (col < grid1.Cols) grid1.Dots[col][row].Pinned = 1;
    if (col < grid2.Cols && row < grid2.Rows) grid2.Dots[col][row].Pinned = 1;
  }
}

void ResetCLLuma(T2DEnvelopeDots& lattice, bool shift) { lattice.BlendYTowardStart(shift ? 0.1f : 1.0f); }

namespace {

// The active box's selection decides; fewer than two selected dots (or no
// active box) mean both lattices whole.
bool UsesSelection(const T2DEnvelopeDots* active) { return active && active->SelectedCount() >= 2; }

}  // namespace

bool SmoothCLGrids(T2DEnvelopeDots& grid1, T2DEnvelopeDots& grid2, T2DEnvelopeDots* active, bool shift, bool ctrl) {
  const bool xy = !shift;
  if (UsesSelection(active)) {
    active->Smooth(xy, xy, true, ctrl, false, true);
    return true;
  }
  for (T2DEnvelopeDots* g : {&grid1, &grid2}) g->Smooth(xy, xy, true, ctrl, false, false);
  return false;
}

bool SmoothCLLuma(T2DEnvelopeDots& grid1, T2DEnvelopeDots& grid2, T2DEnvelopeDots* active, bool ctrl) {
  if (UsesSelection(active)) {
    active->Smooth(false, true, false, ctrl, false, true);
    return true;
  }
  for (T2DEnvelopeDots* g : {&grid1, &grid2}) g->Smooth(false, true, false, ctrl, false, false);
  return false;
}

void SmoothCLGridChroma(T2DEnvelopeDots& lattice, bool ctrl) {
  lattice.Smooth(true, false, true, ctrl, false, lattice.SelectedCount() > 1);
}

void RelaxCLTensions(T2DEnvelopeDots& lattice) {
  const int32_t d = lattice.MaxNeighbourDistance();
  lattice.RelaxStretched(d * 4 / 5);
}

std::string SmoothCLCaption(bool selection) {
  return selection ? "Smooth selected C/L transform grid points" : "Smooth C/L transform grid";
}

std::string SmoothCLLumaCaption(bool selection) {
  return selection ? "Smooth selected C/L transform grid points luminance" : "Smooth C/L transform grid luminance";
}

TCLResetKind CLResetKind(bool alt, bool shift) {
  if (alt) return TCLResetKind::Restore;
  if (shift) return TCLResetKind::ClearDepth;
  return TCLResetKind::Rebuild;
}

std::string CLResetCaption(TCLResetKind kind) {
  switch (kind) {
    case TCLResetKind::Restore:
      return "Restore C/L grid";
    case TCLResetKind::ClearDepth:
      return "Reset C/L shifts";
    default:
      return "Reset C/L grid";
  }
}

void ApplyCLReset(T2DEnvelopeDots& lattice, TCLResetKind kind) {
  if (kind == TCLResetKind::Restore) lattice.BlendTowardStart(true, false, 0.1f);
  if (kind == TCLResetKind::ClearDepth) lattice.ClearBrightness(false);
}

TCLMenuResetItem CLMenuResetItem(int32_t index) {
  static const TCLMenuResetItem items[9] = {
      {TCLMenuReset::All, 0, "Reset all", "Reset C/L grids"},
      {TCLMenuReset::Grid, 1, "Reset Grid 1", "Reset C/L grid 1"},
      {TCLMenuReset::Chroma, 1, "Reset Grid 1 Chroma", "Reset C/L grid 1 chroma"},
      {TCLMenuReset::Luma, 1, "Reset Grid 1 Luma", "Reset C/L grid 1 luma"},
      {TCLMenuReset::Depth, 1, "Reset Grid 1 Depth changes", "Reset C/L grid 1 depth changes"},
      {TCLMenuReset::Grid, 2, "Reset Grid 2", "Reset C/L grid 2"},
      {TCLMenuReset::Chroma, 2, "Reset Grid 2 Chroma", "Reset C/L grid 2 chroma"},
      {TCLMenuReset::Luma, 2, "Reset Grid 2 Luma", "Reset C/L grid 2 luma"},
      {TCLMenuReset::Depth, 2, "Reset Grid 2 Depth changes", "Reset C/L grid 2 depth changes"}};
  return items[std::clamp(index, 0, 8)];
}

void ApplyCLMenuReset(T2DEnvelopeDots& lattice, TCLMenuReset kind) {
  switch (kind) {
    case TCLMenuReset::Chroma:
      lattice.RestoreStartX();
      break;
    case TCLMenuReset::Luma:
      lattice.BlendYTowardStart(1.0f);
      break;
    case TCLMenuReset::Depth:
      lattice.ClearBrightness(false);
      break;
    default:
      break;
  }
}
