/*
 * Compares MaskImageAlpha with the per-pixel mask routines of T3DLut, which serve as the
 * reference, and demands identical pixels, not close ones. Seeded generators fill the images and
 * the mask nodes, so a failure repeats with the same data. One parameterised test varies the mask,
 * the worker count, the inversion and the qualifier depth; two more cover the in-place call and
 * the refused arguments.
 */
#include "lut/Lib3DLUTMaskAlpha.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/ImageHolder.h"
#include "lut/Lib3DLUT.h"
#include "lut/LUTMasks.h"
#include "support/ImageWorkersScope.h"

namespace {

// Opaque, transparent and half-transparent pixels, greys and colours with
// two equal channels (ties in the tetrahedron choice), the extremes 0 and
// 255 (the last cell's edge) and random colours.
void FillQualifier(TImage32& image, uint32_t seed) {
  std::mt19937 random(seed);
  for (int64_t i = 0; i < image.Size; ++i) {
    uint32_t p = random();
    switch (i % 9) {
      case 0:  // grey
        p = (p & 0xFF000000u) | ((p & 0xFF) * 0x010101u);
        break;
      case 1:  // red = green
        p = (p & 0xFF0000FFu) | ((p >> 8 & 0xFF) * 0x010100u);
        break;
      case 2:  // transparent
        p &= 0x00FFFFFFu;
        break;
      case 3:  // extremes
        // The lowest bit of each channel decides between 0 and 255: 0x80123457 leaves 0x000001
        // after the mask, which gives 0x800000FF.
        p = (p & 0xFF000000u) | (p & 0x010101u) * 0xFFu;
        break;
      default:
        break;
    }
    // Keeps alpha 0 to the pixels of case 2; elsewhere a random alpha of 0 becomes 1, so the
    // colour still counts.
    if (i % 9 != 2 && (p >> 24) == 0) p |= 0x01000000u;
    image.Data[i] = p;
  }
}

void Widen(const TImage32& in, TImage64& out) { TImage64::CopyFromImage32(out, in); }

// 16-bit colours that are no widened bytes, near every node and between.
void FillQualifier16(TImage64& image, uint32_t seed) {
  std::mt19937 random(seed);
  for (int64_t i = 0; i < image.Size; ++i) {
    TRGBAPixel64& p = image.Data[i];
    p.R = uint16_t(random());
    p.G = i % 5 == 0 ? p.R : uint16_t(random());
    p.B = uint16_t(random());
    // The set lowest bit keeps alpha above 0, so exactly one pixel in seven is transparent.
    p.A = i % 7 == 0 ? 0 : uint16_t(random() | 1);
  }
}

// A mask with outputs below 0 and above 1 and no symmetry, so every
// tetrahedron and the clamping of negative values show.
void MakeUnevenMask(T3DLut& lut, int32_t levels, uint32_t seed) {
  // A failed ASSERT leaves only this helper, not the calling test, and needs a function that
  // returns void.
  ASSERT_TRUE(lut.SetSize(levels));
  lut.SetDefault();
  std::mt19937 random(seed);
  const int64_t nodes = int64_t(levels) * levels * levels;
  // The cast to a signed type comes before the subtraction, so the nodes range from -0.2 to 1.199.
  for (int64_t k = 0; k < nodes; ++k) lut.R[k] = float(int32_t(random() % 1400) - 200) / 1000.0f;
}

std::vector<uint32_t> Pixels(const TImage32& image) { return {image.Data, image.Data + image.Size}; }

struct MaskCase {
  const char* name;
  // Levels per axis of an uneven mask; 0 selects the Lab distance mask on 17 levels instead.
  int32_t levels;
};

class MaskImageAlphaTest : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskImageAlphaTest, EqualsThePerPixelRoutinesOnOneAndEightWorkers) {
  const MaskCase c = GetParam();
  T3DLut mask;
  if (c.levels > 0) {
    MakeUnevenMask(mask, c.levels, 11);
  } else {
    ASSERT_TRUE(mask.SetSize(17));
    MakeLabDistanceMask(mask, 0x3080C0);
  }
  TImage32Holder q8(61, 37), src(61, 37);
  FillQualifier(q8.I, 3);
  FillQualifier(src.I, 5);
  // Four different margins, set on the source only: the checks on the result show that they are
  // carried over and not swapped.
  src.I.MarginLeft = 2, src.I.MarginTop = 3, src.I.MarginRight = 4, src.I.MarginBottom = 5;
  TImage64Holder widened, q16(61, 37);
  Widen(q8.I, widened.I);
  FillQualifier16(q16.I, 9);

