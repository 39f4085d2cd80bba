#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "ParamsReadersFuzz.h"
#include "ParamsTestSupport.h"
#include "support/FuzzReplay.h"
#include "support/TestSupport.h"

namespace {

std::filesystem::path CorpusFolder() { return (std::filesystem::path(VANTOREL_TESTS_DIR) / "pipeline") / "fuzz" / "corpus"; }

void Feed(const std::string& bytes) {
  vantorel::test::ParamsReadersFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

// Every file of the fuzz corpus, and every prefix of it, goes through the
// readers without a crash (ASan/UBSan builds check the memory side).
TEST(ParamsReadersFuzz, CorpusAndItsTruncationsReplay) {
  const auto folder = CorpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus folder not found: " << folder;
  std::mt19937 rng(1);  // unused: no mutations or random truncations
  const int files = vantorel::test::ReplayCorpusFolder(
      folder, Feed, rng, [](const std::string&) { return vantorel::test::TReplayPlan{}; });
  EXPECT_GE(files, 3);
}

// The seeds are the blocks the program writes; they still parse as such.
TEST(ParamsReadersFuzz, SeedsAreValidBlocks) {
  const auto folder = CorpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus folder not found: " << folder;
  vantorel::test::ReportRecorder quiet;
  TEnvelopeDots curve;
  std::istringstream envg(vantorel::test::ReadFileBytes(folder / "envg-5-points"));
  EXPECT_TRUE(curve.LoadFromStream(envg));
  vantorel::test::FuzzUnit unit;
  std::istringstream sec(vantorel::test::ReadFileBytes(folder / "sec-unit"));
  EXPECT_TRUE(unit.LoadFromStream(sec));
  TControllersArray array;
  std::istringstream ctrv(vantorel::test::ReadFileBytes(folder / "ctrv-slots-3-7"));
  EXPECT_TRUE(array.LoadFromStream(ctrv));
}
