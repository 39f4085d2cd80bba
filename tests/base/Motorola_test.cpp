#include "base/Motorola.h"

#include <gtest/gtest.h>

#include "base/LumaModes.h"

namespace {

TEST(MotorolaTest, ByteSwaps) {
  EXPECT_EQ(Swap32(0x11223344u), 0x44332211u);
  EXPECT_EQ(Swap32(Swap32(0xDEADBEEFu)), 0xDEADBEEFu);
  EXPECT_EQ(Swap16(0x1234u), 0x3412u);
  EXPECT_EQ(Swap16(0xABCD1234u), 0xABCD3412u);  // the upper half stays
  EXPECT_EQ(Swap16b(0xABCD1234u), 0xABCD3412u);
  uint16_t a = 1, b = 2;
  SwapWord(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  int32_t x = -5, y = 7;
  SwapInt(x, y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, -5);
}

TEST(LumaModesTest, BrightnessRatio) {
  EXPECT_EQ(LumaModeCalcBrightness(50, 100), 0.0f);  // vanishing divisor
  EXPECT_EQ(LumaModeCalcBrightness(0, 0), 0.0f);
  EXPECT_EQ(LumaModeCalcBrightness(60, 0), 0.0f);
  EXPECT_FLOAT_EQ(LumaModeCalcBrightness(60, 50), 10.0f / 37.5f);
  // Below the reference: s = 50 - 50^3/10000 = 37.5.
  EXPECT_FLOAT_EQ(LumaModeCalcBrightness(40, 50), -10.0f / 37.5f);
  EXPECT_FLOAT_EQ(LumaModeCalcBrightness(50, 50), 0.0f);
}

}  // namespace
