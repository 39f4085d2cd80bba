/*
 * Runs the resize, stretch, contrast, cross-filter and saturation routines on images of a few
 * pixels and compares exact pixel values. The fixture builds each input from a list of pixels and
 * reads the result back as a vector, so a failure prints the whole picture. Some routines work in
 * place and others write into a second image, whose top bytes or borders are preset to show what
 * must survive. Reports caught by the base fixture show whether a size mismatch was announced.
 */
#include "base/ImagesGeometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "ImagesTestSupport.h"

using vantorel::test::ImageTest;
using vantorel::test::Owned32;

namespace {

class Image32GeometryTest : public ImageTest {
protected:
  // Zeroes the image first, so a short or empty list leaves the remaining pixels 0. The list must
  // not be longer than w * h, as the copy runs over the list and not over the image. A failed
  // ASSERT leaves only this helper, not the calling test.
  void Make(Owned32& img, int w, int h, std::vector<uint32_t> pixels = {}) {
    ASSERT_TRUE(TImage32::Alloc(*img, w, h));
    TImage32::Fill(*img, 0);
    for (size_t i = 0; i < pixels.size(); ++i) img->Data[i] = pixels[i];
  }
  std::vector<uint32_t> Pixels(Owned32& img) { return std::vector<uint32_t>(img->Data, img->Data + img->Size); }
};

TEST_F(Image32GeometryTest, ResizeNearestKeepsDestinationAlpha) {
  Owned32 src, dst;
  Make(src, 3, 2, {0x11000001, 0x22000002, 0x33000003, 0x44000004, 0x55000005, 0x66000006});
  ResizeNearest(*dst, *src, 6, 1);
  ASSERT_EQ(dst->Width, 6);
  std::vector<uint32_t> got = Pixels(dst);
  // The first call has to give dst its block, so the top bytes are masked out and only colours are
  // compared.
  for (auto& p : got) p &= 0x00FFFFFF;
  EXPECT_EQ(got, (std::vector<uint32_t>{1, 1, 2, 2, 3, 3}));
  TImage32::Fill(*dst, 0xAB000000);
  ResizeNearest(*dst, *src, 6, 1);  // same shape: the block and its alpha stay
  EXPECT_EQ(Pixels(dst),
            (std::vector<uint32_t>{0xAB000001, 0xAB000001, 0xAB000002, 0xAB000002, 0xAB000003, 0xAB000003}));
  // Column 1 reads source column 1 * 3 div 2 = 1, so source column 2 is never sampled.
  ResizeNearest(*dst, *src, 2, 2);
  std::vector<uint32_t> small = Pixels(dst);
  for (auto& p : small) p &= 0x00FFFFFF;
  EXPECT_EQ(small, (std::vector<uint32_t>{1, 2, 4, 5}));
}

TEST_F(Image32GeometryTest, StretchDrawFillsRectangleAndClips) {
  Owned32 src, dst;
  Make(src, 2, 1, {0xA, 0xB});
  Make(dst, 5, 2, std::vector<uint32_t>(10, 0xFF));
  StretchDraw(*dst, MakeRect(1, 0, 5, 1), *src);
  EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0xFF, 0xA, 0xA, 0xB, 0xB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Scaling uses the full width of 8 before clipping: A covers columns -2 to 1 and B covers 2 to
  // 5, which leaves A A B B B in row 1.
  StretchDraw(*dst, MakeRect(-2, 1, 6, 9), *src);  // reaches outside: only the inside is drawn
  EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0xFF, 0xA, 0xA, 0xB, 0xB, 0xA, 0xA, 0xB, 0xB, 0xB}));
}

TEST_F(Image32GeometryTest, ContrastOnEveryByte) {
  Owned32 img;
  Make(img, 3, 1, {0x00000000, 0x40404040, 0xC0C0C0C0});
  Owned32 same;
  Make(same, 3, 1, {0x01234567, 0x89ABCDEF, 0xFF00FF00});
  // Each byte becomes 128 + (v - 128) * 512 div 256, clamped: 0x40 gives 0 and 0xC0 gives 256, cut
  // to 255.
  Contrast(*img, 512, 128);
  EXPECT_EQ(Pixels(img), (std::vector<uint32_t>{0, 0, 0xFFFFFFFF}));
  // A factor of 256 is the identity whatever the pivot.
  Contrast(*same, 256, 77);
  EXPECT_EQ(Pixels(same), (std::vector<uint32_t>{0x01234567, 0x89ABCDEF, 0xFF00FF00}));
  Owned32 neg;
  Make(neg, 1, 1, {0x00000064});
  Contrast(*neg, 100, 200);  // 200 + (-100 * 100) div 256 truncates toward zero: 200 - 39
  EXPECT_EQ(neg->Data[0], 0x7A7A7AA1u) << "bytes of 0 become 200 - 78";
}

TEST_F(Image32GeometryTest, CrossFiltersTreatAlphaAsAColour) {
  // A 3 x 3 image with one bright pixel per corner test.
  Owned32 max, min;
  Make(max, 3, 3);
  max->Data[0] = 0x80000010;  // corner
  max->Data[5] = 0x00200000;  // right edge middle
  // Neighbours are read from the original picture. The centre touches pixels 1 and 3, which turn
  // into 0x80000010, yet it takes only 0x00200000 from its right side.
  NeighbourFilter(*max);
  EXPECT_EQ(Pixels(max), (std::vector<uint32_t>{0x80000010, 0x80000010, 0x00200000, 0x80000010, 0x00200000, 0x00200000,
                                                0, 0, 0x00200000}));
  Make(min, 3, 3, std::vector<uint32_t>(9, 0xFFFFFFFF));
  min->Data[4] = 0x7F00FF01;  // centre
  min->Data[2] = 0xFFFF00FF;  // corner
  FilterMin(*min);
  // Each byte has its own minimum: pixel 1 lies between 0xFFFF00FF and 0x7F00FF01 and becomes
  // 0x7F000001. Diagonals do not count, so pixel 0 stays white.
  EXPECT_EQ(Pixels(min), (std::vector<uint32_t>{0xFFFFFFFF, 0x7F000001, 0xFFFF00FF, 0x7F00FF01, 0x7F00FF01, 0x7F000001,
                                                0xFFFFFFFF, 0x7F00FF01, 0xFFFFFFFF}));
  Owned32 none;
  FilterMin(*none);
  NeighbourFilter(*none);
}

TEST_F(Image32GeometryTest, SaturationEqual) {
  Owned32 src, dst;
  Make(src, 2, 1, {0x00FF0000, 0x00102030});
  Make(dst, 2, 1, {0xAA000000, 0xBB000000});
  Image32SaturationEqual(*src, *dst, 255);
  EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0xAAFF0000, 0xBB102030}));
  // At 0 every colour byte is the grey level: 255 div 3 = 0x55 and (0x10 + 0x20 + 0x30) div 3 =
  // 0x20.
  Image32SaturationEqual(*src, *dst, 0);
  EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0xAA555555, 0xBB202020}));
  Image32SaturationEqual(*src, *dst, 128);
  // grey = 255 * 127 div 765 = 42; R = 42 + 128 * 255 div 255 = 170.
  EXPECT_EQ(dst->Data[0], 0xAAAA2A2Au);
  EXPECT_TRUE(Texts().empty());
  Owned32 other;
  Make(other, 3, 1);
  // Two pixels against three: the call reports and leaves the destination at 0.
  Image32SaturationEqual(*src, *other, 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Image32SaturationEqual sizes differ"}));
  EXPECT_EQ(other->Data[0], 0u);
}

}  // namespace
