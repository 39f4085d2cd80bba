#include "base/LargeBlocks.h"

#include <sys/mman.h>

#include <cstdint>

namespace vantorel::detail {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// From here on a block is made of whole huge pages of its own.
constexpr size_t kLargeBlock = kHugePage;

size_t WholeHugePages(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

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
  return reinterpret_cast<void*>(start);
}

void FreeLargeBlock(void* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes < kLargeBlock)
    ::operator delete(block);
  else
    ::munmap(block, WholeHugePages(bytes));
}

}  // namespace vantorel::detail
