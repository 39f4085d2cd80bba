// One knob step as the GUI thread pays for it: a value of the preset
// changes and the document hands the calculator its input for the next
// calculation (PostCalculationInput), with no calculation. For the default
// preset and with a 33- and a 65-level external LUT loaded; target under
// 0.5 ms each (median of the repetitions, CPU time of the GUI thread).
// The document runs without a window, on a view that answers at once.

#include <benchmark/benchmark.h>

#include "BenchDocumentView.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"

namespace {

// range(0): the external LUT's levels, 0 for none (the default preset).
void BM_KnobStepHandOff(benchmark::State& state) {
  vantorel::bench::TBenchDocument document;
  TVantorelDocument& doc = document.Doc;
  const int32_t levels = static_cast<int32_t>(state.range(0));
  if (levels > 0) {
    T3DLut& ext = doc.Preset->ExternalLUT->Lut;
    ext.SetSize(levels);
    ext.SetDefault();
    for (int32_t i = 0; i < ext.NodeCount; ++i) ext.G[i] = 0.9f * ext.G[i] + 0.05f;
    doc.Preset->ExternalLUT->ExtLUTSwitch->SetBoolean(true);
  }
  // The hand-off before the first step, as after the last edit.
  doc.PostCalculationInput();
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    doc.Preset->ModelSaturation->Saturation->SetValue(flip ? 0.6f : 0.55f);
    doc.PostCalculationInput();
  }
}
BENCHMARK(BM_KnobStepHandOff)
    ->ArgName("ext_levels")
    ->Arg(0)
    ->Arg(33)
    ->Arg(65)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
