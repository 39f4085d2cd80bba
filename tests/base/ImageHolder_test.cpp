#include "base/ImageHolder.h"

#include <gtest/gtest.h>

#include <utility>

#include "ImagesTestSupport.h"
#include "base/Images96.h"
#include "base/Samples.h"

using vantorel::test::ImageTest;

namespace {

class ImageHolderTest : public ImageTest {};

// Each record type allocates through its own Alloc with the shape given.
TEST_F(ImageHolderTest, ShapeGoesToTheRecordsAlloc) {
  TImage32Holder a(3, 2);
  TImage64Holder b(4, 1);
  TImage96Holder c(2, 2);
  TImage128Holder d(1, 5);
  TSample32Holder s(7);
  EXPECT_EQ(a.I.Size, 6);
  EXPECT_EQ(b->Width, 4);
  EXPECT_EQ((*c).Height, 2);
  EXPECT_EQ(d.I.Size, 5);
  EXPECT_EQ(s.I.Count, 7);
  for (const void* p :
       {static_cast<const void*>(a.I.Data), static_cast<const void*>(b.I.Data), static_cast<const void*>(c.I.Data),
        static_cast<const void*>(d.I.Data), static_cast<const void*>(s.I.Data)})
    EXPECT_NE(p, nullptr);
  EXPECT_TRUE(Texts().empty());
}

// A refused block is reported by Alloc and leaves an empty record that the
// holder's end disposes harmlessly.
TEST_F(ImageHolderTest, RefusedAllocationLeavesAnEmptyRecord) {
  vantorel::detail::SetImageBlockLimit(1024);
  TImage64Holder big(1000, 1000);
  EXPECT_EQ(big.I.Data, nullptr);
  EXPECT_EQ(Texts().size(), 1u);
}

// Moving hands the block over exactly once: the sanitizer builds catch a
// second free or a lost block.
TEST_F(ImageHolderTest, MovingHandsTheBlockOverOnce) {
  TImage64Holder a(3, 3);
  const TRGBAPixel64* block = a.I.Data;
  TImage64Holder b(std::move(a));
  EXPECT_EQ(a.I.Data, nullptr);
  EXPECT_EQ(a.I.Size, 0);
  EXPECT_EQ(b.I.Data, block);
  TImage64Holder c(2, 2);
  c = std::move(b);  // c's own block is freed first
  EXPECT_EQ(c.I.Data, block);
  EXPECT_EQ(c.I.Width, 3);
  EXPECT_EQ(b.I.Data, nullptr);
  TImage64Holder& same = c;
  c = std::move(same);
  EXPECT_EQ(c.I.Data, block);
}

}  // namespace
