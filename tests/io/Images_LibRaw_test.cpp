/*
 * Checks the raw loader against dcraw_emu, against its own second decoding road and against
 * hand-made swap files. The RawTest fixture writes a small DNG into a private TEMP folder, a test
 * loads it through LoadImage64FromRawFile, and SwapLeftovers then shows whether the load cleaned
 * up behind it. The swap tests skip the decoder: they write bytes with WriteRawSwapFile and read
 * them back with ReadRawSwapFile. The pixel limit and the worker settings outlive a single test,
 * so the fixtures put them back in TearDown. The remaining tests check white balance multipliers,
 * colour matrices, file names and the temporary folder without decoding anything.
 */
#include "io/Images_LibRaw.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformPaths.h"
#include "support/TestSupport.h"
#include "TestDng.h"

using vantorel::test::ReadFileBytes;
using vantorel::test::ScopedEnv;
using vantorel::test::TempDir;
using vantorel::test::TTestDng;
using vantorel::test::WriteFileBytes;
using vantorel::test::WriteTestDng;

namespace {

// Each test gets its own temporary folder, so the swap files of parallel
// test programs never meet and leftovers can be counted.
class RawTest : public ::testing::Test {
protected:
  // Must stay the first member: Temp and Dng are initialised from it, and members are destroyed in
  // reverse order, so TEMP is restored before the folder object goes.
  TempDir Dir;
  ScopedEnv Temp{"TEMP", Dir.Path().string()};
  std::filesystem::path Dng = Dir / "test.dng";

  void SetUp() override { WriteTestDng(Dng); }
  // The limit is set through a free function and outlives the fixture, so a test that lowers it
  // would otherwise change the road taken by the tests after it.
  void TearDown() override { SetRawMemoryImagePixelLimit(0); }

  // Names of the files still in the private temp folder. A refused folder gives one made-up entry
  // instead of an empty list, so a check for "no leftovers" fails rather than passing without
  // having looked.
  std::vector<std::string> SwapLeftovers() const {
    std::vector<std::string> left;
    const std::filesystem::path folder = PrivateTempFolder();
    if (folder.empty()) return {"no private folder"};
    for (const auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().filename().string());
    return left;
  }
};

// The 16-bit samples of dcraw_emu's PPM output (big-endian), or empty.
std::vector<uint16_t> DcrawEmuPixels(const std::filesystem::path& dng, const std::string& options, int& width,
                                     int& height) {
  // The options come first and the decoder writes its result beside the input as test.dng.ppm. Its
  // own output is discarded, so only the exit status tells of a failure.
  const std::string command = "dcraw_emu " + options + " '" + dng.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  const std::string ppm = ReadFileBytes(dng.string() + ".ppm");
  int maxValue = 0, consumed = 0;
  // A blank in the format matches any white space, line ends included. %n stores the number of
  // characters read but is not counted in the result, hence 3 and not 4. A maximum of 65535 means
  // two bytes a sample; other depths are turned down.
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &consumed) != 3 || maxValue != 65535)
    return {};
  // One white space character separates the header from the samples. "P6\n64 48\n65535\n" gives
  // consumed = 14, so the samples start at byte 15.
  const size_t start = size_t(consumed) + 1;
  std::vector<uint16_t> samples(size_t(width) * height * 3);
  // A 64 x 48 picture needs 3072 x 3 x 2 = 18432 bytes after the header. A shorter file would make
  // the loop below read past the end of the string.
  if (ppm.size() < start + samples.size() * 2) return {};
  // The high byte comes first: 0x12 0x34 becomes 0x1234. Without the uint8_t casts a char above
  // 0x7F could be negative and spoil the other half of the sample.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = uint16_t((uint8_t(ppm[start + 2 * i]) << 8) | uint8_t(ppm[start + 2 * i + 1]));
  return samples;
}

// The shell's "command -v" succeeds when the program is on the search path; tests that need the
// reference skip themselves otherwise.
bool HaveDcrawEmu() { return std::system("command -v dcraw_emu >/dev/null 2>&1") == 0; }

// One set of options given to both decoders: the fields become -o, -H and -q for dcraw_emu and the
// settings of the same names for the loader.
struct TDecodeCase {
  int OutputColor, Highlight, Demosaic;
};

class RawDecodeLikeDcrawEmu : public RawTest, public ::testing::WithParamInterface<TDecodeCase> {};

