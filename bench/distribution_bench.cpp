// The overlays behind the editor boxes on a 1920 x 1080 processing image:
// the A/B, C/L and 2D-curve plots recomputed, the two curve-histogram
// updates, and a re-stretch of a cached plot, each beside the pass they all
// start with (the stage LUT applied and the colours converted into the
// working model) on the same image in the same run.
// Targets: each recompute under 25 ms on 8 threads and at most 1.3 times
// that pass; a re-stretch under 2 ms.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchDocumentView.h"
#include "app/pages/CLPlaneGeometry.h"
#include "app/view/DistributionOverlays.h"
#include "app/document/ProgramFlags.h"
#include "base/ImageHolder.h"
#include "base/ImagesGeometry.h"
#include "base/ImagesVariableBits.h"
#include "colour/LibColorModels.h"
#include "controls/ImageStatistics.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "platform/PlatformMessages.h"
#include "platform/TBitmap.h"

namespace {

// Side in pixels of the square plots, before the re-stretch to 300.
constexpr int32_t kBox = 280;

struct TScene {
  TImageVBPP image;
  T3DLut stage;
  TColorModelPreferences prefs{};
  TScene() {
    // Runs once, with the first Scene() call, so a benchmark has to call Scene() before it
    // converts colours. BM_DrawCLDistribution builds its geometry from the same model id.
    SelectColorModel(DefaultColorModelId);
    image.Realloc(1920, 1080, false);
    // A fixed seed gives the same noise, and so the same image, in every run.
    uint32_t s = 12345;
    for (int64_t i = 0; i < image.Image32.Size; ++i) {
      s = s * 1664525u + 1013904223u;
      // Smooth gradients with some noise, as a photograph has.
      const uint32_t x = uint32_t(i % 1920), y = uint32_t(i / 1920);
      // The top four bits of s add 0 to 15 to red and bits 24 to 26 add 0 to 7 to green; blue
      // carries no noise. At x = 960 the red gradient is 960 * 255 / 1920 = 127 before noise.
      const uint32_t r = (x * 255 / 1920 + (s >> 28)) & 0xFF, g = (y * 255 / 1080 + (s >> 24 & 7)) & 0xFF,
                     b = ((x + y) * 255 / 3000) & 0xFF;
      image.Image32.Data[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
    stage.SetSize(33);
    for (int b = 0; b < 33; ++b)
      for (int g = 0; g < 33; ++g)
        for (int r = 0; r < 33; ++r) {
          // Red runs fastest, then green, then blue: r = 1, g = 2, b = 3 gives 1 + 33 * (2 + 99) =
          // 3334.
          const int i = r + 33 * (g + 33 * b);
          // Red is squeezed into 0.05 to 0.95, green is left as it is and blue is squared (b = 16
          // gives 0.25), so the stage LUT is not an identity.
          stage.R[i] = r / 32.0f * 0.9f + 0.05f, stage.G[i] = g / 32.0f, stage.B[i] = (b / 32.0f) * (b / 32.0f);
        }
  }
};

// Built on the first call and shared afterwards. Each user calls it ahead of its timed loop, which
// keeps the construction out of the measurements.
TScene& Scene() {
  static TScene scene;
  return scene;
}

void BM_StagePassAndModelConversion(benchmark::State& state) {
  TScene& s = Scene();
  TImage128Holder lab;
  // The arguments equal those in the A/B and C/L benchmarks, so this time can be set directly
  // against theirs; BM_ModelCurvesHistograms passes 1 instead of 2.
  for (auto _ : state) benchmark::DoNotOptimize(StageModelImage(s.image, &s.stage, 2, s.prefs, *lab));
}
// Wall time is what counts when work is spread over threads, since the calling thread's CPU time
// would miss the workers' share.
BENCHMARK(BM_StagePassAndModelConversion)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawABDistribution(benchmark::State& state) {
  TScene& s = Scene();
  TImage128Holder lab;
  for (auto _ : state) {
    // Background, counts and shading go into the same buffer one after another, so each iteration
    // starts from a new plot and its allocation is timed too.
    TImage32Holder plot(kBox, kBox);
    DrawABPlaneBackground(*plot, false, 40);
    StageModelImage(s.image, &s.stage, 2, s.prefs, *lab);
    CountABDistribution(*lab, *plot, nullptr, ABPlotPlacement(kBox, kBox, 2000, 2000), 50);
    ShadeDensityImage(*plot, 256, 256, 20);
    benchmark::DoNotOptimize(plot->Data);
  }
}
BENCHMARK(BM_DrawABDistribution)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawCLDistribution(benchmark::State& state) {
  TScene& s = Scene();
  TImage128Holder lab;
  // Computed once outside the timing. The background takes its angle and scale and the counting
  // takes the whole geometry, so both describe the same planes.
  const TCLPlaneGeometry g = TCLPlaneGeometry::FromSlider(0.6, DefaultColorModelId);
  for (auto _ : state) {
    TImage32Holder la(kBox, kBox), lb(kBox, kBox);
    DrawABLDistribution(*la, *lb, false, g.Angle, g.Scale);
    StageModelImage(s.image, &s.stage, 2, s.prefs, *lab);
    CountCLDistribution(*lab, g, *la, 2000, 1000, *lb, 2000, 1000);
    ShadeDensityImage(*la, 256, 256, 20);
    ShadeDensityImage(*lb, 256, 256, 20);
    benchmark::DoNotOptimize(la->Data);
  }
}
BENCHMARK(BM_DrawCLDistribution)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Draw2DCurvesDistribution(benchmark::State& state) {
  // Declared before the document so that it is still in place while the document is built and, in
  // reverse order, destroyed.
  ScopedRecordingSink quiet;
  TScene& s = Scene();
  vantorel::bench::TBenchDocument document;
  T2DCurvesAdjustments& unit = *document.Doc.Preset->Curves2D;
  unit.RBEnabled->SetBoolean(true);
  unit.RGEnabled->SetBoolean(true);
  // Shifting one dot in each enabled lattice moves both away from their starting shape, so the
  // transforms are computed from edited curves.
  unit.RB->Lattice->Dots[3][2].X += 120;
  unit.RG->Lattice->Dots[2][4].Y -= 90;
  TBitmap rg(kBox, kBox, pf32bit), rb(kBox, kBox, pf32bit), gb(kBox, kBox, pf32bit);
  TImage32Holder stageImage;
  for (auto _ : state) {
    StageImage32(s.image, &s.stage, 2, *stageImage);
    T3DLut afterRB, afterRG;
    // Both LUTs are created anew in each iteration and then feed the plots; 33 matches the level
    // count of the stage LUT.
    Curves2DIntermediateTransforms(unit, 33, s.prefs, afterRB, afterRG);
    Draw2DCurvesPlots(*stageImage, afterRB, afterRG, 0x202020, rg, rb, gb);
    benchmark::DoNotOptimize(rg.ScanLine(0));
  }
}
BENCHMARK(BM_Draw2DCurvesDistribution)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelCurvesHistograms(benchmark::State& state) {
  TScene& s = Scene();
  TImage128Holder lab;
  TSample32Holder l(256), c(256), ch(256);
  for (auto _ : state) {
    StageModelImage(s.image, &s.stage, 1, s.prefs, *lab);
    CalcLightnessChromaHistograms128(*lab, *l, *c, true, *ch);
    benchmark::DoNotOptimize(l->Data);
  }
}
BENCHMARK(BM_ModelCurvesHistograms)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RGBCurvesHistograms(benchmark::State& state) {
  TScene& s = Scene();
  TImage32Holder image;
  TSample32Holder luma(256), r(256), g(256), b(256);
  for (auto _ : state) {
    // This path stays in 32-bit RGB and skips the conversion into the working model, unlike
    // BM_ModelCurvesHistograms.
    StageImage32(s.image, &s.stage, 1, *image);
    CalcHistograms(*image, &*luma, *r, *g, *b, 0);
    benchmark::DoNotOptimize(luma->Data);
  }
}
BENCHMARK(BM_RGBCurvesHistograms)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RestretchCachedPlot(benchmark::State& state) {
  TImage32Holder cache(kBox, kBox);
  // Drawn once before timing and only read in the loop, which therefore measures just the scaling
  // from 280 to 300 pixels, the new bitmap and the copy into it.
  DrawABPlaneBackground(*cache, false, 40);
  for (auto _ : state) {
    TImage32Holder sized;
    ResizeNearest(*sized, *cache, 300, 300);
    TBitmap b(300, 300, pf32bit);
    TImage32::CopyTo(*sized, b);
    benchmark::DoNotOptimize(b.ScanLine(0));
  }
}
BENCHMARK(BM_RestretchCachedPlot)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
