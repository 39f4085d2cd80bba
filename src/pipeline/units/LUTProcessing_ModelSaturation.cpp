#include "pipeline/units/LUTProcessing_ModelSaturation.h"

#include "lut/LUTColorOperations.h"
#include "pipeline/units/LUTUnitNodeLoop.h"

using vantorel::detail::TNodeFaults;

TModelSaturationAdjustments::TModelSaturationAdjustments(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "ModelSaturation", "Sat") {
  ProcessingKind = pkProcess;
  ColorModel = lcsCustom;
  Saturation = CreateParameter<TControlledParameterSingle>("Saturation", 0.5f);
}

void TModelSaturationAdjustments::Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) {
  ++ProcessCalls;
  if (!vantorel::detail::HaveInAndOut("TModelSaturationAdjustments.Process", In, Out)) return;
  ProcessColorModelConversion(In, Out, lcsCustom, Prefs);
  if (!vantorel::detail::OutTakesNodesOf(*In, *Out)) return;
  const double k = 2 * static_cast<double>(Saturation->Value);
  float* const G = Out->G.get();
  float* const B = Out->B.get();
  const char* const text = "Exception in ProcessModelSaturation R=";
  // Two multiplications a node: threads would cost more than they save.
  vantorel::detail::RunNodeLoop(
      In->NodeCount, In->NumLevels, text,
      [&](int64_t begin, int64_t end, TNodeFaults& f) {
        for (int64_t i = begin; i < end; ++i) {
          vantorel::detail::GuardedStep(f, i, text, false, [&] {
            G[i] = static_cast<float>(G[i] * k);
            B[i] = static_cast<float>(B[i] * k);
          });
        }
      },
      vantorel::detail::kOneThread);
}
