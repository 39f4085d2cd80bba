#pragma once
// The node loop shared by the whole-LUT operations: every node's three
// values from Src through a function into Dest (which may be Src), and the
// shape check that keeps such a loop inside Dest's planes. Each node's result
// depends on that node alone and the ranges never overlap, so splitting the
// loop across the row workers gives the same bits whatever their number.

#include <cstdint>
#include <functional>
#include <string>

#include "base/ImageRowWorkers.h"
#include "base/ShowMessageUniversal.h"
#include "lut/LibLUT.h"

namespace vantorel::detail {

inline bool HasNodes(const TLut& L) { return L.R && L.G && L.B && L.NodeCount > 0; }

// A Dest of another shape (or without planes) would be written past its
// end: such a pair is reported as Message and refused.
inline bool SameShape(const TLut& Src, const TLut& Dest, const std::string& Message) {
  if (!HasNodes(Src)) return false;
  if (HasNodes(Dest) && Dest.NodeCount == Src.NodeCount && Dest.NumLevels == Src.NumLevels) return true;
  ShowMessageProc(Message);
  return false;
}

// A node costs about as much as this many pixels of an image filter; it
// decides from which LUT size on a node loop is worth splitting (33 levels and
// up with the workers' default threshold).
inline constexpr int64_t kUnitNodeWork = 16;

// Body(begin, end) over contiguous parts of 0 .. NodeCount - 1, a few parts
// a worker taken in turn; returns when all parts are done and rethrows the
// first exception a part threw.
inline void ForEachNodeRange(int32_t NodeCount, const std::function<void(int32_t, int32_t)>& Body) {
  ForEachRangeShared(
      SplitSharedRanges(NodeCount, static_cast<int64_t>(NodeCount) * kUnitNodeWork), ImageFilterThreads(),
      [&Body](int64_t Begin, int64_t End) { Body(static_cast<int32_t>(Begin), static_cast<int32_t>(End)); });
}

// fn(r, g, b) changes one node's values in place. fn must depend on nothing
// but its node: large LUTs are split across the row workers.
template <class Fn>
void ForEachNode(const TLut& Src, TLut& Dest, Fn fn) {
  const float *sr = Src.R.get(), *sg = Src.G.get(), *sb = Src.B.get();
  float *dr = Dest.R.get(), *dg = Dest.G.get(), *db = Dest.B.get();
  ForEachNodeRange(Src.NodeCount, [&](int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
      float r = sr[i], g = sg[i], b = sb[i];
      fn(r, g, b);
      dr[i] = r;
      dg[i] = g;
      db[i] = b;
    }
  });
}

}  // namespace vantorel::detail
