/*
 * Builds LUTs from the identity or from simple colour transforms and checks the measures, the
 * report, the tag numbers and the tag text derived from them. Data runs from the LUT nodes through
 * TLutStatistics::Calculate to the report, and through Calctags to the tag bytes, which TagsText
 * turns into words. The Find functions go the other way, from words back to numbers, and are also
 * tested on handwritten texts. Calctags needs no earlier call of Calculate.
 */
#include "lut/Lib3DLUTStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "LutTestSupport.h"

namespace {

using Transform = std::function<void(float& r, float& g, float& b)>;

// A cubic LUT of n levels whose nodes hold fn(input colour).
void MakeFromTransform(T3DLUTWithStatistics& lut, int32_t n, const Transform& fn) {
  ASSERT_TRUE(lut.SetSize(n));
  // SetDefault has to come first, because fn takes the value already in the node as its input and
  // overwrites it in place.
  lut.SetDefault();
  for (int32_t i = 0; i < lut.NodeCount; ++i) fn(lut.R[i], lut.G[i], lut.B[i]);
}

// Compared as a whole text, so the doubled percent signs in the Clipped line, the tabs and the
// absence of a final line break are all part of the expectation.
const char* const IdentityReport =
    "L amplification - Avg: 100.0%  Max: 100.0%\n"
    "Amplification - Max: 100.0%  Min: 100.0%\n"
    "Clipped - Black: 0.0%%  White: 0.0%%\n"
    "Clipped saturation: 0.0%\n"
    "Change Max:       0.0%\t  Avg: 0.0%\n"
    "Lightened:        0.0%\tDarkened: 0.0%\n"
    "Neutrals Sat: 0.0%  Cast: (0.50, 0.50, 0.50)\n"
    "Overall saturation: 100.0%  Skin sat.: 100.0%\n"
    "Contrast: 100.0%  Skin lum.: 100.0%\n"
    "Hue change - Avg: 0.0%\tMax: 0.0%";

const char* const IdentityTags =
    "Normal-Saturation SkinTonePreserve SkinTonePreserveL Neutral Normal-Contrast NoHueChanges "
    "Usual-Red Usual-Yellow Usual-Green Usual-Cyan Usual-Blue Usual-Purple";

class IdentityStatistics : public ::testing::TestWithParam<int32_t> {};

TEST_P(IdentityStatistics, MeasuresReportAndTagsOfTheIdentity) {
  T3DLUTWithStatistics lut;
  luttest::MakeIdentity(lut, GetParam());
  TLutStatistics s;
  TLutStatistics::Calculate(s, lut);
  const float unitMeasures[] = {s.LAmplificationAvg, s.LAmplificationMax, s.AmplificationMax, s.AmplificationMin,
                                s.OverallSaturation, s.SkinSaturation,    s.SkinLightness,    s.Contrast};
  // The ratios get a wider tolerance than the differences from zero below.
  for (float v : unitMeasures) EXPECT_NEAR(v, 1.0f, 1e-4f);
  const float zeroMeasures[] = {s.ClippedBlack, s.ClippedWhite, s.ClippedSaturation,  s.ChangeMax,    s.ChangeAvg,
                                s.Darkened,     s.Lightened,    s.NeutralsSaturation, s.HueChangeAvg, s.HueChangeMax};
  for (float v : zeroMeasures) EXPECT_NEAR(v, 0.0f, 1e-6f);
  EXPECT_NEAR(s.NeutralsCast.R, 0.5f, 1e-6f);
  EXPECT_NEAR(s.NeutralsCast.G, 0.5f, 1e-6f);
  EXPECT_NEAR(s.NeutralsCast.B, 0.5f, 1e-6f);
  EXPECT_EQ(s.NeutralsCast.A, 0.0f);
  // The hue amounts are read from the LUT, not from s, and before Calctags runs.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(lut.HueAmount[k], 2) << HueColorNames[k];
  EXPECT_EQ(TLutStatistics::AsString(s), IdentityReport);

  lut.Calctags();
  EXPECT_EQ(lut.TagsText(), IdentityTags);
}

INSTANTIATE_TEST_SUITE_P(Sizes, IdentityStatistics, ::testing::Values(17, 33, 65));

struct TagCase {
  const char* Name;
  Transform Fn;
  int Saturation, Cast, Contrast, HueChange;  // -1: not checked (near a threshold)
};

float Clamp01f(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

// The numbers are positions in the tag lists, for example saturation 0 for Grayscale and 1 for
// Low-Saturation. Each function receives the node by reference, so a value needed after its
// channel is overwritten must be saved first.
const TagCase TagCases[] = {
    {"inverted",
     [](float& r, float& g, float& b) {
       r = 1 - r;
       g = 1 - g;
       b = 1 - b;
     },
     3, 0, 0, 3},
    {"grey", [](float& r, float& g, float& b) { r = g = b = 0.3f * r + 0.5f * g + 0.2f * b; }, 0, 0, 2, 0},
    {"lifted black",
     [](float& r, float& g, float& b) {
       // Black rises to 0.05 while white stays at 1, so the range shrinks by 5%.
       r = 0.05f + 0.95f * r;
       g = 0.05f + 0.95f * g;
       b = 0.05f + 0.95f * b;
     },
     2, 0, 0, 0},
    {"saturated",
     [](float& r, float& g, float& b) {
       // The mean is taken before a channel changes. (0.5, 0.25, 0.25) has y = 1/3 and becomes
       // (0.6, 0.2, 0.2); pure red would reach 1.4 and -0.2, hence the clamping.
       const double y = (r + g + b) / 3.0;
       r = Clamp01f(y + 1.6 * (r - y));
       g = Clamp01f(y + 1.6 * (g - y));
       b = Clamp01f(y + 1.6 * (b - y));
     },
     3, 0, 2, 0},
    {"desaturated",
     [](float& r, float& g, float& b) {
       const double y = (r + g + b) / 3.0;
       // With a factor below 1 the result lies between y and the old channel, so no clamping is
       // needed.
       r = float(y + 0.4 * (r - y));
       g = float(y + 0.4 * (g - y));
       b = float(y + 0.4 * (b - y));
     },
     1, 0, 2, 0},
    {"warm",
     [](float& r, float& g, float& b) {
       r = Clamp01f(r * 1.1 + 0.02);
       b = Clamp01f(b * 0.9);
       (void)g;
     },
     2, 1, 2, 1},
    {"cool",
     [](float& r, float& g, float& b) {
       r = Clamp01f(r * 0.9);
       g = Clamp01f(g * 0.97);
       (void)b;
     },
     2, 2, 1, -1},
    {"contrast",
     [](float& r, float& g, float& b) {
       // Steeper around 0.5: 0.25 becomes 0.15, while 0.1 would give -0.06 and is clamped to 0.
       auto s = [](float v) { return Clamp01f(0.5 + 1.4 * (v - 0.5)); };
       r = s(r);
       g = s(g);
       b = s(b);
     },
     3, 0, 3, 1},
    {"hue rotated",
     [](float& r, float& g, float& b) {
       // Red is kept in t because the next line overwrites it. Pure red (1, 0, 0) turns into pure
       // blue (0, 0, 1), which moves the hue but keeps saturation and contrast.
       const float t = r;
       r = g;
       g = b;
       b = t;
     },
     2, 0, 2, 3},
};

TEST(LutStatisticsTags, TransformsGetTheirTags) {
  for (const TagCase& c : TagCases) {
    SCOPED_TRACE(c.Name);
    T3DLUTWithStatistics lut;
    MakeFromTransform(lut, 17, c.Fn);
    lut.Calctags();
    EXPECT_EQ(lut.SaturationTag, c.Saturation);
    EXPECT_EQ(lut.CastTag, c.Cast);
    EXPECT_EQ(lut.ContrastTag, c.Contrast);
    if (c.HueChange >= 0) {
      EXPECT_EQ(lut.HueChangeTag, c.HueChange);
    }
    // The tag text says the same as the bytes, and the finders read it back.
    const std::string text = lut.TagsText();
    EXPECT_EQ(FindSaturationTag(text), lut.SaturationTag);
    EXPECT_EQ(FindSkinSatTag(text), lut.SkinSaturationTag);
    EXPECT_EQ(FindSkinLumTag(text), lut.SkinLightnessTag);
    EXPECT_EQ(FindCastTag(text), lut.CastTag);
    EXPECT_EQ(FindContrastTag(text), lut.ContrastTag);
    EXPECT_EQ(FindHueChangeTag(text), lut.HueChangeTag);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(FindHueAmountTag(text, k), lut.HueAmount[k]) << k;
  }
}

TEST(LutStatistics, InvertedLutTurnsEveryHueAround) {
  T3DLUTWithStatistics lut;
  MakeFromTransform(lut, 17, [](float& r, float& g, float& b) {
    r = 1 - r;
    g = 1 - g;
    b = 1 - b;
  });
  TLutStatistics s;
  TLutStatistics::Calculate(s, lut);
  // Inversion maps each hue to its opposite, so 1.0 stands for half a turn of the colour circle.
  EXPECT_NEAR(s.HueChangeAvg, 1.0f, 1e-4f);
  EXPECT_NEAR(s.HueChangeMax, 1.0f, 1e-4f);
  // White ends at 0 and black at 1, so the contrast keeps its size and changes its sign.
  EXPECT_NEAR(s.Contrast, -1.0f, 1e-4f);
  EXPECT_NEAR(s.ChangeMax, 1.0f, 1e-6f);  // black to white
  // Every node but the middle one changes lightness.
  EXPECT_GT(s.Darkened, 0.4f);
  EXPECT_GT(s.Lightened, 0.4f);
  lut.Calctags();
  // These are the names behind the numbers 3 and 0 that the "inverted" case expects. EXPECT_STREQ
  // compares the characters; EXPECT_EQ would compare pointers.
  EXPECT_STREQ(HueChangeTagNames[lut.HueChangeTag], "ExtremeHueChanges");
  EXPECT_STREQ(ContrastTagNames[lut.ContrastTag], "Limited-range");
}

TEST(LutStatistics, ClippingAndAmplificationOfACrushingCurve) {
  // Everything below 0.25 goes to black, above 0.75 to white, linear between:
  // the lightness gain is 2 in the middle.
  T3DLUTWithStatistics lut;
  auto crush = [](float v) { return Clamp01f((v - 0.25) * 2.0); };
  MakeFromTransform(lut, 17, [&](float& r, float& g, float& b) {
    r = crush(r);
    g = crush(g);
    b = crush(b);
  });
  TLutStatistics s;
  TLutStatistics::Calculate(s, lut);
  // Nodes 0..4 of 16 on each axis are black: 5^3 - 1 of 17^3 - 1.
  EXPECT_NEAR(s.ClippedBlack, 124.0 / (17 * 17 * 17 - 1), 1e-6);
  EXPECT_NEAR(s.ClippedWhite, 124.0 / (17 * 17 * 17 - 1), 1e-6);
  EXPECT_NEAR(s.LAmplificationMax, 2.0f, 1e-5f);
  // The average is 2 as well, so the flat stretches at both ends do not pull it down.
  EXPECT_NEAR(s.LAmplificationAvg, 2.0f, 1e-5f);
  EXPECT_NEAR(s.AmplificationMin, 0.0f, 1e-6f);
  // The first cell with gain 2 starts at input 0.25 (node 4), red fastest.
  EXPECT_EQ(s.LAmplificationMaxColor, 0x404040u);
  EXPECT_GT(s.ClippedSaturation, 0.0f);
}

TEST(LutStatistics, NonCubicLutGivesEmptyStatistics) {
  T3DLUTWithStatistics lut;
  ASSERT_TRUE(lut.SetSize3(144, 10, 16));
  lut.HueAmount[0] = 3;
  TLutStatistics s;
  // A leftover value shows that Calculate resets the result even when it cannot measure the LUT,
  // while the hue amount set above must survive.
  s.Contrast = 5;
  TLutStatistics::Calculate(s, lut);
  EXPECT_EQ(s.Contrast, 0.0f);
  EXPECT_EQ(lut.HueAmount[0], 3);
  lut.Calctags();  // no planes of a cube: nothing happens
  EXPECT_EQ(lut.SaturationTag, 0);
  T3DLUTWithStatistics empty;
  empty.Calctags();
  EXPECT_EQ(empty.TagsText().substr(0, 10), "Grayscale ");
  // Tag bytes set from outside stay inside their lists.
  empty.SaturationTag = 200;
  empty.HueAmount[5] = 9;
  const std::string text = empty.TagsText();
  EXPECT_EQ(text.substr(0, 16), "High-Saturation ");
  EXPECT_EQ(text.substr(text.size() - 11), "Much-Purple");
}

struct FinderCase {
  const char* Text;
  int Saturation, SkinSat, SkinLum, Cast, Contrast, HueChange;
};

// Without a matching word the finders return 2 for saturation and contrast, 3 for cast and 0 for
// the rest. A word inside a longer one does not count, but the search goes on behind it, so
// "Warmer Warm" still gives cast 1. Commas, semicolons, slashes and brackets separate words as
// spaces do.
const FinderCase FinderCases[] = {
    {"", 2, 0, 0, 3, 2, 0},
    {"SkinToneWarmer Cool", 2, 1, 0, 2, 2, 0},
    {"SkinTonePreserveL SkinToneCooler", 2, 2, 0, 3, 2, 0},
    {"SkinTonePreserveL", 2, 0, 0, 3, 2, 0},
    {"Low-Saturation,SkinToneDarker;Warm/High-Contrast(MediumHueChanges)", 1, 0, 2, 1, 3, 2},
    {"Grayscale2 xNeutral Neutrals Low-Saturation", 1, 0, 0, 3, 2, 0},
    {"Warmer Warm", 2, 0, 0, 1, 2, 0},
};

TEST(LutStatisticsFinders, FindWholeWordsOnly) {
  for (const FinderCase& c : FinderCases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FindSaturationTag(c.Text), c.Saturation);
    EXPECT_EQ(FindSkinSatTag(c.Text), c.SkinSat);
    EXPECT_EQ(FindSkinLumTag(c.Text), c.SkinLum);
    EXPECT_EQ(FindCastTag(c.Text), c.Cast);
    EXPECT_EQ(FindContrastTag(c.Text), c.Contrast);
    EXPECT_EQ(FindHueChangeTag(c.Text), c.HueChange);
  }
}

TEST(LutStatisticsFinders, HueAmountPerColour) {
  const std::string text = "Much-Red Little-Yellow No-Green Usual-Cyan xNo-Blue";
  // Blue gets the fallback 2 because xNo-Blue is no whole word, and purple because it does not
  // occur.
  const int expected[6] = {3, 1, 0, 2, 2, 2};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(FindHueAmountTag(text, k), expected[k]) << HueColorNames[k];
  // A colour index outside 0 to 5 also gives 2, whatever the text holds.
  EXPECT_EQ(FindHueAmountTag("No-Red", 7), 2);
  EXPECT_EQ(FindHueAmountTag("No-Red", -1), 2);
}

TEST(LutStatisticsFinders, InputCurveTag) {
  // The key may follow other words on its line. Spaces after the colon are dropped, those inside
  // the value stay, and the value ends at a line break or at <br>.
  EXPECT_EQ(ParseInputCurveTag("LUT Name: a\nLUT Input curve:   Log C\nLUT Size: 33\n"), "Log C");
  EXPECT_EQ(ParseInputCurveTag("Input curve: sRGB<br>next"), "sRGB");
  EXPECT_EQ(ParseInputCurveTag("Input curve: Rec709\r\n"), "Rec709");
  EXPECT_EQ(ParseInputCurveTag("no such key"), "");
}

}  // namespace