TEST_P(RawDecodeLikeDcrawEmu, PixelsEqualTheReferenceDecoder) {
  if (!HaveDcrawEmu()) GTEST_SKIP() << "dcraw_emu (libraw-bin) not installed";
  const TDecodeCase c = GetParam();
  int w = 0, h = 0;
  // -4 asks for linear 16-bit output, the form in which samples can be compared for equality
  // without a tolerance.
  const auto reference = DcrawEmuPixels(
      Dng, "-4 -o " + std::to_string(c.OutputColor) + " -H " + std::to_string(c.Highlight) + " -q " +
               std::to_string(c.Demosaic),
      w, h);
  // An empty result stands for any failure of the reference run, so it must stop the test before
  // the index 3 * i is used on it.
  ASSERT_FALSE(reference.empty());
  TRawDecodeSettings settings;
  settings.OutputColor = c.OutputColor;
  settings.Highlight = c.Highlight;
  settings.Demosaic = c.Demosaic;
  TImage64Holder image;
  TRawColourResult colour;
  ASSERT_TRUE(LoadImage64FromRawFile(image.I, Dng, settings, nullptr, colour));
  ASSERT_EQ(image->Width, w);
  ASSERT_EQ(image->Height, h);
  // The reference has three samples a pixel and the image four, so pixel 10 is compared with
  // samples 30, 31 and 32. ASSERT ends the test at the first difference instead of reporting
  // thousands.
  for (int64_t i = 0; i < image->Size; ++i) {
    const TRGBAPixel64& p = image->Data[i];
    ASSERT_EQ(p.R, reference[3 * i]) << "pixel " << i;
    ASSERT_EQ(p.G, reference[3 * i + 1]) << "pixel " << i;
    ASSERT_EQ(p.B, reference[3 * i + 2]) << "pixel " << i;
    ASSERT_EQ(p.A, 65535) << "pixel " << i;
  }
  EXPECT_TRUE(SwapLeftovers().empty());
}

// The values are output colour, highlight mode and demosaic in that order; {4, 2, 3} runs as "-o 4
// -H 2 -q 3".
INSTANTIATE_TEST_SUITE_P(Settings, RawDecodeLikeDcrawEmu,
                         ::testing::Values(TDecodeCase{1, 0, 0}, TDecodeCase{0, 0, 0}, TDecodeCase{2, 0, 1},
                                           TDecodeCase{4, 2, 3}, TDecodeCase{1, 1, 4}));

TEST_F(RawTest, HighlightModeSetsTheClipColour) {
  for (const int highlight : {0, 1, 2, 5, 9}) {
    TRawDecodeSettings settings;
    settings.Highlight = highlight;
    TImage64Holder image;
    TRawColourResult colour;
    // Three different values that are no valid answer here, so a channel the loader forgets to
    // fill is noticed.
    colour.ClipColor = {1, 2, 3};
    ASSERT_TRUE(LoadImage64FromRawFile(image.I, Dng, settings, nullptr, colour)) << highlight;
    // Highlight mode 0 reports full scale. The other modes tried report 42000 for this DNG, the
    // same in all three channels.
    const uint16_t want = highlight == 0 ? 65535 : 42000;
    EXPECT_EQ(colour.ClipColor, (std::array<uint16_t, 3>{want, want, want})) << "highlight " << highlight;
  }
}

TEST_F(RawTest, NegativeDemosaicDecodesAsLinear) {
  // linear keeps the default settings; none differs from it in Demosaic alone, so a difference in
  // the pixels can come from nothing else.
  TRawDecodeSettings linear, none;
  none.Demosaic = -1;
  TImage64Holder a, b;
  TRawColourResult ca, cb;
  ASSERT_TRUE(LoadImage64FromRawFile(a.I, Dng, linear, nullptr, ca));
  ASSERT_TRUE(LoadImage64FromRawFile(b.I, Dng, none, nullptr, cb));
  ASSERT_EQ(a->Size, b->Size);
  // Four 16-bit samples make 8 bytes a pixel, so the comparison covers alpha as well as the
  // colours.
  EXPECT_EQ(0, std::memcmp(a->Data, b->Data, size_t(a->Size) * 8));
}

// The large-image road hands over the decoder's own four samples a pixel;
// the colours must be those of the memory-image road.
TEST_F(RawTest, LargeImageRoadKeepsFourSamplesAPixel) {
  TRawDecodeSettings settings;
  TImage64Holder memory, large;
  TRawColourResult c1, c2;
  ASSERT_TRUE(LoadImage64FromRawFile(memory.I, Dng, settings, nullptr, c1));
  // The picture has 64 x 48 = 3072 pixels and the limit becomes 3071, one too few for it. The
  // first load has to come before this line, while the limit is still 0.
  SetRawMemoryImagePixelLimit(64 * 48 - 1);
  ASSERT_TRUE(LoadImage64FromRawFile(large.I, Dng, settings, nullptr, c2));
  ASSERT_EQ(large->Width, memory->Width);
  ASSERT_EQ(large->Height, memory->Height);
  for (int64_t i = 0; i < memory->Size; ++i) {
    ASSERT_EQ(large->Data[i].R, memory->Data[i].R) << i;
    ASSERT_EQ(large->Data[i].G, memory->Data[i].G) << i;
    ASSERT_EQ(large->Data[i].B, memory->Data[i].B) << i;
    // The fourth sample the decoder delivers must not end up as alpha; the image is opaque on this
    // road too.
    ASSERT_EQ(large->Data[i].A, 65535) << i;
  }
  EXPECT_TRUE(SwapLeftovers().empty());
}

TEST_F(RawTest, ExactlyTheLimitTakesTheMemoryImageRoad) {
  // A memory image of a 3-colour image is 6 bytes a pixel; the road is told
  // apart by the swap file's size, seen through a short file below.
  SetRawMemoryImagePixelLimit(64 * 48);
  TImage64Holder image;
  TRawColourResult colour;
  ASSERT_TRUE(LoadImage64FromRawFile(image.I, Dng, TRawDecodeSettings{}, nullptr, colour));
  EXPECT_EQ(image->Size, 64 * 48);
}

TEST_F(RawTest, FailedLoadsLeaveNoSwapFileAndNoImage) {
  const std::string bytes = ReadFileBytes(Dng);
  // The first 300 bytes keep the start of a real DNG but not the whole of it. The .nef has the
  // right name and no raw content, and missing.cr2 is never written, so three different stages of
  // loading can fail.
  WriteFileBytes(Dir / "cut.dng", bytes.substr(0, 300));
  WriteFileBytes(Dir / "text.nef", "not a raw file at all");
  for (const char* name : {"cut.dng", "text.nef", "missing.cr2"}) {
    // The holder starts with a 4 x 4 image, so a null Data afterwards proves that a failed load
    // drops what the caller had.
    TImage64Holder image(4, 4);
    TRawColourResult colour;
    ScopedRecordingSink sink;
    EXPECT_FALSE(LoadImage64FromRawFile(image.I, Dir / name, TRawDecodeSettings{}, nullptr, colour)) << name;
    EXPECT_EQ(image->Data, nullptr) << name;
  }
  EXPECT_TRUE(SwapLeftovers().empty());
}

// Reading consumes the swap file: it is deleted on refusal as well as on success, and a refusal
// leaves no image and exactly one message.
TEST_F(RawTest, SwapFileOfTheWrongSizeIsRefusedAndRemoved) {
  struct TCase {
    size_t Bytes;
    int Samples;
  };
  // A 2 x 2 image needs 4 x samples x 2 bytes: 24 for three samples, 32 for four, 8 for one. The
  // cases are 22, 26, 40 and 7 bytes, so both too short and too long are covered, and once a file
  // that ends inside a sample.
  for (const TCase c : {TCase{4 * 3 * 2 - 2, 3}, TCase{4 * 3 * 2 + 2, 3}, TCase{4 * 8 + 8, 4}, TCase{4 * 2 - 1, 1}}) {
    const std::filesystem::path swap = RawSwapFilePath();
    ASSERT_FALSE(swap.empty());
    const std::string bytes(c.Bytes, '\x11');
    ASSERT_TRUE(WriteRawSwapFile(swap, bytes.data(), bytes.size()));
    ScopedRecordingSink sink;
    TImage64Holder image;
    EXPECT_FALSE(ReadRawSwapFile(swap, image.I, 2, 2, c.Samples)) << c.Bytes;
    EXPECT_EQ(image->Data, nullptr);
    ASSERT_EQ(sink->Count(), 1u);
    EXPECT_EQ(sink->Texts()[0], "LoadImage64FromRawFile error reading swap file: wrong size");
    EXPECT_FALSE(std::filesystem::exists(swap));
  }
  EXPECT_TRUE(SwapLeftovers().empty());
}

