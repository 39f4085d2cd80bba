// The colour layer's tables are built on first use: the transfer tables, the
// gamut tables with their cell limits, and the colour models' start-up. The
// LUT calculator and the GUI thread may be first at the same moment. Every
// test runs in a process of its own under CTest, so there this really is the
// first use; under ThreadSanitizer it also shows that nothing races.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "colour/ColorModelPreferences.h"
#include "colour/LibColorModels.h"

namespace {

// Every model's forward and inverse converter over a grid of RGB colours.
std::vector<float> ConvertedThroughEveryModel() {
  std::vector<float> out;
  for (const TColorModel& m : ColorModels)
    for (int r = 0; r <= 8; ++r)
      for (int g = 0; g <= 8; ++g)
        for (int b = 0; b <= 8; b += 2) {
          float x, y, z, r2, g2, b2;
          m.Forward(x, y, z, r / 8.0f, g / 8.0f, b / 8.0f);
          // Pushed outwards so that the gamut limit has work to do.
          m.Inverse(r2, g2, b2, x, y * 1.5f, z * 1.5f);
          out.insert(out.end(), {x, y, z, r2, g2, b2});
        }
  return out;
}

}  // namespace

TEST(ColourTablesThreads, FirstUseFromSeveralThreadsBuildsOneSetOfTables) {
  constexpr int kThreads = 4;
  std::atomic<bool> go{false};
  const TGamutChromaTable* tables[kThreads] = {};
  std::vector<float> results[kThreads];
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k)
    threads.emplace_back([&, k] {
      while (!go.load()) std::this_thread::yield();
      if (k == 0) InitializeColorModels();
      tables[k] = &GamutTable(TGamutTableId::MXY);
      results[k] = ConvertedThroughEveryModel();
    });
  go = true;
  for (std::thread& t : threads) t.join();
  const std::vector<float> want = ConvertedThroughEveryModel();
  for (int k = 0; k < kThreads; ++k) {
    EXPECT_EQ(tables[k], &GamutTable(TGamutTableId::MXY)) << k;
    ASSERT_EQ(results[k].size(), want.size());
    EXPECT_EQ(std::memcmp(results[k].data(), want.data(), want.size() * sizeof(float)), 0) << k;
  }
}
