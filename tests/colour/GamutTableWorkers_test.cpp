#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "colour/GamutTables.h"

using vantorel::detail::ComputeGamutTable;

namespace {

// The rows of a table are shared out among workers as they come free; the
// table must not depend on how many there were.
TEST(GamutTableWorkersTest, OneWorkerAndSeveralComputeTheSameTable) {
  auto alone = std::make_unique<TGamutChromaTable>();
  auto shared = std::make_unique<TGamutChromaTable>();
  ComputeGamutTable(TGamutTableId::LXY, *alone, 1);
  ComputeGamutTable(TGamutTableId::LXY, *shared, 5);
  EXPECT_EQ(std::memcmp(alone.get(), shared.get(), sizeof(TGamutChromaTable)), 0);
  EXPECT_GT(alone->Values[GamutTableRows / 2][0], 0.0f);
}

}  // namespace
