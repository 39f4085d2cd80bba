#include "lut/Lib3DLUTApplyKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <tuple>

#include "base/ImageRowWorkers.h"
#include "base/Images.h"
#include "base/Rounding.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUTKernel.h"

namespace vantorel::detail {

namespace {

constexpr std::array<TTetraCase, 32> MakeCaseTable() {
  std::array<TTetraCase, 32> t{};
  for (unsigned c = 0; c < 32; ++c) t[c] = TetraCaseOfCode(c);
  return t;
}
constexpr std::array<TTetraCase, 32> CaseTable = MakeCaseTable();

std::atomic<bool> ForcePortable{false};
std::atomic<bool> ForceAVX2{false};

bool CpuHasAVX2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// The axis table's two arrays, read once per span.
struct TAxisPtrs {
  const uint16_t* I;
  const float* F;
  explicit TAxisPtrs(const TAxisTable16& t) : I(t.I.data()), F(t.F.data()) {}
};

// Offsets (in nodes) and weights of one pixel's tetrahedron.
struct TPixelTetra {
  int32_t Base, O1, O2, O3;
  float W0, W1, W2, W3;
};

inline TPixelTetra Split(const TAxisPtrs axis, const TRGBAPixel64& p, int32_t n, int32_t n2) {
  const float f[3] = {axis.F[p.R], axis.F[p.G], axis.F[p.B]};
  const int32_t s[3] = {1, n, n2};
  const TTetraCase c = CaseTable[TetraCode(f[0], f[1], f[2])];
  TPixelTetra t;
  t.Base = axis.I[p.R] + n * axis.I[p.G] + n2 * axis.I[p.B];
  t.O1 = s[c.Max];
  t.O2 = s[c.Max] + s[c.Mid];
  t.O3 = 1 + n + n2;
  const float fMax = f[c.Max], fMid = f[c.Mid], fMin = f[c.Min];
  t.W0 = 1.0f - fMax;
  t.W1 = fMax - fMid;
  t.W2 = fMid - fMin;
  t.W3 = fMin;
  return t;
}

// --- portable variant ---

inline void MixPortable(const TCubeView& cube, const TPixelTetra& t, float y[3]) {
  const float* planes[3] = {cube.R, cube.G, cube.B};
  const int64_t k0 = t.Base, k1 = k0 + t.O1, k2 = k0 + t.O2, k3 = k0 + t.O3;
  for (int c = 0; c < 3; ++c) {
    const float* p = planes[c];
    y[c] = static_cast<float>(static_cast<double>(p[k0]) * t.W0 + static_cast<double>(p[k1]) * t.W1 +
                              static_cast<double>(p[k2]) * t.W2 + static_cast<double>(p[k3]) * t.W3);
  }
}

void Span16To16Portable(const TCubeView& cube, const TAxisTable16& axis, const TRGBAPixel64* src, TRGBAPixel64* dest,
                        int64_t count, TAlphaMode mode) {
  const int32_t n = cube.N, n2 = n * n;
  const TAxisPtrs ptrs(axis);
  for (int64_t i = 0; i < count; ++i) {
    const TRGBAPixel64 p = src[i];
    float y[3];
    MixPortable(cube, Split(ptrs, p, n, n2), y);
    uint32_t v[3] = {RoundHalfEven<uint16_t>(y[0] * 65535.0), RoundHalfEven<uint16_t>(y[1] * 65535.0),
                     RoundHalfEven<uint16_t>(y[2] * 65535.0)};
    if (mode == TAlphaMode::Blend) {
      const uint32_t a = p.A, inv = 65535u - a;
      v[0] = (p.R * inv + v[0] * a) / 65535u;
      v[1] = (p.G * inv + v[1] * a) / 65535u;
      v[2] = (p.B * inv + v[2] * a) / 65535u;
    }
    dest[i].R = static_cast<uint16_t>(v[0]);
    dest[i].G = static_cast<uint16_t>(v[1]);
    dest[i].B = static_cast<uint16_t>(v[2]);
  }
}

void Span16To8Portable(const TCubeView& cube, const TAxisTable16& axis, const TRGBAPixel64* src, uint32_t* dest,
                       int64_t count, TAlphaMode mode) {
  const int32_t n = cube.N, n2 = n * n;
  const TAxisPtrs ptrs(axis);
  for (int64_t i = 0; i < count; ++i) {
    const TRGBAPixel64 p = src[i];
    float y[3];
    MixPortable(cube, Split(ptrs, p, n, n2), y);
    uint32_t v[3] = {RoundHalfEven<uint8_t>(y[0] * 255.0), RoundHalfEven<uint8_t>(y[1] * 255.0),
                     RoundHalfEven<uint8_t>(y[2] * 255.0)};
    const uint32_t a = p.A, a8 = a >> 8;
    if (mode == TAlphaMode::Blend) {
      const uint32_t inv = 255u - a8;
      v[0] = (inv * p.R + a * v[0]) / 65535u;
      v[1] = (inv * p.G + a * v[1]) / 65535u;
      v[2] = (inv * p.B + a * v[2]) / 65535u;
    }
    dest[i] = a8 << 24 | v[0] << 16 | v[1] << 8 | v[2];
  }
}

// --- AVX2 variant: one pixel's three channels in one 4-double register ---
// Only plain multiplies, adds and subtracts in the portable order (no fused
// multiply-add), so every value is bit-identical to the portable one.

// Per call: for each comparison code, the lane permutations that give
// (fMax, fMid, fMin, -) and (1, fMax, fMid, fMin) out of (fR, fG, fB, 1), and
// the node offsets of the two middle vertices.
struct alignas(16) TCaseAVX2 {
  int32_t Hi[4];
  int32_t Lo[4];
  int32_t O1, O2, Pad0, Pad1;
};

std::array<TCaseAVX2, 32> MakeCasesAVX2(int32_t n) {
  std::array<TCaseAVX2, 32> t{};
  const int32_t s[3] = {1, n, n * n};
  for (unsigned c = 0; c < 32; ++c) {
    const TTetraCase k = CaseTable[c];
    t[c] = TCaseAVX2{{k.Max, k.Mid, k.Min, 3}, {3, k.Max, k.Mid, k.Min}, s[k.Max], s[k.Max] + s[k.Mid], 0, 0};
  }
  return t;
}

// Nodes First .. Count-1 of the planes as RGBx nodes.
void InterleaveNodes(const TCubeView& cube, float* nodes, int64_t first, int64_t count) {
  for (int64_t k = first; k < count; ++k) {
    nodes[4 * k] = cube.R[k];
    nodes[4 * k + 1] = cube.G[k];
    nodes[4 * k + 2] = cube.B[k];
    nodes[4 * k + 3] = 0.0f;
  }
}

// Node fetchers: interleaved RGBx nodes (one load) or the three planes.
struct TPackedNodes {
  const float* Nodes;
  __attribute__((target("avx2"))) __m128 operator()(int64_t k) const { return _mm_loadu_ps(Nodes + 4 * k); }
};
struct TPlanarNodes {
  const float *R, *G, *B;
  __attribute__((target("avx2"))) __m128 operator()(int64_t k) const { return _mm_setr_ps(R[k], G[k], B[k], 0.0f); }
};

template <typename Nodes>
__attribute__((target("avx2"))) inline __m128 PixelAVX2(const Nodes& nodes, const TAxisPtrs axis,
                                                        const TCaseAVX2* cases, const TRGBAPixel64& p, int32_t n,
                                                        int32_t n2, int32_t o3) {
  const float fr = axis.F[p.R], fg = axis.F[p.G], fb = axis.F[p.B];
  const TCaseAVX2& c = cases[TetraCode(fr, fg, fb)];
  const __m128 f = _mm_setr_ps(fr, fg, fb, 1.0f);
  const __m128 hi =
      _mm_blend_ps(_mm_permutevar_ps(f, _mm_load_si128(reinterpret_cast<const __m128i*>(c.Hi))), _mm_setzero_ps(), 0x8);
  const __m128 lo = _mm_permutevar_ps(f, _mm_load_si128(reinterpret_cast<const __m128i*>(c.Lo)));
  const __m256d w = _mm256_cvtps_pd(_mm_sub_ps(lo, hi));  // 1-fMax, fMax-fMid, fMid-fMin, fMin
  const int64_t k0 = axis.I[p.R] + n * axis.I[p.G] + n2 * axis.I[p.B];
  const __m256d v0 = _mm256_cvtps_pd(nodes(k0));
  const __m256d v1 = _mm256_cvtps_pd(nodes(k0 + c.O1));
  const __m256d v2 = _mm256_cvtps_pd(nodes(k0 + c.O2));
  const __m256d v3 = _mm256_cvtps_pd(nodes(k0 + o3));
  __m256d acc = _mm256_mul_pd(v0, _mm256_permute4x64_pd(w, 0x00));
  acc = _mm256_add_pd(acc, _mm256_mul_pd(v1, _mm256_permute4x64_pd(w, 0x55)));
  acc = _mm256_add_pd(acc, _mm256_mul_pd(v2, _mm256_permute4x64_pd(w, 0xAA)));
  acc = _mm256_add_pd(acc, _mm256_mul_pd(v3, _mm256_permute4x64_pd(w, 0xFF)));
  return _mm256_cvtpd_ps(acc);
}

// round(scale * y) limited to 0..scale, four lanes (NaN gives 0).
__attribute__((target("avx2"))) inline __m128i QuantizeAVX2(__m128 y, double scale) {
  __m256d v = _mm256_mul_pd(_mm256_cvtps_pd(y), _mm256_set1_pd(scale));
  v = _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  v = _mm256_max_pd(v, _mm256_setzero_pd());  // NaN -> 0
  v = _mm256_min_pd(v, _mm256_set1_pd(scale));
  return _mm256_cvttpd_epi32(v);
}

template <typename Nodes>
__attribute__((target("avx2"))) void Span16To16AVX2(const Nodes& nodes, int32_t n, const TAxisTable16& axis,
                                                    const std::array<TCaseAVX2, 32>& cases, const TRGBAPixel64* src,
                                                    TRGBAPixel64* dest, int64_t count, TAlphaMode mode) {
  const int32_t n2 = n * n, o3 = 1 + n + n2;
  const TAxisPtrs ptrs(axis);
  for (int64_t i = 0; i < count; ++i) {
    const TRGBAPixel64 p = src[i];
    const __m128i q = QuantizeAVX2(PixelAVX2(nodes, ptrs, cases.data(), p, n, n2, o3), 65535.0);
    uint32_t v0 = static_cast<uint32_t>(_mm_cvtsi128_si32(q));
    uint32_t v1 = static_cast<uint32_t>(_mm_extract_epi32(q, 1));
    uint32_t v2 = static_cast<uint32_t>(_mm_extract_epi32(q, 2));
    if (mode == TAlphaMode::Blend) {
      const uint32_t a = p.A, inv = 65535u - a;
      v0 = (p.R * inv + v0 * a) / 65535u;
      v1 = (p.G * inv + v1 * a) / 65535u;
      v2 = (p.B * inv + v2 * a) / 65535u;
    }
    dest[i].R = static_cast<uint16_t>(v0);
    dest[i].G = static_cast<uint16_t>(v1);
    dest[i].B = static_cast<uint16_t>(v2);
  }
}

template <typename Nodes>
__attribute__((target("avx2"))) void Span16To8AVX2(const Nodes& nodes, int32_t n, const TAxisTable16& axis,
                                                   const std::array<TCaseAVX2, 32>& cases, const TRGBAPixel64* src,
                                                   uint32_t* dest, int64_t count, TAlphaMode mode) {
  const int32_t n2 = n * n, o3 = 1 + n + n2;
  const TAxisPtrs ptrs(axis);
  for (int64_t i = 0; i < count; ++i) {
    const TRGBAPixel64 p = src[i];
    const __m128i q = QuantizeAVX2(PixelAVX2(nodes, ptrs, cases.data(), p, n, n2, o3), 255.0);
    uint32_t v0 = static_cast<uint32_t>(_mm_cvtsi128_si32(q));
    uint32_t v1 = static_cast<uint32_t>(_mm_extract_epi32(q, 1));
    uint32_t v2 = static_cast<uint32_t>(_mm_extract_epi32(q, 2));
    const uint32_t a = p.A, a8 = a >> 8;
    if (mode == TAlphaMode::Blend) {
      const uint32_t inv = 255u - a8;
      v0 = (inv * p.R + a * v0) / 65535u;
      v1 = (inv * p.G + a * v1) / 65535u;
      v2 = (inv * p.B + a * v2) / 65535u;
    }
    dest[i] = a8 << 24 | v0 << 16 | v1 << 8 | v2;
  }
}

// --- AVX-512 variant: sixteen pixels a step, one channel of each in a lane ---
// The same comparisons pick the same tetrahedron, the weights are the same
// float32 differences and the sums the same doubles added in the same order
// (this file is built without contracting separate multiplies and adds; the
// one fused multiply-add written out adds an exact product), so every value
// is bit-identical to the portable one. The node fetches are gathers from
// the three planes, or, on interleaved nodes, one load a node for two
// pixels in one register.

// The compiler's AVX-512 intrinsics start many results from a deliberately
// undefined register, which it then warns of as uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

bool CpuHasAVX512() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("fma");
  return has;
}

#define VANTOREL_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,fma,prfchw")))
// The per-step helpers: inlined whatever the compiler's budget, so that the
// sixteen pixels' values stay in registers instead of going through memory.
#define VANTOREL_AVX512_STEP VANTOREL_AVX512 __attribute__((always_inline)) inline

// Sixteen source pixels as four channels of sixteen 32-bit lanes.
struct TLanes16 {
  __m512i R, G, B, A;
};

VANTOREL_AVX512_STEP TLanes16 LoadPixels16(const TRGBAPixel64* src) {
  const __m512i lo = _mm512_loadu_si512(src);
  const __m512i hi = _mm512_loadu_si512(src + 8);
  const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
  const __m512i rg = _mm512_permutex2var_epi32(lo, even, hi);
  const __m512i ba = _mm512_permutex2var_epi32(lo, odd, hi);
  const __m512i low16 = _mm512_set1_epi32(0xFFFF);
  return {_mm512_and_si512(rg, low16), _mm512_srli_epi32(rg, 16), _mm512_and_si512(ba, low16),
          _mm512_srli_epi32(ba, 16)};
}

// The three channels' results of sixteen pixels as float32.
struct TMix16 {
  __m512 R, G, B;
};

// Gathers with every lane set (the masked form: the plain one reads an
// uninitialised source as far as the compiler can tell).
VANTOREL_AVX512_STEP __m512 GatherPs(__m512i index, const float* base) {
  return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xFFFF, index, base, 4);
}

