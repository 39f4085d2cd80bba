// "Match" of the chart panel on a started window, the profile LUT it
// installs as the external LUT, and the Curves page's "Grade".

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include <array>
#include <chrono>
#include <thread>
#include <cmath>
#include <string>
#include <vector>

#include "app/commands/UndoCommands.h"
#include "app/commands/ChartMatchCommands.h"
#include "app/commands/ChartCommands.h"
#include "ChartTestSupport.h"
#include "colour/ColorMatrices.h"
#include "lut/Lib3DLUT.h"
#include "platform/GuiCalls.h"
#include "matching/LutDecomposition.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"

using namespace vantorel::test;

namespace {

// A camera's view of a chart: white-balance gains after a matrix whose rows
// sum to 1.
constexpr std::array<double, 3> kGains{1.25, 1.0, 1.6};

TMixerMatrix MildRowSumOneMatrix() {
  TMixerMatrix M;
  M.m00 = 1.05, M.m01 = -0.04, M.m02 = -0.01;
  M.m10 = -0.03, M.m11 = 1.05, M.m12 = -0.02;
  M.m20 = 0.0, M.m21 = -0.05, M.m22 = 1.05;
  return M;
}

bool Inverse(const TMixerMatrix& m, double (&inv)[3][3]) {
  const double a = m.m00, b = m.m01, c = m.m02, d = m.m10, e = m.m11, f = m.m12, g = m.m20, h = m.m21, i = m.m22;
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  if (std::fabs(det) < 1e-12) return false;
  inv[0][0] = (e * i - f * h) / det, inv[0][1] = (c * h - b * i) / det, inv[0][2] = (b * f - c * e) / det;
  inv[1][0] = (f * g - d * i) / det, inv[1][1] = (a * i - c * g) / det, inv[1][2] = (c * d - a * f) / det;
  inv[2][0] = (d * h - e * g) / det, inv[2][1] = (b * g - a * h) / det, inv[2][2] = (a * e - b * d) / det;
  return true;
}

class ChartMatchTest : public ChartWindowTest {
protected:
  void SetMode(TChartMatchMode mode) { panel->ColorCheckerMatchingModeComboBox->setCurrentIndex(int(mode)); }
  // Greys exactly neutral, so that the gains alone make them right.
  void NeutralGreys() {
    for (size_t i = 18; i < 24; ++i)
      Parts(*form).ChartTable().Patches[i].LabA = Parts(*form).ChartTable().Patches[i].LabB = 0;
    if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->InitializeColorCheckerGrid();
  }
  // Sources for the references as the camera above sees them. Patches
  // the camera could not show (a channel at 0 or beyond 1) get the dot's
  // exclusion mark, which takes them out of every statistic.
  std::vector<TBGRAPixel128> CameraSources(const TMixerMatrix& M) {
    const TChartColourSpace& c = panel->Colour(DisplayColor().ChartWhitePoint, DisplayColor().ImageProfile);
    double inv[3][3];
    EXPECT_TRUE(Inverse(M, inv));
    std::vector<TBGRAPixel128> sources;
    T2DEnvelopeDots& l = panel->Lattice();
    int32_t index = 0, excluded = 0;
    for (const TBGRAPixel128& t : References()) {
      const double lin[3] = {c.Decode(t.R), c.Decode(t.G), c.Decode(t.B)};
      double x[3];
      for (int r = 0; r < 3; ++r) x[r] = inv[r][0] * lin[0] + inv[r][1] * lin[1] + inv[r][2] * lin[2];
      TBGRAPixel128 s{};
      float* out[3] = {&s.R, &s.G, &s.B};
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        const double v = x[k] / kGains[size_t(k)];
        inside = inside && v > 0.005 && v < 1.0;
        *out[k] = c.Encode(float(std::clamp(v, 0.0, 1.0)));
      }
      s.A = 1;
      if (!inside) {
        l.Dots[size_t(index % l.Cols)][size_t(index / l.Cols)].Mark = 1;
        ++excluded;
      }
      sources.push_back(s);
      ++index;
    }
    EXPECT_LE(excluded, 4) << "most patches take part";
    return sources;
  }
  std::vector<float> ExtNodes() const {
    const T3DLut& ext = form->Doc.Preset->ExternalLUT->Lut;
    std::vector<float> v;
    for (int32_t i = 0; i < ext.NodeCount; ++i) v.insert(v.end(), {ext.R[i], ext.G[i], ext.B[i]});
    return v;
  }
};

}  // namespace