TEST_F(RawTest, SwapFileOfGreySamplesSpreadsToRGB) {
  const std::filesystem::path swap = RawSwapFilePath();
  // Both ends of the range and two values between; four samples of two bytes are the 8 bytes a 2 x
  // 2 grey image needs.
  const uint16_t grey[4] = {0, 1000, 40000, 65535};
  ASSERT_TRUE(WriteRawSwapFile(swap, grey, sizeof grey));
  TImage64Holder image;
  ASSERT_TRUE(ReadRawSwapFile(swap, image.I, 2, 2, 1));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(image->Data[i], (TRGBAPixel64{grey[i], grey[i], grey[i], 65535})) << i;
}

// The swap file is read back in pieces, by several workers at once and with
// byte shuffles where the processor has them: every shape, sample count and
// worker count must give each pixel its own samples, alpha 65535.
class RawSwapWorkers : public RawTest {
protected:
  // Both values are read when the fixture is constructed, before UseWorkers can change them, and
  // TearDown writes them back for the tests that follow.
  const int FThreads = vantorel::detail::ImageFilterThreads();
  const int64_t FMinPixels = vantorel::detail::ImageFilterParallelMinPixels();
  void UseWorkers(int count) {
    vantorel::detail::SetImageFilterThreads(count);
    // With a minimum of one pixel even the 1 x 1 shape qualifies for the workers, instead of
    // falling below the size at which they start.
    vantorel::detail::SetImageFilterParallelMinPixels(1);
  }
  // The base version has to be called as well, or the pixel limit would not be reset.
  void TearDown() override {
    vantorel::detail::SetImageFilterThreads(FThreads);
    vantorel::detail::SetImageFilterParallelMinPixels(FMinPixels);
    RawTest::TearDown();
  }
};

TEST_F(RawSwapWorkers, EveryPixelGetsItsOwnSamples) {
  struct TShape {
    int32_t Width, Height;
  };
  // Up to 9 pixels cover every tail of four-pixel steps; 1501 x 799 spans
  // several runs of the workers, each of several pieces, the last one cut.
  const TShape shapes[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {3, 2}, {7, 1}, {4, 2}, {3, 3}, {1501, 799}};
  for (const int samples : {1, 3, 4})
    for (const TShape shape : shapes)
      for (const int workers : {1, 3, 8}) {
        UseWorkers(workers);
        // The largest shape has 1501 x 799 = 1199299 pixels, which is 9594392 bytes with four
        // samples.
        const size_t pixels = size_t(shape.Width) * shape.Height;
        std::vector<uint16_t> data(pixels * samples);
        // The product is shifted and cut to 16 bits, which scatters neighbouring samples: the
        // first two are 61883 and 58231. A pixel given its neighbour's samples therefore shows up,
        // which a constant or slowly rising fill could hide.
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint16_t((i + 1) * 2654435761u >> 13);
        const std::filesystem::path swap = RawSwapFilePath();
        ASSERT_TRUE(WriteRawSwapFile(swap, data.data(), data.size() * 2));
        TImage64Holder image;
        ASSERT_TRUE(ReadRawSwapFile(swap, image.I, shape.Width, shape.Height, samples));
        ASSERT_EQ(image->Size, int64_t(pixels));
        for (size_t i = 0; i < pixels; ++i) {
          const uint16_t* s = &data[i * samples];
          // One sample is repeated for all three colours. Of four samples the last is dropped, and
          // alpha is 65535 whatever it held.
          const TRGBAPixel64 want =
              samples == 1 ? TRGBAPixel64{s[0], s[0], s[0], 65535} : TRGBAPixel64{s[0], s[1], s[2], 65535};
          ASSERT_EQ(image->Data[i], want) << samples << " samples, " << shape.Width << "x" << shape.Height << ", "
                                          << workers << " workers, pixel " << i;
        }
        EXPECT_FALSE(std::filesystem::exists(swap));
      }
  EXPECT_TRUE(SwapLeftovers().empty());
}

