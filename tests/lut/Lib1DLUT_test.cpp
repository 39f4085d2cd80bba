/*
 * Exercises a LUT with one table per channel: sampling single colours, resizing, the binary stream
 * form, application to 32-bit images and import of CUBE text. Tests that need table contents fill
 * them through MakeCurve, whose channels follow different curves, so a mix-up of channels shows.
 * Expected colours come from the LUT's own tables or from ProcessColor1DSingle, so the image test
 * relies on the sampler being right. Where messages matter, a recording sink is installed before
 * the call and its last text or its count is read afterwards.
 */
#include "lut/Lib1DLUT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

namespace {

void MakeCurve(T1DLut& lut, int n) {
  ASSERT_TRUE(lut.SetSize(n));
  for (int i = 0; i < n; ++i) {
    const double x = i / double(n - 1);
    lut.R[i] = float(x * x);
    lut.G[i] = float(std::sqrt(x));
    lut.B[i] = float(1 - x);
  }
}

TEST(T1DLut, IdentityAndSampling) {
  T1DLut lut;
  ASSERT_TRUE(lut.SetSize(25));
  lut.Name = "n";
  lut.SetDefault();
  EXPECT_TRUE(lut.Name.empty());
  EXPECT_EQ(lut.R[24], 1.0f);
  MakeCurve(lut, 17);
  // A negative input and a NaN must both read the first entry; B[0] is 1, so a NaN that merely
  // became 0 would be noticed.
  float r = 1.0f, g = -0.5f, b = std::numeric_limits<float>::quiet_NaN();
  lut.ProcessColor1DSingle(r, g, b);
  EXPECT_EQ(r, lut.R[16]);  // x = 1 through index 15 with fraction 1
  EXPECT_EQ(g, lut.G[0]);
  EXPECT_EQ(b, lut.B[0]);
  r = 0.5f / 16;  // halfway between entries 0 and 1 of R
  g = b = 0;
  lut.ProcessColor1DSingle(r, g, b);
  EXPECT_FLOAT_EQ(r, (lut.R[0] + lut.R[1]) / 2);
}

// The same size keeps the tables' contents; another size gives zeroed
// tables and clears the cache flag; a LUT without tables always gets them.
TEST(T1DLut, SetSizeIfDifferentKeepsTheSameSizeAndRemakesAnother) {
  const struct {
    int32_t From, To;
    bool Kept;
  } cases[] = {{17, 17, true}, {17, 9, false}, {0, 9, false}};
  for (const auto& c : cases) {
    T1DLut lut;
    if (c.From > 0) MakeCurve(lut, c.From);
    // Set by hand, so that the check below can tell a cleared flag from one left alone.
    lut.Computed = 1;
    ASSERT_TRUE(lut.SetSizeIfDifferent(c.To)) << c.From << " to " << c.To;
    EXPECT_EQ(lut.NumLevels, c.To);
    EXPECT_EQ(lut.NodeCount, c.To);
    ASSERT_TRUE(lut.R && lut.G && lut.B);
    EXPECT_EQ(lut.Computed, c.Kept ? 1 : 0);
    if (c.Kept) {
      EXPECT_EQ(lut.R[c.To - 1], 1.0f) << "the curve stays";
      EXPECT_EQ(lut.B[0], 1.0f);
    } else {
      // A sum is enough here: the curves add up to at least 0.75 at every x, so leftover contents
      // cannot cancel out to 0.
      for (int32_t i = 0; i < c.To; ++i) EXPECT_EQ(lut.R[i] + lut.G[i] + lut.B[i], 0.0f) << i;
    }
  }
}

TEST(T1DLut, StreamRoundTripAndChangedFlag) {
  T1DLut lut, back;
  MakeCurve(lut, 33);
  lut.Name = "curve";
  std::stringstream s;
  lut.SaveToStream(s);
  // The name takes two bytes per character, 10 for "curve", and each entry three floats, 12 bytes;
  // with the fixed 20 bytes that makes 426.
  EXPECT_EQ(s.str().size(), size_t(16 + 4 + 10 + 33 * 12));
  bool changed = false;
  int notified = 0;
  back.OnChange = [&](TLut&) { ++notified; };
  ASSERT_TRUE(back.LoadFromStream(s, changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(back.Name, "curve");
  for (int i = 0; i < 33; ++i) ASSERT_EQ(back.B[i], lut.B[i]);
  s.seekg(0);
  ASSERT_TRUE(back.LoadFromStream(s, changed));
  EXPECT_FALSE(changed);
  // One differing sample, with size and name equal, must be enough for the next load to report a
  // change.
  back.B[3] = 9;
  s.seekg(0);
  ASSERT_TRUE(back.LoadFromStream(s, changed));
  EXPECT_TRUE(changed);
}

TEST(T1DLut, EmptyLutWritesNameOnly) {
  T1DLut empty, back;
  empty.Name = "e";
  std::stringstream s;
  empty.SaveToStream(s);
  EXPECT_EQ(s.str().size(), size_t(16 + 4 + 2));
  EXPECT_EQ(empty.NumLevels, 0);
  // Gives the target tables of its own, so the load has to drop them rather than find none.
  MakeCurve(back, 5);
  bool changed;
  ASSERT_TRUE(back.LoadFromStream(s, changed));
  EXPECT_FALSE(back.R);
  EXPECT_EQ(back.Name, "e");
}

TEST(T1DLut, BadMagicAndTruncationsLeaveLutAndPosition) {
  ScopedRecordingSink sink;
  T1DLut lut, current;
  MakeCurve(lut, 9);
  std::stringstream s;
  lut.SaveToStream(s);
  const std::string bytes = s.str();
  MakeCurve(current, 4);
  // Tries each proper prefix, the empty one included; the full length is left out because it would
  // load.
  for (size_t len = 0; len < bytes.size(); ++len) {
    std::stringstream in(bytes.substr(0, len));
    bool changed;
    ASSERT_FALSE(current.LoadFromStream(in, changed)) << len;
    ASSERT_EQ(current.NumLevels, 4);
    ASSERT_EQ(current.G[3], 1.0f);
    // tellg gives -1 on a failed stream, so this also requires the error state to be cleared, not
    // just the position restored.
    ASSERT_EQ(in.tellg(), std::streampos(0));
  }
  std::stringstream other("3DLBxxxxxxxxxxxxxxxx");
  bool changed;
  EXPECT_FALSE(current.LoadFromStream(other, changed));
  EXPECT_EQ(sink->Texts().back(), "Error loading T1DLUT from stream!");
  EXPECT_EQ(other.tellg(), std::streampos(0));
}

TEST(T1DLut, ProcessImageAlphaCases) {
  T1DLut lut;
  MakeCurve(lut, 17);
  TImage32Holder img;
  TImage32::Alloc(img.I, 2, 1);
  img.I.Data[0] = 0x00102030;
  img.I.Data[1] = 0x80102030;
  TImage32Holder out;
  TImage32::Alloc(out.I, 2, 1);
  lut.ProcessImage(img.I, out.I, false);
  EXPECT_EQ(out.I.Data[0], 0x00102030u);
  float r = float(0x10 / 255.0), g = float(0x20 / 255.0), b = float(0x30 / 255.0);
  // The sampler overwrites r, and the blend below needs the input too. Alpha 128 weighs the LUT
  // result by 128 and the input by 127: about 0.51 + 7.97 = 8.47, stored as 8.
  const float xr = r;
  lut.ProcessColor1DSingle(r, g, b);
  EXPECT_EQ((out.I.Data[1] >> 16) & 0xFF, uint32_t(std::nearbyint(128.0 * r + 127.0 * xr)));
  lut.ProcessImage(img.I, img.I, false);  // in place
  EXPECT_EQ(img.I.Data[1], out.I.Data[1]);
}

struct CubeCase {
  const char* What;
  const char* Text;
  bool Ok;
  const char* Message;  // expected last message, or "" for none
  const char* Place = "";  // what follows the file's name in it
};

class CubeFiles : public ::testing::TestWithParam<CubeCase> {};

TEST_P(CubeFiles, Reads) {
  const auto& c = GetParam();
  vantorel::test::TempDir dir;
  const auto file = dir / "t.cube";
  vantorel::test::WriteFileBytes(file, c.Text);
  ScopedRecordingSink sink;
  T1DLut lut;
  EXPECT_EQ(lut.LoadFromCUBE(file, true), c.Ok);
  if (*c.Message) {
    ASSERT_GE(sink->Count(), 1u);
    EXPECT_EQ(sink->Texts().back(), c.Message + file.string() + c.Place);
  } else {
    EXPECT_EQ(sink->Count(), 0u);
  }
  if (c.Ok) {
    // These values are fixed, so every case marked Ok must describe this same table of three
    // entries.
    EXPECT_EQ(lut.NumLevels, 3);
    EXPECT_EQ(lut.R[1], 0.5f);
    EXPECT_EQ(lut.G[2], 1.25f);  // no clamping
    EXPECT_EQ(lut.B[0], -0.125f);
    EXPECT_EQ(lut.Name, file.string());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CubeFiles,
    ::testing::Values(
        CubeCase{"plain", "LUT_1D_SIZE 3\n0 0 -0.125\n0.5 0.5 0.5\n1 1.25 1\n", true, ""},
        CubeCase{"with domain, range and comments",
                 "# title\n  lut_1d_size\t3 # three\r\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n"
                 "LUT_1D_INPUT_RANGE 0 1\n\n# comment\n0\t0\t-0.125\n0.5 0.5 0.5 # mid\r\n1 1.25 1",
                 true, ""},
        CubeCase{"size one", "LUT_1D_SIZE 1\n0 0 0\n", false,
                 "Cube Import error: LUT_1D_SIZE missing - Corrupt file: "},
        CubeCase{"no size", "0 0 0\n", false, "Cube Import error: LUT_1D_SIZE missing - Corrupt file: "},
        CubeCase{"too high", "LUT_1D_SIZE 70000\n", false, "Cube Import error, LUT_1D_SIZE is too high: "},
        CubeCase{"short", "LUT_1D_SIZE 3\n0 0 0\n", false, "1D CUBE Import - Corrupt file: ",
                 " at line 2: the file ends before the 3 entries of LUT_1D_SIZE"},
        CubeCase{"bad number", "LUT_1D_SIZE 3\n0 0 0\nx y z\n1 1 1\n", false, "Exceptin in T1DLut.LoadFromCUBE "}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and wants them
      // unique, so What must stay distinct after the replacement. The cast keeps negative char
      // values out of isalnum.
      std::string n = info.param.What;
      for (auto& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(T1DLutCube, LargestSizeAcceptedAndShortFileSpeaksEvenWhenQuiet) {
  vantorel::test::TempDir dir;
  std::string text = "LUT_1D_SIZE 65537\n";
  for (int i = 0; i < 65537; ++i) text += "0.5 0.5 0.5\n";
  vantorel::test::WriteFileBytes(dir / "big.cube", text);
  T1DLut lut;
  EXPECT_TRUE(lut.LoadFromCUBE(dir / "big.cube", false));
  EXPECT_EQ(lut.NumLevels, 65537);
  ScopedRecordingSink sink;
  vantorel::test::WriteFileBytes(dir / "short.cube", "LUT_1D_SIZE 4\n1 1 1\n");
  EXPECT_FALSE(lut.LoadFromCUBE(dir / "short.cube", false));
  EXPECT_EQ(sink->Count(), 1u);
  EXPECT_FALSE(lut.LoadFromCUBE(dir / "missing.cube", false));
  // Still 1: with the flag false a missing file adds no message, while the short file did.
  EXPECT_EQ(sink->Count(), 1u);
}

TEST(T1DLutCube, SharedFixture) {
  VANTOREL_REQUIRE_SHARED(path, "ocio/iridas_1d.cube");
  T1DLut lut;
  EXPECT_TRUE(lut.LoadFromCUBE(path, true));
  EXPECT_GE(lut.NumLevels, 2);
}

}  // namespace
