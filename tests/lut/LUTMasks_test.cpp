#include "lut/LUTMasks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "LutTestSupport.h"
#include "colour/ColorHSL.h"
#include "platform/PlatformMessages.h"
#include "support/ImageWorkersScope.h"

namespace {

using RGB = std::array<float, 3>;

// A 2-level LUT whose eight nodes hold the given colours (the rest black).
void MakeNodes(T3DLut& lut, const std::vector<RGB>& colours) {
  ASSERT_TRUE(lut.SetSize(2));
  for (size_t i = 0; i < colours.size() && i < 8; ++i) {
    lut.R[i] = colours[i][0];
    lut.G[i] = colours[i][1];
    lut.B[i] = colours[i][2];
  }
}

// A constant LUT: every node holds v in R, G and B.
void MakeConstant(T3DLut& lut, int32_t n, float v) {
  ASSERT_TRUE(lut.SetSize(n));
  for (int32_t i = 0; i < lut.NodeCount; ++i) lut.R[i] = lut.G[i] = lut.B[i] = v;
}

constexpr uint32_t SkinTone = 0x96BEE6;  // the mask unit's default reference

struct AnchorCase {
  int Type;
  RGB Colour;
  uint32_t Ref;
  float Expected;
  float Tolerance;
};

const float Inf = std::numeric_limits<float>::infinity();

const AnchorCase AnchorCases[] = {
    {0, {0.2f, 0.5f, 0.8f}, 0, 0.2f, 0},
    {1, {0.2f, 0.5f, 0.8f}, 0, 0.5f, 0},
    {2, {0.2f, 0.5f, 0.8f}, 0, 0.8f, 0},
    {3, {1, 0, 0}, 0, 0.0f, 0},      // K = 0
    {3, {0, 0, 0}, 0, 0.0f, 0},      // K = 1
    {3, {0, 1, 1}, 0, 1.0f, 2e-6f},  // pure cyan
    {4, {1, 0, 1}, 0, 1.0f, 2e-6f},
    {5, {0.5f, 0.5f, 0}, 0, 1.0f, 4e-6f},  // half-dark yellow: full ink after K
    {6, {0, 0, 0}, 0, 1.0f, 0},
    {6, {0.25f, 0.5f, 0.1f}, 0, 0.5f, 0},
    {7, {0.2f, 0.5f, 0.8f}, 0, 0.2f, 0},
    {8, {1, 1, 1}, 0, 1.0f, 1e-6f},
    {8, {1, 0, 0}, 0, std::sqrt(0.241f), 1e-6f},
    {10, {0.5f, 0.5f, 0.5f}, 0, 0.0f, 0},
    {10, {1, 0, 0}, 0, 1.0f, 0},
    {10, {0, 0, 0}, 0, 0.0f, 0},
    {10, {1, 1, 1}, 0, 0.0f, 0},
    {10, {0.75f, 0.25f, 0.25f}, 0, 0.5f, 1e-6f},
    {10, {0.5f, -0.5f, -0.5f}, 0, 0.0f, 0},  // 1 - |o| = 0: no division by zero
    {11, {1, 0, 0}, 0, 1.0f, 0},
    {11, {0, 0, 1}, 0, 0.0f, 0},
    {11, {0.5f, 0.5f, 0.5f}, 0, 0.5f, 1e-6f},
    {12, {230 / 255.0f, 190 / 255.0f, 150 / 255.0f}, SkinTone, 0.0f, 1e-5f},
    {12, {0.5f, 0.5f, 0.5f}, 0x808080, 0.0f, 1e-3f},
    {13, {230 / 255.0f, 190 / 255.0f, 150 / 255.0f}, SkinTone, 0.0f, 1e-5f},
    {13, {1, 1, 1}, 0x000000, 1.0f, 1e-4f},  // L* 100 apart
    {14, {230 / 255.0f, 190 / 255.0f, 150 / 255.0f}, SkinTone, 0.0f, 1e-5f},
    {15, {0.5f, 0.5f, 0.5f}, SkinTone, 0.5f, 1e-4f},  // grey: centre of the plane
    {16, {0.5f, 0.5f, 0.5f}, SkinTone, 0.5f, 1e-4f},
    {16, {230 / 255.0f, 190 / 255.0f, 150 / 255.0f}, SkinTone, 0.5f, 1e-5f},  // on the axis
    {17, {230 / 255.0f, 190 / 255.0f, 150 / 255.0f}, SkinTone, 0.0f, 1e-6f},
    {17, {1, 1, 1}, 0x000000, 1.0f, 0},  // capped
    {17, {1, 0, 0}, 0x000000, 1 / 1.732f, 1e-6f},
    {17, {Inf, 0, 0}, 0x000000, 1.0f, 0},
};

TEST(MaskLuts, AnchorColours) {
  for (const AnchorCase& c : AnchorCases) {
    SCOPED_TRACE("type " + std::to_string(c.Type) + " (" + MaskTypeNames[c.Type] + ")");
    T3DLut lut;
    MakeNodes(lut, {c.Colour});
    MakeMaskOfType(lut, c.Type, c.Ref, nullptr, nullptr, nullptr);
    EXPECT_NEAR(lut.R[0], c.Expected, c.Tolerance);
    EXPECT_EQ(lut.G[0], lut.R[0]);
    EXPECT_EQ(lut.B[0], lut.R[0]);
  }
}

TEST(MaskLuts, AlongAndAcrossTheReferenceHue) {
  // On the reference's own hue the along-axis mask is above the centre, on
  // the opposite hue below it, and the across-axis mask stays at the centre.
  T3DLut lut;
  MakeNodes(lut, {{1.0f, 0.5f, 0.2f}, {0.2f, 0.5f, 0.8f}});
  T3DLut across;
  across.CopyFrom(&lut);
  MakeHueAlongAxisMask(lut, 0x3380FF);  // (1, 0.5, 0.2) as a TColor
  MakeHueCrossAxisMask(across, 0x3380FF);
  EXPECT_GT(lut.R[0], 0.6f);
  EXPECT_LT(lut.R[1], 0.4f);
  EXPECT_NEAR(across.R[0], 0.5f, 1e-3f);
}

TEST(MaskLuts, EveryKindStaysWithinZeroToOne) {
  T3DLut selection;
  ASSERT_TRUE(selection.SetSize3(144, 10, 16));
  SelectHSLRegion(selection, 5, 2, 0.9f, 0.6f, 0.4f, 1, 1, 1, 2);
  for (int type = 0; type < MaskTypeCount + 1; ++type) {
    for (int32_t n : {2, 17}) {
      SCOPED_TRACE("type " + std::to_string(type) + " n " + std::to_string(n));
      T3DLut lut, p, q;
      luttest::MakeIdentity(lut, n);
      luttest::MakeIdentity(p, n);
      luttest::MakeTwisted(q, n);
      Clamp(q);
      MakeMaskOfType(lut, type, SkinTone, &p, &q, &selection);
      const bool threePlanes = type == 20 || type == 21;
      for (int32_t i = 0; i < lut.NodeCount; ++i) {
        for (float v : {lut.R[i], lut.G[i], lut.B[i]}) {
          ASSERT_GE(v, 0.0f) << "node " << i;
          ASSERT_LE(v, 1.0f) << "node " << i;
        }
        if (!threePlanes) {
          ASSERT_EQ(lut.G[i], lut.R[i]) << "node " << i;
          ASSERT_EQ(lut.B[i], lut.R[i]) << "node " << i;
        }
      }
    }
  }
}

TEST(MaskLuts, UnknownTypeIsLuminance) {
  T3DLut a, b;
  luttest::MakeIdentity(a, 5);
  luttest::MakeIdentity(b, 5);
  MakeMaskOfType(a, 99, 0, nullptr, nullptr, nullptr);
  MakeLumaMask(b);
  for (int32_t i = 0; i < a.NodeCount; ++i) ASSERT_EQ(a.R[i], b.R[i]);
  EXPECT_STREQ(MaskTypeNames[8], "Luminance");
  EXPECT_STREQ(MaskTypeNames[22], "3D HSL");
}

TEST(MaskLuts, ThreePlaneConversionsOfWhite) {
  T3DLut hsp, lch;
  MakeNodes(hsp, {{1, 1, 1}, {0, 0, 0}});
  MakeNodes(lch, {{1, 1, 1}, {0, 0, 0}});
  ConvertToHSP2p(hsp);
  ConvertToLCh(lch);
  EXPECT_NEAR(hsp.B[0], 1.0f, 1e-4f);  // lightness 100
  EXPECT_NEAR(hsp.G[0], 0.0f, 1e-4f);  // no saturation
  EXPECT_NEAR(hsp.B[1], 0.0f, 1e-4f);
  EXPECT_NEAR(lch.B[0], 1.0f, 1e-4f);
  EXPECT_NEAR(lch.G[0], 0.0f, 1e-3f);
  EXPECT_NEAR(lch.B[1], 0.0f, 1e-4f);
}

TEST(MaskLuts, DifferenceMasks) {
  T3DLut p, q, lut;
  MakeNodes(p, {{0.3f, 0.3f, 0.3f}, {0.2f, 0.6f, 0.9f}, {1, 0, 0}});
  MakeNodes(q, {{0, 0, 0}, {0.2f, 0.6f, 0.9f}, {0, 0, 0}});
  ASSERT_TRUE(lut.SetSize(2));
  ExtractDifference(lut, &p, &q);
  EXPECT_NEAR(lut.R[0], 0.3 / 0.3001, 1e-6);
  EXPECT_EQ(lut.R[1], 0.0f);
  EXPECT_NEAR(lut.R[2], std::sqrt(1 / 3.0) / 1.0001, 1e-6);
  EXPECT_EQ(lut.B[2], lut.R[2]);
  ExtractDifference2(lut, &p, &q);
  EXPECT_EQ(lut.R[1], 0.0f);
  EXPECT_NEAR(lut.R[0], 0.0f, 1e-3f);  // grey against black: same chroma
  EXPECT_GT(lut.R[2], 0.3f);
}

TEST(MaskLuts, DifferenceOfLutsOfOtherSizesIsRefused) {
  T3DLut p, q, lut;
  luttest::MakeIdentity(p, 5);
  luttest::MakeIdentity(q, 9);
  luttest::MakeIdentity(lut, 5);
  ScopedRecordingSink sink;
  ExtractDifference(lut, &p, &q);
  ExtractDifference2(lut, &p, nullptr);  // nothing, no message
  ASSERT_EQ(sink->Texts().size(), 1u);
  EXPECT_EQ(sink->Texts()[0], "T3DLut.ExtractDifference error - lut sizes differ");
  EXPECT_EQ(lut.R[1], 0.25f);  // unchanged identity
}

// ------------------------------------------------------------------ ApplyMask

struct BlendCase {
  const char* Name;
  int Method;
  float M;
  bool WithBase;
  // Expected: weight of Src (1 = Src, 0 = base), or -1 for the limit check.
  float SrcWeight;
};

TEST(ApplyMask, FullAndEmptyMasks) {
  const BlendCase cases[] = {
      {"fade full", MaskMethodFade, 1, false, 1},
      {"fade empty", MaskMethodFade, 0, false, 0},
      {"fade empty base", MaskMethodFade, 0, true, 0},
      {"fade half", MaskMethodFade, 0.5f, true, 0.5f},
      {"limit full", MaskMethodLimit, 1, true, 1},
      {"limit empty", MaskMethodLimit, 0, true, 0},
      {"fit full", MaskMethodFit, 1, true, 1},
      {"fit empty", MaskMethodFit, 0, true, 0},
      {"fit empty identity", MaskMethodFit, 0, false, 0},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.Name);
    T3DLut src, base, mask, dest;
    luttest::MakeTwisted(src, 9);
    Clamp(src);
    luttest::MakeIdentity(base, 5);
    Invert(base);
    MakeConstant(mask, 3, c.M);
    ApplyMask(dest, src, mask, c.WithBase ? &base : nullptr, c.Method);
    ASSERT_EQ(dest.NumLevels, 9);
    int32_t i = 0;
    for (int b = 0; b < 9; ++b)
      for (int g = 0; g < 9; ++g)
        for (int r = 0; r < 9; ++r, ++i) {
          const double in[3] = {r / 8.0, g / 8.0, b / 8.0};
          const float s[3] = {src.R[i], src.G[i], src.B[i]};
          const float d[3] = {dest.R[i], dest.G[i], dest.B[i]};
          for (int ch = 0; ch < 3; ++ch) {
            const double o = c.WithBase ? 1.0 - in[ch] : in[ch];
            ASSERT_NEAR(d[ch], c.SrcWeight * s[ch] + (1 - c.SrcWeight) * o, 2e-6) << i << " ch " << ch;
          }
        }
  }
}

