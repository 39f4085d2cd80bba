#include "base/RandomGenerator.h"

#include <atomic>
#include <mutex>
#include <random>

namespace {

std::atomic<uint64_t> gSeed{0x5EED5EED12345678ull};
std::atomic<uint64_t> gSeedEpoch{0};
std::atomic<uint64_t> gThreadCounter{0};

std::mutex gSourceMutex;
TRandomSource gSource;  // guarded by gSourceMutex; empty = built-in
std::atomic<bool> gHasSource{false};

struct ThreadGenerator {
  std::mt19937_64 Engine;
  uint64_t Epoch = ~0ull;
  uint64_t Index = gThreadCounter.fetch_add(1);
};

std::mt19937_64& Engine() {
  thread_local ThreadGenerator g;
  const uint64_t epoch = gSeedEpoch.load(std::memory_order_acquire);
  if (g.Epoch != epoch) {
    g.Engine.seed(gSeed.load() + 0x9E3779B97F4A7C15ull * g.Index);
    g.Epoch = epoch;
  }
  return g.Engine;
}

}  // namespace

double RandomFloat() {
  if (gHasSource.load(std::memory_order_acquire)) {
    std::lock_guard lock(gSourceMutex);
    if (gSource) {
      const double v = gSource();
      return (v >= 0.0 && v < 1.0) ? v : 0.0;
    }
  }
  // 53 random bits give every double in [0, 1) on the 2^-53 grid.
  return static_cast<double>(Engine()() >> 11) * (1.0 / 9007199254740992.0);
}

int32_t RandomInt(int32_t n) {
  if (n <= 1) return 0;
  const auto v = static_cast<int32_t>(RandomFloat() * n);
  return v < n ? v : n - 1;
}

void RandomSeed(uint64_t seed) {
  gSeed.store(seed);
  gSeedEpoch.fetch_add(1, std::memory_order_release);
}

TRandomSource SetRandomSource(TRandomSource source) {
  std::lock_guard lock(gSourceMutex);
  TRandomSource previous = std::move(gSource);
  gSource = std::move(source);
  gHasSource.store(static_cast<bool>(gSource), std::memory_order_release);
  return previous;
}
