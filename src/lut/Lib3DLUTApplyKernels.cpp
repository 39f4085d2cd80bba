#include "lut/Lib3DLUTApplyKernels.h"

#include <immintrin.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>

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
                                                    const TRGBAPixel64* src, TRGBAPixel64* dest, int64_t count,
                                                    TAlphaMode mode) {
  const int32_t n2 = n * n, o3 = 1 + n + n2;
  const auto cases = MakeCasesAVX2(n);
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
                                                   const TRGBAPixel64* src, uint32_t* dest, int64_t count,
                                                   TAlphaMode mode) {
  const int32_t n2 = n * n, o3 = 1 + n + n2;
  const auto cases = MakeCasesAVX2(n);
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
void SetApplyKernelsPortable(bool Portable) { ForcePortable = Portable; }

namespace {

// Interleaving costs a pass over the LUT; it pays off once the span is
// several times larger than the LUT.
bool WorthPacking(const TCubeView& cube, int64_t count) {
  return count >= 4 * static_cast<int64_t>(cube.N) * cube.N * cube.N;
}

std::vector<float> Interleave(const TCubeView& cube) {
  const size_t count = static_cast<size_t>(cube.N) * cube.N * cube.N;
  std::vector<float> nodes(count * 4);
  for (size_t k = 0; k < count; ++k) {
    nodes[4 * k] = cube.R[k];
    nodes[4 * k + 1] = cube.G[k];
    nodes[4 * k + 2] = cube.B[k];
    nodes[4 * k + 3] = 0.0f;
  }
  return nodes;
}

}  // namespace

void ApplySpan16To16(const TCubeView& Cube, const TAxisTable16& Axis, const TRGBAPixel64* Src, TRGBAPixel64* Dest,
                     int64_t Count, TAlphaMode Mode) {
  if (!ApplyKernelsUseAVX2()) {
    Span16To16Portable(Cube, Axis, Src, Dest, Count, Mode);
  } else if (WorthPacking(Cube, Count)) {
    const auto nodes = Interleave(Cube);
    Span16To16AVX2(TPackedNodes{nodes.data()}, Cube.N, Axis, Src, Dest, Count, Mode);
  } else {
    Span16To16AVX2(TPlanarNodes{Cube.R, Cube.G, Cube.B}, Cube.N, Axis, Src, Dest, Count, Mode);
  }
}

void ApplySpan16To8(const TCubeView& Cube, const TAxisTable16& Axis, const TRGBAPixel64* Src, uint32_t* Dest,
                    int64_t Count, TAlphaMode Mode) {
  if (!ApplyKernelsUseAVX2()) {
    Span16To8Portable(Cube, Axis, Src, Dest, Count, Mode);
  } else if (WorthPacking(Cube, Count)) {
    const auto nodes = Interleave(Cube);
    Span16To8AVX2(TPackedNodes{nodes.data()}, Cube.N, Axis, Src, Dest, Count, Mode);
  } else {
    Span16To8AVX2(TPlanarNodes{Cube.R, Cube.G, Cube.B}, Cube.N, Axis, Src, Dest, Count, Mode);
  }
}

}  // namespace vantorel::detail
