/*
 * Checks the colour plane and the 3x3 matrix routines of the channel mixer against fixed numbers,
 * algebraic identities and Little CMS. The tests share no state: they build small matrices in row
 * order, run a routine that mostly works in place, and compare weights or push a colour through
 * the result. Several feed one routine's output to another, such as plane coordinates back to RGB,
 * or a matrix times its inverse. Refusals count as much as results, so degenerate input is
 * expected to leave the target alone or give a defined fallback.
 */
#include "colour/ColorMatrices.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>

#include "colour/LcmsHandles.h"
#include "platform/PlatformMessages.h"
#include "platform/TBitmap.h"

namespace {

// Fills the weights in row order by stepping a pointer on from m00, so the nine doubles must lie
// in sequence and a caller must pass no more than nine values. The offsets keep what the default
// constructor gave them.
TMixerMatrix Make(std::initializer_list<double> v) {
  TMixerMatrix M;
  int k = 0;
  for (double x : v) (&M.m00)[k++] = x;
  return M;
}

// Compares the nine weights only, not the offsets. A tolerance of 0 demands exact equality, which
// the tests use to show that a matrix was not touched.
void ExpectMatrixNear(const TMixerMatrix& a, const TMixerMatrix& b, double tol) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.At(r, c), b.At(r, c), tol) << r << "," << c;
}

TBGRAPixel128 Px(float r, float g, float b) {
  TBGRAPixel128 p;
  p.R = r, p.G = g, p.B = b, p.A = 1;
  return p;
}

}  // namespace

TEST(ChromaPlane, CornersGreyAndRoundTrips) {
  // The pure colours sit on the unit circle 120 degrees apart, red at the top, so the round and
  // triangular planes agree on them and one table serves both modes.
  struct Case {
    float r, g, b, x, y, bright;
  } cases[] = {
      {1, 0, 0, 0, 1, 0},
      {0, 1, 0, -0.8660254f, -0.5f, 0},
      {0, 0, 1, 0.8660254f, -0.5f, 0},
      {1, 1, 1, 0, 0, 11.5267f},
  };
  for (bool tri : {false, true})
    for (const auto& c : cases) {
      float X, Y, Br;
      RGBToCircle(X, Y, Br, c.r, c.g, c.b, tri);
      EXPECT_NEAR(X, c.x, 1e-5) << tri;
      EXPECT_NEAR(Y, c.y, 1e-5) << tri;
      EXPECT_NEAR(Br, c.bright, 1e-3);
      double R, G, B;
      // White and a dark grey share the point (0, 0), so the way back needs the brightness from
      // the forward call to return 1, 1, 1.
      CircleToRGB(R, G, B, X, Y, Br, tri, true, false);
      EXPECT_NEAR(R, c.r, 1e-5);
      EXPECT_NEAR(G, c.g, 1e-5);
      EXPECT_NEAR(B, c.b, 1e-5);
    }
}

TEST(ChromaPlane, RoundAndTriangularPlanesOfAColour) {
  float X, Y, Br;
  // Both planes keep the direction and differ in radius. The triangular one gives X = 0.866 * (0.2
  // - 0.3) = -0.0866 and Y = 0.5 - (0.3 + 0.2) / 2 = 0.25, radius 0.265; the round one stretches
  // that to 0.4.
  RGBToCircle(X, Y, Br, 0.5f, 0.3f, 0.2f, false);
  EXPECT_NEAR(X, -0.1309, 1e-4);
  EXPECT_NEAR(Y, 0.3780, 1e-4);
  RGBToCircle(X, Y, Br, 0.5f, 0.3f, 0.2f, true);
  EXPECT_NEAR(X, -0.0866, 1e-4);
  EXPECT_NEAR(Y, 0.25, 1e-4);
  // A negative channel lies outside the triangle and is pulled in by the
  // square root of its radius.
  RGBToCircle(X, Y, Br, 1.5f, -0.5f, 0.0f, true);
  // The raw point is (0.433, 1.75) with radius 1.803, and the expected radius after the pull is
  // 1.343.
  const double raw = std::hypot(0.8660254 * 0.5, 1.5 + 0.25);
  EXPECT_NEAR(std::hypot(X, Y), std::sqrt(raw), 1e-4);
  float r, g, b;
  // The centre at brightness 0 is a grey whose channels add up to 1, hence exactly a float third
  // each.
  CircleToRGBSingle(r, g, b, 0, 0, 0, false, true, false);
  EXPECT_EQ(r, 1.0f / 3.0f);
  EXPECT_EQ(b, 1.0f / 3.0f);
}

