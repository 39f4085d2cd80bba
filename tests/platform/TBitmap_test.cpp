#include "platform/TBitmap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TBitmap, FreshBitmapIsEmptyDeviceFormat) {
  TBitmap bmp;
  EXPECT_EQ(bmp.Width(), 0);
  EXPECT_EQ(bmp.Height(), 0);
  EXPECT_EQ(bmp.PixelFormat(), pfDevice);
  EXPECT_EQ(bmp.ScanLine(0), nullptr);
  EXPECT_TRUE(bmp.Image().isNull());
}

TEST(TBitmap, ScanLineLayoutPerFormat) {
  struct Case {
    TPixelFormat Format;
    int64_t MinBytesPerLine;  // for 5 pixels
  } cases[] = {{pf8bit, 5}, {pf24bit, 15}, {pf32bit, 20}, {pfDevice, 20}, {pf16bit, 10}};
  for (const Case& c : cases) {
    TBitmap bmp(5, 3, c.Format);
    EXPECT_EQ(bmp.PixelFormat(), c.Format);
    EXPECT_GE(bmp.BytesPerLine(), c.MinBytesPerLine);
    ASSERT_NE(bmp.ScanLine(2), nullptr);
    EXPECT_EQ(bmp.ScanLine(3), nullptr);
    EXPECT_EQ(bmp.ScanLine(-1), nullptr);
    EXPECT_EQ(bmp.ScanLine(1) - bmp.ScanLine(0), bmp.BytesPerLine());
  }
}

TEST(TBitmap, BytesMatchWhatQtPaints) {
  TBitmap b24(2, 1, pf24bit);
  uint8_t* p = b24.ScanLine(0);
  p[0] = 0x11;  // B
  p[1] = 0x22;  // G
  p[2] = 0x33;  // R
  EXPECT_EQ(b24.Image().pixel(0, 0), 0xFF332211u);
  TBitmap b32(1, 1, pf32bit);
  const uint32_t px = 0x80332211u;
  std::memcpy(b32.ScanLine(0), &px, 4);
  EXPECT_EQ(b32.Image().pixel(0, 0), 0x80332211u);
  TBitmap b8(1, 1, pf8bit);
  b8.ScanLine(0)[0] = 0x40;
  EXPECT_EQ(b8.Image().pixel(0, 0), 0xFF404040u) << "grey ramp palette by default";
  b8.SetPaletteEntry(0x40, 0xFF00FF00u);
  EXPECT_EQ(b8.Image().pixel(0, 0), 0xFF00FF00u);
}

TEST(TBitmap, ResizeKeepsTopLeftPixels) {
  TBitmap bmp(3, 2, pf32bit);
  const uint32_t px = 0xFF010203u;
  std::memcpy(bmp.ScanLine(1) + 4, &px, 4);  // pixel (1, 1)
  bmp.SetWidth(5);
  bmp.SetHeight(4);
  EXPECT_EQ(bmp.Width(), 5);
  EXPECT_EQ(bmp.Height(), 4);
  uint32_t back = 0;
  std::memcpy(&back, bmp.ScanLine(1) + 4, 4);
  EXPECT_EQ(back, px);
  std::memcpy(&back, bmp.ScanLine(3) + 16, 4);
  EXPECT_EQ(back, 0u);
  bmp.SetSize(0, 4);
  EXPECT_EQ(bmp.ScanLine(0), nullptr);
  EXPECT_EQ(bmp.Height(), 4);
}

TEST(TBitmap, FormatChangeConvertsPixels) {
  TBitmap bmp(1, 1, pfDevice);
  const uint32_t px = 0xFF102030u;
  std::memcpy(bmp.ScanLine(0), &px, 4);
  ASSERT_TRUE(bmp.SetPixelFormat(pf24bit));
  EXPECT_EQ(bmp.ScanLine(0)[0], 0x30);
  EXPECT_EQ(bmp.ScanLine(0)[2], 0x10);
  EXPECT_FALSE(bmp.SetPixelFormat(pf4bit));
  EXPECT_FALSE(bmp.SetPixelFormat(pfCustom));
  EXPECT_EQ(bmp.PixelFormat(), pf24bit);
}

}  // namespace