// Lanes 0..7 or 8..15 as doubles.
VANTOREL_AVX512_STEP __m512d HalfPd(__m512 v, bool upper) {
  return _mm512_cvtps_pd(upper ? _mm512_extractf32x8_ps(v, 1) : _mm512_castps512_ps256(v));
}

// Sum in double, lanes 0..7 and 8..15 apart, stored as float32.
VANTOREL_AVX512_STEP __m256 MixHalf(__m512 v0, __m512 v1, __m512 v2, __m512 v3, const __m512d w[4], bool upper) {
  __m512d acc = _mm512_mul_pd(HalfPd(v0, upper), w[0]);
  acc = _mm512_add_pd(acc, _mm512_mul_pd(HalfPd(v1, upper), w[1]));
  acc = _mm512_add_pd(acc, _mm512_mul_pd(HalfPd(v2, upper), w[2]));
  acc = _mm512_add_pd(acc, _mm512_mul_pd(HalfPd(v3, upper), w[3]));
  return _mm512_cvtpd_ps(acc);
}

// One channel of sixteen pixels from the four nodes of each.
VANTOREL_AVX512_STEP __m512 Channel16(const float* plane, __m512i k0, __m512i k1, __m512i k2, __m512i k3,
                                        const __m512d wlo[4], const __m512d whi[4]) {
  const __m512 v0 = GatherPs(k0, plane), v1 = GatherPs(k1, plane), v2 = GatherPs(k2, plane), v3 = GatherPs(k3, plane);
  return _mm512_insertf32x8(_mm512_castps256_ps512(MixHalf(v0, v1, v2, v3, wlo, false)),
                            MixHalf(v0, v1, v2, v3, whi, true), 1);
}