TEST(MixerMatrix, InversionAndItsSingularCase) {
  // The determinant is 8, so this one can be inverted; the product with the inverse must then be
  // the identity.
  TMixerMatrix M = Make({2, 1, 0, 0, 1, 0, 1, 0, 4});
  TMixerMatrix inv = M;
  InvertMatrix(inv);
  TMixerMatrix prod = M;
  PremultiplyMatrix(prod, inv);
  TMixerMatrix id;
  MatrixIdentity(id);
  ExpectMatrixNear(prod, id, 1e-6);

  // Two equal rows make the determinant zero. In place, the matrix stays as it was; with a
  // separate target, the source is copied over whole, offsets included, which is why OffsetG loses
  // its 9.
  TMixerMatrix S = Make({1, 2, 3, 1, 2, 3, 0, 1, 0});
  S.OffsetR = 0.25f;
  TMixerMatrix keep = S;
  InvertMatrix(keep);
  ExpectMatrixNear(keep, S, 0);
  TMixerMatrix dst;
  dst.OffsetG = 9;
  InvertMatrixTo(S, dst);
  ExpectMatrixNear(dst, S, 0);
  EXPECT_EQ(dst.OffsetR, 0.25f);
  EXPECT_EQ(dst.OffsetG, 0.0f);
}

TEST(MixerMatrix, PremultiplyAppliesFirstThenSecond) {
  const TMixerMatrix M = Make({0.9, 0.1, 0, 0.2, 0.7, 0.1, 0, 0.3, 0.7});
  const TMixerMatrix N = Make({1, 0, 0.5, 0, 2, 0, 0.1, 0, 1});
  TMixerMatrix MN = M;
  // The order matters here. M then N takes red from 0.3 to 0.33 and on to 0.33 + 0.5 * 0.81 =
  // 0.735, while N then M would give 0.795.
  PremultiplyMatrix(MN, N);
  float r = 0.3f, g = 0.6f, b = 0.9f, r2 = r, g2 = g, b2 = b;
  ApplyMatrixToRGB(MN, r, g, b);
  ApplyMatrixToRGB(M, r2, g2, b2);
  ApplyMatrixToRGB(N, r2, g2, b2);
  EXPECT_NEAR(r, r2, 1e-6);
  EXPECT_NEAR(g, g2, 1e-6);
  EXPECT_NEAR(b, b2, 1e-6);
}

