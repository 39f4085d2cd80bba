/*
 * Checks image loading, saving and conversion against real files written to a temporary folder.
 * Synthetic patterns go out through the savers, come back through the file and stream loaders, and
 * are compared pixel by pixel, or within a small tolerance where the format is lossy. Hand-built
 * PNGs, cut or corrupted files, refused formats and limited disk space cover the failure paths.
 * The fixture gives each test its own folder, target images and recording message sink, so a test
 * can check the reported text as well as the returned result. Tests that depend on an installed
 * profile or tool skip themselves when it is absent.
 */
#include "io/Images_FreeImage.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/ImagesVariableBits.h"
#include "io/ImagesCMS.h"
#include "platform/PlatformMessages.h"
#include "support/JpegReference.h"
#include "support/TestSupport.h"
#include "support/WriteFaults.h"

using vantorel::test::ReadFileBytes;
using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

namespace {

// A system path, so it may not exist; the test that needs it skips instead of failing.
const char* kAdobeCompatible = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

TICCProfileBlob ReadBlob(const std::filesystem::path& p) {
  TICCProfileBlob blob;
  const std::string bytes = ReadFileBytes(p);
  blob.Data.assign(bytes.begin(), bytes.end());
  return blob;
}

// A 16-bit image whose every pixel differs, so row flips and channel swaps show.
TImage64Holder Pattern64(int w, int h) {
  // Both sides must be at least 2, because the ramps below divide by w - 1 and h - 1. The last
  // column then reaches exactly 65535 in red and the last row exactly 65535 in green.
  TImage64Holder img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto& p = img.I.Data[static_cast<int64_t>(y) * w + x];
      p.R = static_cast<uint16_t>(x * 65535 / (w - 1));
      p.G = static_cast<uint16_t>(y * 65535 / (h - 1));
      // The two multipliers make blue jump between neighbours, unlike the smooth red and green
      // ramps. The mask keeps the low 16 bits: at (10, 1) the sum is 79190 + 104729 = 183919,
      // which is stored as 52847.
      p.B = static_cast<uint16_t>((x * 7919 + y * 104729) & 0xFFFF);
      p.A = 65535;
    }
  return img;
}

// The 8-bit counterpart, packed as alpha, red, green, blue from the top byte down, with alpha
// fixed at 255 so that whole words can be compared after a lossless round trip. It also needs both
// sides to be at least 2.
TImage32Holder Pattern32(int w, int h) {
  TImage32Holder img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.I.Data[static_cast<int64_t>(y) * w + x] = 0xFF000000u | (static_cast<uint32_t>(x * 255 / (w - 1)) << 16) |
                                                    (static_cast<uint32_t>(y * 255 / (h - 1)) << 8) |
                                                    static_cast<uint32_t>((x + 3 * y) & 0xFF);
  return img;
}

bool SamePixels(const TImage64& a, const TImage64& b) {
  // The sizes are compared first, so the loop can use a.Size as the bound for both buffers.
  if (a.Width != b.Width || a.Height != b.Height) return false;
  for (int64_t i = 0; i < a.Size; ++i)
    if (!(a.Data[i] == b.Data[i])) return false;
  return true;
}

// Sharp edges between saturated colours, none on the 2-pixel grid of the
// halved chroma: where a decoder's chroma upsampling shows most.
vantorel::test::TJpegPixels ColourEdges(int w, int h) {
  vantorel::test::TJpegPixels p;
  p.Width = w;
  p.Height = h;
  p.Rgb.resize(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &p.Rgb[(size_t(y) * w + x) * 3];
      // The boundaries fall at the odd positions 37, 23, 61 and 45, so each one cuts through a 2 x
      // 2 chroma block. An image must be wider than 61 and higher than 45 to contain them all.
      const bool left = x < 37, top = y < 23, line = x == 61 || y == 45;
      px[0] = line ? 255 : left ? 230 : 10;
      px[1] = line ? 230 : top ? 20 : 200;
      // Blue is high where left and top agree, which gives a checkerboard of four quadrants: (0,
      // 0) is 230, 20, 240 and (40, 0) is 10, 20, 30, while (40, 30) is 10, 200, 240. The line
      // overrides all of them.
      px[2] = line ? 0 : left == top ? 240 : 30;
    }
  return p;
}

// The largest difference of a channel between a loaded image, 8-bit codes
// by (x, y, channel), and libjpeg's decode; 256 when the sizes differ.
template <typename TCode>
int LargestDifference(const vantorel::test::TJpegPixels& want, int width, int height, TCode code) {
  // 256 is more than two 8-bit codes can differ by, so a wrong size fails whatever tolerance the
  // caller allows, and the pixel loop never reads outside either image.
  if (width != want.Width || height != want.Height) return 256;
  int worst = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(code(x, y, c) - int(want.At(x, y, c))));
  return worst;
}

