/*
 * Checks the retouching pass piece by piece and then as a whole. Small synthetic images go through
 * the radius search, the split and recombination of the detail layer and the variable blur, and
 * the results are held against slow references or known distances worked out here. The radius
 * search writes its result into alpha as pixels x 100 and the blur reads its radius per pixel from
 * alpha, so both depend on that scale. The fixture collects messages, which lets a test also
 * demand silence. Random input comes from fixed seeds.
 */
#include "lut/ImageRetouching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "base/DebugLog.h"
#include "base/GaussianBlur.h"
#include "base/ImageHolder.h"
#include "base/Images64Filters.h"
#include "base/ShowMessageUniversal.h"
#include "lut/CL.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

namespace {

struct Img : TImage64Holder {
  Img() = default;
  // EXPECT rather than ASSERT, because a fatal gtest assertion returns from the function and
  // cannot be used in a constructor.
  Img(int w, int h) { EXPECT_TRUE(TImage64::Alloc(I, w, h)); }
  // No bounds check. The row offset is computed in 64 bits, so it cannot overflow int on a large
  // image.
  TRGBAPixel64& At(int x, int y) { return I.Data[int64_t{y} * I.Width + x]; }
  void CopyFrom(const TImage64& src) { TImage64::Copy(I, src); }
};

// Every report and box of a test is recorded; the debug switch and the log's
// program name are put back afterwards.
class RetouchTest : public ::testing::Test {
protected:
  // Runs once before the first test of the suite, so OpenCLAvailable is settled by the time a test
  // reads it.
  static void SetUpTestSuite() { InitOpenCL(); }
  void SetUp() override {
    FDebug = DebugMode;
    FName = DebugLogProgramName();
    ResetShowMessageState();
    // From here a message box ends up in FSink instead of waiting for a click; the former
    // procedure is kept for TearDown.
    FPrevious = SetShowMessageProc(&ShowMessageLogged);
  }
  void TearDown() override {
    DebugMode = FDebug;
    SetDebugLogProgramName(FName);
    SetShowMessageProc(FPrevious);
    ResetShowMessageState();
  }
  std::vector<std::string> Texts() { return FSink->Texts(); }

  ScopedRecordingSink FSink;
  TShowMessageProc FPrevious = nullptr;
  bool FDebug = false;
  std::string FName;
};

// ---------------------------------------------------------------------------
// FindBlackRadius

// A mask of Width x Height with detail (R 65535) at the given pixels.
void DetailMask(Img& mask, int w, int h, const std::vector<std::pair<int, int>>& detail) {
  // A failed ASSERT leaves this helper only, not the test that called it.
  ASSERT_TRUE(TImage64::Alloc(mask.I, w, h));
  TImage64::Clear(mask.I);
  for (auto [x, y] : detail) mask.At(x, y).R = 65535;
}

TEST_F(RetouchTest, FindBlackRadiusOfASingleDetailPixel) {
  const struct {
    int Dx, Dy, Alpha;
  } cases[] = {{0, -10, 1000}, {-7, -7, 1000}, {3, 4, 500}, {0, 1, 100}, {12, 0, 1200}, {-1, -1, 100}};
  // Alpha is the distance rounded to whole pixels, times 100: (-7, -7) is 9.899 away and gives
  // 1000, (-1, -1) is 1.414 away and gives 100. The centre is 19 pixels from the nearest edge, so
  // the border does not limit these cases.
  for (const auto& c : cases) {
    Img mask;
    DetailMask(mask, 40, 40, {{20 + c.Dx, 20 + c.Dy}});
    FindBlackRadius(mask.I, 300);
    EXPECT_EQ(mask.At(20, 20).A, c.Alpha) << c.Dx << "," << c.Dy;
  }
}

TEST_F(RetouchTest, FindBlackRadiusWithoutDetailIsTheBorderDistance) {
  for (int maxRadius : {5, 300}) {
    Img mask;
    DetailMask(mask, 30, 20, {});
    // A detail level of exactly 20000 is not detail.
    mask.At(10, 10).R = 20000;
    FindBlackRadius(mask.I, maxRadius);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) {
        // Distance to the nearest edge, 0 on the outermost ring. At (15, 10) it is min(15, 10, 14,
        // 9) = 9, so alpha is 900 with the limit 300 and 500 with the limit 5.
        const int lim = std::min({x, y, 29 - x, 19 - y});
        ASSERT_EQ(mask.At(x, y).A, std::min(lim, maxRadius) * 100) << x << "," << y << " max " << maxRadius;
      }
  }
}

