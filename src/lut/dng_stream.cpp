#include "lut/dng_stream.h"

#include <cstring>
#include <vector>

#include "lut/dng_types.h"

namespace {

int64_t MeasureEnd(std::istream& s) {
  s.clear();
  const std::streampos here = s.tellg();
  if (here == std::streampos(-1)) return -1;
  s.seekg(0, std::ios::end);
  const std::streampos end = s.tellg();
  s.clear();
  s.seekg(here);
  return end == std::streampos(-1) ? -1 : static_cast<int64_t>(end);
}

float FloatFromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

TDNGFileStream::TDNGFileStream(std::istream& Stream) : FStream(Stream), FEnd(MeasureEnd(Stream)) {}

TDNGFileStream::TDNGFileStream(std::unique_ptr<std::istream> Stream)
    : FOwned(std::move(Stream)), FStream(*FOwned), FEnd(MeasureEnd(*FOwned)) {}

bool TDNGFileStream::ReadBytes(void* Dest, size_t Count) {
  const int64_t at = Position();
  if (at < 0 || !Fits(at, static_cast<int64_t>(Count))) {
    if (FEnd >= 0) SetPosition(FEnd);
    return false;
  }
  FStream.read(static_cast<char*>(Dest), static_cast<std::streamsize>(Count));
  if (FStream.gcount() != static_cast<std::streamsize>(Count)) {
    FStream.clear();
    return false;
  }
  return true;
}

uint32_t TDNGFileStream::Order32(const unsigned char* p) const {
  if (FBigEndian) return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

uint16_t TDNGFileStream::Get16() {
  unsigned char b[2];
  if (!ReadBytes(b, 2)) return 0;
  return FBigEndian ? static_cast<uint16_t>((b[0] << 8) | b[1]) : static_cast<uint16_t>((b[1] << 8) | b[0]);
}

uint32_t TDNGFileStream::Get32() {
  unsigned char b[4];
  if (!ReadBytes(b, 4)) return 0;
  return Order32(b);
}

float TDNGFileStream::GetFloat() { return FloatFromBits(Get32()); }

TDNGSRational TDNGFileStream::GetSRational() {
  TDNGSRational r;
  r.Numerator = static_cast<int32_t>(Get32());
  r.Denominator = static_cast<int32_t>(Get32());
  return r;
}

std::string TDNGFileStream::ReadString(uint32_t Count) {
  if (!Fits(Position(), Count)) throw EDNGReadError("Stream read error");
  std::string s(Count, '\0');
  if (Count > 0 && !ReadBytes(s.data(), Count)) throw EDNGReadError("Stream read error");
  if (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

int64_t TDNGFileStream::Position() const {
  const std::streampos p = FStream.tellg();
  return p == std::streampos(-1) ? -1 : static_cast<int64_t>(p);
}

void TDNGFileStream::SetPosition(int64_t Position) {
  FStream.clear();
  FStream.seekg(static_cast<std::streamoff>(Position));
}

void TDNGFileStream::Seek(int64_t Delta) { SetPosition(Position() + Delta); }

bool TDNGFileStream::Fits(int64_t Position, int64_t Bytes) const {
  return FEnd >= 0 && Position >= 0 && Bytes >= 0 && Position <= FEnd && Bytes <= FEnd - Position;
}

bool TDNGFileStream::ReadHSVTable(TDNGHSVTable& Table, int64_t Origin) {
  Table.Entries.clear();
  const int64_t grid = Table.GridSize();
  const int64_t start = Origin + Table.Offset;
  // The size check comes before any allocation: a lying count cannot make
  // the reader reserve more than the file holds.
  if (grid == 0 || !Fits(start, grid * 12)) return false;
  std::vector<unsigned char> bytes(static_cast<size_t>(grid * 12));
  SetPosition(start);
  if (!ReadBytes(bytes.data(), bytes.size())) return false;
  Table.Entries.reserve(static_cast<size_t>(grid));
  for (int64_t i = 0; i < grid; ++i) {
    const unsigned char* p = bytes.data() + 12 * i;
    TDNGHSVEntry e;
    e.HueShift = FloatFromBits(Order32(p));
    e.SatScale = FloatFromBits(Order32(p + 4));
    e.ValScale = FloatFromBits(Order32(p + 8));
    Table.Append(e);
  }
  return true;
}

bool TDNGFileStream::ReadToneCurve(TDNGHVTable& Curve, int64_t Origin) {
  Curve.Points.clear();
  const int64_t points = Curve.Count / 2;
  const int64_t start = Origin + Curve.Offset;
  if (points < 1 || !Fits(start, points * 8)) return false;
  std::vector<unsigned char> bytes(static_cast<size_t>(points * 8));
  SetPosition(start);
  if (!ReadBytes(bytes.data(), bytes.size())) return false;
  Curve.Points.resize(static_cast<size_t>(points));
  for (int64_t i = 0; i < points; ++i) {
    Curve.Points[i].X = FloatFromBits(Order32(bytes.data() + 8 * i));
    Curve.Points[i].Y = FloatFromBits(Order32(bytes.data() + 8 * i + 4));
  }
  return true;
}
