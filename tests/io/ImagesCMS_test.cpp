#include "io/ImagesCMS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"
#include "io/Images_FreeImage.h"
#include "platform/PlatformMessages.h"
#include "platform/TBitmap.h"
#include "support/TestSupport.h"

using vantorel::test::TempDir;

namespace {

// Routes reports into the recording sink for the lifetime of the guard.
class ScopedReportsToSink {
public:
  ScopedReportsToSink() : FPrevious(SetShowMessageProc([](const std::string& t) { PlainMessageBox(t); })) {}
  ~ScopedReportsToSink() { SetShowMessageProc(FPrevious); }

private:
  TShowMessageProc FPrevious;
};

TEST(ImagesCMSTest, Image32DisplayCopiesWithoutTransform) {
  TImage32Holder g;
  TImage32::Alloc(g.I, 1, 2);  // one pixel wide: the 24-bit row must not overrun
  g.I.Data[0] = 0x80112233u;   // A=0x80 R=0x11 G=0x22 B=0x33
  g.I.Data[1] = 0xFF445566u;
  TBitmap b24(0, 0, pf24bit);
  Image32CMSCopyTo(g.I, b24, nullptr);
  ASSERT_EQ(b24.Width(), 1);
  ASSERT_EQ(b24.Height(), 2);
  const uint8_t* row = b24.ScanLine(1);
  EXPECT_EQ(row[0], 0x66);
  EXPECT_EQ(row[1], 0x55);
  EXPECT_EQ(row[2], 0x44);

  // A 32-bit bitmap in its own order, opaque: what a painter of it shows
  // is the image's colour.
  TBitmap b32(0, 0, pf32bit);
  Image32CMSCopyTo(g.I, b32, nullptr);
  const uint8_t* px = b32.ScanLine(0);
  EXPECT_EQ(px[0], 0x33);
  EXPECT_EQ(px[1], 0x22);
  EXPECT_EQ(px[2], 0x11);
  EXPECT_EQ(px[3], 255);
  EXPECT_EQ(b32.Image().pixel(0, 0), 0xFF112233u);
}

TEST(ImagesCMSTest, Image64DisplayCopiesTakeTheHighBytes) {
  TImage64Holder g;
  TImage64::Alloc(g.I, 2, 1);
  g.I.Data[1] = MakeRGBA64(0x1234, 0x5678, 0x9ABC, 0xDEF0);
  TBitmap b24(0, 0, pf24bit);
  Image64CMSCopyTo(g.I, b24, nullptr);
  const uint8_t* p = b24.ScanLine(0) + 3;
  EXPECT_EQ(p[0], 0x9A);
  EXPECT_EQ(p[1], 0x56);
  EXPECT_EQ(p[2], 0x12);
  TBitmap b32(0, 0, pf32bit);
  Image64CMSCopyTo(g.I, b32, nullptr);
  const uint8_t* q = b32.ScanLine(0) + 4;
  EXPECT_EQ(q[0], 0x9A);
  EXPECT_EQ(q[1], 0x56);
  EXPECT_EQ(q[2], 0x12);
  EXPECT_EQ(q[3], 0xDE);
}

TEST(ImagesCMSTest, DisplayCopiesThroughATransform) {
  TProfileHolder srgb(cmsCreate_sRGBProfile());
  TTransformHolder to24(
      cmsCreateTransform(srgb.get(), TYPE_BGRA_8, srgb.get(), TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, 0));
  TTransformHolder to32(
      cmsCreateTransform(srgb.get(), TYPE_BGRA_8, srgb.get(), TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC, 0));
  TImage32Holder g;
  TImage32::Alloc(g.I, 3, 1);
  for (int i = 0; i < 3; ++i) g.I.Data[i] = 0x00102030u;
  TBitmap b24(0, 0, pf24bit), b32(0, 0, pf32bit);
  Image32CMSCopyTo(g.I, b24, to24.get());
  Image32CMSCopyTo(g.I, b32, to32.get());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b24.ScanLine(0)[i * 3], 0x30);
    EXPECT_EQ(b24.ScanLine(0)[i * 3 + 2], 0x10);
    EXPECT_EQ(b32.ScanLine(0)[i * 4], 0x30);
    EXPECT_EQ(b32.ScanLine(0)[i * 4 + 2], 0x10);
    EXPECT_EQ(b32.ScanLine(0)[i * 4 + 3], 255);  // forced opaque after the transform
  }
}

