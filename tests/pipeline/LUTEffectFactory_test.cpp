/*
 * One parameterised test calls CreateLUTEffect for each of the 18 type codes and compares the
 * unit, and the per-type tables EffectHasEditor and LUTEffectTypes, with a row of expected values.
 * Two further tests cover codes outside the table, first at the factory and then through the
 * chain's InsertEffect. Message boxes go to a recording sink and reports to a separate recorder,
 * so a test can tell which of the two a refusal used.
 */
#include "pipeline/LUTEffectFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "pipeline/LUTEffectChain.h"
#include "pipeline/ParamsTestSupport.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "platform/PlatformMessages.h"

using vantorel::test::ReportRecorder;

namespace {

struct TEffectRow {
  int32_t Code;
  const char* ClassName;
  // Expected for both SectionName and Name, and also the suffix of the generated test's name.
  const char* Section;
  const char* Label;
  uint8_t Kind;
  TLutColorSpace Model;
  bool HasEditor;
};

// The effect types as the chain, its streams and the diagram know them.
const TEffectRow kEffects[] = {
    {0, "TLUTProcessingUnit", "Input", "Input", 0, 0, false},
    {1, "TBasicAdjustments", "Basic", "WB", 0, 0, false},
    {2, "TLogDecoderAdjustments", "LogDecoder", "LogDe", 0, 0, false},
    {3, "TLogEncoderAdjustments", "LogEncoder", "LogEn", 0, 0, false},
    {4, "TClippingAdjustments", "Clipping", "Clip", 0, 0, false},
    {5, "TChannelMixerAdjustments", "ChannelMixer", "CM", 0, 0, true},
    {6, "TVolumeAdjustments", "Volume", "Volume", 0, 0, true},
    {7, "TABGridAdjustments", "ABGrid", "A/B", 0, 4, true},
    {8, "TCLGridAdjustments", "CLGrid", "C/L", 0, 4, true},
    {9, "TModelCurvesAdjustments", "ModelCurves", "MCurv", 0, 4, true},
    {10, "TModelSaturationAdjustments", "ModelSaturation", "Sat", 0, 4, false},
    {11, "TRGBContrastAdjustments", "RGBContrast", "Contr", 0, 0, false},
    {12, "TFilmCurveAdjustments", "FilmCurve", "Film", 0, 0, false},
    {13, "TRGBCurvesAdjustments", "Curves", "Curves", 0, 0, true},
    {14, "T2DCurvesAdjustments", "2DCurves", "2D", 2, 1, true},
    {15, "TMasterAdjustments", "Master", "Master", 3, 1, true},
    {16, "TExternalLUT", "ExternalLUT", "ExtLUT", 0, 0, true},
    {17, "TMaskAdjustments", "Mask", "Mask", 4, 1, true},
};

class EffectFactory : public ::testing::TestWithParam<TEffectRow> {};

TEST_P(EffectFactory, MakesTheTypesUnitWithItsNamesKindAndColourModel) {
  const TEffectRow& row = GetParam();
  // Declared before the unit so that it is destroyed after it; the unit's Owner points here.
  TLUTEffectChain chain(nullptr, nullptr);
  // The factory only creates the unit and does not list it in the chain, so the test has to own
  // it.
  std::unique_ptr<TLUTProcessingUnit> unit(CreateLUTEffect(row.Code, &chain));
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->EffectType, row.Code);
  EXPECT_EQ(unit->SectionName, row.Section);
  EXPECT_EQ(unit->Name, row.Section);
  EXPECT_EQ(unit->ShortName, row.Label);
  EXPECT_EQ(unit->ProcessingKind, row.Kind);
  EXPECT_EQ(unit->ColorModel, row.Model);
  EXPECT_EQ(unit->Owner, &chain);
  EXPECT_EQ(unit->List, nullptr);  // the chain lists it when it inserts it
  EXPECT_EQ(chain.Count(), 0);
  EXPECT_EQ(EffectHasEditor[static_cast<size_t>(row.Code)], row.HasEditor);
  EXPECT_STREQ(LUTEffectTypes[static_cast<size_t>(row.Code)].ClassName, row.ClassName);
  if (row.Code == 0) {
    // An exact type comparison, since a dynamic_cast to the base class would accept each of the
    // derived units too.
    EXPECT_EQ(typeid(*unit), typeid(TLUTProcessingUnit));
    EXPECT_TRUE(unit->IsActive());
  } else if (row.Code == 1) {
    EXPECT_NE(dynamic_cast<TBasicAdjustments*>(unit.get()), nullptr);
  } else {
    // From code 2 on the type is checked through the name the unit gives itself, which has to
    // match the table's.
    EXPECT_EQ(unit->ClassName(), row.ClassName);
  }
}

// GoogleTest needs unique suffixes of letters, digits and underscores, so a new row's Section must
// keep to that.
INSTANTIATE_TEST_SUITE_P(Codes, EffectFactory, ::testing::ValuesIn(kEffects),
                         [](const auto& info) { return std::string(info.param.Section); });

TEST(EffectFactoryRefusal, CodeBeyondTheTableShowsOneBoxAndMakesNothing) {
  // 18 is the first code past the last row, 17; -1 lies below the table.
  for (int32_t code : {18, 255, -1}) {
    // Made anew for each code, so the expected count of one box is not affected by the round
    // before.
    ScopedRecordingSink boxes;
    ReportRecorder reports;
    TLUTEffectChain chain(nullptr, nullptr);
    EXPECT_EQ(CreateLUTEffect(code, &chain), nullptr);
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Requests()[0].Kind, TMessageBoxKind::Plain);
    EXPECT_EQ(boxes->Texts()[0], "Error in CreateLUTEffect, et=" + std::to_string(code));
    // A refusal shows a box and must not be reported a second time.
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(chain.Count(), 0);
  }
}

// The chain leaves no block behind for a refused type.
TEST(EffectFactoryRefusal, ChainInsertsNothingForARefusedType) {
  ScopedRecordingSink boxes;
  TLUTEffectChain chain(nullptr, nullptr);
  chain.InsertEffect(0, 0);
  EXPECT_EQ(chain.InsertEffect(18, 999), nullptr);
  // Blocks and listed units are counted separately; a block left without its unit would make the
  // two numbers differ.
  EXPECT_EQ(chain.BlockCount(), 1);
  EXPECT_EQ(chain.Count(), 1);
  EXPECT_EQ(boxes->Count(), 1u);
}

}  // namespace
