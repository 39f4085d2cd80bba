#pragma once
// TABGridAdjustments (effect type 7): moves every node's chroma pair (a, b)
// of the working colour model through a lattice of control dots; the
// lattice's interpolated dot brightness changes the node's lightness by one
// of four luma modes. A smooth shadows/highlights weight of the lightness
// lets the grid act on shadows, highlights or both, or, in "Double" mode,
// blends the Highlights and Shadows lattices. The chain hands the input in
// the working colour model; the output stays there (preview step 14 aside,
// which writes profile RGB).

#include <cstdint>

#include "colour/ColorHSL.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/units/LUTProcessingUnit.h"

class TABGridAdjustments : public TLUTProcessingUnit {
public:
  // Section "ABGrid" / "A/B" with its nine parameters.
  TABGridAdjustments(TSectionPreset* Owner, TParameterList* List);

  TControlledParameterInteger* Enabled = nullptr;     // off: no dot moves a colour
  TControlledParameterGrid* Highlights = nullptr;     // the lattice outside "Double" mode
  TControlledParameterGrid* Shadows = nullptr;        // the second lattice of "Double" mode
  TControlledParameterSingle* HSThreshold = nullptr;  // weight exponent 4^(2v - 1)
  TControlledParameterInteger* AffectShadows = nullptr;
  TControlledParameterInteger* AffectHighlights = nullptr;
  TControlledParameterInteger* Double = nullptr;
  TControlledParameterInteger* LumaMode = nullptr;   // 0 gamma, 1 multiply, 2 add, 3 compress
  TControlledParameterSingle* Brightness = nullptr;  // lightness offset 1 - 2v

  // Working settings the preset calculator sets before each computation;
  // neither stored nor bound to controls.
  uint8_t UseBrightness = 0;                        // 0 (log-decoded input): Brightness is ignored
  uint8_t PreviewStep = 0;                          // 2, 5 and 14 show weights instead of colours
  const T2DEnvelopeDots* PreviewLattice = nullptr;  // its edited dot is shown by step 5; not owned

  // Out := In through the grid, in the working colour model; In and Out may
  // be one LUT, and Out is sized like In by the caller.
  void Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  // Enabled on, or Brightness away from 0.5.
  bool IsActive() override;
  void SetActive(bool Active) override;

  // One colour (H, S, L in 0..1) through the Highlights lattice alone: no
  // weight, brightness or lightness change. Result's H, S and L are
  // written, its fourth value is left as it was.
  void TransformColor(const THSLPixel128& Colour, THSLPixel128& Result) const;

  std::string ClassName() const override { return "TABGridAdjustments"; }
};