int LargestDifference(const vantorel::test::TJpegPixels& want, const TImage64& image) {
  return LargestDifference(want, image.Width, image.Height, [&](int x, int y, int c) {
    const auto& p = image.Data[int64_t(y) * image.Width + x];
    // The high byte gives back the 8-bit code of a widened value: 200 is widened to 200 * 257 =
    // 51400, and 51400 >> 8 is 200 again.
    return int((c == 0 ? p.R : c == 1 ? p.G : p.B) >> 8);
  });
}

int LargestDifference(const vantorel::test::TJpegPixels& want, const TImage32& image) {
  return LargestDifference(want, image.Width, image.Height, [&](int x, int y, int c) {
    // The shift is 16, 8 or 0 for channels 0, 1 and 2, which picks red, green and blue out of the
    // packed word.
    return int((image.Data[int64_t(y) * image.Width + x] >> (16 - 8 * c)) & 0xFF);
  });
}

// Googletest builds a new fixture for each test, so files, images and recorded messages do not
// carry over. The holders must stay declared before F64 and F32: members are initialised in
// declaration order, and the references bind to the images inside the holders.
class ImagesFreeImageTest : public ::testing::Test {
protected:
  TempDir FDir;
  TImage64Holder FHeld64;
  TImage32Holder FHeld32;
  TImage64& F64 = FHeld64.I;
  TImage32& F32 = FHeld32.I;
  ScopedRecordingSink FSink;
};

TEST_F(ImagesFreeImageTest, SixteenBitTiffKeepsPixelsAndProfileThroughSaveAndLoad) {
  if (!std::filesystem::exists(kAdobeCompatible)) GTEST_SKIP() << "icc-profiles-free not installed";
  const TICCProfileBlob adobe = ReadBlob(kAdobeCompatible);
  TImage64Holder src = Pattern64(67, 41);
  const auto file = FDir / "adobe.tif";
  ASSERT_TRUE(SaveImage64ToFile(src.I, file, adobe));

  TICCProfileBlob got;
  // The profile comes back through got, which starts empty, so the comparison with adobe.Data
  // proves that it was read from the file.
  ASSERT_TRUE(LoadImage64FromFileConvertToProfile(F64, file, got, 1.0f));
  EXPECT_TRUE(SamePixels(src.I, F64));
  EXPECT_EQ(got.Data, adobe.Data);

  // And once more through our own writer: nothing drifts.
  const auto again = FDir / "again.tif";
  ASSERT_TRUE(SaveImage64ToFile(F64, again, got));
  TImage64Holder second;
  ASSERT_TRUE(LoadImage64FromFile(second.I, again, false, 1.0f));
  EXPECT_TRUE(SamePixels(src.I, second.I));
  EXPECT_EQ(FSink->Count(), 0u);
}

// A held image is saved from its 16-bit part when that has pixels (so a
// 16-bit TIFF comes back word for word), else from its 8-bit part; a holder
// without pixels writes no file.
TEST_F(ImagesFreeImageTest, HeldImagesSaveTheirFilledPart) {
  {
    TImageVBPP held;
    held.Realloc(23, 11, true);
    const TImage64Holder src = Pattern64(23, 11);
    // Realloc has already sized the 16-bit part as 23 x 11. The copy writes src.I.Size pixels with
    // no check of its own, so both sizes must stay equal.
    std::copy(src.I.Data, src.I.Data + src.I.Size, held.Image64.Data);
    ASSERT_TRUE(SaveImageVBPPToFile(held, FDir / "deep.tif", TICCProfileBlob{}));
    ASSERT_TRUE(LoadImage64FromFile(F64, FDir / "deep.tif", false, 1.0f));
    EXPECT_TRUE(SamePixels(src.I, F64));
  }
  {
    TImageVBPP held;
    held.Realloc(17, 9, false);
    const TImage32Holder src = Pattern32(17, 9);
    std::copy(src.I.Data, src.I.Data + src.I.Size, held.Image32.Data);
    ASSERT_TRUE(SaveImageVBPPToFile(held, FDir / "plain.png", TICCProfileBlob{}));
    ASSERT_TRUE(LoadImage32FromFile(F32, FDir / "plain.png"));
    ASSERT_EQ(F32.Size, src.I.Size);
    // Only the colour bits are compared; the mask leaves the alpha byte out of the check.
    for (int64_t i = 0; i < F32.Size; ++i) ASSERT_EQ(F32.Data[i] & 0xFFFFFFu, src.I.Data[i] & 0xFFFFFFu) << i;
  }
  TImageVBPP empty;
  EXPECT_FALSE(SaveImageVBPPToFile(empty, FDir / "none.tif", TICCProfileBlob{}));
  EXPECT_FALSE(std::filesystem::exists(FDir / "none.tif"));
  EXPECT_EQ(FSink->Count(), 0u);
}

