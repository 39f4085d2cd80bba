#include "base/UpdateLock.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Only the outermost of nested guards may notify, and the counter comes
// back down however the edit ends, an exception included: a counter left
// raised would stop every later recompute.
TEST(UpdateLockGuard, NestsAndAlwaysLowersTheCounter) {
  std::atomic<int32_t> count{0};
  {
    TUpdateLockGuard outer(count);
    EXPECT_TRUE(outer.Outermost());
    {
      TUpdateLockGuard inner(count);
      EXPECT_EQ(count.load(), 2);
      EXPECT_FALSE(inner.Outermost());
      EXPECT_FALSE(outer.Outermost());
    }
    EXPECT_TRUE(outer.Outermost());
  }
  EXPECT_EQ(count.load(), 0);
  try {
    TUpdateLockGuard guard(count);
    throw std::runtime_error("edit failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(count.load(), 0);
  // A lock the window holds already (a preset loading) makes every guard an
  // inner one.
  count = 1;
  TUpdateLockGuard held(count);
  EXPECT_FALSE(held.Outermost());
}

}  // namespace
