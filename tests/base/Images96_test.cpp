/*
 * Checks the TImage96 routines pixel by pixel: allocation, clearing, adding alpha at an offset,
 * alpha transforms and copying to a TBitmap. Tests build small images in Owned96 holders and
 * address Data row by row as y * width + x, with Size counting pixels. Texts() returns what the
 * routines reported, so failed allocations are checked by their wording.
 */
#include "base/Images96.h"

#include <gtest/gtest.h>

#include "ImagesTestSupport.h"
#include "platform/TBitmap.h"

using vantorel::test::ImageTest;
using vantorel::test::Owned96;

namespace {

class Image96Test : public ImageTest {};

TEST_F(Image96Test, AllocOfEmptyShapeReportsAndTakesNothing) {
  // For -2 x -3 the plain product is 6, so this case fails if Alloc only multiplies the sides and
  // tests the sign of the result.
  struct Case {
    int32_t W, H;
    const char* Text;
  } cases[] = {{0, 128, "TImage96.Alloc error: size=0"},
               {-2, -3, "TImage96.Alloc error: size=0"},
               {5, -1, "TImage96.Alloc error: size=0"}};
  for (const Case& c : cases) {
    FSink->Clear();
    Owned96 img;
    EXPECT_FALSE(TImage96::Alloc(img.I, c.W, c.H));
    EXPECT_EQ(img.I.Data, nullptr);
    EXPECT_EQ(img.I.Size, 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{c.Text}) << c.W << "x" << c.H;
  }
}

TEST_F(Image96Test, FailedAllocReportsShapeAndEmptiesHeader) {
  // Lowered before Alloc so that a shape with a positive size, 100 * 10 = 1000 pixels, still
  // fails; the header must then read as empty and not keep the requested shape.
  vantorel::detail::SetImageBlockLimit(1000);
  Owned96 img;
  EXPECT_FALSE(TImage96::Alloc(img.I, 100, 10));
  EXPECT_EQ(img.I.Data, nullptr);
  EXPECT_EQ(img.I.Width, 0);
  EXPECT_EQ(img.I.Height, 0);
  EXPECT_EQ(img.I.Size, 0);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Exception in TImage96.Alloc, size=1000 width=100 height=10"});
}

TEST_F(Image96Test, ClearZeroesEveryByteAndMargins) {
  Owned96 img(3, 2);
  ASSERT_NE(img.I.Data, nullptr);
  for (int64_t i = 0; i < img.I.Size; ++i) img.I.Data[i] = TRGBAPixel96{1, 2, 3, 4, 0xDEADBEEF};
  img.I.MarginLeft = img.I.MarginBottom = 7;
  TImage96::Clear(img.I);
  for (int64_t i = 0; i < img.I.Size; ++i) {
    // The four 16-bit channels are added as int, so the sum cannot wrap and is 0 only when each
    // channel is 0.
    EXPECT_EQ(img.I.Data[i].R + img.I.Data[i].G + img.I.Data[i].B + img.I.Data[i].A, 0);
    EXPECT_EQ(img.I.Data[i].Extra, 0u);
  }
  EXPECT_EQ(img.I.MarginLeft, 0);
  EXPECT_EQ(img.I.MarginBottom, 0);
}

TEST_F(Image96Test, AddAlphaAtSaturatesAndPlacesAtOffset) {
  Owned96 dest(4, 3), src(2, 2);
  TImage96::Clear(dest.I);
  TImage96::Clear(src.I);
  dest.I.Data[1 * 4 + 2].A = 30000;  // under src (0, 0) placed at (2, 1)
  src.I.Data[0].A = 40000;
  src.I.Data[3].A = 7;  // lands on (3, 2)
  TImage96::AddAlphaAt(dest.I, 2, 1, src.I);
  // 30000 + 40000 = 70000 is held at 65535; plain 16-bit addition would wrap to 4464.
  EXPECT_EQ(dest.I.Data[1 * 4 + 2].A, 65535);
  EXPECT_EQ(dest.I.Data[2 * 4 + 3].A, 7);
  EXPECT_EQ(dest.I.Data[0].A, 0);
  EXPECT_EQ(dest.I.Data[1 * 4 + 2].R, 0) << "only alpha changes";
}

TEST_F(Image96Test, AddAlphaAtOutsideDestinationTouchesOnlyTheOverlap) {
  Owned96 dest(3, 3), src(3, 3);
  TImage96::Clear(dest.I);
  for (int64_t i = 0; i < src.I.Size; ++i) src.I.Data[i] = TRGBAPixel96{0, 0, 0, 1, 0};
  TImage96::AddAlphaAt(dest.I, 2, -2, src.I);
  // Only src (0, 2) overlaps, at dest (2, 0).
  int64_t total = 0;
  for (int64_t i = 0; i < dest.I.Size; ++i) total += dest.I.Data[i].A;
  EXPECT_EQ(total, 1);
  EXPECT_EQ(dest.I.Data[2].A, 1);
}

TEST_F(Image96Test, AlphaOperations) {
  Owned96 img(6, 1);
  const uint16_t alphas[6] = {65535, 4, 0, 1, 40000, 100};
  for (int i = 0; i < 6; ++i) img.I.Data[i] = TRGBAPixel96{65535, 1000, 2, alphas[i], 0x12345678};

  Owned96 grey(6, 1);
  for (int i = 0; i < 6; ++i) grey.I.Data[i] = img.I.Data[i];
  TImage96::AlphaToGrey(grey.I);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(grey.I.Data[i].R, alphas[i]);
    EXPECT_EQ(grey.I.Data[i].B, alphas[i]);
    EXPECT_EQ(grey.I.Data[i].Extra, 0x12345678u);
  }

