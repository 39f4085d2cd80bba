/*
 * Turns LUT nodes into masks, blends LUTs by such masks and edits the hue x saturation x lightness
 * selection LUT. Generators overwrite a node's colour with its mask, so a second generator run on
 * the same LUT reads mask values, not colours. The finished mask goes to ApplyMask, which samples
 * it at each node's input colour and uses its R plane alone. A selection LUT becomes such a mask
 * through ProcessLutByLut2. Nodes lie with the first axis running fastest, index h + nh * (s + ns
 * * l), and the selection edits finish by calling OnChange where it is set.
 */
#include "lut/LUTMasks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorHSL.h"
#include "colour/ColorLab.h"
#include "colour/ColorModelPreferences.h"
#include "colour/ColorModelsHSP.h"
#include "colour/LibColorModels.h"
#include "lut/Lib3DLUTKernel.h"
#include "lut/LUTNodeLoops.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::Clamp01;

// The index is the case number in MakeMaskOfType, so the two must change together. Index 8 has no
// case of its own there and is served by the default branch.
const char* const MaskTypeNames[MaskTypeCount] = {"Red",
                                                  "Green",
                                                  "Blue",
                                                  "CMYK Cyan",
                                                  "CMYK Magenta",
                                                  "CMYK Yellow",
                                                  "CMYK K",
                                                  "RGBW White",
                                                  "Luminance",
                                                  "Hue",
                                                  "Saturation",
                                                  "Warmth",
                                                  "LAB AB distance",
                                                  "LAB LAB distance",
                                                  "HSPe AB distance",
                                                  "A HSP sat",
                                                  "A HSP phase",
                                                  "RGB distance",
                                                  "Difference",
                                                  "Color difference",
                                                  "HSP",
                                                  "LCH",
                                                  "3D HSL"};

namespace {

bool HasRGB(const T3DLut& L) { return L.R && L.G && L.B; }

// The nodes of the cubic part of a LUT: NumLevels^3, never more than the
// planes hold (a free-shape LUT has none).
int32_t CubicNodes(const T3DLut& L) {
  if (!HasRGB(L) || L.NumLevels <= 0) return 0;
  // The product is taken in 64 bits because a cube of 1291 levels already passes the int32 range.
  const int64_t n = static_cast<int64_t>(L.NumLevels) * L.NumLevels * L.NumLevels;
  return static_cast<int32_t>(std::min<int64_t>(n, L.NodeCount));
}

// Replaces every node of the cubic part by fn(R, G, B), written to all three
// planes.
template <class Fn>
void FillMask(T3DLut& L, int32_t count, Fn fn) {
  float *r = L.R.get(), *g = L.G.get(), *b = L.B.get();
  // Ranges may run at the same time. That works because a node reads and writes its own index
  // alone, so fn must not change shared state either.
  vantorel::detail::ForEachNodeRange(count, [&](int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
      // The value is complete before the first write, since fn needs all three old channels of the
      // node.
      const float v = fn(r[i], g[i], b[i]);
      r[i] = v;
      g[i] = v;
      b[i] = v;
    }
  });
}

template <class Fn>
void FillMask(T3DLut& L, Fn fn) {
  FillMask(L, CubicNodes(L), fn);
}

// A TColor (red in the low byte) as float RGB 0..1.
void ColorToFloats(uint32_t c, float& r, float& g, float& b) {
  // For example 0x00FF8000 gives r = 0, g = 128/255 = 0.502 and b = 1.
  r = static_cast<float>((c & 0xFF) / 255.0);
  g = static_cast<float>(((c >> 8) & 0xFF) / 255.0);
  b = static_cast<float>(((c >> 16) & 0xFF) / 255.0);
}

// Caps from above alone: negative values pass through unchanged.
float CapAt1(double v) { return static_cast<float>(v > 1.0 ? 1.0 : v); }

float Clamp01d(double v) { return Clamp01(static_cast<float>(v)); }

// The HSPe chroma plane point of a colour.
void HSPePlane(float r, float g, float b, float& pb, float& pc) {
  float a;
  // The first output is dropped, so masks built on this plane point leave that component out.
  RGBtoHSPeXYSingle(a, pb, pc, r, g, b);
}

void ReferenceHSPePlane(uint32_t RefColor, float& pb0, float& pc0) {
  float r0, g0, b0;
  ColorToFloats(RefColor, r0, g0, b0);
  HSPePlane(r0, g0, b0, pb0, pc0);
}

// Every node's mask from its HSPe plane point: fn(B, C).
template <class Fn>
void HSPePlaneMask(T3DLut& L, Fn fn) {
  FillMask(L, [=](float r, float g, float b) {
    float pb, pc;
    HSPePlane(r, g, b, pb, pc);
    return fn(static_cast<double>(pb), static_cast<double>(pc));
  });
}