// The steps to the first and second vertex of each comparison code, as two
// 32-entry tables of two registers each, for a lookup of sixteen codes in
// one permute.
struct TCaseSteps16 {
  __m512i S1Lo, S1Hi, S2Lo, S2Hi;
};

VANTOREL_AVX512_STEP TCaseSteps16 CaseSteps16(int32_t n) {
  alignas(64) int32_t s1[32], s2[32];
  const int32_t s[3] = {1, n, n * n};
  for (unsigned c = 0; c < 32; ++c) {
    s1[c] = s[CaseTable[c].Max];
    s2[c] = s[CaseTable[c].Mid];
  }
  return {_mm512_load_si512(s1), _mm512_load_si512(s1 + 16), _mm512_load_si512(s2), _mm512_load_si512(s2 + 16)};
}

// The lower node index and float32 fraction of sixteen 16-bit values on an
// axis of n nodes, worked out rather than looked up: the same numbers as the
// axis table, without its gathers. w/65535 as a float32 quotient is the
// float32 rounding of the double quotient for every 16-bit w (no quotient
// lies near enough to a float32 tie), and (n-1)x - k is rounded once by the
// fused multiply-add exactly as the double difference is rounded once to
// float32. Where the float32 product (n-1)x rounds up onto the next whole
// number the truncation overshoots by one, and the fraction comes out below
// zero: those lanes step back.
VANTOREL_AVX512_STEP void AxisSplit16(__m512i w, __m512 nm1, __m512i nm2, __m512i& k, __m512& f) {
  const __m512 x = _mm512_div_ps(_mm512_cvtepi32_ps(w), _mm512_set1_ps(65535.0f));
  k = _mm512_min_epi32(_mm512_cvttps_epi32(_mm512_mul_ps(x, nm1)), nm2);
  f = _mm512_fmsub_ps(x, nm1, _mm512_cvtepi32_ps(k));
  const __mmask16 over = _mm512_cmp_ps_mask(f, _mm512_setzero_ps(), _CMP_LT_OQ);
  k = _mm512_mask_sub_epi32(k, over, k, _mm512_set1_epi32(1));
  f = _mm512_fmsub_ps(x, nm1, _mm512_cvtepi32_ps(k));
}

