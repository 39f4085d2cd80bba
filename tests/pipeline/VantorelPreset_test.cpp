#include "pipeline/VantorelPreset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/ParamsTestSupport.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Master.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "support/LutNodeCompare.h"

using vantorel::test::MaxNodeDiff;
using vantorel::test::ReportRecorder;

namespace {

int32_t BlockOf(const TVantorelPreset& p, TLUTEffectType Type) { return p.Chain->FindBlockOfType(Type); }
const TLUTEffectBlock& Block(const TVantorelPreset& p, TLUTEffectType Type) {
  return p.Chain->Blocks[static_cast<size_t>(BlockOf(p, Type))];
}

}  // namespace

TEST(VantorelPreset, NewPresetHoldsEighteenBlocksInCreationOrderAndIsTheIdentity) {
  ReportRecorder reports;
  TVantorelPreset p(nullptr);
  EXPECT_EQ(p.Mode, 1);
  EXPECT_EQ(p.SectionName, "VantorelPreset");
  const std::vector<int32_t> order = {0, 2, 1, 5, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 15};
  ASSERT_EQ(p.Chain->BlockCount(), 18);
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(p.Chain->Blocks[i].EffectType, order[i]) << i;
  EXPECT_EQ(p.Chain->OutputBlockIndex, 17);
  EXPECT_EQ(p.Chain->GetUnit(17), p.Master);
  EXPECT_EQ(p.Input, p.Chain->GetUnit(0));
  EXPECT_EQ(p.Mask, p.Chain->GetUnit(16));
  // The chain is the preset's first parameter, then its six own.
  ASSERT_EQ(p.Count(), 7);
  EXPECT_EQ(p.Items(0), p.Chain);
  const char* names[] = {"ExternalLUTPosition", "TabSwitches", "ColorModel", "HueTwist", "MaskDestination",
                         "CurvesEnabled"};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(p.Items(i + 1)->Name, names[i]);
  EXPECT_EQ(p.WorkingColorModel->Value, 10);
  EXPECT_EQ(p.TabSwitches->Switches, std::vector<bool>(7, false));

  p.Chain->SetLutSize(33);
  T3DLut result, identity;
  p.Chain->Process(result, nullptr);
  ASSERT_TRUE(identity.SetSize(33));
  identity.SetDefault();
  EXPECT_EQ(result.ColorSpace, lcsProfileRGB);
  EXPECT_LT(MaxNodeDiff(result, identity), 1e-4);
  EXPECT_EQ(reports.Count(), 0u);
}

TEST(VantorelPreset, FixedOrderAndHiddenBlocks) {
  TVantorelPreset p(nullptr);
  // Input > LogDe > Basic > CM > LogEn > Clip > Volume > A/B > C/L > MCurv >
  // Sat > Contr > Film > Curves > 2D > (Mask) > Master, the external LUT in
  // front of the log decoder.
  const std::vector<int32_t> path = {0, 16, 2, 1, 5, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 15};
  for (size_t k = 1; k < path.size(); ++k)
    EXPECT_EQ(Block(p, path[k]).Input1, BlockOf(p, path[k - 1])) << "type " << path[k];
  EXPECT_EQ(Block(p, 0).Hidden, 1);
  EXPECT_EQ(Block(p, 4).Hidden, 1);
  for (int32_t t : {2, 3, 10, 11, 12, 16}) EXPECT_EQ(Block(p, t).HiddenInV1, 1) << t;
  for (int32_t t : {5, 6, 7, 13, 15, 17}) EXPECT_EQ(Block(p, t).HiddenInV1 + Block(p, t).Hidden, 0) << t;
  EXPECT_EQ(Block(p, 17).HeightInRows, 2);
}

