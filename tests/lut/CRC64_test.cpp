#include "lut/CRC64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CrcCase {
  const char* Text;
  uint64_t Expected;
};

TEST(Crc64, KnownValuesWithoutFinalInversion) {
  const CrcCase cases[] = {
      {"123456789", 0x66A2364420E6C605ULL},
      {"abc", 0xD327F6B5E5D889D8ULL},
  };
  for (const auto& c : cases) {
    const std::string s = c.Text;
    EXPECT_EQ(Crc64Of(s.data(), static_cast<int32_t>(s.size())), c.Expected) << c.Text;
    // The XZ variant is the same value inverted.
    EXPECT_EQ(~Crc64Of(s.data(), static_cast<int32_t>(s.size())), ~c.Expected);
  }
}

TEST(Crc64, NullAndEmptyBuffers) {
  EXPECT_EQ(Crc64Of(nullptr, 10), 0u);
  const char byte = 'x';
  EXPECT_EQ(Crc64Of(&byte, 0), ~0ULL);
  uint64_t crc = 1234;
  Crc64Update(nullptr, 5, crc);
  EXPECT_EQ(crc, 0u);
}

TEST(Crc64, UpdateInPiecesEqualsWhole) {
  const std::string s = "The quick brown fox jumps over the lazy dog";
  uint64_t crc = ~0ULL;
  Crc64Update(s.data(), 10, crc);
  Crc64Update(s.data() + 10, static_cast<int32_t>(s.size() - 10), crc);
  EXPECT_EQ(crc, Crc64Of(s.data(), static_cast<int32_t>(s.size())));
}

}  // namespace
