// The ICC and DCP writers on a grade of 33 and 65 levels, on one worker
// thread and on eight: wall time of one profile, with the CPU time of all
// the process's threads beside it (what the split costs).
#include <benchmark/benchmark.h>

#include <string>

#include "ProfileExportCases.h"
#include "base/ImageRowWorkers.h"
#include "lut/formats/DcpLut.h"
#include "lut/formats/IccLut.h"

namespace {

using profile_export::MakeGrade;

// Sets the workers for one benchmark and puts the default back after it.
class TThreads {
public:
  explicit TThreads(int64_t count) { vantorel::detail::SetImageFilterThreads(static_cast<int>(count)); }
  ~TThreads() { vantorel::detail::SetImageFilterThreads(0); }
};

void BM_Icc(benchmark::State& state, TIccLutClass type) {
  T3DLut lut;
  MakeGrade(lut, static_cast<int>(state.range(0)));
  const TThreads threads(state.range(1));
  TIccLutWriteOptions options;
  options.Class = type;
  std::string bytes;
  for (auto _ : state)
    if (!SaveToICCProfile(lut, options, bytes)) state.SkipWithError("export failed");
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_Dcp(benchmark::State& state) {
  TDNGCameraProfile base;
  if (!profile_export::LoadNikonBase(base)) {
    state.SkipWithError("fixture not present");
    return;
  }
  T3DLut lut;
  MakeGrade(lut, static_cast<int>(state.range(0)));
  const TThreads threads(state.range(1));
  TDcpLutWriteOptions options;
  std::string bytes;
  double greyCast = 0;
  for (auto _ : state)
    if (!SaveToDCP(lut, base, options, bytes, greyCast)) state.SkipWithError("export failed");
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"levels", "threads"})
      ->Args({33, 1})
      ->Args({33, 8})
      ->Args({65, 1})
      ->Args({65, 8})
      ->MeasureProcessCPUTime()
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Icc, abstract, TIccLutClass::Abstract)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Icc, display, TIccLutClass::Display)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Icc, printer, TIccLutClass::Printer)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Icc, input, TIccLutClass::Input)->Apply(Sizes);
BENCHMARK(BM_Dcp)->Apply(Sizes);

}  // namespace
