#pragma once
// The built-in chart templates, in the order of the chart type selector, and
// the layout steps that turn a template into the table's lattice.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "matching/ChartReferenceFiles.h"
#include "matching/ChartTable.h"

enum class TChartLayoutStep { Transpose, MirrorRows, ResizeTo24 };

// One record of a card whose values are read at run time: the reference
// file's name of the patch in that cell (empty: the cell holds no patch).
struct TChartReferenceCell {
  std::string Name;
  bool Neutral = false;
  uint32_t DotFlag = 0;
};

// Where a card's values come from when they are not compiled in.
struct TChartReference {
  const char* File;       // the reference file, in ChartReferenceFolder()
  TReferenceWhite White;  // of its XYZ columns, when it has no L*a*b*
  // The recognition file whose box centres become the patch positions (none:
  // no positions), and the three patches that span the card: the one of the
  // first cell, one further along the first row and one in the last row.
  const char* BoxFile = nullptr;
  const char* FrameOrigin = nullptr;
  const char* FrameAlongRow = nullptr;
  const char* FrameLastRow = nullptr;
  // The template's records in order, Columns x Rows of them.
  std::vector<TChartReferenceCell> Cells;
};

struct TChartTemplate {
  const char* Name;                                  // the selector's text
  std::span<const TTessellonTemplatePatch> Records;  // empty: no reference data compiled in
  int32_t Columns, Rows;                             // as the records are listed
  std::vector<TChartLayoutStep> Steps;
  const char* Source;  // where the values come from, or why there are none
  // Set for a card whose values are read from a reference file at run time.
  const TChartReference* Reference = nullptr;
};

constexpr int32_t kChartTemplateCount = 15;

// The selector's entries 0 .. kChartTemplateCount - 1.
const std::vector<TChartTemplate>& ChartTemplates();

// SetFromTemplate with the records, then the layout steps.
void ApplyChartTemplate(TTessellonTable& table, std::span<const TTessellonTemplatePatch> records, int32_t columns,
                        int32_t rows, const std::vector<TChartLayoutStep>& steps);
// The records of a card read at run time, from its reference file (and
// positions from its recognition file): false with Error naming the file and
// line when the file is missing or does not hold every patch of the card.
bool ReadChartReferenceRecords(const TChartTemplate& card, std::vector<TTessellonTemplatePatch>& records,
                               std::string& error);

// Sets the table from the selector's entry Index. A card without compiled
// reference data takes its values from its reference file; a card without
// either, or whose file cannot be used, is refused with a report and leaves
// the table as it was. Source, when given, receives the file the values were
// read from (empty for compiled values).
bool SetChartFromTemplate(TTessellonTable& table, int32_t index, std::filesystem::path* source = nullptr);