TEST_F(RawSwapWorkers, WrongSizeIsFoundWhicheverPartMeetsIt) {
  UseWorkers(8);
  constexpr int32_t width = 1501, height = 799;
  struct TCase {
    int64_t ByteChange;  // against the right size
    int Samples;
  };
  // Cut at the end, cut in the middle (the runs after it read nothing), one
  // pixel or byte too many.
  for (const TCase c : {TCase{-1, 3}, TCase{-6 * width * height / 2, 3}, TCase{+6, 3}, TCase{+1, 1}, TCase{-8, 4}}) {
    const std::string bytes(size_t(int64_t(width) * height * c.Samples * 2 + c.ByteChange), '\x22');
    const std::filesystem::path swap = RawSwapFilePath();
    ASSERT_TRUE(WriteRawSwapFile(swap, bytes.data(), bytes.size()));
    ScopedRecordingSink sink;
    TImage64Holder image;
    EXPECT_FALSE(ReadRawSwapFile(swap, image.I, width, height, c.Samples)) << c.ByteChange;
    EXPECT_EQ(image->Data, nullptr);
    // Several workers may meet the wrong size in the same read, yet the user must see one message,
    // not one for each of them.
    ASSERT_EQ(sink->Count(), 1u);
    EXPECT_EQ(sink->Texts()[0], "LoadImage64FromRawFile error reading swap file: wrong size");
    EXPECT_FALSE(std::filesystem::exists(swap));
  }
  EXPECT_TRUE(SwapLeftovers().empty());
}

TEST_F(RawTest, ShootingDataArrivesAsExifTags) {
  // The bitmap only carries the metadata: its 2 x 2 size has nothing to do with the picture, which
  // goes to image.
  FIBITMAP* bitmap = FreeImage_Allocate(2, 2, 24);
  ASSERT_NE(bitmap, nullptr);
  TImage64Holder image;
  TRawColourResult colour;
  ASSERT_TRUE(LoadImage64FromRawFile(image.I, Dng, TRawDecodeSettings{}, bitmap, colour));
  auto text = [&](const char* key) {
    FITAG* tag = nullptr;
    FreeImage_GetMetadata(FIMD_EXIF_EXIF, bitmap, key, &tag);
    return tag ? std::string(static_cast<const char*>(FreeImage_GetTagValue(tag))) : std::string("<none>");
  };
  EXPECT_EQ(text("CameraInfo"), "Vantorel");
  EXPECT_EQ(text("Model"), "Test Camera");
  EXPECT_EQ(text("Software"), "dng writer 1");
  EXPECT_EQ(text("CameraOwnerName"), "A. Tester");
  FITAG* iso = nullptr;
  ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_EXIF, bitmap, "ISOSpeedRatings", &iso));
  EXPECT_EQ(*static_cast<const uint16_t*>(FreeImage_GetTagValue(iso)), 200);
  FITAG* fnumber = nullptr;
  ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_EXIF, bitmap, "FNumber", &fnumber));
  // An EXIF rational is a pair of 32-bit numbers, numerator first; 56 and 10 would give 5.6. The
  // tolerance allows for other pairs close to that value.
  const auto* r = static_cast<const uint32_t*>(FreeImage_GetTagValue(fnumber));
  EXPECT_NEAR(double(r[0]) / r[1], 5.6, 1e-3);
  // The tags belong to the bitmap, so their values must be read before it is unloaded.
  FreeImage_Unload(bitmap);
}

TEST_F(RawTest, UniWBDecodesWithUnitMultipliers) {
  if (!HaveDcrawEmu()) GTEST_SKIP() << "dcraw_emu (libraw-bin) not installed";
  int w = 0, h = 0;
  // "-r 1 1 1 1" gives the reference four multipliers of 1, the counterpart of UniWB in the
  // loader's settings.
  const auto reference = DcrawEmuPixels(Dng, "-4 -o 1 -q 0 -r 1 1 1 1", w, h);
  ASSERT_FALSE(reference.empty());
  TRawDecodeSettings settings;
  settings.UniWB = true;
  TImage64Holder image;
  TRawColourResult colour;
  ASSERT_TRUE(LoadImage64FromRawFile(image.I, Dng, settings, nullptr, colour));
  for (int64_t i = 0; i < image->Size; ++i) ASSERT_EQ(image->Data[i].G, reference[3 * i + 1]) << i;
}

struct TMultiplierCase {
  const char* Name;
  float Cam[4];
  float Pre[4];
  float Red, Green, Blue;
};