TEST_F(RetouchTest, FindBlackRadiusFollowsTheEuclideanDistance) {
  // Sparse random detail: the ring search with its start from the previous
  // pixel agrees with a brute-force nearest-pixel search within one pixel.
  const int w = 90, h = 70, maxRadius = 25;
  std::mt19937 rng(7);
  std::vector<std::pair<int, int>> detail;
  // Braces evaluate left to right, so x is drawn before y on every compiler. A pixel drawn twice
  // does no harm to a nearest-distance search.
  for (int i = 0; i < 12; ++i) detail.push_back({int(rng() % w), int(rng() % h)});
  Img mask;
  DetailMask(mask, w, h, detail);
  FindBlackRadius(mask.I, maxRadius);
  int worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double nearest = 1e9;
      // A detail pixel does not count itself: its expected radius is the distance to the nearest
      // other detail pixel, not 0.
      for (auto [dx, dy] : detail)
        if (dx != x || dy != y) nearest = std::min(nearest, std::hypot(dx - x, dy - y));
      const int lim = std::min({x, y, w - 1 - x, h - 1 - y});
      // The smallest of three limits wins: nearest detail, border and maxRadius. The middle of the
      // image is more than 25 pixels from the border, so the last one matters there.
      const int expected = std::min<int>({int(std::lround(nearest)), lim, maxRadius});
      const int got = mask.At(x, y).A;
      ASSERT_EQ(got % 100, 0);
      worst = std::max(worst, std::abs(got / 100 - expected));
    }
  EXPECT_LE(worst, 1);
}

// ---------------------------------------------------------------------------
// Detail layer

TEST_F(RetouchTest, SplitDetailLayerKeepsWhatTheBlurTookAway) {
  Img image(48, 32), detail, original, blurred;
  std::mt19937 rng(5);
  for (int64_t i = 0; i < image.I.Size; ++i)
    image.I.Data[i] = TRGBAPixel64{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), 777};
  original.CopyFrom(image.I);
  // The split must leave exactly this plain blur of the same radius in the image, so the blur is
  // made separately on a copy.
  blurred.CopyFrom(image.I);
  GaussianBlur(blurred.I, 7);
  SplitDetailLayer(image.I, detail.I, 7);
  for (int64_t i = 0; i < image.I.Size; ++i) ASSERT_EQ(image.I.Data[i], blurred.I.Data[i]) << i;
  // Recombines in place: the blurred image is both an input and the output, which is why the
  // original was copied beforehand.
  CombineLayers(image.I, detail.I, image.I, 2.0f, 1.0f, -65536);
  for (int64_t i = 0; i < image.I.Size; ++i) {
    // One unit of rounding per channel is allowed for the round trip through the detail layer.
    ASSERT_LE(std::abs(image.I.Data[i].R - original.I.Data[i].R), 1) << i;
    ASSERT_LE(std::abs(image.I.Data[i].B - original.I.Data[i].B), 1) << i;
  }
}

// ---------------------------------------------------------------------------
// Variable blur

// The disc average as the kernel's description reads, in double: r = alpha /
// 65535 * maskK limited to 125, columns |a| <= r, rows |b| <= trunc(sqrt(r^2 -
// a^2)), edge pixels repeated, the mean rounded to nearest.
void ReferenceBlur(const TImage64& src, TImage64& dst, int maskK) {
  const int w = src.Width, h = src.Height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // With maskK 655 an alpha of 1400 gives r = 13.99 and so columns -13 .. 13; an alpha of 100
      // gives 0.9995, which leaves only the pixel itself.
      const double r = std::min(src.Data[y * w + x].A / 65535.0 * maskK, 125.0);
      double sum[4] = {0, 0, 0, 0};
      double count = 0;
      for (int a = -int(std::floor(r)); a <= int(std::floor(r)); ++a) {
        // For alpha 200, r is 1.999: the centre column reaches 1 row up and down, and the columns
        // at distance 1 have sqrt(2.996) = 1.73, cut to 1. The disc is then a 3 x 3 block of 9
        // pixels.
        const int hh = int(std::trunc(std::sqrt(r * r - double(a) * a)));
        for (int b = -hh; b <= hh; ++b) {
          const TRGBAPixel64& p = src.Data[std::clamp(y + b, 0, h - 1) * w + std::clamp(x + a, 0, w - 1)];
          sum[0] += p.R;
          sum[1] += p.G;
          sum[2] += p.B;
          sum[3] += p.A;
          count += 1;
        }
      }
      // count is at least 1, since a = 0, b = 0 is always part of the disc. In the default
      // rounding mode nearbyint sends exact halves to the even neighbour.
      auto word = [&](int c) { return uint16_t(std::nearbyint(sum[c] / count)); };
      // Alpha is averaged like the colours, so src and dst must be different images: writing into
      // src would change the radii and samples that later pixels read.
      dst.Data[y * w + x] = TRGBAPixel64{word(0), word(1), word(2), word(3)};
    }
}

