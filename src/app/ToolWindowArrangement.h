#pragma once
// The main window's own state of its docks (where each docked tool window
// stands, how large, which tabs share a place) as the settings keep it.
// Every tool window's own place and state is its window record
// (controls/WindowRecord.h); this holds what only the window knows.
//
// The window's own restore trusts the state it is handed: a damaged one
// can crash it or make it loop over a count it believes. So the record
// ends in a checksum over all of it, and a record is read only when that
// checksum holds, before anything of it is used; a damaged record is
// refused whole. (It guards against damage, not against a record someone
// makes on purpose.)
//
//   mark "VTWL4"
//   the window's state: length (4 bytes), its bytes
//   CRC-64 of everything before it (8 bytes)
// Integers are little-endian. A record of the program's previous kind
// ("VTWL3", which listed the tool windows the user placed before the
// window's state) is read for the window's state.

#include <QByteArray>

struct TToolWindowArrangement {
  QByteArray WindowState;
};

inline constexpr int MostToolWindowArrangementBytes = 64 * 1024;

// The record of Arrangement; empty when it is longer than the most a record
// is.
QByteArray WriteToolWindowArrangement(const TToolWindowArrangement& arrangement);
// Reads a record into Arrangement; false, and Arrangement untouched, unless
// Saved is a whole record this program wrote.
bool ReadToolWindowArrangement(const QByteArray& saved, TToolWindowArrangement& arrangement);
