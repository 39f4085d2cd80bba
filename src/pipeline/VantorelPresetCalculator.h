#pragma once
// TVantorelPresetCalculator: turns the preset into the adjustment LUT. In
// the block-diagram mode it evaluates the effect chain (soloing the block
// whose editor is previewed). In the fixed pipeline it runs the units itself
// over six step LUTs S0..S5, keeps S0 and S1 (and the mask LUTs) as a cache
// marked by their Computed flags, places the external LUT and the mask where
// the preset says, and stops at the step the active editor previews.
//
// The calculator takes no lock: its owner lets one thread at a time call it
// and edit the preset.

#include <array>
#include <cstdint>

#include "colour/ColorModelPreferences.h"
#include "lut/Lib3DLUT.h"

class TVantorelPreset;
class T2DEnvelopeDots;

// The preview step: which editor's drag is being previewed.
// 1 volume; 2, 5, 14 A/B grid; 3, 4, 6, 7 C/L grid; 8 to 13 2D curves;
// 15 model curves; 0 none.
using TPreviewStep = uint8_t;

class TVantorelPresetCalculator {
public:
  // The nine LUTs, empty, with their names.
  TVantorelPresetCalculator();

  TVantorelPreset* Preset = nullptr;  // not owned
  // The main window's block-diagram switch: evaluate the chain as a graph.
  bool BlockDiagram = false;

  // S0..S5: 1 "Channel Mixer", 2 "Transform A/B", 3 "Transform All",
  // 4 "Curves"; 0 and 5 unnamed.
  std::array<T3DLut, 6> StepLuts;
  T3DLut MaskSourceLut;  // the input stage the mask measures
  T3DLut MaskWorkLut;    // the measured mask before its curves
  T3DLut MaskStepLut;    // "LUT Mask"

  // Empty cubes of N levels for the nine LUTs (none of them computed), and
  // the chain's caches sized to N.
  void SetSize(int32_t N);
  // Lut := the input stage (identity through the external LUT when it comes
  // first for the mask, the log decoder and a neutral basic unit), in
  // profile RGB, marked computed.
  void CalcLutMaskKey(T3DLut& Lut, TColorModelPreferences& Context);
  // Outside the block-diagram mode: the mask unit measures MaskSource (its
  // cache in Work) into MaskLut with A and B as the difference references,
  // and MaskLut is marked computed.
  void ProcessMaskStep(T3DLut& MaskSource, T3DLut& Work, T3DLut& MaskLut, T3DLut* A, T3DLut* B,
                       TColorModelPreferences& Context);
  // The LUT of the preset into Result at N levels. S2 and S3 may be null (then
  // nothing past S1 is computed); Lattice is the active grid editor's lattice
  // or null. Context is the colour-model record of every unit call.
  void CalcLutTransform(T3DLut& Result, T3DLut* S0, T3DLut* S1, T3DLut* S2, T3DLut* S3, T3DLut* S4, T3DLut* S5,
                        T3DLut& MaskSource, T3DLut& Work, T3DLut& MaskLut, int32_t N, TColorModelPreferences& Context,
                        TPreviewStep Step, const T2DEnvelopeDots* Lattice);
  // The same over the calculator's own nine LUTs.
  void CalcLutTransform(T3DLut& Result, int32_t N, TColorModelPreferences& Context, TPreviewStep Step = 0,
                        const T2DEnvelopeDots* Lattice = nullptr);
};