TEST(MixerMatrix, SaturationSofteningAndBalance) {
  TMixerMatrix M = Make({0.9, 0.1, 0, 0.2, 0.7, 0.1, 0, 0.3, 0.7});
  // Saturation 0 turns each row into the grey weights; the rows of M sum to 1, so the weights
  // appear unscaled. The equal variant then does the same with thirds.
  MatrixSaturationLuma(M, 0);
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(M.At(r, 0), 0.2126, 1e-12);
    EXPECT_NEAR(M.At(r, 1), 0.7152, 1e-12);
  }
  MatrixSaturationEqual(M, 0);
  EXPECT_NEAR(M.m12, 1.0 / 3, 1e-12);

  TMixerMatrix id;
  MatrixIdentity(id);
  TMixerMatrix soft = id;
  SoftenMatrix(soft);
  ExpectMatrixNear(soft, id, 0);
  // An identity passes through unchanged, but here the weights move to an eighth of their distance
  // from 1/3: 2 becomes 0.5417 and 0 becomes 0.2917.
  TMixerMatrix two = Make({2, 0, 0, 0, 1, 0, 0, 0, 1});
  SoftenMatrix(two);
  EXPECT_NEAR(two.m00, (2 - 1.0 / 3) / 8 + 1.0 / 3, 1e-9);
  EXPECT_NEAR(two.m01, (0 - 1.0 / 3) / 8 + 1.0 / 3, 1e-9);

  // Balancing divides each row by its gain and hands the gains back, so a diagonal matrix splits
  // into the identity and its own diagonal.
  TMixerMatrix d = Make({2, 0, 0, 0, 1, 0, 0, 0, 0.5});
  float gr = 0, gg = 0, gb = 0;
  BalanceMatrixRows(d, gr, gg, gb);
  ExpectMatrixNear(d, id, 1e-6);
  EXPECT_NEAR(gr, 2, 1e-6);
  EXPECT_NEAR(gg, 1, 1e-6);
  EXPECT_NEAR(gb, 0.5, 1e-6);

  // A singular matrix with a healthy mean row sum is left alone.
  TMixerMatrix sing = Make({1, 1, 1, 1, 1, 1, 1, 1, 1});
  // A value no balancing here would produce, to show that the gains are not written either.
  gr = -7;
  BalanceMatrixRows(sing, gr, gg, gb);
  EXPECT_EQ(sing.m00, 1);
  EXPECT_EQ(gr, -7);
}

TEST(MixerMatrix, RowAndColumnNormalisation) {
  // The row sums are 1.2, 1.2 and 0.03, so a nearly black row must be scaled up as well.
  TMixerMatrix M = Make({0.9, 0.3, 0, 0.2, 0.7, 0.3, 0.01, 0.01, 0.01});
  NormalizeMatrixRows(M);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(M.At(r, 0) + M.At(r, 1) + M.At(r, 2), 1, 1e-6);
  TMixerMatrix N = Make({0.9, 0.1, 0.2, 0.3, 0.7, 0.1, 0.1, 0.3, 0.9});
  NormalizeMatrixColumnSums(N);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(N.At(0, c) + N.At(1, c) + N.At(2, c), 1, 1e-5);
}

TEST(MixerMatrix, HueRotationKeepsGrey) {
  TMixerMatrix M;
  MatrixIdentity(M);
  // Opposite turns on the output and input side cancel on an identity. The later turn by 2 is a
  // real one, and grey must survive it because it lies on the axis of rotation.
  RotateMatrixHueOutput(M, 1.0f);
  RotateMatrixHueInput(M, -1.0f);
  TMixerMatrix id;
  MatrixIdentity(id);
  ExpectMatrixNear(M, id, 1e-6);
  RotateMatrixHueOutput(M, 2.0f);
  float r = 0.4f, g = 0.4f, b = 0.4f;
  ApplyMatrixToRGB(M, r, g, b);
  EXPECT_NEAR(r, 0.4, 1e-6);
  EXPECT_NEAR(b, 0.4, 1e-6);
}

TEST(MixerMatrix, NudgeRaisesOneWeightKeepingSumAndResponse) {
  TMixerMatrix M;
  MatrixIdentity(M);
  // Two conditions fix the other two weights: the changes must sum to zero, and so must their
  // response to the reference. With +0.01 on red, -0.03 and +0.02 satisfy both, as 0.005 - 0.009 +
  // 0.004 = 0.
  NudgeChannelMixer(M, 1, 0, 0.5f, 0.3f, 0.2f, 0.01f, 0);
  EXPECT_NEAR(M.m00, 1.01, 1e-6);
  EXPECT_NEAR(M.m01, -0.03, 1e-6);
  EXPECT_NEAR(M.m02, 0.02, 1e-6);
  EXPECT_NEAR(M.m00 * 0.5 + M.m01 * 0.3 + M.m02 * 0.2, 0.5, 1e-6);
  EXPECT_EQ(M.m11, 1.0);  // rule 0 leaves the row

  // Without rules the matrix turns in hue around the reference colour.
  TMixerMatrix H;
  MatrixIdentity(H);
  NudgeChannelMixer(H, 0, 0, 0.5f, 0.3f, 0.2f, 0.01f, 0);
  EXPECT_FALSE(IsIdentityMatrix(H));
  float r = 0.5f, g = 0.3f, b = 0.2f;
  ApplyMatrixToRGB(H, r, g, b);
  EXPECT_NEAR(r, 0.5, 1e-5);  // the reference colour itself stays
  EXPECT_NEAR(g, 0.3, 1e-5);
}

