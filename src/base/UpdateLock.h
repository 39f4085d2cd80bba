#pragma once
// Raises an update-lock counter for the guard's lifetime. While the counter
// is above zero nothing recomputes, so an edit that changes several curves
// or controls notifies once, when the outermost guard is gone.

#include <atomic>
#include <cstdint>

class TUpdateLockGuard {
public:
  explicit TUpdateLockGuard(std::atomic<int32_t>& count) : FCount(count) { ++FCount; }
  ~TUpdateLockGuard() { --FCount; }
  TUpdateLockGuard(const TUpdateLockGuard&) = delete;
  TUpdateLockGuard& operator=(const TUpdateLockGuard&) = delete;
  // True when no other guard holds the counter: the edit this guard covers
  // is the one that notifies when it is done.
  bool Outermost() const { return FCount == 1; }

private:
  std::atomic<int32_t>& FCount;
};
