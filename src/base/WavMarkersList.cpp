#include "base/WavMarkersList.h"

#include <algorithm>

int32_t WavMarkersAdd(TWavMarkersList& list, int32_t position, int32_t length, const std::string& name, int32_t param1,
                      int32_t param2, int32_t kind) {
  size_t cut = std::min(name.size(), WavMarkerNameLength);
  // Back off UTF-8 continuation bytes so that the cut keeps whole characters.
  if (cut < name.size())
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  list.push_back(TWavMarker{position, length, kind, param1, param2, name.substr(0, cut)});
  return static_cast<int32_t>(list.size()) - 1;
}

void WavMarkersClear(TWavMarkersList& list) { list.clear(); }

void WavMarkersDelete(TWavMarkersList& list, int32_t i) {
  if (i >= 0 && static_cast<size_t>(i) < list.size()) list.erase(list.begin() + i);
}

int32_t WavMarkersGetPosition(const TWavMarkersList& list, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < list.size() ? list[i].Position : -1;
}

int32_t WavMarkersFindNth(const TWavMarkersList& list, int32_t n, int32_t kind) {
  if (n < 0) return -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].Kind == kind && n-- == 0) return static_cast<int32_t>(i);
  return -1;
}

void WavMarkersSort(TWavMarkersList& list) {
  auto rank = [](const TWavMarker& m) { return m.Kind == 0 || m.Kind == 1 ? 0 : 1; };
  std::stable_sort(list.begin(), list.end(), [&](const TWavMarker& a, const TWavMarker& b) {
    if (a.Position != b.Position) return a.Position < b.Position;
    return rank(a) < rank(b);
  });
}
