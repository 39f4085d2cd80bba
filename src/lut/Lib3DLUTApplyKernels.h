#pragma once
// The span kernels behind the 16-bit image operations of T3DLut: the input
// split of every 16-bit value, and the loops in a portable and an AVX2
// variant (chosen once at run time; for spans much larger than the LUT the
// AVX2 loop first interleaves the planes as RGBx nodes). All variants give
// exactly what ProcessColorTetrahedralSingle gives per pixel.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Images64.h"

class T3DLut;

namespace vantorel::detail {

// Index and float32 fraction of a 16-bit value on the axis.
struct TAxisEntry {
  int32_t I;
  float F;
};

// The split of all 65536 values for an axis of N nodes; built once per N.
std::shared_ptr<const std::vector<TAxisEntry>> AxisTable16(int32_t N);

// The planes of a cubic LUT of N levels.
struct TCubeView {
  int32_t N = 0;
  const float* R = nullptr;
  const float* G = nullptr;
  const float* B = nullptr;
  explicit TCubeView(const T3DLut& Lut);
};

enum class TAlphaMode { None, Blend };

// Dest R, G, B := round(65535 y) (blended by source alpha with Blend); Dest
// alpha is kept.
void ApplySpan16To16(const TCubeView& Cube, const TAxisEntry* Axis, const TRGBAPixel64* Src, TRGBAPixel64* Dest,
                     int64_t Count, TAlphaMode Mode);
// Dest := 0xAARRGGBB with R, G, B := round(255 y) (blended in mixed scales
// with Blend) and alpha := source alpha >> 8.
void ApplySpan16To8(const TCubeView& Cube, const TAxisEntry* Axis, const TRGBAPixel64* Src, uint32_t* Dest,
                    int64_t Count, TAlphaMode Mode);

// Whether the AVX2 variant is in use (tests, benchmarks).
bool ApplyKernelsUseAVX2();
// Forces the portable variant (tests compare the two).
void SetApplyKernelsPortable(bool Portable);

}  // namespace vantorel::detail
