/*
 * Tests the views that replace a picture by one of its channels, its luma, its extreme levels, its
 * largest channel or a zone palette. Most tests pass a list of pixels through View, which builds a
 * one-row image, applies a mode and returns the result. The mode numbers are first tied to the
 * routines they call, then the arithmetic of the views is checked on chosen pixels. Two last tests
 * cover margins and a destination smaller than the source.
 */
#include "base/Images_ViewChannels.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ImagesTestSupport.h"
#include "base/ImagesClipWarning.h"

using vantorel::test::ImageTest;
using vantorel::test::Owned32;

namespace {

// Each argument must be at most 255, or it would spill into the channel above.
uint32_t Px(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

class ViewChannelsTest : public ImageTest {
protected:
  // One pixel per value: the view applied to a one-row image of them.
  std::vector<uint32_t> View(const std::vector<uint32_t>& pixels, uint8_t mode) {
    Owned32 img;
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(TImage32::Alloc(*img, static_cast<int32_t>(pixels.size()), 1));
    for (size_t i = 0; i < pixels.size(); ++i) img->Data[i] = pixels[i];
    ViewChannelsProcess(*img, mode);
    return std::vector<uint32_t>(img->Data, img->Data + img->Size);
  }
};

// The alphas differ, so a view that changes alpha shows up, and the third to fifth colours include
// 15, 16, 239 and 240, the edges used by the blacks and whites view.
const std::vector<uint32_t> kSample = {Px(0x7F, 160, 0, 255), Px(0xFF, 255, 255, 255), Px(0x00, 0, 0, 0),
                                       Px(0x40, 15, 16, 239), Px(0xC0, 240, 128, 1)};

TEST_F(ViewChannelsTest, ModesWithoutAViewLeaveThePicture) {
  for (int mode : {0, 10, 200}) EXPECT_EQ(View(kSample, static_cast<uint8_t>(mode)), kSample) << mode;
}

TEST_F(ViewChannelsTest, ModesCallTheirRoutines) {
  using Routine = void (*)(const TImage32&, TImage32&);
  // Binds the channel number, so that modes 2 to 5, which share one routine with channels 1 to 4,
  // fit the same table.
  auto single = [](int ch) { return [ch](const TImage32& s, TImage32& d) { ProcessImage32SingleChannel(s, d, ch); }; };
  const std::vector<std::pair<uint8_t, std::function<void(const TImage32&, TImage32&)>>> table = {
      {1, Routine(ProcessImage32ClipWarning)},
      {2, single(1)},
      {3, single(2)},
      {4, single(3)},
      {5, single(4)},
      {6, Routine(ProcessImage32Luma)},
      {7, Routine(ProcessImage32BlacksWhites)},
      {8, Routine(ProcessImage32MaxChannel)},
      {9, Routine(ProcessImage32ZonePalette)}};
  for (const auto& [mode, routine] : table) {
    Owned32 src, dest;
    ASSERT_TRUE(TImage32::Alloc(*src, 5, 1));
    ASSERT_TRUE(TImage32::Alloc(*dest, 5, 1));
    for (int i = 0; i < 5; ++i) src->Data[i] = kSample[i];
    routine(*src, *dest);
    EXPECT_EQ(View(kSample, mode), std::vector<uint32_t>(dest->Data, dest->Data + 5)) << int(mode);
    // Equality with the routine alone would not show that the mode changes anything, so the result
    // must also differ from the input.
    EXPECT_NE(View(kSample, mode), kSample) << int(mode);
  }
}

TEST_F(ViewChannelsTest, SingleChannelShowsAFaintTint) {
  // Red view of (160, 0, 255): B = G = 160 - 10 = 150.
  EXPECT_EQ(View({Px(0x7F, 160, 0, 255)}, 2), std::vector<uint32_t>{Px(0x7F, 160, 150, 150)});
  // The other two channels get v - v div 16: 32 gives 30, and 255 in the next check gives 240.
  EXPECT_EQ(View({Px(0x7F, 160, 32, 255)}, 3), std::vector<uint32_t>{Px(0x7F, 30, 32, 30)});
  EXPECT_EQ(View({Px(0x7F, 160, 32, 255)}, 4), std::vector<uint32_t>{Px(0x7F, 240, 240, 255)});
  // The alpha view is a plain grey without a tint and keeps the alpha itself.
  EXPECT_EQ(View({Px(0x7F, 160, 32, 255)}, 5), std::vector<uint32_t>{Px(0x7F, 0x7F, 0x7F, 0x7F)});
}

TEST_F(ViewChannelsTest, LumaBlacksWhitesAndMaxChannel) {
  // (R 241 + G 691 + B 68) div 1000.
  EXPECT_EQ(View({Px(0x33, 100, 200, 50)}, 6), std::vector<uint32_t>{Px(0x33, 165, 165, 165)});
  // The weights add up to 1000, so white stays exactly 255.
  EXPECT_EQ(View({Px(0x33, 255, 255, 255)}, 6), std::vector<uint32_t>{Px(0x33, 255, 255, 255)});
  // Each channel is treated by itself. Up to 15 the level is multiplied by 8, from 16 to 239 it is
  // 128, and from 240 it is 255 - (255 - v) * 8, so 240 gives 135.
  const struct {
    uint32_t In, Out;
  } levels[] = {{0, 0}, {15, 120}, {16, 128}, {100, 128}, {239, 128}, {240, 135}, {255, 255}};
  for (const auto& l : levels)
    EXPECT_EQ(View({Px(0x44, l.In, l.In, 0)}, 7), std::vector<uint32_t>{Px(0x44, l.Out, l.Out, 0)}) << l.In;
  // The largest colour goes into all four bytes, replacing the alpha as well.
  EXPECT_EQ(View({Px(0x01, 10, 200, 30)}, 8), std::vector<uint32_t>{Px(200, 200, 200, 200)});
}

TEST_F(ViewChannelsTest, ZonePaletteRunsAndLevels) {
  // The runs follow each other without a gap from 0 to 255, so the loop checks the whole palette.
  const struct {
    int First, Last;
    uint32_t Colour;
  } runs[] = {{0, 23, 0x321430},    {24, 49, 0x00436A},   {50, 75, 0x065B7A},   {76, 101, 0x6B6B6B},
              {102, 127, 0x569C2A}, {128, 153, 0x8C8C8C}, {154, 179, 0xF27468}, {180, 205, 0xCBCBCB},
              {206, 231, 0xFFF616}, {232, 255, 0xFF0000}};
  for (const auto& run : runs)
    for (int level = run.First; level <= run.Last; ++level) ASSERT_EQ(ZonePalette[level], run.Colour) << level;
  // The weights 76, 150 and 30 add up to 256, so a grey of 128 keeps its level. The top byte
  // becomes 0xFF whatever the source alpha was.
  EXPECT_EQ(View({Px(0x00, 128, 128, 128)}, 9), std::vector<uint32_t>{0xFF8C8C8Cu});
  // (255 * 76 + 0 + 0) >> 8 = 75; (0 + 255 * 150 + 255 * 30) >> 8 = 179.
  EXPECT_EQ(View({Px(0x00, 255, 0, 0), Px(0x00, 0, 255, 255)}, 9), (std::vector<uint32_t>{0xFF065B7Au, 0xFFF27468u}));
}

TEST_F(ViewChannelsTest, ZonePaletteKeepsTheMargins) {
  Owned32 img;
  ASSERT_TRUE(TImage32::Alloc(*img, 6, 5));
  for (int64_t i = 0; i < img->Size; ++i) img->Data[i] = Px(0x10, 128, 128, 128);
  // With these margins columns 1 to 6 - 2 - 1 = 3 and rows 2 to 5 - 1 - 1 = 3 are recoloured.
  // Pixels in the margins must keep their alpha too.
  img->MarginLeft = 1;
  img->MarginRight = 2;
  img->MarginTop = 2;
  img->MarginBottom = 1;
  ViewChannelsProcess(*img, 9);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x <= 3 && y >= 2 && y <= 3;
      EXPECT_EQ(img->Data[y * 6 + x], inside ? 0xFF8C8C8Cu : Px(0x10, 128, 128, 128)) << x << "," << y;
    }
}

TEST_F(ViewChannelsTest, SmallerDestinationIsNotWrittenPast) {
  Owned32 src, dest;
  ASSERT_TRUE(TImage32::Alloc(*src, 4, 1));
  ASSERT_TRUE(TImage32::Alloc(*dest, 2, 1));
  TImage32::Fill(*src, 0);
  for (int64_t i = 0; i < src->Size; ++i) src->Data[i] = Px(0xFF, 10, 20, 30);
  // The source has four pixels and the destination two, so the count written has to follow the
  // destination. The second call reads src again and replaces the first result; the level is 4660
  // >> 8 = 18.
  ProcessImage32MaxChannel(*src, *dest);
  ProcessImage32ZonePalette(*src, *dest);
  EXPECT_EQ(dest->Data[1], ZonePalette[(10 * 76 + 20 * 150 + 30 * 30) >> 8] | 0xFF000000u);
}

}  // namespace
