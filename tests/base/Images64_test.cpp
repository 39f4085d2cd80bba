/*
 * Exercises the 16-bit image type: allocation and its messages, conversion from and to 8-bit
 * images, bitmaps and raw buffers, resizing, rotation, alpha operations and statistics. FillIndex
 * writes each pixel's own index into it, so after a crop or rotation the red value tells where a
 * pixel came from. Errors surface as texts collected by the fixture, which tests compare with
 * literal messages, count, or expect to be empty. Memory shortage is simulated with a block limit,
 * which has to be set after the source picture is allocated.
 */
#include "base/Images64.h"

#include <gtest/gtest.h>

#include <vector>

#include <cmath>
#include <cstring>
#include <limits>

#include "ImagesTestSupport.h"
#include "platform/TBitmap.h"

using vantorel::test::ImageTest;
using vantorel::test::Owned32;
using vantorel::test::Owned64;

namespace {

class Image64Test : public ImageTest {};

TRGBAPixel64 Px(uint16_t r, uint16_t g, uint16_t b, uint16_t a) { return TRGBAPixel64{r, g, b, a}; }

// Red wraps after 65536 pixels, well above the sizes used with it. Green and blue are offset by
// 1000 and 2000, so a channel swap shows.
void FillIndex(TImage64& image) {
  for (int64_t i = 0; i < image.Size; ++i) {
    const auto v = static_cast<uint16_t>(i);
    image.Data[i] = Px(v, static_cast<uint16_t>(v + 1000), static_cast<uint16_t>(v + 2000), 65535);
  }
}

// The in-place expansions below view raw words as pixels, which works only without padding and
// with red in the first word.
TEST_F(Image64Test, PixelLayoutIsRedFirst) {
  static_assert(sizeof(TRGBAPixel64) == 8);
  TRGBAPixel64 p = Px(1, 2, 3, 4);
  uint16_t words[4];
  std::memcpy(words, &p, 8);
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[3], 4);
}

TEST_F(Image64Test, ZeroSizeAllocReportsTwiceAndLeavesNoBlock) {
  Owned64 img;
  ASSERT_TRUE(TImage64::Alloc(*img, 2, 2));
  TImage64::Realloc(*img, 0, 0);
  EXPECT_EQ(img->Data, nullptr);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"TImage64.Alloc error: size=0",
                                               "Error in TImage64.Alloc: not enough memory. Size=0"}));
}

TEST_F(Image64Test, AllocOverABlockReportsAndTakesANewOne) {
  Owned64 img;
  ASSERT_TRUE(TImage64::Alloc(*img, 2, 2));
  // The call reports the old block but still returns true, with the new size in place.
  EXPECT_TRUE(TImage64::Alloc(*img, 3, 1));
  EXPECT_EQ(img->Size, 3);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"TImage64.Alloc on not nil object, w=3 h=1"}));
}

TEST_F(Image64Test, FailedAllocReportsKilobytesAndMemory) {
  // The request is 1024 * 1024 * 8 bytes = 8192 kb, above this limit.
  vantorel::detail::SetImageBlockLimit(1 << 20);
  Owned64 img;
  EXPECT_FALSE(TImage64::Alloc(*img, 1024, 1024));  // 8 MB
  EXPECT_EQ(img->Width, 0);
  EXPECT_EQ(img->Size, 0);
  ASSERT_EQ(Texts().size(), 1u);
  // A match at position 0 tests for a prefix, since the memory figures that follow differ between
  // runs.
  EXPECT_EQ(Texts()[0].rfind("Exception in TImage64.Alloc, pixels=1048576 size=8192kb width=1024 height=1024\n"
                             "Memory usage: ",
                             0),
            0u)
      << Texts()[0];
}

TEST_F(Image64Test, CopyIntoItselfDoesNothingAndKeepsDestinationShape) {
  Owned64 a, b;
  ASSERT_TRUE(TImage64::Alloc(*a, 4, 2));
  FillIndex(*a);
  a->MarginLeft = 1;
  a->MarginBottom = 4;
  TImage64::Copy(*a, *a);
  EXPECT_EQ(a->Data[7].R, 7);
  ASSERT_TRUE(TImage64::Alloc(*b, 2, 4));
  // The destination has the same 8 pixels in another shape: data is copied in linear order, the
  // shape stays 2 x 4, and the margins are taken over.
  TImage64::Copy(*b, *a);
  EXPECT_EQ(b->Width, 2);
  EXPECT_EQ(b->Height, 4);
  EXPECT_EQ(b->Data[7].R, 7);
  EXPECT_EQ(b->MarginLeft, 1);
  EXPECT_EQ(b->MarginBottom, 4);
  Owned64 c;
  TImage64::Copy(*c, *a);  // empty destination is allocated like the source
  EXPECT_EQ(c->Width, 4);
  EXPECT_EQ(c->Data[5].B, 2005);
}

