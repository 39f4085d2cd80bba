#include "lut/formats/ThreeDLLut.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../LutTestSupport.h"
#include "platform/PlatformMessages.h"

namespace {

using luttest::LutReadersTest;
using luttest::Node;

// A .3dl whose data are red slowest, with a chosen top value.
std::string ThreeDLText(int n, int top) {
  std::ostringstream s;
  s << "#IMAGEPROFILE sRGB\n#INPUTGAMMA  Linear \n";
  for (int i = 0; i < n; ++i) s << (i == n - 1 ? 1023 : i * 64) << (i + 1 < n ? " " : "\n");
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g)
      for (int b = 0; b < n; ++b)
        s << r * top / (n - 1) << "  " << g * top / (n - 1) << " " << b * top / (n - 1) << "\n";
  return s.str();
}

TEST_F(LutReadersTest, ThreeDLRangeOrderAndTags) {
  struct Case {
    int Top;
    float Divisor;
  } cases[] = {{4095, 4095.0f}, {1000, 1023.0f}, {65535, 65535.0f}};
  for (const auto& c : cases) {
    T3DLut lut;
    ASSERT_TRUE(LoadFrom3DL(&lut, ThreeDLText(17, c.Top), "x.3dl", true, false, FBlob)) << c.Top;
    EXPECT_EQ(lut.NumLevels, 17);
    EXPECT_NEAR(Node(lut.R.get(), lut, 16, 0, 0), c.Top / c.Divisor, 1e-6);
    // Second data line is node (0, 0, 1): blue moves fastest in the file.
    EXPECT_NEAR(Node(lut.B.get(), lut, 0, 0, 1), (c.Top / 16) / c.Divisor, 1e-6);
    EXPECT_FLOAT_EQ(Node(lut.R.get(), lut, 0, 0, 1), 0.0f);
    EXPECT_EQ(lut.ImageProfile, " sRGB");  // kept as written after the tag
    EXPECT_EQ(lut.InputGamma, "Linear");
  }
  EXPECT_EQ(FSink->Count(), 0u);
}

TEST_F(LutReadersTest, ThreeDLTruncatedOrOverlongIsRefused) {
  std::string text = ThreeDLText(5, 1023);
  T3DLut lut;
  EXPECT_FALSE(LoadFrom3DL(&lut, text.substr(0, text.size() / 2), "t.3dl", true, false, FBlob));
  EXPECT_FALSE(LoadFrom3DL(&lut, text + "1 2 3\n", "t.3dl", true, false, FBlob));
  EXPECT_EQ(lut.NumLevels, 0);
  ASSERT_EQ(FSink->Count(), 2u);
  EXPECT_EQ(FSink->Texts()[0],
            "3DL Import - Corrupt file: t.3dl\nLUT Size: 5 at line 67: the file ends after 64 of the 125 data lines");
  EXPECT_EQ(FSink->Texts()[1],
            "3DL Import - Corrupt file: t.3dl\nLUT Size: 5 at line 129: a line of numbers beyond the 125 data lines");
}

// ---------------------------------------------------------------------------
// .3dl output depth and files without a shaper line

// A 3-level .3dl, red slowest, values k * Top / 2 for level k.
std::string ThreeDL3(const std::string& header, bool withShaper, int top, const std::string& trailer = "") {
  std::ostringstream s;
  s << header << (withShaper ? "0 512 1023\n" : "");
  for (int r = 0; r < 3; ++r)
    for (int g = 0; g < 3; ++g)
      for (int b = 0; b < 3; ++b) s << r * top / 2 << " " << g * top / 2 << " " << b * top / 2 << "\n";
  return s.str() + trailer;
}

TEST_F(LutReadersTest, ThreeDLMeshLineStatesTheOutputDepth) {
  struct Case {
    const char* Header;
    int Top;
    double Divisor;
  } cases[] = {
      {"", 1000, 1023},                     // depth from the values: 10 bits
      {"3DMESH\nMesh 1 12\n", 1000, 4095},  // a dark 12-bit file stays dark
      {"3DMESH\nMesh 1 10\n", 1000, 1023},
      {"mesh 1 16\n", 4000, 65535},
      {"", 4000, 4095},
  };
  for (const auto& c : cases) {
    for (bool withShaper : {true, false}) {
      T3DLut lut;
      ASSERT_TRUE(LoadFrom3DL(&lut, ThreeDL3(c.Header, withShaper, c.Top), "d.3dl", true, false, FBlob))
          << c.Header << withShaper;
      ASSERT_EQ(lut.NumLevels, 3);
      EXPECT_FLOAT_EQ(Node(lut.R.get(), lut, 2, 0, 0), float(c.Top / c.Divisor)) << c.Header << withShaper;
      EXPECT_FLOAT_EQ(Node(lut.B.get(), lut, 0, 0, 1), float(c.Top / 2 / c.Divisor)) << c.Header << withShaper;
    }
  }
  EXPECT_EQ(FSink->Count(), 0u);
}

TEST_F(LutReadersTest, ThreeDLWithoutShaperLineIsSizedByItsDataLines) {
  // As Lustre writes them: a Mesh header, comments, the data from a line
  // that does not start with 0, and keywords after the data.
  const std::string text = ThreeDL3("3DMESH\n\nMesh 1 12\n\n# 3 columns rgb\n\n", false, 4095, "\nLUT8\ngamma 1.0\n");
  std::string lustre = text;
  lustre.replace(lustre.find("\n0 0 0\n") + 1, 5, "2 4 4");
  T3DLut lut;
  ASSERT_TRUE(LoadFrom3DL(&lut, lustre, "l.3dl", true, false, FBlob));
  ASSERT_EQ(lut.NumLevels, 3);
  EXPECT_FLOAT_EQ(lut.R[0], 2 / 4095.0f);
  EXPECT_FLOAT_EQ(Node(lut.R.get(), lut, 1, 0, 0), 2047 / 4095.0f);  // red slowest
  EXPECT_FLOAT_EQ(Node(lut.B.get(), lut, 0, 0, 2), 1.0f);
  // A first line of three evenly spaced values is still a shaper when 27
  // lines follow it.
  T3DLut shaped;
  ASSERT_TRUE(LoadFrom3DL(&shaped, ThreeDL3("", true, 1023), "s.3dl", true, false, FBlob));
  EXPECT_FLOAT_EQ(Node(shaped.G.get(), shaped, 0, 2, 0), 1.0f);
  EXPECT_EQ(FSink->Count(), 0u);
}

}  // namespace
