/*
 * Exercises TImageVBPP, a holder that keeps its picture either in an 8-bit Image32 or in a 16-bit
 * Image64. The tests first choose the depth with Realloc, then check that sizes, pixel read-out,
 * copies and geometry are taken from the image that is filled. The second half covers bands: views
 * of consecutive rows that point into the source's block, which several threads may fill at once.
 * A view has to be let go with ReleaseView before it is destroyed, because the block belongs to
 * the source.
 */
#include "base/ImagesVariableBits.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ImagesTestSupport.h"

using vantorel::test::ImageTest;
using vantorel::test::Owned32;
using vantorel::test::Owned64;

namespace {

class ImageVBPPTest : public ImageTest {};

TEST_F(ImageVBPPTest, FreshHolderIsEmpty) {
  TImageVBPP holder;
  EXPECT_EQ(holder.GetWidth(), 0);
  EXPECT_EQ(holder.GetHeight(), 0);
  EXPECT_EQ(holder.GetSize(), 0);
  EXPECT_TRUE(holder.IsEmpty());
}

TEST_F(ImageVBPPTest, CollisionIsReportedAndSixteenBitsWin) {
  TImageVBPP holder;
  holder.Realloc(10, 10, false);
  EXPECT_TRUE(Texts().empty());
  // The 8-bit block is still held when 16 bits are asked for, which is the collision. The sizes
  // read afterwards are those of the new image, 12 * 11 = 132.
  holder.Realloc(12, 11, true);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"TImageVBPP.Realloc collision"}));
  EXPECT_EQ(holder.GetWidth(), 12);
  EXPECT_EQ(holder.GetHeight(), 11);
  EXPECT_EQ(holder.GetSize(), 132);
  EXPECT_FALSE(holder.IsEmpty());
}

TEST_F(ImageVBPPTest, PixelReadoutWidensEightBitsBy257) {
  TImageVBPP holder;
  holder.Realloc(3, 3, false);
  TImage32::Fill(holder.Image32, 0xFF302010u);  // TColor -> pixel 0xFF102030
  TRGBAPixel64 p;
  // Multiplying by 257 repeats the byte, 0x10 * 257 = 0x1010, so 0xFF reaches the full 0xFFFF.
  holder.GetPixel64(1, 1, 1, p);
  EXPECT_EQ(p, (TRGBAPixel64{0x1010, 0x2020, 0x3030, 0xFFFF}));
  EXPECT_EQ(holder.GetPixel32(1, 1, 1), 0xFF102030u);

  TImageVBPP deep;
  deep.Realloc(2, 2, true);
  TImage64::Fill(deep.Image64, TRGBAPixel64{0x12FF, 0x3400, 0x56AA, 0xFFFF});
  deep.GetPixel64(0, 0, 0, p);
  EXPECT_EQ(p, (TRGBAPixel64{0x12FF, 0x3400, 0x56AA, 0xFFFF}));
  // The packed form takes the high byte without rounding: 0x12FF gives 0x12, not 0x13.
  EXPECT_EQ(deep.GetPixel32(0, 0, 0), 0xFF123456u);

  // The packed read-out of an 8-bit holder is its average, every byte value
  // and every averaging radius alike.
  TImageVBPP ramp;
  ramp.Realloc(256, 3, false);
  // All three rows are alike. Alpha falls from 255 to 0 along x, so the windows meet pixels on
  // both sides of the alpha limit that AverageAround applies. The factors 7 and 13 are odd, so
  // green and blue also run through all 256 values.
  for (uint32_t i = 0; i < 256 * 3; ++i)
    ramp.Image32.Data[i] = (255 - i % 256) << 24 | (i % 256) << 16 | ((i * 7) % 256) << 8 | ((i * 13) % 256);
  for (int32_t radius : {0, 1, 3})
    for (int32_t x = 0; x < 256; ++x)
      ASSERT_EQ(ramp.GetPixel32(x, 1, radius), TImage32::AverageAround(ramp.Image32, x, 1, radius))
          << x << " " << radius;
}

