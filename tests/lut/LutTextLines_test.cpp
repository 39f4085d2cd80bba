// The text helpers of the LUT readers: whole files at and around the read
// block's size, and line splitting with every kind of line break.

#include <gtest/gtest.h>

#include "lut/LutTextLines.h"
#include "support/TestSupport.h"

using vantorel::detail::ReadWholeFile;
using vantorel::detail::SplitLines;

namespace {

TEST(LutTextLines, WholeFilesOfEverySizeAroundTheReadBlock) {
  vantorel::test::TempDir dir;
  for (const size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{300001}}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
    const auto file = dir / ("f" + std::to_string(size));
    vantorel::test::WriteFileBytes(file, bytes);
    std::string read = "old contents";
    ASSERT_TRUE(ReadWholeFile(file, read)) << size;
    EXPECT_EQ(read, bytes) << size;
  }
  std::string untouched;
  EXPECT_FALSE(ReadWholeFile(dir / "missing", untouched));
}

TEST(LutTextLines, LinesSplitAtCrLfAndCrLf) {
  using TLines = std::vector<std::string_view>;
  EXPECT_EQ(SplitLines("a\nb\r\nc\rd"), TLines({"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\n\nb\n"), TLines({"a", "", "b"}));
  EXPECT_TRUE(SplitLines("").empty());
}

}  // namespace
