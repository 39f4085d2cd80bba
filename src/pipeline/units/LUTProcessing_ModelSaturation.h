#pragma once
// TModelSaturationAdjustments (effect type 10): scales the chroma of the
// working colour model by one factor, lightness untouched. The chain hands
// the input in the working colour model; the output stays there.

#include "pipeline/units/LUTProcessingUnit.h"

class TModelSaturationAdjustments : public TLUTProcessingUnit {
public:
  // Section "ModelSaturation" / "Sat" with its one parameter.
  TModelSaturationAdjustments(TSectionPreset* Owner, TParameterList* List);

  TControlledParameterSingle* Saturation = nullptr;  // chroma factor 2v

  // In and Out may be one LUT; Out is sized like In by the caller.
  void Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  bool IsActive() override { return Saturation->Value != 0.5f; }

  std::string ClassName() const override { return "TModelSaturationAdjustments"; }
};
