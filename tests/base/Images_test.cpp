/*
 * Covers TImage32 from the life of its pixel block to bitmap exchange and geometry. The early
 * tests follow Alloc, Realloc and Dispose, including refused sizes, and compare the exact reports
 * that each failure leaves in the recording sink. The middle ones check copying, comparing,
 * filling and reading pixels, where coordinates outside the image are clamped or clipped. The last
 * ones pass pictures through TBitmap in several formats and turn, flip and halve them. Some tests
 * lower the limit on block size to force a failure; the base fixture sets it back afterwards.
 */
#include "base/Images.h"

#include <gtest/gtest.h>

#include "ImagesTestSupport.h"
#include "platform/TBitmap.h"

using vantorel::test::ImageTest;
using vantorel::test::Owned32;

namespace {

class Image32Test : public ImageTest {};

// Puts the index into the low bytes and its lowest byte into the alpha as well, so pixel 5 is
// 0x05000005. Each pixel of these small images is distinct, and a lost alpha is visible.
void FillIndex(TImage32& image) {
  for (int64_t i = 0; i < image.Size; ++i) image.Data[i] = static_cast<uint32_t>(0x01000000u * (i & 0xFF) + i);
}

TEST_F(Image32Test, AllocWithZeroSideKeepsShapeWithoutBlock) {
  Owned32 img;
  // A zero side is not an error: the result is false and there is no block, but the sides are
  // stored and nothing is reported.
  EXPECT_FALSE(TImage32::Alloc(*img, 0, 5));
  EXPECT_EQ(img->Data, nullptr);
  EXPECT_EQ(img->Width, 0);
  EXPECT_EQ(img->Height, 5);
  EXPECT_EQ(img->Size, 0);
  TImage32::Dispose(*img);
  EXPECT_EQ(img->Height, 5) << "Dispose without a block changes nothing";
  EXPECT_TRUE(Texts().empty());
}

TEST_F(Image32Test, AllocOverSameSizeReusesBlockAfterTwoBoxes) {
  Owned32 img;
  ASSERT_TRUE(TImage32::Alloc(*img, 4, 3));
  FillIndex(*img);
  uint32_t* block = img->Data;
  // Same size on a live image: the block and its pixels stay, and both messages appear. The other
  // size further down gives only the first message.
  EXPECT_TRUE(TImage32::Alloc(*img, 4, 3));
  EXPECT_EQ(img->Data, block);
  EXPECT_EQ(img->Data[5], 0x05000005u);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"TImage32.Alloc on not nil object, w=4 h=3", "Reusing TImage32!"}));
  // Empties the record so that the next comparison sees only the reports of the second Alloc.
  FSink->Clear();
  EXPECT_TRUE(TImage32::Alloc(*img, 2, 2));
  EXPECT_EQ(img->Size, 4);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"TImage32.Alloc on not nil object, w=2 h=2"}));
}

TEST_F(Image32Test, FailedAllocReportsSizeAndMemoryAndEmptiesHeader) {
  Owned32 img;
  img->MarginTop = 7;
  // A side product far beyond any machine: refused, never a crash.
  EXPECT_FALSE(TImage32::Alloc(*img, 2000000000, 2000000000));
  EXPECT_EQ(img->Data, nullptr);
  EXPECT_EQ(img->Width, 0);
  EXPECT_EQ(img->Height, 0);
  EXPECT_EQ(img->Size, 0);
  // The failure clears the block, the sides and the size, but leaves the margins as they were.
  EXPECT_EQ(img->MarginTop, 7);
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 1u);
  // rfind with position 0 tests for a prefix. The memory figure in the middle varies from run to
  // run, so only the start and the end of the text are fixed.
  EXPECT_EQ(texts[0].rfind("Exception in TImage32.Alloc, size=4000000000000000000 width=2000000000 "
                           "height=2000000000\nMemory usage: ",
                           0),
            0u)
      << texts[0];
  EXPECT_EQ(texts[0].substr(texts[0].size() - 4), " Mb ");
  EXPECT_EQ(FSink->Requests()[0].Caption, "Message");
}

