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
// window's room, and their state is that of a window without a picture. The
// record says where the picture was, and keeps the sizes the docked places
// have beside the picture (as they stand, or as they stood before it left),
// so that the picture comes back to its place after a restart too, and
// whatever window it starts in (another copy of the program may have
// opened or closed the image window since, or its record be damaged).
//
//   mark "VTWL5"
//   the window's state: length (4 bytes), its bytes
//   where the picture was: 1 byte, 1 in a window of its own, else 0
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
  // The state was that of a window whose picture stood in a window of its
  // own.
  bool PictureElsewhere = false;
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