// The signed extent along the reference's hue direction (measured from the
// C axis toward the B axis), or across it, on +-100 mapped to 0..1.
void ReferenceAxisMask(T3DLut& L, uint32_t RefColor, bool Across) {
  float pb0, pc0;
  ReferenceHSPePlane(RefColor, pb0, pc0);
  // The angle is counted from C toward B, hence the B value as first argument. A reference at
  // exactly (0, 0) has no direction; atan2 then gives 0 for positive zeros and the axis falls on
  // C.
  const double theta = std::atan2(static_cast<double>(pb0), static_cast<double>(pc0));
  const double s = std::sin(theta), c = std::cos(theta);
  HSPePlaneMask(L, [=](double pb, double pc) {
    // With a reference at B = 50, C = 0 the sine is 1 and the cosine 0, so the extent along the
    // axis is pb and the one across it is -pc. A node at pb = 50 then gets (50 + 100) / 200 = 0.75
    // along the axis, and a node at the centre of the plane gets 0.5 either way.
    const double extent = Across ? c * pb - s * pc : s * pb + c * pc;
    return Clamp01d((extent + 100.0) / 200.0);
  });
}

// Lab distance to the reference, in the a-b plane or with L*.
void LabDistanceMask(T3DLut& L, uint32_t RefColor, bool WithLightness) {
  float r0, g0, b0, l0, a0, bb0;
  ColorToFloats(RefColor, r0, g0, b0);
  RGBToLab(l0, a0, bb0, r0, g0, b0);
  FillMask(L, [=](float r, float g, float b) {
    float l, a, bb;
    RGBToLab(l, a, bb, r, g, b);
    const double dl = WithLightness ? l - l0 : 0.0, da = a - a0, db = bb - bb0;
    // The reference colour itself gets 0 and the mask grows away from it: a distance of 25 gives
    // 0.25, and 100 or more gives 1.
    return Clamp01d(std::sqrt(dl * dl + da * da + db * db) / 100.0);
  });
}

// All axis lengths are compared, because an equal NodeCount does not prove an equal layout: 144 x
// 10 x 16 and 160 x 9 x 16 both have 23040 nodes.
bool SameShape(const T3DLut& A, const T3DLut& B) {
  return A.NumLevels == B.NumLevels && A.NodeCount == B.NodeCount && A.NLRH == B.NLRH && A.NLGS == B.NLGS &&
         A.NLBL == B.NLBL;
}

// The checks shared by both difference masks; true when the loop may run.
bool DifferenceInputs(const T3DLut& L, const T3DLut* P, const T3DLut* Q) {
  if (P == nullptr || Q == nullptr) return false;
  if (P->NumLevels != L.NumLevels || Q->NumLevels != L.NumLevels) {
    PlainMessageBox("T3DLut.ExtractDifference error - lut sizes differ");
    return false;
  }
  // P and Q are read with L's node count, so each must have at least that many cubic nodes.
  // Missing planes end the operation without a message, unlike differing sizes.
  return HasRGB(*P) && HasRGB(*Q) && CubicNodes(*P) >= CubicNodes(L) && CubicNodes(*Q) >= CubicNodes(L);
}

// fn(six values of P and Q at a node) into all three planes of every node.
template <class Fn>
void DifferenceMask(T3DLut& L, const T3DLut* P, const T3DLut* Q, Fn fn) {
  if (!DifferenceInputs(L, P, Q)) return;
  const int32_t count = CubicNodes(L);
  for (int32_t i = 0; i < count; ++i) {
    // All six inputs of a node are read before L is written, so L may be the same LUT as P or Q.
    const float v = fn(P->R[i], P->G[i], P->B[i], Q->R[i], Q->G[i], Q->B[i]);
    L.R[i] = L.G[i] = L.B[i] = v;
  }
}

// fn(R, G, B) rewrites every node of the cubic part in place.
template <class Fn>
void ConvertNodes(T3DLut& L, Fn fn) {
  const int32_t count = CubicNodes(L);
  // fn receives references into the planes, so it has to take all three old values before it
  // stores the first new one; the callers do this through local variables.
  for (int32_t i = 0; i < count; ++i) fn(L.R[i], L.G[i], L.B[i]);
}

void NotifyChanged(T3DLut& L) {
  if (L.OnChange) L.OnChange(L);
}

// The node one index along a circular (or clamped) hue axis.
inline int32_t HueNeighbour(int32_t h, int32_t dh, int32_t n, bool wraps) {
  // With 144 hues, one step down from 0 gives 143 on a circular axis and stays at 0 on a clamped
  // one.
  int32_t k = h + dh;
  if (k >= 0 && k < n) return k;
  if (!wraps) return h;
  return (k + n) % n;
}

