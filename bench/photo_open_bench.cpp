// Opening a photo through the window, as File > Open does it: decoding the
// JPEG, the document taking it, the view's pictures and the first pass that
// paints it, for a 1600 x 900 photo and an 8000 x 6000 one. Beside the time
// of the whole open, "gui_stall_ms" is the longest time the GUI thread gave
// its event loop no turn meanwhile (a timer asks for one every 5 ms): while
// it stalls the window neither paints nor answers.

#include <benchmark/benchmark.h>

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "BenchMainForm.h"
#include "app/commands/FileCommands.h"
#include "platform/GuiCalls.h"

namespace {

// A photo-like JPEG of W x H: smooth light across the frame with a fine
// texture over it, so that the decoder works as on a camera's picture
// (flat colour would decode much faster). Written once per size.
std::filesystem::path Photo(int w, int h) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vantorel-bench-photo-" + std::to_string(w) + "x" + std::to_string(h) + ".jpg");
  if (std::filesystem::exists(file)) return file;
  QImage photo(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      const int grain = int((x * 7919u + y * 104729u) % 23u) - 11;
      const int r = std::clamp(int(200 * u + 40 * std::sin(v * 9)) + grain, 0, 255);
      const int g = std::clamp(int(160 * v + 50 * std::cos(u * 7)) + grain, 0, 255);
      const int b = std::clamp(int(120 + 90 * std::sin((u + v) * 5)) + grain, 0, 255);
      row[x] = qRgb(r, g, b);
    }
  }
  photo.save(QString::fromStdString(file.string()), "JPG", 90);
  return file;
}

void BM_OpenPhoto(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::filesystem::path file = Photo(w, h);
  vantorel::bench::TBenchMainForm window("photo_open_bench");
  TFileCommands& files = *Parts(*window).FileOpening();
  double stall = 0;
  for (auto _ : state) {
    QElapsedTimer since;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longest = std::max(longest, since.restart());
    });
    since.start();
    tick.start();
    const bool opened = files.LoadPicture(file.string(), true, true, false);
    // The open ends with the photo painted: its first pass is over. The
    // event loop runs meanwhile, as the program's does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(window->Doc.LutCalculator->Settled() && window->Doc.LutRenderer->Settled()) &&
           std::chrono::steady_clock::now() < deadline)
      HandleGuiEventsFor(5);
    vantorel::bench::SettleForm(*window);
    longest = std::max(longest, since.elapsed());
    tick.stop();
    if (!opened) {
      state.SkipWithError("the photo did not open");
      break;
    }
    stall = std::max(stall, double(longest));
  }
  state.counters["gui_stall_ms"] = stall;
  state.counters["megapixels"] = double(w) * h / 1e6;
}
BENCHMARK(BM_OpenPhoto)
    ->Args({1600, 900})
    ->Args({8000, 6000})
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
