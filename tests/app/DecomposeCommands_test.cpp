// The external LUT's decomposition commands on a started window.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "app/MainFormTestSupport.h"
#include "app/document/DocumentLut.h"
#include "app/commands/DecomposeCommands.h"
#include "colour/ColorMatrices.h"
#include "colour/LogGamma.h"
#include "lut/LUTComparison.h"
#include "lut/Lib3DLUT.h"
#include "matching/LutDecomposition.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"

using namespace vantorel::test;

namespace {

// Starts from the identity, so fn receives each node's own input colour and overwrites it in place
// with the output. The ASSERT leaves only this helper: after a failed SetSize the calling test
// runs on with an unfilled LUT.
void FillLut(T3DLut& lut, int32_t n, const std::function<void(float&, float&, float&)>& fn) {
  ASSERT_TRUE(lut.SetSize(n));
  lut.SetDefault();
  for (int32_t i = 0; i < lut.NodeCount; ++i) fn(lut.R[i], lut.G[i], lut.B[i]);
}

// Returns the largest absolute difference in one channel between the LUT and an identity of the
// same size. The filter is asked about the node's input colour, not about what the LUT holds
// there. Without a filter all nodes count, and a filter that rejects every node gives 0.
double IdentityError(const T3DLut& lut, const std::function<bool(float, float, float)>& keep = {}) {
  T3DLut id;
  id.SetSize(lut.NumLevels);
  id.SetDefault();
  double worst = 0;
  for (int32_t i = 0; i < lut.NodeCount; ++i) {
    if (keep && !keep(id.R[i], id.G[i], id.B[i])) continue;
    worst = std::max({worst, std::fabs(double(lut.R[i]) - id.R[i]), std::fabs(double(lut.G[i]) - id.G[i]),
                      std::fabs(double(lut.B[i]) - id.B[i])});
  }
  return worst;
}

// The three curves keep 0 and 1 in place and rise throughout, so each can be inverted. At 0.5 red
// goes up to 0.6 and green down to 0.4; blue is S-shaped, with 0.25 going to 0.3 and 0.75 to 0.7.
float CurveR(float x) { return x + 0.1f * std::sin(float(std::numbers::pi) * x); }
float CurveG(float x) { return x - 0.1f * std::sin(float(std::numbers::pi) * x); }
float CurveB(float x) { return x + 0.05f * std::sin(2 * float(std::numbers::pi) * x); }

class DecomposeTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    form = StartedForm();
  }
  void TearDown() override {
    // The tests leave an edited preset behind, so the document is marked unchanged before the
    // window closes. The form is then destroyed while the base fixture still stands.
    form->Doc.DocumentUnchanged = true;
    form->close();
    form.reset();
    MainFormTest::TearDown();
  }
  // Writes the LUT straight into the preset instead of going through a command, so the undo list
  // gets no step from it and the tests can count the steps of the decomposition alone.
  void SetExternalLut(const std::function<void(float&, float&, float&)>& fn, int32_t position) {
    // Held until the function returns, so the table, its switch and position, the rebuild and the
    // invalidation all fall within one pause.
    const auto pause = form->Doc.PauseCalculator();
    T3DLut& ext = form->Doc.Preset->ExternalLUT->Lut;
    FillLut(ext, 33, fn);
    ext.Name = "Gentle";
    form->Doc.Preset->ExternalLUT->ExtLUTSwitch->SetBoolean(true);
    form->Doc.Preset->ExternalLUTPosition->SetValue(position);
    form->Doc.Preset->Rebuild();
    form->Doc.InvalidateLutStages(0);
  }
  // Needs a list with at least one step; a started window already has one.
  std::string LastCaption() const {
    const TUndoRedoList& list = *form->Doc.ActiveUndoList;
    return list.Caption(list.Count() - 1);
  }

  std::unique_ptr<TVantorelMainForm> form;
};

}  // namespace

TEST_F(DecomposeTest, AnEmptyExternalLutIsRefused) {
  Parts(*form).Decomposition()->ExtractCurvesFromExtLut(false);
  Parts(*form).Decomposition()->ExtractchannelmixerfromExtLUT1Click();
  Parts(*form).Decomposition()->ExtractRGBCurvesABgridfromExtLUT1Click();
  EXPECT_EQ(Shown("Can't extract RGB curves from 3DLUT because it's empty.").size(), 1u);
  EXPECT_EQ(Shown("Can not extract channel mixer matrix: External LUT is empty.").size(), 1u);
  EXPECT_EQ(Shown("Can't decompose 3DLUT because it's empty.").size(), 1u);
  // The one step is the window's own from its start; three refusals add nothing.
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), 1);
}

