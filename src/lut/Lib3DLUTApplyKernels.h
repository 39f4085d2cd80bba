#pragma once
// The span kernels behind the 16-bit image operations of T3DLut: the input
// split of every 16-bit value, and the loops in a portable, an AVX2 and an
// AVX-512 variant (chosen once at run time). For spans of at least a quarter
// of the node count the AVX2 and AVX-512 loops first interleave the planes
// as RGBx nodes, read with one load a node; the AVX-512 loop works out
// sixteen pixels' tetrahedra at a time and otherwise gathers the nodes from
// the planes. All variants give exactly what ProcessColorTetrahedralSingle
// gives per pixel.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Images64.h"

class T3DLut;

namespace vantorel::detail {

// The split of all 65536 values for an axis of N nodes (node index and
// float32 fraction); built once per N. Index and fraction sit in separate
// arrays, 6 bytes a value instead of 8: beside a 33-level LUT's nodes the
// table then fits a core's 1 MB second-level cache, so band threads on
// every core do not all spill into the shared cache.
struct TAxisTable16 {
  std::vector<uint16_t> I;
  std::vector<float> F;
};
std::shared_ptr<const TAxisTable16> AxisTable16(int32_t N);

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
void ApplySpan16To16(const TCubeView& Cube, const TAxisTable16& Axis, const TRGBAPixel64* Src, TRGBAPixel64* Dest,
                     int64_t Count, TAlphaMode Mode);
// The same, the pixels shared among the image workers (for a whole image,
// from the thread that holds it, not from within a worker's band).
void ApplyParts16To16(const TCubeView& Cube, const TAxisTable16& Axis, const TRGBAPixel64* Src, TRGBAPixel64* Dest,
                      int64_t Count, TAlphaMode Mode);
// Dest := 0xAARRGGBB with R, G, B := round(255 y) (blended in mixed scales
// with Blend) and alpha := source alpha >> 8.
void ApplySpan16To8(const TCubeView& Cube, const TAxisTable16& Axis, const TRGBAPixel64* Src, uint32_t* Dest,
                    int64_t Count, TAlphaMode Mode);

// Whether the AVX2 and the AVX-512 variants are in use (tests, benchmarks).
bool ApplyKernelsUseAVX2();
bool ApplyKernelsUseAVX512();
// Forces the portable variant, or the AVX2 one where AVX-512 would serve
// (tests compare the variants).
void SetApplyKernelsPortable(bool Portable);
void SetApplyKernelsAVX2(bool AVX2);

}  // namespace vantorel::detail
