#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "GridReadersFuzz.h"
#include "ParamsTestSupport.h"
#include "support/FuzzReplay.h"
#include "support/TestSupport.h"

namespace {

std::filesystem::path CorpusFolder() { return (std::filesystem::path(VANTOREL_TESTS_DIR) / "pipeline") / "fuzz" / "corpus-grid"; }

void Feed(const std::string& bytes) {
  vantorel::test::GridReadersFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

// Every file of the corpus, and every prefix of it, goes through the readers
// without a crash (the sanitizer builds check the memory side).
TEST(GridReadersFuzz, CorpusAndItsTruncationsReplay) {
  const auto folder = CorpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus folder not found: " << folder;
  std::mt19937 rng(1);  // unused: no mutations or random truncations
  // Binary seeds are cut everywhere; long text seeds at every 7th byte.
  const int files = vantorel::test::ReplayCorpusFolder(folder, Feed, rng, [](const std::string& bytes) {
    return vantorel::test::TReplayPlan{.Step = bytes.size() > 2000 ? size_t{7} : size_t{1}};
  });
  EXPECT_GE(files, 4);
}

// The seeds are what the program writes, and still read as such.
TEST(GridReadersFuzz, SeedsAreValidBlocks) {
  const auto folder = CorpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus folder not found: " << folder;
  vantorel::test::ReportRecorder quiet;
  ScopedRecordingSink sink;
  T2DEnvelopeDots L;
  std::istringstream dgrd(vantorel::test::ReadFileBytes(folder / "dgrd-9x9"));
  EXPECT_TRUE(L.LoadFromStream(dgrd, true));
  std::istringstream circ(vantorel::test::ReadFileBytes(folder / "dgrd-circular-8x4"));
  EXPECT_TRUE(L.LoadFromStream(circ, true));
  EXPECT_TRUE(L.Circular);
  TControlledParameterGrid g(nullptr, nullptr, "Grid", 3, 3, -1000, 1000, -1000, 1000);
  std::istringstream value(vantorel::test::ReadFileBytes(folder / "grid-value-5x3"));
  EXPECT_TRUE(g.LoadFromStream(value));
  EXPECT_TRUE(g.SetFromXML(vantorel::test::ReadFileBytes(folder / "grid-text-3x2.lux")));
  EXPECT_TRUE(sink->Texts().empty());
}
