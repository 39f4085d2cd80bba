#pragma once
// What the "C/L" page computes without a widget: its grid sizes, the
// neutral column, and the commands of its buttons and pop-up menu on the
// two lattices (pinning the neutral axis, smoothing, resets, relaxing
// stretched links, resizing), each with the undo caption it records. The
// plane geometry itself is TCLPlaneGeometry; the window's handlers
// (VantorelMainFormCLPage.cpp) apply these to the page's grid boxes.

#include <cstdint>
#include <string>

class T2DEnvelopeDots;

// ---- grid size ----

// The C/L size selector's items (no 20, unlike the A/B selector).
inline constexpr int32_t CLGridSizes[7] = {4, 6, 8, 12, 16, 24, 32};
inline constexpr const char* CLGridSizeItems = "4;6;8;12;16;24;32";
// The division of item Index; 8 (the 9 x 9 start) when none is selected.
int32_t CLGridSizeOfItem(int32_t index);
// A division of N gives N + 1 columns and rows, the displacement kept, and
// the "Pin All" state applied again.
void ResizeCLLattice(T2DEnvelopeDots& lattice, int32_t division, bool pinAll);

// The middle column, the neutral axis of both planes.
constexpr int32_t CLNeutralColumn(int32_t cols) { return (cols - 1) / 2; }

// ---- commands ----

// "Pin Neutral": every row's dot of grid 1's middle column pinned, and the
// same column and row of grid 2 (the column taken from grid 1's count).
void PinCLNeutrals(T2DEnvelopeDots& grid1, T2DEnvelopeDots& grid2);

// "Reset Luma" on one lattice: Y := round(k start Y + (1 - k) Y) with k = 1,
// or 0.1 while Shift is held.
void ResetCLLuma(T2DEnvelopeDots& lattice, bool shift);

// "Smooth" and "Smooth Luma" act on the selected dots of the active grid
// box (any page's) when it has two or more selected, else on both C/L
// lattices whole; no active box counts as no selection. Returns whether
// the selection was smoothed, which names the undo step.
// Smooth: X, Y and Z (only Z with Shift); Ctrl keeps the neutral column.
bool SmoothCLGrids(T2DEnvelopeDots& grid1, T2DEnvelopeDots& grid2, T2DEnvelopeDots* active, bool shift, bool ctrl);
// Smooth Luma: Y only.
bool SmoothCLLuma(T2DEnvelopeDots& grid1, T2DEnvelopeDots& grid2, T2DEnvelopeDots* active, bool ctrl);
// "Smooth Grid 1/2": X and Z of that lattice, only its selected dots when
// it has more than one selected; Ctrl keeps the neutral column.
void SmoothCLGridChroma(T2DEnvelopeDots& lattice, bool ctrl);
// "Smooth tensions": links longer than 4/5 of the largest neighbour
// distance relaxed.
void RelaxCLTensions(T2DEnvelopeDots& lattice);

// The undo captions of the two smoothing buttons.
std::string SmoothCLCaption(bool selection);
std::string SmoothCLLumaCaption(bool selection);

// The reset button: Alt moves X, Y and Z a tenth of the way back to the
// start; Shift clears the depth changes (Z); otherwise the lattices are
// rebuilt (by the caller, which owns the boxes). The undo caption of each.
enum class TCLResetKind { Restore, ClearDepth, Rebuild };
TCLResetKind CLResetKind(bool alt, bool shift);
std::string CLResetCaption(TCLResetKind kind);
// Restore and ClearDepth on one lattice (Rebuild does nothing here).
void ApplyCLReset(T2DEnvelopeDots& lattice, TCLResetKind kind);

// The pop-up's nine resets, told apart by their place in the menu: 0 "Reset
// all", then for grid 1 (1..4) and grid 2 (5..8) the whole grid, chroma,
// luma and depth changes.
enum class TCLMenuReset { All, Grid, Chroma, Luma, Depth };
struct TCLMenuResetItem {
  TCLMenuReset Kind = TCLMenuReset::All;
  int32_t Grid = 0;  // 1 or 2; 0 both
  const char* Caption = "";
  const char* UndoCaption = "";
};
TCLMenuResetItem CLMenuResetItem(int32_t index);
// Chroma, Luma and Depth on one lattice (All and Grid are rebuilt by the
// caller).
void ApplyCLMenuReset(T2DEnvelopeDots& lattice, TCLMenuReset kind);
