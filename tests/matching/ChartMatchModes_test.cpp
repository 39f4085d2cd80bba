/*
 * Checks chart matching from end to end against a document double that owns a real channel mixer,
 * curves and grid and logs its callbacks as strings. CameraPairs builds colour pairs from known
 * gains and a known matrix, a match runs on them, and the assertions compare the mixer, the curves
 * or the white-balance values with those inputs. The order of the logged calls counts as much as
 * the numbers, because it shows when controls are reset, when undo steps are taken and which stage
 * reports last. The log grows over successive matches on one document, so a test either starts
 * with a new document, clears the log or expects the joined list. Two further tests cover turning
 * a circular grid by hue curves and building the input-stage table.
 */
#include "matching/ChartMatchModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "ChartMatchTestPairs.h"
#include "MatchingTestSupport.h"
#include "base/ImageHolder.h"
#include "base/Rounding.h"
#include "pipeline/units/LUTProcessing_Basic.h"

using namespace vantorel::test;

namespace {

// The document as a test sees it: the real channel-mixer unit and curves,
// and every call of the window's side written down.
class FakeDocument : public TChartMatchDocument {
public:
  // Reset(2) leaves two points in each curve. Tests rely on that count: 2 means a refused match
  // left the curve alone, and 2 + 6 means six greys were added.
  FakeDocument() {
    Mixer.LumaMode->SetValue(1);
    for (auto& c : Curves) c.Reset(2);
    Grid.SetBounds(-1000, -1000, 1000, 1000);
    Grid.SetSize(32, 8);
  }
  TChannelMixerAdjustments& ChannelMixer() override { return Mixer; }
  // Set by a test to choose between gains kept in the mixer (false) and gains sent to the
  // white-balance controls (true).
  bool LogCurveSelected() override { return LogCurve; }
  // With no input table here, no external table and an identity WorkingToLinear, the pair values
  // are already linear. The fitted matrix can therefore be compared directly with the one that
  // built the pairs.
  const T3DLut* InputStageWithoutWhiteBalance() override { return nullptr; }
  const T3DLut* InputExternalLut(float& Blend) override {
    Blend = 1;
    return nullptr;
  }
  bool ChannelMixerAutoGamma() override { return false; }
  float ChannelMixerGamma() override { return 1.0f; }
  float WorkingToLinear(float V) override { return V; }
  // Counted apart from Calls, so that progress reports do not disturb the exact comparisons of the
  // call list.
  void MatchingProgress(int32_t) override { ++ProgressCalls; }
  void ResetWhiteBalanceSilently() override { Calls.push_back("reset wb"); }
  // The log gets only "wb"; the values go into fields that the next call overwrites. After a match
  // that sets the balance twice, WB holds the second set.
  void SetWhiteBalanceFromColor(bool Invert, bool SetExposure, float R, float G, float B, float Exposure) override {
    Calls.push_back("wb");
    WB = {R, G, B, Exposure};
    WBInvert = Invert;
    WBSetExposure = SetExposure;
  }
  void AddUndoStep(const std::string& Caption) override { Calls.push_back("undo " + Caption); }
  void ChannelMixerMatched() override { Calls.push_back("mixer"); }
  const T3DLut* StageLut(int32_t) override { return nullptr; }
  const TColorModelPreferences* ColorModelContext() override { return nullptr; }
  // Channels are numbered from 1 here, while the array starts at 0: channel 1 is Curves[0] and
  // channel 3 is Curves[2].
  TEnvelopeDots& RGBCurve(int32_t Channel) override { return Curves[size_t(Channel - 1)]; }
  void CurvesMatched() override { Calls.push_back("curves"); }
  // Each call lays the grid out afresh, so shifts from an earlier match do not add up.
  T2DEnvelopeDots* PrepareCircularABGrids() override {
    Grid.InitializeCircular(true);
    return &Grid;
  }
  TColorModelConverter WorkingModelForward() override { return nullptr; }
  void ABGridMatched() override { Calls.push_back("ab"); }
  // Logs before it runs the callback, so whatever the callback reports, such as "curves", comes
  // after this entry. The callback's result is passed on unchanged, refusals included.
  TChartMatchResult LinearizeIntoInputLut(const std::function<TChartMatchResult()>& Linearize) override {
    Calls.push_back("linearize into input lut");
    return Linearize();
  }
  // Reports success without reading the pairs; only the choice of CurvesFirst can be checked
  // through it.
  TChartMatchResult MakeMatchingLut(TColorPairs&, bool CurvesFirst) override {
    Calls.push_back(CurvesFirst ? "lut after curves" : "lut");
    return {true, {}};
  }

