#pragma once
// The built-in chart templates, in the order of the chart type selector, and
// the layout steps that turn a template into the table's lattice.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "matching/ChartTable.h"

enum class TChartLayoutStep { Transpose, MirrorRows, ResizeTo24 };

struct TChartTemplate {
  const char* Name;                                  // the selector's text
  std::span<const TTessellonTemplatePatch> Records;  // empty: no reference data compiled in
  int32_t Columns, Rows;                             // as the records are listed
  std::vector<TChartLayoutStep> Steps;
  const char* Source;  // where the values come from, or why there are none
};

constexpr int32_t kChartTemplateCount = 15;

// The selector's entries 0 .. kChartTemplateCount - 1.
const std::vector<TChartTemplate>& ChartTemplates();

// SetFromTemplate with the records, then the layout steps.
void ApplyChartTemplate(TTessellonTable& table, std::span<const TTessellonTemplatePatch> records, int32_t columns,
                        int32_t rows, const std::vector<TChartLayoutStep>& steps);
// Sets the table from the selector's entry Index. A card without compiled
// reference data is refused with a report and leaves the table as it was.
bool SetChartFromTemplate(TTessellonTable& table, int32_t index);