// Sixteen pixels' tetrahedra: the first node, the steps to the second and
// third vertex (the fourth is always one step along every axis), and the
// four float32 weights.
struct TTetra16 {
  __m512i K0, S1, S2;
  __m512 W[4];
};

VANTOREL_AVX512_STEP TTetra16 Tetra16(int32_t n, const TCaseSteps16& steps, const TLanes16& p) {
  const __m512 nm1 = _mm512_set1_ps(static_cast<float>(n - 1));
  const __m512i nm2 = _mm512_set1_epi32(n - 2);
  __m512i ir, ig, ib;
  __m512 fr, fg, fb;
  AxisSplit16(p.R, nm1, nm2, ir, fr);
  AxisSplit16(p.G, nm1, nm2, ig, fg);
  AxisSplit16(p.B, nm1, nm2, ib, fb);
  const __m512i k0 = _mm512_add_epi32(_mm512_add_epi32(ir, _mm512_mullo_epi32(ig, _mm512_set1_epi32(n))),
                                      _mm512_mullo_epi32(ib, _mm512_set1_epi32(n * n)));
  // ChooseTetra's decisions, lane by lane, as TetraCode's bits; they pick
  // the vertices. Its largest, middle and smallest fraction are always the
  // three in sorted order (on ties too), so the weights come from minima and
  // maxima.
  __m512i code = _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(fb, fg, _CMP_GT_OQ), _mm512_set1_epi32(16));
  code = _mm512_mask_or_epi32(code, _mm512_cmp_ps_mask(fg, fr, _CMP_GT_OQ), code, _mm512_set1_epi32(8));
  code = _mm512_mask_or_epi32(code, _mm512_cmp_ps_mask(fb, fr, _CMP_GT_OQ), code, _mm512_set1_epi32(4));
  code = _mm512_mask_or_epi32(code, _mm512_cmp_ps_mask(fr, fg, _CMP_GT_OQ), code, _mm512_set1_epi32(2));
  code = _mm512_mask_or_epi32(code, _mm512_cmp_ps_mask(fr, fb, _CMP_GT_OQ), code, _mm512_set1_epi32(1));
  const __m512 hi = _mm512_max_ps(fr, fg), lo = _mm512_min_ps(fr, fg);
  const __m512 fMax = _mm512_max_ps(hi, fb), fMin = _mm512_min_ps(lo, fb);
  const __m512 fMid = _mm512_max_ps(lo, _mm512_min_ps(hi, fb));
  return {k0,
          _mm512_permutex2var_epi32(steps.S1Lo, code, steps.S1Hi),
          _mm512_permutex2var_epi32(steps.S2Lo, code, steps.S2Hi),
          {_mm512_sub_ps(_mm512_set1_ps(1.0f), fMax), _mm512_sub_ps(fMax, fMid), _mm512_sub_ps(fMid, fMin), fMin}};
}

VANTOREL_AVX512_STEP TMix16 Mix16(const TCubeView& cube, const TCaseSteps16& steps, const TLanes16& p) {
  const int32_t n = cube.N;
  const TTetra16 t = Tetra16(n, steps, p);
  const __m512i k1 = _mm512_add_epi32(t.K0, t.S1);
  const __m512i k2 = _mm512_add_epi32(k1, t.S2);
  const __m512i k3 = _mm512_add_epi32(t.K0, _mm512_set1_epi32(1 + n + n * n));
  __m512d wlo[4], whi[4];
  for (int v = 0; v < 4; ++v) {
    wlo[v] = HalfPd(t.W[v], false);
    whi[v] = HalfPd(t.W[v], true);
  }
  return {Channel16(cube.R, t.K0, k1, k2, k3, wlo, whi), Channel16(cube.G, t.K0, k1, k2, k3, wlo, whi),
          Channel16(cube.B, t.K0, k1, k2, k3, wlo, whi)};
}

