// Replays the corpus of the LUT-preset fuzz target: LUT files carrying the
// preset streams the program writes, their truncations and byte mutations,
// through the "#64BLOB" lines and the preset readers (ASan/UBSan builds
// check the memory side too).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "app/LutPresetFuzz.h"
#include "lut/formats/CubeLut.h"
#include "lut/formats/ThreeDLLut.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "support/FuzzReplay.h"
#include "support/TestSupport.h"

namespace {

std::filesystem::path CorpusFolder() {
  return (std::filesystem::path(VANTOREL_TESTS_DIR) / "app") / "fuzz" / "corpus-lut-preset";
}

void Feed(const std::string& bytes) {
  const std::string problem =
      vantorel::test::LutPresetFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(problem, "") << "input of " << bytes.size() << " bytes";
}

std::vector<std::pair<std::string, std::string>> MakeSeeds() {
  TVantorelPreset p(nullptr);
  p.Version = 54;
  p.ABGrid->Highlights->Lattice->Dots[1][1].X += 40;
  std::ostringstream v1;
  p.SavePresetToStream(v1, false);
  T3DLut lut;
  lut.SetSize(2);
  lut.SetDefault();
  return {{"vrps-in.cube", SaveToCube(lut, v1.str())}, {"vrps-in.3dl", SaveTo3DL(lut, v1.str())}};
}

TEST(LutPresetFuzz, CorpusTruncationsAndMutationsReplay) {
  const auto folder = CorpusFolder();
  if (std::getenv("VANTOREL_WRITE_LUT_PRESET_SEEDS") != nullptr) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : MakeSeeds()) vantorel::test::WriteFileBytes(folder / name, bytes);
  }
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus folder not found: " << folder;
  std::mt19937 rng(23);
  const int files = vantorel::test::ReplayCorpusFolder(folder, Feed, rng, [](const std::string& bytes) {
    vantorel::test::TReplayPlan plan;
    // The preset sits in the text's tail: truncations cut it at spread
    // points, mutations land anywhere in it.
    plan.Step = std::max<size_t>(1, bytes.size() / 150);
    plan.Spread = 20;
    plan.Mutations = 60;
    plan.Header = bytes.size();
    return plan;
  });
  EXPECT_GE(files, 2);
}

}  // namespace