TEST_F(Image64Test, WideningRulesDependOnTheRoute) {
  // 0x80 widens to 0x8080 from an 8-bit image, 0xFF to 0xFF00 from a bitmap.
  Owned32 small;
  ASSERT_TRUE(TImage32::Alloc(*small, 1, 1));
  small->Data[0] = 0x80FF8000u;  // A 0x80, R 0xFF, G 0x80, B 0x00
  small->MarginTop = 9;
  Owned64 img;
  // This route multiplies by 257, so 0xFF reaches the full 0xFFFF.
  TImage64::CopyFromImage32(*img, *small);
  EXPECT_EQ(img->Data[0], Px(0xFFFF, 0x8080, 0, 0x8080));
  EXPECT_EQ(img->MarginTop, 9);

  TBitmap bmp(1, 1, pf24bit);
  uint8_t* line = bmp.ScanLine(0);
  line[0] = 0x00;
  line[1] = 0x80;
  line[2] = 0xFF;
  // The bitmap route shifts left by 8, so 0xFF stops at 0xFF00. Scan line bytes are blue, green,
  // red.
  TImage64::CopyFrom(*img, bmp);
  EXPECT_EQ(img->Data[0].R, 0xFF00);
  EXPECT_EQ(img->Data[0].G, 0x8000);
  EXPECT_EQ(img->Data[0].B, 0);

  TRGBAPixel64 c;
  ColorToRGBA64(0xFF0080FFu, c);  // TColor with R 0xFF, G 0x80, B 0
  EXPECT_EQ(c, Px(0xFF00, 0x8000, 0, 0xFF00));

  const uint8_t raw[] = {0x80, 0xFF, 0x01, 0x77};
  // The last argument says that four samples make up a pixel; the fourth, 0x77, is stepped over
  // and alpha set to 65535.
  TImage64::CopyFromRawBytes(*img, raw, 1, 1, true);
  EXPECT_EQ(img->Data[0], Px(0x8080, 0xFFFF, 0x0101, 65535)) << "source alpha is skipped";
}

// The low byte is cut off without rounding: 0x12FF becomes 0x12, not 0x13.
TEST_F(Image64Test, NarrowingShiftsRightEverywhere) {
  EXPECT_EQ(RGBA64ToBGRA32(Px(0x12FF, 0x3401, 0x56FF, 0xFFFF)), 0xFF123456u);
  Owned64 img;
  ASSERT_TRUE(TImage64::Alloc(*img, 2, 1));
  img->Data[0] = Px(0x12FF, 0x3401, 0x56FF, 0x80FF);
  img->Data[1] = Px(0, 0, 0, 0);
  img->MarginRight = 3;
  Owned32 out;
  TImage64::CopyToImage32(*img, *out);
  EXPECT_EQ(out->Width, 2);
  EXPECT_EQ(out->Data[0], 0x80123456u);
  EXPECT_EQ(out->MarginRight, 3);
  TBitmap b32(1, 1, pf32bit);
  // CopyTo resizes the bitmap to the image, here from 1 to 2 columns.
  TImage64::CopyTo(*img, b32);
  EXPECT_EQ(b32.Width(), 2);
  uint32_t px;
  std::memcpy(&px, b32.ScanLine(0), 4);
  EXPECT_EQ(px, 0x80123456u);
  TBitmap b24(1, 1, pf24bit);
  TImage64::CopyTo(*img, b24);
  EXPECT_EQ(b24.ScanLine(0)[0], 0x56);
  EXPECT_EQ(b24.ScanLine(0)[2], 0x12);
}