TEST(MixerMatrix, RandomizeKeepsTheReferenceColour) {
  TMixerMatrix M = Make({0.9, 0.1, 0, 0.2, 0.7, 0.1, 0, 0.3, 0.7});
  // A fixed cycle replaces the random source. A draw u in 0..1 becomes the weight 3u - 1, so 0.1
  // gives -0.7 and 0.9 gives 1.7, and the remaining freedom is used to keep the response to the
  // reference colour.
  double draws[] = {0.1, 0.5, 0.9};
  int k = 0;
  RandomizeMatrixKeepColor(M, 0.6f, 0.3f, 0.1f, 0, [&] { return draws[k++ % 3]; });
  EXPECT_NEAR(M.m01, 3 * 0.1 - 1, 1e-12);
  EXPECT_NEAR(M.m21, 3 * 0.9 - 1, 1e-12);
  float r = 0.6f, g = 0.3f, b = 0.1f;
  ApplyMatrixToRGB(M, r, g, b);
  EXPECT_NEAR(r, 0.9 * 0.6 + 0.1 * 0.3, 1e-5);
  EXPECT_NEAR(b, 0.3 * 0.3 + 0.7 * 0.1, 1e-5);
  TMixerMatrix keep = M;
  // A reference colour with no red is refused and the matrix stays as it is.
  RandomizeMatrixKeepColor(M, 0, 0.3f, 0.1f, 0, [] { return 0.5; });
  ExpectMatrixNear(M, keep, 0);
}

TEST(MixerMatrix, SolversFitOrRefuse) {
  TMixerMatrix M;
  MatrixZero(M);
  const TBGRAPixel128 a = Px(0.8f, 0.3f, 0.1f), b = Px(0.2f, 0.6f, 0.3f);
  // Four equal points span no triangle: the result is 0 and M keeps its zeros. A positive result
  // means that the matrix was written.
  EXPECT_EQ(SolveMatrixFromPlaneTriangles(M, a, a, a, a, 0.0001f), 0.0f);
  EXPECT_EQ(M.m00, 0.0);
  EXPECT_GT(SolveMatrixFromPlaneTriangles(M, a, b, a, b, 0.0001f), 0.0f);
  TMixerMatrix id;
  MatrixIdentity(id);
  ExpectMatrixNear(M, id, 1e-6);

  // The members run blue, green, red, so s1 is a strong red. T maps it to red 0.825, green 0.26,
  // blue 0.12, and three such independent pairs determine all nine weights.
  const TColorBGR3 s1{0.1f, 0.2f, 0.9f}, s2{0.2f, 0.8f, 0.1f}, s3{0.9f, 0.1f, 0.2f};
  const TMixerMatrix T = Make({0.9, 0.05, 0.05, 0.1, 0.8, 0.1, 0.0, 0.2, 0.8});
  auto apply = [&](const TColorBGR3& s) {
    float r = s.R, g = s.G, bb = s.B;
    ApplyMatrixToRGB(T, r, g, bb);
    return TColorBGR3{bb, g, r};
  };
  TMixerMatrix fit;
  EXPECT_GT(SolveMatrixFromColors(fit, s1, s2, s3, apply(s1), apply(s2), apply(s3), 1e-6f), 0.0f);
  ExpectMatrixNear(fit, T, 1e-5);
  // A repeated source colour leaves too few independent equations, hence the refusal.
  EXPECT_EQ(SolveMatrixFromColors(fit, s1, s1, s3, s1, s1, s3, 1e-6f), 0.0f);
}

