/*
 * Checks the text that colour read-outs produce for each numbered mode, in full, tabbed, short and
 * difference form. A parameter table pins exact layouts, spaces and tabs included, while the
 * fixture with Little CMS compares the shown numbers with values computed independently from the
 * same transform. The remaining tests cover modes that must give empty text, the order of the name
 * table, the rounding of small Lab values and hue differences across 0 degrees. Packed colours are
 * 0xRRGGBB except in the two display wrapper cases, which take red in the low byte.
 */
#include "controls/ColorReadouts.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "colour/ColorHSL.h"
#include "colour/LcmsHandles.h"

namespace {

// Make is a plain function pointer, which the captureless lambdas below convert to, so the text is
// produced when the test runs and not when the table is built.
struct TextCase {
  const char* Name;
  std::string (*Make)();
  const char* Expected;
};

// googletest finds this overload by argument type and prints the case's name; without it a failure
// would show the struct as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.Name; }

class ReadoutTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadoutTextTest, GivesTheExactLayout) { EXPECT_EQ(GetParam().Make(), GetParam().Expected); }

// Some expected values worked out: 0x80 is 128 / 255 = 50.2%, shown as 50%. Full2 uses gamma 2.0,
// so green is 0.502 squared = 0.25. Full14Grey puts the whole tone in K, 1 - 0.502 = 50%.
// Differences are first minus second with an explicit sign, even for zero: Delta0 gives 10 - 0 =
// +10, 0 - 255 = -255 and 0 - 5 = -5. In DisplayWrapperSwaps 0x0080FF has red FF in its low byte
// and so reads the same as Full0's 0xFF8000.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ReadoutTextTest,
    ::testing::Values(
        TextCase{"Full0", [] { return ColorToTextFull(0xFF8000, 0, nullptr, 2.4f); }, "R: 255\tG: 128\tB:   0"},
        TextCase{"Full1", [] { return ColorToTextFull(0x800000, 1, nullptr, 2.4f); }, "R: 50%\tG:  0%\tB:  0%"},
        TextCase{"Full2", [] { return ColorToTextFull(0xFF8000, 2, nullptr, 2.0f); }, "LR:1.00\tLG:0.25\tLB:0.00"},
        TextCase{"Full3", [] { return ColorToTextFull(0xFF8000, 3, nullptr, 2.4f); }, "H:  30\tS: 100%\tV: 100%"},
        TextCase{"Full4", [] { return ColorToTextFull(0x00FF00, 4, nullptr, 2.4f); }, "H: 120\tS: 100%\tL:  50%"},
        TextCase{"Full14Red", [] { return ColorToTextFull(0xFF0000, 14, nullptr, 2.4f); }, "C: 0  M: 100  Y: 100  K: 0"},
        TextCase{"Full14Grey", [] { return ColorToTextFull(0x808080, 14, nullptr, 2.4f); }, "C: 0  M: 0  Y: 0  K: 50"},
        TextCase{"Full6White", [] { return ColorToTextFull(0xFFFFFF, 6, nullptr, 2.4f); }, "L: 100.0\tA: 0.0\tB: 0.0"},
        TextCase{"Delta0Equal", [] { return ColorDeltaToText(0x123456, 0x123456, 0, 2.4f, nullptr); },
                 "R:  +0\tG:  +0\tB:  +0"},
        TextCase{"Delta0", [] { return ColorDeltaToText(0x0A0000, 0x00FF05, 0, 2.4f, nullptr); },
                 "R: +10\tG: -255\tB:  -5"},
        TextCase{"Delta1", [] { return ColorDeltaToText(0x000000, 0x800000, 1, 2.4f, nullptr); },
                 "R:-50%\tG: +0%\tB: +0%"},
        TextCase{"Delta14", [] { return ColorDeltaToText(0xFF0000, 0x00FF00, 14, 2.4f, nullptr); },
                 "C: -100  M: +100  Y:  +0  K:  +0"},
        TextCase{"Tabbed0", [] { return ColorToTextTabbed(0, nullptr, 1.0f, 0.5f, 0.0f, 2.4f); },
                 "R: 255\tG: 128\tB:   0"},
        TextCase{"Tabbed1", [] { return ColorToTextTabbed(1, nullptr, 1.0f, 0.505f, 0.0f, 2.4f); },
                 "R:100%\tG: 50%\tB:  0%"},
        TextCase{"Tabbed3", [] { return ColorToTextTabbed(3, nullptr, 1.0f, 0.5f, 0.0f, 2.4f); },
                 "H:  30\tS: 100%\tV: 100%"},
        TextCase{"Tabbed6White", [] { return ColorToTextTabbed(6, nullptr, 1.0f, 1.0f, 1.0f, 2.4f); },
                 "L: 100\tA:   0\tB:   0"},
        TextCase{"Short0", [] { return ColorToText(0xFF8000, 0); }, "R: 255  G: 128  B:   0"},
        TextCase{"Short1", [] { return ColorToText(0x800000, 1); }, "R: 50%  G:  0%  B:  0%"},
        TextCase{"Short3", [] { return ColorToText(0x0000FF, 3); }, "H: 240  S: 100%  V: 100%"},
        TextCase{"Short6", [] { return ColorToText(0x000000, 6); }, "L:   0  A:   0  B:   0"},
        TextCase{"DisplayWrapperSwaps", [] { return TColorToTextFull(0x0080FF, 0, nullptr, 2.4f); },
                 "R: 255\tG: 128\tB:   0"},
        TextCase{"DisplayDeltaSwaps", [] { return TColorDeltaToText(0x0000FF, 0x000000, 0, 2.4f, nullptr); },
                 "R: +255\tG:  +0\tB:  +0"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ColorReadoutsTest, ModesOutsideTheTableAndUnsupportedModesAreEmpty) {
  for (int mode : {-1, 15}) {
    EXPECT_EQ(ColorToTextFull(0x808080, mode, nullptr, 2.4f), "") << mode;
    EXPECT_EQ(ColorDeltaToText(0x808080, 0x102030, mode, 2.4f, nullptr), "") << mode;
    EXPECT_EQ(ColorToTextTabbed(mode, nullptr, 0.5f, 0.5f, 0.5f, 2.4f), "") << mode;
    EXPECT_EQ(ColorToText(0x808080, mode), "") << mode;
  }
  // These modes lie inside the table, yet the tabbed and short forms have no layout for them and
  // give empty text.
  for (int mode : {4, 7, 11, 12, 13, 14}) EXPECT_EQ(ColorToTextTabbed(mode, nullptr, 0.5f, 0.2f, 0.1f, 2.4f), "") << mode;
  for (int mode : {2, 4, 7, 8, 14}) EXPECT_EQ(ColorToText(0x808080, mode), "") << mode;
  // The full and difference forms must cover every mode, even without a transform.
  for (int mode = 0; mode < ColorReadoutModeCount; ++mode) {
    EXPECT_NE(ColorToTextFull(0x804020, mode, nullptr, 2.4f), "") << mode;
    EXPECT_NE(ColorDeltaToText(0x804020, 0x102030, mode, 2.4f, nullptr), "") << mode;
  }
}

// A mode number is used as an index into this table, so inserting or moving a name would label the
// wrong read-out.
TEST(ColorReadoutsTest, NameTableFollowsTheModes) {
  EXPECT_STREQ(ColorReadoutNames[0], "RGB 0..255");
  EXPECT_STREQ(ColorReadoutNames[6], "LAB");
  EXPECT_STREQ(ColorReadoutNames[7], "Lch");
  EXPECT_STREQ(ColorReadoutNames[10], "SXYe");
  EXPECT_STREQ(ColorReadoutNames[14], "CMYK");
}

// The numbers of a tab-separated read-out, after each field's "name: ".
std::vector<double> Numbers(const std::string& text) {
  // strtod skips the padding after the colon and stops at the first character that is not part of
  // a number. A field with no colon is parsed from its start, because npos + 1 wraps to 0.
  std::vector<double> out;
  std::stringstream fields(text);
  std::string field;
  while (std::getline(fields, field, '\t')) out.push_back(std::strtod(field.c_str() + field.find(':') + 1, nullptr));
  return out;
}

// Little CMS computes Lab and XYZ itself from the same transform's output.
class ReadoutAgainstLittleCms : public ::testing::Test {
protected:
  void SetUp() override {
    // cmsCreateLab4Profile takes its white point as xyY, so the XYZ white is converted first.
    cmsCIExyY d65;
    const cmsCIEXYZ white{0.950456, 1.0, 1.088754};
    cmsXYZ2xyY(&d65, &white);
    FSrgb.reset(cmsCreate_sRGBProfile());
    FLab.reset(cmsCreateLab4Profile(&d65));
    // BGRA byte order matches a packed 0xRRGGBB integer as a little-endian machine stores it,
    // which lets Lab pass the address of the integer itself.
    FToLab.reset(
        cmsCreateTransform(FSrgb.get(), TYPE_BGRA_8, FLab.get(), TYPE_Lab_FLT, INTENT_ABSOLUTE_COLORIMETRIC, 0));
    // A fatal failure in SetUp keeps the test body from running with a null transform.
    ASSERT_NE(FToLab, nullptr);
  }
  cmsCIELab Lab(uint32_t packed) const {
    float out[3];
    cmsDoTransform(FToLab.get(), &packed, out, 1);
    return {out[0], out[1], out[2]};
  }
  TProfileHolder FSrgb, FLab;
  TTransformHolder FToLab;
};

// Each tolerance is half a unit of the last digit shown, plus a little slack for float arithmetic:
// 0.05 for one decimal, 0.5 for whole numbers, 0.005 for two decimals. The a field and the chroma
// change from one decimal to whole numbers at 10, so their tolerance changes there too.
TEST_F(ReadoutAgainstLittleCms, LabLchXyzAndxyYShowTheTransformsValues) {
  for (uint32_t c : {0xFF8000u, 0x20A040u, 0x6040A0u, 0xC0C020u, 0x0A0B0Cu, 0xF0F0F0u}) {
    SCOPED_TRACE(c);
    const cmsCIELab lab = Lab(c);
    const std::vector<double> v6 = Numbers(ColorToTextFull(c, 6, FToLab.get(), 2.4f));
    ASSERT_EQ(v6.size(), 3u);
    EXPECT_NEAR(v6[0], lab.L, 0.05 + 1e-4);
    EXPECT_NEAR(v6[1], lab.a, std::fabs(lab.a) < 10 ? 0.05 + 1e-4 : 0.5 + 1e-4);
    EXPECT_NEAR(v6[2], lab.b, 0.5 + 1e-4);

    cmsCIELCh lch;
    cmsLab2LCh(&lch, &lab);
    const std::vector<double> v7 = Numbers(ColorToTextFull(c, 7, FToLab.get(), 2.4f));
    ASSERT_EQ(v7.size(), 3u);
    EXPECT_NEAR(v7[0], lab.L, 0.5 + 1e-4);
    EXPECT_NEAR(v7[1], lch.C, lch.C < 10 ? 0.05 + 1e-4 : 0.5 + 1e-4);
    // Near-greys such as 0xF0F0F0 have almost no chroma, and their hue angle is then too unstable
    // to compare.
    if (lch.C > 1) {
      EXPECT_NEAR(v7[2], lch.h, 0.05 + 1e-3);
    }

    // XYZ relative to the white: Y of white is 1.
    const cmsCIEXYZ unit{1, 1, 1};
    cmsCIEXYZ xyz;
    cmsLab2XYZ(&unit, &xyz, &lab);
    const std::vector<double> v11 = Numbers(ColorToTextFull(c, 11, FToLab.get(), 2.4f));
    ASSERT_EQ(v11.size(), 3u);
    EXPECT_NEAR(v11[0], xyz.X, 0.005 + 1e-3);
    EXPECT_NEAR(v11[1], xyz.Y, 0.005 + 1e-3);
    EXPECT_NEAR(v11[2], xyz.Z, 0.005 + 1e-3);

    cmsCIExyY xyY;
    cmsXYZ2xyY(&xyY, &xyz);
    const std::vector<double> v12 = Numbers(ColorToTextFull(c, 12, FToLab.get(), 2.4f));
    ASSERT_EQ(v12.size(), 3u);
    EXPECT_NEAR(v12[0], xyY.x, 0.005 + 1e-3);
    EXPECT_NEAR(v12[1], xyY.y, 0.005 + 1e-3);
    EXPECT_NEAR(v12[2], xyY.Y, 0.005 + 1e-3);
  }
}

// The Lab layout's a and b fields differ: a keeps its decimal, b is rounded
// to a whole number first. The search finds colours whose a* or b* lies near
// -3.4 and checks how each field shows it.
TEST(ColorReadoutsTest, SmallLabValuesKeepOneDecimalOnlyForA) {
  // The loops stop as soon as one colour of each kind has been found; the final check fails if
  // either was never met, so the test cannot pass without comparing anything.
  bool sawB = false, sawA = false;
  for (uint32_t r = 0; r < 256 && !(sawA && sawB); r += 1)
    for (uint32_t g = 0; g < 256 && !(sawA && sawB); g += 3)
      for (uint32_t b = 0; b < 256 && !(sawA && sawB); b += 3) {
        const uint32_t c = r << 16 | g << 8 | b;
        TLabRecord rec;
        ColorToLabCMSRecord(c, nullptr, rec);
        const std::string text = ColorToTextFull(c, 6, nullptr, 2.4f);
        // The text is L, A and B separated by two tabs: B follows the last tab and A lies between
        // the two.
        const std::string bField = text.substr(text.rfind('\t') + 1);
        const size_t aStart = text.find('\t') + 1;
        const std::string aField = text.substr(aStart, text.rfind('\t') - aStart);
        // Kept to one decimal, a value in this window would read -3.4; rounded to a whole number
        // first, it becomes -3 and prints as -3.0.
        if (!sawB && rec.b > -3.45f && rec.b < -3.35f) {
          EXPECT_EQ(bField, "B: -3.0") << c;
          sawB = true;
        }
        // The window is slightly narrower than the one for b, to stay clear of the borders where
        // one-decimal rounding would tip to -3.5 or -3.3.
        if (!sawA && rec.a > -3.449f && rec.a < -3.351f) {
          EXPECT_EQ(aField, "A: -3.4") << c;
          sawA = true;
        }
      }
  EXPECT_TRUE(sawA && sawB);
}

TEST(ColorReadoutsTest, HueDifferencesGoTheShortWayRound) {
  // Hues 350 and 10 degrees at full saturation and value.
  float r1, g1, b1, r2, g2, b2;
  HSVToRGB(r1, g1, b1, 350, 1, 1);
  HSVToRGB(r2, g2, b2, 10, 1, 1);
  // Rounding to 8 bits moves these hues only slightly, as one step is 60 / 255 = 0.24 degrees, so
  // the difference still rounds to 20.
  auto pack = [](float r, float g, float b) {
    return uint32_t(std::lround(r * 255)) << 16 | uint32_t(std::lround(g * 255)) << 8 | uint32_t(std::lround(b * 255));
  };
  const uint32_t c350 = pack(r1, g1, b1), c10 = pack(r2, g2, b2);
  // The plain difference is 350 - 10 = 340; going the short way round it is 340 - 360 = -20.
  // Swapping the colours must flip only the sign.
  const std::string d = ColorDeltaToText(c350, c10, 3, 2.4f, nullptr);
  EXPECT_EQ(d.substr(0, d.find('\t')), "H: -20");
  const std::string back = ColorDeltaToText(c10, c350, 3, 2.4f, nullptr);
  EXPECT_EQ(back.substr(0, back.find('\t')), "H: +20");
  // Fractions of a turn (HSL) wrap the same way before becoming degrees.
  const std::string hsl = ColorDeltaToText(c350, c10, 4, 2.4f, nullptr);
  EXPECT_EQ(hsl.substr(0, hsl.find('\t')), "H: -20");
}

}  // namespace
