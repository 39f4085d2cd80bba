#pragma once
// Small builders shared by the lattice tests.

#include "pipeline/Envelope2DDots.h"

namespace vantorel::test {

inline void InitRect(T2DEnvelopeDots& L, int32_t cols, int32_t rows, int32_t bound = 1000) {
  L.SetBounds(-bound, -bound, bound, bound);
  L.SetNumberOfDotsCol(cols);
  L.SetNumberOfDotsRow(rows);
  L.InitializeRectangular(true);
}

inline void InitCirc(T2DEnvelopeDots& L, int32_t cols, int32_t rows, int32_t bound = 1000) {
  L.SetBounds(-bound, -bound, bound, bound);
  L.SetNumberOfDotsCol(cols);
  L.SetNumberOfDotsRow(rows);
  L.InitializeCircular(true);
}

}  // namespace vantorel::test
