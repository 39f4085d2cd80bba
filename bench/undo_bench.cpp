// One undo step of a preset that holds a 65-level external LUT: the preset
// written to a memory stream, added to the history, read back with GoTo and
// loaded into the preset, as the main window does after an edit and on undo.
// Target: under 20 ms for the whole round.

#include <benchmark/benchmark.h>

#include <sstream>

#include "base/Report.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "platform/PlatformMessages.h"

namespace {

void BM_UndoSnapshotWith65LevelExternalLut(benchmark::State& state) {
  ScopedRecordingSink quiet;
  TVantorelPreset preset(nullptr);
  preset.Version = 54;
  preset.ExternalLUT->Lut.SetSize(65);
  preset.ExternalLUT->Lut.SetDefault();
  preset.ExternalLUT->Lut.Name = "65-level look";
  TUndoRedoList history;
  // Fewer snapshots than the program keeps, so that the run stays small in memory.
  history.MaxItems = 20;
  std::stringstream work;
  int64_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream out;
    preset.SavePresetToStream(out, true);
    const std::string snapshot = out.str();
    history.Add(snapshot, "Edit");
    history.GoTo(history.CurrentIndex, work);
    work.seekg(0);
    int32_t version = 0;
    TReport report;
    const bool loaded = preset.LoadPresetFromStream(work, "undo", version, false, report);
    benchmark::DoNotOptimize(loaded);
    bytes = static_cast<int64_t>(snapshot.size());
  }
  state.counters["snapshot_bytes"] = static_cast<double>(bytes);
  state.counters["kept_snapshots"] = history.Count();
}
BENCHMARK(BM_UndoSnapshotWith65LevelExternalLut)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The two halves apart: writing the snapshot, and loading it back.
void BM_SaveSnapshot(benchmark::State& state) {
  ScopedRecordingSink quiet;
  TVantorelPreset preset(nullptr);
  preset.Version = 54;
  preset.ExternalLUT->Lut.SetSize(65);
  preset.ExternalLUT->Lut.SetDefault();
  for (auto _ : state) {
    std::ostringstream out;
    preset.SavePresetToStream(out, true);
    benchmark::DoNotOptimize(out.str().size());
  }
}
BENCHMARK(BM_SaveSnapshot)->Unit(benchmark::kMillisecond);

void BM_LoadSnapshot(benchmark::State& state) {
  ScopedRecordingSink quiet;
  TVantorelPreset preset(nullptr);
  preset.Version = 54;
  preset.ExternalLUT->Lut.SetSize(65);
  preset.ExternalLUT->Lut.SetDefault();
  std::ostringstream out;
  preset.SavePresetToStream(out, true);
  const std::string snapshot = out.str();
  for (auto _ : state) {
    std::istringstream in(snapshot);
    int32_t version = 0;
    TReport report;
    benchmark::DoNotOptimize(preset.LoadPresetFromStream(in, "undo", version, false, report));
  }
}
BENCHMARK(BM_LoadSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace
