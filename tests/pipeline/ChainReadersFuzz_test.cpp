#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "ChainReadersFuzz.h"
#include "ParamsTestSupport.h"
#include "support/FuzzReplay.h"
#include "support/TestSupport.h"

namespace {

std::filesystem::path CorpusFolder() { return (std::filesystem::path(VANTOREL_TESTS_DIR) / "pipeline") / "fuzz" / "corpus-chain"; }

void Feed(const std::string& bytes) {
  const std::string problem =
      vantorel::test::ChainReadersFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(problem, "") << "input of " << bytes.size() << " bytes";
}

}  // namespace

// Every seed, every truncation of it and a fixed set of byte mutations go
// through both readers with the fuzz target's checks (ASan/UBSan builds check
// the memory side too).
TEST(ChainReadersFuzz, CorpusTruncationsAndMutationsReplay) {
  const auto folder = CorpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus folder not found: " << folder;
  std::mt19937 rng(7);
  const int files = vantorel::test::ReplayCorpusFolder(folder, Feed, rng, [](const std::string& bytes) {
    vantorel::test::TReplayPlan plan;
    const bool binary = bytes.rfind("Chai", 0) == 0;
    plan.Step = binary ? 1 : 5;
    // Chains that hold lattices write tens of kilobytes: every truncation
    // within the head (header, blocks, the first sections), a few hundred
    // at random lengths beyond it.
    plan.Dense = 4096;
    plan.Spread = 300;
    plan.Mutations = 150;
    plan.Header = binary ? 112 : 400;
    return plan;
  });
  EXPECT_GE(files, 6);
}

// The seeds are what the chain writes; each still reads completely.
TEST(ChainReadersFuzz, SeedsReadCompletely) {
  const auto folder = CorpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus folder not found: " << folder;
  vantorel::test::ReportRecorder quiet;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string bytes = vantorel::test::ReadFileBytes(entry.path());
    TLUTEffectChain chain(nullptr, nullptr);
    if (bytes.rfind("Chai", 0) == 0) {
      std::istringstream s(bytes);
      EXPECT_TRUE(chain.LoadFromStream(s)) << entry.path();
      EXPECT_EQ(vantorel::test::ChainFuzzSave(chain), bytes) << entry.path();
    } else {
      EXPECT_TRUE(chain.SetFromXML(bytes)) << entry.path();
      EXPECT_EQ(chain.GetXML(), bytes) << entry.path();
    }
    EXPECT_EQ(quiet.Count(), 0u) << entry.path() << ": " << quiet.Texts().front();
  }
}