// MaximumR (Largest) and MaximumR2 (not Largest).
void GrowOrShrinkR(T3DLut& L, bool Largest) {
  if (!L.R || L.NodeCount <= 0) return;
  const int32_t nh = L.NLRH, ns = L.NLGS, nl = L.NLBL;
  if (static_cast<int64_t>(nh) * ns * nl > L.NodeCount || nh <= 0) return;
  // Neighbours are read from this copy. Reading the plane being written would let a raised or
  // lowered value spread on through the rest of the scan in a single call.
  const std::vector<float> copy(L.R.get(), L.R.get() + L.NodeCount);
  const bool wraps = L.HueWraps != 0;
  auto at = [&](int32_t h, int32_t s, int32_t l) { return copy[h + nh * (s + ns * l)]; };
  for (int32_t l = 0; l < nl; ++l)
    for (int32_t s = 1; s < ns; ++s)
      for (int32_t h = 0; h < nh; ++h) {
        const float own = at(h, s, l);
        float ext = own;
        for (int32_t dl = -1; dl <= 1; ++dl) {
          const int32_t ll = l + dl;
          // Lightness does not wrap, so layers outside the axis are left out of the neighbourhood.
          if (ll < 0 || ll >= nl) continue;
          for (int32_t ds = -1; ds <= 1; ++ds) {
            // s starts at 1, so s - 1 is at worst row 0 and needs no check. Above the top row the
            // node's own row is taken again, which cannot change a minimum or maximum.
            const int32_t ss = s + ds >= ns ? s : s + ds;
            for (int32_t dh = -1; dh <= 1; ++dh) {
              const float v = at(HueNeighbour(h, dh, nh, wraps), ss, ll);
              ext = Largest ? std::max(ext, v) : std::min(ext, v);
            }
          }
        }
        // Going half-way makes repeated calls gradual: a node at 0 next to a lasting 1 becomes 0.5
        // on the first growing call and 0.75 on the second.
        L.R[h + nh * (s + ns * l)] = static_cast<float>((static_cast<double>(ext) + own) / 2.0);
      }
  NotifyChanged(L);
}

// Index of x (0..1) on an axis of n nodes, cut toward zero or rounded, kept
// inside the axis.
int32_t AxisIndex(double x, int32_t n, bool round) {
  // On 10 nodes x = 0.55 lies at 4.95, which is cut to index 4 or rounded to 5. The clamp catches
  // x outside 0..1.
  const int64_t i = round ? RoundHalfEven((n - 1) * x) : TruncTowardZero((n - 1) * x);
  return static_cast<int32_t>(std::clamp<int64_t>(i, 0, n - 1));
}

// The LUT-through-LUT loop; Sample maps one colour through Processor.
template <class Sample>
void LutThroughLut(const T3DLut& Src, T3DLut& Dest, float Amount, Sample sample) {
  const double a = Amount;
  // A node reads only itself (and the processor LUT), so the workers' split
  // gives the same bits, also when Src is Dest.
  vantorel::detail::ForEachNodeRange(Src.NodeCount, [&](int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
      const float sr = Src.R[i], sg = Src.G[i], sb = Src.B[i];
      // The sampler works on copies, as the untouched source colour is still needed for the mix
      // below.
      float pr = sr, pg = sg, pb = sb;
      sample(pr, pg, pb);
      // With Amount 0.25, a source of 0.4 and a processed value of 0.8 give 0.2 + 0.3 = 0.5. The
      // result is not clamped, and an Amount outside 0..1 extrapolates.
      Dest.R[i] = static_cast<float>(a * pr + (1.0 - a) * sr);
      Dest.G[i] = static_cast<float>(a * pg + (1.0 - a) * sg);
      Dest.B[i] = static_cast<float>(a * pb + (1.0 - a) * sb);
    }
  });
}

// The size check of the LUT-through-LUT operations (a pair of another shape
// would be read or written past the planes' end).
bool LutPairUsable(const T3DLut& Src, const T3DLut& Dest) {
  if (Src.NumLevels != Dest.NumLevels || !SameShape(Src, Dest)) {
    PlainMessageBox("ProcessLutByLut Error: LUT Sizes are different!");
    return false;
  }
  return HasRGB(Src) && HasRGB(Dest);
}

}  // namespace

// ---------------------------------------------------------------- generators

void ChannelToMask(T3DLut& Lut, int32_t Channel) {
  FillMask(Lut, [Channel](float r, float g, float b) { return Channel == 1 ? g : (Channel == 2 ? b : r); });
}

