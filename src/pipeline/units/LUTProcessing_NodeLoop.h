#pragma once
// What the units' node loops share: the check that Out can take In's nodes,
// and the split of the loop across the row workers (lut/LUTNodeLoops.h).

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "lut/LUTNodeLoops.h"
#include "lut/Lib3DLUT.h"

namespace vantorel::detail {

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