// round(scale * y) limited to 0..scale (NaN gives 0), sixteen lanes.
VANTOREL_AVX512_STEP __m256i QuantizeHalf(__m512 y, bool upper, double scale) {
  __m512d v = _mm512_mul_pd(HalfPd(y, upper), _mm512_set1_pd(scale));
  v = _mm512_roundscale_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  v = _mm512_max_pd(v, _mm512_setzero_pd());  // NaN -> 0
  v = _mm512_min_pd(v, _mm512_set1_pd(scale));
  return _mm512_cvttpd_epi32(v);
}

VANTOREL_AVX512_STEP __m512i Quantize16(__m512 y, double scale) {
  return _mm512_inserti32x8(_mm512_castsi256_si512(QuantizeHalf(y, false, scale)), QuantizeHalf(y, true, scale), 1);
}

// Whether the alpha blend changes nothing for these sixteen pixels (every
// one opaque: the blend gives the LUT value itself).
VANTOREL_AVX512_STEP bool Opaque16(const TLanes16& p) {
  return _mm512_cmpneq_epi32_mask(p.A, _mm512_set1_epi32(0xFFFF)) == 0;
}

// Sixteen results as 16-bit pixels; Dest keeps its alpha.
struct TStore16To16 {
  VANTOREL_AVX512_STEP void operator()(TRGBAPixel64* dest, const TLanes16&, const TMix16& y) const {
    const __m512i first = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i second = _mm512_add_epi32(first, _mm512_set1_epi32(8));
    const TLanes16 d = LoadPixels16(dest);
    const __m512i rg = _mm512_or_si512(Quantize16(y.R, 65535.0), _mm512_slli_epi32(Quantize16(y.G, 65535.0), 16));
    const __m512i ba = _mm512_or_si512(_mm512_and_si512(Quantize16(y.B, 65535.0), _mm512_set1_epi32(0xFFFF)),
                                       _mm512_slli_epi32(d.A, 16));
    _mm512_storeu_si512(dest, _mm512_permutex2var_epi32(rg, first, ba));
    _mm512_storeu_si512(dest + 8, _mm512_permutex2var_epi32(rg, second, ba));
  }
  // Eight pixels, each one's R, G, B and 0 in a 128-bit lane, Q0 holding
  // pixels 0, 2, 4, 6 and Q1 pixels 1, 3, 5, 7: one pack puts them in
  // order. The alpha words are not written.
  VANTOREL_AVX512_STEP void operator()(TRGBAPixel64* dest, const uint32_t*, __m512 q0, __m512 q1) const {
    _mm512_mask_storeu_epi16(dest, 0x77777777u, _mm512_packus_epi32(Quantize16(q0, 65535.0), Quantize16(q1, 65535.0)));
  }
};

// Sixteen results as 0xAARRGGBB, alpha the source's high byte.
struct TStore16To8 {
  VANTOREL_AVX512_STEP void operator()(uint32_t* dest, const TLanes16& p, const TMix16& y) const {
    __m512i v = _mm512_slli_epi32(_mm512_srli_epi32(p.A, 8), 24);
    v = _mm512_or_si512(v, _mm512_slli_epi32(Quantize16(y.R, 255.0), 16));
    v = _mm512_or_si512(v, _mm512_slli_epi32(Quantize16(y.G, 255.0), 8));
    v = _mm512_or_si512(v, Quantize16(y.B, 255.0));
    _mm512_storeu_si512(dest, v);
  }
  // Eight pixels as above; Alpha holds their alpha bytes in place.
  VANTOREL_AVX512_STEP void operator()(uint32_t* dest, const uint32_t* alpha, __m512 q0, __m512 q1) const {
    const __m512i words = _mm512_packus_epi32(Quantize16(q0, 255.0), Quantize16(q1, 255.0));
    // Lane L of the bytes holds pixels 2L and 2L+1 twice; then bytes R, G,
    // B, 0 of each pixel become B, G, R, 0.
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 8, 9, 12, 13);
    const __m256i bgr = _mm256_setr_epi32(static_cast<int>(0x80000102u), static_cast<int>(0x80040506u),
                                          static_cast<int>(0x8008090Au), static_cast<int>(0x800C0D0Eu),
                                          static_cast<int>(0x80000102u), static_cast<int>(0x80040506u),
                                          static_cast<int>(0x8008090Au), static_cast<int>(0x800C0D0Eu));
    const __m256i v = _mm256_shuffle_epi8(
        _mm512_castsi512_si256(_mm512_permutexvar_epi32(_mm512_castsi256_si512(order), _mm512_packus_epi16(words, words))),
        bgr);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest),
                        _mm256_or_si256(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha))));
  }
};

// The span: sixteen pixels a step; the last few, and any sixteen of which
// one is not opaque while the blend is on, go through Tail (the AVX2 loop).
template <typename Dest, typename Tail, typename Store>
VANTOREL_AVX512 void SpanAVX512(const TCubeView& cube, const TRGBAPixel64* src, Dest* dest, int64_t count,
                                TAlphaMode mode, Tail tail, Store store) {
  const TCaseSteps16 steps = CaseSteps16(cube.N);
  int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const TLanes16 p = LoadPixels16(src + i);
    if (mode == TAlphaMode::Blend && !Opaque16(p)) {
      tail(src + i, dest + i, 16);
      continue;
    }
    store(dest + i, p, Mix16(cube, steps, p));
  }
  if (i < count) tail(src + i, dest + i, count - i);
}

// Two pixels at once from interleaved RGBx nodes: the three channels of a
// node in one load, each pixel in half of a register, summed in double with
// the weights of the pixel's tetrahedron. A float32 times a float32 is exact
// in double, so the fused multiply-add rounds exactly where the separate add
// does. Offsets are in bytes.
VANTOREL_AVX512_STEP __m512d PackedNodes(const char* nodes, uint32_t a, uint32_t b) {
  const __m128 lo = _mm_loadu_ps(reinterpret_cast<const float*>(nodes + a));
  const __m128 hi = _mm_loadu_ps(reinterpret_cast<const float*>(nodes + b));
  return _mm512_cvtps_pd(_mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1));
}

