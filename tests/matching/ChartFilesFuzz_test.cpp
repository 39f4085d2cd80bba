#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ChartFilesFuzz.h"
#include "support/FuzzReplay.h"
#include "support/TestSupport.h"

namespace {

// The source tree's folder: __FILE__ is relative to the build folder, not to
// where the test runs.
std::filesystem::path CorpusFolder() {
  return std::filesystem::path(VANTOREL_TESTS_DIR) / "matching" / "fuzz" / "corpus-charts";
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

// One seed is also a card's reference file and recognition file, so the
// replay reaches past the headers of those readers too.
TEST(ChartFilesFuzz, OneSeedIsAReferenceAndABoxFile) {
  const std::filesystem::path seed = CorpusFolder() / "reference-boxes.cie";
  if (!std::filesystem::exists(seed)) GTEST_SKIP() << "seed not found: " << seed;
  const std::string bytes = vantorel::test::ReadFileBytes(seed);
  std::vector<TChartReferenceSample> samples;
  std::map<std::string, TChartBoxCentre> centres;
  std::string error;
  EXPECT_TRUE(ParseChartReferenceText(bytes, seed, TReferenceWhite::D50, samples, error)) << error;
  EXPECT_EQ(samples.size(), 6u);
  EXPECT_TRUE(ParseChartBoxCentres(bytes, seed, centres, error)) << error;
  EXPECT_EQ(centres.size(), 9u);
}