TEST(VantorelPreset, ExternalLutPositions) {
  TVantorelPreset p(nullptr);
  p.ExternalLUTPosition->SetValue(2);
  p.Rebuild();
  EXPECT_EQ(Block(p, 7).Input1, BlockOf(p, 16));
  EXPECT_EQ(Block(p, 16).Input1, BlockOf(p, 6));
  EXPECT_EQ(Block(p, 2).Input1, 0);

  p.ExternalLUTPosition->SetValue(5);
  p.Rebuild();
  EXPECT_EQ(Block(p, 16).Input1, 0);
  EXPECT_EQ(Block(p, 17).Input2, BlockOf(p, 16));
  EXPECT_EQ(Block(p, 7).Input1, BlockOf(p, 6));

  p.ExternalLUTPosition->SetValue(9);  // unknown: before the master
  p.Rebuild();
  EXPECT_EQ(Block(p, 17).Input1, BlockOf(p, 16));
  EXPECT_EQ(Block(p, 16).Input1, BlockOf(p, 14));
  EXPECT_EQ(Block(p, 15).Input1, BlockOf(p, 17));
}

// Where each mask destination puts the mask block: after P (none: no input
// 1), inputs 2 and 3 from Q and R (-1: none; 0 is the input block).
struct TMaskPlace {
  int32_t Destination;
  int32_t ExternalPosition;
  int32_t P, Q, R;  // effect types, -1 for none
  int32_t Reader;   // the type whose input 1 is the mask; -1: none
};

class PresetMaskDestination : public ::testing::TestWithParam<TMaskPlace> {};

