#include "app/ToolWindowArrangement.h"

#include <cstdint>
#include <utility>

#include "base/StreamBytes.h"
#include "lut/CRC64.h"

namespace {

constexpr char kMark[] = "VTWL4";
// The previous kind, which listed places before the window's state.
constexpr char kPlacesMark[] = "VTWL3";
constexpr qsizetype kMarkSize = 5;
constexpr int kMostPlaces = 16;
constexpr int kMostNameBytes = 64;
constexpr qsizetype kCrcSize = 8;
// A frame from the record lies within what a desktop can be.
constexpr int32_t kMostExtent = 1 << 16;

void AppendUInt32(QByteArray& to, uint32_t v) {
  char bytes[4];
  vantorel::detail::PutUInt32LE(bytes, v);
  to.append(bytes, 4);
}

uint64_t Checksum(const QByteArray& bytes, qsizetype count) {
  return Crc64Of(bytes.constData(), static_cast<int32_t>(count));
}

// The fields of a record whose checksum held, read within its bounds.
class TFieldReader {
public:
  explicit TFieldReader(const QByteArray& bytes, qsizetype end) : FBytes(bytes), FEnd(end) {}
  bool Byte(int& v) {
    if (FAt + 1 > FEnd) return false;
    v = static_cast<unsigned char>(FBytes[FAt++]);
    return true;
  }
  bool Int32(int32_t& v) {
    if (FAt + 4 > FEnd) return false;
    v = vantorel::detail::GetInt32LE(FBytes.constData() + FAt);
    FAt += 4;
    return true;
  }
  bool Bytes(qsizetype count, QByteArray& v) {
    if (count < 0 || count > FEnd - FAt) return false;
    v = FBytes.mid(FAt, count);
    FAt += count;
    return true;
  }
  bool AtEnd() const { return FAt == FEnd; }

private:
  const QByteArray& FBytes;
  qsizetype FEnd;
  qsizetype FAt = kMarkSize;
};

}  // namespace

QByteArray WriteToolWindowArrangement(const TToolWindowArrangement& arrangement) {
  QByteArray record(kMark, kMarkSize);
  AppendUInt32(record, uint32_t(arrangement.WindowState.size()));
  record.append(arrangement.WindowState);
  if (record.size() + kCrcSize > MostToolWindowArrangementBytes) return {};
  const uint64_t crc = Checksum(record, record.size());
  AppendUInt32(record, uint32_t(crc));
  AppendUInt32(record, uint32_t(crc >> 32));
  return record;
}

bool ReadToolWindowArrangement(const QByteArray& saved, TToolWindowArrangement& arrangement) {
  const bool withPlaces = saved.startsWith(QByteArray(kPlacesMark, kMarkSize));
  if (saved.size() < kMarkSize + 4 + kCrcSize || saved.size() > MostToolWindowArrangementBytes ||
      !(withPlaces || saved.startsWith(QByteArray(kMark, kMarkSize))))
    return false;
  // The checksum first: nothing of a damaged record is read.
  const qsizetype end = saved.size() - kCrcSize;
  const uint64_t stored = uint64_t(vantorel::detail::GetUInt32LE(saved.constData() + end)) |
                          (uint64_t(vantorel::detail::GetUInt32LE(saved.constData() + end + 4)) << 32);
  if (Checksum(saved, end) != stored) return false;
  TFieldReader r(saved, end);
  if (withPlaces) {
    // Each place within its bounds, though the window records now tell them.
    int count = 0;
    if (!r.Byte(count) || count < 1 || count > kMostPlaces) return false;
    for (int i = 0; i < count; ++i) {
      int length = 0, floating = 0;
      QByteArray name;
      if (!r.Byte(length) || length < 1 || length > kMostNameBytes || !r.Bytes(length, name) || !r.Byte(floating) ||
          floating > 1)
        return false;
      for (int k = 0; k < 4; ++k)
        if (int32_t x = 0; !r.Int32(x) || x <= -kMostExtent || x >= kMostExtent) return false;
    }
  }
  TToolWindowArrangement read;
  int32_t stateSize = 0;
  if (!r.Int32(stateSize) || !r.Bytes(stateSize, read.WindowState) || !r.AtEnd()) return false;
  arrangement = std::move(read);
  return true;
}
