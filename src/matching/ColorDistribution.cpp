#include "matching/ColorDistribution.h"

#include <algorithm>
#include <array>

namespace {

std::array<TSample32*, 8> Arrays(TColorDistributionPair& p) {
  return {&p.Main.Amount,    &p.Main.Saturation,    &p.Main.Lightness,    &p.Main.Own,
          &p.Shadows.Amount, &p.Shadows.Saturation, &p.Shadows.Lightness, &p.Shadows.Own};
}

}  // namespace

TColorDistributionPair::~TColorDistributionPair() { Free(); }

void TColorDistributionPair::Free() {
  for (TSample32* s : Arrays(*this)) {
    TSample32::Dispose(*s);
    s->Count = 0;
  }
  FLength = 0;
}

bool TColorDistributionPair::SetLength(int32_t n) {
  if (n == FLength) {
    Clear();
    return true;
  }
  Free();
  if (n <= 0) return true;
  for (TSample32* s : Arrays(*this)) {
    if (!TSample32::Alloc(*s, n)) {
      Free();
      return false;
    }
  }
  FLength = n;
  Clear();
  return true;
}

void TColorDistributionPair::SetCount(int32_t n) {
  const int32_t count = std::clamp(n, 0, FLength);
  for (TSample32* s : Arrays(*this)) s->Count = count;
}

void TColorDistributionPair::Clear() {
  for (TSample32* s : Arrays(*this))
    if (s->Data) std::fill(s->Data, s->Data + FLength, 0.0f);
}

void CloseCycle(TSample32& s, int32_t bins) {
  if (!s.Data || bins <= 0) return;
  s.Count = bins + 1;
  s.Data[bins] = s.Data[0];
}
