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
  return static_cast<float>(x > 0.5 ? 2 * x - 1 : 1.5 * x - 0.75);
}

void TRGBContrastAdjustments::Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) {
  if (!vantorel::detail::HaveInAndOut("TRGBContrastAdjustments.Process", In, Out)) return;
  ProcessColorModelConversion(In, Out, lcsProfileRGB, Prefs);
  if (!vantorel::detail::HoldsNodesOf(*Out, *In)) return;
  const float k = ContrastAmount(Contrast->Value);
  if (k != 0.0f) LutContrastArcTan(*Out, *Out, k, Pivot->Value);
}
