// The marquee selection of grid dots over a whole 24-megapixel photo: every
// pixel averaged over the picker area, mapped through the "Channel Mixer"
// stage LUT into the working model and put on the nearest dot of a 32-size
// circular A/B grid, on 8 threads. The picker areas are 3 x 3 and 11 x 11.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/pages/EditorPattern.h"
#include "base/Images.h"
#include "colour/LibColorModels.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/Envelope2DDots.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

// Smooth gradients with grain, so that neighbours differ as in a photo and
// the image holds many distinct colours.
const TImageVBPP& Photo() {
  static TImageVBPP im;
  static const bool made = [] {
    TImage32::Alloc(im.Image32, kWidth, kHeight);
    uint32_t s = 12345u;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        s = s * 1664525u + 1013904223u;
        const int32_t grain = static_cast<int32_t>((s >> 24) & 15u) - 8;
        const auto ch = [&](double v) { return static_cast<uint32_t>(std::clamp(v + grain, 0.0, 255.0)); };
        const double u = double(x) / kWidth, v = double(y) / kHeight;
        const uint32_t r = ch(255 * u), g = ch(128 + 100 * std::sin(6 * u + 3 * v)), b = ch(255 * v);
        im.Image32.Data[int64_t{y} * kWidth + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
      }
    return true;
  }();
  (void)made;
  return im;
}

void SelectInMarquee(benchmark::State& state) {
  const int32_t radius = static_cast<int32_t>(state.range(0));
  SelectColorModel(10);
  const TImageVBPP& image = Photo();
  T3DLut stage;
  stage.SetSize(33);
  stage.SetDefault();
  stage.Computed = 1;
  T2DEnvelopeDots highlights, shadows;
  for (T2DEnvelopeDots* d : {&highlights, &shadows}) {
    d->SetBounds(-1451, -1451, 1451, 1451);
    d->SetSize(32, 12);
    d->InitializeCircular(true);
  }
  int64_t colours = 0;
  for (auto _ : state) {
    highlights.DeselectAll();
    shadows.DeselectAll();
    TMarqueeSelection sel;
    sel.TransformPage = true;
    sel.Highlights = &highlights;
    sel.Shadows = &shadows;
    sel.DoubleOn = true;
    sel.StageLut = &stage;
    colours = SelectGridDotsInMarqueeCore(image, TPixelRect{0, 0, kWidth - 1, kHeight - 1}, radius, sel, 8);
    benchmark::DoNotOptimize(highlights.SelectedCount());
  }
  state.counters["colours"] = static_cast<double>(colours);
  state.counters["selected"] = highlights.SelectedCount() + shadows.SelectedCount();
}

BENCHMARK(SelectInMarquee)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
