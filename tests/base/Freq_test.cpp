#include "base/Freq.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The note table's stated entries: entry k is MIDI note k, its name the
// pitch class and the octave counted from -2.
TEST(NoteTable, StatedEntriesReadOut) {
  const struct {
    int32_t Entry;
    double Hz;  // 0: not checked
    const char* Name;
  } cases[] = {
      {0, 8.1764, "C-2"}, {13, 0, "C#-1"},   {60, 261.65, "C3"},
      {69, 440.03, "A3"}, {71, 0, "B3"},     {128, 0, "G#8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NoteName(c.Entry), c.Name) << c.Entry;
    if (c.Hz > 0) {
      EXPECT_NEAR(NoteFrequency(c.Entry), c.Hz, 0.01) << c.Entry;
    }
  }
  // Each entry is the one before times the semitone ratio.
  EXPECT_NEAR(NoteFrequency(70) / NoteFrequency(69), 1.059463094, 1e-12);
  EXPECT_NEAR(NoteFrequency(0), 8.1764, 1e-4);
  // Outside the table there is no note.
  for (int32_t k : {-1, 129}) {
    EXPECT_EQ(NoteName(k), "") << k;
    EXPECT_EQ(NoteFrequency(k), 0.0) << k;
  }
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
