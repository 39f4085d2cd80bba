#include "lut/formats/ImageLut.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../LutTestSupport.h"
#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "io/Images_FreeImage.h"
#include "lut/formats/LutFormats.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"

using vantorel::test::TempDir;

namespace {

using luttest::LutReadersTest;
using luttest::Node;
using luttest::WorstIdentityError;

TEST_F(LutReadersTest, HaldAndTiledImages) {
  TImage64Holder hald;
  TImage64::MakeHaldIdentity(hald.I, 8);  // 512 x 512, 64 levels
  T3DLut lut;
  ASSERT_TRUE(LoadFromHaldImage(lut, hald.I, true));
  EXPECT_EQ(lut.NumLevels, 64);
  EXPECT_NEAR(Node(lut.G.get(), lut, 3, 40, 7), 40 / 63.0f, 1.0f / 65535);

  // 64 tiles of 64 x 64 in one row: tile b is blue level b.
  TImage64Holder tiled;
  TImage64::Alloc(tiled.I, 4096, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 4096; ++x)
      tiled.I.Data[y * 4096 + x] = MakeRGBA64(static_cast<uint16_t>((x % 64) * 1040), static_cast<uint16_t>(y * 1040),
                                              static_cast<uint16_t>((x / 64) * 1040), 65535);
  T3DLut gpu;
  ASSERT_TRUE(LoadFromGPUImage(gpu, tiled.I, true));
  EXPECT_FLOAT_EQ(Node(gpu.R.get(), gpu, 5, 6, 7), 5 * 1040 / 65535.0f);
  EXPECT_FLOAT_EQ(Node(gpu.G.get(), gpu, 5, 6, 7), 6 * 1040 / 65535.0f);
  EXPECT_FLOAT_EQ(Node(gpu.B.get(), gpu, 5, 6, 7), 7 * 1040 / 65535.0f);

  TImage64Holder wrong;
  TImage64::Alloc(wrong.I, 500, 500);
  EXPECT_FALSE(LoadFromHaldImage(lut, wrong.I, true));
  EXPECT_FALSE(LoadFromGPUImage(lut, wrong.I, true));
  EXPECT_EQ(FSink->Texts(), (std::vector<std::string>{"T3DLut.LoadFromHaldImage: Incorrect image size",
                                                      "T3DLut.LoadFromGPUImage: Incorrect image size"}));
  EXPECT_EQ(lut.NumLevels, 64);
}

TEST_F(LutReadersTest, ImageMagickHaldIdentityLoadsAsIdentity) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  TempDir dir;
  const auto file = dir / "hald.png";
  const std::string cmd = "convert hald:8 -depth 16 " + file.string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  T3DLut lut;
  ASSERT_TRUE(LoadFromFile(lut, file, true, {}, LutImageFileIO()));
  ASSERT_EQ(lut.NumLevels, 64);
  const float worst = WorstIdentityError(lut);
  EXPECT_LE(worst * 65535, 1.01f);
  EXPECT_EQ(lut.Name, file.string());
}

TEST_F(LutReadersTest, SharedGpuAndFilmSimulationImages) {
  VANTOREL_REQUIRE_SHARED(identity, "gpuimage/lookup.png");
  TImage64Holder img;
  ASSERT_TRUE(LoadImage64FromFile(img.I, identity, false, 1.0f));
  T3DLut lut;
  ASSERT_TRUE(LoadFromGPUImage(lut, img.I, true));
  ASSERT_EQ(lut.NumLevels, 64);
  const float worst = WorstIdentityError(lut);
  // An 8-bit image: each node within one 8-bit step of the identity.
  EXPECT_LE(worst, 1.0f / 255 + 1e-6f);
  for (const char* other : {"gpuimage/lookup_amatorka.png", "gpuimage/lookup_miss_etikate.png",
                            "gpuimage/lookup_soft_elegance_1.png", "gpuimage/lookup_soft_elegance_2.png"}) {
    TImage64Holder o;
    ASSERT_TRUE(LoadImage64FromFile(o.I, vantorel::test::SharedDataFolder() / other, false, 1.0f)) << other;
    EXPECT_TRUE(LoadFromGPUImage(lut, o.I, true)) << other;
  }
  for (const auto& entry :
       std::filesystem::directory_iterator(vantorel::test::SharedDataFolder() / "rawtherapee-filmsim")) {
    if (entry.path().extension() != ".png") continue;
    T3DLut film;
    EXPECT_TRUE(LoadFromFile(film, entry.path(), true, {}, LutImageFileIO())) << entry.path();
    EXPECT_GE(film.NumLevels, 2) << entry.path();
  }
  EXPECT_EQ(FSink->Count(), 0u);
}

// ---------------------------------------------------------------------------
// Running out of memory

// The fresh LUT a reader fills is allocated before the destination is
// touched: when that fails, the reader says so and the destination keeps
// its nodes. Shown in a child process whose address space is capped just
// above what it already uses; the sanitizers reserve address space of
// their own, so the cap means nothing under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

int64_t VirtualMemoryBytes() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  int64_t kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmSize: %" SCNd64 " kB", &kb) == 1) break;
  std::fclose(f);
  return kb * 1024;
}

// The child: exits 0 when the capped load was refused with its message and
// left the LUT's nodes.
[[noreturn]] void LoadHaldUnderAddressSpaceCap() {
  // 2048 x 1024 pixels: a LUT of 128 levels, four planes of 8 MB.
  TImage64 image;
  TImage64::Alloc(image, 2048, 1024);
  T3DLut lut;
  luttest::MakeTwisted(lut, 5);
  const std::vector<float> before(lut.B.get(), lut.B.get() + lut.NodeCount);
  const std::vector<std::string> expected = {
      "Error in T3DLut.LoadFromHaldImage: not enough memory for a LUT of 128 levels"};
  ScopedRecordingSink sink;
  const int64_t used = VirtualMemoryBytes();
  const auto limit = static_cast<rlim_t>(used + (4 << 20));
  const rlimit cap{limit, limit};
  if (used < 0 || setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(2);
  const bool loaded = LoadFromHaldImage(lut, image, true);
  const bool kept = lut.NumLevels == 5 && std::equal(before.begin(), before.end(), lut.B.get());
  std::_Exit(!loaded && kept && sink->Texts() == expected ? 0 : 1);
}

TEST(LutReadersMemory, AFailedAllocationIsReportedAndLeavesTheLut) {
  if (kSanitized) GTEST_SKIP() << "address-space cap has no meaning under the sanitizers";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LoadHaldUnderAddressSpaceCap(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
