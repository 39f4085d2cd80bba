#pragma once
// What the A/B and C/L pages share with the rest of the window: plain state
// the window owns and hands to them when it builds them, read and written
// in place. Whatever a page must tell the window goes by its own signals.

#include <vector>

class TChartPanel;
struct TChartPatchLine;
class TDisplacementGridBox;
struct TEditorPatternState;
struct TEditorToolControls;
struct TOnImageToolState;
class TVantorelDocument;

struct TGridPageState {
  // The grid box the selection commands and the on-image tools act on (any
  // page's); null when none.
  TDisplacementGridBox*& ActiveGridBox;
  // The on-image tool selector a press on a grid box reads (Pull In, Push
  // Out); its controls may be null while the window is made.
  const TEditorToolControls& Tools;
  // The picker's marker in the working model, and whether it follows the
  // pointer over the image.
  TEditorPatternState& Editor;
  // The measured chart's patch lines; null before the chart panel is made.
  TChartPanel* const& Chart;
};

// The measured chart's patch lines on the A/B plane (AB) or through the C/L
// stage; empty without a chart.
const std::vector<TChartPatchLine>& PatchLinesOn(const TGridPageState& state, bool ab);

// The pointer over a grid box's plane at the working model's (L, A, B): the
// picker leaves the image, its source becomes the colour of that point (a
// picked colour, not a target) and the read-out follows it; the marker
// stands on the point itself.
void PickPlanePoint(const TGridPageState& state, TOnImageToolState& tools, TVantorelDocument& doc, double l, double a,
                    double b);
