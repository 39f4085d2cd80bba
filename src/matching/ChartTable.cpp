#include "matching/ChartTable.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/ShowMessageUniversal.h"

void TTessellonTable::Clear() {
  Patches.clear();
  Patches.shrink_to_fit();
  TImage128::Dispose(BlackMap.I);
  TImage128::Dispose(WhiteMap.I);
  Count = 0;
  MapValid = false;
}

void TTessellonTable::SetCount(int32_t n) {
  Count = std::max(n, 0);
  Patches.assign(size_t(Count), TTessellonPatch{});
}

namespace {

TTessellonPatch FromTemplate(const TTessellonTemplatePatch& t) {
  TTessellonPatch p;
  p.LabL = t.LabL, p.LabA = t.LabA, p.LabB = t.LabB;
  p.ExtraWeight = t.ExtraWeight;
  p.Neutral = t.Neutral;
  p.NoData = t.NoData;
  p.X = t.X, p.Y = t.Y;
  p.DotFlag = t.DotFlag;
  return p;
}

bool HasAllLab(const TTessellonPatch& p) { return p.LabL != 0 && p.LabA != 0 && p.LabB != 0; }

void Interpolate(TTessellonPatch& p, const TTessellonPatch& from, const TTessellonPatch& to, double t) {
  p.X = float((1 - t) * from.X + t * to.X);
  p.Y = float((1 - t) * from.Y + t * to.Y);
}

}  // namespace

void TTessellonTable::SetFromTemplate(const TTessellonTemplatePatch* records, int32_t lastIndex, int32_t columns,
                                      int32_t rows) {
  std::vector<TTessellonPatch> copy;
  for (int32_t i = 0; i <= lastIndex; ++i) copy.push_back(FromTemplate(records[i]));
  Clear();
  SetCount(std::max(columns * rows, lastIndex + 1));
  std::copy(copy.begin(), copy.end(), Patches.begin());
  Columns = columns;
  Rows = rows;
  auto at = [&](int32_t r, int32_t c) -> TTessellonPatch& { return Patches[size_t(r) * Columns + c]; };
  // Cards give the centres of a few patches; the ones between follow on a line.
  for (int32_t r = 0; r <= Rows - 2; ++r)
    for (int32_t j = 0; j <= Columns - 2; ++j) {
      if (!(at(r, j).HasPosition() || (r == 0 && j == 0))) continue;
      int32_t k = j + 1;
      while (k < Columns - 1 && !at(r, k).HasPosition() && HasAllLab(at(r, k))) ++k;
      if (at(r, k).HasPosition() && k - 1 >= j + 1)
        for (int32_t l = j + 1; l < k; ++l) Interpolate(at(r, l), at(r, j), at(r, k), double(l - j) / (k - j));
    }
  for (int32_t j = 0; j <= Columns - 2; ++j)
    for (int32_t k = 0; k <= Rows - 2; ++k) {
      if (at(k, j).Y == 0) continue;
      int32_t l = k + 1;
      while (l < Rows - 1 && !at(l, j).HasPosition() && HasAllLab(at(l, j))) ++l;
      if (at(l, j).Y != 0 && l - 1 >= k + 1)
        for (int32_t m = k + 1; m < l; ++m) Interpolate(at(m, j), at(k, j), at(l, j), double(m - k) / (l - k));
    }
}

void TTessellonTable::Transpose() {
  std::vector<TTessellonPatch> moved(Patches.size());
  for (int32_t r = 0; r < Rows; ++r)
    for (int32_t c = 0; c < Columns; ++c) {
      TTessellonPatch p = Patches[size_t(r) * Columns + c];
      std::swap(p.X, p.Y);
      moved[size_t(c) * Rows + r] = p;
    }
  for (size_t i = size_t(Columns) * Rows; i < Patches.size(); ++i) moved[i] = Patches[i];
  Patches = std::move(moved);
  std::swap(Columns, Rows);
}

void TTessellonTable::MirrorRows() {
  for (int32_t r = 0; r < Rows; ++r)
    for (int32_t c = 0; c < Columns / 2; ++c)
      std::swap(Patches[size_t(r) * Columns + c], Patches[size_t(r) * Columns + Columns - 1 - c]);
}

void TTessellonTable::Resize(int32_t n) {
  n = std::max(n, 0);
  Patches.resize(size_t(n));
  Count = n;
  Rows = Columns > 0 ? n / Columns : 0;
}

void TTessellonTable::Assign(const TTessellonTable& other) {
  if (this == &other) return;
  Count = other.Count;
  Patches = other.Patches;
  Columns = other.Columns;
  Rows = other.Rows;
}

void TTessellonTable::ClearPatches() {
  for (auto& p : Patches) {
    p = TTessellonPatch{};
    p.NoData = true;
  }
}

void TTessellonTable::FillCustom() {
  for (int32_t i = 0; i < Count; ++i) {
    TTessellonPatch& p = Patches[size_t(i)];
    // A single cell has no ramp to lie on: it takes the dark end.
    p.LabL = Count > 1 ? float(10 + 89.9 * i / (Count - 1)) : 10.0f;
    p.LabA = -20;
    p.LabB = Columns > 0 ? float(double(i % Columns) / Columns * 80 - 40) : -40.0f;
    p.ExtraWeight = 1;
    p.NoData = false;
  }
}

void TTessellonTable::MarkNeutralByColour() {
  for (auto& p : Patches)
    if (std::fabs(p.LabA) + std::fabs(p.LabB) < 1 && p.LabL > 0) p.Neutral = true;
}

int32_t TTessellonTable::CountNeutral() const {
  return int32_t(std::count_if(Patches.begin(), Patches.end(), [](const TTessellonPatch& p) { return p.Neutral; }));
}

namespace {
void CopyMap(const TImage128& map, TImage128& image) {
  if (!map.Data || !image.Data) return;
  const int64_t n = std::min(map.Size, image.Size);
  for (int64_t i = 0; i < n; ++i) {
    image.Data[i].R = map.Data[i].R;
    image.Data[i].G = map.Data[i].G;
    image.Data[i].B = map.Data[i].B;
  }
}
}  // namespace

void TTessellonTable::CopyBlackMap(TImage128& image) const { CopyMap(BlackMap.I, image); }
void TTessellonTable::CopyWhiteMap(TImage128& image) const { CopyMap(WhiteMap.I, image); }

std::string TessellonCellName(int32_t column, int32_t row) {
  std::string name;
  if (column < 26) {
    name += char('A' + std::max(column, 0));
  } else {
    name += char('A' - 1 + column / 26);
    name += char('A' + column % 26);
  }
  return name + std::to_string(int64_t(row) + 1);
}

std::string TessellonPatchIndexToName(const TTessellonTable& table, int32_t index, bool swatches) {
  if (index < 0) return "-";
  if (swatches || table.Columns <= 0) return std::to_string(index);
  return TessellonCellName(index % table.Columns, index / table.Columns);
}

int32_t CountTrue(const std::vector<bool>& flags) { return int32_t(std::count(flags.begin(), flags.end(), true)); }

void FillBooleans(std::vector<bool>& flags, bool value) { std::fill(flags.begin(), flags.end(), value); }