// Photos large enough for their decoded bitmap to be given back as it is
// converted (in runs of rows): the same pixels as a bitmap kept whole, for
// 48-bit and 64-bit files, on one worker and on several, through every
// loader that owns its bitmap. The bitmap a caller keeps stays whole.
TEST_F(ImagesFreeImageTest, LargePhotosConvertedInRunsKeepEveryPixel) {
  // 1499 x 1913 at 48 bits is above the 16 MiB the runs start at.
  TImage64Holder src = Pattern64(1499, 1913);
  const auto rgb = FDir / "large48.tif";
  ASSERT_TRUE(SaveImage64ToFile(src.I, rgb, {}));
  const auto rgba = FDir / "large64.tif";
  {
    // The bitmap is built and saved directly here, instead of through SaveImage64ToFile as above,
    // to get the 64-bit variant of the same pixels.
    FIBITMAP* b = CreateFreeBitmapFromImage64(src.I);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(SaveBitmapToFile(b, rgba, TIFF_NONE, "test"));
    UnloadBitmap(b);
  }
  for (int threads : {1, 5}) {
    SCOPED_TRACE(std::to_string(threads) + " workers");
    vantorel::detail::SetImageFilterThreads(threads);
    for (const auto& file : {rgb, rgba}) {
      SCOPED_TRACE(file.filename().string());
      TImage64Holder loaded;
      ASSERT_TRUE(LoadImage64FromFile(loaded.I, file, false, 1.0f));
      EXPECT_TRUE(SamePixels(src.I, loaded.I));
      TICCProfileBlob profile;
      TImage64Holder converted;
      ASSERT_TRUE(LoadImage64FromFileConvertToProfile(converted.I, file, profile, 1.0f));
      EXPECT_TRUE(SamePixels(src.I, converted.I));
      // Kept: a second conversion of the same bitmap sees the same rows.
      FIBITMAP* bitmap = LoadBitmapFromFile(file);
      ASSERT_NE(bitmap, nullptr);
      TImage64Holder first, second;
      // The order matters: this conversion uses the default mode and must leave the bitmap whole,
      // since the next one reads it again. GiveBack comes last because the rows may be released as
      // they are converted; after it the bitmap is only unloaded.
      EXPECT_TRUE(FreeBitmapToImage64(bitmap, first.I, false, 1.0f));
      EXPECT_TRUE(FreeBitmapToImage64(bitmap, second.I, false, 1.0f, TBitmapPixels::GiveBack));
      EXPECT_TRUE(SamePixels(src.I, first.I));
      EXPECT_TRUE(SamePixels(src.I, second.I));
      UnloadBitmap(bitmap);
    }
  }
  // The worker count is set through a free function and is not part of the fixture, so the test
  // puts it back to 0 itself.
  vantorel::detail::SetImageFilterThreads(0);
  EXPECT_EQ(FSink->Count(), 0u);
}

TEST_F(ImagesFreeImageTest, PngAndJpegRoundTrips) {
  TImage32Holder src = Pattern32(64, 48);
  ASSERT_TRUE(SaveImage32ToFile(src.I, FDir / "a.png", {}));
  ASSERT_TRUE(LoadImage32FromFile(F32, FDir / "a.png"));
  ASSERT_EQ(F32.Size, src.I.Size);
  // Whole words are compared, alpha included, so the loader must deliver 255 for alpha just as the
  // pattern does.
  EXPECT_TRUE(std::equal(src.I.Data, src.I.Data + src.I.Size, F32.Data));

  TImage64Holder src64 = Pattern64(50, 30);
  ASSERT_TRUE(SaveImage64ToFile(src64.I, FDir / "b.png", {}));
  ASSERT_TRUE(LoadImage64FromFile(F64, FDir / "b.png", false, 1.0f));
  EXPECT_TRUE(SamePixels(src64.I, F64));

  // Mixed-case extension still converts to 24 bits for JPEG.
  ASSERT_TRUE(SaveImage32ToFile(src.I, FDir / "c.JPeG", {}));
  TImage32Holder jpg;
  ASSERT_TRUE(LoadImage32FromFile(jpg.I, FDir / "c.JPeG"));
  // JPEG is lossy, so only the mean error over all channels is bounded. For 64 x 48 pixels that is
  // 9216 samples, and the summed error must stay below 36864.
  double err = 0;
  for (int64_t i = 0; i < src.I.Size; ++i)
    for (int s = 0; s < 24; s += 8)
      err += std::abs(static_cast<int>((src.I.Data[i] >> s) & 0xFF) - static_cast<int>((jpg.I.Data[i] >> s) & 0xFF));
  EXPECT_LT(err / (src.I.Size * 3), 4.0);
}

