#include "matching/ChartTemplates.h"

#include <map>
#include <string>

#include "base/DebugLog.h"
#include "base/ShowMessageUniversal.h"

namespace {

// X-Rite ColorChecker Classic, reference L*a*b* (D50) of the editions before
// November 2014, row by row. Source: colour-science (BSD-3-Clause),
// colour/characterisation/datasets/colour_checkers/chromaticity_coordinates.py,
// DATA_COLORCHECKER24_BEFORE_NOV2014_CIE_LAB (X-Rite 2015, matching the
// GretagMacbeth 2005 data), except two values: blue sky's b*, where that file
// repeats foliage's 21.905 and X-Rite publishes -21.925 (ArgyllCMS: -21.93),
// and dark skin's L*, the card's first value, which this table holds as
// 37.987 (that file: 37.986).
constexpr TTessellonTemplatePatch kColorChecker[24] = {
    {37.987f, 13.555f, 14.059f},          {65.711f, 18.13f, 17.81f},
    {49.927f, -4.88f, -21.925f},          {43.139f, -13.095f, 21.905f},
    {55.112f, 8.844f, -25.399f},          {70.719f, -33.397f, -0.199f},
    {62.661f, 36.067f, 57.096f},          {40.02f, 10.41f, -45.964f},
    {51.124f, 48.239f, 16.248f},          {30.325f, 22.976f, -21.587f},
    {72.532f, -23.709f, 57.255f},         {71.941f, 19.363f, 67.857f},
    {28.778f, 14.179f, -50.297f},         {55.261f, -38.342f, 31.37f},
    {42.101f, 53.378f, 28.19f},           {81.733f, 4.039f, 79.819f},
    {51.935f, 49.986f, -14.574f},         {51.038f, -28.631f, -28.638f},
    {96.539f, -0.425f, 1.186f, 0, true},  {81.257f, -0.638f, -0.335f, 0, true},
    {66.766f, -0.734f, -0.504f, 0, true}, {50.867f, -0.153f, -0.27f, 0, true},
    {35.656f, -0.421f, -1.231f, 0, true}, {20.461f, -0.079f, -0.973f, 5, true},
};

// The same card from the November 2014 edition on. Source: colour-science
// (BSD-3-Clause), same file, DATA_COLORCHECKER24_AFTER_NOV2014_CIE_LAB
// (X-Rite 2015).
constexpr TTessellonTemplatePatch kColorChecker2014[24] = {
    {37.54f, 14.37f, 14.92f},         {64.66f, 19.27f, 17.5f},           {49.32f, -3.82f, -22.54f},
    {43.46f, -12.74f, 22.72f},        {54.94f, 9.61f, -24.79f},          {70.48f, -32.26f, -0.37f},
    {62.73f, 35.83f, 56.5f},          {39.43f, 10.75f, -45.17f},         {50.57f, 48.64f, 16.67f},
    {30.1f, 22.54f, -20.87f},         {71.77f, -24.13f, 58.19f},         {71.51f, 18.24f, 67.37f},
    {28.37f, 15.42f, -49.8f},         {54.38f, -39.72f, 32.27f},         {42.43f, 51.05f, 28.62f},
    {81.8f, 2.67f, 80.41f},           {50.63f, 51.28f, -14.12f},         {49.57f, -29.71f, -28.32f},
    {95.19f, -1.03f, 2.93f, 0, true}, {81.29f, -0.57f, 0.44f, 0, true},  {66.89f, -0.75f, -0.06f, 0, true},
    {50.76f, -0.13f, 0.14f, 0, true}, {35.63f, -0.46f, -0.48f, 0, true}, {20.64f, 0.07f, -0.46f, 5, true},
};

constexpr const char* kNoSource =
    "no reference data with a licence that allows compiling it in has been found for this card yet";
constexpr const char* kArgyllSource =
    "read at run time from the reference file Debian's argyll-ref package installs for the card";

// Cells named letter and number: Letters rows of Numbers cells, row by row.
std::vector<TChartReferenceCell> LetterRows(char firstLetter, char lastLetter, int32_t numbers,
                                            const std::string& neutralLetters) {
  std::vector<TChartReferenceCell> cells;
  for (char letter = firstLetter; letter <= lastLetter; ++letter)
    for (int32_t n = 1; n <= numbers; ++n)
      cells.push_back({std::string(1, letter) + std::to_string(n), neutralLetters.find(letter) != std::string::npos});
  return cells;
}

// The SpyderCheckr's 48 patches as the template lists them: rows A to H of
// six, the two grey columns D and E neutral. Its XYZ values are relative to
// D65.
const TChartReference& SpyderCheckrReference() {
  static const TChartReference reference{"SpyderChecker.cie", TReferenceWhite::D65, nullptr, nullptr,
                                         nullptr,             nullptr,              LetterRows('A', 'H', 6, "DE")};
  return reference;
}

// QPcard 202: five rows A to E of seven.
const TChartReference& QPCardReference() {
  static const TChartReference reference{"QPcard_202.cie", TReferenceWhite::D50, nullptr, nullptr,
                                         nullptr,          nullptr,              LetterRows('A', 'E', 7, "")};
  return reference;
}

// The ColorChecker Passport's photo side on a lattice of eight columns and
// nine rows: one row for each of its series (saturated colours, the two rows
// of white-balance patches, the greys), an empty row for the gap between its
// halves, whose dots the lattice's pattern fill does not cross, then the
// columns A to D of the 24-patch half as rows. Along a row the patches sit in
// the cells nearest their place on the card; the recognition file gives their
// centres.
const TChartReference& PassportReference() {
  static const TChartReference reference = [] {
    TChartReference r{"ColorCheckerPassport.cie", TReferenceWhite::D50, "ColorCheckerPassport.cht", "SAT1", "SAT8",
                      "D1", {}};
    auto series = [&r](const std::string& name, std::vector<int32_t> numberAtCell, bool neutral) {
      for (const int32_t n : numberAtCell)
        r.Cells.push_back({n > 0 ? name + std::to_string(n) : std::string(), neutral && n > 0});
    };
    series("SAT", {1, 2, 3, 4, 5, 6, 7, 8}, false);
    series("WBP", {0, 1, 2, 0, 3, 4, 5, 0}, false);
    series("WBL", {0, 1, 2, 0, 3, 4, 5, 0}, false);
    series("NEU", {1, 2, 3, 4, 5, 6, 7, 8}, true);
    for (int32_t c = 0; c < 8; ++c) r.Cells.push_back({std::string(), false, 1});
    for (const char* column : {"A", "B", "C"}) series(column, {0, 1, 2, 3, 4, 5, 6, 0}, false);
    series("D", {0, 1, 2, 3, 4, 5, 6, 0}, true);
    return r;
  }();
  return reference;
}

// The lattice cell of a named patch, or false.
bool CellOf(const TChartReference& reference, int32_t columns, const char* name, int32_t& column, int32_t& row) {
  for (size_t i = 0; i < reference.Cells.size(); ++i)
    if (name && reference.Cells[i].Name == name) {
      column = int32_t(i) % columns, row = int32_t(i) / columns;
      return true;
    }
  return false;
}

// Patch centres on the card as fractions of the lattice: the first cell at
// (0, 0), the last column at X 1 and the last row at Y 1, measured along the
// card's first row and across it.
bool PlacePatches(const TChartReference& reference, int32_t columns, int32_t rows,
                  const std::map<std::string, TChartBoxCentre>& centres, std::vector<TTessellonTemplatePatch>& records,
                  std::string& error) {
  int32_t c0, r0, c1, r1, c2, r2;
  const auto o = centres.find(NormalizedPatchName(reference.FrameOrigin ? reference.FrameOrigin : ""));
  const auto p = centres.find(NormalizedPatchName(reference.FrameAlongRow ? reference.FrameAlongRow : ""));
  const auto q = centres.find(NormalizedPatchName(reference.FrameLastRow ? reference.FrameLastRow : ""));
  if (!CellOf(reference, columns, reference.FrameOrigin, c0, r0) ||
      !CellOf(reference, columns, reference.FrameAlongRow, c1, r1) ||
      !CellOf(reference, columns, reference.FrameLastRow, c2, r2) || c0 != 0 || r0 != 0 || r1 != 0 || c1 <= 0 ||
      r2 != rows - 1 || o == centres.end() || p == centres.end() || q == centres.end()) {
    error = std::string(reference.BoxFile) + ": the patches that span the card are missing";
    return false;
  }
  const double ux = p->second.X - o->second.X, uy = p->second.Y - o->second.Y;
  const double uu = ux * ux + uy * uy;
  const double qx = q->second.X - o->second.X, qy = q->second.Y - o->second.Y;
  const double along = (qx * ux + qy * uy) / (uu > 0 ? uu : 1);
  const double vx = qx - along * ux, vy = qy - along * uy;
  const double vv = vx * vx + vy * vy;
  if (uu < 1e-9 || vv < 1e-9) {
    error = std::string(reference.BoxFile) + ": the patches that span the card lie on one line";
    return false;
  }
  const double uScale = double(c1) / (columns - 1), vScale = 1.0;
  for (size_t i = 0; i < reference.Cells.size(); ++i) {
    if (reference.Cells[i].Name.empty()) continue;
    const auto at = centres.find(NormalizedPatchName(reference.Cells[i].Name));
    if (at == centres.end()) continue;
    const double dx = at->second.X - o->second.X, dy = at->second.Y - o->second.Y;
    records[i].X = float((dx * ux + dy * uy) / uu * uScale);
    records[i].Y = float((dx * vx + dy * vy) / vv * vScale);
  }
  return true;
}

}  // namespace

