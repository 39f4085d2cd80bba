#include "base/LargeBlocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace vantorel::detail {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// From here on a block is made of whole huge pages of its own.
constexpr size_t kLargeBlock = kHugePage;

size_t WholeHugePages(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// What stays kept once the last TLargeBlockReuse has ended, for the next:
// about what one profile export works in, so that exporting again touches
// no fresh memory, while a run of photos decoded meanwhile never takes it.
constexpr size_t kKeptBetween = size_t{96} << 20;

// The runs kept while a TLargeBlockReuse lives: start to length, whole huge
// pages, neighbouring runs joined so that a large request still finds room
// after smaller ones came and went.
struct TKeptRuns {
  std::mutex Lock;
  int Scopes = 0;
  std::map<uintptr_t, size_t> Runs;
};

TKeptRuns& Kept() {
  static TKeptRuns kept;
  return kept;
}

// The head of the smallest kept run that holds Size, the rest kept; null
// when none does. Called under the lock.
void* TakeKept(TKeptRuns& kept, size_t size) {
  auto best = kept.Runs.end();
  for (auto run = kept.Runs.begin(); run != kept.Runs.end(); ++run)
    if (run->second >= size && (best == kept.Runs.end() || run->second < best->second)) best = run;
  if (best == kept.Runs.end()) return nullptr;
  const uintptr_t start = best->first;
  const size_t rest = best->second - size;
  kept.Runs.erase(best);
  if (rest > 0) kept.Runs.emplace(start + size, rest);
  return reinterpret_cast<void*>(start);
}

// Called under the lock. Only a new entry allocates, before anything is
// changed: when it throws, the runs are as they were.
void Keep(TKeptRuns& kept, uintptr_t start, size_t size) {
  const auto next = kept.Runs.lower_bound(start);
  const bool joinNext = next != kept.Runs.end() && next->first == start + size;
  const size_t joined = size + (joinNext ? next->second : 0);
  if (next != kept.Runs.begin()) {
    const auto before = std::prev(next);
    if (before->first + before->second == start) {
      before->second += joined;
      if (joinNext) kept.Runs.erase(next);
      return;
    }
  }
  kept.Runs.emplace_hint(next, start, joined);
  if (joinNext) kept.Runs.erase(next);
}

}  // namespace

void AdviseHugePages(void* block, size_t bytes) {
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~uintptr_t{kHugePage - 1};
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void* AllocLargeBlock(size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  const size_t size = WholeHugePages(bytes);
  if (size < bytes || size + kHugePage < size) throw std::bad_alloc();
  {
    TKeptRuns& kept = Kept();
    const std::lock_guard<std::mutex> hold(kept.Lock);
    if (void* reused = kept.Scopes > 0 ? TakeKept(kept, size) : nullptr) return reused;
  }
  // Mapped one huge page longer than needed, and the ends beyond the
  // aligned run given back, so that the block starts on a huge page.
  void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto first = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t start = (first + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
  if (start > first) ::munmap(mapped, start - first);
  const uintptr_t end = first + size + kHugePage;
  if (end > start + size) ::munmap(reinterpret_cast<void*>(start + size), end - (start + size));
  ::madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
  // The pages are made now, on this thread, in one call: faulted in one at
  // a time by the workers that first write them, the faults of several
  // threads wait on each other and each costs a trap, which on a virtual
  // machine is dearer still. Only advice: a system that cannot leaves the
  // pages to be faulted in as they are touched.
  ::madvise(reinterpret_cast<void*>(start), size, MADV_POPULATE_WRITE);
  return reinterpret_cast<void*>(start);
}

void FreeLargeBlock(void* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes < kLargeBlock) {
    ::operator delete(block);
    return;
  }
  const size_t size = WholeHugePages(bytes);
  {
    TKeptRuns& kept = Kept();
    const std::lock_guard<std::mutex> hold(kept.Lock);
    if (kept.Scopes > 0) {
      try {
        Keep(kept, reinterpret_cast<uintptr_t>(block), size);
        return;
      } catch (...) {
        // No room to note it: it goes back to the system.
      }
    }
  }
  ::munmap(block, size);
}

TLargeBlockReuse::TLargeBlockReuse() {
  TKeptRuns& kept = Kept();
  const std::lock_guard<std::mutex> hold(kept.Lock);
  ++kept.Scopes;
}

TLargeBlockReuse::~TLargeBlockReuse() {
  std::vector<std::pair<uintptr_t, size_t>> released;
  {
    TKeptRuns& kept = Kept();
    const std::lock_guard<std::mutex> hold(kept.Lock);
    if (--kept.Scopes > 0) return;
    // The largest runs stay, up to kKeptBetween in all.
    std::vector<std::pair<uintptr_t, size_t>> runs(kept.Runs.begin(), kept.Runs.end());
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    size_t staying = 0;
    for (const auto& [start, size] : runs) {
      if (staying + size <= kKeptBetween) {
        staying += size;
        continue;
      }
      released.emplace_back(start, size);
      kept.Runs.erase(start);
    }
  }
  for (const auto& [start, size] : released) ::munmap(reinterpret_cast<void*>(start), size);
}

}  // namespace vantorel::detail
