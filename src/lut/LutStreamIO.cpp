#include "lut/LutStreamIO.h"

#include <bit>
#include <cstring>
#include <vector>

#include "base/MiscPortable.h"
#include "base/StreamBytes.h"
#include "base/StreamEndWatch.h"

namespace vantorel::detail {

TBlockReader::TBlockReader(std::istream& Stream) : FStream(Stream) {
  if (!FStream.good()) return;
  const auto pos = FStream.tellg();
  if (pos < 0) return;
  FStream.seekg(0, std::ios::end);
  const auto end = FStream.tellg();
  FStream.seekg(pos);
  if (end < 0 || !FStream.good()) {
    FStream.clear();
    FStream.seekg(pos);
    return;
  }
  FPos = static_cast<int64_t>(pos);
  FEnd = static_cast<int64_t>(end);
  FUsable = FEnd >= FPos;
}

bool TBlockReader::Holds(int64_t Count) {
  if (Count <= Remaining()) return true;
  NoteReadPastEnd(FStream);
  return false;
}

bool TBlockReader::ReadBytes(void* Dest, int64_t Count) {
  if (!FUsable || Count < 0 || !Holds(Count)) return false;
  if (Count == 0) return true;
  FStream.read(static_cast<char*>(Dest), static_cast<std::streamsize>(Count));
  if (FStream.gcount() != Count) {
    FStream.clear();
    FStream.seekg(FPos);
    return false;
  }
  FPos += Count;
  return true;
}

bool TBlockReader::ReadI32(int32_t& Value) {
  char b[4];
  if (!ReadBytes(b, 4)) return false;
  Value = GetInt32LE(b);
  return true;
}

bool TBlockReader::Skip(int64_t Count) {
  if (!FUsable || Count < 0 || !Holds(Count)) return false;
  SeekTo(FPos + Count);
  return true;
}

void TBlockReader::SeekTo(int64_t Pos) {
  FStream.clear();
  FStream.seekg(static_cast<std::streamoff>(Pos));
  FPos = Pos;
}

bool TBlockReader::ReadWideString(std::string& Utf8) {
  if (!FUsable) return false;
  const int64_t start = FPos;
  try {
    ReadWideStringFromStream(FStream, Utf8);
  } catch (const std::exception&) {
    SeekTo(start);
    return false;
  }
  const auto pos = FStream.tellg();
  if (!FStream.good() || pos < 0) {
    SeekTo(start);
    return false;
  }
  FPos = static_cast<int64_t>(pos);
  return true;
}

void WriteI32(std::ostream& Stream, int32_t Value) { WriteInt32LE(Stream, Value); }

void WriteFloats(std::ostream& Stream, const float* Data, int64_t Count) {
  if (Count <= 0) return;
  if constexpr (std::endian::native == std::endian::little) {
    Stream.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Count * 4));
  } else {
    std::vector<uint8_t> buf(static_cast<size_t>(Count) * 4);
    for (int64_t i = 0; i < Count; ++i) StoreFloatLE(&buf[static_cast<size_t>(i) * 4], Data[i]);
    Stream.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
  }
}

void WriteWideString(std::ostream& Stream, const std::string& Utf8) { WriteWideStringToStream(Utf8, Stream); }

float LoadFloatLE(const uint8_t* p) { return GetFloat32LE(reinterpret_cast<const char*>(p)); }

void StoreFloatLE(uint8_t* p, float v) { PutUInt32LE(reinterpret_cast<char*>(p), std::bit_cast<uint32_t>(v)); }

}  // namespace vantorel::detail
