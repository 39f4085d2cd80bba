#pragma once
// TLogDecoderAdjustments (effect type 2): decodes the nodes from a camera
// log curve into linear RGB and leaves the linear level of the image's
// clipping colour in the LUT's gains (1000.0: no clipping colour set), where
// the basic and clipping units read it.

#include <memory>
#include <vector>

#include "lut/Lib1DLUT.h"
#include "pipeline/units/LUTProcessingUnit.h"

class TLogDecoderAdjustments : public TLUTProcessingUnit {
public:
  // Section "LogDecoder" / "LogDe".
  TLogDecoderAdjustments(TSectionPreset* Owner, TParameterList* List);

  TControlledParameterInteger* InputLog = nullptr;  // TLogCurveId; 0 "Off", 32 "Custom"
  TControlledParameterInteger* MaxColor = nullptr;  // 0x00BBGGRR; white: not set

  // The curve that "Custom" decodes through, named "Custom Log"; the main
  // window loads it from a 1-D file. Not a parameter, so not in the section's
  // stream (the preset file keeps it apart).
  T1DLut CustomCurve;

  // In and Out are of one size and may be one LUT. With InputLog 0 the nodes
  // pass unchanged.
  void Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  bool IsActive() override { return InputLog->Value != 0; }

  std::string ClassName() const override { return "TLogDecoderAdjustments"; }

  // The curve "Custom" decodes through: the one taken over with the unit's
  // value (shared with that value), else CustomCurve.
  const T1DLut& CustomTable() const { return FSharedCurve ? *FSharedCurve : CustomCurve; }

protected:
  // The extra is the custom curve, shared: it is copied only when it changed.
  bool HoldsExtras(const std::vector<TParameterValue>& Extras) const override;
  void CaptureExtras(std::vector<TParameterValue>& Extras, const std::vector<TParameterValue>* Previous) const override;
  void ApplyExtras(const std::vector<TParameterValue>& Extras) override;

private:
  std::shared_ptr<const T1DLut> FSharedCurve;
};

// Lut's gains := the log code values R, G, B decoded from curve Id, or
// 1000.0 each (no limit) when all three are 1.0. Both log units set the
// clipping level with it.
void LogLevelsToGains(T3DLut& Lut, float R, float G, float B, TLogCurveId Id, const T1DLut* CustomCurve);
// A log parameter's value as a curve id: negative values are "Off", values
// above the byte range the unknown id 255 (which the curve routines report)
// rather than whatever their low byte names.
TLogCurveId LogCurveIdOf(int32_t Value);