  TImage32Holder plain(61, 37);
  const vantorel::test::ScopedImageWorkers scope(0, 0);
  for (int workers : {1, 8}) {
    scope.Set(workers, 0);
    for (bool invert : {false, true}) {
      SCOPED_TRACE(testing::Message() << "workers " << workers << " invert " << invert);
      // 8-bit qualifier against the 16-bit routine on its widening (and,
      // not inverted, the 8-bit routine itself).
      if (invert)
        mask.ProcessMaskAlphaInverted64(widened.I, src.I, plain.I);
      else
        mask.ProcessMaskAlpha64(widened.I, src.I, plain.I);
      TImage32Holder fast(61, 37);
      ASSERT_TRUE(MaskImageAlpha(mask, q8.I, src.I, fast.I, invert));
      EXPECT_EQ(Pixels(fast.I), Pixels(plain.I));
      EXPECT_EQ(fast.I.MarginLeft, 2);
      EXPECT_EQ(fast.I.MarginBottom, 5);
      if (!invert) {
        TImage32Holder plain8(61, 37);
        // The 8-bit routine with Inverted in its name is the counterpart of invert = false, so it
        // must agree with ProcessMaskAlpha64 above.
        mask.ProcessMaskAlphaInverted(q8.I, src.I, plain8.I);
        EXPECT_EQ(Pixels(fast.I), Pixels(plain8.I));
      }
      // 16-bit qualifier with values that are no widened bytes.
      if (invert)
        mask.ProcessMaskAlphaInverted64(q16.I, src.I, plain.I);
      else
        mask.ProcessMaskAlpha64(q16.I, src.I, plain.I);
      ASSERT_TRUE(MaskImageAlpha(mask, q16.I, src.I, fast.I, invert));
      EXPECT_EQ(Pixels(fast.I), Pixels(plain.I));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Masks, MaskImageAlphaTest,
                         testing::Values(MaskCase{"Two", 2}, MaskCase{"Five", 5}, MaskCase{"Seventeen", 17},
                                         MaskCase{"ThirtyThree", 33}, MaskCase{"LabDistance", 0}),
                         [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST(MaskImageAlpha, InPlaceEqualsThePerPixelRoutineInPlace) {
  T3DLut mask;
  MakeUnevenMask(mask, 9, 4);
  TImage32Holder image(40, 30), expected(40, 30);
  FillQualifier(image.I, 8);
  TImage32::Copy(expected.I, image.I);
  // The reference also runs with one image in all three roles, since each pixel written here
  // replaces a qualifier and a source pixel.
  mask.ProcessMaskAlphaInverted(expected.I, expected.I, expected.I);
  const vantorel::test::ScopedImageWorkers workers(8, 0);
  ASSERT_TRUE(MaskImageAlpha(mask, image.I, image.I, image.I, false));
  EXPECT_EQ(Pixels(image.I), Pixels(expected.I));
}

TEST(MaskImageAlpha, RefusesWhatThePerPixelRoutineRefusesAndLeavesDestAlone) {
  T3DLut mask;
  MakeUnevenMask(mask, 5, 2);
  T3DLut empty;
  T3DLut freeShape;
  // Equal axes on purpose: a LUT sized by SetSize3 is refused even when its node count is that of
  // the accepted 5-level mask.
  ASSERT_TRUE(freeShape.SetSize3(5, 5, 5));
  TImage32Holder q(4, 3), src(4, 3), small(3, 3), none;
  TImage64Holder q16(4, 3), q16small(2, 3), none16;
  FillQualifier(q.I, 1);
  FillQualifier(src.I, 2);
  struct Case {
    const char* what;
    bool refused;
  };
  TImage32Holder dest(4, 3);
  std::fill(dest->Data, dest->Data + dest->Size, 0x12345678u);
  const std::vector<uint32_t> untouched = Pixels(dest.I);
  // The calls run while this array is initialised, so dest has been through all of them before it
  // is compared with its fill value.
  const Case cases[] = {
      {"empty LUT", !MaskImageAlpha(empty, q.I, src.I, dest.I, false)},
      {"free-shape LUT", !MaskImageAlpha(freeShape, q.I, src.I, dest.I, false)},
      {"qualifier size", !MaskImageAlpha(mask, small.I, src.I, dest.I, false)},
      {"qualifier without pixels", !MaskImageAlpha(mask, none.I, src.I, dest.I, true)},
      {"16-bit qualifier size", !MaskImageAlpha(mask, q16small.I, src.I, dest.I, false)},
      {"16-bit qualifier without pixels", !MaskImageAlpha(mask, none16.I, src.I, dest.I, true)},
      {"source smaller than dest", !MaskImageAlpha(mask, small.I, small.I, dest.I, false)},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.refused) << c.what;
  EXPECT_EQ(Pixels(dest.I), untouched);
  EXPECT_FALSE(MaskImageAlpha(mask, q.I, src.I, none.I, false));
  // Shows that mask, source and dest are acceptable with a fitting qualifier. It has to come last
  // because it writes to dest.
  EXPECT_TRUE(MaskImageAlpha(mask, q16.I, src.I, dest.I, false));
}

}  // namespace
