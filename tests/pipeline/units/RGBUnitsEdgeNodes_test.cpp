// Black, grey, negative and above-1 nodes through every RGB-domain unit in
// each of its modes: the results stay finite.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_Clipping.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_LogEncoder.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"
#include "pipeline/units/UnitTestSupport.h"

using namespace vantorel::test;

namespace {

// Holds a function that builds a unit rather than the unit itself, so a case can be copied into
// the parameter list and each test makes its own unit when it runs.
struct TEdgeCase {
  std::string Name;
  std::function<std::unique_ptr<TLUTProcessingUnit>()> Make;
};

// Keeps the end dots at (0, 0) and (16384, 32767) and bends the curve through one dot between
// them. Keep x strictly between 0 and 16384, or the three dots no longer run from left to right.
void BendCurve(TEnvelopeDots& curve, int32_t x, int32_t y) {
  curve.SetCount(3);
  curve.SetPoint(0, 0, 0);
  curve.SetPoint(1, x, y);
  curve.SetPoint(2, 16384, 32767);
}

// Builds 49 cases: 5 decoder, 4 encoder, 2 clipping, 6 mixer, 12 volume, 18 RGB curve and 2
// two-dimensional curve cases. The lambdas capture loop variables by value because they run long
// after the loops have ended. Names join the loop values without separators, which stays unique
// while each value after the first is a single digit.
std::vector<TEdgeCase> Cases() {
  std::vector<TEdgeCase> cases;
  for (int id : {0, 1, 11, 29, 32})
    cases.push_back({"LogDecoder" + std::to_string(id), [id] {
                       auto u = std::make_unique<TLogDecoderAdjustments>(nullptr, nullptr);
                       u->InputLog->SetValue(id);
                       u->MaxColor->SetValue(0x203040);
                       return std::unique_ptr<TLUTProcessingUnit>(std::move(u));
                     }});
  for (int id : {0, 1, 11, 29})
    cases.push_back({"LogEncoder" + std::to_string(id), [id] {
                       auto u = std::make_unique<TLogEncoderAdjustments>(nullptr, nullptr);
                       u->OutputLog->SetValue(id);
                       return std::unique_ptr<TLUTProcessingUnit>(std::move(u));
                     }});
  // The name uses int(whites), so only whole values give distinct names: a further value of 0.5f
  // would also become "Clipping0", and the test framework rejects duplicate names.
  for (float whites : {1.0f, 0.0f})
    cases.push_back({"Clipping" + std::to_string(int(whites)), [whites] {
                       auto u = std::make_unique<TClippingAdjustments>(nullptr, nullptr);
                       u->HighlightRecovery->SetValue(whites);
                       u->ColorRecovery->SetValue(0.5f);
                       return std::unique_ptr<TLUTProcessingUnit>(std::move(u));
                     }});
  for (int luma = 0; luma <= 2; ++luma)
    for (int autoGamma : {0, 1})
      cases.push_back({"ChannelMixer" + std::to_string(luma) + std::to_string(autoGamma), [luma, autoGamma] {
                         auto u = std::make_unique<TChannelMixerAdjustments>(nullptr, nullptr);
                         u->Enabled->SetValue(1);
                         u->LumaMode->SetValue(luma);
                         u->AutoGamma->SetValue(autoGamma);
                         u->ClipProtect->SetValue(1);
                         u->NegativeMasking->SetValue(1);
                         u->SaturationLimit->SetValue(0.5f);
                         u->ChannelMixerGrid->Lattice->Dots[1][0].X = -1300;
                         // This brightness is positive in luma mode 1 and negative in modes 0 and
                         // 2, while the dot in column 2 stays at 90. Modes 0 and 2 therefore meet
                         // brightness of both signs on one lattice.
                         u->ChannelMixerGrid->Lattice->Dots[0][0].Z = luma == 1 ? 40 : -60;
                         u->ChannelMixerGrid->Lattice->Dots[2][0].Z = 90;
                         return std::unique_ptr<TLUTProcessingUnit>(std::move(u));
                       }});
  for (int mode = 0; mode <= 3; ++mode)
    for (int luma = 0; luma <= 2; ++luma)
      cases.push_back({"Volume" + std::to_string(mode) + std::to_string(luma), [mode, luma] {
                         auto u = std::make_unique<TVolumeAdjustments>(nullptr, nullptr);
                         u->Enabled->SetValue(1);
                         u->Mode->SetValue(mode);
                         u->LumaMode->SetValue(luma);
                         u->Limit->SetValue(0.2f);
                         u->ClipToWhite = 1;
                         T2DEnvelopeDots& grid = *u->VolumeGrid->Lattice;
                         // Set the column count before editing dots: the lines below index columns
                         // 0 and 1, so both have to exist by then.
                         grid.SetNumberOfDotsCol(2);
                         grid.Dots[0][0].X = 700;
                         grid.Dots[0][0].Z = 100;
                         // Column 1 moves along Y with negative brightness where column 0 moves
                         // along X with positive brightness, so the two edits cannot be mistaken
                         // for one uniform shift.
                         grid.Dots[1][0].Y = -800;
                         grid.Dots[1][0].Z = -100;
                         return std::unique_ptr<TLUTProcessingUnit>(std::move(u));
                       }});
  for (int mode = 0; mode <= 8; ++mode)
    for (int master : {0, 1})
      cases.push_back({"RGBCurves" + std::to_string(mode) + std::to_string(master), [mode, master] {
                         auto u = std::make_unique<TRGBCurvesAdjustments>(nullptr, nullptr);
                         u->Enabled->SetValue(1);
                         u->CurveMode->SetValue(mode);
                         u->MasterEnabled->SetValue(master);
                         // The complement of MasterEnabled, so the two pairs run are enabled 1
                         // with before 0, and enabled 0 with before 1.
                         u->MasterBefore->SetValue(1 - master);
                         u->RGBEnabled->SetValue(1);
                         u->HueRotation->SetValue(0.7f);
                         u->RGBGamutExtension->SetValue(0.8f);
                         // A straight line between the end dots passes through about 16000 at x =
                         // 8000. Master at 21000 therefore bows upwards and Red at 12000 bows
                         // downwards.
                         BendCurve(*u->Master->Dots, 8000, 21000);
                         BendCurve(*u->Red->Dots, 8000, 12000);
                         u->Gamma->Point.X = 50;
                         u->Gain->Point.Brightness = -40;
                         return std::unique_ptr<TLUTProcessingUnit>(std::move(u));
                       }});
  for (int proportional : {0, 1})
    cases.push_back({"Curves2D" + std::to_string(proportional), [proportional] {
                       auto u = std::make_unique<T2DCurvesAdjustments>(nullptr, nullptr);
                       u->Enabled->SetValue(1);
                       u->RBEnabled->SetValue(1);
                       u->RGEnabled->SetValue(1);
                       u->GBEnabled->SetValue(1);
                       u->Proportional->SetValue(proportional);
                       for (TControlledParameterGrid* p : {u->RB, u->RG, u->GB}) {
                         TDotPoint& d = p->Lattice->Dots[2][2];
                         // X is an offset from the dot's resting place, while Z below is an
                         // absolute brightness.
                         d.X += 80;
                         d.Z = -90;
                         d.Pinned = 1;
                         // Runs after the dot is moved and pinned, so the interpolation works from
                         // the edited lattice. Called earlier, it would see the dot's old
                         // position.
                         p->Lattice->InterpolateUntouchedDots();
                       }
                       return std::unique_ptr<TLUTProcessingUnit>(std::move(u));
                     }});
  return cases;
}

class RGBUnitEdgeNodes : public ::testing::TestWithParam<TEdgeCase> {};

TEST_P(RGBUnitEdgeNodes, GiveFiniteResults) {
  // One unit serves both colour spaces, so whatever it keeps from the first pass is still there in
  // the second.
  std::unique_ptr<TLUTProcessingUnit> unit = GetParam().Make();
  for (TLutColorSpace tag : {lcsProfileRGB, lcsLinearRGB}) {
    T3DLut in, out;
    MakeEdgeLut(in, 5);
    // Changes only the tag and converts nothing, so the same node values are read first as profile
    // RGB and then as linear RGB. It has to follow MakeEdgeLut, which resets the LUT. Of the 125
    // nodes the first 10 are the edge nodes and the rest stay identity.
    in.ColorSpace = tag;
    in.GainR = in.GainG = in.GainB = 1.2f;
    ASSERT_TRUE(out.SetSize(5));
    const TColorModelPreferences prefs = DefaultPrefs();
    // The unit is called directly instead of through RunAsChain, so it runs even when IsActive is
    // false and its input is not converted to its ColorModel. Units of kind pkProcess2i also fill
    // two intermediate LUTs. Those are checked as well, since a later step could hide a bad value
    // from the final output.
    if (unit->ProcessingKind == pkProcess2i) {
      T3DLut stage1, stage2;
      ASSERT_TRUE(stage1.SetSize(5));
      ASSERT_TRUE(stage2.SetSize(5));
      unit->Process2i(&in, &stage1, &stage2, &out, &prefs);
      EXPECT_TRUE(AllFinite(stage1));
      EXPECT_TRUE(AllFinite(stage2));
    } else {
      unit->Process(&in, &out, &prefs);
    }
    EXPECT_TRUE(AllFinite(out)) << int(tag);
  }
}

// Names go to the test framework unchanged, so those made in Cases may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Units, RGBUnitEdgeNodes, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
