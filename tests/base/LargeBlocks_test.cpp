#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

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

}  // namespace
