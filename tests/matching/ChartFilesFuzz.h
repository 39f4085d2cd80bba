#pragma once
// One input through the chart file reader, with the reader's invariants:
// after a load every reference value is finite and the lattice holds every
// patch; after a refusal the table is exactly what it was. The same bytes go
// through the readers of the cards' reference files and recognition files:
// what they take is finite and in range, what they refuse leaves their output
// alone. Shared by the
// libFuzzer target (fuzz/ChartFiles_fuzz.cpp) and the test that replays its
// corpus.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "matching/ChartFiles.h"
#include "matching/ChartReferenceFiles.h"
#include "matching/ChartTable.h"
#include "matching/ChartTemplates.h"

namespace vantorel::test {

inline void ChartFuzzCheck(bool ok) {
  if (!ok) std::abort();
}

inline void ChartReferenceFuzzOne(const std::string& bytes) {
  for (const TReferenceWhite white : {TReferenceWhite::D50, TReferenceWhite::D65}) {
    std::vector<TChartReferenceSample> samples(1, TChartReferenceSample{"kept", 1, 2, 3});
    std::string error;
    if (ParseChartReferenceText(bytes, "fuzz.cie", white, samples, error)) {
      ChartFuzzCheck(!samples.empty());
      for (const TChartReferenceSample& s : samples) {
        ChartFuzzCheck(std::isfinite(s.L) && std::isfinite(s.A) && std::isfinite(s.B));
        ChartFuzzCheck(s.L > 0 && s.L <= 101 && std::fabs(s.A) <= 200 && std::fabs(s.B) <= 200);
        ChartFuzzCheck(!s.Name.empty());
      }
    } else {
      ChartFuzzCheck(!error.empty() && samples.size() == 1 && samples[0].Name == "kept");
    }
  }
  std::map<std::string, TChartBoxCentre> centres{{"KEPT", {1, 2}}};
  std::string error;
  if (ParseChartBoxCentres(bytes, "fuzz.cht", centres, error)) {
    ChartFuzzCheck(!centres.empty());
    for (const auto& [name, c] : centres) ChartFuzzCheck(!name.empty() && std::isfinite(c.X) && std::isfinite(c.Y));
  } else {
    ChartFuzzCheck(!error.empty() && centres.size() == 1 && centres.count("KEPT") == 1);
  }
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
  ChartReferenceFuzzOne(bytes);
  return 0;
}

}  // namespace vantorel::test
