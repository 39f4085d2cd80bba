// Replays the fuzz corpus of the curve-file readers: every seed, its
// truncations and a fixed set of byte mutations, through the fuzz target's
// checks (curves in bounds after every read, untouched after a refusal).

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "io/fuzz-curves/CurveReadersFuzzTarget.h"
#include "support/FuzzReplay.h"
#include "support/TestSupport.h"

namespace {

std::filesystem::path CorpusFolder() {
  return (std::filesystem::path(VANTOREL_TESTS_DIR) / "io") / "fuzz-curves" / "corpus";
}

void Feed(const std::string& bytes) {
  curvefuzz::FuzzCurveReaders(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(CurveReadersFuzzCorpus, SeedsTruncationsAndMutationsReplayCleanly) {
  const auto folder = CorpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus folder not found: " << folder;
  ScopedRecordingSink quiet;
  std::mt19937 rng(6104);
  const int seeds = vantorel::test::ReplayCorpusFolder(folder, Feed, rng, [](const std::string&) {
    return vantorel::test::TReplayPlan{.Step = 3, .Mutations = 150, .Header = 32};
  });
  EXPECT_GE(seeds, 5);
  std::error_code ec;
  std::filesystem::remove_all(curvefuzz::InputFile(".acv").parent_path(), ec);
}

// The seeds are what the writers make, and each reads back with its reader.
TEST(CurveReadersFuzzCorpus, SeedsAreValidFiles) {
  const auto folder = CorpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus folder not found: " << folder;
  ScopedRecordingSink sink;
  curvefuzz::TCurves c;
  EXPECT_TRUE(LoadACVCurves(folder / "four-curves.acv", &c.C[0], &c.C[1], &c.C[2], &c.C[3]));
  EXPECT_TRUE(LoadLRTemplateCurves(folder / "tone-curves.lrtemplate", &c.C[0], &c.C[1], &c.C[2], &c.C[3]));
  EXPECT_TRUE(LoadRTCCurve(folder / "spline.rtc", c.C[0]));
  EXPECT_TRUE(LoadCaptureOneCurves(folder / "five-curves.copreset", &c.C[0], &c.C[1], &c.C[2], &c.C[3], &c.C[4]));
  EXPECT_TRUE(LoadJSONCurves(folder / "trc.json", &c.C[1], &c.C[2], &c.C[3]));
  EXPECT_TRUE(sink->Texts().empty());
}

}  // namespace