TEST_F(ImageVBPPTest, AutoOffsetOfEightBitHolderIsZero) {
  TImageVBPP holder;
  holder.Realloc(2, 2, false);
  TImage32::Fill(holder.Image32, 0xFF000000u);
  // Starts with non-zero fields, so the zeros expected below prove that the call wrote them.
  TRGBAPixel64 offset{1, 2, 3, 4};
  holder.GetAutoOffset(4, offset);
  EXPECT_EQ(offset, (TRGBAPixel64{0, 0, 0, 0}));
  TImageVBPP deep;
  deep.Realloc(2, 1, true);
  TImage64::Fill(deep.Image64, TRGBAPixel64{10, 20, 30, 65535});
  deep.GetAutoOffset(4, offset);
  // A picture of one colour has that colour as its offset. The alpha offset is 0 although the
  // alpha is 65535.
  EXPECT_EQ(offset, (TRGBAPixel64{10, 20, 30, 0}));
}

TEST_F(ImageVBPPTest, CopyFromImage64NeedsSixteenBitPixels) {
  TImageVBPP holder;
  Owned64 src;
  ASSERT_TRUE(TImage64::Alloc(*src, 2, 2));
  // The holder is still empty, so there is no 16-bit block to copy into and the call only reports.
  holder.CopyFromImage64(*src);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"TImageVBPP.CopyFromImage64 - todo"}));
  // 1 x 4 against 2 x 2: equal pixel counts are enough, and the last pixel shows that the copy ran
  // to the end.
  holder.Realloc(1, 4, true);
  TImage64::Fill(*src, TRGBAPixel64{7, 7, 7, 7});
  holder.CopyFromImage64(*src);
  EXPECT_EQ(holder.Image64.Data[3].R, 7);
}

TEST_F(ImageVBPPTest, CopyToImage32ByDepth) {
  TImageVBPP deep;
  deep.Realloc(2, 1, true);
  TImage64::Fill(deep.Image64, TRGBAPixel64{0xAB00, 0xCD00, 0xEF00, 0xFF00});
  Owned32 out;
  // The 16-bit path gives the empty target its size and keeps the high byte of each channel.
  deep.CopyToImage32(*out);
  ASSERT_EQ(out->Size, 2);
  EXPECT_EQ(out->Data[1], 0xFFABCDEFu);
  TImageVBPP flat;
  flat.Realloc(1, 1, false);
  // out still has the two pixels of the previous copy while flat has one. The 8-bit path does not
  // resize the target, so the order of these two copies matters.
  flat.CopyToImage32(*out);  // pixel counts differ: the copy's report
  EXPECT_EQ(Texts(), (std::vector<std::string>{"TImage32.Copy - Size mismatch"}));
}

