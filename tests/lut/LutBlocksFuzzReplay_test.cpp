// Replays the fuzz corpus of the LUT block readers, every truncation of each
// seed and a fixed set of byte mutations, through the fuzz target's checks.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "lut/fuzz/LutBlocksFuzzTarget.h"
#include "support/FuzzReplay.h"
#include "support/TestSupport.h"

namespace {

std::filesystem::path CorpusFolder() {
  return std::filesystem::path(VANTOREL_TESTS_DIR) / "lut" / "fuzz" / "corpus";
}

class SilentMessages {
public:
  SilentMessages() : FPrevious(SetMessageSink(std::make_shared<lutfuzz::TSilentSink>())) {}
  ~SilentMessages() { SetMessageSink(FPrevious); }

private:
  std::shared_ptr<TMessageSink> FPrevious;
};

void Feed(const std::string& bytes) {
  lutfuzz::FuzzLutBlocks(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(LutBlocksFuzzCorpus, SeedsTruncationsAndMutationsReplayCleanly) {
  const auto folder = CorpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus folder not found: " << folder;
  SilentMessages quiet;
  std::mt19937 rng(2024);
  const int seeds = vantorel::test::ReplayCorpusFolder(folder, Feed, rng, [](const std::string&) {
    return vantorel::test::TReplayPlan{.Mutations = 300, .Header = 48};
  });
  EXPECT_GE(seeds, 10);
}

}  // namespace
