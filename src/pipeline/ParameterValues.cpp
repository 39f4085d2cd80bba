#include "pipeline/ParameterValues.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <type_traits>

#include "lut/EnvelopeDots.h"
#include "lut/Lib1DLUT.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/Envelope2DDots.h"

uint64_t NewValueRevision() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

bool IdenticalValue(const TParameterValue& A, const TParameterValue& B) {
  if (A.index() != B.index()) return false;
  return std::visit(
      [&B](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        const T& b = std::get<T>(B);
        if constexpr (std::is_same_v<T, float>)
          return SameFloatBits(a, b);
        else
          return a == b;  // shared parts: the same object
      },
      A);
}

bool IdenticalValues(const std::vector<TParameterValue>& A, const std::vector<TParameterValue>& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (!IdenticalValue(A[i], B[i])) return false;
  return true;
}

bool SameFloatBits(float A, float B) { return std::bit_cast<uint32_t>(A) == std::bit_cast<uint32_t>(B); }

bool SameCurve(const TEnvelopeDots& A, const TEnvelopeDots& B) {
  if (A.Count() != B.Count() || A.Cyclic() != B.Cyclic() || A.NaturalSpline != B.NaturalSpline ||
      A.SplineMode != B.SplineMode || A.AmplitudeReduction != B.AmplitudeReduction || A.Bipolar != B.Bipolar)
    return false;
  for (int32_t i = 0; i < A.Count(); ++i)
    if (!(A.Point(i) == B.Point(i))) return false;
  return true;
}

void CopyCurve(TEnvelopeDots& Dest, const TEnvelopeDots& Source) {
  // The settings the published head carries go first: the copy publishes
  // its tables with them.
  Dest.SplineMode = Source.SplineMode;
  Dest.AmplitudeReduction = Source.AmplitudeReduction;
  Dest.Bipolar = Source.Bipolar;
  Dest.CopyFrom(&Source);
}

bool SameLattice(const T2DEnvelopeDots& A, const T2DEnvelopeDots& B) {
  if (A.MinX != B.MinX || A.MaxX != B.MaxX || A.MinY != B.MinY || A.MaxY != B.MaxY || A.Circular != B.Circular ||
      A.Cols != B.Cols || A.Rows != B.Rows || A.Dots.size() != B.Dots.size() ||
      A.StartDots.size() != B.StartDots.size())
    return false;
  return A.Dots == B.Dots && A.StartDots == B.StartDots;
}

bool SameLut(const T3DLut& A, const T3DLut& B) { return A.SameTable(B); }

bool SameLut(const T1DLut& A, const T1DLut& B) {
  if (A.NumLevels != B.NumLevels || A.NodeCount != B.NodeCount || !SameFloatBits(A.GainR, B.GainR) ||
      !SameFloatBits(A.GainG, B.GainG) || !SameFloatBits(A.GainB, B.GainB))
    return false;
  const size_t bytes = static_cast<size_t>(std::max(A.NodeCount, 0)) * sizeof(float);
  for (auto [a, b] : {std::pair{A.R.get(), B.R.get()}, std::pair{A.G.get(), B.G.get()}, std::pair{A.B.get(), B.B.get()},
                      std::pair{A.W.get(), B.W.get()}}) {
    if ((a == nullptr) != (b == nullptr)) return false;
    if (a && std::memcmp(a, b, bytes) != 0) return false;
  }
  return true;
}

std::shared_ptr<const TEnvelopeDots> CurveCopy(const TEnvelopeDots& Source) {
  auto copy = std::make_shared<TEnvelopeDots>();
  CopyCurve(*copy, Source);
  return copy;
}

std::shared_ptr<const T2DEnvelopeDots> LatticeCopy(const T2DEnvelopeDots& Source) {
  auto copy = std::make_shared<T2DEnvelopeDots>();
  copy->Assign(Source);
  return copy;
}

std::shared_ptr<const T3DLut> LutCopy(const T3DLut& Source) {
  auto copy = std::make_shared<T3DLut>();
  copy->Name = Source.Name;
  copy->CopyWhole(Source);
  return copy;
}

std::shared_ptr<const T1DLut> LutCopy(const T1DLut& Source) {
  auto copy = std::make_shared<T1DLut>();
  copy->Name = Source.Name;
  if (Source.NodeCount > 0 && copy->SetSize(Source.NodeCount)) {
    const size_t n = static_cast<size_t>(Source.NodeCount);
    for (auto [to, from] : {std::pair{copy->R.get(), Source.R.get()}, std::pair{copy->G.get(), Source.G.get()},
                            std::pair{copy->B.get(), Source.B.get()}, std::pair{copy->W.get(), Source.W.get()}})
      if (to && from) std::copy_n(from, n, to);
  }
  copy->NumLevels = Source.NumLevels;
  copy->GainR = Source.GainR;
  copy->GainG = Source.GainG;
  copy->GainB = Source.GainB;
  copy->Computed = Source.Computed;
  return copy;
}
