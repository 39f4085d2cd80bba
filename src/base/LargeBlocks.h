#pragma once
// Memory for the large working arrays of the heavy passes (the profile
// writers' fits, decoded photos). A fresh page costs the system a fault and
// a clearing when it is first touched; on a virtual machine a fault costs
// tens of microseconds, and the faults of several threads touching fresh
// memory at once wait on each other. Blocks of a few megabytes and more are
// therefore made of whole huge pages (2 MB), which need a five-hundredth of
// the faults. Smaller blocks come from the ordinary heap.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace vantorel::detail {

// Asks the system for huge pages over the whole 2 MB pages within the block.
// Only advice: the system may decline.
void AdviseHugePages(void* block, size_t bytes);

// A block of Bytes, aligned for any value; throws std::bad_alloc when there
// is no memory. A fresh large block has its pages made at once, on the
// calling thread. FreeLargeBlock takes the same Bytes back.
void* AllocLargeBlock(size_t bytes);
void FreeLargeBlock(void* block, size_t bytes) noexcept;

// While one lives (on any thread), the large blocks handed back are kept
// instead of being returned to the system, and a request takes the
// smallest kept run that holds it: a pass that drops one working array and
// then makes the next reuses pages already faulted in and cleared, where a
// fresh block would cost a fault and a clearing per page again (and, with
// several threads touching fresh memory at once, faults that wait on each
// other). When the last one ends, what is kept beyond what one heavy pass
// (a profile export) works in goes back to the system; the rest waits for
// the next pass. Only blocks requested while one lives take kept memory.
class TLargeBlockReuse {
public:
  TLargeBlockReuse();
  ~TLargeBlockReuse();
  TLargeBlockReuse(const TLargeBlockReuse&) = delete;
  TLargeBlockReuse& operator=(const TLargeBlockReuse&) = delete;
};

// An allocator over large blocks; its elements are made as the standard
// allocator makes them.
template <class T>
struct TLargeBlockAllocator {
  using value_type = T;
  TLargeBlockAllocator() noexcept = default;
  template <class U>
  TLargeBlockAllocator(const TLargeBlockAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocLargeBlock(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreeLargeBlock(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TLargeBlockAllocator<U>&) const noexcept {
    return true;
  }
};

// The same, but an element made without a value is left as it comes: for
// arrays that parallel workers fill whole, which would otherwise be zeroed
// first on one thread.
template <class T>
struct TFilledLaterAllocator : TLargeBlockAllocator<T> {
  template <class U>
  struct rebind {
    using other = TFilledLaterAllocator<U>;
  };
  TFilledLaterAllocator() noexcept = default;
  template <class U>
  TFilledLaterAllocator(const TFilledLaterAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T>
using TLargeVector = std::vector<T, TLargeBlockAllocator<T>>;
// Elements left as they come until written.
template <class T>
using TFilledLaterVector = std::vector<T, TFilledLaterAllocator<T>>;

}  // namespace vantorel::detail
