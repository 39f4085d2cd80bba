#include "base/WavMarkersList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(const TWavMarkersList& list) {
  std::vector<std::string> names;
  for (const TWavMarker& m : list) names.push_back(m.Name);
  return names;
}

TEST(WavMarkers, AddReturnsIndicesAndKeepsFields) {
  TWavMarkersList list;
  EXPECT_EQ(WavMarkersAdd(list, 100, 20, "a", 7, 8, 3), 0);
  EXPECT_EQ(WavMarkersAdd(list, 50, 0, "b", 0, 0, 0), 1);
  EXPECT_EQ(list[0].Position, 100);
  EXPECT_EQ(list[0].Length, 20);
  EXPECT_EQ(list[0].Param1, 7);
  EXPECT_EQ(list[0].Param2, 8);
  EXPECT_EQ(list[0].Kind, 3);
  EXPECT_EQ(WavMarkersGetPosition(list, 1), 50);
  EXPECT_EQ(WavMarkersGetPosition(list, 2), -1);
  EXPECT_EQ(WavMarkersGetPosition(list, -1), -1);
}

TEST(WavMarkers, NamesAreCutTo79BytesOnACharacterBoundary) {
  TWavMarkersList list;
  WavMarkersAdd(list, 0, 0, std::string(100, 'x'), 0, 0, 0);
  EXPECT_EQ(list[0].Name, std::string(79, 'x'));
  // 78 ASCII bytes, then a two-byte character straddling the limit.
  WavMarkersAdd(list, 0, 0, std::string(78, 'y') + "\xC3\xA9" + "z", 0, 0, 0);
  EXPECT_EQ(list[1].Name, std::string(78, 'y'));
  WavMarkersAdd(list, 0, 0, std::string(79, 'w'), 0, 0, 0);
  EXPECT_EQ(list[2].Name.size(), 79u);
}

TEST(WavMarkers, FindNthCountsPerKind) {
  TWavMarkersList list;
  for (int kind : {2, 1, 2, 0, 2}) WavMarkersAdd(list, 0, 0, "", 0, 0, kind);
  EXPECT_EQ(WavMarkersFindNth(list, 0, 2), 0);
  EXPECT_EQ(WavMarkersFindNth(list, 1, 2), 2);
  EXPECT_EQ(WavMarkersFindNth(list, 2, 2), 4);
  EXPECT_EQ(WavMarkersFindNth(list, 3, 2), -1);
  EXPECT_EQ(WavMarkersFindNth(list, 0, 0), 3);
  EXPECT_EQ(WavMarkersFindNth(list, 0, 9), -1);
  EXPECT_EQ(WavMarkersFindNth(list, -1, 2), -1);
}

TEST(WavMarkers, DeleteAndClear) {
  TWavMarkersList list;
  for (const char* n : {"a", "b", "c"}) WavMarkersAdd(list, 0, 0, n, 0, 0, 0);
  WavMarkersDelete(list, 1);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c"}));
  WavMarkersDelete(list, -1);
  WavMarkersDelete(list, 2);
  EXPECT_EQ(list.size(), 2u);
  WavMarkersClear(list);
  EXPECT_TRUE(list.empty());
}

TEST(WavMarkers, SortByPositionThenKindsZeroAndOneFirst) {
  TWavMarkersList list;
  WavMarkersAdd(list, 5, 0, "5k2", 0, 0, 2);
  WavMarkersAdd(list, 5, 0, "5k0", 0, 0, 0);
  WavMarkersAdd(list, 1, 0, "1k7", 0, 0, 7);
  WavMarkersAdd(list, 5, 0, "5k3", 0, 0, 3);
  WavMarkersAdd(list, 5, 0, "5k1", 0, 0, 1);
  WavMarkersAdd(list, -4, 0, "-4", 0, 0, 0);
  WavMarkersSort(list);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"-4", "1k7", "5k0", "5k1", "5k2", "5k3"}));
}

}  // namespace