// Random colours and a radius map: blocks of radii 0 .. MaxR (as radius x
// 100, as the pass stores it) and a few rows beyond the kernel's limit.
void BlurTestImage(Img& img, int w, int h, int maxR, uint32_t seed) {
  ASSERT_TRUE(TImage64::Alloc(img.I, w, h));
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.At(x, y) = TRGBAPixel64{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), 0};
  for (int by = 0; by < h; by += 8)
    for (int bx = 0; bx < w; bx += 8) {
      // The radius times 100 has to fit 16 bits, which holds for maxR up to 655.
      const uint16_t a = uint16_t((rng() % (maxR + 1)) * 100);
      for (int y = by; y < std::min(by + 8, h); ++y)
        for (int x = bx; x < std::min(bx + 8, w); ++x) img.At(x, y).A = a;
    }
  // Done after the blocks so that these two rows win. Both exceed the limit of 125, and a disc 251
  // pixels wide is larger than the small test images, so much of it reads repeated edge pixels.
  for (int x = 0; x < w; ++x) {
    img.At(x, h / 2).A = 65535;
    img.At(x, 0).A = 13100;  // just beyond 125 pixels
  }
}

// Largest difference of a single channel, alpha included. The 16-bit values are promoted to int
// before the subtraction, so it cannot wrap. Both images must have the same size, as the loop runs
// over a.Size.
int WorstDifference(const TImage64& a, const TImage64& b) {
  int worst = 0;
  for (int64_t i = 0; i < a.Size; ++i)
    worst = std::max({worst, std::abs(a.Data[i].R - b.Data[i].R), std::abs(a.Data[i].G - b.Data[i].G),
                      std::abs(a.Data[i].B - b.Data[i].B), std::abs(a.Data[i].A - b.Data[i].A)});
  return worst;
}