TEST_F(ImagesFreeImageTest, FloatExrPathAppliesGainOnlyToRgbaAndSwapsIntoPlace) {
  FIBITMAP* b = FreeImage_AllocateT(FIT_RGBAF, 4, 3);
  ASSERT_NE(b, nullptr);
  for (unsigned y = 0; y < 3; ++y) {
    auto* p = reinterpret_cast<FIRGBAF*>(FreeImage_GetScanLine(b, y));
    for (unsigned x = 0; x < 4; ++x) p[x] = {0.1f, 0.5f, 0.8f, 1.0f};
  }
  reinterpret_cast<FIRGBAF*>(FreeImage_GetScanLine(b, 2))[0] = {3.0f, 0.0f, 0.0f, 1.0f};  // top-left
  const auto exr = FDir / "f.exr";
  ASSERT_TRUE(FreeImage_Save(FIF_EXR, b, exr.c_str(), EXR_FLOAT));
  FreeImage_Unload(b);

  ASSERT_TRUE(LoadImage64FromFile(F64, exr, false, 0.5f));
  ASSERT_EQ(F64.Width, 4);
  // Pixel (1, 1) lies in the middle row, away from the bright corner. Its alpha was 1.0 and is
  // expected as 65535, which shows that the gain of 0.5 scales the colours but not alpha.
  const TRGBAPixel64 p = F64.Data[F64.Width + 1];
  EXPECT_EQ(p.R, 3277);   // round(0.05 * 65535)
  EXPECT_EQ(p.G, 16384);  // round(0.25 * 65535)
  EXPECT_EQ(p.B, 26214);  // round(0.4 * 65535)
  EXPECT_EQ(p.A, 65535);
  EXPECT_EQ(F64.Data[0].R, 65535);  // 1.5 after the gain clips
}

TEST_F(ImagesFreeImageTest, FailedLoadsReportAndLeaveTheImageAlone) {
  TImage64Holder keep = Pattern64(5, 5);
  // The buffer address is compared, not the contents: a failed load must not even reallocate the
  // caller's image.
  const TRGBAPixel64* before = keep.I.Data;
  EXPECT_FALSE(LoadImage64FromFile(keep.I, FDir / "missing.png", false, 1.0f));
  EXPECT_EQ(keep.I.Data, before);
  EXPECT_EQ(keep.I.Width, 5);

  // One pixel high is a failed load too.
  TImage32Holder strip = Pattern32(16, 2);
  TImage32::Realloc(strip.I, 16, 1);
  ASSERT_TRUE(SaveImage32ToFile(strip.I, FDir / "strip.png", {}));
  EXPECT_FALSE(LoadImage32FromFile(F32, FDir / "strip.png"));
  const auto texts = FSink->Texts();
  // Exactly two messages also means that saving the strip reported nothing. The unreadable file
  // gets a second line with the reason, while the strip, which can be read but is too low, gets
  // the first line alone.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Failed to load image: " + (FDir / "missing.png").string() + "\nThe file cannot be read.");
  EXPECT_EQ(texts[1], "Failed to load image: " + (FDir / "strip.png").string());
}

TEST_F(ImagesFreeImageTest, StreamLoaderNeedsTwoHundredBytes) {
  TImage32Holder src = Pattern32(40, 40);
  ASSERT_TRUE(SaveImage32ToFile(src.I, FDir / "s.bmp", {}));
  const std::string bytes = ReadFileBytes(FDir / "s.bmp");
  ASSERT_GT(bytes.size(), 200u);
  // One byte under the limit is refused without a message, unlike the file loaders, which report
  // their failures. The full BMP in the same call form then loads, so the length is what made the
  // difference.
  EXPECT_FALSE(LoadImage32FromStream(F32, std::string_view(bytes).substr(0, 199), true));
  EXPECT_EQ(FSink->Count(), 0u);
  EXPECT_TRUE(LoadImage32FromStream(F32, bytes, true));
  EXPECT_TRUE(std::equal(src.I.Data, src.I.Data + src.I.Size, F32.Data));
}

TEST_F(ImagesFreeImageTest, RefusedFormatsAreReportedNotSilent) {
  TImage64Holder src = Pattern64(8, 8);
  EXPECT_FALSE(SaveImage64ToFile(src.I, FDir / "x.gif", {}));  // GIF holds palette images alone
  EXPECT_FALSE(SaveImage64ToFile(src.I, FDir / "x.unknownext", {}));
  // One message for each refusal: the first format is known but cannot hold the image, the second
  // extension is not known at all.
  EXPECT_EQ(FSink->Count(), 2u);
  EXPECT_FALSE(std::filesystem::exists(FDir / "x.gif"));
}

