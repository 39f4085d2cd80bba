#include "app/ToolWindowArrangement.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

#include "base/StreamBytes.h"
#include "lut/CRC64.h"

namespace {

constexpr char kMark[] = "VTWL5";
// The previous kinds: the window's state alone, and one that listed places
// before the window's state.
constexpr char kStateMark[] = "VTWL4";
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

// A place the record can keep: a dock named by a word of the program's, in
// one of the window's dock areas, of a size a desktop can hold.
bool Keepable(const TDockedPlace& place) {
  const QByteArray name = place.Dock.toLatin1();
  const bool word =
      !name.isEmpty() && name.size() <= kMostNameBytes && QString::fromLatin1(name) == place.Dock &&
      std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
  const bool area = place.Area == 1 || place.Area == 2 || place.Area == 4 || place.Area == 8;
  const auto extent = [](int v) { return v > 0 && v < kMostExtent; };
  return word && area && extent(place.Size.width()) && extent(place.Size.height());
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
  if (arrangement.BesidePicture.size() > size_t(kMostPlaces) ||
      !std::all_of(arrangement.BesidePicture.begin(), arrangement.BesidePicture.end(), Keepable))
    return {};
  QByteArray record(kMark, kMarkSize);
  AppendUInt32(record, uint32_t(arrangement.WindowState.size()));
  record.append(arrangement.WindowState);
  record.append(char(arrangement.PictureElsewhere ? 1 : 0));
  record.append(char(arrangement.BesidePicture.size()));
  for (const TDockedPlace& place : arrangement.BesidePicture) {
    const QByteArray name = place.Dock.toLatin1();
    record.append(char(name.size()));
    record.append(name);
    record.append(char(place.Area));
    AppendUInt32(record, uint32_t(place.Size.width()));
    AppendUInt32(record, uint32_t(place.Size.height()));
  }
  if (record.size() + kCrcSize > MostToolWindowArrangementBytes) return {};
  const uint64_t crc = Checksum(record, record.size());
  AppendUInt32(record, uint32_t(crc));
  AppendUInt32(record, uint32_t(crc >> 32));
  return record;
}

bool ReadToolWindowArrangement(const QByteArray& saved, TToolWindowArrangement& arrangement) {
  const bool withPlaces = saved.startsWith(QByteArray(kPlacesMark, kMarkSize));
  const bool besidePicture = saved.startsWith(QByteArray(kMark, kMarkSize));
  if (saved.size() < kMarkSize + 4 + kCrcSize || saved.size() > MostToolWindowArrangementBytes ||
      !(withPlaces || besidePicture || saved.startsWith(QByteArray(kStateMark, kMarkSize))))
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
  if (!r.Int32(stateSize) || !r.Bytes(stateSize, read.WindowState)) return false;
  if (besidePicture) {
    int elsewhere = 0, count = 0;
    if (!r.Byte(elsewhere) || elsewhere > 1 || !r.Byte(count) || count > kMostPlaces) return false;
    read.PictureElsewhere = elsewhere == 1;
    for (int i = 0; i < count; ++i) {
      int length = 0, area = 0;
      int32_t width = 0, height = 0;
      QByteArray name;
      if (!r.Byte(length) || !r.Bytes(length, name) || !r.Byte(area) || !r.Int32(width) || !r.Int32(height))
        return false;
      TDockedPlace place{QString::fromLatin1(name), area, QSize(width, height)};
      if (!Keepable(place)) return false;
      read.BesidePicture.push_back(std::move(place));
    }
  }
  if (!r.AtEnd()) return false;
  arrangement = std::move(read);
  return true;
}
