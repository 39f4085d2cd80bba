#include "pipeline/units/LUTProcessing_Master.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "colour/ColorLab.h"
#include "colour/LibColorModels.h"
#include "lut/LUTSmoothing.h"
#include "pipeline/ParamsTestSupport.h"
#include "pipeline/units/UnitTestSupport.h"
#include "platform/PlatformMessages.h"
#include "support/LutNodeCompare.h"

using namespace vantorel::test;

namespace {

// A dry LUT that differs from the identity: a milder version of the same.
void MakeDry(T3DLut& Lut, int32_t N) {
  MakeIdentity(Lut, N);
  for (int32_t i = 0; i < Lut.NodeCount; ++i) {
    Lut.R[i] = 0.9f * Lut.R[i] + 0.05f;
    Lut.G[i] = 0.85f * Lut.G[i] + 0.1f * Lut.B[i];
  }
}

struct TMaster {
  TMasterAdjustments unit{nullptr, nullptr};
  TColorModelPreferences prefs = DefaultPrefs();
  TMaster() { unit.MasterSwitch->SetBoolean(true); }
  void Run(T3DLut& Wet, T3DLut* Dry, T3DLut& Out) {
    Out.SetSizeIfDifferent(Wet.NumLevels);
    unit.ProcessCombine(&Wet, Dry, &Out, &prefs);
  }
};

float Chroma(TColorModelConverter Forward, float r, float g, float b) {
  float l, x, y;
  Forward(l, x, y, r, g, b);
  return std::sqrt(x * x + y * y);
}

}  // namespace

TEST(MasterUnit, DefaultsGiveAnExactCopyOfTheWetLut) {
  ReportRecorder reports;
  TMaster m;
  EXPECT_TRUE(m.unit.IsActive());
  T3DLut wet, dry, out;
  BentIdentity(wet, 9);
  MakeDry(dry, 9);
  m.Run(wet, &dry, out);
  EXPECT_TRUE(SameNodes(wet, out));  // out-of-range nodes too: nothing is clamped
  m.Run(wet, nullptr, out);
  EXPECT_TRUE(SameNodes(wet, out));
  EXPECT_EQ(m.unit.ProcessCalls.load(), 2u);
  EXPECT_EQ(reports.Count(), 0u);
}

// Blend 0.5 is opacity 0: the dry colour (the identity without a dry LUT),
// clamped to 0..1, whatever the other settings.
TEST(MasterUnit, BlendHalfGivesTheDryColourClamped) {
  for (int32_t mode : {bmNormal, bmScreen, bmSoftLight}) {
    TMaster m;
    m.unit.Blend->SetValue(0.5f);
    m.unit.BlendingMode->SetValue(mode);
    m.unit.Saturation->SetValue(0.9f);
    T3DLut wet, dry, identity, out;
    BentIdentity(wet, 5);
    MakeDry(dry, 5);
    dry.R[3] = 1.7f;
    dry.B[4] = -0.4f;
    MakeIdentity(identity, 5);
    m.Run(wet, &dry, out);
    for (int32_t i = 0; i < out.NodeCount; ++i) {
      EXPECT_FLOAT_EQ(out.R[i], std::clamp(dry.R[i], 0.0f, 1.0f)) << mode << " node " << i;
      EXPECT_FLOAT_EQ(out.G[i], std::clamp(dry.G[i], 0.0f, 1.0f)) << mode << " node " << i;
      EXPECT_FLOAT_EQ(out.B[i], std::clamp(dry.B[i], 0.0f, 1.0f)) << mode << " node " << i;
    }
    m.Run(wet, nullptr, out);
    EXPECT_LT(MaxNodeDiff(out, identity), 1e-6) << mode;
  }
}

// Luminance 0.5 (kL = 0): the lightness of the dry colour, the hue plane
// coordinates of the wet one; in each of the four mix models.
TEST(MasterUnit, LuminanceHalfKeepsDryLightnessWithWetHueAndSaturation) {
  const struct {
    int32_t Model;
    TColorModelConverter Forward;
    double Tolerance;  // in the model's own units
  } models[] = {{0, RGBToLab, 0.05}, {1, RGBToSXYe, 0.05}, {3, RGBToYUV, 0.01}};
  for (const auto& row : models) {
    TMaster m;
    m.unit.Luminance->SetValue(0.5f);
    m.unit.MixModel->SetValue(row.Model);
    // Moderate colours, so that the mixed colour stays inside the RGB cube.
    T3DLut wet, dry, out;
    NodesLut(wet, {{0.55f, 0.45f, 0.35f}, {0.4f, 0.5f, 0.45f}, {0.3f, 0.35f, 0.5f}}, lcsProfileRGB);
    NodesLut(dry, {{0.45f, 0.45f, 0.45f}, {0.55f, 0.5f, 0.5f}, {0.4f, 0.42f, 0.45f}}, lcsProfileRGB);
    for (int32_t i = 3; i < 8; ++i) SetNode(dry, i, 0.5f, 0.5f, 0.5f), SetNode(wet, i, 0.5f, 0.5f, 0.5f);
    m.Run(wet, &dry, out);
    for (int32_t i = 0; i < 3; ++i) {
      float Lo, xo, yo, Ld, xd, yd, Lw, xw, yw;
      row.Forward(Lo, xo, yo, out.R[i], out.G[i], out.B[i]);
      row.Forward(Ld, xd, yd, dry.R[i], dry.G[i], dry.B[i]);
      row.Forward(Lw, xw, yw, wet.R[i], wet.G[i], wet.B[i]);
      EXPECT_NEAR(Lo, Ld, row.Tolerance) << "model " << row.Model << " node " << i;
      EXPECT_NEAR(xo, xw, row.Tolerance) << "model " << row.Model << " node " << i;
      EXPECT_NEAR(yo, yw, row.Tolerance) << "model " << row.Model << " node " << i;
      EXPECT_GT(std::fabs(Lw - Ld), 10 * row.Tolerance) << "the case must tell the lightnesses apart";
    }
  }
}