// However an image save fails, the image that was there stays byte for byte
// and no temporary file is left beside it.
TEST_F(ImagesFreeImageTest, AFailedSaveKeepsTheEarlierImage) {
  TImage64Holder small = Pattern64(16, 16);
  TImage64Holder large = Pattern64(512, 512);
  // Stays without pixels on purpose, for the case that has no image to save.
  TImage64Holder none;
  const auto png = FDir / "keep.png";
  const auto jpg = FDir / "keep.jpg";
  const auto tif = FDir / "keep.tif";
  ASSERT_TRUE(SaveImage64ToFile(small.I, png, {}));
  ASSERT_TRUE(SaveImage64ToFile(small.I, tif, {}));
  TImage32Holder small32 = Pattern32(16, 16);
  ASSERT_TRUE(SaveImage32ToFile(small32.I, jpg, {}));
  // These snapshots are what every failure below is measured against, so they must be taken before
  // the first case runs.
  const std::string pngBytes = ReadFileBytes(png), jpgBytes = ReadFileBytes(jpg), tifBytes = ReadFileBytes(tif);
  const auto missing = FDir / "none" / "x.png";
  const auto gif = FDir / "x.gif";

  const struct {
    const char* Name;
    std::function<bool()> Save;
    std::string Message;
  } cases[] = {
      {"format cannot hold the image", [&] { return SaveImage64ToFile(small.I, gif, {}); },
       "Error in SaveImage64ToFile: the format of " + gif.string() + " cannot store this image"},
      {"disk full half way",
       [&] {
         // The limit lies above the size of the earlier file, so writing can get past that length
         // before it fails. Writing in place would by then have destroyed the old image. The limit
         // ends with the lambda, so the checks that follow run without it.
         vantorel::test::ScopedFileSizeLimit full(pngBytes.size() + 1000);
         return SaveImage64ToFile(large.I, png, {});
       },
       "Error in SaveImage64ToFile: failed to write " + png.string()},
      // The TIFF encoder's strips are gathered in blocks larger than the
      // limit and the first image's bytes: the failure comes at a block.
      {"disk full half way through a TIFF",
       [&] {
         vantorel::test::ScopedFileSizeLimit full(tifBytes.size() + 1000);
         return SaveImage64ToFile(large.I, tif, {});
       },
       "Error in SaveImage64ToFile: failed to write " + tif.string()},
      {"no image", [&] { return SaveImage64ToFile(none.I, png, {}); },
       "Exception in SaveImage64ToFile: " + png.string() + "\nFailed to Create TFreeBitmap"},
      {"missing folder", [&] { return SaveImage64ToFile(small.I, missing, {}); },
       "Error in SaveImage64ToFile: failed to write " + missing.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The sink keeps collecting across cases; without clearing it, the exact comparison below
    // would also see the messages of earlier cases.
    FSink->Clear();
    EXPECT_FALSE(c.Save());
    EXPECT_EQ(FSink->Texts(), std::vector<std::string>{c.Message});
    // Compared whole, not printed: a changed image is unreadable as text.
    EXPECT_TRUE(ReadFileBytes(png) == pngBytes) << "the earlier PNG changed";
    EXPECT_TRUE(ReadFileBytes(jpg) == jpgBytes) << "the earlier JPEG changed";
    EXPECT_TRUE(ReadFileBytes(tif) == tifBytes) << "the earlier TIFF changed";
    // The full folder listing shows up leftover temporary files of whatever name, and also a
    // partly written x.gif.
    EXPECT_EQ(vantorel::test::FolderEntries(FDir.Path()), (std::set<std::string>{"keep.jpg", "keep.png", "keep.tif"}));
  }

  // A save that succeeds replaces the image whole.
  for (const auto& file : {png, tif}) {
    ASSERT_TRUE(SaveImage64ToFile(large.I, file, {}));
    ASSERT_TRUE(LoadImage64FromFile(F64, file, false, 1.0f));
    EXPECT_TRUE(SamePixels(F64, large.I)) << file;
  }
  EXPECT_EQ(vantorel::test::FolderEntries(FDir.Path()), (std::set<std::string>{"keep.jpg", "keep.png", "keep.tif"}));
}

TEST_F(ImagesFreeImageTest, UnsupportedDepthIsRefused) {
  FIBITMAP* grey16 = FreeImage_AllocateT(FIT_UINT16, 4, 4);
  ASSERT_NE(grey16, nullptr);
  // A single 16-bit grey channel is not converted. F64 must still have no buffer afterwards, so
  // the depth has to be refused before the target is allocated.
  EXPECT_FALSE(FreeBitmapToImage64(grey16, F64, false, 1.0f));
  FreeImage_Unload(grey16);
  ASSERT_EQ(FSink->Count(), 1u);
  // Finding the text at position 0 makes this a prefix test, so more text may follow the depth.
  EXPECT_EQ(FSink->Texts()[0].rfind("Convert FreeBitmaptoImage64: Unsupported Image Bit Depth - 16", 0), 0u);
  EXPECT_EQ(F64.Data, nullptr);
}

TEST_F(ImagesFreeImageTest, PaletteImagesGetNoNoiseTrueColourDoes) {
  FIBITMAP* pal = FreeImage_Allocate(8, 8, 8);
  RGBQUAD* palette = FreeImage_GetPalette(pal);
  // A grey ramp, where entry i has the value i in each channel, so the byte order of RGBQUAD has
  // no influence on the result.
  for (int i = 0; i < 256; ++i) palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  for (unsigned y = 0; y < 8; ++y) std::memset(FreeImage_GetScanLine(pal, y), 100, 8);
  ASSERT_TRUE(FreeBitmapToImage64(pal, F64, true, 1.0f));
  // Noise is requested, yet every pixel must be exactly 100 * 257 = 25700. The factor 257 maps
  // 0..255 onto the full range, as 255 * 257 = 65535.
  for (int64_t i = 0; i < F64.Size; ++i) ASSERT_EQ(F64.Data[i].R, 100 * 257);
  FIBITMAP* rgb = FreeImage_ConvertTo24Bits(pal);
  ASSERT_TRUE(FreeBitmapToImage64(rgb, F64, true, 1.0f));
  bool anyNoise = false;
  // One differing pixel is enough, since noise may leave some of them unchanged. The colour is the
  // same as in the palette image, so only the kind of bitmap can explain a difference.
  for (int64_t i = 0; i < F64.Size; ++i) anyNoise |= F64.Data[i].R != 100 * 257;
  EXPECT_TRUE(anyNoise);
  FreeImage_Unload(pal);
  FreeImage_Unload(rgb);
}

// A PNG of W x H pixels of Depth bits, grey (colour type 0) or palette (3,
// with Palette as R, G, B triples), whose pixel (x, y) holds Value(x, y).
std::string LowDepthPng(int w, int h, int depth, int colourType, const std::string& palette,
                        const std::function<int(int, int)>& value) {
  // PNG stores its integers with the most significant byte first, so the bytes are split by hand
  // instead of copied from memory.
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::string png("\x89PNG\r\n\x1a\n", 8);
  // The length field counts the body alone, while the CRC covers the type and the body. IEND
  // therefore has length 0 but still a CRC over its four letters.
  auto chunk = [&](const std::string& type, const std::string& body) {
    const std::string typed = type + body;
    png += be32(static_cast<uint32_t>(body.size())) + typed +
           be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
  };
  // The body is 13 bytes: width and height at four each, depth, colour type, and three zeros for
  // the standard compression, the standard filter method and no interlacing.
  chunk("IHDR", be32(w) + be32(h) + std::string{static_cast<char>(depth), static_cast<char>(colourType), 0, 0, 0});
  if (colourType == 3) chunk("PLTE", palette);
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw += '\0';  // no filter
    // Rows are rounded up to whole bytes: 13 pixels take 2 bytes at 1 bit, 4 at 2 bits and 7 at 4
    // bits.
    std::string row((w * depth + 7) / 8, '\0');
    for (int x = 0; x < w; ++x) {
      const int bit = x * depth;
      // The leftmost pixel goes into the highest bits. At depth 2, pixel 5 starts at bit 10, which
      // is byte 1 with a shift of 8 - 2 - 2 = 4. A value must fit in depth bits, or it would spill
      // into its neighbour.
      row[bit / 8] = static_cast<char>(row[bit / 8] | (value(x, y) << (8 - depth - bit % 8)));
    }
    raw += row;
  }
  std::string packed(compressBound(raw.size()), '\0');
  // Goes in as the capacity of the buffer and comes out as the compressed length. The resize then
  // drops the unused tail, so that the IDAT length is right.
  uLongf size = packed.size();
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  packed.resize(size);
  chunk("IDAT", packed);
  chunk("IEND", "");
  return png;
}