void MakeChannelExtremeMask(T3DLut& Lut, int32_t Channel) {
  FillMask(Lut, [Channel](float r, float g, float b) {
    // k is the black ink, 1 minus the largest channel; the cap at 1 matters when all channels are
    // negative.
    const double k = std::min(1.0, 1.0 - static_cast<double>(MaxF3(r, g, b)));
    if (Channel == 3) return static_cast<float>(k);
    const double x = Channel == 1 ? g : (Channel == 2 ? b : r);
    // The ink left after black, relative to what black leaves free. For (0.5, 0.25, 0) k is 0.5,
    // so cyan is 0, magenta about 0.5 and yellow about 1. The extra 0.000001 keeps the divisor
    // above zero for black, where k is 1 and the result is 0.
    return CapAt1((1.0 - x - k) / (1.000001 - k));
  });
}

void MakeMinChannelMask(T3DLut& Lut) {
  FillMask(Lut, [](float r, float g, float b) { return MinF3(r, g, b); });
}

void MakeLumaMask(T3DLut& Lut) {
  // Passes NodeCount instead of the cubic count, so this generator also fills a free-shape LUT,
  // which the other FillMask generators leave alone.
  const int32_t count = HasRGB(Lut) ? Lut.NodeCount : 0;
  FillMask(Lut, count, [](double r, double g, double b) {
    // The weights add up to 1, so white gives 1 and a grey of value v gives v.
    return static_cast<float>(std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b));
  });
}

void MakeHSPLightnessMask(T3DLut& Lut) {
  FillMask(Lut, [](float r, float g, float b) {
    float h, s, l;
    RGBtoHSP2pSingle(h, s, l, r, g, b);
    // h is the first output of the conversion; the other two are not used.
    return Clamp01(h);
  });
}

void MakeMaxChannelMask(T3DLut& Lut) {
  FillMask(Lut, [](float r, float g, float b) {
    const double mx = MaxF3(r, g, b), mn = MinF3(r, g, b);
    // Black would give a divisor of 0 below, so it is answered here, as is a colour whose smallest
    // channel is exactly 1.
    if (mx == 0.0 || mn == 1.0) return 0.0f;
    double o = 1.0 - (mx + mn);
    // Light colours have mx + mn above 1. Shrinking o holds the divisor up there: (1, 0.5, 0.5)
    // has o = -0.5, which becomes -0.375, so d is 0.625 and the result 0.8 instead of 1. Pure red
    // has o = 0 and still reaches 1.
    if (o < 0) o = 0.75 * o;
    const double d = 1.0 - std::fabs(o);
    // Reached only by colours far outside 0..1; a division by zero there
    // would put an infinity into the mask.
    if (!(d > 0.0)) return 0.0f;
    return static_cast<float>((mx - mn) / d);
  });
}

void MakeSaturationMask(T3DLut& Lut) {
  FillMask(Lut, [](float r, float g, float b) {
    // Red is weighed against the stronger of blue and 0.7 of green. Greys have r equal to c and
    // land on 0.5, pure red is clamped to 1, pure blue to 0, and yellow (1, 1, 0) gives 0.3 + 0.5
    // = 0.8.
    const double c = std::max(0.7 * g, static_cast<double>(b));
    // The floor of 0.0001 avoids 0/0 for black, which so gets 0.5 like the other greys.
    const double d = std::max({0.0001, c, static_cast<double>(r)});
    return Clamp01d((r - c) / d + 0.5);
  });
}

void MakeABDistanceMask(T3DLut& Lut, uint32_t RefColor) { LabDistanceMask(Lut, RefColor, false); }

void MakeLabDistanceMask(T3DLut& Lut, uint32_t RefColor) { LabDistanceMask(Lut, RefColor, true); }

void MakeHSPeChromaMask(T3DLut& Lut, uint32_t RefColor) {
  // The plane is compressed toward its centre so that the distance weighs
  // hue more than saturation.
  auto squeeze = [](double& x, double& y) {
    // Radius 100 becomes 100/1.4 = 71.4 and radius 20 becomes 20/0.6 = 33.3, so a gap of 80
    // shrinks to about 38. The added 0.4 also keeps k above zero at the centre.
    const double k = std::sqrt((x * x + y * y) / 10000.0) + 0.4;
    x /= k;
    y /= k;
  };
  float pb0, pc0;
  ReferenceHSPePlane(RefColor, pb0, pc0);
  double x0 = pb0, y0 = pc0;
  // The reference must go through the same squeeze as the nodes, or its own colour would not come
  // out at distance 0.
  squeeze(x0, y0);
  HSPePlaneMask(Lut, [=](double x, double y) {
    squeeze(x, y);
    return Clamp01d(std::hypot(x - x0, y - y0) / 100.0);
  });
}

