#include "base/Freq.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(NoteTable, FrequenciesAndNames) {
  EXPECT_NEAR(NoteFrequency(0), 8.1764, 0.0001);
  EXPECT_NEAR(NoteFrequency(60), 261.65, 0.01);
  EXPECT_NEAR(NoteFrequency(69), 440.03, 0.01);
  EXPECT_NEAR(NoteFrequency(70) / NoteFrequency(69), 1.059463094, 1e-12);
  EXPECT_EQ(NoteName(0), "C-2");
  EXPECT_EQ(NoteName(13), "C#-1");
  EXPECT_EQ(NoteName(60), "C3");
  EXPECT_EQ(NoteName(69), "A3");
  EXPECT_EQ(NoteName(71), "B3");
  EXPECT_EQ(NoteName(128), "G#8");
  EXPECT_EQ(NoteName(129), "");
  EXPECT_EQ(NoteFrequency(-1), 0.0);
}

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
