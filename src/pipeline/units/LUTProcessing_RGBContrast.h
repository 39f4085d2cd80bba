#pragma once
// TRGBContrastAdjustments (effect type 11): an arctangent S-curve per RGB
// channel around a pivot, in profile RGB. The unit converts its input
// itself; the output is in profile RGB.

#include "pipeline/units/LUTProcessingUnit.h"

class TRGBContrastAdjustments : public TLUTProcessingUnit {
public:
  // Section "RGBContrast" / "Contr" with its two parameters.
  TRGBContrastAdjustments(TSectionPreset* Owner, TParameterList* List);

  TControlledParameterSingle* Contrast = nullptr;  // amount, see ContrastAmount
  TControlledParameterSingle* Pivot = nullptr;     // the curve's centre 0.8 v^2 + 0.1

  // -0.75 at 0, 0 at 0.5, 1 at 1: 1.5 v - 0.75 up to 0.5, 2 v - 1 above.
  static float ContrastAmount(float v);

  // Out := In in profile RGB through the S-curve (clamped to 0..1), or
  // only converted, not clamped, when the amount is 0. In and Out may be
  // one LUT; Out is sized like In by the caller.
  void Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  bool IsActive() override { return Contrast->Value != 0.5f; }

  std::string ClassName() const override { return "TRGBContrastAdjustments"; }
};
