/*
 * Scales the alpha of an 8-bit image by one LUT plane sampled tetrahedrally at a second image's
 * colours. Both public overloads end in MaskImage, which checks sizes and pointers before any
 * write, builds the per-axis split tables and hands row ranges to MaskSpan. The qualifier types
 * hide the pixel depth: each turns a pixel into a cell offset plus three fractions, so a single
 * loop serves both depths. The tables are only read once built, and each pixel is written by
 * index, so ranges need no locking.
 */
#include "lut/Lib3DLUTMaskAlpha.h"

#include <array>
#include <memory>

#include "base/ImageRowWorkers.h"
#include "base/Rounding.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUTApplyKernels.h"
#include "lut/Lib3DLUTKernel.h"

namespace {

using vantorel::detail::AxisSplit;
using vantorel::detail::TetraCaseOfCode;
using vantorel::detail::TetraCode;
using vantorel::detail::TTetraCase;

// Contradictory codes, such as 31 with fG > fR and fR > fG both set, get an entry too, so a
// five-bit code can't index past the table.
constexpr std::array<TTetraCase, 32> MakeCaseTable() {
  std::array<TTetraCase, 32> t{};
  for (unsigned c = 0; c < 32; ++c) t[c] = TetraCaseOfCode(c);
  return t;
}
// The tetrahedron of each comparison code: no unpredictable branch per pixel
// on noisy qualifiers.
constexpr std::array<TTetraCase, 32> CaseTable = MakeCaseTable();

// Widening before the multiplication keeps large sizes from overflowing 32 bits.
int64_t PixelCount(int32_t w, int32_t h) { return static_cast<int64_t>(w) * h; }

// AxisSplit needs two nodes an axis: with one, its upper limit n - 2 would be index -1.
bool SamplerUsable(const T3DLut& lut) {
  return lut.NumLevels > 0 && lut.R && lut.G && lut.B && lut.NLRH >= 2 && lut.NLGS >= 2 && lut.NLBL >= 2;
}

// The node offset (in nodes) of the cell and the three float32 fractions of
// one qualifier colour.
struct TCell {
  int32_t Base;
  // Red, green, blue, matching the axis numbers 0, 1, 2 in TTetraCase.
  float F[3];
};

// An 8-bit channel value split on one axis, its node index already scaled by
// the axis's step: the clamped input byte/255 as float32 needs no clamping.
struct TAxis8 {
  std::array<int32_t, 256> Offset;
  std::array<float, 256> F;
  TAxis8(int32_t n, int32_t step) {
    for (int32_t b = 0; b < 256; ++b) {
      int32_t i;
      // With n = 33, byte 128 lands at 16.06, so node 16 and fraction 0.06; byte 255 gives node 31
      // and fraction 1, which keeps the cell's upper corner inside the grid.
      AxisSplit(static_cast<float>(b / 255.0), n, i, F[static_cast<size_t>(b)]);
      Offset[static_cast<size_t>(b)] = i * step;
    }
  }
};

struct TQualifier8 {
  TAxis8 R, G, B;
  TQualifier8(const T3DLut& lut) : R(lut.NLRH, 1), G(lut.NLGS, lut.NLRH), B(lut.NLBL, lut.NLRH * lut.NLGS) {}
  static bool Transparent(uint32_t p) { return (p >> 24) == 0; }
  TCell Cell(uint32_t p) const {
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return {R.Offset[r] + G.Offset[g] + B.Offset[b], {R.F[r], G.F[g], B.F[b]}};
  }
};

// 16-bit values take the shared split tables of the 16-bit appliers (one per
// node count, made once).
struct TQualifier16 {
  // The declaration order matters: G's initialiser reads R, and B's reads both.
  std::shared_ptr<const vantorel::detail::TAxisTable16> R, G, B;
  int32_t SG, SB;
  TQualifier16(const T3DLut& lut)
      : R(vantorel::detail::AxisTable16(lut.NLRH)),
        G(lut.NLGS == lut.NLRH ? R : vantorel::detail::AxisTable16(lut.NLGS)),
        B(lut.NLBL == lut.NLRH ? R : lut.NLBL == lut.NLGS ? G : vantorel::detail::AxisTable16(lut.NLBL)),
        SG(lut.NLRH),
        SB(lut.NLRH * lut.NLGS) {}
  static bool Transparent(const TRGBAPixel64& p) { return p.A == 0; }
  TCell Cell(const TRGBAPixel64& p) const {
    // The shared tables hold plain node indices, so the axis steps are applied here.
    return {R->I[p.R] + SG * G->I[p.G] + SB * B->I[p.B], {R->F[p.R], G->F[p.G], B->F[p.B]}};
  }
};

template <bool Invert, class Qualifier, class Pixel>
void MaskSpan(const Qualifier& qualifier, const float* plane, int32_t sG, int32_t sB, const Pixel* q,
              const uint32_t* s, uint32_t* d, int64_t begin, int64_t end) {
  const int32_t steps[3] = {1, sG, sB};
  const int32_t corner = 1 + sG + sB;
  for (int64_t i = begin; i < end; ++i) {
    const Pixel p = q[i];
    if (Qualifier::Transparent(p)) {
      d[i] = 0;
      continue;
    }
    const TCell c = qualifier.Cell(p);
    const TTetraCase k = CaseTable[TetraCode(c.F[0], c.F[1], c.F[2])];
    const float fMax = c.F[k.Max], fMid = c.F[k.Mid], fMin = c.F[k.Min];
    // Fractions 0.2, 0.7, 0.5 give code 12 and the order green, blue, red: the path steps by sG,
    // then sB, with weights 0.3, 0.2, 0.3, 0.2.
    const int32_t o1 = c.Base + steps[k.Max], o2 = o1 + steps[k.Mid];
    // The sampler's own arithmetic: float32 weights, the sum in double,
    // stored as float32.
    const double sum = static_cast<double>(plane[c.Base]) * (1.0f - fMax) +
                       static_cast<double>(plane[o1]) * (fMax - fMid) +
                       static_cast<double>(plane[o2]) * (fMid - fMin) +
                       static_cast<double>(plane[c.Base + corner]) * fMin;
    const float r = static_cast<float>(sum);
    // A negative or NaN sample counts as 0, which Invert then turns into 1.
    double m = r >= 0.0f ? r : 0.0;
    if constexpr (Invert) m = 1.0 - m;
    const uint32_t px = s[i];
    // Alpha 200 with m = 0.25 becomes 50, or 150 inverted; the colour bits stay as in the source.
    d[i] = (px & 0x00FFFFFFu) | static_cast<uint32_t>(RoundHalfEven<uint8_t>((px >> 24) * m)) << 24;
  }
}

template <class Qualifier, class Pixel>
bool MaskImage(const T3DLut& lut, const Pixel* q, int64_t qualifierCount, const TImage32& src, TImage32& dest,
               bool invert) {
  const int64_t count = PixelCount(dest.Width, dest.Height);
  const int64_t srcCount = PixelCount(src.Width, src.Height);
  // Pixels pair up by linear index, so these counts are what keep reads of q and s in bounds.
  if (!q || qualifierCount != srcCount || !SamplerUsable(lut) || !dest.Data || !src.Data || srcCount < count)
    return false;
  if (count > 0) {
    const Qualifier qualifier(lut);
    const float* plane = lut.R.get();
    const int32_t sG = lut.NLRH, sB = lut.NLRH * lut.NLGS;
    const uint32_t* s = src.Data;
    uint32_t* d = dest.Data;
    // Every pixel depends on its own inputs only, so any split of the rows
    // gives the same image.
    const bool rows = dest.Width > 0 && dest.Height > 0;
    // Two negative sizes also multiply to a positive count; the pixels then go as one row.
    const int64_t rowCount = rows ? dest.Height : 1, rowPixels = rows ? dest.Width : count;
    vantorel::detail::ForEachRowRange(rowCount, count, [&](int64_t first, int64_t last) {
      if (invert)
        MaskSpan<true>(qualifier, plane, sG, sB, q, s, d, first * rowPixels, last * rowPixels);
      else
        MaskSpan<false>(qualifier, plane, sG, sB, q, s, d, first * rowPixels, last * rowPixels);
    });
  }
  // Reached for an empty Dest as well, which gets the margins and returns true.
  dest.MarginLeft = src.MarginLeft;
  dest.MarginRight = src.MarginRight;
  dest.MarginTop = src.MarginTop;
  dest.MarginBottom = src.MarginBottom;
  return true;
}

}  // namespace

bool MaskImageAlpha(const T3DLut& Lut, const TImage32& Qualifier, const TImage32& Src, TImage32& Dest, bool Invert) {
  return MaskImage<TQualifier8>(Lut, Qualifier.Data, PixelCount(Qualifier.Width, Qualifier.Height), Src, Dest,
                                Invert);
}

bool MaskImageAlpha(const T3DLut& Lut, const TImage64& Qualifier, const TImage32& Src, TImage32& Dest, bool Invert) {
  return MaskImage<TQualifier16>(Lut, Qualifier.Data, PixelCount(Qualifier.Width, Qualifier.Height), Src, Dest,
                                 Invert);
}
