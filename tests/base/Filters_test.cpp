/*
 * Runs four sample filters over small tables of inputs and expected outputs. Apply lends a
 * vector's storage to a TSample32 record, the filter rewrites it in place, and the same vector
 * comes back as the result. Arrays of zero or one value must pass through unchanged.
 */
#include "base/Filters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Filter = void (*)(TSample32&);

struct Case {
  const char* Name;
  Filter Run;
  std::vector<float> In;
  std::vector<float> Out;
};

std::vector<float> Apply(Filter run, std::vector<float> values) {
  TSample32 s;
  s.Count = static_cast<int32_t>(values.size());
  s.Data = values.empty() ? nullptr : values.data();
  run(s);
  return values;
}

TEST(SampleFilters, Examples) {
  // Worked edge case: for "mean5 left" the window at index 0 repeats the first value for the two
  // missing places, so (5 + 5 + 5 + 0 + 0) / 5 = 3.
  const Case cases[] = {
      {"mean3", FilterMeanWindow3Cyclic, {0, 3, 0, 0}, {1, 1, 1, 0}},
      {"weighted3", FilterWeightedWindow3Cyclic, {10, 0, 0}, {8, 1, 1}},
      {"mean5 left", FilterMeanWindow5, {5, 0, 0, 0, 0}, {3, 2, 1, 0, 0}},
      {"mean5 right", FilterMeanWindow5, {0, 0, 0, 5, 0}, {0, 1, 1, 1, 1}},
      {"max3", FilterMaxWindow3Loop, {0, 4, 0}, {2, 4, 2}},
      // The first and last values are neighbours.
      {"max3 wraps", FilterMaxWindow3Loop, {6, 0, 0, 0}, {6, 3, 0, 3}},
      {"mean3 wraps", FilterMeanWindow3Cyclic, {3, 0, 0, 0}, {1, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    const std::vector<float> got = Apply(c.Run, c.In);
    ASSERT_EQ(got.size(), c.Out.size()) << c.Name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.Out[i]) << c.Name << " at " << i;
  }
}

TEST(SampleFilters, TinyArraysStayAsTheyAre) {
  for (Filter f : {FilterMaxWindow3Loop, FilterMeanWindow3Cyclic, FilterWeightedWindow3Cyclic, FilterMeanWindow5}) {
    EXPECT_TRUE(Apply(f, {}).empty());
    EXPECT_EQ(Apply(f, {0.3f}), (std::vector<float>{0.3f}));
  }
}

}  // namespace