TEST_F(ChartMatchTest, MatrixModePutsGainsTimesMatrixIntoTheChannelMixer) {
  StartChart();
  NeutralGreys();
  form->Doc.Preset->ChannelMixer->AutoGamma->SetValue(1);
  const TMixerMatrix M = MildRowSumOneMatrix();
  PaintPatches(CameraSources(M));
  SetMode(TChartMatchMode::Matrix);
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  form->ColorCheckerMatchGlyphSwitchClick(false, false, false);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  EXPECT_EQ(LastCaption(), "Match Color Chart with method Color matrix");
  const TMixerMatrix& got = panel->LastMatch.Matrix;
  TMixerMatrix inMixer;
  form->Doc.Preset->ChannelMixer->GetMatrix(inMixer);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const double expected = M.At(r, c) * kGains[size_t(c)];
      EXPECT_NEAR(got.At(r, c), expected, 1e-3) << r << c;
      // The mixer's dots hold it to their own resolution.
      EXPECT_NEAR(inMixer.At(r, c), expected, 0.02) << r << c;
    }
  EXPECT_TRUE(panel->ColorCheckerMatchGlyphSwitch->isEnabled());
  EXPECT_FALSE(form->Doc.LutCalculator->Paused());
}

TEST_F(ChartMatchTest, CancelOnClippedPatchesLeavesThePresetByteForByte) {
  StartChart();
  // An overexposed shot: the light half of the patches is white.
  std::vector<TBGRAPixel128> shot = References();
  for (size_t i = 0; i < shot.size(); i += 2) shot[i] = TBGRAPixel128{1, 1, 1, 1};
  PaintPatches(shot);
  for (const TChartMatchMode mode : {TChartMatchMode::Lut3D, TChartMatchMode::CurvesLut3D}) {
    SetMode(mode);
    const std::string before = form->Doc.PresetSnapshot(true);
    const int32_t steps = form->Doc.ActiveUndoList->Count();
    questions.clear();
    answer = false;
    form->ColorCheckerMatchGlyphSwitchClick(false, false, false);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].substr(0, 46), "Warning! Source image has clipped patches. It ");
    EXPECT_EQ(form->Doc.PresetSnapshot(true), before) << int(mode);
    EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
    EXPECT_TRUE(panel->ColorCheckerMatchGlyphSwitch->isEnabled());
    EXPECT_FALSE(form->Doc.LutCalculator->Paused());
  }
}

// With a log curve and the external LUT on at the input, the LUT modes ask
// first; Cancel there changes nothing either, the position included.
TEST_F(ChartMatchTest, CancelOnTheExternalLutWarningChangesNothing) {
  StartChart();
  PaintPatches(References());
  {
    const auto pause = form->Doc.PauseCalculator();
    form->Doc.Preset->LogDecoder->InputLog->SetValue(3);
    form->Doc.Preset->ExternalLUTPosition->SetValue(ExtLutPosition::Input);
    form->Doc.Preset->ExternalLUT->ExtLUTSwitch->SetBoolean(true);
    form->Doc.Preset->Rebuild();
  }
  SetMode(TChartMatchMode::Lut3D);
  const std::string before = form->Doc.PresetSnapshot(true);
  answer = false;
  form->ColorCheckerMatchGlyphSwitchClick(false, false, false);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].substr(0, 37), "Warning! Ext. LUT is already used. It");
  EXPECT_EQ(form->Doc.PresetSnapshot(true), before);
  EXPECT_EQ(form->Doc.Preset->ExternalLUTPosition->Value, ExtLutPosition::Input);
  EXPECT_FALSE(form->Doc.LutCalculator->Paused());
}

