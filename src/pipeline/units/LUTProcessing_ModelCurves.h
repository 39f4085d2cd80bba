#pragma once
// TModelCurvesAdjustments (effect type 9): four curves over the (lightness,
// chroma) description of a colour in the working colour model: lightness
// by lightness, chroma factor by lightness, lightness bend by chroma and
// chroma by chroma, each behind its own switch. The chain hands the input
// in the working colour model; the output stays there.

#include <cstdint>

#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/units/LUTProcessingUnit.h"

class TModelCurvesAdjustments : public TLUTProcessingUnit {
public:
  // Section "ModelCurves" / "MCurv" with its nine parameters.
  TModelCurvesAdjustments(TSectionPreset* Owner, TParameterList* List);

  TControlledParameterCurve* Luminance = nullptr;   // new lightness by lightness (identity)
  TControlledParameterCurve* SatLuma = nullptr;     // chroma factor by lightness (0x4000 = x1)
  TControlledParameterCurve* LumaSat = nullptr;     // lightness bend by chroma (0x4000 = none)
  TControlledParameterCurve* Saturation = nullptr;  // new chroma by chroma (identity)
  TControlledParameterInteger* Enabled = nullptr;
  TControlledParameterInteger* LuminanceCurveEnabled = nullptr;
  TControlledParameterInteger* LumaSatCurveEnabled = nullptr;
  TControlledParameterInteger* SatLumaCurveEnabled = nullptr;
  TControlledParameterInteger* SaturationCurveEnabled = nullptr;

  // Working settings set before each computation; neither stored nor bound
  // to controls. PreviewMark (the preset calculator) shows a band of light
  // around PreviewLightness (the main window: the lightness 0..100 of the
  // curve point being edited).
  uint8_t PreviewMark = 0;
  int32_t PreviewLightness = 0;

  // Out := In through the switched-on curves in the working colour model,
  // or a plain copy of In when Enabled is off. In and Out may be one LUT;
  // Out is sized like In by the caller.
  void Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  bool IsActive() override { return Enabled->GetBoolean(); }
  void SetActive(bool Active) override { Enabled->SetBoolean(Active); }

  // The Luminance curve at x in 0..1, as 0..1 (beyond the ends, the ends'
  // values).
  float CurveValue(float x) const;

  std::string ClassName() const override { return "TModelCurvesAdjustments"; }
};
