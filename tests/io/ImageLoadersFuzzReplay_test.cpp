// Replays the fuzz corpus of the image loaders: every seed, its truncations
// and a fixed set of byte mutations, through the fuzz target's checks. A
// mutation that made a loader spin would end this test by CTest's time-out.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "io/fuzz-images/ImageLoadersFuzzTarget.h"
#include "support/FuzzReplay.h"
#include "support/TestSupport.h"

namespace {

class Quiet {
public:
  Quiet() : FSink(SetMessageSink(std::make_shared<imagefuzz::TSilentSink>())) {}
  ~Quiet() {
    SetMessageSink(FSink);
    SetImagePixelLimit(0);
  }

private:
  std::shared_ptr<TMessageSink> FSink;
};

void Feed(const std::string& bytes) {
  imagefuzz::FuzzImageLoaders(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(ImageLoadersFuzzCorpus, SeedsTruncationsAndMutationsReplayCleanly) {
  const auto folder = (std::filesystem::path(VANTOREL_TESTS_DIR) / "io") / "fuzz-images" / "corpus";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus folder not found: " << folder;
  Quiet quiet;
  std::mt19937 rng(6101);
  const int seeds = vantorel::test::ReplayCorpusFolder(folder, Feed, rng, [](const std::string& bytes) {
    // Every cut through the headers, a spread of cuts through the data.
    return vantorel::test::TReplayPlan{.Dense = std::min<size_t>(bytes.size(), 700), .Spread = 40, .Mutations = 250};
  });
  EXPECT_GE(seeds, 20);
}

}  // namespace
