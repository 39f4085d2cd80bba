#include "pipeline/units/LUTProcessing_ModelCurves.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pipeline/units/UnitTestSupport.h"
#include "support/LutNodeCompare.h"

using vantorel::test::MaxNodeDiff;
using vantorel::test::ModelIdentity;
using vantorel::test::NodesLut;

using vantorel::test::DefaultPrefs;

namespace {

// A two-point curve from (0, Y0) to (16384, Y1).
void Line(TControlledParameterCurve& c, int32_t Y0, int32_t Y1) {
  c.Dots->SetCount(2);
  c.Dots->SetPoint(0, 0, Y0);
  c.Dots->SetPoint(1, 16384, Y1);
}

void AllSwitches(TModelCurvesAdjustments& u, int32_t v) {
  for (TControlledParameterInteger* s :
       {u.Enabled, u.LuminanceCurveEnabled, u.LumaSatCurveEnabled, u.SatLumaCurveEnabled, u.SaturationCurveEnabled})
    s->SetValue(v);
}

double Chroma(const T3DLut& lut, int i) { return std::hypot(double(lut.G[i]), double(lut.B[i])); }

TEST(ModelCurvesAdjustments, ParametersInOrderWithDefaultsAndActivity) {
  TModelCurvesAdjustments unit(nullptr, nullptr);
  EXPECT_EQ(unit.SectionName, "ModelCurves");
  EXPECT_EQ(unit.ShortName, "MCurv");
  EXPECT_EQ(unit.ColorModel, lcsCustom);
  const char* names[] = {"Luminance",
                         "SatLuma",
                         "LumaSat",
                         "Saturation",
                         "Enabled",
                         "LuminanceCurveEnabled",
                         "LumaSatCurveEnabled",
                         "SatLumaCurveEnabled",
                         "SaturationCurveEnabled"};
  ASSERT_EQ(unit.Count(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(unit.Items(i)->Name, names[i]);
  struct TCurve {
    TControlledParameterCurve* C;
    float At0, AtEnd;
    int32_t Colour;
  };
  const TCurve curves[] = {{unit.Luminance, 0, 32767, 0xB0B0B0},
                           {unit.SatLuma, 16384, 16384, 0xA0B0D0},
                           {unit.LumaSat, 16384, 16384, 0xA0D0B0},
                           {unit.Saturation, 0, 32767, 0xD0B0A0}};
  for (const TCurve& c : curves) {
    EXPECT_NEAR(c.C->Dots->GetValueS(0), c.At0, 0.5) << c.C->Name;
    EXPECT_NEAR(c.C->Dots->GetValueS(16384), c.AtEnd, 0.5) << c.C->Name;
    EXPECT_EQ(c.C->Dots->LineColor, c.Colour) << c.C->Name;
  }
  EXPECT_FALSE(unit.IsActive());
  unit.SetActive(true);
  EXPECT_EQ(unit.Enabled->Value, 1);
  EXPECT_TRUE(unit.IsActive());
}

// Off: a plain copy. On with every switch and the default curves: the
// nodes come back; the identity chroma curve's end at 32767 of 32768 scales
// chroma by 1 - 2^-15, so chroma is compared relative to its size.
TEST(ModelCurvesAdjustments, DefaultCurvesWithAllSwitchesReturnTheInput) {
  const TColorModelPreferences prefs = DefaultPrefs();
  TModelCurvesAdjustments unit(nullptr, nullptr);
  T3DLut in, out;
  ModelIdentity(in, 17, prefs);
  ASSERT_TRUE(out.SetSize(17));
  unit.Process(&in, &out, &prefs);
  EXPECT_EQ(MaxNodeDiff(out, in), 0.0);

  AllSwitches(unit, 1);
  for (bool inPlace : {false, true}) {
    T3DLut same;
    ModelIdentity(same, 17, prefs);
    T3DLut* target = inPlace ? &same : &out;
    unit.Process(&same, target, &prefs);
    for (int32_t i = 0; i < in.NodeCount; ++i) {
      ASSERT_NEAR(target->R[i], in.R[i], 1e-4) << i;
      const double c = Chroma(in, i);
      ASSERT_NEAR(target->G[i], in.G[i], 1e-4 + c * 4e-5) << i;
      ASSERT_NEAR(target->B[i], in.B[i], 1e-4 + c * 4e-5) << i;
    }
  }
}

TEST(ModelCurvesAdjustments, EachCurveActsBehindItsSwitch) {
  const TColorModelPreferences prefs = DefaultPrefs();
  struct TCase {
    const char* Name;
    int Curve;  // 0 Luminance, 1 SatLuma, 2 LumaSat, 3 Saturation
    int32_t Y0, Y1;
    float L, A, B;
    double EL, EA, EB;
  };
  const TCase cases[] = {
      // New lightness: Y / 32767 * 100 at x = L / 100 * 16384.
      {"luminance halves", 0, 0, 16384, 60, 3, 4, 60 * 16384.0 / 32767, 3, 4},
      // Chroma factor Y / 16384 by lightness.
      {"chroma by lightness", 1, 32767, 32767, 60, 3, 4, 60, 3 * 32767 / 16384.0, 4 * 32767 / 16384.0},
      {"chroma factor ramps", 1, 0, 32767, 50, 3, 4, 50, 3 * 16383.5 / 16384, 4 * 16383.5 / 16384},
      // Bend by chroma: N = Y / 32768 * 2 - 1; N 0.5 an arctangent, N -0.5 a power 1.5.
      {"bend up", 2, 24576, 24576, 50, 30, 40, 100 * std::atan(1.0) / std::atan(2.0), 30, 40},
      {"bend down", 2, 8192, 8192, 50, 30, 40, 100 * std::pow(0.5, 1.5), 30, 40},
      // New chroma: Y / 32768 * 130 at x = C / 130 * 16384.
      {"chroma halves", 3, 0, 16384, 50, 30, 40, 50, 15, 20},
      // Chroma above 130 reads the curves' ends.
      {"chroma beyond the range", 3, 0, 16384, 50, 120, 160, 50, 120 * 65 / 200.0, 160 * 65 / 200.0},
      // Lightness above 100 reads the curve's end.
      {"lightness beyond the range", 0, 0, 16384, 150, 3, 4, 16384 * 100 / 32767.0, 3, 4},
  };
  for (const TCase& c : cases) {
    TModelCurvesAdjustments unit(nullptr, nullptr);
    TControlledParameterCurve* curves[] = {unit.Luminance, unit.SatLuma, unit.LumaSat, unit.Saturation};
    TControlledParameterInteger* switches[] = {unit.LuminanceCurveEnabled, unit.SatLumaCurveEnabled,
                                               unit.LumaSatCurveEnabled, unit.SaturationCurveEnabled};
    Line(*curves[c.Curve], c.Y0, c.Y1);
    unit.Enabled->SetValue(1);
    T3DLut lut;
    NodesLut(lut, {{c.L, c.A, c.B}}, lcsCustom);
    unit.Process(&lut, &lut, &prefs);
    EXPECT_NEAR(lut.R[0], c.L, 1e-5) << c.Name << ": switch off";
    EXPECT_NEAR(lut.G[0], c.A, 1e-5) << c.Name << ": switch off";
    switches[c.Curve]->SetValue(1);
    NodesLut(lut, {{c.L, c.A, c.B}}, lcsCustom);
    unit.Process(&lut, &lut, &prefs);
    EXPECT_NEAR(lut.R[0], c.EL, 1e-3) << c.Name;
    EXPECT_NEAR(lut.G[0], c.EA, 1e-3) << c.Name;
    EXPECT_NEAR(lut.B[0], c.EB, 1e-3) << c.Name;
  }
}

// A neutral node keeps a = b = 0 with the chroma curve on, whatever the
// curve makes of chroma 0.
TEST(ModelCurvesAdjustments, NeutralNodeStaysNeutralThroughTheChromaCurve) {
  const TColorModelPreferences prefs = DefaultPrefs();
  TModelCurvesAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  unit.SaturationCurveEnabled->SetValue(1);
  Line(*unit.Saturation, 20000, 32767);
  T3DLut lut;
  NodesLut(lut, {{0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {50, 0.00001f, 0}}, lcsCustom);
  unit.Process(&lut, &lut, &prefs);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lut.G[i], 0.0f) << i;
    EXPECT_EQ(lut.B[i], 0.0f) << i;
    EXPECT_TRUE(std::isfinite(lut.R[i]));
  }
  // Below 0.0001 the divisor is held there: the tiny chroma grows to at
  // most the curve's value at 0 times its share.
  EXPECT_NEAR(lut.G[3], 0.00001 * (20000 / 32768.0 * 130) / 0.0001, 1e-3);
}

// The preview mark replaces lightness by a band of light around the edited
// lightness and keeps the bend by chroma out of it.
TEST(ModelCurvesAdjustments, PreviewMarkShowsABandAroundTheEditedLightness) {
  const TColorModelPreferences prefs = DefaultPrefs();
  TModelCurvesAdjustments unit(nullptr, nullptr);
  unit.Enabled->SetValue(1);
  unit.LumaSatCurveEnabled->SetValue(1);
  Line(*unit.LumaSat, 24576, 24576);
  unit.PreviewMark = 1;
  unit.PreviewLightness = 40;
  T3DLut lut;
  NodesLut(lut, {{40, 30, 40}, {43, 30, 40}, {35.5f, 0, 0}, {70, 0, 0}}, lcsCustom);
  unit.Process(&lut, &lut, &prefs);
  EXPECT_NEAR(lut.R[0], 100, 1e-4);
  EXPECT_NEAR(lut.R[1], 70, 1e-4);
  EXPECT_NEAR(lut.R[2], 55, 1e-4);
  EXPECT_NEAR(lut.R[3], 0, 1e-4);
  EXPECT_EQ(lut.G[1], 30.0f);
}

// The Luminance curve read on a unit scale: x 0..1 in, value / 32767 out;
// beyond the curve's end, the end's value.
TEST(ModelCurvesAdjustments, CurveValueReadsTheLuminanceCurveOnAUnitScale) {
  TModelCurvesAdjustments unit(nullptr, nullptr);
  for (float x : {0.0f, 0.25f, 0.5f, 1.0f}) EXPECT_NEAR(unit.CurveValue(x), x, 1e-4) << x;
  Line(*unit.Luminance, 32767, 0);
  const struct {
    float X;
    double Value;
  } cases[] = {{0.0f, 1.0}, {0.25f, 0.75}, {1.0f, 0.0}, {2.0f, 0.0}};
  for (const auto& c : cases) EXPECT_NEAR(unit.CurveValue(c.X), c.Value, 1e-4) << c.X;
}

}  // namespace
