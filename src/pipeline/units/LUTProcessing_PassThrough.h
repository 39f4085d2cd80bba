#pragma once
// TPassThroughUnit: a pass-through placeholder until the unit exists. The
// factory makes one for every effect type whose unit class is not written
// yet, so that chains, presets and their files hold every type already: it
// carries the type's section name, short name, processing kind and colour
// model, has no settings, and whichever operation the chain calls copies
// input 1 to the output. Each type moves to its own unit class
// (LUTProcessing_<Name>) as that class is written.

#include <string>

#include "pipeline/units/LUTProcessingUnit.h"

class TPassThroughUnit : public TLUTProcessingUnit {
public:
  // StandsFor: the class name of the unit this object stands in for.
  TPassThroughUnit(TSectionPreset* Owner, TParameterList* List, const std::string& SectionName,
                   const std::string& ShortName, uint8_t Kind, TLutColorSpace Model, const std::string& StandsFor);

  const std::string StandsFor;

  void Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  void Process1i(T3DLut* In, void* Aux, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  void Process2i(T3DLut* In, void* Aux1, void* Aux2, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  void ProcessCombine(T3DLut* Wet, T3DLut* Dry, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  void ProcessMask(T3DLut* In, T3DLut* In2, T3DLut* In3, T3DLut* Mask, T3DLut* Out,
                   const TColorModelPreferences* Prefs) override;
  // With no settings there is nothing to switch on: only a solo block runs it.
  bool IsActive() override { return false; }

  std::string ClassName() const override { return "TPassThroughUnit"; }

private:
  void CopyInput(T3DLut* In, T3DLut* Out);
};
