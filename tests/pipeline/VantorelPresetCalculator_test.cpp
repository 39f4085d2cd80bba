#include "pipeline/VantorelPresetCalculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pipeline/Envelope2DDots.h"
#include "pipeline/ParamsTestSupport.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_Clipping.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_LogEncoder.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Master.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"
#include "pipeline/units/LUTProcessing_RGBContrast.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"
#include "pipeline/units/UnitTestSupport.h"
#include "support/LutNodeCompare.h"

using namespace vantorel::test;

namespace {

constexpr int32_t kLevels = 17;

struct TCalc {
  TVantorelPreset preset{nullptr};
  TVantorelPresetCalculator calc;
  TColorModelPreferences context = DefaultPrefs();
  T3DLut result;
  TCalc() {
    calc.Preset = &preset;
    calc.SetSize(kLevels);
  }
  void Run(TPreviewStep Step = 0, const T2DEnvelopeDots* Lattice = nullptr) {
    calc.CalcLutTransform(result, kLevels, context, Step, Lattice);
  }
  // What the editors do after an edit of stage K onward: S(K-1) to S5 are
  // no longer current.
  void Invalidate(int32_t K) {
    for (int32_t s = std::max(K - 1, 0); s < 6; ++s) calc.StepLuts[static_cast<size_t>(s)].Computed = 0;
  }
};

// A grade that every stage takes part in, mild enough that every stage stays
// inside 0..1.
void Grade(TVantorelPreset& p) {
  p.Basic->Temperature->SetValue(0.55f);
  p.Volume->Enabled->SetBoolean(true);
  p.Volume->VolumeGrid->Lattice->Dots[0][0].Z = 30;
  p.ABGrid->Enabled->SetBoolean(true);
  ShiftLattice(*p.ABGrid->Highlights->Lattice, 40, -20, 0);
  p.ModelSaturation->Saturation->SetValue(0.55f);
  p.RGBContrast->Contrast->SetValue(0.55f);
  p.CurvesEnabled->SetValue(1);
  // In the fixed pipeline "CurvesEnabled" switches the RGB curves; in the
  // graph they follow their own switch.
  p.RGBCurves->Enabled->SetBoolean(true);
  p.RGBCurves->MasterEnabled->SetBoolean(true);
  p.RGBCurves->Master->Dots->AddPoint(8192, 17500, 10);
  p.Master->MasterSwitch->SetBoolean(true);
  p.Master->Saturation->SetValue(0.7f);
}

void ExpectIdentity(const T3DLut& Lut, double Tolerance) {
  T3DLut identity;
  MakeIdentity(identity, Lut.NumLevels);
  EXPECT_EQ(Lut.ColorSpace, lcsProfileRGB);
  EXPECT_LT(MaxNodeDiff(Lut, identity), Tolerance);
}

uint32_t Calls(const TLUTProcessingUnit* Unit) { return Unit->ProcessCalls.load(); }

}  // namespace

TEST(PresetCalculator, NamesItsLuts) {
  TVantorelPresetCalculator calc;
  EXPECT_EQ(calc.StepLuts[0].Name, "");
  EXPECT_EQ(calc.StepLuts[1].Name, "Channel Mixer");
  EXPECT_EQ(calc.StepLuts[2].Name, "Transform A/B");
  EXPECT_EQ(calc.StepLuts[3].Name, "Transform All");
  EXPECT_EQ(calc.StepLuts[4].Name, "Curves");
  EXPECT_EQ(calc.StepLuts[5].Name, "");
  EXPECT_EQ(calc.MaskStepLut.Name, "LUT Mask");
}

TEST(PresetCalculator, NeutralUnitsGiveTheIdentity) {
  ReportRecorder reports;
  TCalc c;
  c.Run();
  ExpectIdentity(c.result, 1e-4);
  EXPECT_EQ(c.calc.StepLuts[0].Computed, 1);
  EXPECT_EQ(c.calc.StepLuts[1].Computed, 1);
  EXPECT_EQ(reports.Count(), 0u) << reports.Texts().front();
}