TEST_P(PresetMaskDestination, WiresTheMaskBlock) {
  const TMaskPlace& c = GetParam();
  ReportRecorder reports;
  TVantorelPreset p(nullptr);
  p.MaskDestination->SetValue(c.Destination);
  p.ExternalLUTPosition->SetValue(c.ExternalPosition);
  p.Rebuild();
  const int32_t mask = BlockOf(p, 17);
  auto blockOf = [&](int32_t type) { return type < 0 ? -1 : BlockOf(p, type); };
  const TLUTEffectBlock& m = Block(p, 17);
  EXPECT_EQ(m.Input1, blockOf(c.P));
  EXPECT_EQ(m.Input2, c.ExternalPosition == 5 ? BlockOf(p, 16) : blockOf(c.Q));
  EXPECT_EQ(m.Input3, blockOf(c.R));
  if (c.Reader >= 0) {
    EXPECT_EQ(Block(p, c.Reader).Input1, mask);
  }
  EXPECT_EQ(reports.Count(), 0u);
  // Every wiring that keeps the colours on input 1 still evaluates at the
  // defaults to the identity; the "To Image" ones hand on the mask instead.
  if (c.P < 0) return;
  p.Chain->SetLutSize(9);
  T3DLut result, identity;
  p.Chain->Process(result, nullptr);
  ASSERT_TRUE(identity.SetSize(9));
  identity.SetDefault();
  EXPECT_LT(MaxNodeDiff(result, identity), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PresetMaskDestination,
    ::testing::Values(TMaskPlace{0, 0, 14, 0, 0, 15},      // between 2D curves and the master
                      TMaskPlace{0, 3, 16, 0, 0, 15},      // the external LUT comes before it
                      TMaskPlace{1, 0, 5, 0, 0, 3},        // after the channel mixer
                      TMaskPlace{2, 0, 6, 0, 0, 7},        // after the volume
                      TMaskPlace{3, 0, 9, 0, 0, 10},       // after the model curves
                      TMaskPlace{4, 0, 13, 0, 0, 14},      // after the RGB curves
                      TMaskPlace{5, 0, 13, 0, 12, 14},     // input 3 from what feeds the RGB curves
                      TMaskPlace{6, 3, 16, 0, 14, 15},     // after the external LUT, measured before it
                      TMaskPlace{6, 5, 13, 0, 0, 14},      // the external LUT feeds input 2: as 4
                      TMaskPlace{7, 0, -1, 0, -1, 16},     // in front of what reads the input block, no input 1
                      TMaskPlace{8, 0, -1, 14, -1, 15}));  // in front of the master, no input 1

TEST(VantorelPreset, ConvertToV2SelectsTheABGridAndShowsEveryBlock) {
  TVantorelPreset p(nullptr);
  int32_t changes = 0;
  p.Chain->OnChange = [&](TControlledParameter* sender) {
    EXPECT_EQ(sender, p.Chain);
    ++changes;
  };
  ASSERT_EQ(p.Chain->ActiveBlock, -1);
  p.ConvertToV2();
  EXPECT_EQ(p.Mode, 2);
  EXPECT_EQ(p.Chain->ActiveBlock, BlockOf(p, 7));
  for (const TLUTEffectBlock& b : p.Chain->Blocks) EXPECT_EQ(b.Hidden + b.HiddenInV1, 0) << b.Name;
  EXPECT_EQ(changes, 1);
  // The graph stays the user's: Rebuild only binds.
  p.Chain->Blocks[static_cast<size_t>(BlockOf(p, 15))].SetInput(1, 0);
  p.Rebuild();
  EXPECT_EQ(Block(p, 15).Input1, 0);
  // An active block the user chose stays.
  p.Chain->ActiveBlock = BlockOf(p, 13);
  p.ConvertToV2();
  EXPECT_EQ(p.Chain->ActiveBlock, BlockOf(p, 13));
}

TEST(VantorelPreset, BindUnitsOnAChainWithoutAMaskLeavesMaskNil) {
  TVantorelPreset p(nullptr);
  p.Chain->DeleteEffect(BlockOf(p, 17));
  p.BindUnits();
  EXPECT_EQ(p.Mask, nullptr);
  EXPECT_EQ(p.Master, p.Chain->FindUnitOfType(15));
  EXPECT_EQ(p.ExternalLUT, p.Chain->FindUnitOfType(16));
}

// A fixed pipeline made again over a preset that holds its parameters keeps
// those objects (and whatever is bound to them) with their values.
TEST(VantorelPreset, CreateV1PresetKeepsTheParametersItHolds) {
  TVantorelPreset p(nullptr);
  TControlledParameterInteger* position = p.ExternalLUTPosition;
  position->SetValue(2);
  p.CurvesEnabled->SetValue(1);
  p.ConvertToV2();
  p.CreateV1Preset();
  EXPECT_EQ(p.Mode, 1);
  EXPECT_EQ(p.ExternalLUTPosition, position);
  EXPECT_EQ(position->Value, 2);
  EXPECT_EQ(p.Count(), 7);
  EXPECT_EQ(p.Chain->BlockCount(), 18);
  EXPECT_EQ(Block(p, 7).Input1, BlockOf(p, 16));
  // "CurvesEnabled" reaches the model curves when the chain is wired.
  EXPECT_EQ(p.ModelCurves->Enabled->Value, 1);
}

// The whole wiring for every place of the external LUT and every mask
// destination (and values outside both lists), with and without hiding,
// each wired over the one before it: the same blocks, links, flags and
// reports as when the wiring was one routine. The numbers were taken from
// that routine, one per place of the external LUT.
TEST(VantorelPreset, EveryWiringAsCaptured) {
  const std::vector<int32_t> positions = {0, 1, 2, 3, 4, 5, 9};
  const std::vector<uint64_t> want = {
      816782538635393335ull, 3209897144532142723ull, 16016354567560296667ull, 13095680837215028451ull,
      13095680837215028451ull, 18419715487800294553ull, 13095680837215028451ull,
  };
  std::vector<uint64_t> got;
  for (const int32_t position : positions) {
    ReportRecorder reports;
    TVantorelPreset p(nullptr);
    std::string all;
    for (int32_t destination = -1; destination <= 9; ++destination)
      for (const bool hide : {false, true}) {
        p.ExternalLUTPosition->SetValue(position);
        p.MaskDestination->SetValue(destination);
        p.CurvesEnabled->SetValue(destination % 2);
        p.ConfigureEffectChain(hide);
        for (const TLUTEffectBlock& b : p.Chain->Blocks)
          for (const int32_t x : {int32_t(b.EffectType), b.InputCount, b.Input1, b.Input2, b.Input3,
                                  int32_t(b.Hidden), int32_t(b.HiddenInV1), b.HeightInRows, int32_t(b.CacheValid)})
            all += std::to_string(x) + ",";
        all += "|" + std::to_string(p.Chain->OutputBlockIndex) + std::to_string(p.ModelCurves->Enabled->Value);
      }
    for (const std::string& t : reports.Texts()) all += t;
    uint64_t h = 14695981039346656037ull;
    for (const char c : all) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    got.push_back(h);
  }
  std::string listed;
  for (const uint64_t x : got) listed += std::to_string(x) + "ull, ";
  EXPECT_EQ(got, want) << listed;
}
