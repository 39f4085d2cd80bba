#pragma once
// A small mesh for the tests of the tetrahedral mesh's debug view: four
// corners of a tetrahedron and a grey inside them (the first corner and the
// grey flagged neutral), each mapped to itself made a little darker. It
// builds into four tetrahedra, each holding the grey.

#include <gtest/gtest.h>

#include <vector>

#include "matching/Tetrahedralization.h"

namespace vantorel::test {

inline TBGRAPixel128 MeshRgb(float r, float g, float b) { return TBGRAPixel128{b, g, r, 1}; }

inline void BuildFourCornerMesh(TTetrahedralization& t) {
  const std::vector<TBGRAPixel128> src = {MeshRgb(0.1f, 0.1f, 0.1f), MeshRgb(0.9f, 0.1f, 0.1f),
                                          MeshRgb(0.1f, 0.9f, 0.1f), MeshRgb(0.1f, 0.1f, 0.9f),
                                          MeshRgb(0.3f, 0.3f, 0.3f)};
  TImage128 s{}, d{};
  TImage128::Alloc(s, int32_t(src.size()), 1);
  TImage128::Alloc(d, int32_t(src.size()), 1);
  for (size_t i = 0; i < src.size(); ++i) {
    s.Data[i] = src[i];
    d.Data[i] = MeshRgb(src[i].R * 0.9f, src[i].G * 0.9f, src[i].B * 0.9f);
  }
  t.Init();
  ASSERT_TRUE(t.SetData(s, d, std::vector<bool>{true, false, false, false, true}));
  TImage128::Dispose(s);
  TImage128::Dispose(d);
  ASSERT_TRUE(CalcTetrahedralization(t, false, false, {}, 0, false));
  ASSERT_EQ(t.Count, 4);
}

}  // namespace vantorel::test
