#pragma once
// TDNGFileStream: reads the integers, floats, rationals and texts of a
// TIFF-structured file in the byte order the file names, on top of a
// seekable std::istream. Reads never run past the end of the stream: a
// 16- or 32-bit value that is not wholly there reads as 0, a text raises
// EDNGReadError.

#include <cstdint>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>

class TDNGHSVTable;
class TDNGHVTable;

// A rational in memory: denominator first, then numerator.
struct TDNGSRational {
  int32_t Denominator = 0;
  int32_t Numerator = 0;
};

class EDNGReadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TDNGFileStream {
public:
  // Reads the stream without owning it.
  explicit TDNGFileStream(std::istream& Stream);
  // Owns the stream and frees it with the reader.
  explicit TDNGFileStream(std::unique_ptr<std::istream> Stream);
  TDNGFileStream(const TDNGFileStream&) = delete;
  TDNGFileStream& operator=(const TDNGFileStream&) = delete;

  void SetBigEndian(bool BigEndian) { FBigEndian = BigEndian; }
  bool BigEndian() const { return FBigEndian; }
  bool OwnsStream() const { return FOwned != nullptr; }

  uint16_t Get16();
  uint32_t Get32();
  // The next 32-bit pattern, byte order applied, as a float32.
  float GetFloat();
  // Numerator first in the file.
  TDNGSRational GetSRational();
  // Count bytes; a final zero byte is dropped.
  std::string ReadString(uint32_t Count);

  int64_t Position() const;
  void SetPosition(int64_t Position);
  // Moves Delta bytes from the current position (back when negative).
  void Seek(int64_t Delta);
  // Stream position just past the last byte; -1 for a stream that cannot seek.
  int64_t EndPosition() const { return FEnd; }
  // Whether Bytes bytes starting at Position lie wholly inside the stream.
  bool Fits(int64_t Position, int64_t Bytes) const;

  // Go to Origin + the table's offset and read its Hd*Sd*Vd entries (three
  // float32 each, saturation fastest, value slowest) or its Count/2 points.
  // False, with the table left empty, when the data do not lie inside the
  // stream.
  bool ReadHSVTable(TDNGHSVTable& Table, int64_t Origin);
  bool ReadToneCurve(TDNGHVTable& Curve, int64_t Origin);

private:
  // Reads exactly Count bytes or returns false (state cleared, position at
  // the end).
  bool ReadBytes(void* Dest, size_t Count);
  uint32_t Order32(const unsigned char* p) const;

  std::unique_ptr<std::istream> FOwned;
  std::istream& FStream;
  bool FBigEndian = false;
  int64_t FEnd = -1;
};
