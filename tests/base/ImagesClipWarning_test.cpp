/*
 * Runs ProcessImage32ClipWarning on small images and compares whole 32-bit pixels. It covers the
 * recolouring of channels at 0 or 255, one image serving as both source and destination, and the
 * refusal of images whose sizes differ.
 */
#include "base/ImagesClipWarning.h"

#include <gtest/gtest.h>

#include "ImagesTestSupport.h"

using vantorel::test::ImageTest;
using vantorel::test::Owned32;

namespace {

class ClipWarningTest : public ImageTest {};

// Packs alpha into the top byte, then red, green and blue; nothing is masked, so each argument
// must be 0 to 255.
uint32_t Px(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

TEST_F(ClipWarningTest, FirstMatchingRuleGivesTheColourAndAlphaIsKept) {
  // If some channel is 255, those at 255 turn 0xFF and the rest 0x20; failing that, channels at 0
  // turn 0x80 and the rest 0x00. All three clipped alike gives a grey instead. Pure red 255, 0, 0
  // meets both rules and takes the first: 0xFF, 0x20, 0x20 rather than 0x00, 0x80, 0x80.
  struct Case {
    uint32_t In, Out;
  } cases[] = {
      {Px(0x80, 255, 255, 255), Px(0x80, 0x20, 0x20, 0x20)},  // white -> dark grey
      {Px(0xFF, 10, 255, 255), Px(0xFF, 0x20, 0xFF, 0xFF)},
      {Px(0xFF, 255, 10, 255), Px(0xFF, 0xFF, 0x20, 0xFF)},
      {Px(0xFF, 255, 255, 10), Px(0xFF, 0xFF, 0xFF, 0x20)},
      {Px(0xFF, 1, 2, 255), Px(0xFF, 0x20, 0x20, 0xFF)},
      {Px(0xFF, 1, 255, 2), Px(0xFF, 0x20, 0xFF, 0x20)},
      {Px(0xFF, 255, 0, 0), Px(0xFF, 0xFF, 0x20, 0x20)},  // highlight rules come first
      {Px(0xFF, 0, 0, 0), Px(0xFF, 0x80, 0x80, 0x80)},    // black -> mid grey
      {Px(0xFF, 9, 0, 0), Px(0xFF, 0x00, 0x80, 0x80)},
      {Px(0xFF, 0, 9, 0), Px(0xFF, 0x80, 0x00, 0x80)},
      {Px(0xFF, 0, 0, 9), Px(0xFF, 0x80, 0x80, 0x00)},
      {Px(0x01, 9, 9, 0), Px(0x01, 0x00, 0x00, 0x80)},
      {Px(0xFF, 9, 0, 9), Px(0xFF, 0x00, 0x80, 0x00)},
      {Px(0xFF, 0, 9, 9), Px(0xFF, 0x80, 0x00, 0x00)},
      {Px(0xFF, 1, 128, 254), Px(0xFF, 1, 128, 254)},      // nothing clipped
      {Px(0x00, 255, 255, 255), Px(0x00, 255, 255, 255)},  // alpha 0 is never changed
      {Px(0x00, 0, 0, 0), Px(0x00, 0, 0, 0)},
  };
  const int n = sizeof cases / sizeof cases[0];
  Owned32 src, dest;
  ASSERT_TRUE(TImage32::Alloc(*src, n, 1));
  ASSERT_TRUE(TImage32::Alloc(*dest, n, 1));
  for (int i = 0; i < n; ++i) src->Data[i] = cases[i].In;
  // The separate destination goes first, since the in-place run below overwrites the inputs.
  ProcessImage32ClipWarning(*src, *dest);
  for (int i = 0; i < n; ++i) EXPECT_EQ(dest->Data[i], cases[i].Out) << std::hex << cases[i].In;
  // In place gives the same.
  ProcessImage32ClipWarning(*src, *src);
  for (int i = 0; i < n; ++i) EXPECT_EQ(src->Data[i], cases[i].Out) << std::hex << cases[i].In;
  EXPECT_TRUE(Texts().empty());
}

TEST_F(ClipWarningTest, DifferentSizesAreReportedAndDestinationKept) {
  Owned32 src, dest;
  ASSERT_TRUE(TImage32::Alloc(*src, 2, 2));
  ASSERT_TRUE(TImage32::Alloc(*dest, 3, 2));
  TImage32::Fill(*src, 0);
  // Every pixel gets a marker, so even a partly written destination would show.
  for (int64_t i = 0; i < dest->Size; ++i) dest->Data[i] = 0x12345678u;
  ProcessImage32ClipWarning(*src, *dest);
  for (int64_t i = 0; i < dest->Size; ++i) EXPECT_EQ(dest->Data[i], 0x12345678u);
  EXPECT_EQ(Texts(), std::vector<std::string>{"ProcessImage32ClipWarning error - sizes are different"});
}

}  // namespace