TEST(ApplyMask, LimitScalesLargeChanges) {
  // Src is half the identity: at white every channel moves by 0.5, an
  // average length of 0.5. A mask of 0.5 lets 0.25 through, 0.8 all of it
  // (0.64 > 0.5), 0 nothing.
  for (const auto& [m, allowed] : {std::pair{0.5f, 0.25}, std::pair{0.8f, 0.5}, std::pair{0.0f, 0.0}}) {
    SCOPED_TRACE(m);
    T3DLut src, mask, dest;
    luttest::MakeIdentity(src, 5);
    ScaleOffset(src, 0.5f, 0.0f);
    MakeConstant(mask, 2, m);
    ApplyMask(dest, src, mask, nullptr, MaskMethodLimit);
    const int32_t white = dest.NodeCount - 1;
    EXPECT_NEAR(dest.R[white], 1.0 - allowed, 1e-6);
    EXPECT_NEAR(dest.G[white], 1.0 - allowed, 1e-6);
    EXPECT_NEAR(dest.B[white], 1.0 - allowed, 1e-6);
  }
}

TEST(ApplyMask, FitPullsBackSmallAndLargeChangesDifferently) {
  // Mask 0.6: k = 0.16. At black (the identity's node 0) a constant Src of
  // value len is a change of average length len: below 2k the weight is
  // (1 - (len/2k - 1)^2) * k/len, above it k/len.
  const double k = 0.16;
  for (double len : {0.05, 0.2, 0.5}) {
    SCOPED_TRACE(len);
    const double w = 2 * k > len ? (1 - std::pow(len / (2 * k) - 1, 2)) * k / len : k / len;
    T3DLut src, mask, dest;
    MakeConstant(src, 3, static_cast<float>(len));
    MakeConstant(mask, 2, 0.6f);
    ApplyMask(dest, src, mask, nullptr, MaskMethodFit);
    EXPECT_NEAR(dest.R[0], len - w * len, 1e-6);
  }
}

