#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "base/LargeBlocks.h"

using namespace vantorel::detail;

namespace {

constexpr size_t kHuge = size_t{2} << 20;

// Every size class, on both sides of a huge page: the block holds its bytes
// end to end, is aligned for any value, and a block of a huge page or more
// starts on one, so that the advice covers all of it.
TEST(LargeBlocks, HoldTheirBytesAndLargeOnesStartOnAHugePage) {
  for (const size_t bytes : {size_t{1}, size_t{4096}, kHuge - 1, kHuge, kHuge + 1, 3 * kHuge + 12345}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<unsigned char*>(AllocLargeBlock(bytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, bytes);
    EXPECT_EQ(block[0], 0xA5);
    EXPECT_EQ(block[bytes - 1], 0xA5);
    const auto at = reinterpret_cast<uintptr_t>(block);
    EXPECT_EQ(at % alignof(std::max_align_t), 0u);
    if (bytes >= kHuge) {
      EXPECT_EQ(at % kHuge, 0u);
    }
    FreeLargeBlock(block, bytes);
  }
}

// A vector that grows across the huge-page size hands every block back with
// the size it was made with, and keeps its values on the way; one made with
// a value holds it in every element.
TEST(LargeBlocks, VectorsGrowAcrossTheHugePageSizeAndKeepTheirValues) {
  TLargeVector<double> grown;
  const size_t count = 3 * kHuge / sizeof(double);
  for (size_t i = 0; i < count; ++i) grown.push_back(static_cast<double>(i));
  ASSERT_EQ(grown.size(), count);
  for (const size_t i : {size_t{0}, count / 3, count - 1}) EXPECT_EQ(grown[i], static_cast<double>(i));
  grown.shrink_to_fit();
  EXPECT_EQ(grown[count - 1], static_cast<double>(count - 1));

  TFilledLaterVector<uint32_t> given(kHuge, 7u);
  EXPECT_EQ(given.front(), 7u);
  EXPECT_EQ(given.back(), 7u);
}

// Within a scope, a block handed back serves the next request that fits, as
// it was left (no fresh pages); a vector made in that memory still starts
// from zeros, and one made to be filled later keeps what is there.
TEST(LargeBlocks, AScopeHandsBackWhatWasGivenBack) {
  const TLargeBlockReuse scope;
  const size_t bytes = 20 * kHuge;
  auto* first = static_cast<unsigned char*>(AllocLargeBlock(bytes));
  std::memset(first, 0x5A, bytes);
  FreeLargeBlock(first, bytes);
  auto* again = static_cast<unsigned char*>(AllocLargeBlock(bytes - 12345));
  EXPECT_EQ(again, first);
  EXPECT_EQ(again[0], 0x5A);
  EXPECT_EQ(again[bytes - 12346], 0x5A);
  FreeLargeBlock(again, bytes - 12345);

  const size_t count = bytes / sizeof(uint32_t);
  {
    TFilledLaterVector<uint32_t> filled(count);
    EXPECT_EQ(static_cast<void*>(filled.data()), static_cast<void*>(first));
    EXPECT_EQ(filled[count / 2], 0x5A5A5A5Au);
  }
  const TLargeVector<uint32_t> zeroed(count);
  EXPECT_EQ(static_cast<const void*>(zeroed.data()), static_cast<void*>(first));
  EXPECT_EQ(zeroed.front(), 0u);
  EXPECT_EQ(zeroed[count / 2], 0u);
  EXPECT_EQ(zeroed.back(), 0u);
}

// A smaller request takes the head of a kept run and leaves the rest for
// the next; runs that meet again are joined, so the whole can be had again.
TEST(LargeBlocks, KeptRunsSplitAndJoin) {
  const TLargeBlockReuse scope;
  auto* whole = static_cast<unsigned char*>(AllocLargeBlock(3 * kHuge));
  FreeLargeBlock(whole, 3 * kHuge);
  auto* head = static_cast<unsigned char*>(AllocLargeBlock(kHuge));
  auto* tail = static_cast<unsigned char*>(AllocLargeBlock(2 * kHuge));
  EXPECT_EQ(head, whole);
  EXPECT_EQ(tail, whole + kHuge);
  FreeLargeBlock(tail, 2 * kHuge);
  FreeLargeBlock(head, kHuge);
  auto* again = static_cast<unsigned char*>(AllocLargeBlock(3 * kHuge));
  EXPECT_EQ(again, whole);
  FreeLargeBlock(again, 3 * kHuge);
}

// What one pass kept serves the next pass; a run larger than a pass works
// in goes back to the system when the last scope ends, and the next
// request for it gets fresh (zeroed) pages.
TEST(LargeBlocks, WhatAPassKeptServesTheNextUpToABound) {
  const size_t small = 4 * kHuge;
  unsigned char* kept = nullptr;
  {
    const TLargeBlockReuse scope;
    kept = static_cast<unsigned char*>(AllocLargeBlock(small));
    std::memset(kept, 0x33, small);
    FreeLargeBlock(kept, small);
  }
  {
    const TLargeBlockReuse scope;
    auto* again = static_cast<unsigned char*>(AllocLargeBlock(small));
    EXPECT_EQ(again, kept);
    EXPECT_EQ(again[small - 1], 0x33);
    FreeLargeBlock(again, small);
  }
  const size_t large = 64 * kHuge;
  {
    const TLargeBlockReuse scope;
    auto* big = static_cast<unsigned char*>(AllocLargeBlock(large));
    big[0] = big[large - 1] = 0x77;
    FreeLargeBlock(big, large);
  }
  {
    const TLargeBlockReuse scope;
    auto* big = static_cast<unsigned char*>(AllocLargeBlock(large));
    EXPECT_EQ(big[0], 0);
    EXPECT_EQ(big[large - 1], 0);
    FreeLargeBlock(big, large);
  }
}

// Threads taking and handing back blocks of a scope at once never get
// overlapping blocks: each finds in its block, page by page, only its own
// mark.
TEST(LargeBlocks, ThreadsOfAScopeNeverShareABlock) {
  const TLargeBlockReuse scope;
  constexpr int kThreads = 8, kRounds = 12;
  std::vector<int> clashes(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &clashes] {
      for (int round = 0; round < kRounds; ++round) {
        const size_t bytes = (1 + (t + round) % 4) * kHuge - 4096 * t;
        auto* block = static_cast<unsigned char*>(AllocLargeBlock(bytes));
        for (size_t at = 0; at < bytes; at += 4096) block[at] = static_cast<unsigned char>(t + 1);
        std::this_thread::yield();
        for (size_t at = 0; at < bytes; at += 4096) clashes[t] += block[at] != t + 1;
        FreeLargeBlock(block, bytes);
      }
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(clashes[t], 0) << "thread " << t;
}

}  // namespace
