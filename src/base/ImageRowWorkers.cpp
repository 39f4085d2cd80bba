#include "base/ImageRowWorkers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vantorel::detail {

namespace {

std::atomic<int> gThreads{0};
std::atomic<int64_t> gMinPixels{512 * 1024};

}  // namespace

void SetImageFilterThreads(int count) { gThreads = std::max(count, 0); }

int ImageFilterThreads() {
  const int set = gThreads;
  if (set > 0) return set;
  const unsigned hardware = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(hardware, 1u, 8u));
}

void SetImageFilterParallelMinPixels(int64_t pixels) { gMinPixels = std::max<int64_t>(pixels, 0); }
int64_t ImageFilterParallelMinPixels() { return gMinPixels; }

std::vector<int64_t> SplitEvenly(int64_t count, int64_t parts) {
  if (count <= 0) return {};
  parts = std::clamp<int64_t>(parts, 1, count);
  std::vector<int64_t> bounds(static_cast<size_t>(parts + 1));
  for (int64_t p = 0; p <= parts; ++p) bounds[p] = count * p / parts;
  return bounds;
}

std::vector<int64_t> SplitRowRanges(int64_t count, int64_t pixels) {
  return SplitEvenly(count, pixels >= ImageFilterParallelMinPixels() ? ImageFilterThreads() : 1);
}

void RunParts(int64_t parts, const std::function<void(int64_t)>& body) {
  if (parts <= 0) return;
  if (parts == 1) {
    body(0);
    return;
  }
  std::exception_ptr failure;
  std::mutex failureLock;
  auto run = [&](int64_t part) {
    try {
      body(part);
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(parts - 1));
  int64_t part = 1;
  try {
    for (; part < parts; ++part) workers.emplace_back(run, part);
  } catch (...) {
    // No thread to be had: the parts that did not start run here.
    for (; part < parts; ++part) run(part);
  }
  run(0);
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
}

void ForEachRange(const std::vector<int64_t>& bounds, const std::function<void(int64_t, int64_t)>& body) {
  if (bounds.size() < 2) return;
  RunParts(static_cast<int64_t>(bounds.size() - 1), [&](int64_t p) { body(bounds[p], bounds[p + 1]); });
}

void ForEachRowRange(int64_t count, int64_t pixels, const std::function<void(int64_t, int64_t)>& body) {
  ForEachRange(SplitRowRanges(count, pixels), body);
}

}  // namespace vantorel::detail
