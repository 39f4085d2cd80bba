#pragma once
// The image workers' settings for one test: how many workers share the
// work and from how many pixels on they do. When the object goes, the
// default worker count and the earlier pixel threshold come back.

#include <cstdint>

#include "base/ImageRowWorkers.h"

namespace vantorel::test {

class ScopedImageWorkers {
public:
  // Threads 0 keeps the default count.
  ScopedImageWorkers(int threads, int64_t minPixels) { Set(threads, minPixels); }
  ~ScopedImageWorkers() {
    detail::SetImageFilterThreads(0);
    detail::SetImageFilterParallelMinPixels(FMinPixels);
  }
  ScopedImageWorkers(const ScopedImageWorkers&) = delete;
  ScopedImageWorkers& operator=(const ScopedImageWorkers&) = delete;

  void Set(int threads, int64_t minPixels) const {
    detail::SetImageFilterThreads(threads);
    detail::SetImageFilterParallelMinPixels(minPixels);
  }

private:
  const int64_t FMinPixels = detail::ImageFilterParallelMinPixels();
};

}  // namespace vantorel::test
