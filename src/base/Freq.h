#pragma once
// Note names for frequencies: a table of the 129 MIDI notes (entry k is
// note k; entry 69, A3 in this naming, is about 440.03 Hz) with their names,
// the octave numbered from -2 (entry 0 is "C-2", 60 "C3", 128 "G#8").

#include <cstdint>
#include <string>

constexpr int32_t NoteCount = 129;

// The table's entries: note K's frequency in Hz and its name (0 .. 128);
// 0 and "" outside the table.
double NoteFrequency(int32_t k);
std::string NoteName(int32_t k);

// Text := the nearest note's name (of notes 0 .. 127, the lower one on a
// tie), a blank, the deviation in whole cents and " cents", e.g. "A3 0 cents".
// A frequency that is not above 0 has no note: Text becomes empty.
void FrequencyToNoteText(std::string& text, double freq);