TEST_F(RetouchTest, CpuBlurIsTheDiscAverage) {
  Img img, reference;
  BlurTestImage(img, 61, 45, 14, 3);
  reference.CopyFrom(img.I);
  // 655 is 0.01 x 65535 = 655.35 cut to a whole number, the integer counterpart of the scale 0.01f
  // in the next call.
  ReferenceBlur(img.I, reference.I, 655);
  VariableBlurCPU(img.I, 0.01f);
  EXPECT_EQ(WorstDifference(img.I, reference.I), 0);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(RetouchTest, RadiusBelowOneKeepsThePixel) {
  Img img;
  BlurTestImage(img, 20, 20, 1, 9);  // radii 0 and 1: 0.9995 pixel
  // Row 0 and row 10 (h / 2) carry the oversized radii from BlurTestImage; they are zeroed so that
  // no pixel has a radius of 1 or more.
  for (int x = 0; x < 20; ++x) img.At(x, 10).A = img.At(x, 0).A = 0;
  Img before;
  before.CopyFrom(img.I);
  VariableBlurCPU(img.I, 0.01f);
  EXPECT_EQ(WorstDifference(img.I, before.I), 0);
}

TEST_F(RetouchTest, OpenCLBlurEqualsTheCpuForm) {
  if (!OpenCLAvailable) GTEST_SKIP() << "no OpenCL loader (" << OpenCLLibraryName << ") on this machine";
  Img gpu, cpu;
  BlurTestImage(gpu, 256, 256, 30, 21);
  cpu.CopyFrom(gpu.I);
  // Works in place, so the CPU copy had to be taken first. NoOpenCL can still come back although
  // the loader was found, hence the second skip.
  const TVariableBlurResult result = VariableBlurOpenCL(gpu.I, 0.01f);
  if (result == TVariableBlurResult::NoOpenCL) GTEST_SKIP() << "no OpenCL platform or device";
  ASSERT_EQ(result, TVariableBlurResult::Done) << (Texts().empty() ? "" : Texts().front());
  VariableBlurCPU(cpu.I, 0.01f);
  const int worst = WorstDifference(gpu.I, cpu.I);
  // Stated apart from the exact check so that a failure shows its kind: a single unit breaks only
  // the second check, a larger error breaks both.
  EXPECT_LE(worst, 1);
  // The disc and the sums are integer on both sides: no difference at all.
  EXPECT_EQ(worst, 0);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(RetouchTest, WithoutOpenCLTheCpuFormRuns) {
  const bool available = OpenCLAvailable;
  // The switch is global. Only EXPECT checks stand between here and the restore, because an ASSERT
  // that returned early would leave OpenCL off for later tests.
  OpenCLAvailable = false;
  Img img, cpu;
  BlurTestImage(img, 40, 30, 10, 4);
  cpu.CopyFrom(img.I);
  Img untouched;
  untouched.CopyFrom(img.I);
  EXPECT_EQ(VariableBlurOpenCL(img.I, 0.01f), TVariableBlurResult::NoOpenCL);
  // A refused call must not have touched the pixels, since the CPU form then has to start from the
  // original image.
  EXPECT_EQ(WorstDifference(img.I, untouched.I), 0);
  VariableBlur(img.I, 0.01f);
  OpenCLAvailable = available;
  VariableBlurCPU(cpu.I, 0.01f);
  EXPECT_EQ(WorstDifference(img.I, cpu.I), 0);
  // Guards against an empty success: two images that were never blurred would also be equal.
  EXPECT_GT(WorstDifference(img.I, untouched.I), 0);
  EXPECT_TRUE(Texts().empty());
}

// ---------------------------------------------------------------------------
// The whole pass

// A flat noisy area (skin) with a dark square (a feature) in it.
void Portrait(Img& img, int size) {
  ASSERT_TRUE(TImage64::Alloc(img.I, size, size));
  // The fixed seed makes two portraits of the same size identical within one build, which the
  // tests rely on when they compare separate runs. The distribution's mapping differs between
  // standard libraries, so exact pixel values should not be written into a test.
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> noise(-1500, 1500);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // A 12 x 12 square with its top left corner at the centre; size must be at least 24 for it
      // to fit whole.
      const bool feature = x >= size / 2 && x < size / 2 + 12 && y >= size / 2 && y < size / 2 + 12;
      const int base = feature ? 5000 : 40000;
      // No channel can leave 16 bits: the highest value is 40000 + 1500 and the lowest 4500 -
      // 1500.
      img.At(x, y) = TRGBAPixel64{uint16_t(base + noise(rng)), uint16_t(base * 9 / 10 + noise(rng)),
                                  uint16_t(base * 8 / 10 + noise(rng) / 2), 65535};
    }
}

// Standard deviation of red over an n x n square, as the root of the mean square minus the squared
// mean.
double Spread(Img& img, int x0, int y0, int n) {
  double sum = 0, sum2 = 0;
  for (int y = y0; y < y0 + n; ++y)
    for (int x = x0; x < x0 + n; ++x) {
      sum += img.At(x, y).R;
      // The cast comes first because 65535 x 65535 does not fit an int.
      sum2 += double(img.At(x, y).R) * img.At(x, y).R;
    }
  const double m = sum / (n * n);
  return std::sqrt(sum2 / (n * n) - m * m);
}

TEST_F(RetouchTest, ProgressStepsPerMode) {
  const struct {
    int Mode;
    std::vector<int32_t> Steps;
  } cases[] = {{0, {0, 1, 2, 3, 4, 5, 6}}, {1, {0, 1, 2, 3}}, {2, {0, 1, 2, 3, 4}}};
  // Steps count up from 0 without gaps, and the previews stop early: mode 1 after step 3, mode 2
  // after step 4, the full pass after step 6.
  for (const auto& c : cases) {
    Img img;
    Portrait(img, 64);
    std::vector<int32_t> steps;
    RetouchProcess(img.I, 5000, 2000, 300, c.Mode, [&](int32_t s) { steps.push_back(s); });
    EXPECT_EQ(steps, c.Steps) << "mode " << c.Mode;
  }
  Img img;
  Portrait(img, 64);
  RetouchProcess(img.I, 5000, 2000, 300, 0);  // no callback
  EXPECT_TRUE(Texts().empty());
}

TEST_F(RetouchTest, PreviewModesShowTheMaskAndTheRadiusMap) {
  Img mask;
  Portrait(mask, 96);
  RetouchProcess(mask.I, 5000, 2000, 300, 1);
  int white = 0;
  for (int64_t i = 0; i < mask.I.Size; ++i) {
    const TRGBAPixel64& p = mask.I.Data[i];
    ASSERT_TRUE(p.R == 0 || p.R == 65535) << i;
    ASSERT_TRUE(p.G == p.R && p.B == p.R) << i;
    white += p.R == 65535;
  }
  EXPECT_GT(white, 0) << "the dark feature is detail";
  EXPECT_EQ(mask.At(10, 10).R, 0) << "noise in the flat area is not";

  Img radii;
  Portrait(radii, 96);
  // The limit of 20 pixels caps alpha at 2000. Pixel (30, 30) is 30 from the border and hypot(18,
  // 18) = 25.5 from the square, so it must reach the cap.
  RetouchProcess(radii.I, 5000, 2000, 20, 2);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) {
      const TRGBAPixel64& p = radii.At(x, y);
      ASSERT_TRUE(p.R == p.A && p.G == p.A && p.B == p.A);
      ASSERT_EQ(p.A % 100, 0);
      ASSERT_LE(p.A, 2000);
      if (x == 0 || y == 0 || x == 95 || y == 95) {
        ASSERT_EQ(p.A, 0);
      }
    }
  EXPECT_EQ(radii.At(30, 30).A, 2000) << "far from the feature and the border";
  EXPECT_LE(radii.At(48, 48).A, 100) << "on the feature";
}