TEST(ApplyMask, InPlaceClampedAndTagged) {
  T3DLut lut, mask, base;
  luttest::MakeIdentity(lut, 5);
  ScaleOffset(lut, 2.0f, -0.5f);  // outside 0..1 at both ends
  lut.ColorSpace = lcsLinearRGB;
  luttest::MakeIdentity(base, 3);
  MakeConstant(mask, 2, 1.0f);
  luttest::ScopedReportCapture reports;
  ApplyMask(lut, lut, mask, &base, MaskMethodFade);
  ASSERT_EQ(reports.Texts().size(), 1u);
  EXPECT_EQ(reports.Texts()[0], "T3DLut.ApplyMask error - Source and Original color models differ: Src=" +
                                    LinearColorSpaceName(2) + " Original=" + LinearColorSpaceName(1));
  EXPECT_EQ(lut.ColorSpace, lcsLinearRGB);
  EXPECT_EQ(lut.R[0], 0.0f);
  EXPECT_EQ(lut.R[4], 1.0f);
  EXPECT_EQ(lut.R[2], 0.5f);
  // An unknown method writes no node but still takes the colour space.
  T3DLut dest;
  luttest::MakeIdentity(dest, 5);
  dest.R[3] = 7;
  ApplyMask(dest, lut, mask, nullptr, 3);
  EXPECT_EQ(dest.R[3], 7.0f);
  EXPECT_EQ(dest.ColorSpace, lcsLinearRGB);
}