// Palette and grey images of 1, 2 and 4 bits are valid images: both loaders
// open them, as 8-bit RGB (widened to 16 bits as every 8-bit image is),
// exactly and without dither.
TEST_F(ImagesFreeImageTest, LowDepthPaletteAndGreyImagesOpenExactly) {
  // Palette entry i is (40 i, 255 - 40 i, 7 i).
  std::string palette;
  // The products wrap at 256: entry 7 is 280 % 256 = 24 in red, 255 - 24 = 231 in green and 49 in
  // blue.
  for (int i = 0; i < 16; ++i) palette += std::string{static_cast<char>(40 * i % 256), static_cast<char>(255 - 40 * i % 256), static_cast<char>(7 * i)};
  struct TCase {
    int Depth, ColourType;
  };
  for (const TCase c : {TCase{1, 3}, TCase{2, 3}, TCase{4, 3}, TCase{1, 0}, TCase{2, 0}, TCase{4, 0}}) {
    SCOPED_TRACE("depth " + std::to_string(c.Depth) + " colour type " + std::to_string(c.ColourType));
    const int levels = 1 << c.Depth;
    // The modulo keeps values below levels, as LowDepthPng needs, and the factor 3 shifts each row
    // against the one above.
    auto value = [&](int x, int y) { return (x + 3 * y) % levels; };
    auto expected = [&](int v) -> std::array<int, 3> {
      if (c.ColourType == 0) {
        // Grey levels are stretched to the full 8-bit range: two bits give 0, 85, 170 and 255,
        // four bits give multiples of 17.
        const int grey = v * 255 / (levels - 1);
        return {grey, grey, grey};
      }
      // The cast goes through uint8_t because char may be signed: entry 5 has red 200, which would
      // otherwise read as -56.
      return {static_cast<uint8_t>(palette[3 * v]), static_cast<uint8_t>(palette[3 * v + 1]),
              static_cast<uint8_t>(palette[3 * v + 2])};
    };
    // The palette is cut to the entries the depth can address, 6 bytes for 1 bit and 48 for 4
    // bits. For grey images it is passed too, but LowDepthPng ignores it.
    const std::string bytes =
        LowDepthPng(13, 7, c.Depth, c.ColourType, palette.substr(0, 3 * static_cast<size_t>(levels)), value);
    const auto file = FDir / "low.png";
    WriteFileBytes(file, bytes);
    TImage64Holder wide;
    ASSERT_TRUE(LoadImage64FromFile(wide.I, file, true, 1.0f));
    TImage32Holder narrow;
    ASSERT_TRUE(LoadImage32FromFile(narrow.I, file));
    // Texts()[0] is evaluated only when the expectation fails, and then there is at least one
    // message, so the index is valid.
    EXPECT_EQ(FSink->Count(), 0u) << FSink->Texts()[0];
    ASSERT_EQ(wide.I.Width, 13);
    ASSERT_EQ(narrow.I.Height, 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        const auto rgb = expected(value(x, y));
        const TRGBAPixel64& p = wide.I.Data[y * 13 + x];
        ASSERT_EQ(p, (TRGBAPixel64{uint16_t(rgb[0] * 257), uint16_t(rgb[1] * 257), uint16_t(rgb[2] * 257), 65535}))
            << x << "," << y;
        ASSERT_EQ(narrow.I.Data[y * 13 + x],
                  0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]));
      }
  }
}

