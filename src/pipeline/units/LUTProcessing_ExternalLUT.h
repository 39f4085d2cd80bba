#pragma once
// TExternalLUT (effect type 16): runs the LUT through a 3D LUT that the user
// loaded from a file, with an adjustable strength. The loaded LUT travels
// inside the unit's own stream form, so presets and undo snapshots restore
// it with the settings.

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "lut/Lib3DLUTStatistics.h"
#include "pipeline/units/LUTProcessingUnit.h"

class TExternalLUT : public TLUTProcessingUnit {
public:
  // Section "ExternalLUT" / "ExtLUT"; the LUT starts empty.
  TExternalLUT(TSectionPreset* Owner, TParameterList* List);

  // The loaded LUT, named "ExternalLUT"; the main window loads files into it.
  T3DLUTWithStatistics Lut;
  TControlledParameterSingle* Blend = nullptr;  // amount 4 * value - 2 (1.0 at 0.75)
  TControlledParameterInteger* ExtLUTSwitch = nullptr;

  // Out := In in profile RGB, looked up in the LUT (tricubic) and blended
  // with itself by the amount. An empty LUT passes the input through.
  void Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  bool IsActive() override { return ExtLUTSwitch->GetBoolean(); }
  void SetActive(bool Active) override { ExtLUTSwitch->SetBoolean(Active); }

  // "^Sec" with the two parameters, then the LUT's "3DLB" block.
  int32_t SaveToStream(std::ostream& Stream) override;
  bool LoadFromStream(std::istream& Stream) override;

  std::string ClassName() const override { return "TExternalLUT"; }

  // The LUT Process applies: the one taken over with the unit's value (a
  // calculator's copy of the preset shares it with that value), else Lut.
  const T3DLut& Table() const { return FShared ? *FShared : Lut; }

protected:
  // The extra is the LUT, shared: it is copied only when it changed.
  bool HoldsExtras(const std::vector<TParameterValue>& Extras) const override;
  void CaptureExtras(std::vector<TParameterValue>& Extras, const std::vector<TParameterValue>* Previous) const override;
  void ApplyExtras(const std::vector<TParameterValue>& Extras) override;

private:
  std::shared_ptr<const T3DLut> FShared;
};