TEST_F(Image64Test, BitmapFormatErrorsGoToThePlainBox) {
  Owned64 img;
  TBitmap b8(2, 2, pf8bit);
  // The image still takes the bitmap's size although the format is refused, so its width is 2
  // afterwards.
  TImage64::CopyFrom(*img, b8);
  EXPECT_EQ(img->Width, 2);
  TImage64::CopyTo(*img, b8);
  const auto requests = FSink->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Text, "TImage64.CopyFrom - unsupported PixelFormat: 3");
  EXPECT_EQ(requests[0].Kind, TMessageBoxKind::Plain);
  EXPECT_EQ(requests[1].Text, "TImage64.CopyTo error: Wrong pixel format");
}

TEST_F(Image64Test, RawFloatSamplesAreLimitedOnACopy) {
  float samples[] = {1.5f, -2.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 11.0f, 1.0f / 65535.0f};
  Owned64 img;
  // Samples are limited to the range 0 to 1 before scaling by 65535; NaN becomes 0, and 1 / 65535
  // becomes 1.
  TImage64::CopyFromRawFloat(*img, samples, 2, 1, false);
  EXPECT_EQ(img->Data[0], Px(65535, 0, 0, 65535));
  // 0.5 * 65535 = 32767.5 rounds to the even 32768.
  EXPECT_EQ(img->Data[1], Px(32768, 65535, 1, 65535));
  EXPECT_EQ(samples[0], 1.5f) << "the caller's buffer is left as it was";
  EXPECT_EQ(samples[1], -2.0f);
  EXPECT_TRUE(std::isnan(samples[2]));
}

TEST_F(Image64Test, RawWordsCopyUnchangedAndSkipAlpha) {
  const uint16_t words[] = {1, 2, 3, 4, 5, 6, 7, 8};
  Owned64 img;
  TImage64::CopyFromRawWords(*img, words, 2, 1, true);
  EXPECT_EQ(img->Data[0], Px(1, 2, 3, 65535));
  EXPECT_EQ(img->Data[1], Px(5, 6, 7, 65535));
}

TEST_F(Image64Test, InPlaceExpansionsWorkBackwards) {
  std::vector<uint16_t> block(3 * 4);
  for (int i = 0; i < 3; ++i) block[i] = static_cast<uint16_t>(100 + i);
  // The block starts with the packed input and must have room for the full output, 4 words a
  // pixel. Going forwards, pixel 0 would fill words 0 to 3 and destroy the greys of pixels 1 and
  // 2.
  RawImageConvert16to64(block.data(), 3);
  const auto* px = reinterpret_cast<const TRGBAPixel64*>(block.data());
  EXPECT_EQ(px[0], Px(100, 100, 100, 65535));
  EXPECT_EQ(px[2], Px(102, 102, 102, 65535));

  std::vector<uint16_t> rgb(3 * 4);
  for (int i = 0; i < 9; ++i) rgb[i] = static_cast<uint16_t>(i + 1);
  // Here the alpha of pixel 0 lands in word 3, the red of pixel 1, so the last pixel has to be
  // expanded first.
  ExpandRGB48ToRGBA64(rgb.data(), 3);
  px = reinterpret_cast<const TRGBAPixel64*>(rgb.data());
  EXPECT_EQ(px[0], Px(1, 2, 3, 65535));
  EXPECT_EQ(px[1], Px(4, 5, 6, 65535));
  EXPECT_EQ(px[2], Px(7, 8, 9, 65535));
}

TEST_F(Image64Test, HaldIdentityHoldsEveryCubeColourRedFastest) {
  Owned64 img;
  // Level n gives a cube of n * n steps and a square picture of side n * n * n. Index 5 = 1 + 4 *
  // 1 is step 1 of 0 to 3 in red and green, 65535 / 3 = 21845 each; index 51 = 3 + 16 * 3 is full
  // red and full blue.
  TImage64::MakeHaldIdentity(*img, 2);
  ASSERT_EQ(img->Width, 8);
  ASSERT_EQ(img->Height, 8);
  EXPECT_EQ(img->Data[5], Px(21845, 21845, 0, 65535));
  EXPECT_EQ(img->Data[51], Px(65535, 0, 65535, 65535));
  EXPECT_EQ(img->Data[0], Px(0, 0, 0, 65535));
  EXPECT_EQ(img->Data[63], Px(65535, 65535, 65535, 65535));
  Owned64 big;
  TImage64::MakeHaldIdentity(*big, 8);  // 64-step cube, 512 x 512
  ASSERT_EQ(big->Width, 512);
  const int64_t k = 5 + 64 * (63 + 64 * 10);
  EXPECT_EQ(big->Data[k], Px(5 * 65535 / 63, 65535, 10 * 65535 / 63, 65535));
  Owned64 none;
  TImage64::MakeHaldIdentity(*none, 1);  // a one-step cube has no ramp
  EXPECT_EQ(none->Data, nullptr);
}