TEST_F(Image32Test, LargerThanTwoGigabytesIsAddressedWith64BitSizes) {
  // 40000 x 20000 pixels = 3.2 GB: the count and byte size overflow 32 bits.
  vantorel::detail::SetImageBlockLimit(int64_t{1} << 20);
  Owned32 img;
  // The lowered limit makes this fail on any machine without 3.2 GB being claimed. The report must
  // give the full pixel count, 40000 * 20000 = 800000000.
  EXPECT_FALSE(TImage32::Alloc(*img, 40000, 20000));
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_NE(Texts()[0].find("size=800000000 "), std::string::npos) << Texts()[0];
}

TEST_F(Image32Test, ReallocKeepsSameShapeAndEmptiesOnZero) {
  Owned32 img;
  ASSERT_TRUE(TImage32::Alloc(*img, 3, 3));
  FillIndex(*img);
  uint32_t* block = img->Data;
  // Unlike Alloc, Realloc to the same shape keeps block and pixels without a message.
  TImage32::Realloc(*img, 3, 3);
  EXPECT_EQ(img->Data, block);
  EXPECT_EQ(img->Data[8], 0x08000008u);
  // Asking for 0 x 0 is the silent way to give up the block.
  TImage32::Realloc(*img, 0, 0);
  EXPECT_EQ(img->Data, nullptr);
  EXPECT_EQ(img->Size, 0);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(Image32Test, CopyComparesPixelCountsOnly) {
  Owned32 a, b;
  ASSERT_TRUE(TImage32::Alloc(*a, 2, 3));
  ASSERT_TRUE(TImage32::Alloc(*b, 3, 2));
  FillIndex(*a);
  // 2 x 3 goes into 3 x 2 as one run of six pixels and the destination keeps its own sides. SameAs
  // ignores the shape in the same way, so it returns true here.
  TImage32::Copy(*b, *a);
  EXPECT_EQ(b->Width, 3);
  EXPECT_EQ(b->Height, 2);
  EXPECT_TRUE(TImage32::SameAs(*a, *b));
  EXPECT_TRUE(Texts().empty());
}

TEST_F(Image32Test, CopyFailuresReportAsTheirKindSays) {
  Owned32 src, small, none;
  ASSERT_TRUE(TImage32::Alloc(*src, 2, 2));
  ASSERT_TRUE(TImage32::Alloc(*small, 1, 1));
  TImage32::Copy(*small, *none);  // empty source: silent
  EXPECT_TRUE(Texts().empty());
  // A destination without a block is reported as such and is not given one, and only a destination
  // that has a block gets as far as the size check.
  TImage32::Copy(*none, *src);
  TImage32::Copy(*small, *src);
  const auto requests = FSink->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Kind, TMessageBoxKind::Error);
  EXPECT_EQ(requests[0].Caption, "Error");
  EXPECT_EQ(requests[0].Text, "TImage32.Copy - Destination is nil");
  EXPECT_EQ(requests[1].Text, "TImage32.Copy - Size mismatch");
}

TEST_F(Image32Test, SameAsNeedsABlockInTheSecondImage) {
  Owned32 a, b;
  // Two empty images do not count as equal.
  EXPECT_FALSE(TImage32::SameAs(*a, *b));
  ASSERT_TRUE(TImage32::Alloc(*a, 2, 2));
  ASSERT_TRUE(TImage32::Alloc(*b, 2, 2));
  TImage32::Fill(*a, 0x123456);
  TImage32::Fill(*b, 0x123456);
  EXPECT_TRUE(TImage32::SameAs(*a, *b));
  // Flips a single bit of the last pixel, so the comparison must reach the end and be exact.
  b->Data[3] ^= 1;
  EXPECT_FALSE(TImage32::SameAs(*a, *b));
}

TEST_F(Image32Test, FillSwapsRedAndBlueAndKeepsTopByte) {
  Owned32 img;
  ASSERT_TRUE(TImage32::Alloc(*img, 2, 1));
  TImage32::Fill(*img, 0x80112233u);  // TColor: R 0x33, G 0x22, B 0x11
  EXPECT_EQ(img->Data[0], 0x80332211u);
  EXPECT_EQ(img->Data[1], 0x80332211u);
}

TEST_F(Image32Test, AlphaRectIsClippedAndInclusive) {
  Owned32 img;
  ASSERT_TRUE(TImage32::Alloc(*img, 4, 3));
  TImage32::Fill(*img, 0x00FFFFFF);
  // The arguments are left, top, right and bottom. The rectangle is cut to columns 0 to 1 and rows
  // 1 to 2, with the right and bottom edges included.
  TImage32::SetAlphaRect(*img, -5, 1, 1, 99, 0x7F);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(img->Data[y * 4 + x] >> 24, (x <= 1 && y >= 1) ? 0x7Fu : 0u) << x << "," << y;
  TImage32::SetAlpha(*img, 0xFF);
  EXPECT_EQ(img->Data[0], 0xFFFFFFFFu);
}

