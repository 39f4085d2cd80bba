// Saving a 16-bit image from rows made on the way: every row asked for
// exactly once, the file the same bytes as the whole image's save (with its
// alpha channel or without), however many workers share the bands; a
// failure keeps the earlier file.

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "colour/LibColorSpaces.h"
#include "io/Images_FreeImage.h"
#include "platform/PlatformMessages.h"
#include "support/ImageIdentify.h"
#include "support/JpegReference.h"
#include "support/TestSupport.h"
#include "support/WriteFaults.h"

using vantorel::test::ReadFileBytes;
using vantorel::test::TempDir;

namespace {

// A pixel that tells its row, column and channel apart, alpha not opaque
// (a file without an alpha channel drops it).
TRGBAPixel64 PixelAt(int x, int y) {
  return TRGBAPixel64{static_cast<uint16_t>(x * 257), static_cast<uint16_t>(y * 131 + 7),
                      static_cast<uint16_t>((x * 7919 + y * 104729) & 0xFFFF), static_cast<uint16_t>(x + y)};
}

TImage64Holder Pattern(int w, int h) {
  TImage64Holder img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.I.Data[int64_t{y} * w + x] = PixelAt(x, y);
  return img;
}

// The image workers for one test, split however small the image.
class TWorkers {
public:
  explicit TWorkers(int count) {
    vantorel::detail::SetImageFilterThreads(count);
    vantorel::detail::SetImageFilterParallelMinPixels(0);
  }
  ~TWorkers() {
    vantorel::detail::SetImageFilterThreads(0);
    vantorel::detail::SetImageFilterParallelMinPixels(FMinPixels);
  }

private:
  int64_t FMinPixels = vantorel::detail::ImageFilterParallelMinPixels();
};

// A save of a Width x Height image on Threads workers to a file of the
// extension's format.
struct TSaveCase {
  int Width, Height, Threads;
  const char* Extension;
  std::string Name() const {
    return std::to_string(Width) + "x" + std::to_string(Height) + " on " + std::to_string(Threads) + Extension;
  }
};

TEST(ImageRowsSave, RowsMadeOnTheWayWriteTheWholeImagesBytes) {
  TempDir dir;
  ScopedRecordingSink sink;
  // Heights around the band of 64 rows, one band and many, on one worker
  // and on several; TIFF and PNG.
  for (const TSaveCase& c : {TSaveCase{37, 1, 1, ".tif"}, TSaveCase{37, 63, 3, ".tif"}, TSaveCase{37, 64, 8, ".tif"},
                             TSaveCase{37, 65, 8, ".tif"}, TSaveCase{19, 300, 8, ".tif"}, TSaveCase{19, 300, 1, ".png"},
                             TSaveCase{5, 129, 2, ".png"}}) {
    for (const bool withAlpha : {false, true}) {
      SCOPED_TRACE(c.Name() + (withAlpha ? " with alpha" : ""));
      const TWorkers workers(c.Threads);
      const TImage64Holder whole = Pattern(c.Width, c.Height);
      const auto wholeFile = dir / (std::string("whole") + c.Extension);
      const auto rowsFile = dir / (std::string("rows") + c.Extension);
      ASSERT_TRUE(SaveImage64ToFile(whole.I, wholeFile, {}, 0, withAlpha));

      std::vector<std::atomic<int>> asked(static_cast<size_t>(c.Height));
      ASSERT_TRUE(SaveImage64RowsToFile(
          c.Width, c.Height,
          [&](int32_t firstRow, TImage64& band) {
            ASSERT_EQ(band.Width, c.Width);
            ASSERT_LE(firstRow + band.Height, c.Height);
            for (int y = 0; y < band.Height; ++y) {
              ++asked[static_cast<size_t>(firstRow + y)];
              for (int x = 0; x < c.Width; ++x) band.Data[int64_t{y} * c.Width + x] = PixelAt(x, firstRow + y);
            }
          },
          rowsFile, {}, 0, withAlpha));
      for (int y = 0; y < c.Height; ++y) EXPECT_EQ(asked[static_cast<size_t>(y)], 1) << "row " << y;
      EXPECT_TRUE(ReadFileBytes(rowsFile) == ReadFileBytes(wholeFile)) << "the files differ";
      // Read back elsewhere: the alpha channel is there exactly when asked
      // for, and holds the image's alpha.
      const vantorel::test::TIdentifiedPixels seen = vantorel::test::IdentifyPixels(rowsFile);
      EXPECT_EQ(seen.HasAlpha, withAlpha) << seen.Output;
      if (withAlpha) {
        EXPECT_EQ(seen.A.Least, 0) << seen.Output;
        EXPECT_EQ(seen.A.Most, c.Width - 1 + c.Height - 1) << seen.Output;
      }
    }
  }
  EXPECT_EQ(sink->Count(), 0u);
}

TEST(ImageRowsSave, AFailedFillKeepsTheEarlierFile) {
  TempDir dir;
  ScopedRecordingSink sink;
  const TWorkers workers(4);
  const auto file = dir / "keep.tif";
  const TImage64Holder earlier = Pattern(23, 17);
  ASSERT_TRUE(SaveImage64ToFile(earlier.I, file, {}));
  const std::string bytes = ReadFileBytes(file);
  EXPECT_FALSE(SaveImage64RowsToFile(40, 200,
                                     [](int32_t firstRow, TImage64&) {
                                       if (firstRow >= 100) throw std::runtime_error("no rows");
                                     },
                                     file, {}));
  EXPECT_EQ(sink->Texts(), std::vector<std::string>{"Exception in SaveImage64ToFile: " + file.string() +
                                                    "\nFailed to convert to 16 bit"});
  EXPECT_TRUE(ReadFileBytes(file) == bytes) << "the earlier file changed";
  EXPECT_EQ(vantorel::test::FolderEntries(dir.Path()), (std::set<std::string>{"keep.tif"}));
}

// The image's own block as the file's bitmap: the rows are still the
// image's when the fill reads them, each is asked for once, the file has the
// bytes of the save through a second bitmap, and the image is gone after.
TEST(ImageRowsSave, InPlaceSavesWriteTheSameBytesAndUseTheImageUp) {
  TempDir dir;
  ScopedRecordingSink sink;
  // Odd widths (rows padded to four bytes), heights around the runs of rows
  // (32 rows a run on one worker, 64 on two, 256 on eight); TIFF, PNG, and
  // JPEG, whose rows are narrowed to 24 bits on the way.
  for (const TSaveCase& c :
       {TSaveCase{37, 1, 1, ".tif"}, TSaveCase{37, 31, 1, ".tif"}, TSaveCase{37, 33, 1, ".tif"},
        TSaveCase{19, 300, 2, ".tif"}, TSaveCase{6, 257, 8, ".tif"}, TSaveCase{41, 700, 8, ".tif"},
        TSaveCase{5, 129, 2, ".png"}, TSaveCase{37, 33, 1, ".jpg"}, TSaveCase{41, 700, 8, ".jpg"}}) {
    SCOPED_TRACE(c.Name());
    const TWorkers workers(c.Threads);
    // The fill turns the image's rows into the file's: what each row holds
    // when it is asked for shows whether the packing got there first.
    auto turn = [](const TRGBAPixel64& p) {
      return TRGBAPixel64{static_cast<uint16_t>(65535 - p.B), p.R, static_cast<uint16_t>(p.G ^ 0x5A5A),
                          static_cast<uint16_t>(p.A ^ 0x0F0F)};
    };
    const TImage64Holder source = Pattern(c.Width, c.Height);
    const auto streamedFile = dir / (std::string("streamed") + c.Extension);
    const auto inPlaceFile = dir / (std::string("inplace") + c.Extension);
    auto fillFrom = [&](const TImage64& image, std::vector<std::atomic<int>>* asked) {
      return [&image, asked, turn](int32_t firstRow, TImage64& band) {
        for (int y = 0; y < band.Height; ++y) {
          if (asked) ++(*asked)[static_cast<size_t>(firstRow + y)];
          for (int x = 0; x < band.Width; ++x)
            band.Data[int64_t{y} * band.Width + x] = turn(image.Data[int64_t{firstRow + y} * image.Width + x]);
        }
      };
    };
    // With the alpha channel asked for, TIFF and PNG take the rows whole
    // (JPEG holds no alpha).
    for (const bool withAlpha : {false, true}) {
      SCOPED_TRACE(withAlpha ? "with alpha" : "without alpha");
      ASSERT_TRUE(
          SaveImage64RowsToFile(c.Width, c.Height, fillFrom(source.I, nullptr), streamedFile, {}, 0, withAlpha));
      TImage64Holder consumed;
      TImage64::Copy(consumed.I, source.I);
      std::vector<std::atomic<int>> asked(static_cast<size_t>(c.Height));
      ASSERT_TRUE(
          SaveImage64RowsInPlaceToFile(consumed.I, fillFrom(consumed.I, &asked), inPlaceFile, {}, 0, withAlpha));
      for (int y = 0; y < c.Height; ++y) EXPECT_EQ(asked[static_cast<size_t>(y)], 1) << "row " << y;
      EXPECT_TRUE(TImage64::IsEmpty(consumed.I));
      EXPECT_TRUE(ReadFileBytes(inPlaceFile) == ReadFileBytes(streamedFile)) << "the files differ";
      EXPECT_EQ(vantorel::test::IdentifyPixels(inPlaceFile).HasAlpha, withAlpha && std::string(c.Extension) != ".jpg");
    }
  }
  EXPECT_EQ(sink->Count(), 0u);
}

// A format that cannot hold 48-bit rows, nor 24-bit ones, is refused before
// a pixel changes.
TEST(ImageRowsSave, AnInPlaceSaveToARefusedFormatKeepsTheImage) {
  TempDir dir;
  ScopedRecordingSink sink;
  TImage64Holder image = Pattern(20, 10);
  const TImage64Holder before = Pattern(20, 10);
  const auto file = dir / "palette-only.gif";
  EXPECT_FALSE(SaveImage64RowsInPlaceToFile(image.I, [](int32_t, TImage64&) {}, file, {}));
  EXPECT_EQ(sink->Texts(), std::vector<std::string>{"Error in SaveImage64ToFile: the format of " + file.string() +
                                                    " cannot store this image"});
  ASSERT_FALSE(TImage64::IsEmpty(image.I));
  EXPECT_TRUE(std::equal(image.I.Data, image.I.Data + image.I.Size, before.I.Data));
  EXPECT_FALSE(std::filesystem::exists(file));
}

// 16-bit TIFFs are stored uncompressed unless the caller asks otherwise: a
// flat image, which LZW would shrink to a sliver, keeps all its bytes.
TEST(ImageRowsSave, SixteenBitTiffsAreStoredUncompressed) {
  TempDir dir;
  TImage64Holder flat(300, 200);
  TImage64::Fill(flat.I, TRGBAPixel64{1000, 2000, 3000, 65535});
  ASSERT_TRUE(SaveImage64ToFile(flat.I, dir / "flat.tif", {}));
  const size_t pixels = 300 * 200 * 6;
  EXPECT_GE(ReadFileBytes(dir / "flat.tif").size(), pixels);
  EXPECT_LT(ReadFileBytes(dir / "flat.tif").size(), pixels + 4096);
  // Asked for, LZW is still there.
  ASSERT_TRUE(SaveImage64ToFile(flat.I, dir / "lzw.tif", {}, TIFF_LZW));
  EXPECT_LT(ReadFileBytes(dir / "lzw.tif").size(), pixels / 10);
  TImage64Holder back;
  ASSERT_TRUE(LoadImage64FromFile(back.I, dir / "lzw.tif", false, 1.0f));
  ASSERT_TRUE(LoadImage64FromFile(back.I, dir / "flat.tif", false, 1.0f));
  EXPECT_TRUE(back.I.Data[back.I.Size - 1] == flat.I.Data[0]);
}

// A float image is saved a band at a time too: the same file as its 16-bit
// copy saved whole.
TEST(ImageRowsSave, FloatImagesSaveAsTheirSixteenBitCopy) {
  TempDir dir;
  const TWorkers workers(3);
  TImage128Holder image(29, 130);
  for (int64_t i = 0; i < image.I.Size; ++i)
    image.I.Data[i] = TBGRAPixel128{float(i % 97) / 96.0f, float(i % 13) / 12.0f, float(i % 251) / 250.0f, 1.0f};
  TImage64Holder copy(29, 130);
  TImage128::CopyToImage64(image.I, copy.I);
  ASSERT_TRUE(SaveImage128ToFile(image.I, dir / "float.tif", {}));
  ASSERT_TRUE(SaveImage64ToFile(copy.I, dir / "copy.tif", {}));
  EXPECT_TRUE(ReadFileBytes(dir / "float.tif") == ReadFileBytes(dir / "copy.tif")) << "the files differ";
}

// Every way a 16-bit image is saved writes a JPEG name as a JPEG that
// another program reads: 8 bits a channel (each 16-bit value shifted down
// by 8 bits), the quality the flags ask for, the profile embedded, the
// alpha channel dropped.
TEST(ImageRowsSave, JpegNamesAreWrittenAtEightBitsWithTheQualityAndTheProfile) {
  TempDir dir;
  ScopedRecordingSink sink;
  const TWorkers workers(3);
  TICCProfileBlob adobe;
  {
    cmsHPROFILE profile = CreateAdobeRGBProfile();
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(SaveProfileToBlob(profile, adobe));
    cmsCloseProfile(profile);
  }
  // Smooth ramps (so the JPEG's own error stays small), half transparent.
  const int w = 70, h = 130;
  TImage64Holder source(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      source.I.Data[int64_t{y} * w + x] =
          TRGBAPixel64{static_cast<uint16_t>(x * 65535 / (w - 1)), static_cast<uint16_t>(y * 65535 / (h - 1)),
                       static_cast<uint16_t>(20000 + x * 200 + y * 100), 32768};
  const TImage64Rows rows = [&](int32_t firstRow, TImage64& band) {
    std::copy_n(source.I.Data + int64_t{firstRow} * w, band.Size, band.Data);
  };
  const struct {
    const char* Name;
    const char* File;
    int QualityItem;
    int Quality;
    std::function<bool(const std::filesystem::path&, int)> Save;
  } cases[] = {
      {"whole", "whole.jpg", 3, 100,
       [&](const auto& file, int flags) { return SaveImage64ToFile(source.I, file, adobe, flags); }},
      {"whole with alpha", "alpha.JPEG", 2, 95,
       [&](const auto& file, int flags) { return SaveImage64ToFile(source.I, file, adobe, flags, true); }},
      {"rows", "rows.jpeg", 1, 75,
       [&](const auto& file, int flags) { return SaveImage64RowsToFile(w, h, rows, file, adobe, flags); }},
      {"rows in place", "in place.jpg", 0, 50,
       [&](const auto& file, int flags) {
         TImage64Holder consumed;
         TImage64::Copy(consumed.I, source.I);
         return SaveImage64RowsInPlaceToFile(consumed.I, rows, file, adobe, flags);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto file = dir / c.File;
    ASSERT_TRUE(c.Save(file, ImageSaveFlags(file, c.QualityItem)));
    EXPECT_TRUE(vantorel::test::IdentifyReads(file, "JPEG", w, h, c.Quality, "AdobeRGB (1998)"));
    const vantorel::test::TJpegPixels decoded = vantorel::test::DecodeJpegStandard(file);
    ASSERT_EQ(decoded.Width, w);
    ASSERT_EQ(decoded.Height, h);
    int worst = 0;
    double total = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const TRGBAPixel64& p = source.I.Data[int64_t{y} * w + x];
        const int want[3] = {p.R >> 8, p.G >> 8, p.B >> 8};
        for (int ch = 0; ch < 3; ++ch) {
          const int off = std::abs(decoded.At(x, y, ch) - want[ch]);
          worst = std::max(worst, off);
          total += off;
        }
      }
    // The JPEG's own loss: larger at the lower qualities, never a shift.
    EXPECT_LE(total / (w * h * 3), c.Quality >= 95 ? 0.75 : 2.5);
    EXPECT_LE(worst, c.Quality >= 95 ? 4 : 10);
  }
  EXPECT_EQ(sink->Count(), 0u) << sink->Texts().front();
}

// The JPEG quality of the preference's items goes to JPEG names alone.
TEST(ImageRowsSave, TheQualityItemsGiveTheLibrarysJpegFlags) {
  const struct {
    const char* File;
    int Item;
    int Flags;
  } cases[] = {{"a.jpg", 0, JPEG_QUALITYNORMAL},
               {"a.jpg", 1, JPEG_QUALITYGOOD},
               {"a.JPG", 2, 95},
               {"a.jpeg", 3, JPEG_QUALITYSUPERB},
               {"a.jpg", -1, 0},
               {"a.jpg", 4, 0},
               {"a.tif", 3, 0},
               {"a.png", 0, 0},
               {"jpg", 3, 0}};
  for (const auto& c : cases) EXPECT_EQ(ImageSaveFlags(c.File, c.Item), c.Flags) << c.File << " item " << c.Item;
}

}  // namespace