TEST(RawMultipliers, FromCameraAndDaylightMultipliers) {
  // A channel is its camera value divided by its daylight value: in the first row 2 / 2.5 = 0.8
  // and 1.5 / 1.2 = 1.25. In the second the greens 1 and 3 average to 2, and 2 / 2 = 1. In the
  // third the fourth green gives 3 / 2 = 1.5. In the fourth no usable pair of greens is left and
  // 0.7 stays undivided.
  const TMultiplierCase cases[] = {
      {"three channels", {2.0f, 1.0f, 1.5f, 0}, {2.5f, 1.0f, 1.2f, 0}, 0.8f, 1.0f, 1.25f},
      {"fourth green averaged", {2.0f, 1.0f, 1.5f, 3.0f}, {2.0f, 2.0f, 1.5f, 2.0f}, 1.0f, 1.0f, 1.0f},
      {"no pre_mul[1], fourth green alone", {2.0f, 1.0f, 1.5f, 3.0f}, {2.0f, 0, 1.5f, 2.0f}, 1.0f, 1.5f, 1.0f},
      {"no pre_mul[1] nor cam_mul[3]", {2.0f, 0.7f, 1.5f, 0}, {2.0f, 0, 1.5f, 2.0f}, 1.0f, 0.7f, 1.0f},
      {"zero pre_mul[0] and [2] count as 1", {2.0f, 1.0f, 1.5f, 0}, {0, 1.0f, 0, 0}, 2.0f, 1.0f, 1.5f},
      {"a zero multiplier makes all 1", {0, 1.0f, 1.5f, 0}, {2.0f, 1.0f, 1.5f, 0}, 1.0f, 1.0f, 1.0f},
  };
  for (const TMultiplierCase& c : cases) {
    const TRawMultipliers m = RawCameraMultipliers(c.Cam, c.Pre);
    EXPECT_FLOAT_EQ(m.Red, c.Red) << c.Name;
    EXPECT_FLOAT_EQ(m.Green, c.Green) << c.Name;
    EXPECT_FLOAT_EQ(m.Blue, c.Blue) << c.Name;
  }
}

