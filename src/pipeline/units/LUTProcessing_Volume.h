#pragma once
// TVolumeAdjustments (effect type 6): changes the lightness ("volume") of
// every node as a function of its colour. A dot in the chroma plane (or two,
// for highlights and shadows) picks the colour direction that is measured;
// the dot's brightness bends that measure, and its change is applied to the
// node by adding, multiplying or a saturation-keeping gamma method, within
// the Limit, Lighten and Darken bounds.

#include <cstdint>

#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/units/LUTProcessingUnit.h"

class TVolumeAdjustments : public TLUTProcessingUnit {
public:
  // Section "Volume", no short name; one dot at the plane's centre.
  TVolumeAdjustments(TSectionPreset* Owner, TParameterList* List);

  TControlledParameterInteger* Enabled = nullptr;
  TControlledParameterSingle* Darken = nullptr;     // factor 2 * value on lowered channels
  TControlledParameterSingle* Lighten = nullptr;    // factor 2 * value on raised channels
  TControlledParameterSingle* Gamma = nullptr;      // working exponent 3.5 * value + 0.5
  TControlledParameterSingle* Limit = nullptr;      // a drop beyond it is halved
  TControlledParameterInteger* LumaMode = nullptr;  // 0 "Add", 1 "Multiply", 2 "Gamma"
  TControlledParameterInteger* Mode = nullptr;      // 0 "Single", 1 "Shadows-Highlights", 2 "Darkest", 3 "Lightest"
  TControlledParameterGrid* VolumeGrid = nullptr;   // dot 1 in column 0, dot 2 (if any) in column 1

  // Set from outside before each computation: ClipToWhite (the preference
  // "Clip to white") spreads overflow toward white; ShowWeight (a preview)
  // paints the highlights weight instead of the result.
  uint8_t ClipToWhite = 0;
  uint8_t ShowWeight = 0;

  // Out is in profile RGB.
  void Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  bool IsActive() override { return Enabled->GetBoolean(); }
  void SetActive(bool Active) override { Enabled->SetBoolean(Active); }

  std::string ClassName() const override { return "TVolumeAdjustments"; }
};
