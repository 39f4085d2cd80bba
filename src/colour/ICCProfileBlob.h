#pragma once
// The ICC profile of an image, carried beside its pixels between loaders,
// colour management and exporters. Empty means "no profile", read as sRGB.

#include <cstdint>
#include <vector>

struct TICCProfileBlob {
  uint16_t Flags = 0;  // the image library's profile flags, carried unchanged
  std::vector<uint8_t> Data;

  uint32_t Size() const { return static_cast<uint32_t>(Data.size()); }
  bool HasData() const { return !Data.empty(); }
};

// Drops the bytes; Flags stay.
inline void FreeICCBlob(TICCProfileBlob& blob) {
  blob.Data.clear();
  blob.Data.shrink_to_fit();
}
// Source and destination may be the same record.
inline void CopyICCBlob(const TICCProfileBlob& source, TICCProfileBlob& dest) {
  if (&source == &dest) return;
  dest.Flags = source.Flags;
  dest.Data = source.Data;
}
