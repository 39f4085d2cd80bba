#pragma once
// Replays a fuzz seed through a fuzz target in the tests, so that CI checks
// the corpora without libFuzzer: the seed itself, its truncations and a fixed
// set of byte mutations (fixed by the caller's generator seed).

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "support/TestSupport.h"

namespace vantorel::test {

struct TReplayPlan {
  // Every truncation shorter than Dense bytes, taking every Step-th length.
  size_t Dense = std::numeric_limits<size_t>::max();
  size_t Step = 1;
  // Spread more truncations at random lengths beyond Dense.
  int Spread = 0;
  // Mutated copies with 1 to 4 bytes changed, half of the changes within the
  // first Header bytes, where counts and sizes live.
  int Mutations = 0;
  size_t Header = 64;
};

inline void ReplaySeed(const std::string& bytes, const std::function<void(const std::string&)>& feed, std::mt19937& rng,
                       const TReplayPlan& plan) {
  feed(bytes);
  for (size_t len = 0; len < std::min(plan.Dense, bytes.size()); len += plan.Step) feed(bytes.substr(0, len));
  if (bytes.size() > plan.Dense)
    for (int i = 0; i < plan.Spread; ++i) feed(bytes.substr(0, plan.Dense + rng() % (bytes.size() - plan.Dense)));
  for (int m = 0; m < plan.Mutations && !bytes.empty(); ++m) {
    std::string mutated = bytes;
    const int flips = 1 + int(rng() % 4);
    for (int f = 0; f < flips; ++f) {
      const size_t at = rng() % mutated.size();
      const size_t pos = (rng() % 2) ? at % std::min<size_t>(mutated.size(), plan.Header) : at;
      mutated[pos] = char(rng() % 3 == 0 ? 0xFF : rng());
    }
    feed(mutated);
  }
}

// Replays every regular file of a corpus folder with the plan the file's
// bytes call for; returns how many files there were.
inline int ReplayCorpusFolder(const std::filesystem::path& folder, const std::function<void(const std::string&)>& feed,
                              std::mt19937& rng, const std::function<TReplayPlan(const std::string&)>& planFor) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = ReadFileBytes(entry.path());
    ReplaySeed(bytes, feed, rng, planFor(bytes));
    ++files;
  }
  return files;
}

}  // namespace vantorel::test
