#include "pipeline/units/LUTProcessing_PassThrough.h"

#include "base/ShowMessageUniversal.h"

TPassThroughUnit::TPassThroughUnit(TSectionPreset* Owner, TParameterList* List, const std::string& SectionName,
                                   const std::string& ShortName, uint8_t Kind, TLutColorSpace Model,
                                   const std::string& StandsFor)
    : TLUTProcessingUnit(Owner, List, SectionName, ShortName), StandsFor(StandsFor) {
  ProcessingKind = Kind;
  ColorModel = Model;
}

void TPassThroughUnit::CopyInput(T3DLut* In, T3DLut* Out) {
  if (In == nullptr || Out == nullptr) {
    ShowMessageProc("Error in " + StandsFor + ".Process - no input or output LUT");
    return;
  }
  Out->CopyFrom(In);
}

void TPassThroughUnit::Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences*) { CopyInput(In, Out); }

void TPassThroughUnit::Process1i(T3DLut* In, void*, T3DLut* Out, const TColorModelPreferences*) { CopyInput(In, Out); }

void TPassThroughUnit::Process2i(T3DLut* In, void*, void*, T3DLut* Out, const TColorModelPreferences*) {
  CopyInput(In, Out);
}

void TPassThroughUnit::ProcessCombine(T3DLut* Wet, T3DLut*, T3DLut* Out, const TColorModelPreferences*) {
  CopyInput(Wet, Out);
}

void TPassThroughUnit::ProcessMask(T3DLut* In, T3DLut*, T3DLut*, T3DLut*, T3DLut* Out, const TColorModelPreferences*) {
  CopyInput(In, Out);
}