TEST_F(Image32Test, GetPixelClampsCoordinates) {
  Owned32 img;
  // Without a block there is nothing to clamp to, and the result is 0.
  EXPECT_EQ(TImage32::GetPixel(*img, 0, 0), 0u);
  ASSERT_TRUE(TImage32::Alloc(*img, 10, 10));
  FillIndex(*img);
  // (-4, 1000) is moved to (0, 9), which is index 90.
  EXPECT_EQ(TImage32::GetPixel(*img, -4, 1000), img->Data[90]);
  EXPECT_EQ(TImage32::GetPixel(*img, 3, 2), img->Data[23]);
}

TEST_F(Image32Test, AverageAroundCountsOnlySelectedPixels) {
  Owned32 img;
  ASSERT_TRUE(TImage32::Alloc(*img, 3, 3));
  TImage32::Fill(*img, 0x80000000u);  // alpha exactly 128: not counted
  EXPECT_EQ(TImage32::AverageAround(*img, 1, 1, 1), 0u);
  img->Data[0] = 0xFF102030u;
  img->Data[8] = 0x81203041u;
  // Radius 5 is cut to the 3 x 3 image, and only the two pixels with alpha above 128 count. Each
  // byte is averaged and rounded down: (0xFF + 0x81) div 2 = 0xC0 and (0x30 + 0x41) div 2 = 0x38.
  EXPECT_EQ(TImage32::AverageAround(*img, 1, 1, 5), 0xC0182838u);
  // A window of radius 0 at the corner sees only that pixel.
  EXPECT_EQ(TImage32::AverageAround(*img, 0, 0, -3), 0xFF102030u);
}

TEST_F(Image32Test, FillNoiseKeepsAlphaAndStaysInAmplitude) {
  Owned32 img;
  ASSERT_TRUE(TImage32::Alloc(*img, 64, 64));
  TImage32::Fill(*img, 0x5A000000u);
  TImage32::FillNoise(*img, 3);
  // With 64 * 64 * 3 = 12288 random bytes, a generator that can return the full amplitude will
  // practically always show it, while one that stops short never does.
  bool sawThree = false;
  for (int64_t i = 0; i < img->Size; ++i) {
    const uint32_t c = img->Data[i];
    EXPECT_EQ(c >> 24, 0x5Au);
    for (int k = 0; k < 24; k += 8) {
      EXPECT_LE((c >> k) & 0xFF, 3u);
      sawThree |= ((c >> k) & 0xFF) == 3u;
    }
  }
  EXPECT_TRUE(sawThree) << "Random(Amplitude + 1) reaches Amplitude";
}

TEST_F(Image32Test, ClearZeroesPixelsAndMargins) {
  Owned32 img;
  ASSERT_TRUE(TImage32::Alloc(*img, 2, 2));
  TImage32::Fill(*img, 0xFFFFFFFF);
  img->MarginLeft = img->MarginRight = img->MarginTop = img->MarginBottom = 3;
  // The block stays allocated; only its contents and the four margins go to 0.
  TImage32::Clear(*img);
  EXPECT_EQ(img->Data[3], 0u);
  EXPECT_EQ(img->MarginLeft + img->MarginRight + img->MarginTop + img->MarginBottom, 0);
}

TEST_F(Image32Test, AliasRowsPointsIntoTheSourceAndOwnsNothing) {
  Owned32 img;
  ASSERT_TRUE(TImage32::Alloc(*img, 10, 6));
  // A bare TImage32 and not an owning holder, since the view borrows the block of img.
  TImage32 view;
  TImage32::AliasRows(view, *img, 3, 2);
  EXPECT_EQ(view.Data, img->Data + 30);
  EXPECT_EQ(view.Width, 10);
  EXPECT_EQ(view.Height, 2);
  EXPECT_EQ(view.Size, 20);
  // Init only empties the header. The block still belongs to img, whose holder frees it.
  TImage32::Init(view);
  EXPECT_EQ(view.Data, nullptr);
}

