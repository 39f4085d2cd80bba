#include "pipeline/units/LUTProcessing_LogEncoder.h"

#include "lut/LUTColorOperations.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"

TLogEncoderAdjustments::TLogEncoderAdjustments(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "LogEncoder", "LogEn") {
  OutputLog = CreateParameter<TControlledParameterInteger>("OutputLog", 0);
}

void TLogEncoderAdjustments::Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) {
  ++ProcessCalls;
  if (!In || !Out) return;
  const TLogCurveId id = LogCurveIdOf(OutputLog->Value);
  if (id == 0) {
    Out->CopyFrom(In);
    return;
  }
  ProcessColorModelConversion(In, Out, lcsLinearRGB, Prefs);
  LogLevelsToGains(*Out, ReferenceR, ReferenceG, ReferenceB, id, nullptr);
  // Out holds the linear nodes now: encode them where they are.
  LutLinearToLog(*Out, *Out, id);
  Out->ColorSpace = lcsProfileRGB;
  Out->IsDefault = 1;
}
