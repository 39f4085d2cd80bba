/*
 * Computes a table-driven 64-bit checksum one byte at a time, for change detection.
 */
#include "lut/CRC64.h"

#include <array>

namespace {

constexpr std::array<uint64_t, 256> MakeCrc64Table() {
  std::array<uint64_t, 256> table{};
  for (uint64_t i = 0; i < 256; ++i) {
    uint64_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xC96C5795D7870F42ULL : c >> 1;
    table[i] = c;
  }
  return table;
}

// Built at compile time, so no thread can see it half-filled.
constexpr std::array<uint64_t, 256> Crc64Table = MakeCrc64Table();

}  // namespace

void Crc64Update(const void* Data, int32_t Count, uint64_t& Crc) {
  if (Data == nullptr) {
    Crc = 0;
    return;
  }
  const auto* p = static_cast<const uint8_t*>(Data);
  uint64_t crc = Crc;
  // The low byte picks the table entry and the rest shifts down; without a final inversion, data
  // fed in consecutive pieces gives the same result as one call.
  for (int32_t i = 0; i < Count; ++i) crc = Crc64Table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  Crc = crc;
}

uint64_t Crc64Of(const void* Data, int32_t Count) {
  uint64_t crc = ~0ULL;
  Crc64Update(Data, Count, crc);
  return crc;
}
