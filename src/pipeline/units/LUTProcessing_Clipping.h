#pragma once
// TClippingAdjustments (effect type 4): highlight recovery. Every node is
// soft-clipped in linear light against the clipping level that the log units
// left in the LUT's gains, and clipped colours can be pulled back toward
// neutral. At its defaults the unit is inactive, yet the fixed pipeline still
// calls it for its clamp of every channel to 0..1.

#include "pipeline/units/LUTProcessingUnit.h"

class TClippingAdjustments : public TLUTProcessingUnit {
public:
  // Section "Clipping" / "Clip".
  TClippingAdjustments(TSectionPreset* Owner, TParameterList* List);

  // "Whites": the highlight compression is 4 - 4 * value (0 at the default 1.0).
  TControlledParameterSingle* HighlightRecovery = nullptr;
  // "Color recover": how far clipped colours go back toward neutral.
  TControlledParameterSingle* ColorRecovery = nullptr;

  float Compression() const { return 4.0f - 4.0f * HighlightRecovery->Value; }

  void Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  bool IsActive() override;

  std::string ClassName() const override { return "TClippingAdjustments"; }
};