// What the first pass over a block of the packed loop leaves for the second,
// per group of sixteen pixels: the byte offsets of the first three vertices,
// the four weights in double, the alpha bytes in place for 8-bit results, and
// whether the group goes through the narrow loop instead.
constexpr int kPackedGroups = 4;
// How far ahead of the loop the destination's lines are asked for.
constexpr int64_t kPrefetchPixels = 512;
struct alignas(64) TPackedBlock {
  uint32_t K[kPackedGroups][3][16];
  double W[kPackedGroups][4][16];
  uint32_t Alpha[kPackedGroups][16];
  bool Narrow[kPackedGroups];
};

// Pixels a, b of eight whose weights W holds (weight v of all eight in
// W[v]): pixel a in the lower half of the result, b in the upper.
VANTOREL_AVX512_STEP __m256 MixPackedPair(const char* nodes, const uint32_t (&k)[3][16], int a, int b, uint32_t o3,
                                          const __m512d w[4]) {
  const __m512i pair = _mm512_setr_epi64(a & 7, a & 7, a & 7, a & 7, b & 7, b & 7, b & 7, b & 7);
  __m512d acc = _mm512_mul_pd(PackedNodes(nodes, k[0][a], k[0][b]), _mm512_permutexvar_pd(pair, w[0]));
  acc = _mm512_fmadd_pd(PackedNodes(nodes, k[1][a], k[1][b]), _mm512_permutexvar_pd(pair, w[1]), acc);
  acc = _mm512_fmadd_pd(PackedNodes(nodes, k[2][a], k[2][b]), _mm512_permutexvar_pd(pair, w[2]), acc);
  acc = _mm512_fmadd_pd(PackedNodes(nodes, k[0][a] + o3, k[0][b] + o3), _mm512_permutexvar_pd(pair, w[3]), acc);
  return _mm512_cvtpd_ps(acc);
}

// The loop on interleaved RGBx nodes, a block of up to four groups of
// sixteen pixels at a time in two passes: first every group's tetrahedra
// side by side, then every pixel's four nodes with four plain loads instead
// of twelve gathered lanes. Apart, each pass is a run of short independent
// steps that the processor overlaps; the tetrahedra's long chains of
// dependent steps, done within the node loads, left it waiting. Groups that
// go through Tail (see SpanAVX512) are left out of the second pass.
template <typename Dest, typename Tail, typename Store>
VANTOREL_AVX512 void SpanPackedAVX512(const float* nodes, int32_t n, const TRGBAPixel64* src, Dest* dest,
                                      int64_t count, TAlphaMode mode, Tail tail, Store store) {
  const TCaseSteps16 steps = CaseSteps16(n);
  const uint32_t o3 = 16u * static_cast<uint32_t>(1 + n + n * n);
  const char* bytes = reinterpret_cast<const char*>(nodes);
  TPackedBlock block;
  int64_t i = 0;
  while (i + 16 <= count) {
    const int groups = static_cast<int>(std::min<int64_t>(kPackedGroups, (count - i) / 16));
    // The results are written into lines the processor must first read; it
    // is asked for them well ahead, never past the span (lines beyond may
    // be another band's, being written by another thread).
    if (i + kPrefetchPixels + 16 * kPackedGroups <= count) {
      const char* ahead = reinterpret_cast<const char*>(dest + i + kPrefetchPixels);
      for (size_t c = 0; c < 16 * kPackedGroups * sizeof(Dest); c += 64) _mm_prefetch(ahead + c, _MM_HINT_ET0);
    }
    for (int g = 0; g < groups; ++g) {
      const TLanes16 p = LoadPixels16(src + i + 16 * g);
      block.Narrow[g] = mode == TAlphaMode::Blend && !Opaque16(p);
      const TTetra16 t = Tetra16(n, steps, p);
      const __m512i k0 = _mm512_slli_epi32(t.K0, 4);
      const __m512i k1 = _mm512_add_epi32(k0, _mm512_slli_epi32(t.S1, 4));
      _mm512_store_si512(block.K[g][0], k0);
      _mm512_store_si512(block.K[g][1], k1);
      _mm512_store_si512(block.K[g][2], _mm512_add_epi32(k1, _mm512_slli_epi32(t.S2, 4)));
      for (int v = 0; v < 4; ++v) {
        _mm512_store_pd(block.W[g][v], HalfPd(t.W[v], false));
        _mm512_store_pd(block.W[g][v] + 8, HalfPd(t.W[v], true));
      }
      _mm512_store_si512(block.Alpha[g], _mm512_slli_epi32(_mm512_srli_epi32(p.A, 8), 24));
    }
    for (int g = 0; g < groups; ++g) {
      const int64_t at = i + 16 * g;
      if (block.Narrow[g]) {
        tail(src + at, dest + at, 16);
        continue;
      }
      const auto& k = block.K[g];
      for (int h = 0; h < 16; h += 8) {
        const __m512d w[4] = {_mm512_load_pd(block.W[g][0] + h), _mm512_load_pd(block.W[g][1] + h),
                              _mm512_load_pd(block.W[g][2] + h), _mm512_load_pd(block.W[g][3] + h)};
        const __m512 q0 = _mm512_insertf32x8(_mm512_castps256_ps512(MixPackedPair(bytes, k, h, h + 2, o3, w)),
                                             MixPackedPair(bytes, k, h + 4, h + 6, o3, w), 1);
        const __m512 q1 = _mm512_insertf32x8(_mm512_castps256_ps512(MixPackedPair(bytes, k, h + 1, h + 3, o3, w)),
                                             MixPackedPair(bytes, k, h + 5, h + 7, o3, w), 1);
        store(dest + at + h, block.Alpha[g] + h, q0, q1);
      }
    }
    i += 16 * groups;
  }
  if (i < count) tail(src + i, dest + i, count - i);
}

