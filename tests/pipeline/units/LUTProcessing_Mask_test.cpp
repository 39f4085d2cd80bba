#include "pipeline/units/LUTProcessing_Mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "lut/LUTCurveRoutines.h"
#include "lut/LUTMasks.h"
#include "pipeline/ParamsTestSupport.h"
#include "pipeline/units/UnitTestSupport.h"
#include "support/LutNodeCompare.h"

using namespace vantorel::test;

namespace {

// Every node of a LUT is its own kind of colour: a non-trivial source.
void MakeSource(T3DLut& Lut, int32_t N) {
  MakeIdentity(Lut, N);
  for (int32_t i = 0; i < Lut.NodeCount; ++i) {
    Lut.R[i] = 0.9f * Lut.R[i] + 0.05f;
    Lut.G[i] = 0.7f * Lut.G[i] + 0.2f * Lut.B[i];
  }
}

// A curve through (0, 0) and (16384, 32767): the mask passes almost as it
// was measured.
void MakeRampCurve(TEnvelopeDots& Curve) { Curve.Reset(2); }

struct TMaskFixture {
  TMaskAdjustments unit{nullptr, nullptr};
  TColorModelPreferences prefs = DefaultPrefs();
};

bool MaskIsGrey(const T3DLut& Mask) {
  for (int32_t i = 0; i < Mask.NodeCount; ++i)
    if (Mask.R[i] != Mask.G[i] || Mask.R[i] != Mask.B[i]) return false;
  return true;
}

}  // namespace

TEST(MaskUnit, DefaultsGiveAFullMaskAndTheFirstInputPasses) {
  ReportRecorder reports;
  TMaskFixture f;
  EXPECT_FALSE(f.unit.IsActive());
  f.unit.SetActive(true);
  EXPECT_EQ(f.unit.Mask3D.NLRH, 144);
  EXPECT_EQ(f.unit.Mask3D.NLGS, 10);
  EXPECT_EQ(f.unit.Mask3D.NLBL, 16);
  EXPECT_EQ(f.unit.Mask3D.Name, "3D Mask");
  T3DLut in1, in2, in3, mask, out;
  MakeSource(in1, 9);
  MakeEdgeLut(in2, 9);
  MakeIdentity(in3, 9);
  ASSERT_TRUE(mask.SetSize(9));
  ASSERT_TRUE(out.SetSize(9));
  f.unit.ProcessMask(&in1, &in2, &in3, &mask, &out, &f.prefs);
  for (int32_t i = 0; i < mask.NodeCount; ++i) ASSERT_NEAR(mask.R[i], 1.0f, 1e-4) << i;
  EXPECT_LT(MaxNodeDiff(out, in1), 1e-4);
  EXPECT_EQ(reports.Count(), 0u);
}

TEST(MaskUnit, PreviewOutputsTheMaskLut) {
  TMaskFixture f;
  MakeRampCurve(*f.unit.Curve1->Dots);
  f.unit.Preview->SetBoolean(true);
  T3DLut in1, in3, mask, out;
  MakeSource(in1, 5);
  MakeSource(in3, 5);
  ASSERT_TRUE(mask.SetSize(5));
  ASSERT_TRUE(out.SetSize(5));
  f.unit.ProcessMask(&in1, nullptr, &in3, &mask, &out, &f.prefs);
  EXPECT_TRUE(SameNodes(out, mask));
  EXPECT_TRUE(MaskIsGrey(out));
  // Luminance of a non-grey source through the ramp: not a constant.
  EXPECT_GT(std::fabs(out.R[out.NodeCount - 1] - out.R[0]), 0.5f);
}

// A mask block whose input 3 is not connected measures the identity, never
// whatever its mask LUT held from before.
TEST(MaskUnit, WithoutInput3TheIdentityIsMeasured) {
  TMaskFixture f;
  MakeRampCurve(*f.unit.Curve1->Dots);
  T3DLut in1, identity, mask, out, expectedMask, expectedOut;
  MakeSource(in1, 5);
  MakeIdentity(identity, 5);
  ASSERT_TRUE(expectedMask.SetSize(5));
  ASSERT_TRUE(expectedOut.SetSize(5));
  f.unit.ProcessMask(&in1, nullptr, &identity, &expectedMask, &expectedOut, &f.prefs);
  MakeEdgeLut(mask, 5);  // stale contents
  ASSERT_TRUE(out.SetSize(5));
  f.unit.ProcessMask(&in1, nullptr, nullptr, &mask, &out, &f.prefs);
  EXPECT_TRUE(SameNodes(mask, expectedMask));
  EXPECT_TRUE(SameNodes(out, expectedOut));
}