TEST(PresetCalculator, VolumePreviewReturnsStageS1) {
  TCalc c;
  Grade(c.preset);
  c.Run(1);
  EXPECT_EQ(c.preset.Volume->ShowWeight, 1);
  EXPECT_TRUE(SameNodes(c.result, c.calc.StepLuts[1]));
  EXPECT_EQ(c.calc.StepLuts[1].Computed, 0);  // a preview is not the stage
  EXPECT_EQ(Calls(c.preset.ABGrid), 0u);
  EXPECT_EQ(Calls(c.preset.Master), 0u);
}

TEST(PresetCalculator, GridPreviewsReturnStageS3InProfileRgb) {
  for (TPreviewStep step : {2, 3, 4, 5, 6, 7, 14}) {
    TCalc c;
    Grade(c.preset);
    T2DEnvelopeDots& lattice = *c.preset.ABGrid->Highlights->Lattice;
    lattice.EditCol = lattice.EditRow = 1;  // the dot being dragged
    c.Run(step, &lattice);
    EXPECT_EQ(c.result.ColorSpace, lcsProfileRGB) << int(step);
    EXPECT_EQ(c.calc.StepLuts[3].ColorSpace, lcsProfileRGB) << int(step);
    EXPECT_TRUE(SameNodes(c.result, c.calc.StepLuts[3])) << int(step);
    EXPECT_EQ(Calls(c.preset.RGBContrast), 0u) << int(step);
    EXPECT_EQ(Calls(c.preset.Master), 0u) << int(step);
  }
}

// The A/B preview shows an edited dot; without one it is no preview.
TEST(PresetCalculator, ABGridPreviewWithoutAnEditedDotComputesTheWholeLut) {
  TCalc preview, plain;
  Grade(preview.preset);
  Grade(plain.preset);
  T2DEnvelopeDots& lattice = *preview.preset.ABGrid->Highlights->Lattice;
  ASSERT_LT(lattice.EditCol, 0);
  preview.Run(2, &lattice);
  plain.Run();
  EXPECT_TRUE(SameNodes(preview.result, plain.result));
  EXPECT_EQ(preview.preset.ABGrid->PreviewStep, 0);
}

// A change of the RGB curves recomputes from S3 on: the cached stages stay
// marked and none of their units runs again.
TEST(PresetCalculator, ChangingTheRgbCurvesKeepsStagesS0AndS1) {
  TCalc c;
  Grade(c.preset);
  c.Run();
  T3DLut first;
  first.CopyFrom(&c.result);
  const TVantorelPreset& p = c.preset;
  const TLUTProcessingUnit* early[] = {p.LogDecoder, p.Basic, p.LogEncoder, p.Clipping, p.Volume};
  uint32_t before[5];
  for (int i = 0; i < 5; ++i) before[i] = Calls(early[i]);
  const uint32_t curvesBefore = Calls(p.RGBCurves);
  EXPECT_GT(before[4], 0u);

  c.preset.RGBCurves->Master->Dots->AddPoint(4096, 6000, 10);
  c.Invalidate(5);
  c.Run();
  EXPECT_EQ(c.calc.StepLuts[0].Computed, 1);
  EXPECT_EQ(c.calc.StepLuts[1].Computed, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Calls(early[i]), before[i]) << early[i]->Name;
  EXPECT_EQ(Calls(p.RGBCurves), curvesBefore + 1);
  EXPECT_GT(MaxNodeDiff(c.result, first), 1e-3);
}

TEST(PresetCalculator, BlockDiagramStepNineSolosThe2DCurvesBlock) {
  TCalc c;
  Grade(c.preset);
  T2DCurvesAdjustments& curves = *c.preset.Curves2D;
  ShiftLattice(*curves.RB->Lattice, 0, 0, 60);
  curves.RBEnabled->SetBoolean(true);  // the unit itself stays switched off
  c.preset.ConvertToV2();
  c.calc.BlockDiagram = true;
  c.Run(9, curves.RB->Lattice.get());
  TLUTEffectChain& chain = *c.preset.Chain;
  const int32_t block = chain.IndexOfUnit(&curves);
  EXPECT_EQ(chain.SoloBlock, block);
  EXPECT_TRUE(SameNodes(c.result, *chain.Blocks[static_cast<size_t>(block)].CacheLut));
  // Without a preview the chain's output is the master's.
  c.Run(0);
  EXPECT_EQ(chain.SoloBlock, -1);
  EXPECT_GT(Calls(c.preset.Master), 0u);
}