  TChannelMixerAdjustments Mixer{nullptr, nullptr};
  std::array<TEnvelopeDots, 3> Curves;
  T2DEnvelopeDots Grid;
  bool LogCurve = false;
  std::vector<std::string> Calls;
  std::array<float, 4> WB{};
  bool WBInvert = false, WBSetExposure = false;
  int64_t ProgressCalls = 0;
};

// The chart's colours as a camera with white-balance gains G and a colour
// matrix M (rows summing to 1) would show them: target = M x, source =
// x / G, the greys exactly neutral on the target side.
// Exposure scales the sources (an underexposed shot).
void CameraPairs(TColorPairs& pairs, const TMixerMatrix& M, double Exposure = 1) {
  // The division by the gains is what the match has to undo. Exposure scales the sources alone, so
  // a value other than 1 also scales the gains that would fit, by 1 / Exposure.
  std::vector<TBGRAPixel128> src, dst;
  for (const TBGRAPixel128& x : ColorChecker24()) {
    src.push_back(Rgb(Exposure * x.R / kSampleGains[0], Exposure * x.G / kSampleGains[1],
                      Exposure * x.B / kSampleGains[2]));
    // A matrix whose rows sum to 1 maps a grey onto itself, but only up to rounding. Copying the
    // greys keeps their three channels exactly equal.
    dst.push_back(x.R == x.G && x.G == x.B ? x : Apply(M, x));
  }
  FillList(pairs.Source, src);
  FillList(pairs.Target, dst);
  pairs.Neutral.assign(src.size(), false);
  // Entries 18 to 23 are the six greys of the chart list; the curves test walks the same range.
  for (size_t i = 18; i < 24; ++i) pairs.Neutral[i] = true;
}

// The matrix that takes a source straight to its target. Since x = G * source and target = M * x,
// column c of M is multiplied by gain c: a coefficient of 1.2 in a column with gain 2 becomes 2.4.
// The scaling goes by column, not by row, because the gains act on the source channels before M
// mixes them.
TMixerMatrix ProductWithGains(const TMixerMatrix& M) {
  TMixerMatrix P = M;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) P.At(r, c) = M.At(r, c) * kSampleGains[size_t(c)];
  return P;
}

// The direct call returns the unrounded matrix in details, which allows a tolerance of 1e-3, while
// the values read back from the mixer are held only to 0.02. The second run, through
// RunChartMatch, must then land on exactly the same mixer values.
TEST(ChartMatchModes, MatrixModePutsGainsTimesMatrixIntoTheMixer) {
  TColorPairs pairs;
  const TMixerMatrix M = SampleRowSumOneMatrix();
  CameraPairs(pairs, M);
  // Precondition: no coloured target looks neutral to the gain search.
  for (int i = 0; i < 18; ++i) ASSERT_GE(PixelSaturationF(pairs.Target.I.Data[i]), 0.12f) << i;
  FakeDocument doc;
  TColorPairsMatch details;
  const TChartMatchResult r =
      MatchColorPairs(pairs.Source.I, pairs.Target.I, false, false, true, doc, {}, &details);
  EXPECT_TRUE(r.Changed);
  EXPECT_EQ(r.Message, "");
  const TMixerMatrix expected = ProductWithGains(M);
  for (int rr = 0; rr < 3; ++rr)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(details.Matrix.At(rr, c), expected.At(rr, c), 1e-3) << rr << c;
  EXPECT_TRUE(details.GainsFound);
  EXPECT_TRUE(details.MatrixFitted);
  // The mixer's dots hold the same matrix to their own resolution.
  TMixerMatrix inMixer;
  doc.Mixer.GetMatrix(inMixer);
  for (int rr = 0; rr < 3; ++rr)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(inMixer.At(rr, c), expected.At(rr, c), 0.02) << rr << c;
  EXPECT_FLOAT_EQ(doc.Mixer.OffsetR->Value, 0.5f);
  // Without a log curve the gains live in the mixer: the white-balance
  // controls are only reset, and no intermediate undo step is recorded.
  EXPECT_EQ(doc.Calls, (std::vector<std::string>{"reset wb", "mixer"}));
  EXPECT_GT(doc.ProgressCalls, 0);

  // The same through the mode selector.
  FakeDocument again;
  const TChartMatchResult viaMode = RunChartMatch(TChartMatchMode::Matrix, pairs, again);
  EXPECT_TRUE(viaMode.Changed);
  TMixerMatrix viaModeMatrix;
  again.Mixer.GetMatrix(viaModeMatrix);
  // Steps through the coefficients from m00 onwards, which relies on the nine lying one after
  // another in TMixerMatrix. The comparison is exact, so both routes must compute the same thing
  // and the match must be repeatable.
  for (int k = 0; k < 9; ++k) EXPECT_EQ((&viaModeMatrix.m00)[k], (&inMixer.m00)[k]);
}

