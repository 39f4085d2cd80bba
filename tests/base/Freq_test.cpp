#include "base/Freq.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(FrequencyToNoteText, NearestNoteAndCents) {
  const struct {
    double Freq;
    const char* Text;
  } cases[] = {
      {440.0, "A3 0 cents"},  {452.9, "A3 50 cents"},   {435.0, "A3 -20 cents"},   {261.63, "C3 0 cents"},
      {8.0, "C-2 -38 cents"}, {1.0, "C-2 -3638 cents"}, {20000.0, "G8 807 cents"},
  };
  for (const auto& c : cases) {
    std::string text = "old";
    FrequencyToNoteText(text, c.Freq);
    EXPECT_EQ(text, c.Text) << c.Freq;
  }
}

TEST(FrequencyToNoteText, NoNoteForNonPositiveFrequency) {
  for (double f : {0.0, -440.0, std::numeric_limits<double>::quiet_NaN()}) {
    std::string text = "old";
    FrequencyToNoteText(text, f);
    EXPECT_EQ(text, "") << f;
  }
}

}  // namespace
