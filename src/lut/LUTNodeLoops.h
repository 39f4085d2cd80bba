#pragma once
// The node loop shared by the whole-LUT operations: every node's three
// values from Src through a function into Dest (which may be Src), and the
// shape check that keeps such a loop inside Dest's planes.

#include <cstdint>
#include <string>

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

// fn(r, g, b) changes one node's values in place; nodes in node order.
template <class Fn>
void ForEachNode(const TLut& Src, TLut& Dest, Fn fn) {
  const int32_t n = Src.NodeCount;
  const float *sr = Src.R.get(), *sg = Src.G.get(), *sb = Src.B.get();
  float *dr = Dest.R.get(), *dg = Dest.G.get(), *db = Dest.B.get();
  for (int32_t i = 0; i < n; ++i) {
    float r = sr[i], g = sg[i], b = sb[i];
    fn(r, g, b);
    dr[i] = r;
    dg[i] = g;
    db[i] = b;
  }
}

}  // namespace vantorel::detail