// The weight runs to 256 and not 255, so both ends come out exactly. In the middle, 65535 * 128 >>
// 8 is rounded down to 32767.
TEST_F(Image64Test, BlendWeightsRunFromAToB) {
  TRGBAPixel64 c;
  BlendRGBA64(Px(0, 100, 65535, 256), Px(256, 300, 0, 0), 0, c);
  EXPECT_EQ(c, Px(0, 100, 65535, 256));
  BlendRGBA64(Px(0, 100, 65535, 256), Px(256, 300, 0, 0), 256, c);
  EXPECT_EQ(c, Px(256, 300, 0, 0));
  BlendRGBA64(Px(0, 100, 65535, 256), Px(256, 300, 0, 0), 128, c);
  EXPECT_EQ(c, Px(128, 200, 32767, 128));
}

TEST_F(Image64Test, ThumbnailIsCentredWithMargins) {
  Owned64 src;
  ASSERT_TRUE(TImage64::Alloc(*src, 400, 100));
  TImage64::Fill(*src, Px(0x1000, 0x2000, 0x3000, 0xFFFF));
  Owned32 thumb;
  // 400 x 100 shrinks by 4 to 100 x 25. Of the 75 rows left over, 75 div 2 = 37 go above the
  // picture. The background has equal red and blue bytes, so it reads the same as a TColor and as
  // a pixel.
  TImage32::MakeThumbnail(*src, *thumb, 100, 100, 0x00FF00FFu);
  ASSERT_EQ(thumb->Width, 100);
  ASSERT_EQ(thumb->Height, 100);
  EXPECT_EQ(thumb->MarginLeft, 0);
  EXPECT_EQ(thumb->MarginRight, 0);
  EXPECT_EQ(thumb->MarginTop, 37);
  EXPECT_EQ(thumb->MarginBottom, 37);
  int pictureRows = 0, firstPictureRow = -1;
  for (int y = 0; y < 100; ++y) {
    if (thumb->Data[y * 100 + 50] == 0xFF102030u) {
      ++pictureRows;
      if (firstPictureRow < 0) firstPictureRow = y;
    } else {
      EXPECT_EQ(thumb->Data[y * 100 + 50], 0x00FF00FFu) << "row " << y;
    }
  }
  EXPECT_EQ(pictureRows, 25);
  EXPECT_EQ(firstPictureRow, 37) << "37 background rows above, 38 below";
}

TEST_F(Image64Test, ThumbnailOfTooSmallSourceClearsDestination) {
  Owned64 src;
  ASSERT_TRUE(TImage64::Alloc(*src, 1, 50));
  Owned32 thumb;
  ASSERT_TRUE(TImage32::Alloc(*thumb, 2, 2));
  TImage32::Fill(*thumb, 0xFFFFFF);
  thumb->MarginLeft = 5;
  // A source one pixel wide yields no thumbnail; neither the old white fill nor the margin of 5
  // may remain.
  TImage32::MakeThumbnail(*src, *thumb, 10, 10, 0);
  EXPECT_EQ(thumb->Data[0], 0u);
  EXPECT_EQ(thumb->MarginLeft, 0);
}