TEST_F(Image32Test, ShowOnlyReportsThatItIsDisabled) {
  Owned32 img;
  TImage32::Show(*img);
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_NE(Texts()[0].find("Function TImage32.Show is temporary disabled"), std::string::npos);
}

// ------------------------------------------------------------- bitmaps

TEST_F(Image32Test, CopyFromBitmapFormats) {
  // Grey and 24-bit rows carry no alpha and get 0xFF, while 32-bit rows keep their own. Bytes are
  // stored blue first, so 1, 2, 3 becomes 0xFF030201.
  struct Case {
    TPixelFormat Format;
    std::vector<uint8_t> Row;  // two pixels
    uint32_t First, Second;
  } cases[] = {
      {pf8bit, {0x40, 0xC0}, 0xFF404040u, 0xFFC0C0C0u},
      {pf24bit, {1, 2, 3, 4, 5, 6}, 0xFF030201u, 0xFF060504u},
      {pf32bit, {1, 2, 3, 4, 5, 6, 7, 8}, 0x04030201u, 0x08070605u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Format));
    TBitmap bmp(2, 2, c.Format);
    // The palette does not matter: the index is read as grey.
    bmp.SetPaletteEntry(0x40, 0xFF00FF00u);
    for (int y = 0; y < 2; ++y) std::copy(c.Row.begin(), c.Row.end(), bmp.ScanLine(y));
    Owned32 img;
    TImage32::CopyFrom(*img, bmp);
    ASSERT_EQ(img->Width, 2);
    ASSERT_EQ(img->Height, 2);
    // Indexes 2 and 3 are the second row, which also proves the step from one scan line to the
    // next.
    EXPECT_EQ(img->Data[2], c.First);
    EXPECT_EQ(img->Data[3], c.Second);
  }
  EXPECT_TRUE(Texts().empty());
}

TEST_F(Image32Test, CopyFromUnsupportedFormatReportsAndEmptyBitmapDoesNothing) {
  Owned32 img;
  TBitmap empty;
  TImage32::CopyFrom(*img, empty);
  EXPECT_EQ(img->Data, nullptr);
  TBitmap bmp(3, 2, pf16bit);
  // The image gets its size and block before the format is refused, so it is not empty after the
  // report.
  TImage32::CopyFrom(*img, bmp);
  EXPECT_EQ(img->Width, 3);
  EXPECT_NE(img->Data, nullptr);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"TImage32.CopyFrom - Unsupported bit depth"}));
}

TEST_F(Image32Test, CopyFromDeviceBitmapSwitchesItTo32Bit) {
  TBitmap bmp(1, 1, pfDevice);
  Owned32 img;
  // The source bitmap itself is changed: a device format is turned into 32 bits before its rows
  // are read.
  TImage32::CopyFrom(*img, bmp);
  EXPECT_EQ(bmp.PixelFormat(), pf32bit);
  EXPECT_NE(img->Data, nullptr);
}

TEST_F(Image32Test, CopyToResizesBitmapAndDropsAlphaOnlyAt24Bit) {
  Owned32 img;
  ASSERT_TRUE(TImage32::Alloc(*img, 3, 2));
  for (int64_t i = 0; i < img->Size; ++i) img->Data[i] = 0x80102030u + static_cast<uint32_t>(i);
  // The wrong size is deliberate: CopyTo has to bring the bitmap to 3 x 2 and keep its format.
  TBitmap b24(7, 7, pf24bit);
  TImage32::CopyTo(*img, b24);
  ASSERT_EQ(b24.Width(), 3);
  ASSERT_EQ(b24.Height(), 2);
  const uint8_t* row = b24.ScanLine(1);
  // At 24 bits pixel 2 starts at byte 2 * 3 = 6 and its alpha is not stored.
  EXPECT_EQ(row[6], 0x35);  // pixel (2, 1) = index 5: B byte 0x30 + 5
  EXPECT_EQ(row[7], 0x20);
  EXPECT_EQ(row[8], 0x10);
  TBitmap b32(3, 2, pf32bit);
  TImage32::CopyTo(*img, b32);
  uint32_t px;
  // At 32 bits the same pixel starts at byte 8. memcpy reads it without relying on alignment.
  std::memcpy(&px, b32.ScanLine(1) + 8, 4);
  EXPECT_EQ(px, 0x80102035u);
  EXPECT_EQ(b32.Image().pixel(2, 1), 0x80102035u) << "Qt sees the same ARGB value";
  TBitmap b8(3, 2, pf8bit);
  TImage32::CopyTo(*img, b8);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"TImage32.CopyTo - wrong PixelFormat"}));
}

