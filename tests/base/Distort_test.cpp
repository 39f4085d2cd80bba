#include "base/Distort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(SoftClipAtan, MapsThroughTheScaledArctangent) {
  std::vector<float> v = {1.0f, 0.5f, 0.0f, -0.5f, -1.0f, 10.0f};
  TSample32 s{static_cast<int32_t>(v.size()), v.data(), 0};
  SoftClipAtan(s, 1.0f);
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  EXPECT_NEAR(v[1], 0.590, 0.0005);
  EXPECT_EQ(v[2], 0.0f);
  EXPECT_FLOAT_EQ(v[3], -v[1]);
  EXPECT_FLOAT_EQ(v[4], -1.0f);
  EXPECT_NEAR(v[5], std::atan(10.0) / std::atan(1.0), 1e-6);

  std::vector<float> w = {0.25f, 1.0f};
  TSample32 t{2, w.data(), 0};
  SoftClipAtan(t, 4.0f);
  EXPECT_NEAR(w[0], std::atan(1.0) / std::atan(4.0), 1e-6);
  EXPECT_FLOAT_EQ(w[1], 1.0f);
}

TEST(SoftClipAtan, DriveZeroIsTheIdentityNotNaN) {
  std::vector<float> v = {0.3f, -2.0f};
  TSample32 s{2, v.data(), 0};
  SoftClipAtan(s, 0.0f);
  EXPECT_EQ(v, (std::vector<float>{0.3f, -2.0f}));
}

}  // namespace
