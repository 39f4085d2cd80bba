#pragma once
// The largest difference between the R, G and B nodes of two LUTs of one size.

#include <algorithm>
#include <cmath>

#include "lut/LibLUT.h"

namespace vantorel::test {

inline double MaxNodeDiff(const TLut& a, const TLut& b) {
  double d = 0;
  for (int32_t i = 0; i < a.NodeCount; ++i)
    d = std::max({d, std::fabs(double(a.R[i]) - b.R[i]), std::fabs(double(a.G[i]) - b.G[i]),
                  std::fabs(double(a.B[i]) - b.B[i])});
  return d;
}

}  // namespace vantorel::test