TEST(PresetCalculator, MaskToImageOutputPreviewedReturnsTheMaskLut) {
  TCalc c;
  Grade(c.preset);
  c.preset.Mask->Enabled->SetBoolean(true);
  c.preset.Mask->Preview->SetBoolean(true);
  c.preset.Mask->MaskType->SetValue(0);
  c.preset.Mask->Curve1->Dots->Reset(2);
  c.preset.MaskDestination->SetValue(mdToImageOutput);
  c.preset.Rebuild();
  c.Run();
  EXPECT_TRUE(SameNodes(c.result, c.calc.MaskStepLut));
  // The red channel of the output through the ramp: a real mask, not a constant.
  EXPECT_GT(c.result.R[kLevels - 1] - c.result.R[0], 0.5f);
  EXPECT_EQ(c.result.R[5], c.result.G[5]);
}

TEST(PresetCalculator, StagesS3AndS4SharingDataIsReportedOnceAndTheCalculationGoesOn) {
  TCalc shared, plain;
  Grade(shared.preset);
  Grade(plain.preset);
  plain.Run();
  ReportRecorder reports;
  TVantorelPresetCalculator::TStageLuts luts = shared.calc.OwnStageLuts(shared.result);
  luts.Steps[4] = luts.Steps[3];
  shared.calc.CalcLutTransform(luts, kLevels, shared.context, 0, nullptr);
  ASSERT_EQ(reports.Count(), 1u);
  EXPECT_EQ(reports.Texts()[0], "Error in CalcLutTransform: ALutStep3.Data=ALutStep4.Data");
  EXPECT_TRUE(SameNodes(shared.result, plain.result));
}

TEST(PresetCalculator, MissingStageS4IsReportedAndNothingIsComputed) {
  ReportRecorder reports;
  TCalc c;
  TVantorelPresetCalculator::TStageLuts luts = c.calc.OwnStageLuts(c.result);
  luts.Steps[4] = nullptr;
  c.calc.CalcLutTransform(luts, kLevels, c.context, 0, nullptr);
  EXPECT_TRUE(reports.Contains("Error in CalcLutTransform ALutStep4 is nil"));
  EXPECT_EQ(c.calc.StepLuts[0].Computed, 0);
}

// The caches change nothing: a warm run after edits of late stages gives
// what a fresh calculator gives, with the mask and the external LUT in play.
TEST(PresetCalculator, ColdAndWarmRunsGiveIdenticalLuts) {
  auto setUp = [](TVantorelPreset& p) {
    Grade(p);
    p.Mask->Enabled->SetBoolean(true);
    p.Mask->MaskType->SetValue(8);
    p.Mask->Curve1->Dots->Reset(2);
    p.MaskDestination->SetValue(mdCMCL);
    T3DLut& look = p.ExternalLUT->Lut;
    MakeIdentity(look, 9);
    for (int32_t i = 0; i < look.NodeCount; ++i) look.B[i] = 0.8f * look.B[i] + 0.1f;
    p.ExternalLUT->ExtLUTSwitch->SetBoolean(true);
    p.ExternalLUTPosition->SetValue(elpBeforeABGrid);
    p.Rebuild();
  };
  TCalc warm;
  setUp(warm.preset);
  warm.Run();
  warm.preset.RGBContrast->Contrast->SetValue(0.6f);
  warm.Invalidate(4);
  warm.Run();
  TCalc cold;
  setUp(cold.preset);
  cold.preset.RGBContrast->Contrast->SetValue(0.6f);
  cold.Run();
  EXPECT_TRUE(SameNodes(warm.result, cold.result));
  EXPECT_TRUE(AllFinite(cold.result));
}