// Without the matrix fit the diagonal holds the gains and the other coefficients are 0, although
// the coloured targets did pass through a matrix.
TEST(ChartMatchModes, SkippedMatrixFitLeavesOnlyTheGainsInTheMixer) {
  TColorPairs pairs;
  CameraPairs(pairs, SampleRowSumOneMatrix());
  FakeDocument doc;
  TChartMatchOptions options;
  options.SkipMatrix = true;
  EXPECT_TRUE(RunChartMatch(TChartMatchMode::Matrix, pairs, doc, options).Changed);
  TMixerMatrix m;
  doc.Mixer.GetMatrix(m);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.At(r, c), r == c ? kSampleGains[size_t(c)] : 0.0, 0.02) << r << c;
}

// The greys alone determine the gains: they skip the matrix in CameraPairs, so target / source is
// exactly the gain of each channel. The mixer is read before and after and must not differ at all.
TEST(ChartMatchModes, WhiteBalanceModeSetsTheControlsAndNotTheMixer) {
  TColorPairs pairs;
  CameraPairs(pairs, SampleRowSumOneMatrix());
  FakeDocument doc;
  TMixerMatrix before;
  doc.Mixer.GetMatrix(before);
  const TChartMatchResult r = RunChartMatch(TChartMatchMode::WhiteBalance, pairs, doc);
  EXPECT_TRUE(r.Changed);
  // The reset has to come before the new values, or it would wipe them out; the undo step comes
  // last so that it records the balance already set.
  EXPECT_EQ(doc.Calls,
            (std::vector<std::string>{"reset wb", "wb", "undo Match Chart Step 1: White balance"}));
  EXPECT_TRUE(doc.WBInvert);
  EXPECT_FALSE(doc.WBSetExposure);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(doc.WB[size_t(c)], kSampleGains[size_t(c)], 1e-5) << c;
  TMixerMatrix after;
  doc.Mixer.GetMatrix(after);
  for (int k = 0; k < 9; ++k) EXPECT_EQ((&after.m00)[k], (&before.m00)[k]);
}

