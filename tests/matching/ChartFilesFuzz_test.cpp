#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "ChartFilesFuzz.h"
#include "support/FuzzReplay.h"
#include "support/TestSupport.h"

namespace {

std::filesystem::path CorpusFolder() {
  return std::filesystem::path(__FILE__).parent_path() / "fuzz" / "corpus-charts";
}

void Feed(const std::string& bytes) {
  vantorel::test::ChartFilesFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

// Every seed, its truncations and fixed mutations go through the reader with
// its invariants held (the sanitizer builds check the memory side).
TEST(ChartFilesFuzz, CorpusReplaysWithTheReadersInvariants) {
  const auto folder = CorpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus folder not found: " << folder;
  std::mt19937 rng(38);
  const int files = vantorel::test::ReplayCorpusFolder(folder, Feed, rng, [](const std::string& bytes) {
    return vantorel::test::TReplayPlan{
        .Step = bytes.size() > 1500 ? size_t{5} : size_t{1}, .Mutations = 200, .Header = 256};
  });
  EXPECT_GE(files, 5);
}

// The seeds are chart files the reader takes, so the replay reaches past the header.
TEST(ChartFilesFuzz, SeedsAreReadableCharts) {
  const auto folder = CorpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus folder not found: " << folder;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    TTessellonTable table;
    std::string error;
    EXPECT_TRUE(ParseTessellonText(vantorel::test::ReadFileBytes(entry.path()), table, error))
        << entry.path() << ": " << error;
  }
}
