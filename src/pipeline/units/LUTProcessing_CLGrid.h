#pragma once
// TCLGridAdjustments (effect type 8): reshapes the working colour model in
// two chroma/lightness planes. The chroma plane is turned by the axis angle;
// the AL lattice works over (first turned axis, lightness), the BL lattice
// over (second turned axis, lightness). Both move lightness, each moves
// chroma along its own axis, and each one's dot brightness pushes chroma
// along the other's axis. The output stays in the working colour model.

#include <cstdint>

#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/units/LUTProcessingUnit.h"

class TCLGridAdjustments : public TLUTProcessingUnit {
public:
  // Section "CLGrid" / "C/L" with its four parameters.
  TCLGridAdjustments(TSectionPreset* Owner, TParameterList* List);

  TControlledParameterInteger* Enabled = nullptr;
  TControlledParameterGrid* AL = nullptr;              // (first axis x10, lightness x10)
  TControlledParameterGrid* BL = nullptr;              // (second axis x10, lightness x10)
  TControlledParameterSingle* GridRotation = nullptr;  // axis angle (v - 0.5) * pi

  // Working settings set before each computation; neither stored nor bound
  // to controls. The preset calculator sets the first three, the main
  // window AxisScale (1, or 1/(|sin a| + |cos a|) outside the HSP models).
  uint8_t PreviewStep = 0;                          // 3, 4, 6 and 7 show weights as lightness
  uint8_t EnabledCopy = 0;                          // the value of Enabled for this computation
  const T2DEnvelopeDots* PreviewLattice = nullptr;  // its edited dot is shown by 6 and 7; not owned
  float AxisScale = 1.0f;

  // Whether this computation changes anything: the grid is on (outside the
  // A/B previews 2 and 5) or one of its own previews is shown.
  bool WorksInComputation() const;

  // Out := In through the two lattices, in the working colour model, or a
  // plain copy of In when the unit does not work in this computation. In
  // and Out may be one LUT; Out is sized like In by the caller.
  void Process(T3DLut* In, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  bool IsActive() override { return Enabled->GetBoolean(); }
  void SetActive(bool Active) override { Enabled->SetBoolean(Active); }

  std::string ClassName() const override { return "TCLGridAdjustments"; }
};
