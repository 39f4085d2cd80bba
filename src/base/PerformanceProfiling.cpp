#include "base/PerformanceProfiling.h"

#include <chrono>

std::atomic<int32_t> ProfileLastLap{0};

namespace {

std::atomic<int64_t> gStartA{0};
std::atomic<int64_t> gStartB{0};

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int32_t Lap(std::atomic<int64_t>& start) {
  const int64_t now = NowMs();
  const int64_t lap = now - start.exchange(now);
  return static_cast<int32_t>(lap > INT32_MAX ? INT32_MAX : lap);
}

}  // namespace

void ProfileStart() { gStartA.store(NowMs()); }
void ProfileStart2() { gStartB.store(NowMs()); }

int32_t ProfileLap() {
  const int32_t lap = Lap(gStartA);
  ProfileLastLap.store(lap);
  return lap;
}

void ProfileLapStore() { ProfileLap(); }

int32_t ProfileLap2() { return Lap(gStartB); }
