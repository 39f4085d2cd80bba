// The recomputation road of the main window (offscreen), at 33 levels on
// 8 workers, with a preset in which every unit changes colours:
// - a render pass of a 1920 x 1080 16-bit view (LUT applied in stripes,
//   monitor transform, the viewer's bitmap painted); target under 20 ms.
//   bench/road_vs_ffmpeg.sh prints it as a ratio to ffmpeg's lut3d filter
//   on the same frame and LUT;
// - an edit to its painted frame: a value changes, the calculator thread
//   recomputes, the renderer paints; target under 40 ms at p95;
// - CalcLut with every stage stale (a new image, a load) against only
//   stage 4 onward stale (a curve edit): the second at least three times
//   faster;
// - CompileLut at 64 levels (an export); target under 350 ms;
// - the hand-over of the preset to the calculator with a 65-level external
//   LUT in it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "BenchMainForm.h"
#include "app/view/ImageViewFeed.h"
#include "app/document/DocumentLut.h"
#include "EveryUnitActive.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_RGBContrast.h"

namespace {

using Clock = std::chrono::steady_clock;
using vantorel::bench::SettleForm;

double P95(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(std::ceil(0.95 * v.size())) - 1];
}

// The window with its image panel at 1920 x 1080 (the size of the view the
// renderer processes), a 1920 x 1080 16-bit work image of smooth colour
// fields and the every-unit grade, settled.
struct TRoad {
  vantorel::bench::TBenchMainForm Window{"road_bench", 8, 1920, 1080};
  TVantorelMainForm& Form = *Window;
  TVantorelDocument& Doc = Form.Doc;

  explicit TRoad(int32_t levels) {
    Doc.SetLUTSize(levels);
    constexpr int32_t W = 1920, H = 1080;
    TImageVBPP::Dispose(&Doc.SourceImage);
    Doc.SourceImage.Realloc(W, H, true);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const double u = double(x) / W, v = double(y) / H;
        TRGBAPixel64& p = Doc.SourceImage.Image64.Data[int64_t(y) * W + x];
        p.R = uint16_t(65535 * (0.5 + 0.45 * std::sin(7 * u + 3 * v)));
        p.G = uint16_t(65535 * (0.5 + 0.45 * std::cos(5 * v - 2 * u)));
        p.B = uint16_t(65535 * v * (0.2 + 0.8 * u));
        p.A = 65535;
      }
    Form.ImageFeed->SourceImageChanged();
    vantorel::bench::EveryUnitActive(*Doc.Preset);
    Doc.InvalidateLutStages(0);
    Doc.UpdateImage(true, true);
    SettleForm(Form);
  }
};

void BM_RenderPass16BitFullHd(benchmark::State& state) {
  TRoad road(33);
  TLutRenderer& renderer = *road.Doc.LutRenderer;
  state.counters["width"] = road.Doc.ProcessingImage().GetWidth();
  state.counters["height"] = road.Doc.ProcessingImage().GetHeight();
  for (auto _ : state) {
    const uint64_t before = renderer.Passes();
    road.Doc.ProcessImageStart();
    RunGuiCallsUntil([&] { return renderer.Passes() > before && renderer.Idle(); },
                     Clock::now() + std::chrono::seconds(30));
  }
}
BENCHMARK(BM_RenderPass16BitFullHd)->Unit(benchmark::kMillisecond)->UseRealTime();

// One edit as a slider does it: the value, the stale stages, an
// asynchronous UpdateImage; timed until the renderer has painted the frame
// computed from it.
void BM_EditToPaintedFrame(benchmark::State& state) {
  TRoad road(33);
  TVantorelDocument& doc = road.Doc;
  TLUTCalculator& calc = *doc.LutCalculator;
  TLutRenderer& renderer = *doc.LutRenderer;
  std::vector<double> milliseconds;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    const uint64_t calculations = calc.Calculations();
    const auto start = Clock::now();
    doc.Preset->RGBContrast->Contrast->SetValue(flip ? 0.6f : 0.55f);
    doc.InvalidateLutStages(4);
    doc.UpdateImage(true, false);
    RunGuiCallsUntil([&] { return calc.Calculations() > calculations && calc.Settled(); },
                     Clock::now() + std::chrono::seconds(30));
    const uint64_t passes = renderer.Passes();
    RunGuiCallsUntil([&] { return (renderer.Passes() > passes || !renderer.RequestPending()) && renderer.Idle(); },
                     Clock::now() + std::chrono::seconds(30));
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    milliseconds.push_back(took.count() * 1000);
  }
  state.counters["p95_ms"] = P95(milliseconds);
}
BENCHMARK(BM_EditToPaintedFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

// Stage 0: everything stale; stage 4: a curve edit.
void BM_CalcLut(benchmark::State& state) {
  TRoad road(33);
  road.Doc.LutRenderer->Pause();
  const int32_t stage = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    road.Doc.InvalidateLutStages(stage);
    road.Doc.PostCalculationInput();
    state.ResumeTiming();
    road.Doc.CalcLut();
  }
  road.Doc.LutRenderer->Unpause();
}
BENCHMARK(BM_CalcLut)->ArgName("stale_from")->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_CompileLut64(benchmark::State& state) {
  TRoad road(33);
  for (auto _ : state) benchmark::DoNotOptimize(CompileDocumentLut(road.Form.Doc, 64));
}
BENCHMARK(BM_CompileLut64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HandOverWith65LevelExternalLut(benchmark::State& state) {
  TRoad road(33);
  road.Doc.Preset->ExternalLUT->Lut.SetSize(65);
  road.Doc.Preset->ExternalLUT->Lut.SetDefault();
  for (auto _ : state) road.Doc.PostCalculationInput();
}
BENCHMARK(BM_HandOverWith65LevelExternalLut)->Unit(benchmark::kMillisecond);

}  // namespace
