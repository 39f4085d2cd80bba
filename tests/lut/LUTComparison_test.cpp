#include "lut/LUTComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>

#include "LutTestSupport.h"
#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "colour/ColorLab.h"
#include "lut/EnvelopeDots.h"
#include "lut/LUTMasks.h"
#include "platform/PlatformMessages.h"

namespace {

// A LUT that applies M in the linear light of GammaId.
void MakeFromMatrix(T3DLut& lut, int32_t n, const TMixerMatrix& M, TGammaProfileId gammaId) {
  luttest::MakeIdentity(lut, n);
  for (int32_t i = 0; i < lut.NodeCount; ++i) {
    float r = lut.R[i], g = lut.G[i], b = lut.B[i];
    GammaToLinear3Custom(r, g, b, gammaId, 1.0f);
    const double out[3] = {M.m00 * r + M.m01 * g + M.m02 * b, M.m10 * r + M.m11 * g + M.m12 * b,
                           M.m20 * r + M.m21 * g + M.m22 * b};
    lut.R[i] = LinearToGamma(gammaId, static_cast<float>(out[0]));
    lut.G[i] = LinearToGamma(gammaId, static_cast<float>(out[1]));
    lut.B[i] = LinearToGamma(gammaId, static_cast<float>(out[2]));
  }
}

void ExpectMatrixNear(const TMixerMatrix& a, const TMixerMatrix& b, double tolerance) {
  for (int k = 0; k < 9; ++k) EXPECT_NEAR((&a.m00)[k], (&b.m00)[k], tolerance) << "entry " << k;
}

struct MatrixCase {
  const char* Name;
  TGammaProfileId Gamma;
  int32_t Levels;  // 5 or 15 intervals put the sample colours on nodes
};

TEST(MatrixOptimization, RecoversTheMatrixOfTheLut) {
  const TMixerMatrix target = TMixerMatrix{0.8, 0.15, 0.05, 0.1, 0.7, 0.2, 0.05, 0.1, 0.85};
  const TMixerMatrix identity = TMixerMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
  const MatrixCase cases[] = {{"linear 17", 1, 17}, {"linear 6", 1, 6}, {"sRGB 16", 0, 16}, {"Rec709 11", 2, 11}};
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const TMixerMatrix& m : {target, identity}) {
      T3DLut lut;
      MakeFromMatrix(lut, c.Levels, m, c.Gamma);
      TMixerMatrix fitted = TMixerMatrix{9, 9, 9, 9, 9, 9, 9, 9, 9};
      fitted.OffsetG = 0.5f;
      ScopedRecordingSink sink;
      MatrixOptimization(lut, c.Gamma, fitted, 1.0f);
      EXPECT_EQ(sink->Texts().size(), 0u);
      ExpectMatrixNear(fitted, m, 1e-4);
      EXPECT_EQ(fitted.OffsetG, 0.0f);
    }
  }
}