TEST_F(ChartMatchTest, ARefusedModeRecordsNothingAndLeavesMatchEnabled) {
  StartChart();
  // Every reference grey: the A/B fit finds no coloured pair.
  for (TTessellonPatch& p : Parts(*form).ChartTable().Patches) p.LabA = p.LabB = 0;
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->InitializeColorCheckerGrid();
  PaintPatches(References());
  SetMode(TChartMatchMode::AB);
  const std::string before = form->Doc.PresetSnapshot(true);
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  form->ColorCheckerMatchGlyphSwitchClick(false, false, false);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
  EXPECT_EQ(form->Doc.PresetSnapshot(true), before);
  EXPECT_FALSE(Shown("No color samples for matching.").empty());
  EXPECT_TRUE(panel->ColorCheckerMatchGlyphSwitch->isEnabled());
  EXPECT_FALSE(form->Doc.LutCalculator->Paused());
  // The calculator still answers requests.
  const uint64_t runs = form->Doc.LutCalculator->Calculations();
  form->Doc.UpdateImage(false, false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (form->Doc.LutCalculator->Calculations() == runs && std::chrono::steady_clock::now() < deadline) {
    RunPendingGuiCalls();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GT(form->Doc.LutCalculator->Calculations(), runs);
}

TEST_F(ChartMatchTest, ProfileLutEntersTheExternalLutAtOutputAndUndoRemovesIt) {
  StartChart();
  // A camera a little warm and flat: the sources differ from the references.
  std::vector<TBGRAPixel128> sources = References();
  for (TBGRAPixel128& s : sources) {
    s.R = 0.05f + 0.85f * s.R;
    s.G = 0.04f + 0.88f * s.G;
    s.B = 0.06f + 0.8f * s.B;
  }
  PaintPatches(sources);
  SetMode(TChartMatchMode::Lut3D);
  const auto published = form->Doc.CurrentLut();
  ASSERT_TRUE(published);
  const std::vector<float> publishedBefore(published->R.get(), published->R.get() + published->NodeCount);
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  const std::string before = form->Doc.PresetSnapshot(true);
  form->ColorCheckerMatchGlyphSwitchClick(true, false, false);  // Shift: no smoothing, quicker
  ASSERT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  EXPECT_EQ(LastCaption(), "Match Color Chart with method 3DLUT");
  const TExternalLUT& ext = *form->Doc.Preset->ExternalLUT;
  EXPECT_EQ(ext.Lut.Name, "Color chart matching 3DLUT");
  EXPECT_FALSE(T3DLut::IsEmpty(&ext.Lut));
  EXPECT_TRUE(form->Doc.Preset->ExternalLUT->ExtLUTSwitch->GetBoolean());
  EXPECT_EQ(form->Doc.Preset->ExternalLUTPosition->Value, ExtLutPosition::Output);
  EXPECT_TRUE(form->isEnabled());
  // The LUT the renderer held was not written.
  EXPECT_EQ(std::vector<float>(published->R.get(), published->R.get() + published->NodeCount), publishedBefore);
  // The profile carries a patch to its reference.
  const std::vector<TBGRAPixel128> refs = References();
  float r = sources[13].R, g = sources[13].G, b = sources[13].B;
  ext.Lut.ProcessColorTetrahedralSingle(r, g, b);
  EXPECT_NEAR(r, refs[13].R, 0.03);
  EXPECT_NEAR(g, refs[13].G, 0.03);
  EXPECT_NEAR(b, refs[13].B, 0.03);

  Parts(*form).UndoHistory()->MenuEditUndoClick();
  EXPECT_TRUE(T3DLut::IsEmpty(&form->Doc.Preset->ExternalLUT->Lut));
  EXPECT_EQ(form->Doc.PresetSnapshot(true), before);
}

TEST_F(ChartMatchTest, ARefusedProfileBuildInstallsNothing) {
  StartChart();  // every patch black
  SetMode(TChartMatchMode::Lut3D);
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  form->ColorCheckerMatchGlyphSwitchClick(false, false, false);
  EXPECT_EQ(Reported("All source data is zero. Can not continue."), 1);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
  EXPECT_TRUE(T3DLut::IsEmpty(&form->Doc.Preset->ExternalLUT->Lut));
  EXPECT_FALSE(form->Doc.Preset->ExternalLUT->ExtLUTSwitch->GetBoolean());
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(panel->ColorCheckerMatchGlyphSwitch->isEnabled());
}

TEST_F(ChartMatchTest, GradeWithoutAReferenceSaysSo) {
  StartChart();
  const std::string before = form->Doc.PresetSnapshot(true);
  Parts(*form).ChartMatch()->CurvesGradeGlyphSwitchClick();
  EXPECT_EQ(Shown("To copy grading curves from reference image, please load the reference image first.").size(), 1u);
  EXPECT_EQ(form->Doc.PresetSnapshot(true), before);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), 1);
}

TEST_F(ChartMatchTest, GradeTakesTheReferencesCurvesAndRecordsTheStep) {
  StartChart(64, 48);
  // A reference darker in red than the work image.
  TImage64Holder& ref = Parts(*form).ReferenceImage();
  TImage64::Realloc(ref.I, 64, 48);
  for (int64_t i = 0; i < ref.I.Size; ++i) {
    const uint16_t v = uint16_t(i * 65535 / (ref.I.Size - 1));
    ref.I.Data[i] = TRGBAPixel64{uint16_t(v / 2), v, v, 65535};
  }
  Parts(*form).ChartMatch()->CurvesGradeGlyphSwitchClick();
  EXPECT_EQ(LastCaption(), "RGB curves grade to reference");
  const TEnvelopeDots& red = *form->Doc.Preset->RGBCurves->Red->Dots;
  EXPECT_LT(red.GetValueS(12000), 0.7 * 24000);
}