void MakeHueAlongAxisMask(T3DLut& Lut, uint32_t RefColor) { ReferenceAxisMask(Lut, RefColor, false); }

void MakeHueCrossAxisMask(T3DLut& Lut, uint32_t RefColor) { ReferenceAxisMask(Lut, RefColor, true); }

void MakeColorDistanceMask(T3DLut& Lut, uint32_t RefColor) {
  float r0, g0, b0;
  ColorToFloats(RefColor, r0, g0, b0);
  FillMask(Lut, [=](float r, float g, float b) {
    const double dr = r - r0, dg = g - g0, db = b - b0;
    // 1.732 is about the square root of 3, the distance from black to white, so that pair gives 1
    // after the clamp.
    return Clamp01d(std::sqrt(dr * dr + dg * dg + db * db) / 1.732);
  });
}

void ExtractDifference(T3DLut& Lut, const T3DLut* P, const T3DLut* Q) {
  DifferenceMask(Lut, P, Q, [](double pr, double pg, double pb, double qr, double qg, double qb) {
    const double hi = std::max({pr, pg, pb, qr, qg, qb});
    const double lo = std::min({pr, pg, pb, qr, qg, qb});
    const double d2 = ((pr - qr) * (pr - qr) + (pg - qg) * (pg - qg) + (pb - qb) * (pb - qb)) / 3.0;
    // The root mean square difference is measured against the room to black or white, whichever is
    // smaller. Greys 0.1 and 0.2 give 0.1/0.2001, about 0.5, while 0.5 and 0.6 give 0.1/0.5001,
    // about 0.2. The 0.0001 prevents a division by zero when both colours are black or both white.
    return static_cast<float>(std::sqrt(d2) / (std::min(hi, 1.0 - lo) + 0.0001));
  });
}

void ExtractDifference2(T3DLut& Lut, const T3DLut* P, const T3DLut* Q) {
  DifferenceMask(Lut, P, Q, [](float pr, float pg, float pb, float qr, float qg, float qb) {
    float lp, xp, yp, lq, xq, yq;
    RGBToSXYe(lp, xp, yp, pr, pg, pb);
    RGBToSXYe(lq, xq, yq, qr, qg, qb);
    const double d = std::hypot(static_cast<double>(xp) - xq, static_cast<double>(yp) - yq);
    // The first outputs, lp and lq, do not enter the distance. The root lifts small differences: a
    // distance of 2.2 gives 0.1 and 55 gives 0.5.
    return static_cast<float>(std::sqrt(d / 220.0));
  });
}

void ConvertToHSP2p(T3DLut& Lut) {
  ConvertNodes(Lut, [](float& r, float& g, float& b) {
    float h, s, l;
    RGBtoHSP2pSingle(h, s, l, r, g, b);
    r = h;
    g = s;
    // The third output is brought from a scale of 100 to 0..1, while the first two are stored as
    // they come.
    b = static_cast<float>(l / 100.0);
  });
}

void ConvertToLCh(T3DLut& Lut) {
  ConvertNodes(Lut, [](float& r, float& g, float& b) {
    float l, c, h;
    RGBToLCh(l, c, h, r, g, b);
    // The planes hold hue, chroma, lightness, the reverse of the order in which the conversion
    // returns them. ApplyMask reads R, so used as a mask this LUT blends by hue.
    r = h;
    // Chroma of deep blues passes 128 (and white's L* may round above 100);
    // a mask plane above 1 would push a blend beyond the processed colour.
    g = CapAt1(c / 128.0);
    b = CapAt1(l / 100.0);
  });
}

void MakeMaskOfType(T3DLut& Lut, int32_t MaskType, uint32_t RefColor, const T3DLut* P, const T3DLut* Q,
                    const T3DLut* Selection) {
  switch (MaskType) {
    case 0:
    case 1:
    case 2:
      ChannelToMask(Lut, MaskType);
      break;
    case 3:
    case 4:
    case 5:
    case 6:
      // Types 3..6 become the ink numbers 0..3.
      MakeChannelExtremeMask(Lut, MaskType - 3);
      break;
    case 7:
      MakeMinChannelMask(Lut);
      break;
    case 9:
      MakeHSPLightnessMask(Lut);
      break;
    case 10:
      MakeMaxChannelMask(Lut);
      break;
    case 11:
      MakeSaturationMask(Lut);
      break;
    case 12:
      MakeABDistanceMask(Lut, RefColor);
      break;
    case 13:
      MakeLabDistanceMask(Lut, RefColor);
      break;
    case 14:
      MakeHSPeChromaMask(Lut, RefColor);
      break;
    case 15:
      MakeHueAlongAxisMask(Lut, RefColor);
      break;
    case 16:
      MakeHueCrossAxisMask(Lut, RefColor);
      break;
    case 17:
      MakeColorDistanceMask(Lut, RefColor);
      break;
    case 18:
      ExtractDifference(Lut, P, Q);
      break;
    case 19:
      ExtractDifference2(Lut, P, Q);
      break;
    case 20:
      ConvertToHSP2p(Lut);
      break;
    case 21:
      ConvertToLCh(Lut);
      break;
    case 22:
      // The LUT is its own source and destination here, which works because each node is read
      // completely before it is written. Without a selection the LUT stays as it was.
      if (Selection != nullptr) ProcessLutByLut2(Lut, Lut, *Selection);
      break;
    default:
      MakeLumaMask(Lut);
      break;
  }
}

