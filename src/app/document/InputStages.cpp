#include "app/document/InputStages.h"

#include <algorithm>

#include "app/document/VantorelDocument.h"
#include "lut/LUTColorOperations.h"
#include "pipeline/VantorelPresetCalculator.h"

bool InputStagesLut(TVantorelDocument& doc, T3DLut& lut) {
  if (!doc.PresetCalculator || !doc.Preset) return false;
  const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
  const int32_t n = std::max(doc.LutSize, 2);
  T3DLut result;
  if (!result.SetSize(n)) return false;
  TColorModelPreferences context = doc.ColorSpaceContext;
  doc.PresetCalculator->CalcLutTransform(result, n, context);
  const T3DLut& stage = doc.PresetCalculator->StepLuts[1];
  if (stage.NumLevels < 2) return false;
  lut.CopyFrom(&stage);
  ProcessColorModelConversion(&stage, &lut, lcsProfileRGB, &context);
  return true;
}
