#include "colour/ColorContrast.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "colour/LibColorModels.h"

namespace {

double Mean(float r, float g, float b) { return (double(r) + g + b) / 3.0; }
double Spread(float r, float g, float b) {
  const double m = Mean(r, g, b);
  return std::sqrt((r - m) * (r - m) + (g - m) * (g - m) + (b - m) * (b - m));
}

TEST(ContrastSigmoid, KeepsFixedPointsAndInvertsExactly) {
  for (float s : {0.0001f, 0.5f, 2.0f, 5.0f, 12.0f}) {
    EXPECT_FLOAT_EQ(ContrastSigmoid(0.5f, s), 0.5f) << s;
    EXPECT_FLOAT_EQ(ContrastSigmoid(1.0f, s), 1.0f) << s;
    for (float v = 0.02f; v <= 1.0f; v += 0.049f)
      EXPECT_NEAR(ContrastSigmoidReverse(ContrastSigmoid(v, s), s), v, 2e-5) << "v=" << v << " s=" << s;
  }
  EXPECT_NEAR(ContrastSigmoid(0.25f, 5.0f), 0.0701f, 5e-5);
  // Below the strength threshold and at or below 0 the value passes through.
  EXPECT_EQ(ContrastSigmoid(-0.2f, 5.0f), -0.2f);
  EXPECT_EQ(ContrastSigmoid(0.3f, 0.00009f), 0.3f);
  EXPECT_EQ(ContrastSigmoidReverse(0.3f, 0.0f), 0.3f);
  EXPECT_EQ(ContrastSigmoidReverse(0.0f, 5.0f), 0.0f);
  // The reverse saturates instead of taking the log of a non-positive number.
  EXPECT_EQ(ContrastSigmoidReverse(1.5f, 5.0f), 1.0f);
  EXPECT_GT(ContrastSigmoid(0.75f, 5.0f), 0.75f);
}

// The spread about the mean is restored exactly; the mean only approximately
// (each channel goes through the curve, not the mean itself), and the
// reverse undoes the operation only approximately for the same reason.
TEST(RGBContrastKeepMean, KeepsGreyAndDistanceAndIsNearlyUndoneByItsReverse) {
  struct Case {
    float r, g, b, s;
  };
  const Case cases[] = {{0.2f, 0.5f, 0.7f, 2.5f},
                        {0.9f, 0.1f, 0.4f, 5.0f},
                        {0.6f, 0.6f, 0.2f, 1.0f},
                        {0.05f, 0.3f, 0.1f, 4.0f},
                        {0.3f, 0.5f, 0.6f, 1.5f}};
  for (float grey : {0.05f, 0.3f, 0.8f}) {
    float gr = grey, gg = grey, gb = grey;
    RGBContrastKeepMean(gr, gg, gb, 5.0f);
    EXPECT_NEAR(gr, grey, 1e-6);
    EXPECT_NEAR(gb, grey, 1e-6);
    RGBContrastKeepMean2(gr, gg, gb, 5.0f);
    EXPECT_NEAR(gg, grey, 1e-6);
  }
  for (const Case& c : cases) {
    float r = c.r, g = c.g, b = c.b;
    RGBContrastKeepMean(r, g, b, c.s);
    EXPECT_NEAR(Spread(r, g, b), Spread(c.r, c.g, c.b), 1e-5);
    EXPECT_NEAR(Mean(r, g, b), Mean(c.r, c.g, c.b), 0.01);
    EXPECT_GT(std::fabs(r - c.r) + std::fabs(g - c.g) + std::fabs(b - c.b), 1e-3) << "no effect";
    RGBContrastKeepMean2(r, g, b, c.s);
    EXPECT_NEAR(Spread(r, g, b), Spread(c.r, c.g, c.b), 1e-5);
    EXPECT_NEAR(r, c.r, 0.015);
    EXPECT_NEAR(g, c.g, 0.015);
    EXPECT_NEAR(b, c.b, 0.015);
  }
  float r = 0.1f, g = 0.8f, b = 0.3f;
  RGBContrastKeepMean(r, g, b, 0.0f);
  EXPECT_EQ(r, 0.1f);
  EXPECT_EQ(g, 0.8f);
}

TEST(ApplyContrastAndConvert, WrappersAreInverseForEveryModel) {
  for (int id = 0; id < ColorModelCount; ++id) {
    SelectColorModel(uint8_t(id));
    for (float contrast : {0.0f, 0.3f, 1.0f}) {
      const float in[3] = {0.35f, 0.55f, 0.45f};
      float a, b, c, r, g, bl;
      ApplyContrastAndConvert(a, b, c, in[0], in[1], in[2], contrast);
      ApplyContrastAndConvert2(r, g, bl, a, b, c, contrast);
      // Without contrast the model's own precision; with it the near-inverse above.
      const double tol = contrast == 0.0f ? 1e-3 : 5e-3;
      EXPECT_NEAR(r, in[0], tol) << "model " << id << " contrast " << contrast;
      EXPECT_NEAR(g, in[1], tol) << "model " << id << " contrast " << contrast;
      EXPECT_NEAR(bl, in[2], tol) << "model " << id << " contrast " << contrast;
    }
  }
  SelectColorModel(DefaultColorModelId);
}

TEST(SoftClip3, WithoutKneeOrWeightOnlyClips) {
  const float in[][3] = {{1.2f, -0.1f, 0.5f}, {0.2f, 0.4f, 0.6f}, {3.0f, 2.0f, NAN}, {0.0f, 0.0f, 0.0f}};
  for (const auto& c : in) {
    float r = c[0], g = c[1], b = c[2];
    SoftClip3(r, g, b, 0.0f, 0.0f, 0.002f, 1.0f, 1.0f, 1.0f);
    auto clip = [](float v) { return v > 1 ? 1.0f : (v >= 0 ? v : 0.0f); };
    EXPECT_NEAR(r, clip(c[0]), 1e-6);
    EXPECT_NEAR(g, clip(c[1]), 1e-6);
    EXPECT_NEAR(b, clip(c[2]), 1e-6);
  }
}

TEST(SoftClip3, CompressesBrightnessBelowOneAndKeepsDarkColoursProportional) {
  float r = 2.0f, g = 0.5f, b = 0.5f;
  SoftClip3(r, g, b, 1.0f, 0.5f, 0.002f, 3.0f, 3.0f, 3.0f);
  EXPECT_LE(std::max({r, g, b}), 1.0f + 1e-6f);
  EXPECT_GT(r, g);  // still red
  EXPECT_NEAR(g, b, 1e-6);
  // Below the knee the triple is scaled as a whole: ratios stay.
  float r2 = 0.2f, g2 = 0.1f, b2 = 0.05f;
  SoftClip3(r2, g2, b2, 0.5f, 0.5f, 0.002f, 1.0f, 1.0f, 1.0f);
  EXPECT_NEAR(r2 / g2, 2.0f, 1e-5);
  EXPECT_NEAR(g2 / b2, 2.0f, 1e-5);
  // Output brightness grows with input brightness across the knee.
  float prev = -1;
  for (float v = 0.05f; v < 3.0f; v += 0.05f) {
    float x = v, y = v * 0.8f, z = v * 0.6f;
    SoftClip3(x, y, z, 1.0f, 0.7f, 0.002f, 3.0f, 3.0f, 3.0f);
    EXPECT_GE(x, prev - 1e-6) << v;
    EXPECT_LE(x, 1.0f + 1e-6f);
    prev = x;
  }
}

TEST(Image64Conversions, LogCAndSRGBEndPointsAndAlpha) {
  TImage64Holder h(3, 1);
  TImage64& im = h.I;
  im.Data[0] = {0, 65535, 32768, 1234};
  im.Data[1] = {65535, 0, 655, 65535};
  im.Data[2] = {6553, 13107, 60000, 0};
  TImage64Holder s(3, 1);
  for (int i = 0; i < 3; ++i) s.I.Data[i] = im.Data[i];

  Image64ConvertLinearToLogC(im, 1.0f);
  EXPECT_EQ(im.Data[0].R, 6082);
  EXPECT_EQ(im.Data[0].G, 37396);
  EXPECT_EQ(im.Data[1].R, 37396);
  EXPECT_EQ(im.Data[0].A, 1234);
  EXPECT_EQ(im.Data[1].A, 65535);
  EXPECT_LT(im.Data[2].R, im.Data[2].G);  // monotone

  Image64ConvertLinearToSRGB(s.I);
  EXPECT_EQ(s.I.Data[0].R, 0);
  EXPECT_EQ(s.I.Data[0].G, 65535);
  EXPECT_EQ(s.I.Data[0].A, 1234);
  // 0.5 linear is about 0.7354 in sRGB.
  EXPECT_NEAR(s.I.Data[0].B / 65535.0, 0.7354, 2e-4);
  // Past the top of the 16-bit range LogC values stay at 65535.
  TImage64Holder big(1, 1);
  big.I.Data[0] = {65535, 65535, 65535, 7};
  Image64ConvertLinearToLogC(big.I, 100.0f);
  EXPECT_EQ(big.I.Data[0].R, 65535);
  EXPECT_EQ(big.I.Data[0].A, 7);
}

}  // namespace