// ------------------------------------------------------------------ blending

void ApplyMask(T3DLut& Dest, const T3DLut& Src, const T3DLut& Mask, const T3DLut* Base, int32_t Method) {
  // A mismatch is reported, but the blend still goes on with the values as they are.
  if (Base != nullptr && Base->ColorSpace != Src.ColorSpace)
    ShowMessageProc("T3DLut.ApplyMask error - Source and Original color models differ: Src=" +
                    LinearColorSpaceName(Src.ColorSpace) + " Original=" + LinearColorSpaceName(Base->ColorSpace));
  const int32_t N = Src.NumLevels;
  // At least two levels are needed because node indices are divided by N - 1. The index arithmetic
  // below also requires a full cube, so a free-shape Src returns here with Dest unchanged.
  if (N < 2 || CubicNodes(Src) != Src.NodeCount) return;
  // Dest is written node for node like Src; another size would be written
  // past its planes, so it is made like Src.
  if (&Dest != &Src && (!SameShape(Dest, Src) || !HasRGB(Dest))) {
    if (!Dest.SetSize(N)) return;
  }
  Dest.ColorSpace = Src.ColorSpace;
  if (Method < MaskMethodFade || Method > MaskMethodFit) return;
  const double last = N - 1;
  // Node i reads node i of Src and lookups in Mask and Base alone, so the
  // nodes are split across the row workers; a Dest that is Mask or Base
  // would be read while written, so such a call keeps to one thread.
  auto nodes = [&](int32_t begin, int32_t end) {
    const int64_t plane = int64_t(N) * N;
    for (int32_t i = begin; i < end; ++i) {
      // With N = 33, node 1123 splits into r = 1, g = 34 % 33 = 1 and b = 1123 / 1089 = 1.
      const int32_t r = static_cast<int32_t>(i % N), g = static_cast<int32_t>(i / N % N),
                    b = static_cast<int32_t>(i / plane);
      // The node's input colour exactly as the identity holds it.
      const float cr = static_cast<float>(r / last), cg = static_cast<float>(g / last),
                  cb = static_cast<float>(b / last);
      // The sampler replaces all three values in place. m, the R result, is the mask; mg and mb
      // merely carry the other two input coordinates.
      float m = cr, mg = cg, mb = cb;
      Mask.ProcessColorTetrahedralSingle(m, mg, mb);
      float o[3] = {cr, cg, cb};
      if (Base != nullptr) Base->ProcessColorTetrahedralSingle(o[0], o[1], o[2]);
      // The source values are taken before Dest is written, which is what allows Dest to be Src.
      const double s[3] = {Src.R[i], Src.G[i], Src.B[i]};
      double out[3];
      if (Method == MaskMethodFade) {
        // With m = 0.25, a base of 0.2 and a source of 0.6 give 0.15 + 0.15 = 0.3.
        for (int c = 0; c < 3; ++c) out[c] = o[c] * (1.0 - m) + s[c] * m;
      } else {
        const double d[3] = {s[0] - o[0], s[1] - o[1], s[2] - o[2]};
        const double len = std::sqrt((d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / 3.0);
        if (Method == MaskMethodLimit) {
          // Limit lets the colour move from the base by at most m squared, measured as root mean
          // square. For m = 0.5 the limit is 0.25: a change of 0.5 is halved, one of 0.1 passes
          // whole. len > k also means len is above zero, so the division is defined even for an
          // empty mask.
          const double k = static_cast<double>(m) * m;
          const double f = len > k ? k / len : 1.0;
          for (int c = 0; c < 3; ++c) out[c] = o[c] + d[c] * f;
        } else {
          // Fit works from the other side: w is the share of the base, and k, zero for a full
          // mask, is the largest distance a colour is pulled back toward it.
          const double k = (1.0 - m) * (1.0 - m);
          double w = 0.0;
          if (k != 0.0 && len != 0.0) {
            // For small changes the weight works out as 1 - len / (4k), so they are mostly
            // removed. With m = 0.5, k is 0.25 and a change of 0.1 gives w = 0.9. At len = 2k both
            // branches give 0.5, so the curve has no step there.
            if (2.0 * k > len) {
              const double e = len / (2.0 * k) - 1.0;
              w = (1.0 - e * e) * (k / len);
            } else {
              w = k / len;
            }
          }
          // Near an empty mask the blend runs into the base fully.
          if (k > 0.9) w = 1.0 - (1.0 - w) * (1.0 - (k - 0.9) / 0.1);
          for (int c = 0; c < 3; ++c) out[c] = s[c] + w * (o[c] - s[c]);
        }
      }
      Dest.R[i] = Clamp01d(out[0]);
      Dest.G[i] = Clamp01d(out[1]);
      Dest.B[i] = Clamp01d(out[2]);
    }
  };
  const int32_t count = Src.NodeCount;
  if (&Dest == &Mask || &Dest == Base)
    nodes(0, count);
  else
    vantorel::detail::ForEachNodeRange(count, nodes);
}

void ProcessLutByLut(const T3DLut& Src, T3DLut& Dest, const T3DLut& Processor, float Amount) {
  if (!LutPairUsable(Src, Dest)) return;
  if (Processor.R && Processor.NLRH > 0) {
    LutThroughLut(Src, Dest, Amount,
                  [&](float& r, float& g, float& b) { Processor.ProcessColorTetrahedralSingle(r, g, b); });
  } else {
    Dest.CopyFrom(&Src);
  }
}

void ProcessLutByLutCubic(const T3DLut& Src, T3DLut& Dest, const T3DLut& Processor, float Amount) {
  if (!LutPairUsable(Src, Dest)) return;
  if (Processor.NumLevels == 0 || !HasRGB(Processor)) {
    Dest.CopyFrom(&Src);
    return;
  }
  // Another colour space is reported, and the nodes are processed all the same.
  if (Processor.ColorSpace != lcsProfileRGB)
    PlainMessageBox("Error in ProcessLutByLutCubic: Processor colorspace is not ProfileRGB");
  LutThroughLut(Src, Dest, Amount,
                [&](float& r, float& g, float& b) { Processor.ProcessColorTricubicSingle(r, g, b); });
}

void ProcessLutByLut2(const T3DLut& Src, T3DLut& Dest, const T3DLut& SelectionLut) {
  if (!LutPairUsable(Src, Dest)) return;
  if (!(SelectionLut.R && SelectionLut.NLRH > 0)) {
    Dest.CopyFrom(&Src);
    return;
  }
  for (int32_t i = 0; i < Src.NodeCount; ++i) {
    float h, s, l;
    RGBToHSL(h, s, l, Src.R[i], Src.G[i], Src.B[i]);
    // After this call h is no longer a hue but the value of the selection's R plane at that hue,
    // saturation and lightness; s and l are dropped.
    SelectionLut.ProcessColorTetrahedralSingle(h, s, l);
    Dest.R[i] = Dest.G[i] = Dest.B[i] = h;
  }
}

// ------------------------------------------------------------ selection LUT

void SelectHSLRegion(T3DLut& Lut, int32_t HueRange, int32_t SatRange, float R, float G, float B, float ValueR,
                     float ValueG, float ValueB, int32_t LumRange) {
  const int32_t nh = Lut.NLRH, ns = Lut.NLGS, nl = Lut.NLBL;
  if (!HasRGB(Lut) || nh <= 0 || ns <= 0 || nl <= 0 || static_cast<int64_t>(nh) * ns * nl > Lut.NodeCount) return;
  float H, S, L;
  RGBToHSL(H, S, L, R, G, B);
  // Cutting rather than rounding finds the lower corner of the cell, which the asymmetric ranges
  // below rely on.
  const int32_t h0 = AxisIndex(H, nh, false), s0 = AxisIndex(S, ns, false), l0 = AxisIndex(L, nl, false);
  auto set = [&](int32_t h, int32_t s, int32_t l) {
    const int32_t k = h + nh * (s + ns * l);
    Lut.R[k] = ValueR;
    Lut.G[k] = ValueG;
    Lut.B[k] = ValueB;
  };
  // The cell holding the colour has h0, s0, l0 as its lower nodes, so each
  // range reaches one node further up than down.
  const int64_t hueCount = 2 * static_cast<int64_t>(HueRange) + 2;
  // A HueRange of 2 covers six nodes, h0 - 2 to h0 + 3. The start is wrapped twice because % keeps
  // the sign in C++: with 144 hues, h0 = 1 and a range of 3 give -2, then 142.
  const int64_t hueStart = ((static_cast<int64_t>(h0) - HueRange) % nh + nh) % nh;
  // Saturation and lightness are cut off at the ends of their axes instead of wrapping.
  const int32_t sTop = std::min<int64_t>(static_cast<int64_t>(s0) + SatRange + 1, ns - 1);
  const int32_t sBottom = std::max<int64_t>(static_cast<int64_t>(s0) - SatRange, 0);
  const int32_t lFirst = std::max<int64_t>(static_cast<int64_t>(l0) - LumRange, 0);
  const int32_t lLast = std::min<int64_t>(static_cast<int64_t>(l0) + LumRange + 1, nl - 1);
  for (int32_t l = lFirst; l <= lLast; ++l)
    for (int32_t s = sTop; s >= sBottom; --s) {
      if (s == 0) {
        // All hues meet at zero saturation.
        for (int32_t h = 0; h < nh; ++h) set(h, s, l);
      } else {
        // A range wider than the circle is cut to nh, so no hue is set twice.
        for (int64_t j = 0; j < std::min<int64_t>(hueCount, nh); ++j)
          set(static_cast<int32_t>((hueStart + j) % nh), s, l);
      }
    }
  // Called once, after the whole region is set, so a handler sees the finished edit.
  NotifyChanged(Lut);
}

void AddAtHSLNode(T3DLut& Lut, float R, float G, float B, float dR, float dG, float dB) {
  const int32_t nh = Lut.NLRH, ns = Lut.NLGS, nl = Lut.NLBL;
  if (!HasRGB(Lut) || nh <= 0 || ns <= 0 || nl <= 0 || static_cast<int64_t>(nh) * ns * nl > Lut.NodeCount) return;
  float H, S, L;
  RGBToHSL(H, S, L, R, G, B);
  // Indices are rounded here, where SelectHSLRegion cuts them, because a single node is changed
  // and not the corners of a cell.
  const int32_t k = AxisIndex(H, nh, true) + nh * (AxisIndex(S, ns, true) + ns * AxisIndex(L, nl, true));
  // Changes add up over repeated calls and are not clamped.
  Lut.R[k] += dR;
  Lut.G[k] += dG;
  Lut.B[k] += dB;
  NotifyChanged(Lut);
}

void MaximumR(T3DLut& Lut) { GrowOrShrinkR(Lut, true); }

void MaximumR2(T3DLut& Lut) { GrowOrShrinkR(Lut, false); }

void FillOnes(T3DLut& Lut) {
  if (!HasRGB(Lut)) return;
  const size_t n = static_cast<size_t>(Lut.NodeCount);
  std::fill_n(Lut.R.get(), n, 1.0f);
  std::fill_n(Lut.G.get(), n, 1.0f);
  std::fill_n(Lut.B.get(), n, 1.0f);
  NotifyChanged(Lut);
}

// ---------------------------------------------------------------- node-wise

namespace {

template <class Fn>
void ForEachValue(T3DLut& L, Fn fn) {
  // Walks NodeCount and not the cubic part, so these edits also reach the selection LUT. They do
  // not call OnChange; a caller that needs the notification has to raise it.
  if (!HasRGB(L)) return;
  for (float* p : {L.R.get(), L.G.get(), L.B.get()})
    for (int32_t i = 0; i < L.NodeCount; ++i) p[i] = fn(p[i]);
}

}  // namespace

void Invert(T3DLut& Lut) {
  ForEachValue(Lut, [](float v) { return 1.0f - v; });
}

void Clamp(T3DLut& Lut) { ForEachValue(Lut, Clamp01); }

void ScaleOffset(T3DLut& Lut, float Scale, float Offset) {
  // Values may leave 0..1 here and stay there until Clamp is called.
  ForEachValue(Lut, [=](float v) { return static_cast<float>(static_cast<double>(Scale) * v + Offset); });
}

void ScaleChannels(T3DLut& Lut, float FactorR, float FactorG, float FactorB) {
  if (!HasRGB(Lut)) return;
  for (int32_t i = 0; i < Lut.NodeCount; ++i) {
    Lut.R[i] *= FactorR;
    Lut.G[i] *= FactorG;
    Lut.B[i] *= FactorB;
  }
}

float MaxValue(const T3DLut& Lut) {
  float m = 0.0f;
  // A LUT without planes also returns 0, so a caller that divides by the result has to handle 0
  // first.
  if (!HasRGB(Lut)) return m;
  for (const float* p : {Lut.R.get(), Lut.G.get(), Lut.B.get()})
    for (int32_t i = 0; i < Lut.NodeCount; ++i) m = std::max(m, p[i]);
  return m;
}
