#pragma once
// LUTs and checks that the unit tests share, and the way the chain calls
// a unit.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "base/ImageRowWorkers.h"

#include "colour/ColorModelPreferences.h"
#include "lut/LUTColorOperations.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/units/LUTProcessingUnit.h"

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

// The identity of n levels expressed in the working colour model, as the
// chain hands it to a unit whose ColorModel is the working model.
inline void ModelIdentity(T3DLut& lut, int n, const TColorModelPreferences& prefs) {
  MakeIdentity(lut, n);
  ProcessColorModelConversion(&lut, &lut, lcsCustom, &prefs);
}

// The identity of N levels with every node pushed around by a smooth bend
// (some channels beyond 0..1, no two channels equal), in profile RGB and
// no longer flagged as the identity.
inline void BentIdentity(T3DLut& Lut, int32_t N) {
  MakeIdentity(Lut, N);
  for (int32_t i = 0; i < Lut.NodeCount; ++i) {
    const float r = Lut.R[i], g = Lut.G[i], b = Lut.B[i];
    Lut.R[i] = 0.8f * r + 0.3f * g * g - 0.05f;
    Lut.G[i] = 0.6f * g + 0.2f * b + 0.1f;
    Lut.B[i] = std::sqrt(b) * 0.9f + 0.15f * r;
  }
  Lut.IsDefault = 0;
}

using TNode = std::array<float, 3>;

// A LUT whose first nodes are the given values (the rest zero), tagged with
// colour space Space; 2 levels hold 8 nodes, 3 levels 27.
inline void NodesLut(T3DLut& lut, std::initializer_list<TNode> nodes, TLutColorSpace Space, int levels = 2) {
  ASSERT_TRUE(lut.SetSize(levels));
  ASSERT_LE(nodes.size(), static_cast<size_t>(lut.NodeCount));
  int i = 0;
  for (const TNode& n : nodes) {
    lut.R[i] = n[0];
    lut.G[i] = n[1];
    lut.B[i] = n[2];
    ++i;
  }
  lut.ColorSpace = Space;
}

inline TNode NodeAt(const T3DLut& lut, int i) { return {lut.R[i], lut.G[i], lut.B[i]}; }

// Every dot of the lattice moved by (dx, dy) with brightness z; the mapping
// of a point inside the lattice then moves it by the same amount.
inline void ShiftLattice(T2DEnvelopeDots& L, int32_t dx, int32_t dy, int32_t z) {
  for (auto& column : L.Dots)
    for (TDotPoint& d : column) {
      d.X += dx;
      d.Y += dy;
      d.Z = z;
    }
}

// The unit as the chain calls it: only when active, the kind's operation,
// the input converted first when the unit asks for a colour space.
inline void RunAsChain(TLUTProcessingUnit& unit, T3DLut& in, T3DLut& out, const TColorModelPreferences& prefs) {
  out.SetSizeIfDifferent(in.NumLevels);
  if (!unit.IsActive()) {
    out.CopyFrom(&in);
    return;
  }
  if (unit.ColorModel != 0) ProcessColorModelConversion(&in, &in, unit.ColorModel, &prefs);
  ASSERT_EQ(unit.ProcessingKind, pkProcess);
  unit.Process(&in, &out, &prefs);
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
    {0, 0, 0},           {0.5f, 0.5f, 0.5f}, {1, 1, 1}, {-0.3f, -0.3f, -0.3f}, {1.6f, 1.6f, 1.6f},
    {-0.2f, 0.3f, 0.5f}, {1.4f, 0.6f, 0.2f}, {0, 0, 1}, {-0.5f, 2.0f, 0.0f},   {0.001f, 0, 0},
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
