#include "base/MiscFPU.h"

#include <gtest/gtest.h>

#include <cfenv>

namespace {

TEST(MiscFPU, ClearsPendingFlags) {
  volatile double zero = 0.0;
  volatile double r = 1.0 / zero;  // masked: gives infinity and sets the flag
  (void)r;
  ASSERT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
  ClearFPUExceptions();
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
}

}  // namespace