// The planes as RGBx nodes, sixteen nodes a step: the three planes' lanes
// paired within 128-bit lanes, then the 128-bit lanes put in node order.
VANTOREL_AVX512 void InterleaveAVX512(const TCubeView& cube, float* nodes, int64_t count) {
  const __m512 zero = _mm512_setzero_ps();
  int64_t k = 0;
  for (; k + 16 <= count; k += 16) {
    const __m512 r = _mm512_loadu_ps(cube.R + k), g = _mm512_loadu_ps(cube.G + k), b = _mm512_loadu_ps(cube.B + k);
    const __m512d rgLo = _mm512_castps_pd(_mm512_unpacklo_ps(r, g)), rgHi = _mm512_castps_pd(_mm512_unpackhi_ps(r, g));
    const __m512d bLo = _mm512_castps_pd(_mm512_unpacklo_ps(b, zero)), bHi = _mm512_castps_pd(_mm512_unpackhi_ps(b, zero));
    // Lane L of n[j] holds node 4L + j.
    const __m512 n[4] = {_mm512_castpd_ps(_mm512_unpacklo_pd(rgLo, bLo)), _mm512_castpd_ps(_mm512_unpackhi_pd(rgLo, bLo)),
                         _mm512_castpd_ps(_mm512_unpacklo_pd(rgHi, bHi)), _mm512_castpd_ps(_mm512_unpackhi_pd(rgHi, bHi))};
    const __m512 low01 = _mm512_shuffle_f32x4(n[0], n[1], 0x44), low23 = _mm512_shuffle_f32x4(n[2], n[3], 0x44);
    const __m512 high01 = _mm512_shuffle_f32x4(n[0], n[1], 0xEE), high23 = _mm512_shuffle_f32x4(n[2], n[3], 0xEE);
    float* out = nodes + 4 * k;
    _mm512_storeu_ps(out, _mm512_shuffle_f32x4(low01, low23, 0x88));
    _mm512_storeu_ps(out + 16, _mm512_shuffle_f32x4(low01, low23, 0xDD));
    _mm512_storeu_ps(out + 32, _mm512_shuffle_f32x4(high01, high23, 0x88));
    _mm512_storeu_ps(out + 48, _mm512_shuffle_f32x4(high01, high23, 0xDD));
  }
  InterleaveNodes(cube, nodes, k, count);
}

#undef VANTOREL_AVX512_STEP
#undef VANTOREL_AVX512
#pragma GCC diagnostic pop

}  // namespace

std::shared_ptr<const TAxisTable16> AxisTable16(int32_t N) {
  static std::mutex lock;
  static std::map<int32_t, std::shared_ptr<const TAxisTable16>> cache;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = cache[N];
  if (!slot) {
    auto table = std::make_shared<TAxisTable16>();
    table->I.resize(65536);
    table->F.resize(65536);
    for (int32_t w = 0; w < 65536; ++w) {
      int32_t i;
      AxisSplit(static_cast<float>(w / 65535.0), N, i, table->F[static_cast<size_t>(w)]);
      table->I[static_cast<size_t>(w)] = static_cast<uint16_t>(i);
    }
    slot = std::move(table);
  }
  return slot;
}

TCubeView::TCubeView(const T3DLut& Lut) : N(Lut.NumLevels), R(Lut.R.get()), G(Lut.G.get()), B(Lut.B.get()) {}

bool ApplyKernelsUseAVX2() { return CpuHasAVX2() && !ForcePortable; }
bool ApplyKernelsUseAVX512() { return CpuHasAVX2() && CpuHasAVX512() && !ForcePortable && !ForceAVX2; }
void SetApplyKernelsPortable(bool Portable) { ForcePortable = Portable; }
void SetApplyKernelsAVX2(bool AVX2) { ForceAVX2 = AVX2; }

namespace {

// Interleaving costs a pass over the LUT; measured on a 33-level LUT, the
// faster node loads make up for it from a span of about a fifth of the
// node count on.
bool WorthPacking(const TCubeView& cube, int64_t count) {
  return count >= static_cast<int64_t>(cube.N) * cube.N * cube.N / 4;
}

// Every node is written, so the block is not cleared first.
std::unique_ptr<float[]> Interleave(const TCubeView& cube) {
  const size_t count = static_cast<size_t>(cube.N) * cube.N * cube.N;
  auto nodes = std::make_unique_for_overwrite<float[]>(count * 4);
  if (ApplyKernelsUseAVX512())
    InterleaveAVX512(cube, nodes.get(), static_cast<int64_t>(count));
  else
    InterleaveNodes(cube, nodes.get(), 0, static_cast<int64_t>(count));
  return nodes;
}

}  // namespace