TEST_F(DecomposeTest, CurvesAfterWhiteBalanceAreRefusedAndNothingRecorded) {
  SetExternalLut([](float& r, float& g, float& b) { r = CurveR(r), g = CurveG(g), b = CurveB(b); },
                 ExtLutPosition::AfterWB);
  // Taken after the LUT is installed, so a difference later could only come from the refused
  // command.
  const std::string before = form->Doc.PresetSnapshot(true);
  Parts(*form).Decomposition()->ExtractCurvesFromExtLut(false);
  EXPECT_EQ(Shown("Before extracting curves from 3DLUT please set 3DLUT position to Input or Output.").size(), 1u);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), 1);
  EXPECT_EQ(form->Doc.PresetSnapshot(true), before);
}

TEST_F(DecomposeTest, CurvesComeOutAndTheTransformStays) {
  for (const int32_t position : {ExtLutPosition::Output, ExtLutPosition::Input}) {
    // Both positions share one window, so the second pass must not start with the curves the first
    // one extracted.
    Parts(*form).PresetSession()->ResetPreset(false);
    SetExternalLut([](float& r, float& g, float& b) { r = CurveR(r), g = CurveG(g), b = CurveB(b); }, position);
    const auto before = CompileDocumentLut(form->Doc, 33);
    ASSERT_TRUE(before);
    // Counted afresh in each pass, because the steps of the pass before may still be in the list.
    const int32_t steps = form->Doc.ActiveUndoList->Count();
    Parts(*form).Decomposition()->ExtractCurvesFromExtLut(false);
    // The LUT was made of channel curves alone, so once they are taken out less than one 8-bit
    // step may remain at any node. The comparison of the compiled LUTs below checks that the
    // curves went into the preset and were not just dropped.
    EXPECT_LT(IdentityError(form->Doc.Preset->ExternalLUT->Lut), 1.0 / 255) << position;
    const auto after = CompileDocumentLut(form->Doc, 33);
    ASSERT_TRUE(after);
    EXPECT_LT(MeanDeltaE94(*after, *before), 0.5) << position;
    EXPECT_EQ(form->Doc.Preset->ExternalLUT->Lut.Name, "Gentle*");
    EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
    EXPECT_EQ(LastCaption(), "Extract RGB curves from Ext. LUT");
    // A second run finds nearly straight curves and keeps one star.
    Parts(*form).Decomposition()->ExtractCurvesFromExtLut(false);
    EXPECT_EQ(form->Doc.Preset->ExternalLUT->Lut.Name, "Gentle*");
  }
}

TEST_F(DecomposeTest, ChannelMixerComesOutOfAMatrixLut) {
  // Rows sum to 1, applied in linear light.
  const TGammaProfileId id = form->Doc.ColorSpaceContext.GammaId;
  TMixerMatrix m{};
  m.m00 = 0.8, m.m01 = 0.15, m.m02 = 0.05;
  m.m10 = 0.1, m.m11 = 0.85, m.m12 = 0.05;
  m.m20 = 0.05, m.m21 = 0.15, m.m22 = 0.8;
  TMixerMatrix inverse;
  InvertMatrixTo(m, inverse);
  // All three linear values are read before the first channel is written, since r, g and b are
  // overwritten in place. With no negative weight and rows summing to 1, inputs from 0 to 1 stay
  // in that range and greys stay grey.
  auto mix = [id](const TMixerMatrix& k, float& r, float& g, float& b) {
    const double x = GammaToLinear(id, r), y = GammaToLinear(id, g), z = GammaToLinear(id, b);
    r = LinearToGamma(id, float(k.m00 * x + k.m01 * y + k.m02 * z));
    g = LinearToGamma(id, float(k.m10 * x + k.m11 * y + k.m12 * z));
    b = LinearToGamma(id, float(k.m20 * x + k.m21 * y + k.m22 * z));
  };
  SetExternalLut([&](float& r, float& g, float& b) { mix(m, r, g, b); }, ExtLutPosition::Output);
  Parts(*form).Decomposition()->ExtractchannelmixerfromExtLUT1Click();
  TMixerMatrix found;
  form->Doc.Preset->ChannelMixer->GetMatrix(found);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(found.At(r, c), m.At(r, c), 1e-3) << r << "," << c;
  // Keeps the nodes whose colour the matrix can produce from an input within 0 to 1. Linear red
  // (1, 0, 0) would need about 1.28 red and -0.15 green, so it is left out: the residual LUT
  // cannot be expected to be the identity there.
  const auto inGamut = [&](float r, float g, float b) {
    const double x = GammaToLinear(id, r), y = GammaToLinear(id, g), z = GammaToLinear(id, b);
    for (int row = 0; row < 3; ++row) {
      const double v = inverse.At(row, 0) * x + inverse.At(row, 1) * y + inverse.At(row, 2) * z;
      if (v < 0 || v > 1) return false;
    }
    return true;
  };
  EXPECT_LT(IdentityError(form->Doc.Preset->ExternalLUT->Lut, inGamut), 1.0 / 255);
  EXPECT_EQ(LastCaption(), "Extract channel mixer matrix from External LUT");
}