TEST(MaskUnit, AMaskSourceMarkedComputedIsNotMeasuredAgain) {
  TMaskFixture f;
  MakeRampCurve(*f.unit.Curve1->Dots);
  T3DLut src, work, mask;
  MakeSource(src, 3);
  MakeIdentity(work, 3);
  for (int32_t i = 0; i < work.NodeCount; ++i) SetNode(work, i, 0.25f, 0.25f, 0.25f);
  work.Computed = 1;
  ASSERT_TRUE(mask.SetSize(3));
  f.unit.ProcessMask1(&src, &work, &mask, nullptr, nullptr, &f.prefs);
  for (int32_t i = 0; i < mask.NodeCount; ++i) ASSERT_NEAR(mask.R[i], 0.25f, 1e-3) << i;
  EXPECT_EQ(work.R[5], 0.25f);  // untouched
  f.unit.Invert->SetBoolean(true);
  f.unit.ProcessMask1(&src, &work, &mask, nullptr, nullptr, &f.prefs);
  for (int32_t i = 0; i < mask.NodeCount; ++i) ASSERT_NEAR(mask.R[i], 0.75f, 1e-3) << i;

  // Cleared: measured from the source (luminance), then marked.
  f.unit.Invert->SetBoolean(false);
  work.Computed = 0;
  f.unit.ProcessMask1(&src, &work, &mask, nullptr, nullptr, &f.prefs);
  EXPECT_EQ(work.Computed, 1);
  T3DLut luma;
  luma.CopyFrom(&src);
  MakeLumaMask(luma);
  EXPECT_TRUE(SameNodes(work, luma));
}

// A mask that could not be built stays unmarked, so the next call builds it
// instead of reusing what the failed one left.
TEST(MaskUnit, AFailedBuildLeavesTheMaskSourceUnmarked) {
  ReportRecorder reports;
  TMaskFixture f;
  f.unit.MaskType->SetValue(18);
  T3DLut src, work, mask, a, b;
  MakeSource(src, 3);
  ASSERT_TRUE(work.SetSize(3));
  ASSERT_TRUE(mask.SetSize(3));
  f.unit.ProcessMask1(&src, &work, &mask, nullptr, nullptr, &f.prefs);
  EXPECT_EQ(work.Computed, 0);
  MakeIdentity(a, 5);  // another size: refused by the difference
  MakeIdentity(b, 5);
  f.unit.ProcessMask1(&src, &work, &mask, &a, &b, &f.prefs);
  EXPECT_EQ(work.Computed, 0);
  MakeIdentity(a, 3);
  MakeSource(b, 3);
  f.unit.ProcessMask1(&src, &work, &mask, &a, &b, &f.prefs);
  EXPECT_EQ(work.Computed, 1);
  T3DLut expected;
  expected.CopyFrom(&src);
  ExtractDifference(expected, &a, &b);
  EXPECT_TRUE(SameNodes(work, expected));
}

// Each mask type makes the mask by its operation of the LUT core, then
// shapes it: types 20 and 21 by the product of the three curves, 22 not at
// all, the others by Curve1.
struct TMaskTypeCase {
  int32_t Type;
  const char* Name;
  std::function<void(T3DLut& M, const T3DLut& A, const T3DLut& B, const T3DLut& Selection, uint32_t Ref)> Op;
};

class MaskTypes : public ::testing::TestWithParam<TMaskTypeCase> {};