namespace {

// One span through the widest loop the processor has: the portable loop,
// the AVX2 loop or the AVX-512 loop, whose few left-over pixels share one
// case table in the AVX2 loop. Nodes, when given, are the LUT's nodes
// interleaved as RGBx, read with one load a node in either loop; without
// them the loops read the planes. Portable, AVX2 and AVX512 are one
// destination's loops; they get every argument by reference: the axis table
// is 400 KB, and a copy per span (or per left-over run of the AVX-512 loop)
// cost more than the pixels of a band.
template <typename Dest, typename Portable, typename AVX2, typename AVX512, typename AVX512Packed>
void ApplySpanOn(const TCubeView& Cube, const TAxisTable16& Axis, const float* Nodes, const TRGBAPixel64* Src,
                 Dest* To, int64_t Count, TAlphaMode Mode, Portable portable, AVX2 avx2, AVX512 avx512,
                 AVX512Packed avx512packed) {
  if (!ApplyKernelsUseAVX2()) {
    portable(Cube, Axis, Src, To, Count, Mode);
    return;
  }
  const auto cases = MakeCasesAVX2(Cube.N);
  const TPlanarNodes planes{Cube.R, Cube.G, Cube.B};
  if (Nodes) {
    const TPackedNodes packed{Nodes};
    if (ApplyKernelsUseAVX512())
      avx512packed(Nodes, Cube.N, Src, To, Count, Mode,
                   [&](const TRGBAPixel64* s, Dest* d, int64_t n) { avx2(packed, Cube.N, Axis, cases, s, d, n, Mode); });
    else
      avx2(packed, Cube.N, Axis, cases, Src, To, Count, Mode);
  } else if (ApplyKernelsUseAVX512()) {
    avx512(Cube, Src, To, Count, Mode,
           [&](const TRGBAPixel64* s, Dest* d, int64_t n) { avx2(planes, Cube.N, Axis, cases, s, d, n, Mode); });
  } else {
    avx2(planes, Cube.N, Axis, cases, Src, To, Count, Mode);
  }
}

// The interleaved nodes for a run of Count pixels, when the run is long
// enough to make up for the interleaving (and a loop reads them).
std::unique_ptr<float[]> NodesFor(const TCubeView& Cube, int64_t Count) {
  return ApplyKernelsUseAVX2() && WorthPacking(Cube, Count) ? Interleave(Cube) : nullptr;
}

// Pixels a part of a shared apply holds (more where that would give fewer
// than kSharedPartsPerWorker parts a worker). Each worker takes the next
// part nobody has taken, so a worker the system holds back (other work on
// its core) leaves its share to the others instead of holding the whole
// apply up; parts this short (half a megabyte of pixels) keep the last ones,
// run while the other workers are done, short too. Every bound is a
// multiple of 64 pixels, so that no two parts write into one cache line.
constexpr int64_t kApplyPartPixels = int64_t{1} << 16;
constexpr int64_t kApplyPartAlign = 64;

std::vector<int64_t> ApplyPartBounds(int64_t Count) {
  const int threads = ImageFilterThreads();
  if (threads <= 1 || Count < ImageFilterParallelMinPixels() || Count < 2 * kApplyPartAlign) return {0, Count};
  const int64_t parts = std::max<int64_t>(threads * kSharedPartsPerWorker, Count / kApplyPartPixels);
  std::vector<int64_t> bounds = SplitEvenly(Count / kApplyPartAlign, parts);
  for (int64_t& b : bounds) b *= kApplyPartAlign;
  bounds.back() = Count;
  return bounds;
}

// The span over the image workers in the parts of ApplyPartBounds; the
// nodes are interleaved once for every part.
template <typename Dest, typename... Loops>
void ApplyInParts(const TCubeView& Cube, const TAxisTable16& Axis, const TRGBAPixel64* Src, Dest* To, int64_t Count,
                  TAlphaMode Mode, Loops... loops) {
  const std::vector<int64_t> bounds = ApplyPartBounds(Count);
  const auto nodes = NodesFor(Cube, Count);
  ForEachRangeShared(bounds, ImageFilterThreads(), [&](int64_t first, int64_t end) {
    ApplySpanOn(Cube, Axis, nodes.get(), Src + first, To + first, end - first, Mode, loops...);
  });
}

template <typename Dest, typename... Loops>
void ApplySpan(const TCubeView& Cube, const TAxisTable16& Axis, const TRGBAPixel64* Src, Dest* To, int64_t Count,
               TAlphaMode Mode, Loops... loops) {
  const auto nodes = NodesFor(Cube, Count);
  ApplySpanOn(Cube, Axis, nodes.get(), Src, To, Count, Mode, loops...);
}

// The loops of each destination.
const auto Loops16To16 = std::make_tuple(
    Span16To16Portable, [](const auto&... args) { Span16To16AVX2(args...); },
    [](const auto&... args) { SpanAVX512(args..., TStore16To16{}); },
    [](const auto&... args) { SpanPackedAVX512(args..., TStore16To16{}); });
const auto Loops16To8 = std::make_tuple(
    Span16To8Portable, [](const auto&... args) { Span16To8AVX2(args...); },
    [](const auto&... args) { SpanAVX512(args..., TStore16To8{}); },
    [](const auto&... args) { SpanPackedAVX512(args..., TStore16To8{}); });

}  // namespace

void ApplySpan16To16(const TCubeView& Cube, const TAxisTable16& Axis, const TRGBAPixel64* Src, TRGBAPixel64* Dest,
                     int64_t Count, TAlphaMode Mode) {
  std::apply([&](const auto&... loops) { ApplySpan(Cube, Axis, Src, Dest, Count, Mode, loops...); }, Loops16To16);
}

void ApplySpan16To8(const TCubeView& Cube, const TAxisTable16& Axis, const TRGBAPixel64* Src, uint32_t* Dest,
                    int64_t Count, TAlphaMode Mode) {
  std::apply([&](const auto&... loops) { ApplySpan(Cube, Axis, Src, Dest, Count, Mode, loops...); }, Loops16To8);
}

void ApplyParts16To16(const TCubeView& Cube, const TAxisTable16& Axis, const TRGBAPixel64* Src, TRGBAPixel64* Dest,
                      int64_t Count, TAlphaMode Mode) {
  std::apply([&](const auto&... loops) { ApplyInParts(Cube, Axis, Src, Dest, Count, Mode, loops...); }, Loops16To16);
}

}  // namespace vantorel::detail
