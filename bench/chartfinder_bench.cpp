// Time of one getChartPoints call on synthetic photos with and without a
// chart, at 24 and at 1 megapixel. The library is loaded by file name, as the
// program loads it.
//
// "CPU" is the time of all the process's threads, that is the cost on one
// core; run pinned to one core (taskset -c 0 ./chartfinder_bench) for the
// wall time there. Rows with threads:1 limit OpenCV (and with it the
// library, which then searches its planes one after another) to one thread.

#include "chartfinder/Tessellon.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

TGetChartPointsProc LoadGetChartPoints() {
  void* handle = dlopen(TESSELLON_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    std::exit(1);
  }
  auto* proc = reinterpret_cast<TGetChartPointsProc>(dlsym(handle, "getChartPoints"));
  if (proc == nullptr) {
    std::fprintf(stderr, "getChartPoints not exported\n");
    std::exit(1);
  }
  return proc;
}

TGetChartPointsProc GetChartPoints() {
  static const TGetChartPointsProc proc = LoadGetChartPoints();
  return proc;
}

// sRGB of the classic 24-patch checker, red, green, blue, neutral row last.
constexpr std::array<std::array<uint8_t, 3>, 24> kChecker = {{
    {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177}, {103, 189, 170},
    {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
    {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},  {187, 86, 149},  {8, 133, 161},
    {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52},
}};

// A photo-like scene: uneven light, noise, a few coloured squares and, when
// asked, a checker turned by a few degrees covering about half the width.
cv::Mat Scene(int width, int height, bool withChart) {
  cv::RNG rng(12345);
  cv::Mat image(height, width, CV_8UC3, cv::Scalar(150, 160, 170));
  const int side = width / 20;
  for (int i = 0; i < 10; ++i)
    cv::rectangle(image, cv::Rect(rng.uniform(0, width), rng.uniform(0, height / 6), side, side),
                  cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256)), cv::FILLED);
  if (withChart) {
    const double patch = width * 0.5 / 8.0;
    const double gap = patch * 0.25;
    const cv::Point2d origin(width * 0.25, height * 0.5 - 2.5 * patch);
    const double angle = 7.0 * CV_PI / 180.0;
    const auto place = [&](double x, double y) {
      return cv::Point(int(origin.x + x * std::cos(angle) - y * std::sin(angle)),
                       int(origin.y + x * std::sin(angle) + y * std::cos(angle)));
    };
    const double w = 6 * patch + 7 * gap;
    const double h = 4 * patch + 5 * gap;
    const cv::Point frame[4] = {place(0, 0), place(w, 0), place(w, h), place(0, h)};
    cv::fillConvexPoly(image, frame, 4, cv::Scalar(28, 28, 28));
    for (int slot = 0; slot < 24; ++slot) {
      const double x = gap + (slot % 6) * (patch + gap);
      const double y = gap + (slot / 6) * (patch + gap);
      const cv::Point quad[4] = {place(x, y), place(x + patch, y), place(x + patch, y + patch), place(x, y + patch)};
      const auto& rgb = kChecker[slot];
      cv::fillConvexPoly(image, quad, 4, cv::Scalar(rgb[2], rgb[1], rgb[0]));
    }
  }
  cv::Mat noisy;
  image.convertTo(noisy, CV_32FC3);
  cv::Mat noise(noisy.size(), CV_32FC3);
  rng.fill(noise, cv::RNG::NORMAL, 0.0, 4.0);
  noisy += noise;
  for (int y = 0; y < noisy.rows; ++y) {
    auto* row = noisy.ptr<cv::Vec3f>(y);
    for (int x = 0; x < noisy.cols; ++x) row[x] *= float(1.0 - 0.4 * x / noisy.cols);
  }
  noisy.convertTo(image, CV_8UC3);
  cv::Mat bgra;
  cv::cvtColor(image, bgra, cv::COLOR_BGR2BGRA);
  return bgra;
}

void BM_GetChartPoints(benchmark::State& state) {
  const int width = int(state.range(0));
  const int height = int(state.range(1));
  const bool withChart = state.range(2) != 0;
  const int threads = int(state.range(3));
  const cv::Mat image = Scene(width, height, withChart);
  const int oldThreads = cv::getNumThreads();
  if (threads > 0) cv::setNumThreads(threads);
  const TGetChartPointsProc getChartPoints = GetChartPoints();
  int32_t status = 0;
  for (auto _ : state) {
    std::array<int32_t, 48> points{};
    status = getChartPoints(image.data, image.cols, image.rows, 0, points.data());
    benchmark::DoNotOptimize(points);
  }
  cv::setNumThreads(oldThreads);
  if (status != (withChart ? 1 : 0))
    state.SkipWithError(withChart ? "chart not found" : "chart found where there is none");
  state.SetLabel(withChart ? "chart" : "no chart");
}

BENCHMARK(BM_GetChartPoints)
    ->ArgNames({"width", "height", "chart", "threads"})
    ->Args({6000, 4000, 1, 0})
    ->Args({6000, 4000, 0, 0})
    ->Args({1200, 872, 1, 0})
    ->Args({1200, 872, 0, 0})
    ->Args({1200, 872, 1, 1})
    ->Args({1200, 872, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()  // with several threads, planes are searched side by side
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
