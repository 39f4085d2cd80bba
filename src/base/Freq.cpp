/*
 * Builds a table of note frequencies and names on first use and finds the entry nearest to a
 * frequency by its distance in Hz.
 */
#include "base/Freq.h"

#include <array>
#include <cmath>

#include "base/MiscPortable.h"

namespace {

struct NoteTable {
  std::array<double, NoteCount> Frequency{};
  std::array<std::string, NoteCount> Name;
  NoteTable() {
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Each entry is the previous one times the semitone ratio, multiplied
    // before it is stored, from a start just below the lowest note.
    double f = 7.7175;
    for (int32_t k = 0; k < NoteCount; ++k) {
      f *= 1.059463094;
      Frequency[k] = f;
      // For k = 69, 69 % 12 = 9 picks "A" and 69 / 12 - 2 = 3 makes it "A3".
      Name[k] = std::string(names[k % 12]) + std::to_string(k / 12 - 2);
    }
  }
};

const NoteTable& Notes() {
  static const NoteTable table;
  return table;
}

}  // namespace

double NoteFrequency(int32_t k) { return k >= 0 && k < NoteCount ? Notes().Frequency[size_t(k)] : 0.0; }

std::string NoteName(int32_t k) { return k >= 0 && k < NoteCount ? Notes().Name[size_t(k)] : std::string(); }

void FrequencyToNoteText(std::string& text, double freq) {
  text.clear();
  // The negated test also refuses NaN.
  if (!(freq > 0) || !std::isfinite(freq)) return;
  const NoteTable& t = Notes();
  int32_t best = 0;
  for (int32_t k = 1; k < 128; ++k)
    if (std::abs(freq - t.Frequency[k]) < std::abs(freq - t.Frequency[best])) best = k;
  // An octave is 1200 cents: 450 Hz against entry 69 (about 440.03 Hz) gives 38.8, so "A3 39
  // cents".
  const int64_t cents = RoundHalfEven(std::log2(freq / t.Frequency[best]) * 1200.0);
  text = t.Name[best] + " " + std::to_string(cents) + " cents";
}