TEST_F(Image32Test, BitmapRoundTripKeepsPixelsOfOddWidths) {
  // At three bytes a pixel these rows take 3, 6, 15 and 99 bytes, none a multiple of 4, so a copy
  // that ignored row padding would shift the later rows.
  for (int w : {1, 2, 5, 33}) {
    Owned32 img, back;
    ASSERT_TRUE(TImage32::Alloc(*img, w, 3));
    FillIndex(*img);
    // The trip through 24 bits loses the alpha and comes back with 0xFF, so the original needs the
    // same alpha to compare equal.
    TImage32::SetAlpha(*img, 0xFF);
    TBitmap bmp(1, 1, pf24bit);
    TImage32::CopyTo(*img, bmp);
    TImage32::CopyFrom(*back, bmp);
    EXPECT_TRUE(TImage32::SameAs(*img, *back)) << "width " << w;
  }
}

// ------------------------------------------------------------- geometry

TEST_F(Image32Test, QuarterTurnsAndFlipsMovePixelsWhereExpected) {
  Owned32 img;
  ASSERT_TRUE(TImage32::Alloc(*img, 3, 2));
  FillIndex(*img);                    // value = index
  const uint32_t p10 = img->Data[1];  // (1, 0)
  // (1, 0) moves to (2 - 1 - 0, 1), which is index 1 * 2 + 1 = 3.
  TImage32::RotateCW(*img);
  ASSERT_EQ(img->Width, 2);
  ASSERT_EQ(img->Height, 3);
  // Clockwise: (x, y) -> (NewWidth - 1 - y, x).
  EXPECT_EQ(img->Data[1 * 2 + 1], p10);
  TImage32::RotateCCW(*img);
  EXPECT_EQ(img->Width, 3);
  EXPECT_EQ(img->Data[1], p10);
  // Pixel 0 moves from column 0 to column 2, and the vertical flip then takes it to the second
  // row, index 3 + 2 = 5.
  TImage32::FlipHorizontal(*img);
  EXPECT_EQ(img->Data[1], p10) << "the middle column stays";
  EXPECT_EQ(img->Data[2] & 0xFFFF, 0u);
  TImage32::FlipVertical(*img);
  EXPECT_EQ(img->Data[5] & 0xFFFF, 0u);
}

TEST_F(Image32Test, HalfSizeAveragesBytesAndDropsOddEdges) {
  Owned32 img;
  ASSERT_TRUE(TImage32::Alloc(*img, 5, 3));
  TImage32::Fill(*img, 0);
  img->Data[0] = 0x04040404u;
  img->Data[1] = 0x08080808u;
  img->Data[5] = 0x0C0C0C0Cu;
  img->Data[6] = 0x10101010u;
  // The two white pixels are markers: if the odd column or row were averaged in, the results below
  // would change.
  img->Data[4] = 0xFFFFFFFFu;   // column 4: dropped
  img->Data[10] = 0xFFFFFFFFu;  // row 2: dropped
  TImage32::HalfSize(*img);
  ASSERT_EQ(img->Width, 2);
  ASSERT_EQ(img->Height, 1);
  // (4 + 8 + 12 + 16) div 4 = 10 = 0x0A in each byte, alpha included.
  EXPECT_EQ(img->Data[0], 0x0A0A0A0Au);
  EXPECT_EQ(img->Data[1], 0u);
}

TEST_F(Image32Test, RotateThatCannotAllocateKeepsThePicture) {
  Owned32 img;
  ASSERT_TRUE(TImage32::Alloc(*img, 64, 32));
  FillIndex(*img);
  // Set only after the picture exists, because its 64 * 32 = 2048 pixels already exceed the limit.
  // The turn needs a second block of that size, and when it is refused the old block and sides
  // must still be in place.
  vantorel::detail::SetImageBlockLimit(1024);
  TImage32::RotateCW(*img);
  EXPECT_EQ(img->Width, 64);
  ASSERT_NE(img->Data, nullptr);
  EXPECT_EQ(img->Data[100], 0x64000064u);
  EXPECT_EQ(Texts().size(), 1u);
}

}  // namespace