// "Curves" bends the RGB curves through the grey patches and records its step.
TEST_F(ChartMatchTest, CurvesModeLinearisesThroughTheGreys) {
  StartChart();
  std::vector<TBGRAPixel128> shot = References();
  for (TBGRAPixel128& p : shot) p.G = std::pow(p.G, 1.3f);  // a green that sags in the mid-tones
  PaintPatches(shot);
  SetMode(TChartMatchMode::Curves);
  form->ColorCheckerMatchGlyphSwitchClick(false, false, false);
  EXPECT_EQ(LastCaption(), "Match Color Chart with method Curves");
  const TEnvelopeDots& green = *form->Doc.Preset->RGBCurves->Green->Dots;
  const TEnvelopeDots& red = *form->Doc.Preset->RGBCurves->Red->Dots;
  // Green is lifted in the middle, red is left near the diagonal.
  EXPECT_GT(green.GetValueS(8192), red.GetValueS(8192) + 1000);
  EXPECT_TRUE(form->Doc.Preset->RGBCurves->Enabled->GetBoolean());
}

// "Curves+Matrix": the curves of the greys are compiled into the external
// LUT at the input of the kept preset, then the matrix is fitted after it.
TEST_F(ChartMatchTest, CurvesAndMatrixKeepThePresetAndPutTheCurvesIntoTheInputLut) {
  StartChart();
  std::vector<TBGRAPixel128> shot = References();
  for (TBGRAPixel128& p : shot) p.G = std::pow(p.G, 1.3f);
  PaintPatches(shot);
  Parts(*form).PresetSession()->SetPresetName("Mine");
  const float tint = form->Doc.Preset->Basic->Tint->Value;
  SetMode(TChartMatchMode::CurvesMatrix);
  form->ColorCheckerMatchGlyphSwitchClick(false, false, false);
  EXPECT_EQ(LastCaption(), "Match Color Chart with method Curves+Matrix");
  const TExternalLUT& ext = *form->Doc.Preset->ExternalLUT;
  EXPECT_EQ(ext.Lut.Name, "Color chart linearization LUT");
  EXPECT_EQ(form->Doc.Preset->ExternalLUTPosition->Value, ExtLutPosition::Input);
  EXPECT_TRUE(ext.ExtLUTSwitch->GetBoolean());
  // The kept preset came back: its curves are untouched, its name stays.
  const TEnvelopeDots& green = *form->Doc.Preset->RGBCurves->Green->Dots;
  EXPECT_NEAR(green.GetValueS(8192), 16384, 200);
  EXPECT_EQ(form->Doc.PresetName, "Mine");
  EXPECT_FLOAT_EQ(form->Doc.Preset->Basic->Tint->Value, tint);
  EXPECT_TRUE(panel->ColorCheckerMatchGlyphSwitch->isEnabled());
  EXPECT_FALSE(form->Doc.LutCalculator->Paused());
}

// "Match" over the swatches: with too few of either kind the command says
// which side is short and changes nothing.
TEST_F(ChartMatchTest, SwatchesTooFewForPairsSayWhichSideIsShort) {
  StartChart();
  SelectType(TypeCount() - 1);  // "Color swatches"
  ASSERT_TRUE(panel->Swatches());
  struct TCase {
    int32_t Sources, Targets;
    const char* Message;
  };
  for (const TCase& c :
       {TCase{0, 0, "Not enough color pairs in the swatches panel. Please add more source and reference color pairs."},
        TCase{3, 1, "Not enough reference color in the swatches panel. Please add more reference colors."},
        TCase{1, 3, "Not enough source colors in the swatches panel. Please add more source colors."}}) {
    Parts(*form).AnalyzerHost().Clearcolorwatches1Click();
    for (int32_t i = 0; i < c.Sources; ++i)
      Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0x202020u * uint32_t(i + 1), false);
    for (int32_t i = 0; i < c.Targets; ++i)
      Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0x303030u * uint32_t(i + 1), true);
    const std::string before = form->Doc.PresetSnapshot(true);
    const int32_t steps = form->Doc.ActiveUndoList->Count();
    const size_t shown = Shown(c.Message).size();
    form->ColorCheckerMatchGlyphSwitchClick(false, false, false);
    EXPECT_EQ(Shown(c.Message).size(), shown + 1) << c.Message;
    EXPECT_EQ(form->Doc.PresetSnapshot(true), before) << c.Message;
    EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps) << c.Message;
    EXPECT_TRUE(panel->ColorCheckerMatchGlyphSwitch->isEnabled());
    EXPECT_FALSE(form->Doc.LutCalculator->Paused());
  }
}
