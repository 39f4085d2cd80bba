#include "pipeline/units/LUTProcessing_FilmCurve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pipeline/ColorWheels.h"
#include "pipeline/units/UnitTestSupport.h"
#include "support/LutNodeCompare.h"

using vantorel::test::MakeIdentity;
using vantorel::test::MaxNodeDiff;

using vantorel::test::DefaultPrefs;

namespace {

TEST(FilmCurveAdjustments, ParametersExposureOffsetAndActivity) {
  TFilmCurveAdjustments unit(nullptr, nullptr);
  EXPECT_EQ(unit.SectionName, "FilmCurve");
  EXPECT_EQ(unit.ShortName, "Film");
  EXPECT_EQ(unit.ColorModel, lcsNone);
  ASSERT_EQ(unit.Count(), 1);
  EXPECT_EQ(unit.Items(0)->Name, "FilmCurve");
  const struct {
    int32_t Curve;
    float Offset;
    bool Active;
  } rows[] = {{0, 0, false}, {1, -1, true}, {2, -1, true}, {3, -2, true}, {4, 0, true}, {-1, 0, true}};
  for (const auto& r : rows) {
    unit.FilmCurve->SetValue(r.Curve);
    EXPECT_EQ(unit.ExposureOffset(), r.Offset) << r.Curve;
    EXPECT_EQ(unit.IsActive(), r.Active) << r.Curve;
  }
}

TEST(FilmCurveAdjustments, CurvesMeetTheirShadowLineAndReachTheTop) {
  const float below = std::nextafter(0.25f, 0.0f);
  EXPECT_NEAR(TFilmCurveAdjustments::CurveValue(2, 0.25f), 0.5, 1e-6);
  EXPECT_NEAR(TFilmCurveAdjustments::CurveValue(2, below), 0.5, 1e-6);
  EXPECT_EQ(TFilmCurveAdjustments::CurveValue(2, 0.1f), 0.2f);
  EXPECT_NEAR(TFilmCurveAdjustments::CurveValue(2, 1.0f), 1.0, 1e-6);
  // "Exp+2": 4v in the deep shadows, about 0.499 where the shoulder starts;
  // its formula gives 1.0013 at 1 (the shoulder keeps rising slowly).
  EXPECT_EQ(TFilmCurveAdjustments::CurveValue(3, 0.1f), 0.4f);
  EXPECT_NEAR(TFilmCurveAdjustments::CurveValue(3, 0.125f), 0.49906, 1e-4);
  EXPECT_NEAR(TFilmCurveAdjustments::CurveValue(3, 1.0f), 1.00133, 1e-4);
  EXPECT_LT(TFilmCurveAdjustments::CurveValue(3, 0.9f), TFilmCurveAdjustments::CurveValue(3, 1.0f));
  for (float v : {0.0f, 0.18f, 0.5f, 0.9f}) EXPECT_EQ(TFilmCurveAdjustments::CurveValue(1, v), FilmCurveLookup(v));
  EXPECT_EQ(TFilmCurveAdjustments::CurveValue(0, 0.3f), 0.3f);
}

// "Off" copies the input as it is; a curve works in linear light on every
// channel and leaves the output linear.
TEST(FilmCurveAdjustments, ProcessMapsLinearChannelsOrCopies) {
  const TColorModelPreferences prefs = DefaultPrefs();
  T3DLut in, out, linear;
  MakeIdentity(in, 9);
  ASSERT_TRUE(out.SetSize(9));
  ASSERT_TRUE(linear.SetSize(9));
  ProcessColorModelConversion(&in, &linear, lcsLinearRGB, &prefs);
  TFilmCurveAdjustments unit(nullptr, nullptr);
  unit.Process(&in, &out, &prefs);
  EXPECT_EQ(out.ColorSpace, lcsProfileRGB);
  EXPECT_EQ(MaxNodeDiff(out, in), 0.0);
  for (int32_t curve : {1, 2, 3}) {
    unit.FilmCurve->SetValue(curve);
    for (bool inPlace : {false, true}) {
      T3DLut src;
      MakeIdentity(src, 9);
      T3DLut* dest = inPlace ? &src : &out;
      unit.Process(&src, dest, &prefs);
      EXPECT_EQ(dest->ColorSpace, lcsLinearRGB);
      for (int32_t i = 0; i < in.NodeCount; ++i) {
        ASSERT_EQ(dest->R[i], TFilmCurveAdjustments::CurveValue(curve, linear.R[i])) << curve << " " << i;
        ASSERT_EQ(dest->G[i], TFilmCurveAdjustments::CurveValue(curve, linear.G[i]));
        ASSERT_EQ(dest->B[i], TFilmCurveAdjustments::CurveValue(curve, linear.B[i]));
      }
    }
  }
}

}  // namespace