TEST(ApplyMask, DestOfAnotherSizeIsMadeLikeSrc) {
  T3DLut src, mask, dest;
  luttest::MakeIdentity(src, 17);
  MakeConstant(mask, 2, 1.0f);
  luttest::MakeIdentity(dest, 5);
  ApplyMask(dest, src, mask, nullptr, MaskMethodFade);
  ASSERT_EQ(dest.NumLevels, 17);
  for (int32_t i = 0; i < src.NodeCount; ++i) ASSERT_EQ(dest.B[i], src.B[i]);
}

// The nodes are split across the row workers: every method, with and
// without a base, into another LUT, in place, and into the base itself (kept
// to one thread, as the base is read while it is written) gives the same
// bits on one worker and on eight.
TEST(ApplyMask, OneAndEightWorkersGiveTheSameNodes) {
  const vantorel::test::ScopedImageWorkers workers(0, 0);
  enum Target { Other, InPlace, IntoBase };
  auto run = [&workers](int count, int method, bool withBase, Target target, T3DLut& out) {
    workers.Set(count, 0);
    T3DLut src, base, mask, dest;
    luttest::MakeTwisted(src, 33);
    luttest::MakeTwisted(base, 33);
    Invert(base);
    luttest::MakeTwisted(mask, 9);
    Clamp(mask);
    if (target == InPlace) {
      ApplyMask(src, src, mask, withBase ? &base : nullptr, method);
      out.CopyFrom(&src);
    } else if (target == IntoBase) {
      ApplyMask(base, src, mask, &base, method);
      out.CopyFrom(&base);
    } else {
      ApplyMask(dest, src, mask, withBase ? &base : nullptr, method);
      out.CopyFrom(&dest);
    }
  };
  for (int method : {MaskMethodFade, MaskMethodLimit, MaskMethodFit})
    for (bool withBase : {false, true})
      for (Target target : {Other, InPlace, IntoBase}) {
        if (target == IntoBase && !withBase) continue;
        SCOPED_TRACE(testing::Message() << "method " << method << " base " << withBase << " target " << target);
        T3DLut one, eight;
        run(1, method, withBase, target, one);
        run(8, method, withBase, target, eight);
        ASSERT_EQ(one.NodeCount, eight.NodeCount);
        for (int32_t i = 0; i < one.NodeCount; ++i) {
          ASSERT_EQ(one.R[i], eight.R[i]) << i;
          ASSERT_EQ(one.G[i], eight.G[i]) << i;
          ASSERT_EQ(one.B[i], eight.B[i]) << i;
        }
      }
}

