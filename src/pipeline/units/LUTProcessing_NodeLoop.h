#pragma once
// What the units' node loops share: the check that Out can take In's nodes,
// and the split of the loop across the row workers. Each node's result
// depends on that node alone and the ranges never overlap, so the split
// gives the same bits whatever the number of workers.

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "base/ImageRowWorkers.h"
#include "lut/Lib3DLUT.h"

namespace vantorel::detail {

// A unit's node costs about as much as this many pixels of an image filter;
// it decides from which LUT size on the loop is worth splitting (33 levels
// and up with the workers' default threshold).
inline constexpr int64_t kUnitNodeWork = 16;

// Body(begin, end) over contiguous parts of 0 .. NodeCount - 1; returns when
// all parts are done and rethrows the first exception a part threw.
inline void ForEachNodeRange(int32_t NodeCount, const std::function<void(int32_t, int32_t)>& Body) {
  ForEachRowRange(NodeCount, static_cast<int64_t>(NodeCount) * kUnitNodeWork, [&Body](int64_t Begin, int64_t End) {
    Body(static_cast<int32_t>(Begin), static_cast<int32_t>(End));
  });
}

// A node loop's failure, carrying the report text (which names the node's
// values) from the worker to the caller, who shows it.
struct TNodeLoopFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// After a conversion into Out: whether Out has planes for every node of In
// (a refused conversion has reported already and leaves nothing to loop over).
inline bool OutTakesNodesOf(const T3DLut& In, const T3DLut& Out) {
  return Out.R && Out.G && Out.B && In.R && In.G && In.B && Out.NodeCount == In.NodeCount && In.NodeCount > 0;
}

}  // namespace vantorel::detail