TEST_P(MaskTypes, TypeGivesItsOperationOnSampleNodes) {
  const TMaskTypeCase& c = GetParam();
  ReportRecorder reports;
  TMaskFixture f;
  f.unit.MaskType->SetValue(c.Type);
  const uint32_t ref = 0x3080D0;
  f.unit.ReferenceColor->SetValue(static_cast<int32_t>(ref));
  MakeRampCurve(*f.unit.Curve1->Dots);
  f.unit.Curve2->Dots->Reset(3);
  f.unit.Curve3->Dots->SetBand(4000, 12000, 321);
  for (int32_t i = 0; i < f.unit.Mask3D.NodeCount; ++i) f.unit.Mask3D.R[i] = static_cast<float>(i % 144) / 143;
  T3DLut src, a, b, mask, expected, m;
  MakeSource(src, 5);
  MakeIdentity(a, 5);
  MakeEdgeLut(b, 5);
  ASSERT_TRUE(mask.SetSize(5));
  ASSERT_TRUE(expected.SetSize(5));
  f.unit.ProcessMask1(&src, nullptr, &mask, &a, &b, &f.prefs);

  m.CopyFrom(&src);
  c.Op(m, a, b, f.unit.Mask3D, ref);
  if (c.Type == 20 || c.Type == 21)
    Process2DCurves(m, expected, f.unit.Curve1->Dots.get(), f.unit.Curve2->Dots.get(), f.unit.Curve3->Dots.get());
  else if (c.Type == 22)
    expected.CopyFrom(&m);
  else
    ProcessLUTMaskApplyCurve(m, expected, *f.unit.Curve1->Dots);
  EXPECT_TRUE(SameNodes(mask, expected)) << c.Name;
  EXPECT_TRUE(AllFinite(mask)) << c.Name;
  EXPECT_EQ(reports.Count(), 0u) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MaskTypes,
    ::testing::Values(
        TMaskTypeCase{0, "Red", [](T3DLut& m, auto&, auto&, auto&, uint32_t) { ChannelToMask(m, 0); }},
        TMaskTypeCase{1, "Green", [](T3DLut& m, auto&, auto&, auto&, uint32_t) { ChannelToMask(m, 1); }},
        TMaskTypeCase{2, "Blue", [](T3DLut& m, auto&, auto&, auto&, uint32_t) { ChannelToMask(m, 2); }},
        TMaskTypeCase{3, "Cyan", [](T3DLut& m, auto&, auto&, auto&, uint32_t) { MakeChannelExtremeMask(m, 0); }},
        TMaskTypeCase{4, "Magenta", [](T3DLut& m, auto&, auto&, auto&, uint32_t) { MakeChannelExtremeMask(m, 1); }},
        TMaskTypeCase{5, "Yellow", [](T3DLut& m, auto&, auto&, auto&, uint32_t) { MakeChannelExtremeMask(m, 2); }},
        TMaskTypeCase{6, "K", [](T3DLut& m, auto&, auto&, auto&, uint32_t) { MakeChannelExtremeMask(m, 3); }},
        TMaskTypeCase{7, "White", [](T3DLut& m, auto&, auto&, auto&, uint32_t) { MakeMinChannelMask(m); }},
        TMaskTypeCase{8, "Luminance", [](T3DLut& m, auto&, auto&, auto&, uint32_t) { MakeLumaMask(m); }},
        TMaskTypeCase{9, "Hue", [](T3DLut& m, auto&, auto&, auto&, uint32_t) { MakeHSPLightnessMask(m); }},
        TMaskTypeCase{10, "Saturation", [](T3DLut& m, auto&, auto&, auto&, uint32_t) { MakeMaxChannelMask(m); }},
        TMaskTypeCase{11, "Warmth", [](T3DLut& m, auto&, auto&, auto&, uint32_t) { MakeSaturationMask(m); }},
        TMaskTypeCase{12, "LabAB", [](T3DLut& m, auto&, auto&, auto&, uint32_t r) { MakeABDistanceMask(m, r); }},
        TMaskTypeCase{13, "LabLab", [](T3DLut& m, auto&, auto&, auto&, uint32_t r) { MakeLabDistanceMask(m, r); }},
        TMaskTypeCase{14, "HSPeAB", [](T3DLut& m, auto&, auto&, auto&, uint32_t r) { MakeHSPeChromaMask(m, r); }},
        TMaskTypeCase{15, "HSPSat", [](T3DLut& m, auto&, auto&, auto&, uint32_t r) { MakeHueAlongAxisMask(m, r); }},
        TMaskTypeCase{16, "HSPPhase", [](T3DLut& m, auto&, auto&, auto&, uint32_t r) { MakeHueCrossAxisMask(m, r); }},
        TMaskTypeCase{17, "RGBDistance",
                      [](T3DLut& m, auto&, auto&, auto&, uint32_t r) { MakeColorDistanceMask(m, r); }},
        TMaskTypeCase{18, "Difference",
                      [](T3DLut& m, const T3DLut& a, const T3DLut& b, auto&, uint32_t) { ExtractDifference(m, &a, &b); }},
        TMaskTypeCase{19, "ColorDifference", [](T3DLut& m, const T3DLut& a, const T3DLut& b, auto&,
                                                uint32_t) { ExtractDifference2(m, &a, &b); }},
        TMaskTypeCase{20, "HSP", [](T3DLut& m, auto&, auto&, auto&, uint32_t) { ConvertToHSP2p(m); }},
        TMaskTypeCase{21, "LCH", [](T3DLut& m, auto&, auto&, auto&, uint32_t) { ConvertToLCh(m); }},
        TMaskTypeCase{22, "HSL3D",
                      [](T3DLut& m, auto&, auto&, const T3DLut& s, uint32_t) { ProcessLutByLut2(m, m, s); }},
        TMaskTypeCase{40, "OutOfRangeIsLuminance", [](T3DLut& m, auto&, auto&, auto&, uint32_t) { MakeLumaMask(m); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// The picked ranges, as AddPickedColor leaves them.
TEST(MaskUnit, PickedColoursSetWidenAndNarrowTheRanges) {
  TMaskFixture f;
  TPickedRanges& r = f.unit.Picked;
  f.unit.AddPickedColor(0, 0.3f, 0.5f, 0.6f);
  EXPECT_NEAR(r.HueLow, 0.298f, 1e-6);
  EXPECT_NEAR(r.HueHigh, 0.302f, 1e-6);
  EXPECT_NEAR(r.SatLow, 0.45f, 1e-6);
  EXPECT_NEAR(r.SatHigh, 0.55f, 1e-6);
  EXPECT_NEAR(r.LumLow, 0.55f, 1e-6);
  EXPECT_NEAR(r.LumHigh, 0.65f, 1e-6);
  // The curves are windows over the ranges.
  EXPECT_NEAR(f.unit.Curve1->Dots->GetValueS(0.3f * 16384), 32767, 1);
  EXPECT_NEAR(f.unit.Curve1->Dots->GetValueS(0.6f * 16384), 0, 1);
  EXPECT_NEAR(f.unit.Curve2->Dots->GetValueS(0.5f * 16384), 32767, 1);
  EXPECT_NEAR(f.unit.Curve2->Dots->GetValueS(0.9f * 16384), 0, 1);
  EXPECT_NEAR(f.unit.Curve3->Dots->GetValueS(0.6f * 16384), 32767, 1);

  // Adding a hue outside the range moves the nearer end onto it.
  f.unit.AddPickedColor(1, 0.4f, 0.5f, 0.7f);
  EXPECT_NEAR(r.HueLow, 0.298f, 1e-6);
  EXPECT_NEAR(r.HueHigh, 0.4f, 1e-6);
  EXPECT_NEAR(r.LumHigh, 0.7f, 1e-6);
  f.unit.AddPickedColor(1, 0.25f, 0.5f, 0.6f);
  EXPECT_NEAR(r.HueLow, 0.25f, 1e-6);
  // Removing a hue inside it moves the nearer end back onto it.
  f.unit.AddPickedColor(2, 0.38f, 0.9f, 0.2f);
  EXPECT_NEAR(r.HueHigh, 0.38f, 1e-6);
  EXPECT_NEAR(r.HueLow, 0.25f, 1e-6);
}

TEST(MaskUnit, ANearNeutralPickSelectsEveryHue) {
  for (int32_t mode : {0, 1}) {
    TMaskFixture f;
    f.unit.AddPickedColor(0, 0.3f, 0.5f, 0.6f);
    f.unit.AddPickedColor(mode, 0.7f, 0.04f, 0.5f);
    EXPECT_EQ(f.unit.Picked.HueLow, 0.0f) << mode;
    EXPECT_EQ(f.unit.Picked.HueHigh, 1.0f) << mode;
    for (float h : {0.0f, 0.3f, 0.7f, 1.0f})
      EXPECT_NEAR(f.unit.Curve1->Dots->GetValueS(h * 16384), 32767, 1) << mode << " hue " << h;
  }
}

TEST(MaskUnit, RemovingColoursCanEmptyTheSaturationRange) {
  TMaskFixture f;
  f.unit.AddPickedColor(0, 0.3f, 0.5f, 0.6f);
  f.unit.AddPickedColor(2, 0.9f, 0.52f, 0.9f);
  EXPECT_NEAR(f.unit.Picked.SatHigh, 0.47f, 1e-6);
  f.unit.AddPickedColor(2, 0.9f, 0.47f, 0.9f);
  EXPECT_EQ(f.unit.Picked.SatLow, 2.0f);
  EXPECT_EQ(f.unit.Picked.SatHigh, -1.0f);
  for (float s : {0.0f, 0.2f, 0.45f, 0.5f, 1.0f}) EXPECT_EQ(f.unit.Curve2->Dots->GetValueS(s * 16384), 0.0f) << s;
}

// While locked, reading curve and single-channel LUT blocks leaves the mask
// curves and the 3D mask as they were; unlocked they are read.
TEST(MaskUnit, LockedMaskKeepsCurvesAndThe3DMaskOnLoad) {
  TMaskFixture f;
  TEnvelopeDots ramp;
  ramp.Reset(5);
  std::ostringstream curveBlock;
  ramp.SaveToStream(curveBlock);
  T3DLut selection;
  ASSERT_TRUE(selection.SetSize3(144, 10, 16));
  for (int32_t i = 0; i < selection.NodeCount; ++i) selection.R[i] = 0.7f;
  std::ostringstream lutBlock;
  selection.SaveToStreamSingleChannel(lutBlock);

  auto readBoth = [&] {
    std::istringstream c(curveBlock.str());
    EXPECT_TRUE(f.unit.Curve1->Dots->LoadFromStream(c));
    std::istringstream l(lutBlock.str());
    bool changed = false;
    EXPECT_TRUE(f.unit.Mask3D.LoadFromStreamSingleChannel(l, changed));
  };
  f.unit.SetLocked(true);
  for (const TControlledParameter* p : {static_cast<TControlledParameter*>(f.unit.MaskType), static_cast<TControlledParameter*>(f.unit.Invert),
                                        static_cast<TControlledParameter*>(f.unit.Curve1), static_cast<TControlledParameter*>(f.unit.Curve2),
                                        static_cast<TControlledParameter*>(f.unit.Curve3),
                                        static_cast<TControlledParameter*>(f.unit.ReferenceColor)})
    EXPECT_EQ(p->Isolate, 1) << p->Name;
  EXPECT_EQ(f.unit.MaskMethod->Isolate, 0);
  readBoth();
  EXPECT_NEAR(f.unit.Curve1->Dots->GetValueS(0), 32767, 1);
  EXPECT_EQ(f.unit.Mask3D.R[100], 0.0f);

  f.unit.SetLocked(false);
  EXPECT_EQ(f.unit.Mask3D.KeepOnLoad, 0);
  readBoth();
  EXPECT_NEAR(f.unit.Curve1->Dots->GetValueS(0), 0, 1);
  EXPECT_EQ(f.unit.Mask3D.R[100], 0.7f);
}

TEST(MaskUnit, SaveAndLoadRestoreSettingsAndThe3DMask) {
  TMaskFixture saved;
  saved.unit.MaskType->SetValue(13);
  saved.unit.Invert->SetBoolean(true);
  saved.unit.ReferenceColor->SetValue(0x123456);
  saved.unit.AddPickedColor(0, 0.3f, 0.5f, 0.6f);
  for (int32_t i = 0; i < saved.unit.Mask3D.NodeCount; ++i) saved.unit.Mask3D.R[i] = static_cast<float>(i % 7) / 6;
  std::ostringstream out;
  const int32_t size = saved.unit.SaveToStream(out);
  EXPECT_EQ(size, static_cast<int32_t>(out.str().size()));

  TMaskFixture loaded;
  std::istringstream in(out.str());
  ASSERT_TRUE(loaded.unit.LoadFromStream(in));
  EXPECT_EQ(loaded.unit.MaskType->Value, 13);
  EXPECT_TRUE(loaded.unit.Invert->GetBoolean());
  EXPECT_EQ(loaded.unit.ReferenceColor->Value, 0x123456);
  EXPECT_EQ(loaded.unit.Mask3D.NLRH, 144);
  for (int32_t i = 0; i < loaded.unit.Mask3D.NodeCount; ++i) ASSERT_EQ(loaded.unit.Mask3D.R[i], saved.unit.Mask3D.R[i]);
  for (int32_t x : {0, 4000, 4915, 9000, 16384})
    EXPECT_EQ(loaded.unit.Curve2->Dots->GetValueS(static_cast<float>(x)), saved.unit.Curve2->Dots->GetValueS(static_cast<float>(x)));
}
