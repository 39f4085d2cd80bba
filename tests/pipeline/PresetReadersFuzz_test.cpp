#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "ParamsTestSupport.h"
#include "PresetReadersFuzz.h"
#include "PresetTestRig.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "support/FuzzReplay.h"
#include "support/TestSupport.h"

namespace {

std::filesystem::path CorpusFolder() {
  return (std::filesystem::path(VANTOREL_TESTS_DIR) / "pipeline") / "fuzz" / "corpus-preset";
}

void Feed(const std::string& bytes) {
  const std::string problem =
      vantorel::test::PresetReadersFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(problem, "") << "input of " << bytes.size() << " bytes";
}

// The seeds: what the preset writes, small enough to replay quickly.
std::vector<std::pair<std::string, std::string>> MakeSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  TVantorelPreset p(nullptr);
  p.Version = 54;
  p.ABGrid->Highlights->Lattice->Dots[1][1].X += 40;
  p.ExternalLUT->Lut.SetSize(2);
  p.ExternalLUT->Lut.SetDefault();
  p.ExternalLUT->Lut.Name = "ext";
  std::ostringstream v1;
  p.SavePresetToStream(v1, false);
  seeds.emplace_back("vrps-54", v1.str());
  p.ConvertToV2();
  std::ostringstream v2;
  p.SaveV2PresetToStream(v2);
  seeds.emplace_back("vrp2-54", v2.str());
  seeds.emplace_back("preset.lux", p.GetXML());
  return seeds;
}

}  // namespace

// Every seed, truncations of it and a fixed set of byte mutations go through
// the three readers with the fuzz target's checks (ASan/UBSan builds check
// the memory side too).
TEST(PresetReadersFuzz, CorpusTruncationsAndMutationsReplay) {
  const auto folder = CorpusFolder();
  if (std::getenv("VANTOREL_WRITE_PRESET_SEEDS") != nullptr) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : MakeSeeds()) vantorel::test::WriteFileBytes(folder / name, bytes);
  }
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus folder not found: " << folder;
  std::mt19937 rng(11);
  const int files = vantorel::test::ReplayCorpusFolder(folder, Feed, rng, [](const std::string& bytes) {
    vantorel::test::TReplayPlan plan;
    // Each input builds three presets of eighteen units: the head (header,
    // controller block, first lattice) densely, the rest at random lengths.
    plan.Step = 13;
    plan.Dense = 2048;
    plan.Spread = 60;
    plan.Mutations = 60;
    plan.Header = bytes.rfind("VRP", 0) == 0 ? 64 : 400;
    return plan;
  });
  EXPECT_GE(files, 3);
}

// The seeds are what the preset writes; each still reads completely.
TEST(PresetReadersFuzz, SeedsReadCompletely) {
  const auto folder = CorpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus folder not found: " << folder;
  vantorel::test::ReportRecorder quiet;
  ScopedRecordingSink boxes;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string bytes = vantorel::test::ReadFileBytes(entry.path());
    quiet.Clear();
    boxes->Clear();
    TVantorelPreset p(nullptr);
    std::istringstream s(bytes);
    int32_t version = 0;
    if (bytes.rfind("VRPS", 0) == 0)
      EXPECT_TRUE(vantorel::test::ReadV1Shown(p, s, "seed", version, false)) << entry.path();
    else if (bytes.rfind("VRP2", 0) == 0)
      EXPECT_TRUE(vantorel::test::ReadV2Shown(p, s, "seed", version)) << entry.path();
    else
      EXPECT_TRUE(p.SetFromXML(bytes)) << entry.path();
    EXPECT_EQ(quiet.Count() + boxes->Count(), 0u) << entry.path();
  }
}
