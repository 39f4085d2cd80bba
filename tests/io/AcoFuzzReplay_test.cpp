// Replays the fuzz corpus of the .aco palette reader: every seed, its
// truncations and a fixed set of byte mutations, through the fuzz target's
// checks.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "io/fuzz-aco/AcoFuzzTarget.h"
#include "support/FuzzReplay.h"
#include "support/TestSupport.h"

namespace {

void Feed(const std::string& bytes) {
  acofuzz::FuzzAcoReader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(AcoFuzzCorpus, SeedsTruncationsAndMutationsReplayCleanly) {
  const auto folder = (std::filesystem::path(VANTOREL_TESTS_DIR) / "io") / "fuzz-aco" / "corpus";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus folder not found: " << folder;
  const auto previous = SetMessageSink(std::make_shared<acofuzz::TSilentSink>());
  std::mt19937 rng(6105);
  const int seeds = vantorel::test::ReplayCorpusFolder(folder, Feed, rng, [](const std::string&) {
    return vantorel::test::TReplayPlan{.Dense = 200, .Spread = 20, .Mutations = 300, .Header = 8};
  });
  SetMessageSink(previous);
  EXPECT_GE(seeds, 6);
}

}  // namespace
