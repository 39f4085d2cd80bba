#pragma once
// T2DCurvesAdjustments (effect type 14): bends pairs of RGB channels against
// each other. Three lattices, one per channel pair, displace a point of the
// pair's plane and curve the third channel by their interpolated dot
// brightness; the stages run RB, then RG, then GB, and an optional
// proportional rule keeps the third channel in step with the pair. The
// result is blended with the input.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/units/LUTProcessingUnit.h"

class T2DCurvesAdjustments : public TLUTProcessingUnit {
public:
  // Section "2DCurves" / "2D"; the chain hands it profile RGB.
  T2DCurvesAdjustments(TSectionPreset* Owner, TParameterList* List);

  TControlledParameterInteger* Enabled = nullptr;
  TControlledParameterSingle* Blend = nullptr;  // share 2 * value of the result
  TControlledParameterInteger* RBEnabled = nullptr;
  TControlledParameterInteger* RGEnabled = nullptr;
  TControlledParameterInteger* GBEnabled = nullptr;
  TControlledParameterInteger* Proportional = nullptr;
  TControlledParameterGrid* RB = nullptr;  // plane (X blue, Y red), curves green
  TControlledParameterGrid* RG = nullptr;  // plane (X red, Y green), curves blue
  TControlledParameterGrid* GB = nullptr;  // plane (X blue, Y green), curves red

  // Set by the preset calculator: the preview step shown (8, 9: RB; 10, 11:
  // RG; 12, 13: GB) and the lattice of the active grid editor (not owned).
  // A step shows the influence of that lattice's edited dot instead of the
  // result; without a lattice no step is shown.
  uint8_t PreviewStep = 0;
  T2DEnvelopeDots* PreviewLattice = nullptr;

  // Stage1 and Stage2 (T3DLut, or null) receive the nodes after the RB and
  // after the RG stage; In may be Stage1. Out is in profile RGB.
  void Process2i(T3DLut* In, void* Stage1, void* Stage2, T3DLut* Out, const TColorModelPreferences* Prefs) override;
  bool IsActive() override;
  void SetActive(bool Active) override { Enabled->SetBoolean(Active); }

  std::string ClassName() const override { return "T2DCurvesAdjustments"; }

private:
  // The pair lattices resampled for the node loop (RB, RG, GB), each kept
  // with the stored form of the lattice it was made from. Resampling an
  // edited lattice costs far more than the loop, so a lattice that has not
  // changed since the last call is not resampled again. Guarded, since the
  // main window may run the unit for its distributions while the calculator
  // runs it.
  struct TWorkLattice {
    std::string Source;
    std::shared_ptr<const T2DEnvelopeDots> Lattice;
  };
  std::mutex FWorkLock;
  TWorkLattice FWork[3];
};
