// Replays the fuzz corpora of the .cube, .3dl and DCP readers: every seed,
// truncations and a fixed set of byte mutations, through the fuzz targets'
// checks. The third-party fixtures, when present, are fed the same way
// (read in place, never copied into the corpus).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "DcpTestBuilder.h"
#include "lut/fuzz-readers/LutReadersFuzzTarget.h"
#include "support/FuzzReplay.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The source tree's folder: __FILE__ is relative to the build folder, not
// to where the test runs.
fs::path FuzzFolder() { return fs::path(VANTOREL_TESTS_DIR) / "lut" / "fuzz-readers"; }

class Silence {
public:
  Silence()
      : FSink(SetMessageSink(std::make_shared<readerfuzz::TSilentSink>())),
        FProc(SetShowMessageProc(&readerfuzz::SilentReport)) {}
  ~Silence() {
    SetMessageSink(FSink);
    SetShowMessageProc(FProc);
  }

private:
  std::shared_ptr<TMessageSink> FSink;
  TShowMessageProc FProc;
};

using Target = std::function<void(const std::string&)>;

void Replay(const std::string& bytes, const Target& feed, std::mt19937& rng, size_t dense, int spread, int mutations) {
  vantorel::test::ReplaySeed(bytes, feed, rng, {dense, 1, spread, mutations, 64});
}

std::vector<fs::path> FilesUnder(const fs::path& folder, std::initializer_list<const char*> extensions) {
  std::vector<fs::path> out;
  if (!fs::is_directory(folder)) return out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    if (extensions.size() == 0) out.push_back(e.path());
    for (const char* x : extensions)
      if (ext == x) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(LutReadersFuzzCorpus, CubeAnd3dlSeedsReplayCleanly) {
  Silence quiet;
  std::mt19937 rng(7);
  const Target feed = [](const std::string& b) {
    readerfuzz::FuzzTextReaders(reinterpret_cast<const uint8_t*>(b.data()), b.size());
  };
  int seeds = 0;
  for (const fs::path& f : FilesUnder(FuzzFolder() / "corpus-text", {})) {
    ++seeds;
    Replay(vantorel::test::ReadFileBytes(f), feed, rng, 4096, 0, 300);
  }
  EXPECT_GE(seeds, 8);
  const fs::path shared = vantorel::test::SharedDataFolder();
  if (shared.empty()) GTEST_SKIP() << "third-party fixtures not present";
  for (const char* sub : {"ocio", "colour"})
    for (const fs::path& f : FilesUnder(shared / sub, {".cube", ".3dl"}))
      Replay(vantorel::test::ReadFileBytes(f), feed, rng, 512, 24, 40);
}

TEST(LutReadersFuzzCorpus, DcpSeedsReplayCleanly) {
  Silence quiet;
  std::mt19937 rng(11);
  const Target feed = [](const std::string& b) {
    readerfuzz::FuzzDcpReader(reinterpret_cast<const uint8_t*>(b.data()), b.size(), 12);
  };
  int seeds = 0;
  for (const fs::path& f : FilesUnder(FuzzFolder() / "corpus-dcp", {})) {
    ++seeds;
    Replay(vantorel::test::ReadFileBytes(f), feed, rng, 1024, 32, 300);
  }
  EXPECT_GE(seeds, 4);
  // The profiles the tests write, in both byte orders.
  for (bool big : {false, true}) Replay(dcptest::SmallProfile(big).Build(), feed, rng, 256, 16, 100);
  const fs::path shared = vantorel::test::SharedDataFolder();
  if (shared.empty()) GTEST_SKIP() << "third-party fixtures not present";
  for (const char* sub : {"rawtherapee-dcp", "imbraw2dng"})
    for (const fs::path& f : FilesUnder(shared / sub, {".dcp"}))
      Replay(vantorel::test::ReadFileBytes(f), feed, rng, 400, 16, 40);
}

}  // namespace