// ------------------------------------------------------------ LUT through LUT

// Through the tetrahedral sampler: Amount 0 copies Src, Amount 1 gives the
// processor's output (an inverting processor, exact on its nodes' lines),
// a processor without planes makes Dest a copy of Src, Src may be Dest,
// and LUTs of different sizes are refused with the message.
// A twisted source inside 0..1, an inverting processor of another size, an
// identity destination of the source's size and a LUT without planes.
struct TLutThroughLut {
  T3DLut src, inverse, dest, empty;
  TLutThroughLut() {
    luttest::MakeTwisted(src, 9);
    Clamp(src);
    luttest::MakeIdentity(inverse, 17);
    Invert(inverse);
    luttest::MakeIdentity(dest, 9);
  }
};

TEST(ProcessLutByLut, AmountsFallbacksAndRefusal) {
  TLutThroughLut luts;
  T3DLut &src = luts.src, &inverse = luts.inverse, &dest = luts.dest, &empty = luts.empty;
  const struct {
    float Amount;
    float (*Expected)(float);
  } cases[] = {{0.0f, [](float v) { return v; }},
               {1.0f, [](float v) { return 1 - v; }},
               {0.25f, [](float v) { return 0.25f * (1 - v) + 0.75f * v; }}};
  for (const auto& c : cases) {
    ProcessLutByLut(src, dest, inverse, c.Amount);
    for (int32_t i = 0; i < src.NodeCount; ++i) ASSERT_NEAR(dest.G[i], c.Expected(src.G[i]), 2e-6) << c.Amount;
  }
  luttest::MakeIdentity(dest, 9);
  ProcessLutByLut(src, dest, empty, 1.0f);
  for (int32_t i = 0; i < src.NodeCount; ++i) ASSERT_EQ(dest.R[i], src.R[i]);
  T3DLut same;
  luttest::MakeTwisted(same, 9);
  Clamp(same);
  ProcessLutByLut(same, same, inverse, 1.0f);
  for (int32_t i = 0; i < src.NodeCount; ++i) ASSERT_NEAR(same.B[i], 1 - src.B[i], 2e-6);

  ScopedRecordingSink sink;
  T3DLut small;
  luttest::MakeIdentity(small, 5);
  ProcessLutByLut(src, small, inverse, 1.0f);
  EXPECT_EQ(small.NumLevels, 5);
  EXPECT_EQ(sink->Texts(), std::vector<std::string>{"ProcessLutByLut Error: LUT Sizes are different!"});
}