// With a log curve the white balance goes to the controls with the mean row
// sum as exposure, and the mixer keeps a matrix whose rows sum to 1.
TEST(ChartMatchModes, LogCurveSplitsGainsAndMatrix) {
  TColorPairs pairs;
  const TMixerMatrix M = SampleRowSumOneMatrix();
  CameraPairs(pairs, M);
  FakeDocument doc;
  doc.LogCurve = true;
  EXPECT_TRUE(RunChartMatch(TChartMatchMode::Matrix, pairs, doc).Changed);
  // The balance is set twice: once from the gains alone, and again after the matrix step. The
  // checks on doc.WB below see only the second set.
  EXPECT_EQ(doc.Calls, (std::vector<std::string>{"reset wb", "wb", "undo Match Chart Step 1: White balance",
                                                 "undo Match Chart Step 2: matrix without WB", "wb", "mixer"}));
  // The gains are split into a common factor and a colour part, so that WB[c] * WB[3] gives gain c
  // back. Gains of 2, 1 and 1.5, for instance, would give an exposure of 1.5 and colour factors of
  // 1.333, 0.667 and 1.
  const double mean = (kSampleGains[0] + kSampleGains[1] + kSampleGains[2]) / 3;
  EXPECT_NEAR(doc.WB[3], mean, 1e-4);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(doc.WB[size_t(c)], kSampleGains[size_t(c)] / mean, 1e-3) << c;
  TMixerMatrix m;
  doc.Mixer.GetMatrix(m);
  for (int r = 0; r < 3; ++r) {
    // Rows that sum to 1 leave greys unchanged, so the mixer does not apply the balance a second
    // time on top of the controls.
    EXPECT_NEAR(m.At(r, 0) + m.At(r, 1) + m.At(r, 2), 1.0, 0.01) << r;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.At(r, c), M.At(r, c), 0.02) << r << c;
  }
}

// A refused match changes nothing and says why: the command then records no
// undo step.
TEST(ChartMatchModes, RefusalsChangeNothingAndSayWhy) {
  // One document serves all the refusals, so each check for an empty log also covers the refused
  // matches before it.
  FakeDocument doc;
  TColorPairs empty;
  TChartMatchResult r = RunChartMatch(TChartMatchMode::Matrix, empty, doc);
  EXPECT_FALSE(r.Changed);
  EXPECT_EQ(r.Message, "No color samples for matching.");

  TColorPairs one;
  FillList(one.Source, {Rgb(0.4, 0.4, 0.4)});
  FillList(one.Target, {Rgb(0.5, 0.5, 0.5)});
  r = RunChartMatch(TChartMatchMode::OffsetsMatrix, one, doc);
  EXPECT_FALSE(r.Changed);
  EXPECT_EQ(r.Message, "Not enough color samples for matching.");
  EXPECT_TRUE(doc.Calls.empty());

  // Curves from a chart without neutral colours whose series does not rise.
  TColorPairs coloured;
  // Three pairs would be enough in number, but none is grey, and red falls from 0.2 to 0.05
  // between the first two. Neither the neutral path nor the rising-series path can accept them.
  FillList(coloured.Source, {Rgb(0.2, 0.05, 0.05), Rgb(0.05, 0.3, 0.05), Rgb(0.05, 0.05, 0.4)});
  FillList(coloured.Target, {Rgb(0.25, 0.05, 0.05), Rgb(0.05, 0.35, 0.05), Rgb(0.05, 0.05, 0.45)});
  r = RunChartMatch(TChartMatchMode::Curves, coloured, doc);
  EXPECT_FALSE(r.Changed);
  EXPECT_EQ(r.Message,
            "Error: less than 3 neutral colors were found and color series are not monotonous! Please check your "
            "reference values");
  for (const auto& c : doc.Curves) EXPECT_EQ(c.Count(), 2);
  EXPECT_TRUE(doc.Calls.empty());
}

TEST(ChartMatchModes, CurvesWithShiftAddRawPointsPerNeutralGroup) {
  TColorPairs pairs;
  CameraPairs(pairs, SampleRowSumOneMatrix(), 0.7);  // every grey source inside the curve's range
  FakeDocument doc;
  TChartMatchOptions options;
  options.RawCurves = true;
  EXPECT_TRUE(RunChartMatch(TChartMatchMode::Curves, pairs, doc, options).Changed);
  EXPECT_EQ(doc.Calls, std::vector<std::string>{"curves"});
  for (int c = 0; c < 3; ++c) {
    const TEnvelopeDots& curve = doc.Curves[size_t(c)];
    // The two end points plus one point per grey. The six greys must stay separate groups; if two
    // were averaged together the count would drop.
    ASSERT_EQ(curve.Count(), 2 + 6) << c;
    for (int i = 18; i < 24; ++i) {
      const TBGRAPixel128& s = pairs.Source.I.Data[i];
      const TBGRAPixel128& t = pairs.Target.I.Data[i];
      const float sc[3] = {s.R, s.G, s.B}, tc[3] = {t.R, t.G, t.B};
      // Curve X runs to 16384 and Y to 32768 for a colour value of 1, so source 0.25 with target
      // 0.5 gives the point (4096, 16384). The half-even rounding of the stored float must match
      // the one used when the points were added, since Y is compared exactly.
      const int32_t x = RoundHalfEven<int32_t>(double(sc[c]) * 16384);
      const int32_t k = curve.FindNearestPoint(x, 0);
      ASSERT_GE(k, 0) << c << " " << i;
      EXPECT_EQ(curve.Point(k).Y, RoundHalfEven<int32_t>(double(tc[c]) * 32768)) << c << " " << i;
    }
  }
}

