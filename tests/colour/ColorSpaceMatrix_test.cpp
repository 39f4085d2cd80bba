/*
 * Checks the table of colour spaces and the matrices derived from it. Primaries and a white give
 * an RGB to XYZ matrix, two of those combine into a transform between spaces, and the primaries
 * can be read back from such a transform. The tests look entries up by name, except for the first
 * one, which pins their positions. Input without a solution must return false with a message
 * naming the side and leave the caller's matrix untouched.
 */
#include "colour/ColorSpaceMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Returns a reference into the table. An unknown name records a failure but does not stop the
// test, so the sRGB entry stands in to keep the reference valid.
const TPrimaries& Entry(const std::string& name) {
  for (const TColorSpaceEntry& e : ColorMatrixSpaces())
    if (name == e.Name) return e.Primaries;
  ADD_FAILURE() << name;
  return ColorMatrixSpaces()[1].Primaries;
}

const TChromaticity D65{0.3127, 0.3290};

}  // namespace

TEST(ColorSpaceMatrix, TableShapeAndWhites) {
  // The positions are part of what is checked, so inserting or reordering an entry breaks this
  // test.
  const auto& t = ColorMatrixSpaces();
  EXPECT_STREQ(t[0].Name, "Auto by image profile");
  EXPECT_TRUE(t[0].FromProfile);
  EXPECT_STREQ(t[1].Name, "sRGB / Rec. 709");
  EXPECT_STREQ(t[8].Name, "ACES AP0");
  EXPECT_EQ(t[8].White, TMatrixWhite::D60);
  EXPECT_EQ(t[6].White, TMatrixWhite::D50);      // ProPhoto
  EXPECT_EQ(t[10].White, TMatrixWhite::Custom);  // XYZ keeps the white
  EXPECT_FALSE(t[11].HasPrimaries);
  EXPECT_FALSE(t[33].HasPrimaries);
  EXPECT_STREQ(t[34].Name, "Custom");
  EXPECT_FALSE(t[34].HasPrimaries);
  // Entries 11 and 33 bracket this range without primaries of their own; inside it, entries
  // lacking primaries are skipped as their white says nothing.
  for (int i = 12; i <= 32; ++i) {
    if (t[size_t(i)].HasPrimaries) {
      EXPECT_EQ(t[size_t(i)].White, TMatrixWhite::D65) << t[size_t(i)].Name;
    }
  }

  const TChromaticity d65 = MatrixWhitePoint(TMatrixWhite::D65, {});
  EXPECT_NEAR(d65.x, 0.3127, 2e-4);
  EXPECT_NEAR(d65.y, 0.3291, 2e-4);
  const TChromaticity d50 = MatrixWhitePoint(TMatrixWhite::D50, {});
  EXPECT_NEAR(d50.x, 0.3457, 2e-4);
  const TChromaticity keep{0.1, 0.2};
  // Custom and automatic whites have no value of their own and hand back the chromaticity passed
  // in, bit for bit.
  EXPECT_EQ(MatrixWhitePoint(TMatrixWhite::Custom, keep).x, 0.1);
  EXPECT_EQ(MatrixWhitePoint(TMatrixWhite::AutoByProfile, keep).y, 0.2);
}

TEST(ColorSpaceMatrix, SameSpaceIsIdentity) {
  TMixerMatrix C;
  std::string error;
  ASSERT_TRUE(ColorSpaceTransformMatrix(Entry("sRGB / Rec. 709"), D65, Entry("sRGB / Rec. 709"), D65, C, error));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(C.At(r, c), r == c ? 1.0 : 0.0, 1e-9);
}

TEST(ColorSpaceMatrix, Rec709ToRec2020IsThePublishedMatrix) {
  TMixerMatrix C;
  std::string error;
  ASSERT_TRUE(ColorSpaceTransformMatrix(Entry("sRGB / Rec. 709"), D65, Entry("Rec. 2020"), D65, C, error));
  // Each row sums to 1, so white stays white when both spaces share a white point.
  const double expected[3][3] = {{0.6274, 0.3293, 0.0433}, {0.0691, 0.9195, 0.0114}, {0.0164, 0.0880, 0.8956}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(C.At(r, c), expected[r][c], 5e-4) << r << c;
}

TEST(ColorSpaceMatrix, XYZPrimariesWork) {
  // The XYZ entry's red lies on the x axis: a formulation dividing by y
  // would fail here.
  TMixerMatrix M;
  std::string error;
  // With the equal-energy white, X = Y = Z = 1, the three primaries are the unit vectors and need
  // no scaling, so the matrix must be the identity.
  ASSERT_TRUE(PrimariesToXYZ(Entry("XYZ"), {1.0 / 3, 1.0 / 3}, M, error)) << error;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(M.At(r, c), r == c ? 1.0 : 0.0, 1e-12);
}

TEST(ColorSpaceMatrix, RefusesWhatWouldDivideByZero) {
  TMixerMatrix C;
  MatrixIdentity(C);
  C.m01 = 0.25;  // a marker that must survive a refusal
  std::string error;
  // An output white with y = 0.
  EXPECT_FALSE(ColorSpaceTransformMatrix(Entry("Rec. 2020"), D65, Entry("Rec. 2020"), {0.3, 0.0}, C, error));
  EXPECT_NE(error.find("Output"), std::string::npos);
  // Collinear primaries on either side.
  const TPrimaries line{{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}};
  // Clears the earlier message, so that the text found next comes from this call.
  error.clear();
  EXPECT_FALSE(ColorSpaceTransformMatrix(line, D65, Entry("Rec. 2020"), D65, C, error));
  EXPECT_NE(error.find("Input"), std::string::npos);
  EXPECT_FALSE(ColorSpaceTransformMatrix(Entry("Rec. 2020"), D65, line, D65, C, error));
  // All zero (the edits' initial "0.00").
  EXPECT_FALSE(ColorSpaceTransformMatrix(TPrimaries{}, {}, TPrimaries{}, {}, C, error));
  // Looked at after all four refusals, so none of them may have written to C.
  EXPECT_EQ(C.m01, 0.25);
  EXPECT_EQ(C.m00, 1.0);
  // An input white with y = 0 stands for 5000 K and still gives a matrix.
  TMixerMatrix D;
  EXPECT_TRUE(
      ColorSpaceTransformMatrix(Entry("Rec. 2020"), {0.3, 0}, Entry("Rec. 2020"), DaylightWhite(5000), D, error));
  EXPECT_NEAR(D.m00, 1.0, 1e-6);
}

TEST(ColorSpaceMatrix, PrimariesComeBackFromAMatrix) {
  TMixerMatrix C;
  std::string error;
  const TPrimaries& in = Entry("AdobeRGB (1998)");
  ASSERT_TRUE(ColorSpaceTransformMatrix(in, D65, Entry("sRGB / Rec. 709"), D65, C, error));
  TPrimaries back{};
  // Multiplying the output space's XYZ matrix by C gives back the input space's one, and its
  // columns yield the chromaticities.
  ASSERT_TRUE(PrimariesFromMatrix(Entry("sRGB / Rec. 709"), D65, C, back));
  EXPECT_NEAR(back.Red.x, in.Red.x, 1e-9);
  EXPECT_NEAR(back.Green.y, in.Green.y, 1e-9);
  EXPECT_NEAR(back.Blue.x, in.Blue.x, 1e-9);
  // Zero columns have no chromaticity, since x and y are shares of X + Y + Z.
  TMixerMatrix zero;
  MatrixZero(zero);
  EXPECT_FALSE(PrimariesFromMatrix(Entry("sRGB / Rec. 709"), D65, zero, back));
}
