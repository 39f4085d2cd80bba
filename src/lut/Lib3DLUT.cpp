#include "lut/Lib3DLUT.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <cmath>
#include <limits>

#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "lut/LUTNodeLoops.h"
#include "lut/LUTTricubic.h"
#include "lut/Lib3DLUTKernel.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::AxisSplit;
using vantorel::detail::ChooseTetra;
using vantorel::detail::Clamp01;
using vantorel::detail::TetraMix;

namespace {

// Node counts whose plane byte size still fits a 32-bit count.
constexpr int64_t MaxNodeCount = (std::numeric_limits<int32_t>::max() / 4) - 16;

// floor as the sampler defines it: trunc(v + 1024) - 1024, held in the
// int32 range so that coordinates far outside the grid stay defined.
inline int32_t SamplerFloor(float v) {
  return static_cast<int32_t>(std::clamp<int64_t>(TruncTowardZero(static_cast<double>(v) + 1024.0) - 1024,
                                                  std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Src's R, G and B planes (or its W plane) into Dest's, NodeCount entries
// of Dest, in node ranges across the workers.
void CopyPlanes(const T3DLut& Src, T3DLut& Dest, bool WPlane) {
  vantorel::detail::ForEachNodeRange(Dest.NodeCount, [&](int32_t begin, int32_t end) {
    const size_t n = static_cast<size_t>(end - begin);
    if (WPlane) {
      std::copy_n(Src.W.get() + begin, n, Dest.W.get() + begin);
      return;
    }
    std::copy_n(Src.R.get() + begin, n, Dest.R.get() + begin);
    std::copy_n(Src.G.get() + begin, n, Dest.G.get() + begin);
    std::copy_n(Src.B.get() + begin, n, Dest.B.get() + begin);
  });
}

}  // namespace

T3DLut::T3DLut() { ColorModel.Init(); }

T3DLut::~T3DLut() { Settings.reset(); }

bool T3DLut::SetSize(int32_t N) {
  Computed = 0;
  HueWraps = 0;
  FreeData();
  if (N < 1 || static_cast<int64_t>(N) * N * N > MaxNodeCount) {
    NLRH = NLGS = NLBL = 0;
    return false;
  }
  const int32_t count = N * N * N;
  if (!AllocPlanes(count)) {
    NLRH = NLGS = NLBL = 0;
    return false;
  }
  NumLevels = N;
  NLRH = NLGS = NLBL = N;
  NodeCount = count;
  return true;
}

bool T3DLut::SetSize3(int32_t NR, int32_t NG, int32_t NB) {
  Computed = 0;
  HueWraps = 1;
  FreeData();
  NLRH = NLGS = NLBL = 0;
  if (NR < 1 || NG < 1 || NB < 1 || static_cast<int64_t>(NR) * NG * NB > MaxNodeCount) return false;
  const int32_t count = NR * NG * NB;
  if (!AllocPlanes(count)) return false;
  NLRH = NR;
  NLGS = NG;
  NLBL = NB;
  NodeCount = count;
  return true;
}

void T3DLut::SetSizeIfDifferent(int32_t N) {
  if (N != NumLevels || !R) {
    Computed = 0;
    FreeData();
    SetSize(N);
  }
}

void T3DLut::SetDefault() {
  if (NLBL == 0) PlainMessageBox("Error in T3DLut.SetDefault - NLBL=0");
  if (NLGS == 0) PlainMessageBox("Error in T3DLut.SetDefault - NLGS=0");
  if (NLRH == 0) PlainMessageBox("Error in T3DLut.SetDefault - NLRH=0");
  if (R && G && B && NLRH > 0 && NLGS > 0 && NLBL > 0) {
    // A one-node axis would give 0/0; it maps to 0 instead of NaN.
    auto level = [](int32_t i, int32_t n) {
      return n > 1 ? static_cast<float>(static_cast<double>(i) / (n - 1)) : 0.0f;
    };
    // Whole blue planes to each worker: every node gets the value the
    // nested loop gives it.
    const int32_t plane = NLRH * NLGS;
    vantorel::detail::ForEachRowRange(NLBL, int64_t{NodeCount} * vantorel::detail::kUnitNodeWork,
                                      [&](int64_t first, int64_t last) {
                                        for (int32_t b = static_cast<int32_t>(first); b < last; ++b) {
                                          const float vb = level(b, NLBL);
                                          int32_t k = b * plane;
                                          for (int32_t g = 0; g < NLGS; ++g) {
                                            const float vg = level(g, NLGS);
                                            for (int32_t r = 0; r < NLRH; ++r, ++k) {
                                              R[k] = level(r, NLRH);
                                              G[k] = vg;
                                              B[k] = vb;
                                            }
                                          }
                                        }
                                      });
  }
  IsDefault = 1;
  GainR = GainG = GainB = 1.0f;
  Computed = 0;
  ColorSpace = 1;
  Name.clear();
}

bool T3DLut::IsEmpty(const T3DLut* Lut) {
  if (Lut == nullptr) return true;
  if (Lut->NumLevels <= 1 && Lut->NLRH <= 1) return true;
  return !Lut->R || !Lut->G || !Lut->B;
}

void T3DLut::CopyFrom(const T3DLut* Src) {
  if (Src == nullptr) {
    ShowMessageProc("Error in T3DLut.CopyFrom - src=nil");
    return;
  }
  if (Src == this) return;
  if (Src->NumLevels <= 1 || !Src->R || !Src->G || !Src->B) {
    FreeData();
    return;
  }
  if (NumLevels != Src->NumLevels || !R || !G || !B) {
    FreeData();
    if (!SetSize(Src->NumLevels)) return;
  }
  CopyPlanes(*Src, *this, false);
  GainR = Src->GainR;
  GainG = Src->GainG;
  GainB = Src->GainB;
  IsDefault = Src->IsDefault;
  ColorSpace = Src->ColorSpace;
  ColorModel = Src->ColorModel;
  if (W && Src->W) CopyPlanes(*Src, *this, true);
  Settings.reset();
  if (Src->Settings) Settings = std::make_unique<std::stringstream>(Src->Settings->str());
}

bool T3DLut::CopyWhole(const T3DLut& Src) {
  if (&Src == this) return true;
  // Planes of the right shape are overwritten, not allocated (and zeroed) again.
  const bool sameShape = NodeCount == Src.NodeCount && NumLevels == Src.NumLevels && NLRH == Src.NLRH &&
                         NLGS == Src.NLGS && NLBL == Src.NLBL && HasPlanes();
  if (!sameShape) {
    const bool sized = Src.NumLevels > 0 ? SetSize(Src.NumLevels) : SetSize3(Src.NLRH, Src.NLGS, Src.NLBL);
    if (!sized && Src.NodeCount > 0) return false;
  }
  const size_t n = static_cast<size_t>(std::min(NodeCount, Src.NodeCount));
  for (auto [to, from] : {std::pair{R.get(), Src.R.get()}, std::pair{G.get(), Src.G.get()},
                          std::pair{B.get(), Src.B.get()}, std::pair{W.get(), Src.W.get()}})
    if (to && from) std::copy_n(from, n, to);
  Author = Src.Author;
  KeepOnLoad = Src.KeepOnLoad;
  GainR = Src.GainR;
  GainG = Src.GainG;
  GainB = Src.GainB;
  Computed = Src.Computed;
  ImageProfile = Src.ImageProfile;
  InputGamma = Src.InputGamma;
  HueWraps = Src.HueWraps;
  Settings.reset();
  if (Src.Settings) Settings = std::make_unique<std::stringstream>(Src.Settings->str());
  ColorSpace = Src.ColorSpace;
  ColorModel = Src.ColorModel;
  IsDefault = Src.IsDefault;
  UserTags = Src.UserTags;
  Comment = Src.Comment;
  UseCount = Src.UseCount;
  return true;
}

void T3DLut::SwapContents(T3DLut& Other) {
  using std::swap;
  swap(Author, Other.Author);
  swap(NumLevels, Other.NumLevels);
  swap(KeepOnLoad, Other.KeepOnLoad);
  swap(NodeCount, Other.NodeCount);
  swap(R, Other.R);
  swap(G, Other.G);
  swap(B, Other.B);
  swap(W, Other.W);
  swap(GainR, Other.GainR);
  swap(GainG, Other.GainG);
  swap(GainB, Other.GainB);
  swap(Computed, Other.Computed);
  swap(ImageProfile, Other.ImageProfile);
  swap(InputGamma, Other.InputGamma);
  swap(NLRH, Other.NLRH);
  swap(NLGS, Other.NLGS);
  swap(NLBL, Other.NLBL);
  swap(HueWraps, Other.HueWraps);
  swap(Settings, Other.Settings);
  swap(ColorSpace, Other.ColorSpace);
  swap(ColorModel, Other.ColorModel);
  swap(IsDefault, Other.IsDefault);
  swap(UserTags, Other.UserTags);
  swap(Comment, Other.Comment);
  swap(UseCount, Other.UseCount);
}

bool T3DLut::SameTable(const T3DLut& Other) const {
  if (&Other == this) return true;
  const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  if (NumLevels != Other.NumLevels || NodeCount != Other.NodeCount || NLRH != Other.NLRH || NLGS != Other.NLGS ||
      NLBL != Other.NLBL || HueWraps != Other.HueWraps || ColorSpace != Other.ColorSpace ||
      bits(GainR) != bits(Other.GainR) || bits(GainG) != bits(Other.GainG) || bits(GainB) != bits(Other.GainB) ||
      bits(ColorModel.Param) != bits(Other.ColorModel.Param) || ColorModel.GammaId != Other.ColorModel.GammaId ||
      ColorModel.Callback != Other.ColorModel.Callback || ColorModel.CallbackData != Other.ColorModel.CallbackData)
    return false;
  const size_t bytes = static_cast<size_t>(std::max(NodeCount, 0)) * sizeof(float);
  for (auto [a, b] : {std::pair{R.get(), Other.R.get()}, std::pair{G.get(), Other.G.get()},
                      std::pair{B.get(), Other.B.get()}, std::pair{W.get(), Other.W.get()}}) {
    if ((a == nullptr) != (b == nullptr)) return false;
    if (a && std::memcmp(a, b, bytes) != 0) return false;
  }
  return true;
}

void T3DLut::CopyRGBFrom(const T3DLut& Src) {
  if (NumLevels != Src.NumLevels || !R || !Src.R || NodeCount != Src.NodeCount) {
    PlainMessageBox("Error in T3DLut.CopyRGBFrom - Sizes mismatch");
    return;
  }
  const size_t n = static_cast<size_t>(NodeCount);
  std::copy_n(Src.R.get(), n, R.get());
  std::copy_n(Src.G.get(), n, G.get());
  std::copy_n(Src.B.get(), n, B.get());
}

void T3DLut::CopyMaskedFrom(const T3DLut& Src) {
  if (&Src == this) return;
  if (Src.NumLevels <= 1 || !Src.R) {
    FreeData();
    return;
  }
  if (NumLevels != Src.NumLevels || !R || !W) {
    PlainMessageBox("Error in T3DLut.CopyMaskedFrom: LUT Sizes differ");
    return;
  }
  for (int32_t i = 0; i < NodeCount; ++i) {
    const double w = W[i];
    R[i] = static_cast<float>(R[i] * w + (1.0 - w) * Src.R[i]);
    G[i] = static_cast<float>(G[i] * w + (1.0 - w) * Src.G[i]);
    B[i] = static_cast<float>(B[i] * w + (1.0 - w) * Src.B[i]);
  }
}

void T3DLut::ProcessColorTetrahedralSingle(float& Rv, float& Gv, float& Bv) const {
  // An axis of fewer than two nodes has no cell to interpolate in.
  if (!R || !G || !B || NLRH < 2 || NLGS < 2 || NLBL < 2) return;
  Rv = Clamp01(Rv);
  Gv = Clamp01(Gv);
  Bv = Clamp01(Bv);
  int32_t iR, iG, iB;
  float fR, fG, fB;
  AxisSplit(Rv, NLRH, iR, fR);
  AxisSplit(Gv, NLGS, iG, fG);
  AxisSplit(Bv, NLBL, iB, fB);
  const int32_t sG = NLRH, sB = NLRH * NLGS;
  const int32_t base = iR + sG * iG + sB * iB;
  const auto t = ChooseTetra(fR, fG, fB, 1, sG, sB);
  Rv = TetraMix(R.get(), base, t);
  Gv = TetraMix(G.get(), base, t);
  Bv = TetraMix(B.get(), base, t);
}

float T3DLut::TetrahedralInterpolation(const float* Plane, float X, float Y, float Z) const {
  const int32_t N = NumLevels;
  if (Plane == nullptr || N <= 0) return 0.0f;
  if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Z) || std::fabs(X) > 1e8f || std::fabs(Y) > 1e8f ||
      std::fabs(Z) > 1e8f) {
    PlainMessageBox("Exception in T3DLut.TetrahedralInterpolation, IX=0, NumLevels=" + std::to_string(N));
    PlainMessageBox("FX=" + std::to_string(X) + " FY=" + std::to_string(Y));
    return 0.0f;
  }
  int32_t lo[3], hi[3];
  float f[3];
  const float v[3] = {X, Y, Z};  // blue, green, red
  for (int a = 0; a < 3; ++a) {
    const int32_t i = SamplerFloor(v[a]);
    f[a] = static_cast<float>(static_cast<double>(v[a]) - i);
    // Both indices stay on the grid, also for coordinates far outside it.
    lo[a] = std::clamp(i, 0, N - 1);
    hi[a] = std::clamp(i + 1, 0, N - 1);
  }
  const int32_t N2 = N * N;
  const int32_t base = lo[2] + N * lo[1] + N2 * lo[0];
  const auto t = ChooseTetra(f[2], f[1], f[0], hi[2] - lo[2], N * (hi[1] - lo[1]), N2 * (hi[0] - lo[0]));
  return Clamp01(TetraMix(Plane, base, t));
}

float TrilinearInterpolation(const T3DLut& Lut, const float* Plane, float X, float Y, float Z) {
  const int32_t N = Lut.NumLevels;
  if (Plane == nullptr || N <= 0) return 0.0f;
  if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Z)) return 0.0f;
  int32_t idx[3][2];
  float f[3], g[3];
  const float v[3] = {X, Y, Z};
  for (int a = 0; a < 3; ++a) {
    const double cv = std::clamp(static_cast<double>(v[a]), -1e8, 1e8);
    const int32_t i = TruncTowardZero<int32_t>(cv + 1024.0) - 1024;
    f[a] = static_cast<float>(cv - i);
    g[a] = static_cast<float>(1.0 - static_cast<double>(f[a]));
    idx[a][0] = std::clamp(i, 0, N - 1);
    idx[a][1] = std::clamp(i + 1, 0, N - 1);
  }
  double sum = 0.0;
  for (int b = 0; b < 2; ++b)
    for (int gg = 0; gg < 2; ++gg)
      for (int r = 0; r < 2; ++r) {
        const double w = static_cast<double>(b ? f[0] : g[0]) * (gg ? f[1] : g[1]) * (r ? f[2] : g[2]);
        const int64_t k = idx[2][r] + static_cast<int64_t>(N) * (idx[1][gg] + static_cast<int64_t>(N) * idx[0][b]);
        sum += Plane[k] * w;
      }
  return static_cast<float>(sum);
}

float T3DLut::SampleW(float X, float Y, float Z) const { return TrilinearInterpolation(*this, W.get(), X, Y, Z); }

void T3DLut::ProcessColorTricubicSingle(float& Rv, float& Gv, float& Bv) const {
  const int32_t N = NumLevels;
  if (!B || !R || !G || N < 2) return;
  Rv = Clamp01(Rv);
  Gv = Clamp01(Gv);
  Bv = Clamp01(Bv);
  int32_t iR, iG, iB;
  float tR, tG, tB;
  AxisSplit(Rv, N, iR, tR);
  AxisSplit(Gv, N, iG, tG);
  AxisSplit(Bv, N, iB, tB);
  Rv = LUTTricubicLookup(iB, iG, iR, tB, tG, tR, R.get(), N);
  Gv = LUTTricubicLookup(iB, iG, iR, tB, tG, tR, G.get(), N);
  Bv = LUTTricubicLookup(iB, iG, iR, tB, tG, tR, B.get(), N);
}