TEST(ChartMatchModes, ModesHandedToTheDocumentAndUndoCaptions) {
  TColorPairs pairs;
  CameraPairs(pairs, SampleRowSumOneMatrix());
  FakeDocument doc;
  EXPECT_TRUE(RunChartMatch(TChartMatchMode::Lut3D, pairs, doc).Changed);
  EXPECT_TRUE(RunChartMatch(TChartMatchMode::CurvesLut3D, pairs, doc).Changed);
  EXPECT_EQ(doc.Calls, (std::vector<std::string>{"lut", "lut after curves"}));
  // Emptied because the indices below count from the first call of the next match.
  doc.Calls.clear();
  EXPECT_TRUE(RunChartMatch(TChartMatchMode::CurvesMatrix, pairs, doc).Changed);
  // Only the first two entries and the last are fixed: linearising comes first, with the curves
  // reported from inside it, and the mixer is reported at the end. What is logged between them is
  // left open.
  ASSERT_GE(doc.Calls.size(), 3u);
  EXPECT_EQ(doc.Calls[0], "linearize into input lut");
  EXPECT_EQ(doc.Calls[1], "curves");
  EXPECT_EQ(doc.Calls.back(), "mixer");

  const std::vector<std::pair<TChartMatchMode, std::string>> captions = {
      {TChartMatchMode::WhiteBalance, "White balance"}, {TChartMatchMode::Matrix, "Color matrix"},
      {TChartMatchMode::OffsetsMatrix, "Offsets+Matrix"}, {TChartMatchMode::Curves, "Curves"},
      {TChartMatchMode::CurvesMatrix, "Curves+Matrix"},  {TChartMatchMode::AB, "A/B"},
      {TChartMatchMode::Lut3D, "3DLUT"},                 {TChartMatchMode::CurvesLut3D, "Curves+3DLUT"}};
  for (const auto& [mode, name] : captions)
    EXPECT_EQ(ChartMatchUndoCaption(mode), "Match Color Chart with method " + name);
  // A value outside the eight listed modes yields an empty caption, not a prefix without a name.
  EXPECT_EQ(ChartMatchUndoCaption(static_cast<TChartMatchMode>(9)), "");
}

// Pairs whose source is black take no part: a black source paired with a
// wild target changes neither the gains nor the matrix.
TEST(ChartMatchModes, BlackSourcesTakeNoPart) {
  TColorPairs clean, dirty;
  const TMixerMatrix M = SampleRowSumOneMatrix();
  CameraPairs(clean, M);
  CameraPairs(dirty, M);
  dirty.Source.I.Data[5] = Rgb(0.001, 0.002, 0.004);
  dirty.Target.I.Data[5] = Rgb(0.9, 0.1, 0.5);
  // Both sets now share the same black source. In one the pair is excluded by weight 0; in the
  // other it keeps its weight and a wild target. Equal matrices therefore show that the blackness
  // alone excludes it.
  clean.Source.I.Data[5] = dirty.Source.I.Data[5];
  clean.Target.I.Data[5].A = 0;
  FakeDocument a, b;
  TColorPairsMatch da, db;
  MatchColorPairs(clean.Source.I, clean.Target.I, false, false, true, a, {}, &da);
  MatchColorPairs(dirty.Source.I, dirty.Target.I, false, false, true, b, {}, &db);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR((&db.Matrix.m00)[k], (&da.Matrix.m00)[k], 1e-9) << k;
}

