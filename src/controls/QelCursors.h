#pragma once
// The program's own mouse cursors, numbered 1..29 (zoom, picker, grid push
// tools, marquee, hand, target-adjustment tools, alpha marquee). Controls and
// editors refer to them by number; LoadCursors fills the table at start-up
// from the pictures in the controls library's resources.

#include <QCursor>

#include <array>
#include <cstdint>

constexpr int ProgramCursorCount = 29;

// Resource names by cursor number (index 0 is cursor 1).
extern const std::array<const char*, ProgramCursorCount> ProgramCursorNames;

// Loads every cursor into the table; a missing picture is reported once
// ("Error loading cursor from resource!") and the rest still load. Returns
// how many were loaded.
int LoadCursors();
// Whether cursor Number is in the table.
bool ProgramCursorLoaded(int number);
// The cursor of a number; the arrow for 0, unknown or not loaded numbers.
QCursor ProgramCursor(int number);