TEST_F(RetouchTest, FullPassSmoothsFlatAreasAndKeepsDetail) {
  Img img, before, radii;
  Portrait(img, 128);
  before.CopyFrom(img.I);
  radii.CopyFrom(img.I);
  // The same portrait and settings as the full pass, stopped at the radius map, tell which pixels
  // that pass should leave alone.
  RetouchProcess(radii.I, 5000, 2000, 300, 2);
  RetouchProcess(img.I, 5000, 2000, 300, 0);
  // The patch covers 16 .. 39 in both directions, well clear of the square that starts at 64.
  EXPECT_LT(Spread(img, 16, 16, 24), Spread(before, 16, 16, 24) / 5);
  // Pixels at detail (the feature's outline) and on the border ring have a
  // radius below one pixel: only the unit of the recombination may move them.
  int kept = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      if (radii.At(x, y).A > 100) continue;
      ++kept;
      ASSERT_LE(std::abs(img.At(x, y).R - before.At(x, y).R), 1) << x << "," << y;
      ASSERT_LE(std::abs(img.At(x, y).B - before.At(x, y).B), 1) << x << "," << y;
    }
  // The outer ring has 4 x 127 = 508 pixels and the square adds 48, so a count of 556 or less
  // would mean the loop above checked too little.
  EXPECT_GT(kept, 4 * 127 + 12 * 4) << "border ring and outline";
  // The feature stays dark: its mean moves by far less than its noise.
  double sumBefore = 0, sumAfter = 0;
  for (int y = 64; y < 76; ++y)
    for (int x = 64; x < 76; ++x) {
      sumBefore += before.At(x, y).R;
      sumAfter += img.At(x, y).R;
    }
  EXPECT_NEAR(sumAfter / 144, sumBefore / 144, 150);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(RetouchTest, LogsOnlyInDebugMode) {
  // Without a program name every log line would show a box: outside debug
  // mode none may be written.
  SetDebugLogProgramName("");
  DebugMode = false;
  Img img;
  Portrait(img, 48);
  RetouchProcess(img.I, 5000, 2000, 300, 0);
  EXPECT_TRUE(Texts().empty());

  // Texts are not cleared between the two halves, so the exact list below also depends on the
  // first half having stayed silent.
  DebugMode = true;
  Img again;
  Portrait(again, 48);
  RetouchProcess(again.I, 5000, 2000, 300, 0);
  const std::string prefix = "DebugLogAdd - Program name not set for ";
  // Comparing whole vectors fixes the wording, the number and the order of the stage messages.
  EXPECT_EQ(Texts(),
            (std::vector<std::string>{prefix + "*** Processing start", prefix + "Remove small points...",
                                      prefix + "Find black radius...", prefix + "Variable blur...", prefix + "Done!"}));
}

TEST_F(RetouchTest, EmptyImageIsLeftAlone) {
  // Never allocated. The pass must return before it reports even step 0.
  Img img;
  std::vector<int32_t> steps;
  RetouchProcess(img.I, 5000, 2000, 300, 0, [&](int32_t s) { steps.push_back(s); });
  VariableBlur(img.I, 0.01f);
  FindBlackRadius(img.I, 10);
  EXPECT_TRUE(steps.empty());
  EXPECT_TRUE(Texts().empty());
}

}  // namespace