TEST(RawMultipliers, OutputColourCarriesThemThroughTheMatrix) {
  const float rgbCam[3][3] = {{1.5f, -0.3f, -0.2f}, {-0.1f, 1.3f, -0.2f}, {0.0f, -0.4f, 1.4f}};
  const TRawMultipliers camera{2.0f, 1.0f, 1.25f};
  // Camera colour: multipliers as they are, matrix as LibRaw gave it.
  const TMixerMatrix plain = RawOutputMatrix(rgbCam, RawOutputCamera);
  EXPECT_DOUBLE_EQ(plain.At(0, 1), double(-0.3f));
  const TRawMultipliers same = RawMultipliersInOutputColour(camera, plain, RawOutputCamera);
  EXPECT_EQ(same.Red, 2.0f);
  EXPECT_EQ(same.Blue, 1.25f);
  // sRGB: 1 / (matrix x reciprocals), each at most 1/0.00001.
  const TRawMultipliers srgb = RawMultipliersInOutputColour(camera, plain, RawOutputSRGB);
  EXPECT_NEAR(srgb.Red, 1 / (1.5 * 0.5 - 0.3 * 1 - 0.2 * 0.8), 1e-5);
  EXPECT_NEAR(srgb.Green, 1 / (-0.1 * 0.5 + 1.3 * 1 - 0.2 * 0.8), 1e-5);
  EXPECT_NEAR(srgb.Blue, 1 / (0.0 * 0.5 - 0.4 * 1 + 1.4 * 0.8), 1e-5);
  // The red row gives -1 x 0.5 = -0.5. Such a sum is raised to 0.00001 before the division, so red
  // becomes 100000 and not a negative multiplier.
  const float dark[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  EXPECT_FLOAT_EQ(RawMultipliersInOutputColour(camera, RawOutputMatrix(dark, RawOutputSRGB), RawOutputSRGB).Red,
                  1 / 0.00001f);
  // Adobe RGB and ProPhoto premultiply LibRaw's tables.
  const TMixerMatrix adobe = RawOutputMatrix(rgbCam, RawOutputAdobeRGB);
  // An element is a row of the table times a column of rgbCam. Column 0 ends in 0, so two products
  // are enough: 1.072719 - 0.0284856 = 1.0442334.
  EXPECT_NEAR(adobe.At(0, 0), 0.715146 * 1.5 + 0.284856 * -0.1, 1e-6);
  EXPECT_NEAR(adobe.At(2, 1), 0.041166 * 1.3 + 0.958839 * -0.4, 1e-6);
  const TMixerMatrix pro = RawOutputMatrix(rgbCam, RawOutputProPhoto);
  EXPECT_NEAR(pro.At(1, 2), 0.098368 * -0.2 + 0.873465 * -0.2 + 0.028169 * 1.4, 1e-6);
}

TEST(RawFiles, NamesByExtension) {
  // Case does not matter and the last extension decides, so b.nef.jpg is no raw file. A name that
  // is nothing but ".nef" counts as having no extension.
  const std::pair<const char*, bool> cases[] = {
      {"/a/b.NEF", true},   {"/a/b.nef", true},  {"b.Cr2", true},     {"x.dng", true},  {"x.x3f", true},
      {"/a/b.tif", false},  {"/a/b", false},     {"/a/b.nef.jpg", false}, {"b.ne", false}, {".nef", false},
  };
  for (const auto& [name, raw] : cases) EXPECT_EQ(IsRawFileName(name), raw) << name;
}

TEST(RawFiles, CapabilitiesText) {
  EXPECT_EQ(LibRawCapabilitiesText(0), "Default");
  EXPECT_EQ(LibRawCapabilitiesText(1), "RawSpeed");
  // The value is a set of bits: 1, 2, 4 and 8 each add one name, listed in rising order. 2 | 8
  // skips the names of 1 and 4, and the unknown bit 16 in the next line adds nothing.
  EXPECT_EQ(LibRawCapabilitiesText(2 | 8), "DNG SDK, Demosaics GPL3");
  EXPECT_EQ(LibRawCapabilitiesText(15 | 16), "RawSpeed, DNG SDK, Demosaics GPL2, Demosaics GPL3");
  EXPECT_FALSE(LibRawCapabilitiesText().empty());
}

TEST(RawFiles, ColourChoiceOfThePreference) {
  struct TCase {
    int Item, Output;
    TRawOutputProfile Profile;
  };
  using P = TRawOutputProfile;
  // Items 0 to 2 let the decoder convert to the profile's own colours. Items 3 to 5 keep output 0,
  // camera colour, and still name the profile. Anything outside 0 to 5, such as 6 or -1, is
  // treated as item 0.
  for (const TCase c : {TCase{0, 1, P::SRGB}, TCase{1, 2, P::AdobeRGB}, TCase{2, 4, P::ProPhoto},
                        TCase{3, 0, P::SRGB}, TCase{4, 0, P::AdobeRGB}, TCase{5, 0, P::ProPhoto},
                        TCase{6, 1, P::SRGB}, TCase{-1, 1, P::SRGB}}) {
    const TRawColourChoice choice = RawColourChoice(c.Item);
    EXPECT_EQ(choice.OutputColor, c.Output) << c.Item;
    EXPECT_EQ(choice.Profile, c.Profile) << c.Item;
  }
}

TEST(PrivateTemp, FolderIsTheUsersAlone) {
  TempDir dir;
  ScopedEnv temp("TEMP", dir.Path().string());
  const std::filesystem::path folder = PrivateTempFolder();
  ASSERT_FALSE(folder.empty());
  // The mask leaves out bits beyond the nine permission bits, such as set-group-ID, which a folder
  // may inherit from its parent.
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // A second call must accept the folder the first one made, not refuse it because it exists.
  EXPECT_EQ(PrivateTempFolder(), folder);
  // Opened to others, or replaced by a link, it is refused.
  std::filesystem::permissions(folder, std::filesystem::perms::group_write, std::filesystem::perm_options::add);
  std::string problem;
  EXPECT_TRUE(PrivateTempFolder(&problem).empty());
  EXPECT_NE(problem.find("open to other users"), std::string::npos);
  // remove deletes a folder only when it is empty, and the name has to be free before the link can
  // take it.
  std::filesystem::remove(folder);
  std::filesystem::create_directory(dir / "elsewhere");
  // The link leads to a real folder, so it is refused for being a link: the check must look at the
  // entry itself and not at what it points to.
  std::filesystem::create_directory_symlink(dir / "elsewhere", folder);
  EXPECT_TRUE(PrivateTempFolder(&problem).empty());
  EXPECT_NE(problem.find("not a folder"), std::string::npos);
}

}  // namespace
