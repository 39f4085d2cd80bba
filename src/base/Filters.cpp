#include "base/Filters.h"

#include <algorithm>
#include <vector>

namespace {

// The values as they were before the pass; empty when there are none.
std::vector<float> Snapshot(const TSample32& s) {
  if (!s.Data || s.Count <= 0) return {};
  return std::vector<float>(s.Data, s.Data + s.Count);
}

template <typename Rule>
void FilterCyclic3(TSample32& s, Rule rule) {
  // One value is its own neighbour on both sides: it stays as it is.
  if (!s.Data || s.Count < 2) return;
  const std::vector<float> v = Snapshot(s);
  const int32_t n = s.Count;
  for (int32_t i = 0; i < n; ++i) s.Data[i] = rule(v[(i + n - 1) % n], v[i], v[(i + 1) % n]);
}

}  // namespace

void FilterMaxWindow3Loop(TSample32& s) {
  FilterCyclic3(s, [](float l, float c, float r) { return static_cast<float>((double(std::max({l, c, r})) + c) / 2); });
}

void FilterMeanWindow3Cyclic(TSample32& s) {
  FilterCyclic3(s, [](float l, float c, float r) { return static_cast<float>((double(l) + c + r) * (1.0 / 3.0)); });
}

void FilterWeightedWindow3Cyclic(TSample32& s) {
  FilterCyclic3(s, [](float l, float c, float r) { return static_cast<float>((8.0 * c + l + r) * 0.1); });
}

void FilterMeanWindow5(TSample32& s) {
  if (!s.Data || s.Count < 2) return;
  const std::vector<float> v = Snapshot(s);
  const int32_t n = s.Count;
  auto at = [&](int32_t i) { return double(v[std::clamp(i, 0, n - 1)]); };
  for (int32_t i = 0; i < n; ++i)
    s.Data[i] = static_cast<float>((at(i - 2) + at(i - 1) + at(i) + at(i + 1) + at(i + 2)) * 0.2);
}
