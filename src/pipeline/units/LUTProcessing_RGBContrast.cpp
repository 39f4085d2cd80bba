/*
 * Applies an arctangent contrast curve to a LUT slice by slice, straight after each slice has been
 * converted to profile RGB. The stored parameter is first turned into a signed amount.
 */
#include "pipeline/units/LUTProcessing_RGBContrast.h"

#include "lut/LUTColorOperations.h"
#include "pipeline/units/LUTUnitNodeLoop.h"

TRGBContrastAdjustments::TRGBContrastAdjustments(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "RGBContrast", "Contr") {
  ProcessingKind = pkProcess;
  ColorModel = lcsNone;
  Contrast = CreateParameter<TControlledParameterSingle>("Contrast", 0.5f);
  Pivot = CreateParameter<TControlledParameterSingle>("Pivot", 0.5f);
}

float TRGBContrastAdjustments::ContrastAmount(float v) {
  const double x = v;
  // Both lines give 0 at 0.5, so the amount has no jump there. A value of 0.75 gives 0.5 but 0.25
  // gives only -0.375, as the lower line is less steep.
  return static_cast<float>(x > 0.5 ? 2 * x - 1 : 1.5 * x - 0.75);
}

void TRGBContrastAdjustments::Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) {
  ++ProcessCalls;
  if (!vantorel::detail::HaveInAndOut("TRGBContrastAdjustments.Process", In, Out)) return;
  const float k = ContrastAmount(Contrast->Value), pivot = Pivot->Value;
  vantorel::detail::ConvertToRGBInSlices(In, Out, lcsProfileRGB, Prefs, "Exception in ProcessRGBContrast",
                                         [&](T3DLut& lut, int64_t, vantorel::detail::TNodeFaults&) {
                                           if (k != 0.0f) LutContrastArcTan(lut, lut, k, pivot);
                                         });
}
