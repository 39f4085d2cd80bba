#include "pipeline/units/LUTProcessing_LogDecoder.h"

#include <algorithm>
#include <exception>

#include "lut/LUTColorOperations.h"
#include "platform/PlatformMessages.h"

TLogCurveId LogCurveIdOf(int32_t Value) { return static_cast<TLogCurveId>(std::clamp(Value, 0, 255)); }

TLogDecoderAdjustments::TLogDecoderAdjustments(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "LogDecoder", "LogDe") {
  InputLog = CreateParameter<TControlledParameterInteger>("InputLog", 0);
  MaxColor = CreateParameter<TControlledParameterInteger>("MaxColor", 0xFFFFFF);
  CustomCurve.Name = "Custom Log";
}

void LogLevelsToGains(T3DLut& Lut, float R, float G, float B, TLogCurveId Id, const T1DLut* CustomCurve) {
  float r = R, g = G, b = B;
  if (r == 1.0f && g == 1.0f && b == 1.0f) {
    Lut.GainR = Lut.GainG = Lut.GainB = 1000.0f;
    return;
  }
  try {
    LogToLinearRGB(r, g, b, Id, CustomCurve);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in ProcessBasic 1");
  }
  Lut.GainR = r;
  Lut.GainG = g;
  Lut.GainB = b;
}

void TLogDecoderAdjustments::Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* /*Prefs*/) {
  ++ProcessCalls;
  if (!In || !Out) return;
  const TLogCurveId id = LogCurveIdOf(InputLog->Value);
  // Off: Out must still end up holding In's nodes. In place that is already
  // so; a separate Out (the chain's own block cache) would otherwise keep
  // whatever it held before. Copied first, since the gains follow.
  if (id == 0 && In != Out) Out->CopyFrom(In);
  const uint32_t clip = static_cast<uint32_t>(MaxColor->Value);
  LogLevelsToGains(*Out, static_cast<float>(clip & 0xFF) / 255.0f, static_cast<float>((clip >> 8) & 0xFF) / 255.0f,
                   static_cast<float>((clip >> 16) & 0xFF) / 255.0f, id, &CustomTable());
  if (id != 0) {
    LutLogToLinear(*In, *Out, id, &CustomTable());
    Out->ColorSpace = lcsLinearRGB;
    Out->IsDefault = 0;
  } else {
    Out->ColorSpace = In->ColorSpace;
  }
}

bool TLogDecoderAdjustments::HoldsExtras(const std::vector<TParameterValue>& Extras) const {
  return Extras.size() == 1 && HoldsSharedLut(Extras[0], CustomTable());
}

void TLogDecoderAdjustments::CaptureExtras(std::vector<TParameterValue>& Extras,
                                           const std::vector<TParameterValue>* Previous) const {
  Extras.push_back(
      CaptureSharedLut(CustomTable(), Previous != nullptr && Previous->size() == 1 ? &(*Previous)[0] : nullptr));
}

void TLogDecoderAdjustments::ApplyExtras(const std::vector<TParameterValue>& Extras) {
  if (Extras.size() == 1) TakeSharedLut(Extras[0], FSharedCurve);
}