bool ReadChartReferenceRecords(const TChartTemplate& card, std::vector<TTessellonTemplatePatch>& records,
                               std::string& error) {
  if (!card.Reference) {
    error = std::string(card.Name) + ": no reference file";
    return false;
  }
  const TChartReference& reference = *card.Reference;
  const std::filesystem::path file = ChartReferenceFolder() / reference.File;
  std::vector<TChartReferenceSample> samples;
  if (!ReadChartReferenceFile(file, reference.White, samples, error)) return false;
  std::map<std::string, const TChartReferenceSample*> byName;
  for (const TChartReferenceSample& s : samples) byName[NormalizedPatchName(s.Name)] = &s;
  std::vector<TTessellonTemplatePatch> read;
  for (const TChartReferenceCell& cell : reference.Cells) {
    TTessellonTemplatePatch p{0, 0, 0};
    p.DotFlag = cell.DotFlag;
    if (cell.Name.empty()) {
      p.NoData = true;
    } else {
      const auto at = byName.find(NormalizedPatchName(cell.Name));
      if (at == byName.end()) {
        error = file.string() + ": no values for the patch " + cell.Name;
        return false;
      }
      p.LabL = at->second->L, p.LabA = at->second->A, p.LabB = at->second->B;
      p.Neutral = cell.Neutral;
    }
    read.push_back(p);
  }
  if (reference.BoxFile) {
    std::map<std::string, TChartBoxCentre> centres;
    if (!ReadChartBoxCentres(ChartReferenceFolder() / reference.BoxFile, centres, error) ||
        !PlacePatches(reference, card.Columns, card.Rows, centres, read, error))
      return false;
  }
  records = std::move(read);
  return true;
}

