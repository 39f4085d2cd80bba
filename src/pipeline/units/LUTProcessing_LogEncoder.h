#pragma once
// TLogEncoderAdjustments (effect type 3): encodes linear RGB nodes into a
// camera log curve; the result counts as profile RGB.

#include "pipeline/units/LUTProcessingUnit.h"

class TLogEncoderAdjustments : public TLUTProcessingUnit {
public:
  // Section "LogEncoder" / "LogEn".
  TLogEncoderAdjustments(TSectionPreset* Owner, TParameterList* List);

  TControlledParameterInteger* OutputLog = nullptr;  // TLogCurveId; 0 "Off"

  // Log code values whose linear equivalents become the output gains; no
  // operation writes them, so the gains are what the curve gives for code 0.
  float ReferenceR = 0.0f, ReferenceG = 0.0f, ReferenceB = 0.0f;

  // In and Out are of one size and may be one LUT. With OutputLog 0, Out is
  // an exact copy of In.
  void Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  bool IsActive() override { return OutputLog->Value > 0; }

  std::string ClassName() const override { return "TLogEncoderAdjustments"; }
};
