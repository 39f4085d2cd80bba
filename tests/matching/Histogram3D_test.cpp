#include "matching/Histogram3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "base/ImageHolder.h"

namespace {

struct TFlat {
  int R, G, B;
  int64_t Pixels;
};

// A 16-bit image of flat colours, each Pixels pixels long.
TImage64Holder FlatImage(const std::vector<TFlat>& colours) {
  int64_t total = 0;
  for (const TFlat& c : colours) total += c.Pixels;
  const int32_t width = 256;
  const int32_t height = int32_t((total + width - 1) / width);
  TImage64Holder image(width, height);
  int64_t at = 0;
  for (const TFlat& c : colours)
    for (int64_t i = 0; i < c.Pixels; ++i, ++at)
      image->Data[at] = {uint16_t(c.R * 257), uint16_t(c.G * 257), uint16_t(c.B * 257), 65535};
  // The rest of the last row repeats the last colour.
  for (; at < image->Size; ++at) image->Data[at] = image->Data[at - 1];
  return image;
}

// The command's loop: at most K*K + 1 steps, until a step reports no change.
int RunPalette(THistogram3D& h, const TImage64& image, int32_t k) {
  h.Clear();
  h.AddImage(image);
  h.Prepare(k);
  int steps = 0;
  for (int i = 0; i < k * k + 1; ++i) {
    ++steps;
    if (!h.Iterate()) break;
  }
  return steps;
}

bool Near(uint32_t pixel, const TFlat& c, int tolerance) {
  return std::abs(int((pixel >> 16) & 255) - c.R) <= tolerance && std::abs(int((pixel >> 8) & 255) - c.G) <= tolerance &&
         std::abs(int(pixel & 255) - c.B) <= tolerance;
}

}  // namespace

TEST(Histogram3D, BinColourIsTheMiddleOfItsValues) {
  const THistogram3D h(64);
  for (int v = 0; v <= 255; ++v) {
    const int32_t bin = h.BinOf(uint16_t(v * 257));
    EXPECT_LE(std::abs(int(h.BinColour(bin)) - v), 2) << "8-bit value " << v;
  }
  EXPECT_EQ(h.BinOf(65535), 63);
  EXPECT_EQ(h.BinOf(0), 0);
}

TEST(Histogram3D, LargeFlatColoursComeBackAsSwatches) {
  // 21 colours of 65,536 pixels each: counts that a 16-bit counter would
  // wrap to 0.
  std::vector<TFlat> colours;
  const std::array<int, 3> levels{20, 128, 235};
  for (int r : levels)
    for (int g : levels)
      for (int b : levels)
        if (colours.size() < 21) colours.push_back({r, g, b, 65536});
  ASSERT_EQ(colours.size(), 21u);
  const TImage64Holder image = FlatImage(colours);
  THistogram3D h(64);
  EXPECT_EQ(RunPalette(h, *image, 21), 3);
  const std::vector<uint32_t> found = h.SeededColours();
  ASSERT_EQ(found.size(), 21u);
  for (const TFlat& c : colours)
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](uint32_t p) { return Near(p, c, 3); }))
        << c.R << "," << c.G << "," << c.B;
  // Every colour is found once.
  for (const uint32_t p : found)
    EXPECT_EQ(std::count_if(colours.begin(), colours.end(), [&](const TFlat& c) { return Near(p, c, 3); }), 1);

  // A second run over the same histogram object replaces the palette.
  const TImage64Holder two = FlatImage({{200, 30, 30, 5000}, {30, 30, 200, 5000}});
  RunPalette(h, *two, 21);
  EXPECT_EQ(h.SeededColours().size(), 2u);
}

TEST(Histogram3D, FewColoursGiveOnlyTheirEntries) {
  const std::vector<TFlat> colours{{250, 20, 20, 300}, {20, 250, 20, 256}, {20, 20, 250, 1000},
                                   {128, 128, 128, 77}, {240, 200, 40, 4096}};
  const TImage64Holder image = FlatImage(colours);
  THistogram3D h(64);
  RunPalette(h, *image, 21);
  const std::vector<uint32_t> found = h.SeededColours();
  ASSERT_EQ(found.size(), 5u);
  for (const TFlat& c : colours)
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](uint32_t p) { return Near(p, c, 3); }));
  // Entries without a seed keep their grey-ramp colour.
  for (int32_t i = 0; i < 21; ++i)
    if (!h.Seeded(i)) {
      const uint32_t grey = uint32_t(i * 255 / 20);
      EXPECT_EQ(h.Palette().Data[i], grey << 16 | grey << 8 | grey) << i;
    }
}

TEST(Histogram3D, WhiteImageGivesWhite) {
  const TImage64Holder image = FlatImage({{255, 255, 255, 10000}});
  THistogram3D h(64);
  RunPalette(h, *image, 21);
  const std::vector<uint32_t> found = h.SeededColours();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(Near(found[0], {255, 255, 255, 0}, 3)) << std::hex << found[0];
}

TEST(Histogram3D, FrequentColoursPullTheirEntry) {
  // One entry for two nearby oranges: the frequent one (a count whose low
  // byte is 0) must pull the mean towards itself.
  const TImage64Holder image = FlatImage({{230, 120, 20, 2560}, {200, 100, 20, 3}});
  THistogram3D h(64);
  RunPalette(h, *image, 1);
  const std::vector<uint32_t> found = h.SeededColours();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_GT(int((found[0] >> 16) & 255), 210) << std::hex << found[0];
  EXPECT_LE(int((found[0] >> 16) & 255), 231) << std::hex << found[0];
}

TEST(Histogram3D, IterateWithoutPrepareDoesNothing) {
  THistogram3D h(8);
  EXPECT_FALSE(h.Iterate());
  EXPECT_EQ(h.Palette().Width, 0);
  h.Prepare(4);
  h.FreeBuffer();
  EXPECT_FALSE(h.Iterate());
}