const std::vector<TChartTemplate>& ChartTemplates() {
  using S = TChartLayoutStep;
  static const std::vector<TChartTemplate> templates = {
      {"X-Rite ColorChecker", kColorChecker, 6, 4, {}, "colour-science, BSD-3-Clause"},
      {"X-Rite ColorChecker (Nov 2014+)", kColorChecker2014, 6, 4, {}, "colour-science, BSD-3-Clause"},
      {"X-Rite Passport Photo (50)", {}, 8, 9, {}, kArgyllSource, &PassportReference()},
      {"X-Rite Digital SG", {}, 14, 10, {}, kNoSource},
      {"X-Rite Video", {}, 7, 8, {S::Transpose}, kNoSource},
      {"X-Rite Passport Video", {}, 6, 7, {}, kNoSource},
      {"DSC Labs OneShot", {}, 4, 4, {}, kNoSource},
      {"DSC Labs CGH", {}, 11, 5, {}, kNoSource},
      {"DSC Labs ChromaDuMonde 24", {}, 15, 7, {}, kNoSource},
      {"DSC Labs ChromaDuMonde 28", {}, 15, 7, {}, kNoSource},
      {"DataColor SpyderCheckr 24",
       {},
       6,
       8,
       {S::Transpose, S::MirrorRows, S::Transpose, S::ResizeTo24},
       kArgyllSource,
       &SpyderCheckrReference()},
      {"DataColor SpyderCheckr", {}, 6, 8, {S::Transpose}, kArgyllSource, &SpyderCheckrReference()},
      {"QPCard202/203", {}, 7, 5, {}, kArgyllSource, &QPCardReference()},
      {"IT8.7", {}, 13, 24, {S::Transpose}, kNoSource},
      {"IT8.7 with Checkerboard", {}, 18, 26, {S::Transpose}, kNoSource},
  };
  return templates;
}

void ApplyChartTemplate(TTessellonTable& table, std::span<const TTessellonTemplatePatch> records, int32_t columns,
                        int32_t rows, const std::vector<TChartLayoutStep>& steps) {
  table.SetFromTemplate(records.data(), int32_t(records.size()) - 1, columns, rows);
  for (const TChartLayoutStep step : steps) switch (step) {
      case TChartLayoutStep::Transpose:
        table.Transpose();
        break;
      case TChartLayoutStep::MirrorRows:
        table.MirrorRows();
        break;
      case TChartLayoutStep::ResizeTo24:
        table.Resize(24);
        break;
    }
}

bool SetChartFromTemplate(TTessellonTable& table, int32_t index, std::filesystem::path* source) {
  if (source) source->clear();
  const auto& templates = ChartTemplates();
  if (index < 0 || index >= int32_t(templates.size())) return false;
  const TChartTemplate& t = templates[size_t(index)];
  const std::string refused = std::string("Error in SetFromTemplate: no reference values for ") + t.Name;
  if (!t.Records.empty()) {
    ApplyChartTemplate(table, t.Records, t.Columns, t.Rows, t.Steps);
    return true;
  }
  if (!t.Reference) {
    ShowMessageProc(refused);
    return false;
  }
  std::vector<TTessellonTemplatePatch> records;
  std::string error;
  if (!ReadChartReferenceRecords(t, records, error)) {
    ShowMessageProc(refused + "\n" + error);
    return false;
  }
  ApplyChartTemplate(table, records, t.Columns, t.Rows, t.Steps);
  const std::filesystem::path file = ChartReferenceFolder() / t.Reference->File;
  if (DebugMode) DebugLogAdd(std::string("Chart ") + t.Name + ": reference values read from " + file.string());
  if (source) *source = file;
  return true;
}
