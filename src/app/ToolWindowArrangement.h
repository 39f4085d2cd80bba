#pragma once
// The arrangement of the main window's tool windows as the settings keep
// it: the tool windows the user placed, by their docks' names, each with
// its frame on the screen when it stands out of the window, and the
// window's own state of its docks.
//
// The window's own restore trusts the state it is handed: a damaged one
// can crash it or make it loop over a count it believes. So the record
// ends in a checksum over all of it, and a record is read only when that
// checksum holds, before anything of it is used; a damaged record is
// refused whole. (It guards against damage, not against a record someone
// makes on purpose.)
//
//   mark "VTWL3"
//   count of places (1 byte, 1..MostPlaces)
//   per place: name length (1 byte, 1..MostNameBytes), the name in UTF-8,
//     floating (1 byte, 0 or 1), frame left, top, width, height (4 x 4 bytes)
//   the window's state: length (4 bytes), its bytes
//   CRC-64 of everything before it (8 bytes)
// Integers are little-endian.

#include <QByteArray>
#include <QRect>
#include <QString>

#include <vector>

struct TToolWindowPlace {
  QString Name;
  bool Floating = false;
  // Where it stands out of the window, in screen coordinates (empty when
  // docked).
  QRect Frame;
};

struct TToolWindowArrangement {
  std::vector<TToolWindowPlace> Places;
  QByteArray WindowState;
};

inline constexpr int MostToolWindowArrangementBytes = 64 * 1024;

// The record of Arrangement; empty when it has no place, more places or a
// longer name than a record holds, or is longer than the most a record is.
QByteArray WriteToolWindowArrangement(const TToolWindowArrangement& arrangement);
// Reads a record into Arrangement; false, and Arrangement untouched, unless
// Saved is a whole record this program wrote.
bool ReadToolWindowArrangement(const QByteArray& saved, TToolWindowArrangement& arrangement);
