#include "pipeline/units/LUTProcessing_ExternalLUT.h"

#include "lut/LUTColorOperations.h"
#include "lut/LUTMasks.h"
#include "pipeline/units/LUTUnitNodeLoop.h"

TExternalLUT::TExternalLUT(TSectionPreset* Owner, TParameterList* List)
    : TLUTProcessingUnit(Owner, List, "ExternalLUT", "ExtLUT") {
  ProcessingKind = pkProcess;
  ColorModel = lcsNone;
  Lut.Name = "ExternalLUT";
  Blend = CreateParameter<TControlledParameterSingle>("Blend", 0.75f);
  ExtLUTSwitch = CreateParameter<TControlledParameterInteger>("ExtLUTSwitch", 0);
}

void TExternalLUT::Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) {
  ++ProcessCalls;
  if (!vantorel::detail::HaveInAndOut("TExternalLUT.Process", In, Out)) return;
  ProcessColorModelConversion(In, Out, lcsProfileRGB, Prefs);
  ProcessLutByLutCubic(*Out, *Out, Table(), 4 * Blend->Value - 2);
}

int32_t TExternalLUT::SaveToStream(std::ostream& Stream) { return SaveSectionWithLut(Stream, Lut); }

bool TExternalLUT::LoadFromStream(std::istream& Stream) { return LoadSectionWithLut(Stream, Lut); }

bool TExternalLUT::HoldsExtras(const std::vector<TParameterValue>& Extras) const {
  return Extras.size() == 1 && HoldsSharedLut(Extras[0], Table());
}

void TExternalLUT::CaptureExtras(std::vector<TParameterValue>& Extras,
                                 const std::vector<TParameterValue>* Previous) const {
  Extras.push_back(CaptureSharedLut(Table(), Previous != nullptr && Previous->size() == 1 ? &(*Previous)[0] : nullptr));
}

void TExternalLUT::ApplyExtras(const std::vector<TParameterValue>& Extras) {
  if (Extras.size() == 1) TakeSharedLut(Extras[0], FShared);
}
