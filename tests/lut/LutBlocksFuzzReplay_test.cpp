// Replays the fuzz corpus of the LUT block readers, every truncation of each
// seed and a fixed set of byte mutations, through the fuzz target's checks.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "lut/fuzz/LutBlocksFuzzTarget.h"
#include "support/TestSupport.h"

namespace {

std::filesystem::path CorpusFolder() { return std::filesystem::path(__FILE__).parent_path() / "fuzz" / "corpus"; }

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
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string bytes = vantorel::test::ReadFileBytes(entry.path());
    ++seeds;
    Feed(bytes);
    for (size_t len = 0; len < bytes.size(); ++len) Feed(bytes.substr(0, len));
    for (int m = 0; m < 300 && !bytes.empty(); ++m) {
      std::string mutated = bytes;
      const int flips = 1 + int(rng() % 4);
      for (int f = 0; f < flips; ++f) {
        const size_t at = rng() % mutated.size();
        // Favour the header, where counts and sizes live.
        const size_t pos = (rng() % 2) ? at % std::min<size_t>(mutated.size(), 48) : at;
        mutated[pos] = char(rng() % 3 == 0 ? 0xFF : rng());
      }
      Feed(mutated);
    }
  }
  EXPECT_GE(seeds, 10);
}

}  // namespace