TEST_F(Image64Test, FitIntoRectUsesPlusOneDivisors) {
  Owned64 src, dst;
  ASSERT_TRUE(TImage64::Alloc(*src, 4, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src->Data[y * 4 + x] = Px(static_cast<uint16_t>(x * 100), 0, 0, 1000);
  ASSERT_TRUE(TImage64::Alloc(*dst, 6, 5));
  const TRGBAPixel64 bg = Px(1, 2, 3, 4);
  // Source columns come from x * 4 / (4 + 1) rounded down: 0, 0.8, 1.6, 2.4 give 0, 0, 1, 2. Right
  // and bottom of the rectangle are exclusive, so the margins there are 6 - 5 = 1 and 5 - 5 = 0.
  TImage64::FitIntoRect(*dst, MakeRect(1, 1, 5, 5), *src, bg);
  EXPECT_EQ(dst->MarginLeft, 1);
  EXPECT_EQ(dst->MarginRight, 1);
  EXPECT_EQ(dst->MarginTop, 1);
  EXPECT_EQ(dst->MarginBottom, 0);
  // Columns {0}, {0}, {1}, {2}: the last source column is never used.
  const uint16_t expected[] = {0, 0, 100, 200};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dst->Data[2 * 6 + 1 + x].R, expected[x]) << x;
  EXPECT_EQ(dst->Data[0], bg);
  EXPECT_EQ(dst->Data[2 * 6 + 5], bg);
  EXPECT_EQ(dst->Data[2 * 6 + 1].A, 1000);
  TImage64::FitIntoRectOpaque(*dst, MakeRect(1, 1, 5, 5), *src, bg);
  EXPECT_EQ(dst->Data[2 * 6 + 1].A, 65535);
}

// The source spread exactly over the rectangle: at one source pixel a
// pixel every column shows once, in place; smaller, each pixel averages its
// own source columns; larger, each column shows on as many pixels.
TEST_F(Image64Test, CutIntoRectSpreadsTheSourceExactlyOverTheRectangle) {
  Owned64 src;
  ASSERT_TRUE(TImage64::Alloc(*src, 4, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src->Data[y * 4 + x] = Px(static_cast<uint16_t>(x * 100), 0, 0, 1000);
  const TRGBAPixel64 bg = Px(1, 2, 3, 4);
  const struct {
    int Width;
    std::vector<uint16_t> Row;
  } cases[] = {{4, {0, 100, 200, 300}}, {2, {50, 250}}, {8, {0, 0, 100, 100, 200, 200, 300, 300}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    Owned64 dst;
    // One extra column on either side of the rectangle must show the background. At width 2 the
    // first pixel is (0 + 100) / 2 = 50.
    ASSERT_TRUE(TImage64::Alloc(*dst, c.Width + 2, 4));
    TImage64::CutIntoRect(*dst, MakeRect(1, 0, 1 + c.Width, 4), *src, bg, false);
    for (int x = 0; x < c.Width; ++x) EXPECT_EQ(dst->Data[2 * dst->Width + 1 + x].R, c.Row[x]) << x;
    EXPECT_EQ(dst->Data[2 * dst->Width], bg);
    EXPECT_EQ(dst->Data[2 * dst->Width + c.Width + 1], bg);
    EXPECT_EQ(dst->Data[2 * dst->Width + 1].A, 1000);
    TImage64::CutIntoRect(*dst, MakeRect(1, 0, 1 + c.Width, 4), *src, bg, true);
    EXPECT_EQ(dst->Data[2 * dst->Width + 1].A, 65535);
  }
}

TEST_F(Image64Test, FitIntoRectSumsLargeBoxesWithout32BitOverflow) {
  // One output pixel averages a 200 x 200 box of white: 40000 samples of
  // 65535 overflow a 32-bit sum.
  Owned64 src, dst;
  ASSERT_TRUE(TImage64::Alloc(*src, 200, 200));
  TImage64::Fill(*src, Px(65535, 65535, 65535, 65535));
  ASSERT_TRUE(TImage64::Alloc(*dst, 1, 1));
  // 40000 * 65535 is 2621400000, more than the 2147483647 a signed 32-bit sum can hold.
  TImage64::FitIntoRect(*dst, MakeRect(0, 0, 1, 1), *src, Px(0, 0, 0, 0));
  EXPECT_EQ(dst->Data[0], Px(65535, 65535, 65535, 65535));
}

TEST_F(Image64Test, CropLimitsTheRectangleAndMayWorkInPlace) {
  Owned64 img;
  ASSERT_TRUE(TImage64::Alloc(*img, 5, 4));
  FillIndex(*img);
  // Limited to the image, the rectangle is columns 0 to 2 and rows 2 to 3. The first pixel kept
  // has index 2 * 5 + 0 = 10, the last 3 * 5 + 2 = 17. As source and destination are the same
  // image, its pixels must be read before its block is replaced.
  TImage64::Crop(*img, *img, MakeRect(-3, 2, 3, 99));
  ASSERT_EQ(img->Width, 3);
  ASSERT_EQ(img->Height, 2);
  EXPECT_EQ(img->Data[0].R, 10);
  EXPECT_EQ(img->Data[5].R, 17);
}

TEST_F(Image64Test, HalfSizeBlendsPairs) {
  Owned64 img;
  ASSERT_TRUE(TImage64::Alloc(*img, 3, 2));
  img->Data[0] = Px(0, 0, 0, 0);
  img->Data[1] = Px(400, 0, 0, 0);
  img->Data[3] = Px(800, 0, 0, 0);
  img->Data[4] = Px(1200, 0, 0, 0);
  // Odd sizes round down, so column 2 plays no part and is left unset above. The pairs give 200
  // and 1000, and their mean is 600.
  TImage64::HalfSize(*img);
  ASSERT_EQ(img->Width, 1);
  ASSERT_EQ(img->Height, 1);
  EXPECT_EQ(img->Data[0].R, 600);
}

TEST_F(Image64Test, RotationsKeepThePictureWhenMemoryRunsOut) {
  for (bool clockwise : {true, false}) {
    Owned64 img;
    ASSERT_TRUE(TImage64::Alloc(*img, 40, 20));
    FillIndex(*img);
    // Set only after the source is allocated: the rotated copy needs 40 * 20 * 8 = 6400 bytes and
    // is refused.
    vantorel::detail::SetImageBlockLimit(1000);
    if (clockwise)
      TImage64::RotateCW(*img);
    else
      TImage64::RotateCCW(*img);
    // Lifted again, or the next round could not allocate its source picture.
    vantorel::detail::SetImageBlockLimit(0);
    EXPECT_EQ(img->Width, 40);
    ASSERT_NE(img->Data, nullptr);
    EXPECT_EQ(img->Data[799].R, 799);
  }
}

TEST_F(Image64Test, HalfSizeThatCannotAllocateKeepsThePicture) {
  Owned64 img;
  ASSERT_TRUE(TImage64::Alloc(*img, 64, 64));
  FillIndex(*img);
  // Even the half-size result takes 32 * 32 * 8 = 8192 bytes.
  vantorel::detail::SetImageBlockLimit(1000);
  TImage64::HalfSize(*img);
  EXPECT_EQ(Texts().size(), 1u);
  ASSERT_EQ(img->Width, 64);
  EXPECT_EQ(img->Data[4095].R, 4095);
}

TEST_F(Image64Test, RepeatedConversionIntoTheSameImageIsSilentAndFresh) {
  Owned32 src;
  ASSERT_TRUE(TImage32::Alloc(*src, 3, 2));
  Owned64 img;
  for (uint32_t v : {0x01020304u, 0xFFFEFDFCu}) {
    // Fill takes a TColor, with blue in bits 16 to 23, and stores it in pixel order; that is why
    // the blue check below shifts by 16.
    TImage32::Fill(*src, v);
    // The second round meets an image that already has a block. It must be overwritten without the
    // message that a plain Alloc over it gives.
    TImage64::CopyFromImage32(*img, *src);
    EXPECT_EQ(img->Data[5].A, ((v >> 24) & 0xFF) * 257);
    EXPECT_EQ(img->Data[5].B, ((v >> 16) & 0xFF) * 257) << "TColor blue becomes pixel blue";
  }
  EXPECT_TRUE(Texts().empty());
}

TEST_F(Image64Test, RotateAndFlipPositions) {
  Owned64 img;
  ASSERT_TRUE(TImage64::Alloc(*img, 3, 2));
  FillIndex(*img);
  TImage64::RotateCCW(*img);  // (x, y) -> (y, NewHeight - 1 - x)
  ASSERT_EQ(img->Width, 2);
  EXPECT_EQ(img->Data[2 * 2 + 0].R, 0);  // old (0, 0) -> (0, 2)
  EXPECT_EQ(img->Data[0 * 2 + 1].R, 5);  // old (2, 1) -> (1, 0)
  TImage64::SwapRB(*img);
  EXPECT_EQ(img->Data[1].R, 2005);
  EXPECT_EQ(img->Data[1].B, 5);
}

TEST_F(Image64Test, AlphaOperations) {
  Owned64 img, other;
  ASSERT_TRUE(TImage64::Alloc(*img, 2, 2));
  TImage64::Fill(*img, Px(1, 2, 3, 1000));
  TImage64::ScaleAlpha(*img, 2.5f);
  EXPECT_EQ(img->Data[0].A, 2500);
  TImage64::ScaleAlpha(*img, 1000.0f);
  EXPECT_EQ(img->Data[0].A, 65535);
  TImage64::InvertAlpha(*img);
  EXPECT_EQ(img->Data[0].A, 0);
  // Rectangle edges are inclusive and limited to the image, so only (1, 0) is left. The steps
  // build on each other: the calls that follow rely on one pixel with alpha 40000 beside three
  // with 0.
  TImage64::SetAlphaRect(*img, 1, -1, 7, 0, 40000);
  EXPECT_EQ(img->Data[1].A, 40000);
  EXPECT_EQ(img->Data[2].A, 0);
  // Colour goes only where alpha is 0, and alpha stays 0 in spite of the 9 passed in.
  TImage64::FillTransparent(*img, Px(9, 9, 9, 9));
  EXPECT_EQ(img->Data[0], Px(9, 9, 9, 0));
  EXPECT_EQ(img->Data[1], Px(1, 2, 3, 40000));
  TImage64::AlphaToGreen(*img);
  EXPECT_EQ(img->Data[1].G, 40000);
  TImage64::AlphaToGrey(*img);
  EXPECT_EQ(img->Data[1], Px(40000, 40000, 40000, 40000));
  ASSERT_TRUE(TImage64::Alloc(*other, 4, 1));
  // 4 x 1 has as many pixels as 2 x 2 and is refused all the same.
  TImage64::CopyAlphaFrom(*img, *other);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Error in TImage64.CopyAlphaFrom: sizes differ"}));
}

TEST_F(Image64Test, AlphaBoundsAreInclusive) {
  Owned64 img;
  ASSERT_TRUE(TImage64::Alloc(*img, 5, 9));
  TImage64::Fill(*img, Px(0, 0, 0, 0));
  TRect r;
  // Without a pixel of non-zero alpha every edge is -1. Since right and bottom name the last such
  // column and row, a single pixel gives left = right and top = bottom.
  TImage64::GetAlphaBounds(*img, r);
  EXPECT_EQ(r, MakeRect(-1, -1, -1, -1));
  img->Data[7 * 5 + 3].A = 1;
  TImage64::GetAlphaBounds(*img, r);
  EXPECT_EQ(r, MakeRect(3, 7, 3, 7));
  img->Data[2 * 5 + 4].A = 1;
  TImage64::GetAlphaBounds(*img, r);
  EXPECT_EQ(r, MakeRect(3, 2, 4, 7));
}

TEST_F(Image64Test, AverageAroundFallsBackToPlainMean) {
  Owned64 img;
  ASSERT_TRUE(TImage64::Alloc(*img, 3, 3));
  TImage64::Fill(*img, Px(100, 200, 300, 16384));  // alpha not above 16384
  img->Data[4] = Px(400, 200, 300, 0);
  int32_t spread = 0;
  TRGBAPixel64 mean;
  // A pixel is selected when its alpha is above 16384. None is here, so the mean is taken over all
  // nine and spread is -1.
  TImage64::AverageAround(*img, 1, 1, 1, spread, mean);
  EXPECT_EQ(spread, -1);
  EXPECT_EQ(mean.R, (8 * 100 + 400) / 9);
  // With selected pixels, the spread is the summed range per mille of the mean.
  img->Data[0] = Px(100, 200, 300, 65535);
  img->Data[1] = Px(300, 200, 300, 65535);
  // The window at the corner holds four pixels, two of them selected. Red ranges over 200, the
  // other channels over 0, and the channel means add up to 700, so spread is 285.
  TImage64::AverageAround(*img, 0, 0, 1, spread, mean);
  EXPECT_EQ(mean, Px(200, 200, 300, 65535));
  EXPECT_EQ(spread, 200 * 1000 / 700);
  // A point beyond the image has an empty window.
  TImage64::AverageAround(*img, 99, 99, 0, spread, mean);
  EXPECT_EQ(mean, Px(0, 0, 0, 0));
  EXPECT_EQ(spread, -1);
}

// Selected tells a black selected window (spread -1 too) from a window
// without a selected pixel.
TEST_F(Image64Test, AverageAroundTellsWhetherPixelsWereSelected) {
  Owned64 img;
  ASSERT_TRUE(TImage64::Alloc(*img, 3, 3));
  int32_t spread = 0;
  TRGBAPixel64 mean;
  bool selected = true;
  TImage64::Fill(*img, Px(0, 0, 0, 65535));
  // A black mean adds up to 0, so there is nothing to relate the range to.
  TImage64::AverageAround(*img, 1, 1, 1, spread, mean, &selected);
  EXPECT_TRUE(selected);
  EXPECT_EQ(spread, -1);
  TImage64::Fill(*img, Px(9, 9, 9, 100));
  TImage64::AverageAround(*img, 1, 1, 1, spread, mean, &selected);
  EXPECT_FALSE(selected);
  EXPECT_EQ(mean.R, 9);
  // Preset to the opposite, so the call itself has to write false.
  selected = true;
  TImage64::AverageAround(*img, 99, 99, 0, spread, mean, &selected);
  EXPECT_FALSE(selected);
}

TEST_F(Image64Test, AutoOffsetKeepsDarkestInArrivalOrder) {
  Owned64 img;
  ASSERT_TRUE(TImage64::Alloc(*img, 5, 1));
  img->Data[0] = Px(100, 100, 100, 65535);  // 300
  img->Data[1] = Px(10, 40, 50, 65535);     // 100
  img->Data[2] = Px(100, 50, 50, 65535);    // 200
  img->Data[3] = Px(30, 30, 40, 65535);     // 100
  img->Data[4] = Px(0, 0, 0, 100);          // not selected
  TRGBAPixel64 offset = Px(0, 0, 0, 77);
  // The two smallest channel sums are the 100s at index 1 and 3, giving R (10 + 30) / 2 = 20. The
  // black pixel at index 4 is kept out by its low alpha, and offset keeps its own alpha of 77.
  TImage64::GetAutoOffset(*img, 2, offset);
  EXPECT_EQ(offset, Px(20, 35, 45, 77));
}

TEST_F(Image64Test, CountUsedLevelsAndNoise) {
  Owned64 img;
  EXPECT_EQ(TImage64::CountUsedLevels(*img), 0);
  ASSERT_TRUE(TImage64::Alloc(*img, 2, 1));
  img->Data[0] = Px(1, 2, 3, 9);
  img->Data[1] = Px(3, 2, 65535, 9);
  // Distinct values are counted over red, green and blue together: 1, 2, 3 and 65535. Alpha is
  // left out.
  EXPECT_EQ(TImage64::CountUsedLevels(*img), 4);
  ASSERT_TRUE(TImage64::Alloc(*img, 100, 100));
  TImage64::Fill(*img, Px(1000, 65530, 0, 5));
  // Noise of 16 raises a value by at most 15; 65530 could pass 65535 that way and is left alone.
  TImage64::AddNoise(*img, 16);
  for (int64_t i = 0; i < img->Size; ++i) {
    EXPECT_LT(img->Data[i].R, 1016);
    EXPECT_EQ(img->Data[i].G, 65530) << "values at the top are not raised";
    EXPECT_EQ(img->Data[i].A, 5);
  }
  // The Alloc over the 2 x 1 block has left its message in the sink.
  FSink->Clear();
}

TEST_F(Image64Test, LargeImageAllocatesCopiesAndConverts) {
  // 6000 x 4000 at 16 bits: 192 MB.
  Owned64 img, copy;
  ASSERT_TRUE(TImage64::Alloc(*img, 6000, 4000));
  // Red repeats every 65536 pixels and blue holds the index above that, so a pixel displaced by a
  // multiple of 65536 is noticed too.
  for (int64_t i = 0; i < img->Size; ++i)
    img->Data[i] = Px(static_cast<uint16_t>(i), static_cast<uint16_t>(i >> 8), static_cast<uint16_t>(i >> 16), 65535);
  TImage64::Copy(*copy, *img);
  ASSERT_EQ(copy->Size, int64_t{24000000});
  EXPECT_EQ(copy->Data[23999999], img->Data[23999999]);
  Owned32 narrow;
  TImage64::CopyToImage32(*img, *narrow);
  EXPECT_EQ(narrow->Data[23999999], RGBA64ToBGRA32(img->Data[23999999]));
  Owned64 wide;
  TImage64::CopyFromImage32(*wide, *narrow);
  // Red sits in bits 16 to 23 of the narrow pixel; only its high byte survives the round trip.
  EXPECT_EQ(wide->Data[12345678].R, (narrow->Data[12345678] >> 16 & 0xFF) * 257);
  EXPECT_TRUE(Texts().empty());
}

}  // namespace
