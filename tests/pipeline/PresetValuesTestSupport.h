#pragma once
// A preset in which every unit changes colours and holds every kind of part
// (numbers, curves, lattices, an external LUT, a 3D mask, a custom log
// curve), and the way to its units' values.

#include <memory>
#include <vector>

#include "lut/Lib1DLUT.h"
#include "pipeline/ParameterValues.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_Clipping.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_FilmCurve.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Master.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"
#include "pipeline/units/LUTProcessing_RGBContrast.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"
#include "pipeline/units/UnitTestSupport.h"

namespace vantorel::test {

// ExtLevels: the external LUT's level count.
inline void GradeEveryUnit(TVantorelPreset& p, int32_t ExtLevels) {
  p.Basic->Temperature->SetValue(0.55f);
  p.ChannelMixer->Enabled->SetBoolean(true);
  p.ChannelMixer->OffsetR->SetValue(0.52f);
  p.Volume->Enabled->SetBoolean(true);
  p.Volume->VolumeGrid->Lattice->Dots[0][0].Z = 30;
  p.ABGrid->Enabled->SetBoolean(true);
  ShiftLattice(*p.ABGrid->Highlights->Lattice, 40, -20, 10);
  p.CLGrid->Enabled->SetBoolean(true);
  ShiftLattice(*p.CLGrid->AL->Lattice, 0, 20, 0);
  p.CurvesEnabled->SetValue(1);
  p.ModelCurves->Luminance->Dots->AddPoint(8192, 9000, 10);
  p.ModelSaturation->Saturation->SetValue(0.55f);
  p.RGBContrast->Contrast->SetValue(0.55f);
  p.FilmCurve->FilmCurve->SetValue(1);
  p.RGBCurves->MasterEnabled->SetBoolean(true);
  p.RGBCurves->Master->Dots->AddPoint(8192, 17500, 10);
  p.Curves2D->Enabled->SetBoolean(true);
  p.Curves2D->RBEnabled->SetBoolean(true);
  ShiftLattice(*p.Curves2D->RB->Lattice, 10, 0, 30);
  T3DLut& look = p.ExternalLUT->Lut;
  look.SetSize(ExtLevels);
  look.SetDefault();
  for (int32_t i = 0; i < look.NodeCount; ++i) look.B[i] = 0.8f * look.B[i] + 0.1f;
  p.ExternalLUT->ExtLUTSwitch->SetBoolean(true);
  p.ExternalLUTPosition->SetValue(elpBeforeABGrid);
  p.Mask->Enabled->SetBoolean(true);
  p.Mask->Curve1->Dots->Reset(2);
  p.MaskDestination->SetValue(mdCMCL);
  T1DLut& custom = p.LogDecoder->CustomCurve;
  custom.SetSize(16);
  for (int32_t i = 0; i < 16; ++i) custom.R[i] = custom.G[i] = custom.B[i] = static_cast<float>(i) / 15;
  p.Master->MasterSwitch->SetBoolean(true);
  p.Master->Saturation->SetValue(0.7f);
  p.Rebuild();
}

// The value of each block's unit, in block order, inside a value of P.
inline std::vector<std::shared_ptr<const TSectionValue>> UnitValues(const TVantorelPreset& P,
                                                                    const TSectionValue& Value) {
  for (int32_t i = 0; i < P.Count(); ++i) {
    if (P.Items(i) != P.Chain) continue;
    const auto& chain = std::get<std::shared_ptr<const TSectionValue>>(Value.Items[static_cast<size_t>(i)]);
    std::vector<std::shared_ptr<const TSectionValue>> units;
    for (const TParameterValue& unit : chain->Items)
      units.push_back(std::get<std::shared_ptr<const TSectionValue>>(unit));
    return units;
  }
  return {};
}

}  // namespace vantorel::test
