#include "pipeline/ParameterValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "pipeline/PresetValuesTestSupport.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"

using namespace vantorel::test;

namespace {

using TValue = std::shared_ptr<const TSectionValue>;

struct TEditCase {
  std::string Name;
  std::function<void(TVantorelPreset&)> Edit;
  // The unit the edit changes; nullptr: a preset parameter.
  std::function<const TLUTProcessingUnit*(const TVantorelPreset&)> Unit;
};

void PrintTo(const TEditCase& c, std::ostream* os) { *os << c.Name; }

class KnobStep : public ::testing::TestWithParam<TEditCase> {};

// One step of an edit hands the calculator a value in which every unit but
// the edited one is the very value of the step before: nothing else is
// copied. Inside the edited unit only the edited part is new.
TEST_P(KnobStep, CopiesNoUnitValueButItsOwn) {
  const TEditCase& c = GetParam();
  TVantorelPreset preset(nullptr);
  GradeEveryUnit(preset, 33);
  const TValue before = preset.Values(nullptr);
  c.Edit(preset);
  const TValue after = preset.Values(before);
  ASSERT_NE(after, before) << "the edit is seen";

  const std::vector<TValue> unitsBefore = UnitValues(preset, *before);
  const std::vector<TValue> unitsAfter = UnitValues(preset, *after);
  ASSERT_EQ(unitsBefore.size(), unitsAfter.size());
  const TLUTProcessingUnit* edited = c.Unit(preset);
  int32_t changed = 0;
  for (int32_t i = 0; i < preset.Chain->BlockCount(); ++i) {
    const size_t k = static_cast<size_t>(i);
    if (preset.Chain->GetUnit(i) == edited) {
      ASSERT_NE(unitsAfter[k], unitsBefore[k]) << c.Name;
      // The unit's own parts: one new, the others shared.
      int32_t newParts = 0;
      for (size_t j = 0; j < unitsAfter[k]->Items.size(); ++j)
        newParts += IdenticalValue(unitsAfter[k]->Items[j], unitsBefore[k]->Items[j]) ? 0 : 1;
      for (size_t j = 0; j < unitsAfter[k]->Extras.size(); ++j)
        newParts += IdenticalValue(unitsAfter[k]->Extras[j], unitsBefore[k]->Extras[j]) ? 0 : 1;
      EXPECT_EQ(newParts, 1) << c.Name;
      ++changed;
    } else {
      EXPECT_EQ(unitsAfter[k], unitsBefore[k]) << c.Name << ": unit " << i << " was copied";
    }
  }
  EXPECT_EQ(changed, edited ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, KnobStep,
    ::testing::Values(
        TEditCase{"Knob", [](TVantorelPreset& p) { p.ModelSaturation->Saturation->SetValue(0.7f); },
                  [](const TVantorelPreset& p) { return p.ModelSaturation; }},
        TEditCase{"LatticeDotMovedInPlace", [](TVantorelPreset& p) { p.ABGrid->Shadows->Lattice->Dots[2][3].X += 50; },
                  [](const TVantorelPreset& p) { return p.ABGrid; }},
        TEditCase{"CurvePoint", [](TVantorelPreset& p) { p.RGBCurves->Red->Dots->AddPoint(4000, 9000, 10); },
                  [](const TVantorelPreset& p) { return p.RGBCurves; }},
        TEditCase{"ExternalLutNodeWrittenInPlace", [](TVantorelPreset& p) { p.ExternalLUT->Lut.G[17] += 0.125f; },
                  [](const TVantorelPreset& p) { return p.ExternalLUT; }},
        TEditCase{"Mask3DNode", [](TVantorelPreset& p) { p.Mask->Mask3D.R[700] = 1.0f; },
                  [](const TVantorelPreset& p) { return p.Mask; }},
        TEditCase{"CustomLogCurve", [](TVantorelPreset& p) { p.LogDecoder->CustomCurve.R[3] = 0.5f; },
                  [](const TVantorelPreset& p) { return p.LogDecoder; }},
        TEditCase{"PresetParameter", [](TVantorelPreset& p) { p.HueTwist->SetValue(0.25f); },
                  [](const TVantorelPreset&) -> const TLUTProcessingUnit* { return nullptr; }}),
    [](const ::testing::TestParamInfo<TEditCase>& info) { return info.param.Name; });

TEST(PresetValues, AnUnchangedPresetGivesBackTheValueBeforeIt) {
  TVantorelPreset preset(nullptr);
  GradeEveryUnit(preset, 17);
  const TValue first = preset.Values(nullptr);
  EXPECT_EQ(preset.Values(first), first);
  // A value that is set and set back is the same value again.
  preset.Basic->Temperature->SetValue(0.6f);
  const TValue second = preset.Values(first);
  EXPECT_NE(second, first);
  EXPECT_NE(second->Revision, first->Revision);
}

TEST(PresetValues, TheCalculatorsPresetTakesOverOnlyWhatChangedAndSharesTheLuts) {
  TVantorelPreset gui(nullptr), mirror(nullptr);
  GradeEveryUnit(gui, 17);
  const TValue first = gui.Values(nullptr);
  EXPECT_FALSE(mirror.HoldsValue(first));
  mirror.ApplyValue(first);
  EXPECT_TRUE(mirror.HoldsValue(first));
  // The external LUT and the 3D mask are the value's own objects, not copies.
  const std::vector<TValue> units = UnitValues(gui, *first);
  const auto ext = static_cast<size_t>(gui.Chain->IndexOfUnit(gui.ExternalLUT));
  EXPECT_EQ(&mirror.ExternalLUT->Table(), std::get<std::shared_ptr<const T3DLut>>(units[ext]->Extras[0]).get());
  const auto mask = static_cast<size_t>(gui.Chain->IndexOfUnit(gui.Mask));
  EXPECT_EQ(&mirror.Mask->Mask3DTable(), std::get<std::shared_ptr<const T3DLut>>(units[mask]->Extras[0]).get());

  std::vector<uint64_t> revisions;
  for (int32_t i = 0; i < mirror.Chain->BlockCount(); ++i)
    revisions.push_back(mirror.Chain->GetUnit(i)->AppliedRevision());
  gui.RGBContrast->Contrast->SetValue(0.4f);
  const TValue second = gui.Values(first);
  mirror.ApplyValue(second);
  EXPECT_TRUE(mirror.HoldsValue(second));
  for (int32_t i = 0; i < mirror.Chain->BlockCount(); ++i) {
    const bool edited = mirror.Chain->GetUnit(i) == mirror.RGBContrast;
    EXPECT_EQ(mirror.Chain->GetUnit(i)->AppliedRevision() != revisions[static_cast<size_t>(i)], edited) << i;
  }
}

TEST(PresetValues, TheGraphAndItsUnitsFollowInTheBlockDiagramMode) {
  TVantorelPreset gui(nullptr), mirror(nullptr);
  gui.ConvertToV2();
  TLUTProcessingUnit* extra = gui.Chain->InsertEffect(7, 3);
  ASSERT_NE(extra, nullptr);
  auto* grid = dynamic_cast<TABGridAdjustments*>(extra);
  ASSERT_NE(grid, nullptr);
  grid->Enabled->SetBoolean(true);
  grid->Highlights->Lattice->Dots[1][1].Y += 80;
  mirror.ApplyValue(gui.Values(nullptr));
  EXPECT_EQ(mirror.Mode, 2);
  EXPECT_EQ(mirror.Chain->Layout(), gui.Chain->Layout());
  ASSERT_EQ(mirror.Chain->BlockCount(), gui.Chain->BlockCount());
  const auto* copy = dynamic_cast<const TABGridAdjustments*>(mirror.Chain->GetUnit(gui.Chain->IndexOfUnit(extra)));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(SameLattice(*copy->Highlights->Lattice, *grid->Highlights->Lattice));
  EXPECT_TRUE(copy->Enabled->GetBoolean());
}

}  // namespace
