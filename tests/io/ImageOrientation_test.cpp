// JPEGs turned upright by their Exif orientation, all eight of them, on a
// 40 x 20 picture of four coloured quadrants.

#include "io/ImageOrientation.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "io/Images_FreeImage.h"
#include "support/ExifJpeg.h"
#include "support/TestSupport.h"

using vantorel::test::QuadrantColour;
using vantorel::test::QuadrantJpeg;
using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

namespace {

constexpr int kWidth = 40, kHeight = 20;

struct TOrientationCase {
  uint16_t Orientation;
  // The stored pixel that shows at (X, Y) of the upright picture, whose
  // width is W.
  std::function<void(int x, int y, int w, int& sx, int& sy)> Stored;
};

const TOrientationCase kCases[] = {
    {1, [](int x, int y, int, int& sx, int& sy) { sx = x, sy = y; }},
    {2, [](int x, int y, int, int& sx, int& sy) { sx = kWidth - 1 - x, sy = y; }},
    {3, [](int x, int y, int, int& sx, int& sy) { sx = kWidth - 1 - x, sy = kHeight - 1 - y; }},
    {4, [](int x, int y, int, int& sx, int& sy) { sx = x, sy = kHeight - 1 - y; }},
    // Row 0 on the left, column 0 at the top.
    {5, [](int x, int y, int, int& sx, int& sy) { sx = y, sy = x; }},
    // Row 0 on the right, column 0 at the top.
    {6, [](int x, int y, int w, int& sx, int& sy) { sx = y, sy = w - 1 - x; }},
    // Row 0 on the right, column 0 at the bottom.
    {7, [](int x, int y, int w, int& sx, int& sy) { sx = kWidth - 1 - y, sy = w - 1 - x; }},
    // Row 0 on the left, column 0 at the bottom.
    {8, [](int x, int y, int, int& sx, int& sy) { sx = kWidth - 1 - y, sy = x; }},
};

uint32_t PixelAt(FIBITMAP* b, int x, int y) {
  RGBQUAD q{};
  FreeImage_GetPixelColor(b, unsigned(x), FreeImage_GetHeight(b) - 1 - unsigned(y), &q);
  return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 40) return false;
  return true;
}

uint16_t StoredOrientation(FIBITMAP* b) {
  FITAG* tag = nullptr;
  if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, b, "Orientation", &tag) || !tag) return 0;
  return *static_cast<const uint16_t*>(FreeImage_GetTagValue(tag));
}

}  // namespace

// Every orientation shows the quadrant the tag says at each point: a 40 x 20
// picture with orientations 5 to 8 opens 20 x 40, and the tag then reads 1.
TEST(ImageOrientation, JpegsAreTurnedUprightByTheirExifOrientation) {
  TempDir dir;
  for (const TOrientationCase& c : kCases) {
    SCOPED_TRACE(c.Orientation);
    const std::filesystem::path file = dir / ("o" + std::to_string(c.Orientation) + ".jpg");
    WriteFileBytes(file, QuadrantJpeg(kWidth, kHeight, c.Orientation));
    std::string problem;
    FIBITMAP* b = LoadUprightBitmapFromFile(file, &problem);
    ASSERT_NE(b, nullptr) << problem;
    const bool quarter = c.Orientation >= 5;
    const int w = int(FreeImage_GetWidth(b)), h = int(FreeImage_GetHeight(b));
    EXPECT_EQ(w, quarter ? kHeight : kWidth);
    EXPECT_EQ(h, quarter ? kWidth : kHeight);
    // The centre of each quadrant of the upright picture.
    for (int qy : {0, 1})
      for (int qx : {0, 1}) {
        const int x = w / 4 + qx * w / 2, y = h / 4 + qy * h / 2;
        int sx = 0, sy = 0;
        c.Stored(x, y, w, sx, sy);
        ASSERT_TRUE(sx >= 0 && sy >= 0 && sx < kWidth && sy < kHeight) << sx << "," << sy;
        const uint32_t want = QuadrantColour(2 * sx >= kWidth, 2 * sy >= kHeight);
        EXPECT_TRUE(Near(PixelAt(b, x, y), want)) << std::hex << PixelAt(b, x, y) << " at " << std::dec << x << ","
                                                  << y << " for stored " << sx << "," << sy;
      }
    EXPECT_EQ(StoredOrientation(b), 1);
    UnloadBitmap(b);
  }
}

// Without the tag, and with a value no orientation has, the picture stays
// as stored; the plain loader never turns anything.
TEST(ImageOrientation, OtherPicturesStayAsStored) {
  TempDir dir;
  for (const uint16_t orientation : {uint16_t(0), uint16_t(9), uint16_t(6)}) {
    const std::filesystem::path file = dir / ("p" + std::to_string(orientation) + ".jpg");
    WriteFileBytes(file, QuadrantJpeg(kWidth, kHeight, orientation));
    FIBITMAP* b = orientation == 6 ? LoadBitmapFromFile(file) : LoadUprightBitmapFromFile(file);
    ASSERT_NE(b, nullptr) << orientation;
    EXPECT_EQ(FreeImage_GetWidth(b), unsigned(kWidth)) << orientation;
    EXPECT_TRUE(Near(PixelAt(b, 5, 5), 0xFF0000u)) << orientation;
    UnloadBitmap(b);
  }
}

// The turned picture keeps the file's colour profile and its other tags.
TEST(ImageOrientation, TurningKeepsProfileAndTags) {
  TempDir dir;
  FIBITMAP* b = nullptr;
  {
    const std::filesystem::path plain = dir / "plain.jpg";
    WriteFileBytes(plain, QuadrantJpeg(kWidth, kHeight, 8));
    b = LoadBitmapFromFile(plain);
    ASSERT_NE(b, nullptr);
  }
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  ASSERT_TRUE(cmsSaveProfileToMem(srgb, nullptr, &size));
  std::string bytes(size, '\0');
  ASSERT_TRUE(cmsSaveProfileToMem(srgb, bytes.data(), &size));
  cmsCloseProfile(srgb);
  FreeImage_CreateICCProfile(b, bytes.data(), long(size));
  ASSERT_TRUE(FreeImage_AddStringTag(FIMD_COMMENTS, b, "Comment", "kept"));
  FIBITMAP* before = b;
  ASSERT_TRUE(TurnUprightByExif(b));
  EXPECT_NE(b, before);
  EXPECT_EQ(FreeImage_GetWidth(b), unsigned(kHeight));
  const FIICCPROFILE* profile = FreeImage_GetICCProfile(b);
  ASSERT_TRUE(profile && profile->data);
  EXPECT_EQ(std::string(static_cast<const char*>(profile->data), size_t(profile->size)), bytes);
  FITAG* tag = nullptr;
  ASSERT_TRUE(FreeImage_GetMetadata(FIMD_COMMENTS, b, "Comment", &tag));
  EXPECT_EQ(StoredOrientation(b), 1);
  // Upright now: a second call changes nothing.
  before = b;
  ASSERT_TRUE(TurnUprightByExif(b));
  EXPECT_EQ(b, before);
  UnloadBitmap(b);
}
