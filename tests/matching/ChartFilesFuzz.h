#pragma once
// One input through the chart file reader, with the reader's invariants:
// after a load every reference value is finite and the lattice holds every
// patch; after a refusal the table is exactly what it was. Shared by the
// libFuzzer target (fuzz/ChartFiles_fuzz.cpp) and the test that replays its
// corpus.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "matching/ChartFiles.h"
#include "matching/ChartTable.h"
#include "matching/ChartTemplates.h"

namespace vantorel::test {

inline void ChartFuzzCheck(bool ok) {
  if (!ok) std::abort();
}

inline int ChartFilesFuzzOne(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TTessellonTable table;
  SetChartFromTemplate(table, 0);
  const std::string before = TessellonFileText(table, "");
  std::string error;
  if (ParseTessellonText(bytes, table, error)) {
    ChartFuzzCheck(table.Columns >= 1 && table.Rows >= 1);
    ChartFuzzCheck(int64_t(table.Columns) * table.Rows == table.Count);
    ChartFuzzCheck(table.Patches.size() == size_t(table.Count));
    for (const TTessellonPatch& p : table.Patches) {
      ChartFuzzCheck(std::isfinite(p.LabL) && std::isfinite(p.LabA) && std::isfinite(p.LabB));
      ChartFuzzCheck(p.Name.size() <= 7);
    }
    // What was read can be written and read again.
    TTessellonTable again;
    ChartFuzzCheck(ParseTessellonText(TessellonFileText(table, ""), again, error));
    ChartFuzzCheck(again.Count == table.Count);
  } else {
    ChartFuzzCheck(!error.empty());
    ChartFuzzCheck(TessellonFileText(table, "") == before);
  }
  return 0;
}

}  // namespace vantorel::test
