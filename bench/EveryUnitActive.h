#pragma once
// A preset in which every processing unit changes colours, for the benchmarks
// that time the whole pipeline (the calculator alone, and the window's road).

#include "pipeline/Envelope2DDots.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_FilmCurve.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Master.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"
#include "pipeline/units/LUTProcessing_RGBContrast.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"

namespace vantorel::bench {

inline void Shift(T2DEnvelopeDots& L, int32_t dx, int32_t dy, int32_t z) {
  for (auto& column : L.Dots)
    for (TDotPoint& d : column) {
      d.X += dx;
      d.Y += dy;
      d.Z = z;
    }
}

inline void EveryUnitActive(TVantorelPreset& p) {
  p.Basic->Temperature->SetValue(0.55f);
  p.ChannelMixer->Enabled->SetBoolean(true);
  p.ChannelMixer->OffsetR->SetValue(0.52f);
  p.Volume->Enabled->SetBoolean(true);
  p.Volume->VolumeGrid->Lattice->Dots[0][0].Z = 30;
  p.ABGrid->Enabled->SetBoolean(true);
  Shift(*p.ABGrid->Highlights->Lattice, 40, -20, 10);
  p.CLGrid->Enabled->SetBoolean(true);
  Shift(*p.CLGrid->AL->Lattice, 0, 20, 0);
  p.CurvesEnabled->SetValue(1);
  p.ModelCurves->Luminance->Dots->AddPoint(8192, 9000, 10);
  p.ModelSaturation->Saturation->SetValue(0.55f);
  p.RGBContrast->Contrast->SetValue(0.55f);
  p.FilmCurve->FilmCurve->SetValue(1);
  p.RGBCurves->MasterEnabled->SetBoolean(true);
  p.RGBCurves->Master->Dots->AddPoint(8192, 17500, 10);
  p.Curves2D->Enabled->SetBoolean(true);
  p.Curves2D->RBEnabled->SetBoolean(true);
  Shift(*p.Curves2D->RB->Lattice, 10, 0, 30);
  T3DLut& look = p.ExternalLUT->Lut;
  look.SetSize(33);
  look.SetDefault();
  for (int32_t i = 0; i < look.NodeCount; ++i) look.B[i] = 0.8f * look.B[i] + 0.1f;
  p.ExternalLUT->ExtLUTSwitch->SetBoolean(true);
  p.ExternalLUTPosition->SetValue(elpBeforeABGrid);
  p.Mask->Enabled->SetBoolean(true);
  p.Mask->Curve1->Dots->Reset(2);
  p.MaskDestination->SetValue(mdCMCL);
  p.Master->MasterSwitch->SetBoolean(true);
  p.Master->Saturation->SetValue(0.7f);
  p.Rebuild();
}

}  // namespace vantorel::bench