// "Less Sat" with kS = 1 never gives more chroma than the dry colour.
TEST(MasterUnit, LessSatNeverExceedsDryChroma) {
  for (int32_t model : {0, 1, 3}) {
    const TColorModelConverter forward = model == 1 ? RGBToSXYe : model == 3 ? RGBToYUV : RGBToLab;
    T3DLut wet, dry, out;
    MakeIdentity(wet, 7);
    MakeIdentity(dry, 7);
    for (int32_t i = 0; i < wet.NodeCount; ++i) {
      // Wet: the node pushed away from grey; dry: pulled toward it.
      const float mean = (wet.R[i] + wet.G[i] + wet.B[i]) / 3;
      for (float* p : {&wet.R[i], &wet.G[i], &wet.B[i]}) *p = std::clamp(mean + 1.4f * (*p - mean), 0.0f, 1.0f);
      for (float* p : {&dry.R[i], &dry.G[i], &dry.B[i]}) *p = mean + 0.5f * (*p - mean);
    }
    TMaster less;
    less.unit.MixModel->SetValue(model);
    less.unit.BlendingMode->SetValue(bmLessSat);
    less.Run(wet, &dry, out);
    for (int32_t i = 0; i < out.NodeCount; ++i)
      EXPECT_LE(Chroma(forward, out.R[i], out.G[i], out.B[i]), Chroma(forward, dry.R[i], dry.G[i], dry.B[i]) + 0.05)
          << "model " << model << " node " << i;
  }
}

// Each blending mode against its formula, worked out by hand.
struct TBlendCase {
  int32_t Mode;
  float W, D, Expected;
};

class MasterBlendingModes : public ::testing::TestWithParam<TBlendCase> {};

TEST_P(MasterBlendingModes, ChannelMatchesTheFormula) {
  const TBlendCase& c = GetParam();
  EXPECT_NEAR(BlendChannel(c.Mode, c.W, c.D), c.Expected, 1e-6);
}

class MasterCombineModes : public ::testing::TestWithParam<TBlendCase> {};

// The same through ProcessCombine: in the YUV mix with all factors 1 the
// mix is the identity, so each channel of the output is the blended
// channel, clamped.
TEST_P(MasterCombineModes, CombineAppliesTheModePerChannel) {
  const TBlendCase& c = GetParam();
  TMaster m;
  m.unit.BlendingMode->SetValue(c.Mode);
  m.unit.MixModel->SetValue(3);
  T3DLut wet, dry, out;
  NodesLut(wet, {{c.W, 0.5f, 0.5f}, {0.5f, c.W, 0.5f}}, lcsProfileRGB);
  NodesLut(dry, {{c.D, 0.5f, 0.5f}, {0.5f, c.D, 0.5f}}, lcsProfileRGB);
  m.Run(wet, &dry, out);
  const float grey = BlendChannel(c.Mode, 0.5f, 0.5f);
  const float expected = std::clamp(c.Expected, 0.0f, 1.0f);
  EXPECT_NEAR(out.R[0], expected, 2e-5);
  EXPECT_NEAR(out.G[0], std::clamp(grey, 0.0f, 1.0f), 2e-5);
  EXPECT_NEAR(out.G[1], expected, 2e-5);
}