// The flat image ImageMagick writes as a 1-bit palette PNG of one colour.
TEST_F(ImagesFreeImageTest, AFlatImageOfImageMagickOpens) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  const auto file = FDir / "flat.png";
  // The quotes around the colour keep the shell from treating # specially.
  ASSERT_EQ(std::system(("convert -size 20x10 xc:'#336699' " + file.string() + " >/dev/null 2>&1").c_str()), 0);
  const std::string bytes = ReadFileBytes(file);
  // The depth is at offset 24: 8 bytes of signature, 4 of length, 4 of type, then width and height
  // at 4 each. The colour type follows at 25. These checks make sure the file really is the 1-bit
  // palette case.
  ASSERT_EQ(static_cast<int>(bytes[24]), 1) << "ImageMagick wrote another depth";
  ASSERT_EQ(static_cast<int>(bytes[25]), 3) << "ImageMagick wrote another colour type";
  ASSERT_TRUE(LoadImage64FromFile(F64, file, true, 1.0f)) << (FSink->Count() ? FSink->Texts()[0] : "");
  ASSERT_EQ(F64.Size, 200);
  for (int64_t i = 0; i < F64.Size; ++i)
    ASSERT_EQ(F64.Data[i], (TRGBAPixel64{0x3333, 0x6666, 0x9999, 65535}));
}

TEST_F(ImagesFreeImageTest, TruncatedAndCorruptFilesAreRefused) {
  TImage32Holder src32 = Pattern32(96, 64);
  TImage64Holder src64 = Pattern64(96, 64);
  std::vector<std::filesystem::path> goods;
  for (const char* name : {"g.png", "g.jpg", "g.bmp", "g.tga"}) {
    ASSERT_TRUE(SaveImage32ToFile(src32.I, FDir / name, {})) << name;
    goods.push_back(FDir / name);
  }
  for (const char* name : {"g16.tif", "g16.png"}) {
    ASSERT_TRUE(SaveImage64ToFile(src64.I, FDir / name, {})) << name;
    goods.push_back(FDir / name);
  }
  for (const auto& good : goods) {
    const std::string bytes = ReadFileBytes(good);
    // The cuts leave an empty file, the first 8 bytes (for PNG just its signature), a little more,
    // and a third of the file, where decoding may already have begun. The bad file's name still
    // ends in the original extension.
    for (size_t cut : {size_t{0}, size_t{8}, size_t{40}, bytes.size() / 3}) {
      const auto bad = FDir / ("cut-" + std::to_string(cut) + "-" + good.filename().string());
      WriteFileBytes(bad, bytes.substr(0, cut));
      FSink->Clear();
      TImage64Holder img64;
      EXPECT_FALSE(LoadImage64FromFile(img64.I, bad, false, 1.0f)) << bad;
      ASSERT_GE(FSink->Count(), 1u) << bad;
      // The name, then why on a line of its own: an empty file holds no
      // image of any kind; a cut one ends early or is damaged.
      const std::string head = "Failed to load image: " + bad.string() + "\n";
      // Several messages may be recorded for one load, so the last one is taken as the loader's
      // own report.
      const std::string told = FSink->Texts().back();
      ASSERT_EQ(told.rfind(head, 0), 0u) << told;
      if (cut == 0)
        EXPECT_EQ(told.substr(head.size()), "The file holds no image of a kind the image library reads.");
      else
        EXPECT_GT(told.size(), head.size() + 10) << told;
    }
    // Garbage after a valid header.
    std::string corrupt = bytes.substr(0, std::min<size_t>(bytes.size(), 64));
    // With 64 bytes kept, the file is at most 4160 bytes long. A 96 x 64 BMP needs 18432 bytes of
    // pixels at 24 bits, so even a format without checksums runs short of data.
    corrupt.append(4096, '\x5A');
    const auto bad = FDir / ("corrupt-" + good.filename().string());
    WriteFileBytes(bad, corrupt);
    TImage64Holder img64;
    EXPECT_FALSE(LoadImage64FromFile(img64.I, bad, false, 1.0f)) << bad;
  }
}

