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
// With the picture in a window of its own, the docks share the main
// window's room, and their state is that of a window without a picture; the
// record keeps the sizes the docked places had beside the picture as well,
// so that the picture comes back to its place after a restart too.
//
//   mark "VTWL5"
//   the window's state: length (4 bytes), its bytes
//   the places beside the picture: count (1 byte, at most 16), each with its
//     dock's name (length, 1 byte, 1 to 64; its letters and digits), its
//     dock area (1 byte: 1 left, 2 right, 4 top, 8 bottom), its width and
//     height (4 bytes each, 1 to 65535)
//   CRC-64 of everything before it (8 bytes)
// Integers are little-endian. A record of the program's previous kinds
// ("VTWL4", the window's state alone; "VTWL3", which listed the tool windows
// the user placed before the window's state) is read for the window's
// state.

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

// A place docked beside the picture: its dock, the dock area it stands in
// and its size.
struct TDockedPlace {
  QString Dock;
  int32_t Area = 0;
  QSize Size;
  bool operator==(const TDockedPlace&) const = default;
};

struct TToolWindowArrangement {
  QByteArray WindowState;
  std::vector<TDockedPlace> BesidePicture;
};

inline constexpr int MostToolWindowArrangementBytes = 64 * 1024;

// The record of Arrangement; empty when it is longer than the most a record
// is or holds places it cannot keep (more than 16, a name that is no word of
// up to 64 letters and digits, an area or size out of its range).
QByteArray WriteToolWindowArrangement(const TToolWindowArrangement& arrangement);
// Reads a record into Arrangement; false, and Arrangement untouched, unless
// Saved is a whole record this program wrote.
bool ReadToolWindowArrangement(const QByteArray& saved, TToolWindowArrangement& arrangement);
