#pragma once
// Little-endian block reading and writing for the LUT blocks. The reader
// knows how many bytes remain, so lengths from the stream are checked before
// anything is allocated.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "base/StreamBytes.h"

namespace vantorel::detail {

class TBlockReader {
public:
  explicit TBlockReader(std::istream& Stream);
  // False when the stream could not tell its position and size.
  bool Usable() const { return FUsable; }
  int64_t Position() const { return FPos; }
  int64_t Remaining() const { return FEnd - FPos; }
  // Whether Count more bytes are there; when not, the stream's end watch
  // (if any) hears that the block reaches past the end.
  bool Holds(int64_t Count);
  bool ReadBytes(void* Dest, int64_t Count);
  bool ReadI32(int32_t& Value);
  bool Skip(int64_t Count);
  // Moves to an absolute position (within the stream).
  void SeekTo(int64_t Pos);
  // The block form of a wide string: int32 count of UTF-16 units, then the
  // units. False only when the count itself cannot be read. A count not
  // above 0 or longer than what remains gives an empty text and leaves the
  // position right after the count.
  bool ReadWideString(std::string& Utf8);

private:
  std::istream& FStream;
  bool FUsable = false;
  int64_t FPos = 0;
  int64_t FEnd = 0;
};

void WriteI32(std::ostream& Stream, int32_t Value);
void WriteFloats(std::ostream& Stream, const float* Data, int64_t Count);
void WriteWideString(std::ostream& Stream, const std::string& Utf8);

// The four characters of a block magic as the little-endian int32 a block
// reader reads.
inline int32_t Magic(const char (&m)[5]) { return GetInt32LE(m); }

// Little-endian float32 from 4 bytes, and back.
float LoadFloatLE(const uint8_t* p);
void StoreFloatLE(uint8_t* p, float v);

}  // namespace vantorel::detail
