#include "pipeline/units/LUTProcessing_Clipping.h"

#include "lut/LUTColorOperations.h"

TClippingAdjustments::TClippingAdjustments(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "Clipping", "Clip") {
  HighlightRecovery = CreateParameter<TControlledParameterSingle>("HighlightRecovery", 1.0f);
  ColorRecovery = CreateParameter<TControlledParameterSingle>("ColorRecovery", 0.0f);
}

bool TClippingAdjustments::IsActive() { return HighlightRecovery->Value != 1.0f || ColorRecovery->Value != 0.0f; }

void TClippingAdjustments::Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) {
  ++ProcessCalls;
  if (!In || !Out) return;
  LutSoftClip(*In, *Out, Prefs, Compression(), ColorRecovery->Value);
}
