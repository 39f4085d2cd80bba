#pragma once
// What the processing-unit benchmarks share: timing one unit's operation on
// an identity LUT of state.range(0) levels with state.range(1) workers, and
// the sizes and worker counts they run at.

#include <benchmark/benchmark.h>

#include <functional>

#include "base/ImageRowWorkers.h"
#include "lut/LUTColorOperations.h"
#include "pipeline/units/LUTProcessingUnit.h"

namespace vantorel::bench {

// Times unit.Process (or Process2i) on an identity expressed in InputSpace
// (the chain hands a unit its input in the unit's colour model), with
// BeforeEach (when given) run before every call.
inline void RunUnit(benchmark::State& state, TLUTProcessingUnit& unit, TLutColorSpace InputSpace = lcsProfileRGB,
                    const std::function<void()>& BeforeEach = {}) {
  const int n = static_cast<int>(state.range(0));
  vantorel::detail::SetImageFilterThreads(static_cast<int>(state.range(1)));
  TColorModelPreferences prefs;
  prefs.Init();
  T3DLut in, out;
  in.SetSize(n);
  in.SetDefault();
  if (InputSpace != lcsProfileRGB) ProcessColorModelConversion(&in, &in, InputSpace, &prefs);
  in.GainR = in.GainG = in.GainB = 0.9f;
  out.SetSize(n);
  for (auto _ : state) {
    if (BeforeEach) BeforeEach();
    if (unit.ProcessingKind == pkProcess2i)
      unit.Process2i(&in, nullptr, nullptr, &out, &prefs);
    else
      unit.Process(&in, &out, &prefs);
    benchmark::DoNotOptimize(out.R[0]);
  }
  state.SetItemsProcessed(state.iterations() * in.NodeCount);
  vantorel::detail::SetImageFilterThreads(0);
}

// 33 and 65 levels, on 1 and 8 workers.
inline void SizesAndWorkers(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{33, 65}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace vantorel::bench