TEST_F(DecomposeTest, OptimizeWithoutSearchRecordsItsError) {
  T3DLut target;
  FillLut(target, 17, [](float& r, float&, float& b) {
    r = 0.9f * r + 0.05f;
    b = 0.85f * b + 0.1f;
  });
  // The callback reaches only R, G and B, so W is set here, to the same 1 for each node.
  std::fill_n(target.W.get(), target.NodeCount, 1.0f);
  const double error = Parts(*form).Decomposition()->OptimizeABApproximation(target, false);
  EXPECT_GE(error, 0.0);
  const std::string caption = LastCaption();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  ASSERT_EQ(caption.rfind("Optimize A/B approximation, AVG Delta: ", 0), 0u) << caption;
  const std::string number = caption.substr(std::string("Optimize A/B approximation, AVG Delta: ").size());
  // The point and three decimals make four characters: for "0.123" that is 5 - 1. Rounding to
  // three decimals moves the value by at most 0.0005, which the tolerance below just covers.
  ASSERT_EQ(number.size() - number.find('.'), 4u) << number;
  EXPECT_NEAR(std::stod(number), error, 0.0006);
}

TEST_F(DecomposeTest, OptimizeSearchesEveryModelAndShape) {
  T3DLut target;
  FillLut(target, 17, [](float& r, float& g, float& b) {
    r = 0.9f * r + 0.05f;
    g = 0.95f * g;
    b = 0.85f * b + 0.1f;
  });
  std::fill_n(target.W.get(), target.NodeCount, 1.0f);
  const int32_t model = form->Doc.Preset->WorkingColorModel->Value;
  const double plain = Parts(*form).Decomposition()->OptimizeABApproximation(target, false);
  // Puts the model back, so the search begins from the same one as the plain fit, whatever that
  // fit left selected.
  form->Doc.Preset->WorkingColorModel->SetValue(model);
  const double searched = Parts(*form).Decomposition()->OptimizeABApproximation(target, true);
  // The search tries the plain fit's settings too, apart from the twist.
  EXPECT_LE(searched, plain + 0.5);
  EXPECT_EQ(LastCaption().rfind("Optimize A/B approximation, AVG Delta: ", 0), 0u);
  EXPECT_TRUE(form->Doc.Preset->ABGrid->Enabled->GetBoolean());
}

TEST_F(DecomposeTest, CurvesAndGridComeOutTogether) {
  SetExternalLut(
      [](float& r, float& g, float& b) {
        r = CurveR(r);
        g = CurveG(g);
        // Here r has already been through its curve. Red 0.5 and blue 0 give r = 0.6, and blue
        // becomes CurveB(0.06), about 0.078. Curves per channel cannot express this dependence on
        // red, which leaves work for the grid.
        b = CurveB(0.9f * b + 0.1f * r);
      },
      ExtLutPosition::Output);
  Parts(*form).Decomposition()->ExtractRGBCurvesABgridfromExtLUT1Click();
  const TExternalLUT& ext = *form->Doc.Preset->ExternalLUT;
  EXPECT_EQ(ext.Lut.Name, "Curves from Ext. LUT");
  EXPECT_TRUE(ext.ExtLUTSwitch->GetBoolean());
  // The LUT was installed at Output, so the command itself must have moved it.
  EXPECT_EQ(form->Doc.Preset->ExternalLUTPosition->Value, ExtLutPosition::Input);
  EXPECT_TRUE(form->Doc.Preset->ABGrid->Enabled->GetBoolean());
  EXPECT_EQ(LastCaption(), "Extract RGB Curves and A/B grid from Ext. LUT");
  // The external LUT now holds the curves: off the grey axis it bends.
  EXPECT_GT(IdentityError(ext.Lut), 0.02);
}