TEST(MatrixOptimization, ClippedLutIsRefused) {
  T3DLut lut;
  luttest::MakeIdentity(lut, 9);
  ScaleOffset(lut, 0.0f, 1.0f);  // everything white
  TMixerMatrix m = TMixerMatrix{1, 2, 3, 4, 5, 6, 7, 8, 9};
  ScopedRecordingSink sink;
  MatrixOptimization(lut, 1, m, 1.0f);
  ASSERT_EQ(sink->Texts().size(), 1u);
  EXPECT_EQ(sink->Texts()[0], "Matrix optimization error: not enough colors found");
  ExpectMatrixNear(m, TMixerMatrix{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0);
}

TEST(MeanDeltaE94, EqualLutsAreZeroWhateverW) {
  T3DLut a, b;
  luttest::MakeTwisted(a, 9);
  Clamp(a);
  b.CopyFrom(&a);
  std::mt19937 rng(3);
  for (int32_t i = 0; i < b.NodeCount; ++i) b.W[i] = std::uniform_real_distribution<float>(0, 5)(rng);
  EXPECT_EQ(MeanDeltaE94(a, b), 0.0f);
}

TEST(MeanDeltaE94, WeightIsOthersWAtTheNodeColour) {
  // Other is the identity at 3 levels with weight only at the red corner:
  // of Lut's 27 nodes only pure red counts.
  T3DLut lut, other;
  luttest::MakeIdentity(lut, 3);
  Invert(lut);
  luttest::MakeIdentity(other, 3);
  other.W[2] = 1.0f;  // node (r 2, g 0, b 0)
  const float redToCyan = RGBCalcDeltaE94(1, 0, 0, 0, 1, 1);
  ASSERT_GT(redToCyan, 10.0f);
  EXPECT_NEAR(MeanDeltaE94(lut, other), redToCyan / 27, 1e-4);
  // Other of another size: weight read at the same colour in its units.
  T3DLut other5;
  luttest::MakeIdentity(other5, 5);
  other5.W[4] = 1.0f;
  EXPECT_NEAR(MeanDeltaE94(lut, other5), redToCyan / 27, 1e-4);
  // W = 1 everywhere: the plain mean, larger than the one node's share.
  for (int32_t i = 0; i < other.NodeCount; ++i) other.W[i] = 1.0f;
  EXPECT_GT(MeanDeltaE94(lut, other), redToCyan / 27 * 5);
  T3DLut empty;
  EXPECT_EQ(MeanDeltaE94(lut, empty), 0.0f);
}

// An identity LUT answers 1 for each of hue, saturation and lightness; a LUT
// that turns every hue by a constant (R to G to B) still moves hue one for
// one; near the red seam the hue difference is taken the short way round.
TEST(HueSlope, IdentityAndConstantHueRotation) {
  T3DLut identity, rotated;
  luttest::MakeIdentity(identity, 33);
  rotated.CopyFrom(&identity);
  for (int32_t i = 0; i < rotated.NodeCount; ++i)
    std::swap(rotated.R[i], rotated.G[i]), std::swap(rotated.G[i], rotated.B[i]);
  const struct {
    float R, G, B;
  } colours[] = {{0.8f, 0.3f, 0.2f}, {0.2f, 0.5f, 0.7f}, {0.4f, 0.6f, 0.3f}, {0.5f, 0.5f, 0.5f}, {0.9f, 0.2f, 0.205f}};
  for (const auto& c : colours) {
    SCOPED_TRACE(testing::Message() << c.R << " " << c.G << " " << c.B);
    float dh, ds, dl;
    HueSlope(identity, c.R, c.G, c.B, dh, ds, dl);
    EXPECT_NEAR(dh, 1.0f, 2e-3f);
    EXPECT_NEAR(ds, 1.0f, 2e-3f);
    EXPECT_NEAR(dl, 1.0f, 2e-3f);
    HueSlope(rotated, c.R, c.G, c.B, dh, ds, dl);
    EXPECT_NEAR(dh, 1.0f, 2e-3f);
  }
}

TEST(ImageHistogramToW, CountsTheEightNodesOfEachPixelsCell) {
  T3DLut lut;
  luttest::MakeIdentity(lut, 5);
  for (int32_t i = 0; i < lut.NodeCount; ++i) lut.W[i] = 0.7f;
  TImage64Holder img;
  ASSERT_TRUE(TImage64::Alloc(img.I, 1, 1));
  img.I.Data[0] = {0, 0, 0, 65535};
  ImageHistogramToW(lut, img.I);
  int ones = 0;
  for (int32_t i = 0; i < lut.NodeCount; ++i) {
    const int r = i % 5, g = i / 5 % 5, b = i / 25;
    const bool around = r <= 1 && g <= 1 && b <= 1;
    EXPECT_EQ(lut.W[i], around ? 1.0f : 0.0f) << i;
    ones += around;
  }
  EXPECT_EQ(ones, 8);
  // White falls into the top cell (3..4), mid grey into cell 2..3.
  ASSERT_TRUE(TImage64::Alloc(img.I, 2, 2));
  img.I.Data[0] = img.I.Data[1] = img.I.Data[2] = {65535, 65535, 65535, 0};
  img.I.Data[3] = {32768, 32768, 32768, 0};  // cell 2 (just above 0.5)
  ImageHistogramToW(lut, img.I);
  // Node (3, 3, 3) is a corner of both cells: 4 counts, the fullest.
  EXPECT_EQ(lut.W[3 + 5 * (3 + 5 * 3)], 1.0f);
  EXPECT_FLOAT_EQ(lut.W[lut.NodeCount - 1], 0.75f);
  EXPECT_FLOAT_EQ(lut.W[2 + 5 * (2 + 5 * 2)], 0.25f);
  EXPECT_FLOAT_EQ(lut.W[4 + 5 * (3 + 5 * 3)], 0.75f);
  EXPECT_EQ(lut.W[0], 0.0f);
}

TEST(InfoText, NamesTheLut) {
  T3DLut lut;
  ASSERT_TRUE(lut.SetSize(33));
  lut.Name = "Teal";
  lut.ImageProfile = "sRGB";
  lut.InputGamma = "Log C";
  EXPECT_EQ(InfoText(lut), "LUT Name: Teal\nLUT Size: 33\nLUT Color profile: sRGB\nLUT Input curve: Log C\n");
  T3DLut sel;
  ASSERT_TRUE(sel.SetSize3(144, 10, 16));
  EXPECT_EQ(InfoText(sel), "LUT Name: \nLUT Size: 144\nLUT Color profile: \nLUT Input curve: \n");
}

// A curve of points (X, Y) on a fresh TEnvelopeDots.
void SetPoints(TEnvelopeDots& c, std::initializer_list<std::pair<int32_t, int32_t>> points) {
  ASSERT_TRUE(c.SetCount(static_cast<int32_t>(points.size())));
  int32_t i = 0;
  for (const auto& [x, y] : points) {
    c.SetPoint(i, x, y, i == 2 ? 1 : 0);  // one straight segment, to see Attr kept
    ++i;
  }
}

TEST(CurveGammaChange, SameFunctionKeepsThePoints) {
  for (TGammaProfileId id : {0, 1, 2, 5, 7}) {
    SCOPED_TRACE(int(id));
    TEnvelopeDots c;
    SetPoints(c, {{0, 0}, {3000, 9000}, {8192, 16384}, {12000, 30000}, {16384, 32767}});
    std::vector<TEnvelopePoint> before;
    for (int32_t i = 0; i < c.Count(); ++i) before.push_back(c.Point(i));
    ProcessCurveGammaChangeGammaProfile(c, id, id);
    for (int32_t i = 0; i < c.Count(); ++i) {
      EXPECT_NEAR(c.Point(i).X, before[i].X, id == 1 ? 0 : 1) << i;
      EXPECT_NEAR(c.Point(i).Y, before[i].Y, id == 1 ? 0 : 1) << i;
      EXPECT_EQ(c.Point(i).Attr, before[i].Attr);
    }
  }
}

TEST(CurveGammaChange, LinearToSRGBAndRangeKept) {
  TEnvelopeDots c;
  SetPoints(c, {{0, 0}, {8192, 8192}, {16384, 32767}});
  ProcessCurveGammaChangeGammaProfile(c, 1, 0);
  const double half = 1.055 * std::pow(0.5, 1 / 2.4) - 0.055;  // sRGB code of linear 0.5
  const double quarter = 1.055 * std::pow(0.25, 1 / 2.4) - 0.055;
  EXPECT_NEAR(c.Point(1).X, 16384 * half, 1.0);
  EXPECT_NEAR(c.Point(1).Y, 32768 * quarter, 1.0);
  EXPECT_EQ(c.Point(2).X, 16384);
  EXPECT_EQ(c.Point(2).Y, 32767);
  // The tables follow the new points.
  EXPECT_NEAR(c.GetValue(c.Point(1).X), c.Point(1).Y, 2);
  // A log curve maps linear 0 below 0 and 1 above 1: the points stay inside
  // the curve's range.
  TEnvelopeDots log;
  SetPoints(log, {{0, 0}, {16384, 32767}});
  ProcessCurveGammaChangeGammaProfile(log, 1, 12);
  EXPECT_GE(log.Point(0).X, 0);
  EXPECT_GE(log.Point(0).Y, 0);
  EXPECT_LE(log.Point(1).X, TEnvelopeDots::MaxX);
  EXPECT_LE(log.Point(1).Y, TEnvelopeDots::MaxY);
}

}  // namespace