TEST(ProcessLutByLutCubic, AmountsAndFallbacks) {
  TLutThroughLut luts;
  T3DLut &src = luts.src, &inverse = luts.inverse, &dest = luts.dest, &empty = luts.empty;
  ProcessLutByLutCubic(src, dest, inverse, 0.0f);
  for (int32_t i = 0; i < src.NodeCount; ++i) ASSERT_EQ(dest.G[i], src.G[i]);
  ProcessLutByLutCubic(src, dest, inverse, 1.0f);
  // Inside the lattice the cubic kernel follows a straight line exactly; next
  // to its faces it repeats the end node, which bends the line by a few
  // thousandths.
  for (int32_t i = 0; i < src.NodeCount; ++i) ASSERT_NEAR(dest.G[i], 1 - src.G[i], 1e-2);
  // The tricubic kernel's weights add up to 1: a constant processor stays
  // constant wherever it is sampled.
  T3DLut grey;
  MakeConstant(grey, 5, 0.3f);
  ProcessLutByLutCubic(src, dest, grey, 0.25f);
  for (int32_t i = 0; i < src.NodeCount; ++i) ASSERT_NEAR(dest.B[i], 0.25 * 0.3 + 0.75 * src.B[i], 2e-6);
  luttest::MakeIdentity(dest, 9);
  ProcessLutByLutCubic(src, dest, empty, 1.0f);
  for (int32_t i = 0; i < src.NodeCount; ++i) ASSERT_EQ(dest.R[i], src.R[i]);
}

TEST(ProcessLutByLutCubic, RefusalsAndWarnings) {
  T3DLut src, dest, proc;
  luttest::MakeIdentity(src, 9);
  luttest::MakeIdentity(dest, 5);
  luttest::MakeIdentity(proc, 5);
  proc.ColorSpace = lcsLAB;
  ScopedRecordingSink sink;
  ProcessLutByLut2(src, dest, proc);
  ProcessLutByLutCubic(src, dest, proc, 1.0f);
  EXPECT_EQ(dest.NumLevels, 5);
  ProcessLutByLutCubic(src, src, proc, 1.0f);
  // Free-shape LUTs share NumLevels 0 whatever their sizes.
  T3DLut selA, selB;
  ASSERT_TRUE(selA.SetSize3(144, 10, 16));
  ASSERT_TRUE(selB.SetSize3(12, 4, 3));
  ProcessLutByLut2(selA, selB, proc);
  const std::vector<std::string> expected = {"ProcessLutByLut Error: LUT Sizes are different!",
                                             "ProcessLutByLut Error: LUT Sizes are different!",
                                             "Error in ProcessLutByLutCubic: Processor colorspace is not ProfileRGB",
                                             "ProcessLutByLut Error: LUT Sizes are different!"};
  EXPECT_EQ(sink->Texts(), expected);
}

