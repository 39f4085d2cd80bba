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
#include <ctime>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "BenchMainForm.h"
#include "app/view/ImageViewFeed.h"
#include "app/document/DocumentLut.h"
#include "EveryUnitActive.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_RGBContrast.h"
#include "app/pages/TransformPage.h"
#include "controls/Knob.h"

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
  vantorel::bench::TBenchMainForm Window;
  TVantorelMainForm& Form = *Window;
  TVantorelDocument& Doc = Form.Doc;

  // Levels of the LUT; a W x H work image; Workers image workers; UltraHd:
  // the window maximised on a 3840 x 2160 screen at scale 2, its view as
  // many device pixels as the window leaves the picture there.
  explicit TRoad(int32_t levels, int32_t W = 1920, int32_t H = 1080, int workers = 8, bool ultraHd = false)
      : Window("road_bench", workers, 1920, 1080, ultraHd) {
    Doc.SetLUTSize(levels);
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
    Parts(Form).ViewFeed()->SourceImageChanged();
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

// The calling thread's CPU time in milliseconds: on a loaded machine a
// thread waits for a core as well, and its wall time says how long, its CPU
// time how much work it did.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The GUI thread's longest stall: one knob handler or one batch of the calls
// the threads hand it, in wall time and in the thread's CPU time.
struct TStall {
  double Wall = 0, Cpu = 0;
  template <class Fn>
  void Time(Fn fn) {
    const auto t = Clock::now();
    const double c = ThreadCpuMs();
    fn();
    Wall = std::max(Wall, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    Cpu = std::max(Cpu, ThreadCpuMs() - c);
  }
  void Report(benchmark::State& state) const {
    state.counters["gui_stall_ms"] = Wall;
    state.counters["gui_stall_cpu_ms"] = Cpu;
  }
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - (p > 0 ? 1 : 0))];
}

// A knob step as the user makes it: the contrast knob on the Transform page
// moves (its row hands the edit to the document), while the calculation of
// the step before it still runs; timed from the step until the renderer has
// painted a frame computed from it. range(0): levels; range(1): work image
// megapixels (2: 1920 x 1080, 24: 6000 x 4000); range(2): image workers (1
// beside 8, in the same run); range(3): the screen's scale (1: the view is
// 1920 x 1080; 2: the window maximised on a 3840 x 2160 screen, the view in
// its device pixels, counters view_w and view_h). Counters: p50 and p95 in
// milliseconds, and the GUI thread's longest stall (the knob's own
// handler, or one batch of the calls the threads hand it) over the run, in
// wall time and in the thread's CPU time.
// Goals at 8 workers: p95 under 25 ms at 33 levels and under 40 ms at 65;
// the longest stall under 50 ms at 65 levels.
void BM_KnobStepToPaintedFrame(benchmark::State& state) {
  const int32_t levels = static_cast<int32_t>(state.range(0));
  const bool large = state.range(1) >= 24;
  TRoad road(levels, large ? 6000 : 1920, large ? 4000 : 1080, static_cast<int>(state.range(2)),
             state.range(3) == vantorel::bench::UltraHdScale);
  TVantorelDocument& doc = road.Doc;
  state.counters["view_w"] = doc.ProcessingImage().GetWidth();
  state.counters["view_h"] = doc.ProcessingImage().GetHeight();
  TLUTCalculator& calc = *doc.LutCalculator;
  TLutRenderer& renderer = *doc.LutRenderer;
  TKnob& knob = *Parts(road.Form).Navigation()->Transform->TransformContrastKnob;
  std::vector<double> frames;
  TStall stall;
  // Runs the GUI thread's handed-over calls until Done, timing each batch.
  const auto serve = [&](const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!done() && Clock::now() < deadline) {
      stall.Time([] { RunPendingGuiCalls(); });
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stall.Time([] { RunPendingGuiCalls(); });
  };
  const auto step = [&](int delta) { stall.Time([&] { knob.SetValue(knob.Value() + delta); }); };
  int direction = 1;
  for (auto _ : state) {
    if (std::abs(knob.Value() + 3 * direction) > 60) direction = -direction;
    // The step before: its calculation is under way when the timed one comes.
    step(direction);
    serve([&] { return calc.Busy() || calc.Settled(); });
    const auto start = Clock::now();
    step(2 * direction);
    // Every calculation asked for so far (the last one sees the step), then
    // every pass asked for: the last calculation asked for one after it
    // published its LUT, and the pass's repaint is served.
    serve([&] { return calc.Settled(); });
    serve([&] { return renderer.Settled(); });
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    frames.push_back(took.count() * 1000);
  }
  state.counters["p50_ms"] = Percentile(frames, 0.5);
  state.counters["p95_ms"] = Percentile(frames, 0.95);
  stall.Report(state);
}
BENCHMARK(BM_KnobStepToPaintedFrame)
    ->ArgNames({"levels", "MP", "workers", "scale"})
    ->ArgsProduct({{33, 65}, {2, 24}, {8, 1}, {1, vantorel::bench::UltraHdScale}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(100);

// A drag: 100 knob steps 16 ms apart (a 60 Hz pointer) at 65 levels, each
// coming while calculations are under way. Counters: the GUI thread's
// longest stall (one knob handler, or one batch of handed-over calls), in
// wall time and in its CPU time; goal under 50 ms. range(0): image workers.
void BM_DragStall(benchmark::State& state) {
  TRoad road(65, 1920, 1080, static_cast<int>(state.range(0)));
  TKnob& knob = *Parts(road.Form).Navigation()->Transform->TransformContrastKnob;
  TStall stall;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      const auto t = Clock::now();
      stall.Time([&] { knob.SetValue(knob.Value() + (i % 40 < 20 ? 1 : -1)); });
      while (Clock::now() < t + std::chrono::milliseconds(16)) {
        stall.Time([] { RunPendingGuiCalls(); });
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    }
    SettleForm(road.Form);
  }
  stall.Report(state);
}
BENCHMARK(BM_DragStall)->ArgName("workers")->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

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