TEST(ChartMatchModes, HueCurvesTurnTheSpokesOfACircularGrid) {
  THueCurves curves;
  // Hue wraps around, so the curves must join their last point to their first.
  for (TEnvelopeDots* c : {&curves.HueShift, &curves.Chroma, &curves.Lightness}) c->SetCyclic(true);
  curves.HueShift.Bipolar = 1;
  // The curve stores minus the shift: -1/8 turn stored turns the spokes by +1/8.
  const int32_t eighthTurn = -32768 / 8;
  // Four points a quarter turn apart on an X range of 16384, all with the same value, make each
  // curve constant, so every spoke should turn by the same angle.
  for (int32_t x : {0, 4096, 8192, 12288}) {
    curves.HueShift.AddPoint(x, eighthTurn, 100);
    curves.Chroma.AddPoint(x, 32768 / 8, 100);  // ratio 1
    curves.Lightness.AddPoint(x, 0, 100);
  }
  T2DEnvelopeDots grid;
  grid.SetBounds(-1000, -1000, 1000, 1000);
  grid.SetSize(16, 6);
  grid.InitializeCircular(true);
  // A copy, taken before the grid is changed; outer below is a reference to the live dot. Index 5
  // is the last of the six dots on the spoke.
  const TDotPoint outerBefore = grid.Dots[0][5];
  ASSERT_TRUE(ApplyHueCurvesToGrid(curves, grid));
  const TDotPoint& outer = grid.Dots[0][5];
  // Turned by the curve's value / 32768 x 2 pi, at the same radius.
  EXPECT_NEAR(std::atan2(double(outer.X), double(outer.Y)) - std::atan2(double(outerBefore.X), double(outerBefore.Y)),
              2 * std::numbers::pi / 8, 0.01);
  EXPECT_NEAR(std::hypot(outer.X, outer.Y), std::hypot(outerBefore.X, outerBefore.Y), 3);
  THueCurves empty;
  EXPECT_FALSE(ApplyHueCurvesToGrid(empty, grid));
}

// The input stage the fits linearise through ignores white balance and
// exposure, and leaves the unit's working values as they were.
TEST(MakeInputStageLut, IgnoresWhiteBalanceAndRestoresTheUnit) {
  // Two units that differ only in white balance, tint, exposure and offset must give tables equal
  // at each node, with no tolerance.
  TBasicAdjustments neutral(nullptr, nullptr), warm(nullptr, nullptr);
  warm.Temperature->SetValue(0.8f);
  warm.Tint->SetValue(0.3f);
  warm.Exposure->SetValue(0.7f);
  warm.OffsetR = 0.1f;
  warm.WhiteBalanceOff = 0;
  T3DLut a, b;
  ASSERT_TRUE(MakeInputStageLut(nullptr, neutral, nullptr, a));
  ASSERT_TRUE(MakeInputStageLut(nullptr, warm, nullptr, b));
  ASSERT_EQ(a.NumLevels, 33);
  ASSERT_EQ(b.NumLevels, 33);
  for (int32_t i = 0; i < a.NodeCount; ++i) {
    ASSERT_EQ(a.R[i], b.R[i]) << i;
    ASSERT_EQ(a.B[i], b.B[i]) << i;
  }
  // These working values must read as they did before the call, because the same unit is processed
  // again below with its own settings.
  EXPECT_EQ(warm.OffsetR, 0.1f);
  EXPECT_EQ(warm.WhiteBalanceOff, 0);
  EXPECT_EQ(warm.ExposureOff, 0);
  // The warm unit's own output does differ: the settings were really there.
  T3DLut identity, own;
  // An identity table with the same 33 levels as b, so that the nodes of own and b can be compared
  // index by index. Without this check the equality above would also hold if the settings had no
  // effect at all.
  identity.SetSize(33);
  identity.SetDefault();
  own.SetSize(33);
  warm.Process(&identity, &own, nullptr);
  double largest = 0;
  for (int32_t i = 0; i < own.NodeCount; ++i) largest = std::max(largest, double(std::fabs(own.R[i] - b.R[i])));
  EXPECT_GT(largest, 0.01);
}

}  // namespace