TEST_F(ImageVBPPTest, GeometryGoesToTheFilledImage) {
  TImageVBPP holder;
  holder.Realloc(4, 2, false);
  holder.RotateCW();
  EXPECT_EQ(holder.GetWidth(), 2);
  // The turn made the picture 2 x 4, so halving gives 1 x 2.
  holder.HalfSize();
  EXPECT_EQ(holder.GetWidth(), 1);
  EXPECT_EQ(holder.GetHeight(), 2);
  TImageVBPP deep;
  deep.Realloc(6, 2, true);
  deep.RotateCCW();
  EXPECT_EQ(deep.GetHeight(), 6);
  TImageVBPP empty;
  // On an empty holder the turns and flips must do nothing, as there is no image of either depth.
  empty.RotateCW();
  empty.FlipVertical();
  empty.FlipHorizontal();
  EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(ImageVBPPTest, BandViewPointsIntoSourceRows) {
  TImageVBPP source;
  source.Realloc(10, 8, true);
  TImageVBPP view;
  view.Image32.Width = 77;  // fields of the empty depth stay as they were
  // Row 3 of a 10 pixel wide source starts at pixel 30, and two rows make 20 pixels.
  TImageVBPP::GetBand(view, source, 3, 2);
  EXPECT_EQ(view.Image64.Data, source.Image64.Data + 30);
  EXPECT_EQ(view.Image64.Width, 10);
  EXPECT_EQ(view.Image64.Height, 2);
  EXPECT_EQ(view.Image64.Size, 20);
  EXPECT_EQ(view.Image32.Data, nullptr);
  EXPECT_EQ(view.Image32.Width, 77);
  view.ReleaseView();
}

// Bands of the renderer: band i starts at i * H div N with
// H * (i + 1) div N - i * H div N rows. Every row is covered exactly once.
class BandCoverage : public ImageTest, public ::testing::WithParamInterface<std::tuple<int, int, bool>> {};

TEST_P(BandCoverage, EveryRowExactlyOnce) {
  const auto [height, bands, is16] = GetParam();
  const int width = 7;
  TImageVBPP source;
  source.Realloc(width, height, is16);
  ASSERT_FALSE(source.IsEmpty());
  std::vector<int> hits(static_cast<size_t>(height) * width, 0);
  // Workers each write their own band at the same time.
  std::vector<TImageVBPP> views(static_cast<size_t>(bands));
  std::vector<std::thread> workers;
  for (int i = 0; i < bands; ++i) {
    // The end of a band is computed like the start of the next, so rounding leaves no gap or
    // overlap. With 13 rows and 5 bands, band 1 starts at 2 and has 5 - 2 = 3 rows. With 1 row and
    // 8 bands the first seven are empty and the last has the row.
    const int first = i * height / bands;
    const int count = height * (i + 1) / bands - first;
    TImageVBPP::GetBand(views[static_cast<size_t>(i)], source, first, count);
    // i is captured by value because the loop goes on changing it. The vector of views has its
    // final size already, so the references stay valid, and the threads need no lock as their rows
    // are disjoint.
    workers.emplace_back([&, i] {
      TImageVBPP& v = views[static_cast<size_t>(i)];
      if (is16) {
        for (int64_t k = 0; k < v.Image64.Size; ++k)
          v.Image64.Data[k] = TRGBAPixel64{static_cast<uint16_t>(i + 1), 0, 0, 0};
      } else {
        for (int64_t k = 0; k < v.Image32.Size; ++k) v.Image32.Data[k] = static_cast<uint32_t>(i + 1);
      }
    });
  }
  // Joining comes before the views are released and before the source is read.
  for (auto& w : workers) w.join();
  int64_t covered = 0;
  for (int i = 0; i < bands; ++i) {
    covered += views[static_cast<size_t>(i)].GetSize();
    views[static_cast<size_t>(i)].ReleaseView();
  }
  EXPECT_EQ(covered, int64_t{height} * width);
  // Every pixel was written by the band its row belongs to.
  for (int y = 0; y < height; ++y) {
    // Looks for the first band that ends past row y, which steps over empty bands. For 1 row and 8
    // bands, the ends of bands 0 to 6 are 0, so row 0 belongs to band 7 and holds 8.
    int band = 0;
    while (height * (band + 1) / bands <= y) ++band;
    const int64_t k = int64_t{y} * width;
    const uint32_t got = is16 ? source.Image64.Data[k].R : source.Image32.Data[k];
    EXPECT_EQ(got, static_cast<uint32_t>(band + 1)) << "row " << y;
  }
}

// Heights 1 and 7 are smaller than some band counts, which produces empty bands; 13 and 101 divide
// evenly by none of the counts above 1.
INSTANTIATE_TEST_SUITE_P(Heights, BandCoverage,
                         ::testing::Combine(::testing::Values(1, 7, 8, 13, 100, 101),
                                            ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8), ::testing::Bool()));

TEST_F(ImageVBPPTest, BandsOfALargeSixteenBitImage) {
  // 6000 x 4000 at 16 bits, cut into 1..8 bands.
  TImageVBPP source;
  source.Realloc(6000, 4000, true);
  ASSERT_FALSE(source.IsEmpty());
  for (int bands = 1; bands <= 8; ++bands) {
    // Counts the rows handed out so far. Each view must begin exactly there; with 7 bands they
    // have 571 or 572 rows.
    int64_t nextRow = 0;
    for (int i = 0; i < bands; ++i) {
      TImageVBPP view;
      const int first = i * 4000 / bands;
      TImageVBPP::GetBand(view, source, first, 4000 * (i + 1) / bands - first);
      EXPECT_EQ(view.Image64.Data, source.Image64.Data + nextRow * 6000);
      nextRow += view.GetHeight();
      view.ReleaseView();
    }
    EXPECT_EQ(nextRow, 4000) << bands << " bands";
  }
}

}  // namespace
