#include "matching/ChartTemplates.h"

#include "base/ShowMessageUniversal.h"

namespace {

// X-Rite ColorChecker Classic, reference L*a*b* (D50) of the editions before
// November 2014, row by row. Source: colour-science (BSD-3-Clause),
// colour/characterisation/datasets/colour_checkers/chromaticity_coordinates.py,
// DATA_COLORCHECKER24_BEFORE_NOV2014_CIE_LAB (X-Rite 2015, matching the
// GretagMacbeth 2005 data), except blue sky's b*: that file repeats
// foliage's 21.905 there; X-Rite publishes -21.925 (ArgyllCMS: -21.93).
constexpr TTessellonTemplatePatch kColorChecker[24] = {
    {37.986f, 13.555f, 14.059f},          {65.711f, 18.13f, 17.81f},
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

}  // namespace

const std::vector<TChartTemplate>& ChartTemplates() {
  using S = TChartLayoutStep;
  static const std::vector<TChartTemplate> templates = {
      {"X-Rite ColorChecker", kColorChecker, 6, 4, {}, "colour-science, BSD-3-Clause"},
      {"X-Rite ColorChecker (Nov 2014+)", kColorChecker2014, 6, 4, {}, "colour-science, BSD-3-Clause"},
      {"X-Rite Passport Photo (50)", {}, 8, 9, {}, kNoSource},
      {"X-Rite Digital SG", {}, 14, 10, {}, kNoSource},
      {"X-Rite Video", {}, 7, 8, {S::Transpose}, kNoSource},
      {"X-Rite Passport Video", {}, 6, 7, {}, kNoSource},
      {"DSC Labs OneShot", {}, 4, 4, {}, kNoSource},
      {"DSC Labs CGH", {}, 11, 5, {}, kNoSource},
      {"DSC Labs ChromaDuMonde 24", {}, 15, 7, {}, kNoSource},
      {"DSC Labs ChromaDuMonde 28", {}, 15, 7, {}, kNoSource},
      {"DataColor SpyderCheckr 24", {}, 6, 8, {S::Transpose, S::MirrorRows, S::Transpose, S::ResizeTo24}, kNoSource},
      {"DataColor SpyderCheckr", {}, 6, 8, {S::Transpose}, kNoSource},
      {"QPCard202/203", {}, 7, 5, {}, kNoSource},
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

bool SetChartFromTemplate(TTessellonTable& table, int32_t index) {
  const auto& templates = ChartTemplates();
  if (index < 0 || index >= int32_t(templates.size())) return false;
  const TChartTemplate& t = templates[size_t(index)];
  if (t.Records.empty()) {
    ShowMessageProc(std::string("Error in SetFromTemplate: no reference values for ") + t.Name);
    return false;
  }
  ApplyChartTemplate(table, t.Records, t.Columns, t.Rows, t.Steps);
  return true;
}