// A 400 x 200 image into a 100 x 100 box: w 100, h 50, y offset 25, x
// offset 0, a bitmap of 100 x 75 (the margin above the picture, none
// below); a box of the image's own aspect takes the full height; a box or
// an image without pixels draws nothing.
TEST(ImagesCMSTest, FitLetterboxesIntoTheBox) {
  TImage32Holder g;
  TImage32::Alloc(g.I, 400, 200);
  std::fill(g.I.Data, g.I.Data + g.I.Size, 0xFFFFFFFFu);
  const struct {
    int W, H;
    TRect At;
    int BitmapW, BitmapH;
  } cases[] = {{100, 100, MakeRect(0, 25, 100, 75), 100, 75},
               {40, 20, MakeRect(0, 0, 40, 20), 40, 20},
               {100, 20, MakeRect(30, 0, 70, 20), 70, 20},
               {0, 20, TRect{}, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
    EXPECT_EQ(Image32FitRect(g.I, c.W, c.H), c.At);
    TBitmap b(0, 0, pf24bit);
    Image32CMSCopyToFit(g.I, b, c.W, nullptr, c.H);
    EXPECT_EQ(b.Width(), c.BitmapW);
    EXPECT_EQ(b.Height(), c.BitmapH);
    if (c.BitmapH == 0) continue;
    // Black in the margin above and left, the image's white inside.
    if (c.At.Top > 0) {
      EXPECT_EQ(b.ScanLine(c.At.Top - 1)[3 * c.At.Left], 0);
    }
    if (c.At.Left > 0) {
      EXPECT_EQ(b.ScanLine(c.At.Top)[3 * (c.At.Left - 1)], 0);
    }
    EXPECT_EQ(b.ScanLine(c.At.Top)[3 * c.At.Left], 255);
    EXPECT_EQ(b.ScanLine(c.At.Bottom - 1)[3 * c.At.Right - 1], 255);
  }
  TImage32Holder empty;
  TBitmap none(0, 0, pf24bit);
  Image32CMSCopyToFit(empty.I, none, 100, nullptr, 100);
  EXPECT_EQ(none.Width(), 0);
}

// A bitmap's copy keeps its size and colour and is opaque; into a freshly
// made, empty bitmap nothing is copied; an 8-bit source is refused.
TEST(ImagesCMSTest, BitmapCopies) {
  TBitmap translucent(2, 1, pf32bit);
  uint8_t* t = translucent.ScanLine(0);
  t[0] = 0x33, t[1] = 0x22, t[2] = 0x11, t[3] = 0x40;
  t[4] = 0x01, t[5] = 0x02, t[6] = 0x03, t[7] = 0x00;
  TBitmap copy(1, 1, pf24bit);
  BitmapCMSCopyTo(translucent, copy, nullptr);
  ASSERT_EQ(copy.Width(), 2);
  EXPECT_EQ(copy.PixelFormat(), pf32bit);
  EXPECT_EQ(copy.Image().pixel(0, 0), 0xFF112233u);
  EXPECT_EQ(copy.Image().pixel(1, 0), 0xFF030201u);
  TBitmap rgb(3, 2, pf24bit), into(1, 1, pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 9; ++x) rgb.ScanLine(y)[x] = uint8_t(10 * y + x);
  BitmapCMSCopyTo(rgb, into, nullptr);
  ASSERT_EQ(into.Width(), 3);
  ASSERT_EQ(into.Height(), 2);
  for (int y = 0; y < 2; ++y) EXPECT_EQ(std::memcmp(into.ScanLine(y), rgb.ScanLine(y), 9), 0) << y;
  TBitmap empty;
  BitmapCMSCopyTo(rgb, empty, nullptr);
  EXPECT_EQ(empty.Width(), 0);
  ScopedRecordingSink sink;
  TBitmap grey(2, 2, pf8bit), target(1, 1, pf24bit);
  BitmapCMSCopyTo(grey, target, nullptr);
  EXPECT_EQ(sink->Texts(), std::vector<std::string>{"BitmapCMSCopyTo error: unsupported pixel format"});
}

TEST(ImagesCMSTest, ConversionFailuresLeaveDestinationUntouched) {
  ScopedRecordingSink sink;
  ScopedReportsToSink reports;
  TImage64Holder a, b, c;
  TImage64::Alloc(a.I, 100, 200);
  TImage64::Alloc(b.I, 200, 100);
  TImage64::Alloc(c.I, 10, 10);
  TImage64::Fill(a.I, MakeRGBA64(1000, 2000, 3000, 65535));
  TImage64::Fill(b.I, MakeRGBA64(7, 7, 7, 7));
  // Equal pixel counts pass the size test; two empty blobs mean sRGB to sRGB.
  EXPECT_TRUE(Image64ConvertToProfile(a.I, b.I, {}, {}));
  EXPECT_NEAR(b.I.Data[0].G, 2000, 2);

  EXPECT_FALSE(Image64ConvertToProfile(a.I, c.I, {}, {}));
  TICCProfileBlob junk;
  junk.Data.assign(200, 0x42);
  TImage64::Fill(b.I, MakeRGBA64(7, 7, 7, 7));
  EXPECT_FALSE(Image64ConvertToProfile(a.I, b.I, junk, {}));
  EXPECT_EQ(b.I.Data[0].R, 7);
  // A grey profile cannot take RGBA pixels: the transform fails and says so.
  TToneCurveHolder gamma(cmsBuildGamma(nullptr, 2.2));
  TProfileHolder grey(cmsCreateGrayProfile(cmsD50_xyY(), gamma.get()));
  TProfileHolder srgb(cmsCreate_sRGBProfile());
  EXPECT_FALSE(Image64ConvertToProfileHandles(a.I, b.I, grey.get(), srgb.get()));
  EXPECT_EQ(b.I.Data[0].R, 7);
  const auto texts = sink->Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Image64ConvertToProfile Error: Images sizes differ!");
  EXPECT_EQ(texts[1], "Image64ConvertToProfile: Error loading source profile");
  EXPECT_EQ(texts[2].rfind("Image64ConvertToProfile: Error converting profile, failed to create Transform from ", 0),
            0u);
}

// A large image is converted in bands on several workers: every pixel must
// come out exactly as one transform over the whole block gives it, none
// twice and none left out, also where the bands do not split evenly. The
// destination is another image than the source, and takes the source's
// alpha, never keeping what it held.
TEST(ImagesCMSTest, BandedConversionEqualsOneTransformOverTheWholeImage) {
  TProfileHolder srgb(cmsCreate_sRGBProfile()), adobe(CreateAdobeRGBProfile());
  TImage64Holder src, banded, whole;
  for (TImage64* im : {&src.I, &banded.I, &whole.I}) {
    ASSERT_TRUE(TImage64::Alloc(*im, 613, 509));
    TImage64::Fill(*im, MakeRGBA64(1, 2, 3, 4));
  }
  for (int64_t i = 0; i < src.I.Size; ++i)
    src.I.Data[i] = MakeRGBA64(static_cast<uint16_t>(i * 7919), static_cast<uint16_t>(i * 104729),
                               static_cast<uint16_t>(65535 - i * 31), static_cast<uint16_t>(i));
  ASSERT_TRUE(Image64ConvertToProfileHandles(src.I, banded.I, srgb.get(), adobe.get()));
  TTransformHolder t(cmsCreateTransform(srgb.get(), TYPE_RGBA_16, adobe.get(), TYPE_RGBA_16,
                                        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
  ASSERT_NE(t, nullptr);
  cmsDoTransform(t.get(), src.I.Data, whole.I.Data, static_cast<cmsUInt32Number>(src.I.Size));
  for (int64_t i = 0; i < src.I.Size; ++i) {
    const TRGBAPixel64 want = {whole.I.Data[i].R, whole.I.Data[i].G, whole.I.Data[i].B, src.I.Data[i].A};
    ASSERT_EQ(banded.I.Data[i], want) << i;
  }
}

// Display copies of a large image are split across the image workers and
// share one transform (with its cache): the bitmap must be the one a single
// worker writes, in both bitmap depths and from both image depths.
TEST(ImagesCMSTest, DisplayCopiesOnSeveralWorkersEqualOneWorker) {
  TProfileHolder srgb(cmsCreate_sRGBProfile()), adobe(CreateAdobeRGBProfile());
  TImage32Holder i32;
  TImage64Holder i64;
  ASSERT_TRUE(TImage32::Alloc(i32.I, 1031, 613));
  ASSERT_TRUE(TImage64::Alloc(i64.I, 1031, 613));
  for (int64_t i = 0; i < i32.I.Size; ++i) {
    // Runs of equal pixels exercise the transform's one-pixel cache.
    const uint32_t v = static_cast<uint32_t>((i / 3) * 2654435761u);
    i32.I.Data[i] = v;
    i64.I.Data[i] = MakeRGBA64(static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 8), static_cast<uint16_t>(v >> 16),
                               static_cast<uint16_t>(v >> 3));
  }
  auto bytesOf = [](const TBitmap& b) {
    std::vector<uint8_t> bytes;
    const int rowBytes = b.Width() * (b.PixelFormat() == pf24bit ? 3 : 4);
    for (int y = 0; y < b.Height(); ++y) bytes.insert(bytes.end(), b.ScanLine(y), b.ScanLine(y) + rowBytes);
    return bytes;
  };
  for (TPixelFormat format : {pf24bit, pf32bit}) {
    const cmsUInt32Number out = format == pf24bit ? TYPE_BGR_8 : TYPE_BGRA_8;
    TTransformHolder t8(cmsCreateTransform(srgb.get(), TYPE_BGRA_8, adobe.get(), out, INTENT_PERCEPTUAL, 0));
    TTransformHolder t16(cmsCreateTransform(srgb.get(), TYPE_RGBA_16, adobe.get(), out, INTENT_PERCEPTUAL, 0));
    for (cmsHTRANSFORM t8h : {t8.get(), static_cast<cmsHTRANSFORM>(nullptr)}) {
      cmsHTRANSFORM t16h = t8h ? t16.get() : nullptr;
      std::vector<uint8_t> one32, one64, many32, many64;
      for (int workers : {1, 8}) {
        vantorel::detail::SetImageFilterThreads(workers);
        TBitmap b32(0, 0, format), b64(0, 0, format);
        Image32CMSCopyTo(i32.I, b32, t8h);
        Image64CMSCopyTo(i64.I, b64, t16h);
        (workers == 1 ? one32 : many32) = bytesOf(b32);
        (workers == 1 ? one64 : many64) = bytesOf(b64);
      }
      vantorel::detail::SetImageFilterThreads(0);
      EXPECT_EQ(one32, many32) << format << (t8h ? " transform" : " plain");
      EXPECT_EQ(one64, many64) << format << (t8h ? " transform" : " plain");
    }
  }
}

// Our conversion of an Adobe RGB image to sRGB must agree with Little CMS's
// own TIFF tool on the same file.
TEST(ImagesCMSTest, ConversionMatchesTificc) {
  const char* adobePath = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  if (!std::filesystem::exists(adobePath)) GTEST_SKIP() << "icc-profiles-free not installed";
  if (std::system("command -v tificc >/dev/null 2>&1") != 0) GTEST_SKIP() << "tificc not installed";
  ScopedRecordingSink sink;
  TempDir dir;
  TICCProfileBlob adobe;
  const std::string bytes = vantorel::test::ReadFileBytes(adobePath);
  adobe.Data.assign(bytes.begin(), bytes.end());
  TImage64Holder src;
  TImage64::Alloc(src.I, 64, 64);
  for (int64_t i = 0; i < src.I.Size; ++i)
    src.I.Data[i] = MakeRGBA64(static_cast<uint16_t>(i * 1031), static_cast<uint16_t>(i * 4099),
                               static_cast<uint16_t>(65535 - i * 13), 65535);
  const auto in = dir / "in.tif";
  const auto out = dir / "out.tif";
  ASSERT_TRUE(SaveImage64ToFile(src.I, in, adobe));
  // Both sides read the destination profile from the same bytes: a profile
  // read from a file inverts its curves numerically, the built-in one does not.
  TProfileHolder srgbProfile(cmsCreate_sRGBProfile());
  TICCProfileBlob srgb;
  ASSERT_TRUE(SaveProfileToBlob(srgbProfile.get(), srgb));
  const auto srgbFile = dir / "srgb.icc";
  vantorel::test::WriteFileBytes(srgbFile, std::string(srgb.Data.begin(), srgb.Data.end()));
  const std::string cmd =
      "tificc -t1 -w16 -o" + srgbFile.string() + " " + in.string() + " " + out.string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  TImage64Holder ours, theirs;
  ASSERT_TRUE(LoadImage64FromFileConvertToProfile(ours.I, in, srgb, 1.0f));
  ASSERT_TRUE(LoadImage64FromFile(theirs.I, out, false, 1.0f));
  ASSERT_EQ(ours.I.Size, theirs.I.Size);
  int worst = 0;
  for (int64_t i = 0; i < ours.I.Size; ++i) {
    worst =
        std::max({worst, std::abs(ours.I.Data[i].R - theirs.I.Data[i].R),
                  std::abs(ours.I.Data[i].G - theirs.I.Data[i].G), std::abs(ours.I.Data[i].B - theirs.I.Data[i].B)});
  }
  EXPECT_LE(worst, 1);
  EXPECT_EQ(sink->Count(), 0u);
}

}  // namespace
