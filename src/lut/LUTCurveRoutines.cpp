#include "lut/LUTCurveRoutines.h"

#include <memory>
#include <string>

#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "lut/LUTNodeLoops.h"

using vantorel::detail::ForEachNode;
using vantorel::detail::HasNodes;

namespace {

inline float CurveAt(const TEnvelopeDots& Curve, float v) { return Curve.GetValueS(16384.0f * v) / 32768.0f; }

// Inverted copies of three curves (X and Y exchanged), optionally made monotone.
struct TInverseCurves {
  TEnvelopeDots C[3];
  TInverseCurves(const TEnvelopeDots& R, const TEnvelopeDots& G, const TEnvelopeDots& B, bool Monotone) {
    const TEnvelopeDots* src[3] = {&R, &G, &B};
    for (int i = 0; i < 3; ++i) {
      C[i].CopyFrom(src[i]);
      C[i].SwapXY();
      if (Monotone) C[i].MakeMonotonous();
      C[i].Recalc();
    }
  }
};

bool SameLevels(const T3DLut& Src, const T3DLut& Dest, const std::string& Message) {
  if (Src.NumLevels == Dest.NumLevels && HasNodes(Src) && HasNodes(Dest) && Src.NodeCount == Dest.NodeCount)
    return true;
  ShowMessageProc(Message);
  return false;
}

}  // namespace

void ProcessLUTApplyCurve(const T3DLut& Src, T3DLut& Dest, const TEnvelopeDots& CurveR, const TEnvelopeDots& CurveG,
                          const TEnvelopeDots& CurveB) {
  if (!SameLevels(Src, Dest, "ProcessLUTApplyCurve error: Sizes differ")) return;
  // Sampling Src while writing Dest needs a copy when they are one LUT.
  std::unique_ptr<T3DLut> copy;
  const T3DLut* source = &Src;
  if (&Src == &Dest) {
    copy = std::make_unique<T3DLut>();
    copy->CopyFrom(&Src);
    source = copy.get();
  }
  TInverseCurves inv(CurveR, CurveG, CurveB, false);
  const int32_t n = Dest.NumLevels;
  const double step = n > 1 ? 1.0 / (n - 1) : 0.0;
  int32_t k = 0;
  for (int32_t b = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r, ++k) {
        float x = CurveAt(inv.C[0], static_cast<float>(r * step));
        float y = CurveAt(inv.C[1], static_cast<float>(g * step));
        float z = CurveAt(inv.C[2], static_cast<float>(b * step));
        source->ProcessColorTetrahedralSingle(x, y, z);
        Dest.R[k] = x;
        Dest.G[k] = y;
        Dest.B[k] = z;
      }
}

void ProcessLUTRemoveCurves(const T3DLut& Src, T3DLut& Dest, const TEnvelopeDots& CurveR, const TEnvelopeDots& CurveG,
                            const TEnvelopeDots& CurveB) {
  if (!SameLevels(Src, Dest, "ProcessLUTRemoveCurves error: Sizes differ")) return;
  TInverseCurves inv(CurveR, CurveG, CurveB, true);
  ForEachNode(Src, Dest, [&inv](float& r, float& g, float& b) {
    r = CurveAt(inv.C[0], r);
    g = CurveAt(inv.C[1], g);
    b = CurveAt(inv.C[2], b);
  });
}

void ExtractCurvesFromLUT(const T3DLut& LUT, TEnvelopeDots& CurveR, TEnvelopeDots& CurveG, TEnvelopeDots& CurveB,
                          bool ByMean) {
  const TEnvelopeDots::TEditScope editR(CurveR), editG(CurveG), editB(CurveB);
  TEnvelopeDots* curves[3] = {&CurveR, &CurveG, &CurveB};
  for (TEnvelopeDots* c : curves) c->Clear();
  const int32_t n = LUT.NumLevels;
  if (!HasNodes(LUT) || n < 2) return;
  for (int32_t i = 0; i < n; ++i) {
    if (n >= 127 && (i % 2) != 0 && i != n - 1) continue;
    const int32_t k = i + n * (i + n * i);
    const float v[3] = {LUT.R[k], LUT.G[k], LUT.B[k]};
    const double in = ByMean ? (static_cast<double>(v[0]) + v[1] + v[2]) / 3.0 : static_cast<double>(i) / (n - 1);
    const int32_t x = static_cast<int32_t>(RoundHalfEven(16384.0 * in));
    for (int c = 0; c < 3; ++c) curves[c]->AddPoint(x, static_cast<int32_t>(RoundHalfEven(32767.0 * v[c])), 100);
  }
  for (TEnvelopeDots* c : curves) {
    c->TrimClippedEnds();
    c->Recalc();
  }
}

void ProcessLUTMaskApplyCurve(const T3DLut& Src, T3DLut& Dest, const TEnvelopeDots& Curve) {
  if (!SameLevels(Src, Dest,
                  "ProcessLUTMaskApplyCurve error: Sizes differ: " + std::to_string(Src.NumLevels) + " and " +
                      std::to_string(Dest.NumLevels)))
    return;
  ForEachNode(Src, Dest, [&Curve](float& r, float& g, float& b) {
    const float y = CurveAt(Curve, r);
    r = g = b = y;
  });
}

void Process2DCurves(const T3DLut& Src, T3DLut& Dest, const TEnvelopeDots* CurveR, const TEnvelopeDots* CurveG,
                     const TEnvelopeDots* CurveB) {
  if (!SameLevels(Src, Dest, "Process2DCurves error: Sizes differ")) return;
  ForEachNode(Src, Dest, [=](float& r, float& g, float& b) {
    const double a = CurveR ? CurveAt(*CurveR, r) : 1.0;
    const double bb = CurveG ? CurveAt(*CurveG, g) : 1.0;
    const double c = CurveB ? CurveAt(*CurveB, b) : 1.0;
    r = g = b = static_cast<float>(a * bb * c);
  });
}