TEST(MixerMatrix, RGBtoXYZMatchesLittleCMS) {
  // Little CMS keeps its sRGB colorants adapted to D50; adapting ours the
  // same way must give the same numbers.
  // Little CMS builds its sRGB profile on the D65 chromaticity 0.3127, 0.3290.
  const cmsCIExyY whiteXYY{0.3127, 0.3290, 1.0};
  cmsCIEXYZ white;
  cmsxyY2XYZ(&white, &whiteXYY);
  TMixerMatrix M;
  CreateRGBtoXYZ(M, 0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, static_cast<float>(white.X), static_cast<float>(white.Y),
                 static_cast<float>(white.Z));
  // The holder must outlive the loop, since cmsReadTag returns pointers into memory that the
  // profile owns.
  TProfileHolder srgb(cmsCreate_sRGBProfile());
  ASSERT_NE(srgb, nullptr);
  const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  for (int c = 0; c < 3; ++c) {
    const auto* lcms = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), tags[c]));
    ASSERT_NE(lcms, nullptr);
    // A column holds the XYZ of one primary, so column c is compared with the colorant tag of the
    // same channel.
    const cmsCIEXYZ ours{M.At(0, c), M.At(1, c), M.At(2, c)};
    cmsCIEXYZ adapted;
    ASSERT_TRUE(cmsAdaptToIlluminant(&adapted, &white, cmsD50_XYZ(), &ours));
    EXPECT_NEAR(adapted.X, lcms->X, 1e-6) << c;
    EXPECT_NEAR(adapted.Y, lcms->Y, 1e-6) << c;
    EXPECT_NEAR(adapted.Z, lcms->Z, 1e-6) << c;
  }
  // And the familiar luminance row.
  TMixerMatrix D;
  CreateRGBtoXYZ(D, 0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.95047f, 1.0f, 1.08883f);
  EXPECT_NEAR(D.m10, 0.2126, 1e-4);
  EXPECT_NEAR(D.m11, 0.7152, 1e-4);
  EXPECT_NEAR(D.m12, 0.0722, 1e-4);
  TMixerMatrix I;
  // A red primary with y = 0 cannot be scaled by its luminance, and the result is then the
  // identity.
  CreateRGBtoXYZ(I, 0.64f, 0.0f, 0.30f, 0.60f, 0.15f, 0.06f, 0.95047f, 1.0f, 1.08883f);
  EXPECT_TRUE(IsIdentityMatrix(I));
}

TEST(MixerMatrix, EqualWeightsAreTheFloatThird) {
  float w[4];
  InitEqualWeights(w);
  EXPECT_EQ(w[0], 0.33333334f);
  EXPECT_EQ(w[3], 0.0f);
}

TEST(MixerText, ParseRGBTriplet) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"R: 10 G: 20 B: 30", true}, {"  red:10 green:20 blue:30", true},
      {"10;20;30", true},          {"10,20,30", true},
      {"10 20 30", true},          {"10 20", false},
  };
  for (const auto& c : cases) {
    // On success the outputs must replace these -1 marks; after a refusal they are not looked at.
    float r = -1, g = -1, b = -1;
    EXPECT_EQ(ParseRGBTriplet(c.text, r, g, b), c.ok) << c.text;
    if (c.ok) {
      EXPECT_FLOAT_EQ(r, 10) << c.text;
      EXPECT_FLOAT_EQ(g, 20) << c.text;
      EXPECT_FLOAT_EQ(b, 30) << c.text;
    }
  }
}

TEST(ChromaPlane, DrawnDiscHasGreyOutsideAndColourInside) {
  TBitmap bmp(64, 64, pf32bit);
  DrawChannelMixerCircle(bmp, false);
  auto px = [&](int x, int y) {
    // A pixel is four bytes in the order blue, green, red, so it is packed here as 0xRRGGBB.
    const uint8_t* p = bmp.ScanLine(y) + 4 * x;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  };
  EXPECT_EQ(px(0, 0), 0x404040u);      // far outside the disc
  const uint32_t centre = px(32, 32);  // grey axis: equal channels, 200/3
  EXPECT_EQ(centre & 0xFF, (centre >> 8) & 0xFF);
  EXPECT_NEAR(int(centre & 0xFF), 67, 2);
}
