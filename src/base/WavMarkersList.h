#pragma once
// Markers on a sound or signal track: a position, a length, a kind, two
// further integers and a short name, kept in a list in the order they were
// added until sorted.

#include <cstdint>
#include <string>
#include <vector>

struct TWavMarker {
  int32_t Position = 0;
  int32_t Length = 0;
  int32_t Kind = 0;
  int32_t Param1 = 0;
  int32_t Param2 = 0;
  std::string Name;  // at most WavMarkerNameLength bytes
};

constexpr size_t WavMarkerNameLength = 79;

using TWavMarkersList = std::vector<TWavMarker>;

// Appends a marker (the name cut to 79 bytes, never inside a UTF-8
// character) and returns its index.
int32_t WavMarkersAdd(TWavMarkersList& list, int32_t position, int32_t length, const std::string& name, int32_t param1,
                      int32_t param2, int32_t kind);
void WavMarkersClear(TWavMarkersList& list);
// Removes marker I; nothing when I is not an index of the list.
void WavMarkersDelete(TWavMarkersList& list, int32_t i);
// Position of marker I; -1 when I is out of range.
int32_t WavMarkersGetPosition(const TWavMarkersList& list, int32_t i);
// Index of the N-th (0-based) marker of that kind; -1 when there are fewer.
int32_t WavMarkersFindNth(const TWavMarkersList& list, int32_t n, int32_t kind);
// Orders by Position; on equal positions markers of kind 0 or 1 come before
// the others, and otherwise the order stays.
void WavMarkersSort(TWavMarkersList& list);
