#include "lut/formats/CubeLut.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../LutTestSupport.h"
#include "platform/PlatformMessages.h"

namespace {

using luttest::LutReadersTest;
using luttest::Node;

std::string CubeText(int n, const std::string& header = "", const std::string& trailer = "", int drop = 0) {
  std::ostringstream s;
  s << header << "LUT_3D_SIZE " << n << "\n";
  const int count = n * n * n - drop;
  for (int k = 0; k < count; ++k) {
    const int r = k % n, g = (k / n) % n, b = k / (n * n);
    s << r / double(n - 1) << " " << g / double(n - 1) << " " << 0.5 * b / double(n - 1) << "\n";
  }
  s << trailer;
  return s.str();
}

TEST_F(LutReadersTest, CubeWithTitleDomainAndCommentsReadsRedFastest) {
  T3DLut lut;
  const std::string text =
      CubeText(17, "TITLE \"demo\"\n# comment\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n#IMAGEPROFILE  sRGB \n");
  ASSERT_TRUE(LoadFromCube(&lut, text, "demo.cube", true, false, FBlob));
  EXPECT_EQ(lut.NumLevels, 17);
  EXPECT_FLOAT_EQ(Node(lut.R.get(), lut, 16, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(Node(lut.G.get(), lut, 0, 8, 0), 0.5f);
  EXPECT_FLOAT_EQ(Node(lut.B.get(), lut, 0, 0, 16), 0.5f);
  EXPECT_EQ(lut.ImageProfile, "sRGB");
  EXPECT_EQ(lut.Name, "demo.cube");
  EXPECT_FALSE(FBlob.has_value());
  EXPECT_EQ(FSink->Count(), 0u);
}

struct CubeRefusal {
  std::string Text;
  bool ShowErrors;
  std::string Message;  // empty: refused silently
};

TEST_F(LutReadersTest, CubeRefusalsKeepThePreviousLut) {
  const std::vector<CubeRefusal> cases = {
      {CubeText(2).replace(0, 13, "LUT_3D_SIZE 257"), true, "Cube Import error, LUT_3D_SIZE is too high: x.cube at line 1"},
      {"LUT_3D_SIZE 1\n0 0 0\n", true, "Cube Import error: LUT_3D_Size missing - Corrupt file: x.cube at line 1"},
      {"0 0 0\n1 1 1\n", true, "Cube Import error: LUT_3D_Size missing - Corrupt file: x.cube"},
      {"LUT_3D_SIZE 2\n0 0 0\n", false, ""},  // quiet when asked to be
      {"LUT_3D_SIZE 2\nDOMAIN_MAX 2 2 2\n", true,
       "Cube Import error, an input domain other than 0..1 is not supported: x.cube at line 2"},
      {CubeText(3, "", "", 1), false, ""},
      {CubeText(3, "", "", 1), true,
       "CUBE Import - Corrupt file: x.cube at line 27: the file ends before the 27 data lines of a LUT_3D_SIZE 3 "
       "cube"},
      {"LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 x\n", true,
       "CUBE Import - Corrupt file: x.cube at line 9: value x is not a number"},
      {"LUT_1D_SIZE 4\nLUT_3D_SIZE 2\n", true,
       "Cube Import error, a 1D shaper before the 3D table is not supported: x.cube at line 1"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    T3DLut lut;
    lut.SetSize(5);
    lut.SetDefault();
    lut.Name = "before";
    FSink->Clear();
    EXPECT_FALSE(LoadFromCube(&lut, cases[i].Text, "x.cube", cases[i].ShowErrors, false, FBlob)) << i;
    EXPECT_EQ(lut.NumLevels, 5) << i;
    EXPECT_EQ(lut.Name, "before") << i;
    EXPECT_FLOAT_EQ(Node(lut.R.get(), lut, 4, 0, 0), 1.0f) << i;
    if (cases[i].Message.empty())
      EXPECT_EQ(FSink->Count(), 0u) << i;
    else
      EXPECT_EQ(FSink->Texts(), std::vector<std::string>{cases[i].Message}) << i;
  }
  T3DLut big;
  EXPECT_TRUE(LoadFromCube(&big, "LUT_3D_SIZE 256\n", "x", false, false, FBlob) == false);  // no data
}

TEST_F(LutReadersTest, BlobSectionIsCollectedOnlyWhenAsked) {
  const std::string text = CubeText(2, "", "#64BLOB\n#abcd\n#\n#efgh\n");
  T3DLut lut;
  ASSERT_TRUE(LoadFromCube(&lut, text, "b.cube", true, false, FBlob));
  EXPECT_FALSE(FBlob.has_value());
  ASSERT_TRUE(LoadFromCube(&lut, text, "b.cube", true, true, FBlob));
  ASSERT_TRUE(FBlob.has_value());
  EXPECT_EQ(*FBlob, (std::vector<std::string>{"abcd", "efgh"}));
  // Without a LUT the reader only collects the blob.
  TBlobList only;
  EXPECT_TRUE(LoadFromCube(nullptr, text, "b.cube", true, true, only));
  EXPECT_EQ(*only, (std::vector<std::string>{"abcd", "efgh"}));
}

}  // namespace