TEST(ProcessLutByLut2, LooksUpTheSelection) {
  T3DLut selection, lut;
  ASSERT_TRUE(selection.SetSize3(144, 10, 16));
  // Select the reds of middle lightness, everything else 0.
  SelectHSLRegion(selection, 4, 9, 0.8f, 0.1f, 0.1f, 1, 1, 1, 3);
  luttest::MakeIdentity(lut, 17);
  ProcessLutByLut2(lut, lut, selection);
  auto at = [&](int r, int g, int b) { return lut.R[r + 17 * (g + 17 * b)]; };
  EXPECT_NEAR(at(13, 2, 2), 1.0f, 1e-6f);  // a dark-middle red
  EXPECT_EQ(at(2, 13, 2), 0.0f);           // green
  EXPECT_EQ(at(0, 0, 16), 0.0f);           // blue
  EXPECT_EQ(lut.G[5], lut.R[5]);
}

// ---------------------------------------------------------- selection edits

struct SelectedNode {
  int h, s, l;
};

TEST(SelectHSLRegion, HueWrapsWithinTheRow) {
  T3DLut sel;
  ASSERT_TRUE(sel.SetSize3(144, 10, 16));
  int changes = 0;
  sel.OnChange = [&](TLut&) { ++changes; };
  // H in cell 142 of 143 steps, S in cell 5 of 9, L in cell 7 of 15.
  float r, g, b;
  HSLToRGB(r, g, b, 142.5f / 143, 5.5f / 9, 7.5f / 15);
  SelectHSLRegion(sel, 3, 0, r, g, b, 0.25f, 0.5f, 0.75f, 0);
  EXPECT_EQ(changes, 1);
  std::vector<SelectedNode> set;
  for (int l = 0; l < 16; ++l)
    for (int s = 0; s < 10; ++s)
      for (int h = 0; h < 144; ++h) {
        const int k = h + 144 * (s + 10 * l);
        if (sel.R[k] != 0) {
          set.push_back({h, s, l});
          EXPECT_EQ(sel.G[k], 0.5f);
          EXPECT_EQ(sel.B[k], 0.75f);
        }
      }
  // Hues 139..143 and 0..2, rows 5 and 6, planes 7 and 8.
  ASSERT_EQ(set.size(), 8u * 2 * 2);
  for (const SelectedNode& n : set) {
    EXPECT_TRUE(n.h >= 139 || n.h <= 2) << n.h;
    EXPECT_TRUE(n.s == 5 || n.s == 6) << n.s;
    EXPECT_TRUE(n.l == 7 || n.l == 8) << n.l;
  }
}

TEST(SelectHSLRegion, RowZeroTakesEveryHue) {
  T3DLut sel;
  ASSERT_TRUE(sel.SetSize3(144, 10, 16));
  SelectHSLRegion(sel, 1, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1, 0);  // grey: s0 = 0
  int count = 0;
  for (int32_t i = 0; i < sel.NodeCount; ++i) count += sel.R[i] != 0;
  // Row 0 whole (144) and row 1 four hues, in planes 7 and 8.
  EXPECT_EQ(count, 2 * (144 + 4));
  for (int h = 0; h < 144; ++h) EXPECT_EQ(sel.R[h + 144 * (0 + 10 * 7)], 1.0f);
  // A hue range wider than the axis sets every hue once, without trouble.
  SelectHSLRegion(sel, 500, 20, 0.9f, 0.2f, 0.2f, 2, 2, 2, 40);
  for (int32_t i = 0; i < sel.NodeCount; ++i) ASSERT_EQ(sel.R[i], 2.0f);
}

