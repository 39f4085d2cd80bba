#include "base/Samples.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/ShowMessageUniversal.h"

namespace {

bool HasValues(const TSample32& s) { return s.Data != nullptr && s.Count > 0; }

// Floor modulo: cyclic indices stay inside the table whatever the start.
int64_t WrapIndex(int64_t i, int64_t count) {
  const int64_t r = i % count;
  return r < 0 ? r + count : r;
}

}  // namespace

void TSample32::Init(TSample32& s) { s.Data = nullptr; }

bool TSample32::Alloc(TSample32& s, int32_t n) {
  s.Data = nullptr;
  if (n <= 0) return false;
  auto* block = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(n)));
  if (!block) return false;
  s.Data = block;
  s.Count = n;
  return true;
}

void TSample32::Dispose(TSample32& s) {
  if (!s.Data) return;
  std::free(s.Data);
  s.Data = nullptr;
  s.Count = 0;
}

bool TSample32::SetLength(TSample32& s, int32_t n) {
  if (n < 0) n = 0;
  if (n == 0) {
    Dispose(s);
    return true;
  }
  if (s.Data && n == s.Count) return false;
  TSample32 fresh;
  if (!Alloc(fresh, n)) return false;
  Clear(fresh);
  if (s.Data && s.Count > 0) std::memcpy(fresh.Data, s.Data, sizeof(float) * std::min(s.Count, n));
  Dispose(s);
  s.Data = fresh.Data;
  s.Count = n;
  return true;
}

void TSample32::Clear(TSample32& s) {
  if (HasValues(s)) std::memset(s.Data, 0, sizeof(float) * s.Count);
}

void TSample32::Copy(TSample32& dest, const TSample32& source) {
  dest.SampleRate = source.SampleRate;
  if (source.Count <= 0) return;
  dest.Count = source.Count;
  if (dest.Data && source.Data && dest.Data != source.Data)
    std::memmove(dest.Data, source.Data, sizeof(float) * source.Count);
}

void TSample32::Sum(const TSample32& a, const TSample32& b, TSample32& dest) {
  if (!a.Data || !b.Data || !dest.Data) return;
  const int32_t n = std::min(a.Count, b.Count);
  for (int32_t i = 0; i < n; ++i) dest.Data[i] = static_cast<float>(double(a.Data[i]) + b.Data[i]);
  std::feclearexcept(FE_ALL_EXCEPT);
}

void TSample32::Scale(TSample32& s, float factor) {
  if (factor == 1.0f || !s.Data) return;
  float* v = s.Data;
  for (int32_t i = 0; i < s.Count; ++i) v[i] *= factor;
  std::feclearexcept(FE_ALL_EXCEPT);
}

void TSample32::AddConst(TSample32& s, float x) {
  if (!s.Data) return;
  for (int32_t i = 0; i < s.Count; ++i) s.Data[i] = static_cast<float>(double(s.Data[i]) + x);
}

void TSample32::Normalize(TSample32& s) {
  if (!s.Data) return;
  const double d = std::max(1e-7, double(MaxAbs(s)));
  for (int32_t i = 0; i < s.Count; ++i) s.Data[i] = static_cast<float>(s.Data[i] / d);
}

float TSample32::MaxAbs(const TSample32& s) {
  if (!HasValues(s)) return 0.0f;
  float m = 0.0f;
  for (int32_t i = 0; i < s.Count; ++i) m = std::max(m, std::fabs(s.Data[i]));
  return m;
}

float TSample32::Max(const TSample32& s) {
  if (!HasValues(s)) return 0.0f;
  float m = s.Data[0];
  for (int32_t i = 1; i < s.Count; ++i) m = std::max(m, s.Data[i]);
  return m;
}

float TSample32::Mean(const TSample32& s) {
  // An empty table has no mean; 0 rather than 0 / 0.
  if (!HasValues(s)) return 0.0f;
  double sum = 0;
  for (int32_t i = 0; i < s.Count; ++i) sum += s.Data[i] / double(s.Count);
  return static_cast<float>(sum);
}

void TSample32::PrefixSumExclusive(TSample32& s) {
  if (!s.Data) return;
  double sum = 0;
  for (int32_t i = 0; i < s.Count; ++i) {
    const double v = s.Data[i];
    sum += v;
    s.Data[i] = static_cast<float>(sum - v);
  }
}

void TSample32::SubtractRamp(TSample32& s) {
  // A single value has no ramp to remove (its slope would be 0 / 0).
  if (!s.Data || s.Count < 2) return;
  const double last = s.Count - 1;
  for (int32_t i = 0; i < s.Count; ++i) s.Data[i] = static_cast<float>(s.Data[i] - i / last);
}

void TSample32::Clip(TSample32& s) {
  if (!s.Data) {
    ShowMessageProc("TSample32.Clip error: Data=nil");
    return;
  }
  for (int32_t i = 0; i < s.Count; ++i) {
    float& v = s.Data[i];
    if (v > 1.0f)
      v = 1.0f;
    else if (v < -1.0f)
      v = -1.0f;
  }
}

void TSample32::ClipNegative(TSample32& s) {
  if (!s.Data) return;
  for (int32_t i = 0; i < s.Count; ++i)
    if (!(s.Data[i] >= 0.0f)) s.Data[i] = 0.0f;
}

float TSample32::InverseLookup(const TSample32& s, float x) {
  if (!s.Data || s.Count < 2) return static_cast<float>(s.Count);
  const float* v = s.Data;
  for (int32_t i = 0; i <= s.Count - 2; ++i) {
    if (x <= v[i + 1]) return static_cast<float>(i + (double(x) - v[i]) / std::max(1e-5, double(v[i + 1]) - v[i]));
  }
  return static_cast<float>(s.Count);
}

float TSample32::GetInterpolated(const TSample32& s, float x) {
  // Interpolation needs two values; fewer give the one there is, or 0.
  if (!HasValues(s)) return 0.0f;
  if (s.Count == 1) return s.Data[0];
  double xd = x;
  if (xd >= s.Count - 1) xd = s.Count - 1 - 0.0001;
  if (!(xd >= 0)) xd = 0;
  const int32_t i = static_cast<int32_t>(xd);
  const double f = xd - i;
  return static_cast<float>((1 - f) * s.Data[i] + f * s.Data[i + 1]);
}

float TSample32::MeanCyclic(const TSample32& s, int32_t start, int32_t n) {
  if (!HasValues(s)) return 0.0f;
  const int64_t count = s.Count;
  double sum = 0;
  for (int64_t k = 0; k < n; ++k) sum += s.Data[WrapIndex(start + k + 2 * count, count)];
  if (n > 0) sum /= n;
  return static_cast<float>(sum);
}

float TSample32::MeanCyclicHue(const TSample32& s, int32_t start, int32_t n) {
  if (!HasValues(s)) return 0.0f;
  const int64_t count = s.Count;
  double sum = 0;
  for (int64_t k = 0; k < n; ++k) {
    const int64_t c = start + k + count;
    const int64_t index = WrapIndex(c, count);
    const int64_t turns = (c - index) / count;  // floor division
    sum += s.Data[index] + double(turns) - 1;
  }
  if (n > 0) sum /= n;
  return static_cast<float>(sum);
}

void TSample32::SubtractPercentOfMax(TSample32& s, int32_t percent) {
  if (!s.Data) return;
  const double c = double(MaxAbs(s)) * percent / 100;
  for (int32_t i = 0; i < s.Count; ++i) {
    const double v = s.Data[i];
    s.Data[i] = c < v ? static_cast<float>(v - c) : 0.0f;
  }
}