// The fixed sequence and the chain wired by ConvertToV2 are two roads to one
// LUT for a preset whose stages stay inside 0..1.
TEST(PresetCalculator, FixedSequenceAndChainAgree) {
  TCalc fixed, graph;
  Grade(fixed.preset);
  Grade(graph.preset);
  fixed.Run();
  graph.preset.ConvertToV2();
  graph.calc.BlockDiagram = true;
  graph.Run();
  EXPECT_LT(MaxNodeDiff(fixed.result, graph.result), 1e-4);
  T3DLut identity;
  MakeIdentity(identity, kLevels);
  EXPECT_GT(MaxNodeDiff(fixed.result, identity), 0.02);  // the grade does something
}

// Where the preset puts the mask and the external LUT decides the first
// stage LUT they change: every stage before it is the same as without them.
struct TPlacement {
  const char* Name;
  int32_t MaskDestination;    // -1: mask off
  int32_t ExternalPosition;   // -1: external LUT off
  int32_t FirstChangedStage;  // 0..5
};

class CalculatorPlacement : public ::testing::TestWithParam<TPlacement> {};

TEST_P(CalculatorPlacement, FirstChangedStage) {
  const TPlacement& c = GetParam();
  ReportRecorder reports;
  TCalc with, without;
  for (TCalc* calc : {&with, &without}) {
    Grade(calc->preset);
    // A mask of the red channel of the input, and an external LUT that lifts
    // the blue channel.
    TMaskAdjustments& mask = *calc->preset.Mask;
    mask.MaskType->SetValue(0);
    mask.Curve1->Dots->Reset(2);
    T3DLut& look = calc->preset.ExternalLUT->Lut;
    MakeIdentity(look, 9);
    for (int32_t i = 0; i < look.NodeCount; ++i) look.B[i] = 0.8f * look.B[i] + 0.15f;
  }
  if (c.MaskDestination >= 0) {
    with.preset.Mask->Enabled->SetBoolean(true);
    with.preset.MaskDestination->SetValue(c.MaskDestination);
  }
  if (c.ExternalPosition >= 0) {
    with.preset.ExternalLUT->ExtLUTSwitch->SetBoolean(true);
    with.preset.ExternalLUTPosition->SetValue(c.ExternalPosition);
  }
  with.preset.Rebuild();
  with.Run();
  without.Run();
  for (int32_t s = 0; s < 6; ++s) {
    const T3DLut& a = with.calc.StepLuts[static_cast<size_t>(s)];
    const T3DLut& b = without.calc.StepLuts[static_cast<size_t>(s)];
    if (s < c.FirstChangedStage) {
      EXPECT_TRUE(SameNodes(a, b)) << c.Name << ": stage " << s;
    } else if (s == c.FirstChangedStage) {
      EXPECT_GT(MaxNodeDiff(a, b), 1e-3) << c.Name << ": stage " << s;
    }
  }
  EXPECT_GT(MaxNodeDiff(with.result, without.result), 1e-3) << c.Name;
  EXPECT_EQ(reports.Count(), 0u) << c.Name << ": " << reports.Texts().front();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CalculatorPlacement,
    ::testing::Values(TPlacement{"MaskChannelMixer", mdChannelMixer, -1, 0}, TPlacement{"MaskCMVol", mdCMVol, -1, 1},
                      TPlacement{"MaskCMCL", mdCMCL, -1, 3}, TPlacement{"MaskCMCurves", mdCMCurves, -1, 4},
                      TPlacement{"MaskCurves", mdCurves, -1, 4}, TPlacement{"MaskAllExceptExtLUT", mdAllExceptExtLUT, -1, 5},
                      TPlacement{"MaskAll", mdAll, -1, 5}, TPlacement{"ExtBeforeLogDecoder", -1, elpBeforeLogDecoder, 0},
                      TPlacement{"ExtBeforeChannelMixer", -1, elpBeforeChannelMixer, 0},
                      TPlacement{"ExtBeforeABGrid", -1, elpBeforeABGrid, 1},
                      TPlacement{"ExtBeforeMaster", -1, elpBeforeMaster, 5}, TPlacement{"ExtAsMask", -1, 4, 5},
                      TPlacement{"ExtIntoMaskInput2", mdCMCL, elpMaskInput2, 5}),
    [](const auto& info) { return std::string(info.param.Name); });
