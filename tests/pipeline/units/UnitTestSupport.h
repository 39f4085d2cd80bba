#pragma once
// LUTs and checks that the unit tests share.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "base/ImageRowWorkers.h"

#include "colour/ColorModelPreferences.h"
#include "lut/Lib3DLUT.h"

namespace vantorel::test {

inline TColorModelPreferences DefaultPrefs() {
  TColorModelPreferences prefs;
  prefs.Init();
  return prefs;
}

// The identity of N levels in profile RGB.
inline void MakeIdentity(T3DLut& Lut, int32_t N) {
  ASSERT_TRUE(Lut.SetSize(N));
  Lut.SetDefault();
}

inline void SetNode(T3DLut& Lut, int32_t I, float R, float G, float B) {
  Lut.R[I] = R;
  Lut.G[I] = G;
  Lut.B[I] = B;
}

// Nodes that the formulas find hard: black, greys (also below 0 and above
// 1, where a channel equals the mean), a negative channel, channels above 1.
struct TEdgeNode {
  float R, G, B;
};
inline constexpr TEdgeNode kEdgeNodes[] = {
    {0, 0, 0},          {0.5f, 0.5f, 0.5f}, {1, 1, 1},          {-0.3f, -0.3f, -0.3f}, {1.6f, 1.6f, 1.6f},
    {-0.2f, 0.3f, 0.5f}, {1.4f, 0.6f, 0.2f}, {0, 0, 1},          {-0.5f, 2.0f, 0.0f},   {0.001f, 0, 0},
};

// An identity of N levels whose first nodes are the edge nodes.
inline void MakeEdgeLut(T3DLut& Lut, int32_t N) {
  MakeIdentity(Lut, N);
  int32_t i = 0;
  for (const TEdgeNode& e : kEdgeNodes) SetNode(Lut, i++, e.R, e.G, e.B);
}

inline bool AllFinite(const T3DLut& Lut) {
  for (int32_t i = 0; i < Lut.NodeCount; ++i)
    if (!std::isfinite(Lut.R[i]) || !std::isfinite(Lut.G[i]) || !std::isfinite(Lut.B[i])) return false;
  return true;
}

// Whether two LUTs have the same nodes bit for bit.
inline bool SameNodes(const T3DLut& A, const T3DLut& B) {
  if (A.NodeCount != B.NodeCount) return false;
  for (int32_t i = 0; i < A.NodeCount; ++i)
    if (A.R[i] != B.R[i] || A.G[i] != B.G[i] || A.B[i] != B.B[i]) return false;
  return true;
}

// Run(In, Out) once on one worker, once on eight and once in place on a
// 33-level edge LUT (large enough to be split): all three give the same bits.
inline void ExpectSameBitsInPlaceAndAcrossWorkers(const std::function<void(T3DLut& In, T3DLut& Out)>& Run) {
  T3DLut in, one, many, inPlace;
  MakeEdgeLut(in, 33);
  inPlace.CopyFrom(&in);
  ASSERT_TRUE(one.SetSize(33));
  ASSERT_TRUE(many.SetSize(33));
  detail::SetImageFilterThreads(1);
  Run(in, one);
  detail::SetImageFilterThreads(8);
  Run(in, many);
  Run(inPlace, inPlace);
  detail::SetImageFilterThreads(0);
  EXPECT_TRUE(SameNodes(one, many));
  EXPECT_TRUE(SameNodes(one, inPlace));
}

}  // namespace vantorel::test
