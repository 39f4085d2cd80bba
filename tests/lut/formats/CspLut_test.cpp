#include "lut/formats/CspLut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../LutTestSupport.h"
#include "base/TextLineDecoder.h"
#include "lut/formats/LutFormats.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

namespace {

using luttest::LutReadersTest;
using luttest::Node;

// The export's .csp reads back node for node, within the six decimals it
// writes, and the preset it carries comes back byte for byte.
TEST_F(LutReadersTest, CspExportReadsBack) {
  T3DLut lut;
  luttest::MakeTwisted(lut, 5);
  std::string preset;
  for (int i = 0; i < 300; ++i) preset += static_cast<char>((i * 37) & 255);
  const std::string bytes = SaveToCSP(lut, preset);
  T3DLut back;
  TReport report;
  ASSERT_TRUE(LoadFromCSP(&back, bytes, "back.csp", report, true, FBlob)) << report.Text();
  EXPECT_TRUE(report.Empty());
  ASSERT_EQ(back.NumLevels, 5);
  for (int k = 0; k < back.NodeCount; ++k) {
    EXPECT_NEAR(back.R[k], lut.R[k], 6e-7) << k;
    EXPECT_NEAR(back.G[k], lut.G[k], 6e-7) << k;
    EXPECT_NEAR(back.B[k], lut.B[k], 6e-7) << k;
  }
  EXPECT_EQ(back.Name, "back.csp");
  ASSERT_TRUE(FBlob.has_value());
  EXPECT_EQ(DecodeTextLinesToStream(*FBlob), preset);
  // Without a LUT only the preset is collected.
  TBlobList only;
  EXPECT_TRUE(LoadFromCSP(nullptr, bytes, "back.csp", report, true, only));
  ASSERT_TRUE(only.has_value());
  EXPECT_EQ(*only, *FBlob);
}

// What other writers put around the same cube: a metadata block, blank
// lines anywhere, identity pre-LUTs of more points, tabs and CR LF.
TEST_F(LutReadersTest, CspFromOtherWritersReadsRedFastest) {
  std::string text =
      "CSPLUTV100\r\n3D\r\n\r\nBEGIN METADATA\r\nwritten elsewhere\r\n2\r\nEND METADATA\r\n\r\n"
      "3\r\n0 0.5 1\r\n0\t0.5\t1\r\n\r\n2\r\n0.0 1.0\r\n0.0 1.0\r\n2\r\n0 1\r\n0 1\r\n\r\n\r\n2 2 2\r\n";
  for (int k = 0; k < 8; ++k)
    text += std::to_string(k % 2) + " " + std::to_string(k / 2 % 2 * 0.5) + "\t" + std::to_string(k / 4 * 0.25) +
            (k == 3 ? "\r\n\r\n" : "\r\n");
  T3DLut lut;
  lut.ImageProfile = "from before";
  TReport report;
  ASSERT_TRUE(LoadFromCSP(&lut, text, "other.csp", report, false, FBlob)) << report.Text();
  ASSERT_EQ(lut.NumLevels, 2);
  EXPECT_FLOAT_EQ(Node(lut.R.get(), lut, 1, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(Node(lut.G.get(), lut, 0, 1, 0), 0.5f);
  EXPECT_FLOAT_EQ(Node(lut.B.get(), lut, 0, 0, 1), 0.25f);
  EXPECT_EQ(lut.ImageProfile, "");  // a .csp names no profile
  EXPECT_FALSE(FBlob.has_value());
}

// The dispatcher reads .csp files, so a LUT the program exported can be
// loaded back, while the open dialog keeps to its patterns, which name no
// .csp.
TEST_F(LutReadersTest, CspIsReadByTheDispatcherButNotOfferedByTheOpenDialog) {
  vantorel::test::TempDir dir;
  T3DLut lut;
  luttest::MakeTwisted(lut, 3);
  vantorel::test::WriteFileBytes(dir / "x.CSP", SaveToCSP(lut, ""));
  T3DLut back;
  ASSERT_TRUE(LoadFromFile(back, dir / "x.CSP", true));
  EXPECT_EQ(back.NumLevels, 3);
  EXPECT_EQ(back.Name, (dir / "x.CSP").string());
  EXPECT_FALSE(LutOpenDialogFilter(dir / "x.CSP"));
  EXPECT_EQ(FSink->Count(), 0u);
}

}  // namespace
