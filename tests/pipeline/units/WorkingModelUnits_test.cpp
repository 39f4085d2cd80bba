// What the six working-model and tone units share: the factory makes them,
// the chain runs them, any input gives finite nodes, the output may be the
// input, and the node loops give the same bits on one thread or eight.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/LUTEffectChain.h"
#include "pipeline/LUTEffectFactory.h"
#include "pipeline/ParamsTestSupport.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_FilmCurve.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"
#include "pipeline/units/LUTProcessing_RGBContrast.h"
#include "pipeline/units/UnitTestSupport.h"
#include "platform/PlatformMessages.h"
#include "support/LutNodeCompare.h"

using vantorel::test::AllFinite;
using vantorel::test::MakeIdentity;
using vantorel::test::MaxNodeDiff;
using vantorel::test::NodesLut;
using vantorel::test::ReportRecorder;

using vantorel::test::DefaultPrefs;

namespace {

// Moves every dot of a lattice by a pattern that bends the plane (no two
// neighbours move alike) and gives it brightness.
void Bend(T2DEnvelopeDots& L, int32_t k) {
  for (int32_t c = 0; c < L.Cols; ++c)
    for (int32_t r = 0; r < L.Rows; ++r) {
      TDotPoint& d = L.Dots[static_cast<size_t>(c)][static_cast<size_t>(r)];
      // Column and row are never negative, so each remainder runs from 0 up and the subtraction
      // centres it on zero. With k = 1 the ranges are ±20 for X, ±24 for Y and ±100 for Z. The dot
      // at column 1, row 2 has 13 % 5 - 2 = 1, so X grows by 10, Y by 16, and Z becomes 25. X and
      // Y are offsets, but Z replaces the old value.
      d.X += k * ((c * 7 + r * 3) % 5 - 2) * 10;
      d.Y += k * ((c * 2 + r * 5) % 7 - 3) * 8;
      d.Z = k * ((c + 2 * r) % 9 - 4) * 25;
      // Selects one dot in three along each row and column, so lattices hold both selected and
      // unselected dots. The edit position set below, column 3 and row 5, gives 8 % 3 = 2 and is
      // thus not selected.
      d.Selected = (c + r) % 3 == 0;
    }
  L.EditCol = 3;
  L.EditRow = 5;
}

// The three dots sit at the start, middle and end of the 0 to 16384 range. Unlike the X positions,
// the heights need not rise, and several callers pass curves that fall and climb again.
void BendCurve(TControlledParameterCurve& c, int32_t Y0, int32_t Ym, int32_t Y1) {
  c.Dots->SetCount(3);
  c.Dots->SetPoint(0, 0, Y0);
  c.Dots->SetPoint(1, 8192, Ym);
  c.Dots->SetPoint(2, 16384, Y1);
}

// Pairs a readable name, which may contain spaces and dots, with a function that builds a fresh
// unit. No test sees state left behind by another.
struct TSetting {
  std::string Name;
  std::function<std::unique_ptr<TLUTProcessingUnit>()> Make;
};

// Highlights and Shadows are bent by opposite factors, 1 and -1, so swapping or ignoring one of
// them alters the result.
std::unique_ptr<TLUTProcessingUnit> ABGrid(int mode, bool dbl, uint8_t step, float threshold) {
  auto u = std::make_unique<TABGridAdjustments>(nullptr, nullptr);
  u->Enabled->SetValue(1);
  u->LumaMode->SetValue(mode);
  u->Double->SetValue(dbl ? 1 : 0);
  u->HSThreshold->SetValue(threshold);
  u->Brightness->SetValue(0.3f);
  u->UseBrightness = 1;
  u->PreviewStep = step;
  Bend(*u->Highlights->Lattice, 1);
  Bend(*u->Shadows->Lattice, -1);
  // A plain pointer into a lattice that the same unit holds. It is valid only while that lattice
  // lives, so set it again if Highlights or its lattice is ever replaced.
  u->PreviewLattice = u->Highlights->Lattice.get();
  return u;
}

std::unique_ptr<TLUTProcessingUnit> CLGrid(uint8_t step, float rotation, float axisScale) {
  auto u = std::make_unique<TCLGridAdjustments>(nullptr, nullptr);
  u->Enabled->SetValue(1);
  // A plain field, set by hand beside the Enabled parameter so that both agree.
  u->EnabledCopy = 1;
  u->GridRotation->SetValue(rotation);
  u->AxisScale = axisScale;
  u->PreviewStep = step;
  Bend(*u->AL->Lattice, 1);
  Bend(*u->BL->Lattice, 2);
  u->PreviewLattice = u->BL->Lattice.get();
  return u;
}

std::unique_ptr<TLUTProcessingUnit> ModelCurves(bool mark, int32_t bend) {
  auto u = std::make_unique<TModelCurvesAdjustments>(nullptr, nullptr);
  for (TControlledParameterInteger* s : {u->Enabled, u->LuminanceCurveEnabled, u->LumaSatCurveEnabled,
                                         u->SatLumaCurveEnabled, u->SaturationCurveEnabled})
    s->SetValue(1);
  BendCurve(*u->Luminance, 2000, 20000, 30000);
  BendCurve(*u->SatLuma, 30000, 8000, 20000);
  // The middle dot mirrors the first, so bend has to stay within 0 to 32767. A bend of 4000 gives
  // heights 4000, 28767, 16384, and 30000 gives 30000, 2767, 16384, which is the opposite swing.
  BendCurve(*u->LumaSat, bend, 32767 - bend, 16384);
  BendCurve(*u->Saturation, 0, 25000, 32767);
  u->PreviewMark = mark ? 1 : 0;
  u->PreviewLightness = 35;
  return u;
}

// Takes a pointer to member, so one helper can set any parameter of any unit type. P is deduced
// and has to be a pointer or pointer-like type with SetValue. All other parameters keep their
// defaults.
template <class T, class P>
std::unique_ptr<TLUTProcessingUnit> OneValue(P T::*param, float v) {
  auto u = std::make_unique<T>(nullptr, nullptr);
  (u.get()->*param)->SetValue(v);
  return u;
}

// Every unit in several settings, each active and away from neutral.
std::vector<TSetting> Settings() {
  // Gives 31 settings. A new one has to be active and has to move some node of a 17-level identity
  // by more than 1e-3, as the tests below check both.
  std::vector<TSetting> s;
  for (int mode = 0; mode <= 3; ++mode)
    for (bool dbl : {false, true})
      s.push_back(
          {"ABGrid mode " + std::to_string(mode) + (dbl ? " double" : ""), [=] { return ABGrid(mode, dbl, 0, 0.7f); }});
  // std::to_string promotes the uint8_t to int, so the name shows "14" and not a character.
  for (uint8_t step : {uint8_t(2), uint8_t(5), uint8_t(14)})
    for (bool dbl : {false, true})
      s.push_back({"ABGrid preview " + std::to_string(step) + (dbl ? " double" : ""),
                   [=] { return ABGrid(0, dbl, step, 0.0f); }});
  s.push_back({"ABGrid threshold 1", [] { return ABGrid(1, false, 0, 1.0f); }});
  for (uint8_t step : {uint8_t(0), uint8_t(3), uint8_t(4), uint8_t(6), uint8_t(7)})
    s.push_back({"CLGrid step " + std::to_string(step), [=] { return CLGrid(step, 0.8f, 1.0f); }});
  s.push_back({"CLGrid turned and scaled", [] { return CLGrid(0, 0.1f, 0.7071f); }});
  s.push_back({"ModelCurves", [] { return ModelCurves(false, 4000); }});
  s.push_back({"ModelCurves bend up", [] { return ModelCurves(false, 30000); }});
  s.push_back({"ModelCurves mark", [] { return ModelCurves(true, 4000); }});
  // The value prints with six decimals, so the raw name is "ModelSaturation 0.000000". The name
  // generator of the suite later replaces the space and the dot.
  for (float v : {0.0f, 1.0f})
    s.push_back({"ModelSaturation " + std::to_string(v),
                 [=] { return OneValue(&TModelSaturationAdjustments::Saturation, v); }});
  for (float v : {0.0f, 1.0f})
    s.push_back({"RGBContrast " + std::to_string(v), [=] {
                   auto u = OneValue(&TRGBContrastAdjustments::Contrast, v);
                   // OneValue returns the base type. The cast is valid because the call above
                   // built a TRGBContrastAdjustments.
                   static_cast<TRGBContrastAdjustments&>(*u).Pivot->SetValue(0.2f);
                   return u;
                 }});
  for (int curve = 1; curve <= 3; ++curve)
    s.push_back({"FilmCurve " + std::to_string(curve), [=] {
                   auto u = std::make_unique<TFilmCurveAdjustments>(nullptr, nullptr);
                   u->FilmCurve->SetValue(curve);
                   return std::unique_ptr<TLUTProcessingUnit>(std::move(u));
                 }});
  return s;
}

class WorkingModelUnit : public ::testing::TestWithParam<TSetting> {};

// Black, grey, white, negative and above-1 nodes all come out finite.
TEST_P(WorkingModelUnit, ExtremeNodesGiveFiniteOutput) {
  const TColorModelPreferences prefs = DefaultPrefs();
  std::unique_ptr<TLUTProcessingUnit> unit = GetParam().Make();
  // An inactive unit would make the checks below say little, so a setting that has slipped back to
  // neutral stops the test here.
  ASSERT_TRUE(unit->IsActive());
  // Both recorders have to exist before Process runs, since they must catch any message box or
  // report raised during it. Extreme input is expected to raise neither.
  ScopedRecordingSink boxes;
  ReportRecorder reports;
  T3DLut lut, out;
  // Eight nodes fill a 2-level LUT exactly. A ninth would trip the size check in NodesLut, so more
  // nodes need levels = 3.
  NodesLut(lut,
           {{0, 0, 0},
            {0.5f, 0.5f, 0.5f},
            {1, 1, 1},
            {-0.5f, -1, -0.2f},
            {1.5f, 2, 1.2f},
            {-0.1f, 0.5f, 1.4f},
            {3, 0, 0},
            {-2, -2, -2}},
           lcsProfileRGB);
  ASSERT_TRUE(out.SetSize(2));
  unit->Process(&lut, &out, &prefs);
  EXPECT_TRUE(AllFinite(out));
  EXPECT_EQ(boxes->Count(), 0u);
  EXPECT_EQ(reports.Count(), 0u);
}

// One thread, eight, or the output the input: the same bits, from input in
// profile RGB and, as the chain hands it, in the working model.
TEST_P(WorkingModelUnit, SameBitsInPlaceAndAcrossWorkers) {
  const TColorModelPreferences prefs = DefaultPrefs();
  std::unique_ptr<TLUTProcessingUnit> unit = GetParam().Make();
  for (TLutColorSpace space : {lcsProfileRGB, lcsCustom}) {
    SCOPED_TRACE(int(space));
    // The helper calls this three times. The first two calls share one input, so the second
    // converts a LUT already in the wanted space, and equal bits depend on that changing nothing.
    // The in-place copy is taken before any conversion and is converted with eight workers, so the
    // conversion too is compared across thread counts.
    vantorel::test::ExpectSameBitsInPlaceAndAcrossWorkers([&](T3DLut& In, T3DLut& Out) {
      ProcessColorModelConversion(&In, &In, space, &prefs);
      unit->Process(&In, &Out, &prefs);
    });
  }
  // And the setting does change something.
  T3DLut in, out;
  MakeIdentity(in, 17);
  ASSERT_TRUE(out.SetSize(17));
  unit->Process(&in, &out, &prefs);
  // Brings the output back to the space of the input before comparing. Otherwise a unit that
  // leaves its result in the working model would seem to change the nodes merely through the
  // different space.
  ProcessColorModelConversion(&out, &out, lcsProfileRGB, &prefs);
  EXPECT_GT(MaxNodeDiff(out, in), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Settings, WorkingModelUnit, ::testing::ValuesIn(Settings()), [](const auto& info) {
  std::string name;
  // Test names allow only letters, digits and underscores, so "ABGrid mode 0 double" becomes
  // "ABGrid_mode_0_double". Settings must still differ after this. The cast is needed because
  // std::isalnum is undefined for negative char values.
  for (char c : info.param.Name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

// Codes 7 to 12 make their own classes; in a chain, run solo at their
// defaults, each hands the identity on.
TEST(WorkingModelUnits, FactoryMakesTheUnitsAndTheChainRunsThem) {
  // Order matters: entry code - 7 belongs to each code, so 7 reads the first name and 12 the last.
  const char* classes[] = {"TABGridAdjustments",          "TCLGridAdjustments",      "TModelCurvesAdjustments",
                           "TModelSaturationAdjustments", "TRGBContrastAdjustments", "TFilmCurveAdjustments"};
  for (int32_t code = 7; code <= 12; ++code) {
    ReportRecorder reports;
    TLUTEffectChain chain(nullptr, nullptr);
    // The test owns this unit and never inserts it. It is declared after the chain it was given,
    // so it is destroyed first. The unit from InsertEffect below is a separate object that the
    // test does not delete.
    std::unique_ptr<TLUTProcessingUnit> made(CreateLUTEffect(code, &chain));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ClassName(), classes[code - 7]);
    EXPECT_EQ(made->EffectType, code);
    EXPECT_FALSE(made->IsActive()) << code;

    chain.InsertEffect(0, 0);
    TLUTProcessingUnit* unit = chain.InsertEffect(code, 999);
    ASSERT_NE(unit, nullptr);
    chain.SetLutSize(9);
    chain.SoloBlock = 1;
    T3DLut identity, result;
    MakeIdentity(identity, 9);
    chain.Process(result, nullptr);
    EXPECT_EQ(result.ColorSpace, lcsProfileRGB);
    // A small tolerance instead of equal bits, because colour conversions in floating point do not
    // return exact values.
    EXPECT_LT(MaxNodeDiff(result, identity), 2e-3) << code;
    EXPECT_EQ(reports.Count(), 0u) << code;
  }
}

// Switched on in a chain, the units change the LUT, and the chain's result
// is profile RGB again.
TEST(WorkingModelUnits, ActiveUnitsInAChainChangeTheResult) {
  TLUTEffectChain chain(nullptr, nullptr);
  chain.InsertEffect(0, 0);
  // The cast relies on code 10 making a TModelSaturationAdjustments, as the class list above has
  // it at index 3. A null result stays null through the cast, so the check below still works.
  auto* sat = static_cast<TModelSaturationAdjustments*>(chain.InsertEffect(10, 999));
  ASSERT_NE(sat, nullptr);
  chain.SetLutSize(9);
  T3DLut identity, result;
  MakeIdentity(identity, 9);
  sat->Saturation->SetValue(0);
  chain.Process(result, nullptr);
  EXPECT_EQ(result.ColorSpace, lcsProfileRGB);
  // Saturation 0 leaves greys: the three channels of every node agree
  // closely (the working model's grey axis is R = G = B).
  double spread = 0;
  // Comparing R with G and G with B is enough: if both differ by less than 1e-3, R and B differ by
  // less than 2e-3.
  for (int32_t i = 0; i < result.NodeCount; ++i)
    spread =
        std::max({spread, std::fabs(double(result.R[i]) - result.G[i]), std::fabs(double(result.G[i]) - result.B[i])});
  EXPECT_LT(spread, 1e-3);
  // The identity holds pure red (1, 0, 0), and any grey is at least 0.5 away from it in some
  // channel, so a desaturated result clears 0.1 easily.
  EXPECT_GT(MaxNodeDiff(result, identity), 0.1);
}

}  // namespace
