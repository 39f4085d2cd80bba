/*
 * Checks the gamma conversions over whole images with 8-bit, 16-bit and float channels, and the
 * scaling of a single colour. A curve number picks the transfer function: 0 is sRGB, 1 leaves
 * values alone and 2 is Rec 709. Integer images store rounded, clipped results, whereas float
 * images keep values outside 0..1. Messages are caught by a recording procedure installed for the
 * length of a test, so size errors can be read back in order.
 */
#include "colour/LogGammaImg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/Images128.h"
#include "base/Images64.h"
#include "base/ShowMessageUniversal.h"

namespace {

std::vector<std::string> gReports;
void Record(const std::string& t) { gReports.push_back(t); }

class LogGammaImgTest : public ::testing::Test {
protected:
  void SetUp() override {
    gReports.clear();
    // Keeps the previous procedure so that TearDown can put it back; otherwise later tests would
    // go on writing to gReports.
    FOld = SetShowMessageProc(&Record);
  }
  void TearDown() override { SetShowMessageProc(FOld); }
  TShowMessageProc FOld = nullptr;
  TImage32Holder FHeld32a, FHeld32b;
  TImage64Holder FHeld64;
  TImage128Holder FHeld128a, FHeld128b;
  // These are bound to members of the holders, so the holders must be declared, and thus
  // constructed, first.
  TImage32 &F32a = FHeld32a.I, &F32b = FHeld32b.I;
  TImage64& F64 = FHeld64.I;
  TImage128 &F128a = FHeld128a.I, &F128b = FHeld128b.I;
};

TEST_F(LogGammaImgTest, Image64CurvesInPlace) {
  ASSERT_TRUE(TImage64::Alloc(F64, 4, 1));
  const uint16_t values[4] = {0, 32768, 65535, 1000};
  // Alpha gets its own value, 21 for the last pixel, so a curve applied to it by mistake would
  // show.
  for (int i = 0; i < 4; ++i) F64.Data[i] = {values[i], values[i], values[i], static_cast<uint16_t>(i * 7)};
  Image64ProfileLinearToGamma(F64, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(F64.Data[i].R, values[i]);
  Image64ProfileLinearToGamma(F64, 0);
  // 32768 is about half scale and becomes about 48192.
  EXPECT_EQ(F64.Data[1].G, static_cast<uint16_t>(std::nearbyint(LinearToGammaSRGB(32768 / 65535.0f) * 65535.0)));
  EXPECT_NEAR(F64.Data[1].G, 0.735362 * 65535, 1.0);
  EXPECT_EQ(F64.Data[2].B, 65535);
  EXPECT_EQ(F64.Data[3].A, 21);    // alpha untouched
  Image64GammaToLinear(F64, 128);  // bit 7 ignored: sRGB back
  // Each direction rounds to 16 bits, so the way back may be off by a step or two.
  EXPECT_NEAR(F64.Data[1].R, 32768, 2);
  EXPECT_NEAR(F64.Data[3].R, 1000, 2);
  // ACEScc codes leave 0..1: stored clipped to the channel range.
  Image64ProfileLinearToGamma(F64, 12);
  // The zero pixel encodes below 0; without the clip, the conversion to an unsigned channel could
  // not hold it.
  EXPECT_EQ(F64.Data[0].R, 0);
  TImage64 empty;
  Image64GammaToLinear(empty, 0);  // no pixels: nothing to do
}

TEST_F(LogGammaImgTest, Image32EncodesBytesAndKeepsDestinationAlpha) {
  ASSERT_TRUE(TImage32::Alloc(F32a, 3, 1));
  ASSERT_TRUE(TImage32::Alloc(F32b, 3, 1));
  F32a.Data[0] = 0x11800000u;
  F32a.Data[1] = 0x22008000u;
  F32a.Data[2] = 0x33FF0080u;
  // The alpha differs from those of the source, so copying alpha across would be noticed.
  for (int i = 0; i < 3; ++i) F32b.Data[i] = 0xAB000000u;
  Image32ProfileLinearToGamma(F32a, F32b, 0);
  EXPECT_EQ(F32b.Data[0], 0xABBC0000u);  // 128 -> 188, 0 stays 0
  EXPECT_EQ(F32b.Data[1], 0xAB00BC00u);
  EXPECT_EQ(F32b.Data[2], 0xABFF00BCu);  // 255 stays 255
  // In place (the same image as source and destination).
  Image32ProfileLinearToGamma(F32a, F32a, 1);
  // The image is its own destination here, so it keeps its own alpha 0x11, and curve 1 leaves the
  // colour bytes alone.
  EXPECT_EQ(F32a.Data[0], 0x11800000u);
}

TEST_F(LogGammaImgTest, SizeMismatchIsReportedAndLeavesDestination) {
  ASSERT_TRUE(TImage32::Alloc(F32a, 3, 1));
  ASSERT_TRUE(TImage32::Alloc(F32b, 2, 1));
  F32a.Data[0] = F32a.Data[1] = F32a.Data[2] = 0xFF808080u;
  F32b.Data[0] = F32b.Data[1] = 0x01020304u;
  Image32ProfileLinearToGamma(F32a, F32b, 0);
  EXPECT_EQ(F32b.Data[0], 0x01020304u);
  // 2 x 2 against 3 x 1; both float calls must refuse, and each adds one report.
  TImage128::Alloc(F128a, 2, 2);
  TImage128::Alloc(F128b, 3, 1);
  TImage128::Fill(F128b, {0.5f, 0.5f, 0.5f, 1});
  Image128ProfileLinearToGamma(F128a, F128b, 0);
  Image128ProfileGammaToLinear(F128a, F128b, 0);
  EXPECT_EQ(F128b.Data[0].R, 0.5f);
  ASSERT_EQ(gReports.size(), 3u);
  EXPECT_EQ(gReports[0], "Error in Image32ProfileLinearToGamma - sizes differs!");
  EXPECT_EQ(gReports[1], "Error in Image128ProfileLinearToGamma - sizes differs!");
  EXPECT_EQ(gReports[2], "Error in Image128ProfileGammaToLinear - sizes differs!");
}

TEST_F(LogGammaImgTest, Image128BothDirections) {
  TImage128::Alloc(F128a, 2, 1);
  TImage128::Alloc(F128b, 2, 1);
  F128a.Data[0] = {0.25f, 0.5f, 0.75f, 0.3f};  // B, G, R, A
  F128a.Data[1] = {1.5f, -0.1f, 0.0f, 0.9f};
  // Alphas outside 0..1 make it plain that the destination's own values survive.
  F128b.Data[0].A = 7, F128b.Data[1].A = 8;
  Image128ProfileLinearToGamma(F128a, F128b, 2);
  // Exact equality holds because the image routine must give the same result as the single-value
  // function.
  EXPECT_EQ(F128b.Data[0].R, LinearToRec709(0.75f));
  EXPECT_EQ(F128b.Data[0].B, LinearToRec709(0.25f));
  EXPECT_EQ(F128b.Data[1].B, LinearToRec709(1.5f));  // no clipping for floats
  EXPECT_EQ(F128b.Data[0].A, 7.0f);
  Image128ProfileGammaToLinear(F128b, F128b, 2);
  EXPECT_NEAR(F128b.Data[0].R, 0.75f, 1e-6f);
  EXPECT_NEAR(F128b.Data[1].G, -0.1f, 1e-6f);
}

TEST_F(LogGammaImgTest, ColorGammaScale) {
  TBGRAPixel128 src{0.2f, 0.6f, 0.9f, 0.4f}, dst;
  // At factor 1 the sRGB curve has to cancel out, leaving the colour as it was.
  ColorGammaScale(src, 0, dst, 1.0f);
  EXPECT_NEAR(dst.R, 0.9f, 1e-6f);
  EXPECT_NEAR(dst.B, 0.2f, 1e-6f);
  EXPECT_EQ(dst.A, 0.4f);
  // Curve 1 leaves plain multiplication: 0.2 becomes 0.4, while 0.6 and 0.9 pass 1 and are cut to
  // it.
  ColorGammaScale(src, 1, dst, 2.0f);
  EXPECT_FLOAT_EQ(dst.B, 0.4f);
  EXPECT_EQ(dst.G, 1.0f);
  EXPECT_EQ(dst.R, 1.0f);
  TBGRAPixel128 neg{-0.5f, 0, 0, 0};
  ColorGammaScale(neg, 1, dst, 3.0f);
  EXPECT_EQ(dst.B, -1.5f);  // no lower limit
}

}  // namespace