const TBlendCase kBlendCases[] = {TBlendCase{bmNormal, 0.3f, 0.6f, 0.3f}, TBlendCase{bmLighten, 0.3f, 0.6f, 0.6f},
                      TBlendCase{bmLighten, 0.7f, 0.2f, 0.7f}, TBlendCase{bmDarken, 0.3f, 0.6f, 0.3f},
                      TBlendCase{bmDarken, 0.7f, 0.2f, 0.2f}, TBlendCase{bmLessSat, 0.3f, 0.6f, 0.3f},
                      TBlendCase{bmMoreSat, 0.3f, 0.6f, 0.3f}, TBlendCase{bmMultiply, 0.3f, 0.6f, 0.18f},
                      TBlendCase{bmScreen, 0.3f, 0.6f, 0.72f}, TBlendCase{bmOverlay, 0.3f, 0.2f, 0.12f},
                      TBlendCase{bmOverlay, 0.3f, 0.6f, 0.44f}, TBlendCase{bmOverlay, -0.2f, 0.7f, 0.4f},
                      TBlendCase{bmSoftLight, 0.3f, 0.6f, 0.504f}, TBlendCase{bmSoftLight, 0.8f, 0.25f, 0.4f},
                      TBlendCase{bmSoftLight, -0.5f, 0.25f, 0.0625f}, TBlendCase{bmLinearLight, 0.3f, 0.6f, 0.2f},
                      TBlendCase{bmLinearLight, 0.9f, 0.8f, 1.6f}, TBlendCase{bmLLDifference, 0.3f, 0.6f, 0.35f},
                      TBlendCase{bmLLDifference, 0.9f, 0.1f, 0.9f}};

INSTANTIATE_TEST_SUITE_P(Table, MasterBlendingModes, ::testing::ValuesIn(kBlendCases));

// The chroma modes ("Less Sat", "More Sat") change the mix, not the channels.
std::vector<TBlendCase> ChannelModeCases() {
  std::vector<TBlendCase> rows;
  for (const TBlendCase& c : kBlendCases)
    if (c.Mode != bmLessSat && c.Mode != bmMoreSat) rows.push_back(c);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Table, MasterCombineModes, ::testing::ValuesIn(ChannelModeCases()));

TEST(MasterUnit, RefusesOtherSizesAndWetAsDryAndReportsForeignColourSpaces) {
  ReportRecorder reports;
  TMaster m;
  m.unit.Hue->SetValue(0.7f);
  T3DLut wet, out, linear;
  BentIdentity(wet, 5);
  MakeIdentity(out, 3);
  T3DLut before;
  before.CopyFrom(&out);
  {
    ScopedRecordingSink boxes;
    m.unit.ProcessCombine(&wet, nullptr, &out, &m.prefs);
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Texts()[0], "ProcessLUTGrandMaster error: Sizes different");
    EXPECT_TRUE(SameNodes(out, before));
  }
  {
    ScopedRecordingSink boxes;
    out.SetSize(5);
    m.unit.ProcessCombine(&wet, &wet, &out, &m.prefs);
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(boxes->Texts()[0], "ProcessLUTGrandMaster error: Source=Destination");
  }
  MakeIdentity(linear, 5);
  linear.ColorSpace = lcsLinearRGB;
  wet.ColorSpace = lcsLAB;
  m.unit.ProcessCombine(&wet, &linear, &out, &m.prefs);
  EXPECT_TRUE(reports.Contains("TMasterAdjustments.ProcessCombine src not in profile"));
  EXPECT_TRUE(reports.Contains("TMasterAdjustments.ProcessCombine srcDry not in profile: LinearRGB"));
}

// Smoothing runs on the mixed result, with the full amount.
TEST(MasterUnit, SmoothSmoothsTheMixedResult) {
  TMaster plain, smooth;
  smooth.unit.Smooth->SetBoolean(true);
  T3DLut wet, dry, expected, out;
  BentIdentity(wet, 9);
  MakeDry(dry, 9);
  for (TMaster* m : {&plain, &smooth}) m->unit.BlendingMode->SetValue(bmScreen);
  plain.Run(wet, &dry, expected);
  SXYBlend(expected, 1.0f);
  smooth.Run(wet, &dry, out);
  EXPECT_TRUE(SameNodes(out, expected));
  T3DLut unsmoothed;
  plain.Run(wet, &dry, unsmoothed);
  EXPECT_GT(MaxNodeDiff(out, unsmoothed), 1e-3);
}

// A missing dry LUT stands for the identity, also when the unit keeps what
// it worked out of it between calls: the same bits as the identity given,
// through changes of size and of mix model. The sizes are 2^k + 1, where the
// identity's levels come out the same bits however they are computed.
TEST(MasterUnit, MissingDryIsTheIdentityFromCallToCall) {
  TMaster m;
  m.unit.Saturation->SetValue(0.6f);
  m.unit.Luminance->SetValue(0.9f);
  for (const auto& [levels, model] : {std::pair{9, 0}, {9, 0}, {5, 0}, {9, 1}, {9, 0}, {17, 0}}) {
    m.unit.MixModel->SetValue(model);
    T3DLut wet, identity, missing, given;
    BentIdentity(wet, levels);
    MakeIdentity(identity, levels);
    m.Run(wet, nullptr, missing);
    m.Run(wet, &identity, given);
    EXPECT_TRUE(SameNodes(missing, given)) << levels << " levels, model " << model;
    EXPECT_GT(MaxNodeDiff(missing, wet), 0.01) << "the mix must change the wet LUT";
  }
}
