#include "app/document/VantorelDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/document/PreferencesModel.h"
#include "app/LutViewStandIn.h"
#include "app/document/ProgramFlags.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "platform/PlatformMessages.h"

namespace {

// The document in the steps the window's creation runs, without a window.
struct TMadeDocument {
  // Declared before doc, which is constructed from it; members are destroyed in reverse, so the
  // view also outlives the document.
  vantorel::test::TLutViewStandIn view;
  TVantorelDocument doc{view, vantorel::test::NoPreviewedLattice};
  TMadeDocument() {
    doc.CreateCalculator();
    doc.CreateDistributionCalculator();
    doc.CreateUndoLists();
    doc.AllocateBuffers();
    doc.CreateControllersArray();
    doc.CreatePreset();
    doc.CreateImages();
  }
};

class DocumentTest : public ::testing::Test {
protected:
  // Tests here leave AppReady true, and some stop early on a failed ASSERT, so the flags are reset
  // before and after. InvalidateStages relies on starting with AppReady false.
  void SetUp() override { ResetProgramFlags(); }
  void TearDown() override { ResetProgramFlags(); }
  ScopedRecordingSink sink;
};

TEST_F(DocumentTest, IsMadeComputedAndFreedWithoutAWindow) {
  TMadeDocument m;
  TVantorelDocument& doc = m.doc;
  EXPECT_EQ(doc.CurrentLutSize(), 2);
  ASSERT_TRUE(doc.SetLUTSize(9));
  EXPECT_EQ(doc.LutSize, 9);
  // StepLuts counts from zero, so index 5 is stage 6: the new size has to reach the last stage.
  EXPECT_EQ(doc.PresetCalculator->StepLuts[5].NumLevels, 9);
  doc.ApplyDefaultGrids(TPreferencesModel());

  AppReady = true;
  doc.RendererCreate();
  ASSERT_NE(doc.LutRenderer, nullptr);
  doc.UpdateImage(true, true);
  const auto lut = doc.CurrentLut();
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(lut->NumLevels, 9);
  EXPECT_EQ(doc.CalcTimeCount, 1);
  // The default preset changes nothing: the LUT is the identity.
  for (int32_t i = 0; i < lut->NodeCount; i += 37) {
    EXPECT_TRUE(std::isfinite(lut->R[i]));
  }
  // Three different values, so swapped channels would show. On nine evenly spaced levels they are
  // nodes 2, 4 and 6 (0.25 * 8 = 2).
  float r = 0.25f, g = 0.5f, b = 0.75f;
  lut->ProcessColorTetrahedralSingle(r, g, b);
  EXPECT_NEAR(r, 0.25f, 1e-3f);
  EXPECT_NEAR(g, 0.5f, 1e-3f);
  EXPECT_NEAR(b, 0.75f, 1e-3f);

  // The calculator thread computes the same LUT.
  doc.UpdateImage(true, false);
  // The threads end before FreeDocument, so neither can still be using the preset or the LUT when
  // those go.
  doc.EndThreads();
  EXPECT_EQ(doc.LutCalculator, nullptr);
  EXPECT_EQ(doc.LutRenderer, nullptr);
  AppReady = false;
  doc.FreeDocument();
  EXPECT_EQ(doc.Preset, nullptr);
  EXPECT_EQ(doc.CurrentLut(), nullptr);
  EXPECT_TRUE(sink->Texts().empty());
}

TEST_F(DocumentTest, NothingIsRecomputedBeforeReadyOrWhileLocked) {
  TMadeDocument m;
  TVantorelDocument& doc = m.doc;
  doc.SetLUTSize(5);
  doc.RendererCreate();
  EXPECT_EQ(doc.LutRenderer, nullptr) << "no renderer before start-up ends";
  doc.UpdateImage(true, true);
  EXPECT_EQ(doc.CalcTimeCount, 0);
  AppReady = true;
  // A held lock postpones the renderer: the call leaves RendererRestartPending set, and the next
  // call after the lock is released creates it and clears the flag.
  doc.UpdateLockCount = 1;
  doc.RendererCreate();
  EXPECT_EQ(doc.LutRenderer, nullptr);
  EXPECT_TRUE(doc.RendererRestartPending);
  doc.UpdateLockCount = 0;
  doc.RendererCreate();
  EXPECT_FALSE(doc.RendererRestartPending);
  ASSERT_NE(doc.LutRenderer, nullptr);
  // The result says whether this call did the blocking, so a caller knows whether restarting is
  // its job.
  EXPECT_TRUE(doc.RendererBlock());
  EXPECT_FALSE(doc.RendererBlock()) << "already blocked";
  doc.RendererCreate();
  doc.EndThreads();
}

// One call of InvalidateLutStages and what it must leave stale. With Stage 4, steps 1 to 3 stay
// computed, 4 to 6 lose their mark, and the curve and mask displays are flagged but not the A/B
// ones.
struct TStageCase {
  int32_t Stage;
  bool MaskStale;
  int32_t FirstStale;  // 1..6, 7 none
  bool ABFlag, CurvesFlags, MaskFlags;
};

class InvalidateStages : public DocumentTest, public ::testing::WithParamInterface<TStageCase> {};

TEST_P(InvalidateStages, MarkTheStagesFromKOnAndRaiseTheirDisplays) {
  const TStageCase& c = GetParam();
  TMadeDocument m;
  TVantorelDocument& doc = m.doc;
  doc.SetLUTSize(5);
  auto& calc = *doc.PresetCalculator;
  auto markAll = [&] {
    for (auto& l : calc.StepLuts) l.Computed = 1;
    calc.MaskSourceLut.Computed = calc.MaskWorkLut.Computed = calc.MaskStepLut.Computed = 1;
    for (auto& f : doc.DistributionCalculator->NeedsRedraw) f = false;
  };
  markAll();
  doc.InvalidateLutStages(c.Stage);
  EXPECT_EQ(calc.StepLuts[0].Computed, 1) << "nothing before start-up ends";

  AppReady = true;
  // Marked afresh, so whatever is stale or flagged below comes from this one call.
  markAll();
  doc.InvalidateLutStages(c.Stage);
  EXPECT_EQ(calc.MaskSourceLut.Computed == 0, c.MaskStale);
  // Stage k lives at index k - 1. With FirstStale 7 no k qualifies, so the six stages must all
  // stay computed.
  for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(calc.StepLuts[k - 1].Computed == 0, k >= c.FirstStale) << k;
  using D = TVantorelDistributionCalculator;
  EXPECT_EQ(doc.DistributionCalculator->Get(D::dfABPage), c.ABFlag);
  EXPECT_EQ(doc.DistributionCalculator->Get(D::dfCLPage), c.ABFlag);
  EXPECT_EQ(doc.DistributionCalculator->Get(D::dfRGBCurves), c.CurvesFlags);
  EXPECT_EQ(doc.DistributionCalculator->Get(D::dfModelCurves), c.CurvesFlags);
  EXPECT_EQ(doc.DistributionCalculator->Get(D::dfCurves2D), c.MaskFlags);
  EXPECT_EQ(doc.DistributionCalculator->Get(D::dfToolsPage), c.MaskFlags);
}

// The A/B flags are expected up to stage 3, the curve flags up to 4 and the mask flags up to 5.
// Stage 0 also makes the mask's source stale, and 999 lies past the last stage and touches
// nothing.
INSTANTIATE_TEST_SUITE_P(Cases, InvalidateStages,
                         ::testing::Values(TStageCase{0, true, 1, true, true, true},
                                           TStageCase{1, false, 1, true, true, true},
                                           TStageCase{3, false, 3, true, true, true},
                                           TStageCase{4, false, 4, false, true, true},
                                           TStageCase{5, false, 5, false, false, true},
                                           TStageCase{6, false, 6, false, false, false},
                                           TStageCase{999, false, 7, false, false, false}));

TEST_F(DocumentTest, SnapshotsRoundTripAndRefusedOnesLeaveThePreset) {
  TMadeDocument m;
  TVantorelDocument& doc = m.doc;
  TDotPoint& dot = doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1];
  dot.Y = 123;
  const std::string snapshot = doc.PresetSnapshot(true);
  dot.Y = 456;
  int32_t version = 0;
  ASSERT_TRUE(doc.LoadPresetFromStream(snapshot, "snap", false, &version));
  EXPECT_EQ(version, 54);
  // Reached through Preset again instead of through dot, so the check holds even if loading
  // replaced the lattice.
  EXPECT_EQ(doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].Y, 123);
  EXPECT_EQ(doc.PresetSnapshot(true), snapshot);

  std::string damaged = snapshot;
  damaged.resize(damaged.size() / 2);
  // 789 differs from the 123 in the snapshot, so a half-applied load would show.
  doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].Y = 789;
  const std::string before = doc.PresetSnapshot(true);
  EXPECT_FALSE(doc.LoadPresetFromStream(damaged, "half", false));
  EXPECT_EQ(doc.PresetSnapshot(true), before);
  EXPECT_EQ(doc.Preset->ABGrid->Highlights->Lattice->Dots[1][1].Y, 789);
  // A refused load must release its lock too, or later renderer starts would stay postponed.
  EXPECT_EQ(doc.UpdateLockCount, 0);
}

}  // namespace
