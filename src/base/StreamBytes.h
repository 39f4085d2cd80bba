#pragma once
// Little-endian fields of the program's binary blocks: on byte buffers
// (Put/Get) and on standard streams (Write/Read). Every little-endian field
// the program writes or reads goes through these, so the byte order does not
// depend on the machine. A stream reader that cannot get all the bytes it
// asks for says so, so that callers can refuse a truncated block before they
// change anything.

#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "base/StreamEndWatch.h"

namespace vantorel::detail {

inline void PutUInt16LE(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void PutUInt32LE(char* p, uint32_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
  p[2] = static_cast<char>((v >> 16) & 0xFF);
  p[3] = static_cast<char>((v >> 24) & 0xFF);
}

inline uint16_t GetUInt16LE(const char* p) {
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

inline uint32_t GetUInt32LE(const char* p) {
  return static_cast<uint32_t>(static_cast<unsigned char>(p[0])) |
         (static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8) |
         (static_cast<uint32_t>(static_cast<unsigned char>(p[2])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(p[3])) << 24);
}

inline int32_t GetInt32LE(const char* p) { return static_cast<int32_t>(GetUInt32LE(p)); }
// The same on unsigned bytes, as file headers and mapped buffers hold them.
inline uint16_t GetUInt16LE(const uint8_t* p) { return GetUInt16LE(reinterpret_cast<const char*>(p)); }
inline uint32_t GetUInt32LE(const uint8_t* p) { return GetUInt32LE(reinterpret_cast<const char*>(p)); }
inline int32_t GetInt32LE(const uint8_t* p) { return GetInt32LE(reinterpret_cast<const char*>(p)); }

inline float GetFloat32LE(const char* p) {
  const uint32_t bits = GetUInt32LE(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

inline void WriteUInt16LE(std::ostream& s, uint16_t v) {
  char b[2];
  PutUInt16LE(b, v);
  s.write(b, 2);
}

inline void WriteInt16LE(std::ostream& s, int16_t v) { WriteUInt16LE(s, static_cast<uint16_t>(v)); }

inline void WriteUInt32LE(std::ostream& s, uint32_t v) {
  char b[4];
  PutUInt32LE(b, v);
  s.write(b, 4);
}

inline void WriteInt32LE(std::ostream& s, int32_t v) { WriteUInt32LE(s, static_cast<uint32_t>(v)); }

inline void WriteFloat32LE(std::ostream& s, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  WriteUInt32LE(s, bits);
}

// Reads exactly n bytes; false (and the stream's fail state cleared) when fewer came.
inline bool ReadExact(std::istream& s, char* dest, std::streamsize n) {
  if (n <= 0) return true;
  s.read(dest, n);
  if (s.gcount() == n) return true;
  s.clear();
  return false;
}

inline bool ReadUInt32LE(std::istream& s, uint32_t& v) {
  char b[4];
  if (!ReadExact(s, b, 4)) return false;
  v = GetUInt32LE(b);
  return true;
}

inline bool ReadInt32LE(std::istream& s, int32_t& v) {
  uint32_t u;
  if (!ReadUInt32LE(s, u)) return false;
  v = static_cast<int32_t>(u);
  return true;
}

// Bytes between the read position and the end of the stream; -1 when the
// stream cannot tell (not seekable).
inline std::streamoff BytesLeft(std::istream& s) {
  const std::streampos here = s.tellg();
  if (here == std::streampos(-1)) {
    s.clear();
    return -1;
  }
  s.seekg(0, std::ios::end);
  const std::streampos end = s.tellg();
  s.seekg(here);
  if (end == std::streampos(-1)) {
    s.clear();
    s.seekg(here);
    return -1;
  }
  return static_cast<std::streamoff>(end - here);
}

// Reads n bytes into a text when the stream holds them; false otherwise,
// without allocating for a length the stream cannot hold.
inline bool ReadBlock(std::istream& s, std::string& dest, int64_t n) {
  if (n < 0) return false;
  const std::streamoff left = BytesLeft(s);
  if (left >= 0 && n > left) {
    NoteReadPastEnd(s);
    return false;
  }
  dest.resize(static_cast<size_t>(n));
  return ReadExact(s, dest.data(), static_cast<std::streamsize>(n));
}

// Puts the read position back after a refused block.
inline void RestoreReadPosition(std::istream& s, std::streampos pos) {
  s.clear();
  if (pos != std::streampos(-1)) s.seekg(pos);
}

}  // namespace vantorel::detail
