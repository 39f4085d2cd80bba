// Whole-LUT operations of the adjustment pipeline on one core: the basic
// adjustments unit and the colour-model conversion that nearly every unit
// runs on its input. A chain of about 18 units has to compile a 33-level
// LUT in well under 100 ms, so each stays under 15 ms there.

#include <benchmark/benchmark.h>

#include "colour/LibColorModels.h"
#include "lut/LUTColorOperations.h"
#include "pipeline/units/LUTProcessing_Basic.h"

namespace {

void BM_BasicAdjustmentsProcess(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TBasicAdjustments unit(nullptr, nullptr);
  unit.Exposure->SetValue(0.6f);
  unit.Temperature->SetValue(0.4f);
  unit.Tint->SetValue(0.55f);
  unit.Blacks->SetValue(0.3f);
  unit.DynamicRange->SetValue(0.7f);
  T3DLut in, out;
  in.SetSize(n);
  in.SetDefault();
  out.SetSize(n);
  TColorModelPreferences prefs;
  prefs.Init();
  for (auto _ : state) {
    unit.Process(&in, &out, &prefs);
    benchmark::DoNotOptimize(out.R[0]);
  }
  state.SetItemsProcessed(state.iterations() * in.NodeCount);
}
BENCHMARK(BM_BasicAdjustmentsProcess)->Arg(33)->Arg(65)->Unit(benchmark::kMillisecond);

// To the working model and back, per model id (with contrast, the dearer path).
void BM_ColorModelConversionRoundTrip(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  SelectColorModel(static_cast<uint8_t>(state.range(1)));
  T3DLut in, model, back;
  in.SetSize(n);
  in.SetDefault();
  model.SetSize(n);
  back.SetSize(n);
  TColorModelPreferences prefs;
  prefs.Init();
  prefs.Param = 0.2f;
  for (auto _ : state) {
    ProcessColorModelConversion(&in, &model, lcsCustom, &prefs);
    ProcessColorModelConversion(&model, &back, lcsProfileRGB, &prefs);
    benchmark::DoNotOptimize(back.R[0]);
  }
  state.SetItemsProcessed(state.iterations() * in.NodeCount * 2);
  SelectColorModel(DefaultColorModelId);
}
BENCHMARK(BM_ColorModelConversionRoundTrip)
    ->ArgsProduct({{33, 65}, benchmark::CreateDenseRange(0, ColorModelCount - 1, 1)})
    ->Unit(benchmark::kMillisecond);

}  // namespace
