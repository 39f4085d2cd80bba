#pragma once
// TBasicAdjustments (effect type 1): exposure, white balance by temperature
// and tint, blacks and dynamic range, worked node by node in linear light.
// Its output LUT is in linear RGB.

#include <cstdint>

#include "pipeline/units/LUTProcessingUnit.h"

class TBasicAdjustments : public TLUTProcessingUnit {
public:
  // Section "Basic" / "WB" with the five parameters, each neutral at 0.5.
  TBasicAdjustments(TSectionPreset* Owner, TParameterList* List);

  TControlledParameterSingle* Temperature = nullptr;
  TControlledParameterSingle* Tint = nullptr;
  TControlledParameterSingle* Exposure = nullptr;
  TControlledParameterSingle* Blacks = nullptr;
  TControlledParameterSingle* DynamicRange = nullptr;

  // Working settings the preset calculator sets before each computation;
  // neither stored nor bound to controls.
  float OffsetR = 0.0f, OffsetG = 0.0f, OffsetB = 0.0f;
  float ExposureShift = 0.0f;  // stops added to the exposure
  uint8_t WhiteBalanceOff = 0;
  uint8_t ExposureOff = 0;  // not 0: exposure factor 1

  // Dest receives Src with the adjustments applied, in linear RGB; the
  // caller sizes Dest like Src.
  void Process(T3DLut* Src, T3DLut* Dest, const TColorModelPreferences* Prefs) override;
  // True when any of the five values differs from 0.5 (a NaN counts as 0.5).
  bool IsActive() override;

  std::string ClassName() const override { return "TBasicAdjustments"; }
};