  Owned96 pre(6, 1);
  for (int i = 0; i < 6; ++i) pre.I.Data[i] = img.I.Data[i];
  TImage96::PremultiplyAlpha(pre.I, 2);
  // Alpha 40000 with K 2: weight 65535, colours scaled by 65535 / 65536.
  EXPECT_EQ(pre.I.Data[4].R, 65534);
  // The product is shifted down, not rounded: 1000 * 65535 >> 16 = 999 and 2 * 65535 >> 16 = 1.
  EXPECT_EQ(pre.I.Data[4].G, 999);
  EXPECT_EQ(pre.I.Data[4].B, 1);
  EXPECT_EQ(pre.I.Data[4].A, 40000);
  // Alpha 100: weight 200.
  EXPECT_EQ(pre.I.Data[5].R, (200 * 65535) >> 16);
  EXPECT_EQ(pre.I.Data[2].R, 0);
  // Runs on the already scaled image, where pixel 0 still has R 65534, so a 0 afterwards comes
  // from this call.
  TImage96::PremultiplyAlpha(pre.I, -3);
  EXPECT_EQ(pre.I.Data[0].R, 0) << "a negative K weighs 0";

  TImage96::AlphaSqrt(img.I);
  // These values fit sqrt(alpha) * 255.9 rounded to nearest: 40000 gives 200 * 255.9 = 51180, and
  // 4 gives 511.8, so 512.
  const uint16_t expected[6] = {65510, 512, 0, 256, 51180, 2559};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(img.I.Data[i].A, expected[i]) << alphas[i];
  EXPECT_EQ(img.I.Data[0].R, 65535);
}

TEST_F(Image96Test, CopyToBitmapTakesHighBytes) {
  Owned96 img(2, 2);
  for (int i = 0; i < 4; ++i) img.I.Data[i] = TRGBAPixel96{uint16_t(0x1100 * (i + 1)), 0x2233, 0x44FF, 0x8001, 0};
  // Starts at 1 x 1 so that the 2 x 2 result proves CopyToBitmap resizes its target.
  TBitmap b24(1, 1, pf24bit);
  TImage96::CopyToBitmap(img.I, b24);
  ASSERT_EQ(b24.Width(), 2);
  ASSERT_EQ(b24.Height(), 2);
  // Row 1 holds pixels 2 and 3, stored as blue, green, red; B 0x44FF becomes 0x44, so the low byte
  // is dropped without rounding.
  const uint8_t* row = b24.ScanLine(1);
  EXPECT_EQ(row[0], 0x44);
  EXPECT_EQ(row[1], 0x22);
  EXPECT_EQ(row[2], 0x33);  // pixel 2: R 0x3300
  EXPECT_EQ(row[5], 0x44);  // pixel 3: R 0x4400

  TBitmap b32(1, 1, pf32bit);
  TImage96::CopyToBitmap(img.I, b32);
  const uint8_t* p = b32.ScanLine(0);
  EXPECT_EQ(p[0], 0x44);
  EXPECT_EQ(p[1], 0x22);
  EXPECT_EQ(p[2], 0x11);
  EXPECT_EQ(p[3], 0x80);

  TBitmap b8(1, 1, pf8bit);
  b8.ScanLine(0)[0] = 9;
  TImage96::CopyToBitmap(img.I, b8);
  EXPECT_EQ(b8.ScanLine(0)[0], 9) << "other formats are only resized";
  EXPECT_TRUE(Texts().empty());
}

}  // namespace
