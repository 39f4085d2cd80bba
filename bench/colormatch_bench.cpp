// The colour match dialog's cost per slider step: one DoMatching (the
// grids, curves and switches written, then the LUT computed at once on the
// GUI thread) with 1920 x 1080 work and reference images at 33 levels.
// The target is under 60 ms at the 95th percentile.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "BenchMainForm.h"
#include "app/view/ImageViewFeed.h"
#include "app/dialogs/VantorelColorMatchDlg.h"
#include "base/ImageHolder.h"
#include "controls/GlyphScrollBarWithCaption.h"

namespace {

// Every hue at every lightness, with a cast in the reference.
uint32_t Pixel(int32_t x, int32_t y, int32_t w, int32_t h, int cast) {
  const double t = double(x) / w, l = double(y) / h;
  auto channel = [&](double phase, int shift) {
    return std::clamp(int(255 * l * (0.5 + 0.5 * std::cos(6.2832 * (t - phase)))) + shift, 0, 255);
  };
  return 0xFF000000u | uint32_t(channel(0, cast)) << 16 | uint32_t(channel(0.33, 0)) << 8 |
         uint32_t(channel(0.67, -cast));
}

double P95(const std::vector<double>& v) {
  if (v.empty()) return 0;
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s[static_cast<size_t>(std::ceil(0.95 * s.size())) - 1];
}

void BM_DoMatchingPerSliderStep(benchmark::State& state) {
  vantorel::bench::TBenchMainForm window("colormatch_bench");
  TVantorelMainForm& form = *window;
  constexpr int32_t W = 1920, H = 1080;
  form.Doc.SetLUTSize(33);
  form.Doc.SourceImage.Realloc(W, H, false);
  Parts(form).ReferenceImage() = TImage64Holder(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      form.Doc.SourceImage.Image32.Data[int64_t(y) * W + x] = Pixel(x, y, W, H, 0);
      const uint32_t p = Pixel(x, y, W, H, 30);
      Parts(form).ReferenceImage()->Data[int64_t(y) * W + x] = {
          uint16_t(((p >> 16) & 0xFF) * 257), uint16_t(((p >> 8) & 0xFF) * 257), uint16_t((p & 0xFF) * 257), 65535};
    }
  Parts(form).ViewFeed()->SourceImageChanged();
  Parts(form).ViewFeed()->ReferenceImageChanged();
  vantorel::bench::SettleForm(form);
  TVantorelColorMatchDlg& dlg = *Parts(form).ColorMatchDlg();
  dlg.PrepareSourceImages();
  dlg.show();
  int32_t value = 10;
  std::vector<double> milliseconds;
  for (auto _ : state) {
    value = value >= 100 ? 10 : value + 7;
    const auto start = std::chrono::steady_clock::now();
    dlg.AreaScrollBar->SetValue(value);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    milliseconds.push_back(took.count() * 1000.0);
    benchmark::DoNotOptimize(form.Doc.CurrentLut());
  }
  state.counters["levels"] = form.Doc.LutSize;
  state.counters["p95_ms"] = P95(milliseconds);
  dlg.hide();
}

}  // namespace

BENCHMARK(BM_DoMatchingPerSliderStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);