TEST(SelectHSLRegion, AddAtNearestNode) {
  T3DLut sel;
  ASSERT_TRUE(sel.SetSize3(144, 10, 16));
  float r, g, b;
  HSLToRGB(r, g, b, 10.4f / 143, 3.6f / 9, 1.0f);  // lightness 1: top plane
  AddAtHSLNode(sel, r, g, b, 0.5f, 0.25f, -1);
  AddAtHSLNode(sel, r, g, b, 0.5f, 0.25f, -1);
  const int k = 0 + 144 * (0 + 10 * 15);  // white: hue and saturation 0 whatever was asked
  EXPECT_EQ(sel.R[k], 1.0f);
  EXPECT_EQ(sel.G[k], 0.5f);
  EXPECT_EQ(sel.B[k], -2.0f);
  HSLToRGB(r, g, b, 10.4f / 143, 3.6f / 9, 7.4f / 15);
  AddAtHSLNode(sel, r, g, b, 1, 1, 1);
  EXPECT_EQ(sel.R[10 + 144 * (4 + 10 * 7)], 1.0f);
}

TEST(MaximumR, GrowsAndShrinksAcrossTheHueSeam) {
  for (bool wraps : {true, false}) {
    SCOPED_TRACE(wraps);
    T3DLut sel;
    ASSERT_TRUE(sel.SetSize3(144, 10, 16));
    sel.HueWraps = wraps ? 1 : 0;
    auto at = [&](int h, int s, int l) -> float& { return sel.R[h + 144 * (s + 10 * l)]; };
    at(143, 3, 5) = 1.0f;
    at(20, 0, 5) = 1.0f;  // row 0 is left alone, but its neighbours above see it
    MaximumR(sel);
    EXPECT_EQ(at(143, 3, 5), 1.0f);
    EXPECT_EQ(at(0, 3, 5), wraps ? 0.5f : 0.0f);
    EXPECT_EQ(at(142, 4, 6), 0.5f);
    EXPECT_EQ(at(142, 5, 6), 0.0f);
    EXPECT_EQ(at(20, 0, 5), 1.0f);
    EXPECT_EQ(at(21, 0, 5), 0.0f);
    EXPECT_EQ(at(21, 1, 4), 0.5f);
    // Shrinking: the isolated spike halves, its neighbours stay.
    T3DLut sel2;
    ASSERT_TRUE(sel2.SetSize3(144, 10, 16));
    sel2.HueWraps = sel.HueWraps;
    FillOnes(sel2);
    sel2.R[0 + 144 * (9 + 10 * 15)] = 0.0f;  // top row, top plane, hue 0
    MaximumR2(sel2);
    EXPECT_EQ(sel2.R[143 + 144 * (9 + 10 * 15)], wraps ? 0.5f : 1.0f);
    EXPECT_EQ(sel2.R[1 + 144 * (8 + 10 * 14)], 0.5f);
    EXPECT_EQ(sel2.R[3 + 144 * (8 + 10 * 14)], 1.0f);
  }
}

// ---------------------------------------------------------------- node-wise

TEST(MaskNodeOps, InvertClampScaleAndMaximum) {
  T3DLut lut;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  MakeNodes(lut, {{-0.5f, 0.25f, 1.5f}, {nan, 1, 0}});
  T3DLut inv;
  inv.CopyFrom(&lut);
  Invert(inv);
  EXPECT_EQ(inv.R[0], 1.5f);
  EXPECT_EQ(inv.B[0], -0.5f);
  EXPECT_EQ(MaxValue(lut), 1.5f);
  Clamp(lut);
  EXPECT_EQ(lut.R[0], 0.0f);
  EXPECT_EQ(lut.B[0], 1.0f);
  EXPECT_EQ(lut.R[1], 0.0f);  // NaN
  ScaleOffset(lut, 2.0f, -1.0f);
  EXPECT_EQ(lut.G[0], -0.5f);
  ScaleChannels(lut, 2, 3, 4);
  EXPECT_EQ(lut.R[0], -2.0f);
  EXPECT_EQ(lut.G[0], -1.5f);
  EXPECT_EQ(lut.B[0], 4.0f);
  MakeConstant(lut, 3, -0.25f);
  EXPECT_EQ(MaxValue(lut), 0.0f);
  T3DLut empty;
  Invert(empty);
  FillOnes(empty);
  EXPECT_EQ(MaxValue(empty), 0.0f);
}

}  // namespace