// JPEGs with halved chroma decode as libjpeg's default decode does, within
// a code, through every loader: one made here with colour edges, and a
// photograph of the shared samples when they are there.
TEST_F(ImagesFreeImageTest, JpegsDecodeAsLibjpegItselfDoes) {
  const auto made = FDir / "edges.jpg";
  ASSERT_TRUE(vantorel::test::WriteJpeg420(made, ColourEdges(96, 64), 92));
  std::vector<std::filesystem::path> files = {made};
  const auto photo = std::filesystem::path(VANTOREL_SHARED_DATA) / "plantcv" / "seedhead-rgb.jpg";
  // The photograph is optional; without it the test still runs on the file made above.
  if (std::filesystem::exists(photo)) files.push_back(photo);
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    const vantorel::test::TJpegPixels want = vantorel::test::DecodeJpegStandard(file);
    ASSERT_GT(want.Width, 0);
    // Without chroma halved in both directions there would be no upsampling to compare, and the
    // test would pass without showing anything.
    ASSERT_TRUE(want.ChromaHalvedX && want.ChromaHalvedY);
    const std::string bytes = ReadFileBytes(file);
    TImage64Holder fromFile, fromStream, converted;
    TImage32Holder small, smallFromStream;
    TICCProfileBlob none;
    ASSERT_TRUE(LoadImage64FromFile(fromFile.I, file, false, 1.0f));
    ASSERT_TRUE(LoadImage64FromStream(bytes, fromStream.I, file.string(), true, 1.0f));
    ASSERT_TRUE(LoadImage64FromFileConvertToProfile(converted.I, file, none, 1.0f));
    ASSERT_TRUE(LoadImage32FromFile(small.I, file));
    ASSERT_TRUE(LoadImage32FromStream(smallFromStream.I, bytes, true));
    // All five results are held to the same reference, so a loader that takes its own decoding
    // path is caught on its own line.
    EXPECT_LE(LargestDifference(want, fromFile.I), 1);
    EXPECT_LE(LargestDifference(want, fromStream.I), 1);
    EXPECT_LE(LargestDifference(want, converted.I), 1);
    EXPECT_LE(LargestDifference(want, small.I), 1);
    EXPECT_LE(LargestDifference(want, smallFromStream.I), 1);
  }
}

TEST_F(ImagesFreeImageTest, MetadataTags) {
  FIBITMAP* b = FreeImage_Allocate(10, 10, 24);
  // This helper takes the metadata model before the bitmap, whereas the rational and short ones
  // take the bitmap first.
  EXPECT_TRUE(FreeImage_AddStringTag(FIMD_EXIF_MAIN, b, "Make", "Vantorel"));
  FreeImage_AddRationalTag(b, FIMD_EXIF_EXIF, "ApertureValue", 2.8);
  FreeImage_AddShortTag(b, FIMD_EXIF_EXIF, "ISOSpeedRatings", 400);
  FreeImage_AddRationalTag(b, FIMD_EXIF_EXIF, "ExposureTime", 0.01);
  EXPECT_EQ(FSink->Count(), 0u);
  FITAG* tag = nullptr;
  ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_EXIF, b, "ApertureValue", &tag));
  // A rational tag holds two 32-bit numbers, numerator then denominator; 2.8 is stored as 2800 /
  // 1000.
  const auto* r = static_cast<const uint32_t*>(FreeImage_GetTagValue(tag));
  EXPECT_EQ(r[0], 2800u);
  EXPECT_EQ(r[1], 1000u);
  // ISO times exposure time over the aperture squared: 400 * 0.01 / 7.84 is about 0.5102. All
  // three tags have to be found for this value to come out.
  EXPECT_NEAR(GetExposureFromExif(b, FIMD_EXIF_EXIF), 400 * 0.01 / (2.8 * 2.8), 1e-5);
  std::string dump;
  DumpImageMetadata(b, FIMD_EXIF_MAIN, dump);
  // The number in brackets is FreeImage's tag type: 2 for text, 3 for a short and 5 for a
  // rational.
  EXPECT_EQ(dump, "[2] Make: Vantorel\n");
  DumpImageMetadata(b, FIMD_EXIF_EXIF, dump);
  EXPECT_NE(dump.find("[5] ApertureValue: 2.80\n"), std::string::npos);
  EXPECT_NE(dump.find("[3] ISOSpeedRatings: 400\n"), std::string::npos);
  FreeImage_Unload(b);
}

TEST_F(ImagesFreeImageTest, FileExtensionsOfTheImageLibrary) {
  for (const char* yes : {"a.jpg", "b.JPEG", "c.Png", "d.psd", "e.ico", "f.exr", "g.gif", "h.tga", "i.tif", "j.TIFF"})
    EXPECT_TRUE(IsImageFileExt(yes)) << yes;
  // BMP is not accepted by this check, although the loaders above read BMP files. Only the last
  // extension counts, so d.tif.txt is refused, as is a name without one.
  for (const char* no : {"a.bmp", "b.cube", "c", "d.tif.txt"}) EXPECT_FALSE(IsImageFileExt(no)) << no;
}

}  // namespace
