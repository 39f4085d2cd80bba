#include "base/ImagesClipWarning.h"

#include "platform/PlatformMessages.h"

namespace {

// The colour part (0xRRGGBB) for a pixel whose R, G or B is 0 or 255; the
// first rule that matches wins, highlights before shadows. -1: no rule.
int64_t ClipColour(uint32_t r, uint32_t g, uint32_t b) {
  const bool rh = r == 255, gh = g == 255, bh = b == 255;
  if (rh && gh && bh) return 0x202020;
  if (gh && bh) return 0x20FFFF;
  if (rh && bh) return 0xFF20FF;
  if (rh && gh) return 0xFFFF20;
  if (bh) return 0x2020FF;
  if (gh) return 0x20FF20;
  if (rh) return 0xFF2020;
  const bool rl = r == 0, gl = g == 0, bl = b == 0;
  if (rl && gl && bl) return 0x808080;
  if (gl && bl) return 0x008080;
  if (rl && bl) return 0x800080;
  if (rl && gl) return 0x808000;
  if (bl) return 0x000080;
  if (gl) return 0x008000;
  if (rl) return 0x800000;
  return -1;
}

}  // namespace

void ProcessImage32ClipWarning(const TImage32& src, TImage32& dest) {
  if (src.Size != dest.Size) {
    PlainMessageBox("ProcessImage32ClipWarning error - sizes are different");
    return;
  }
  if (!src.Data || !dest.Data) return;
  for (int64_t i = 0; i < src.Size; ++i) {
    const uint32_t p = src.Data[i];
    uint32_t out = p;
    if ((p >> 24) != 0) {
      const int64_t c = ClipColour((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      if (c >= 0) out = (p & 0xFF000000u) | static_cast<uint32_t>(c);
    }
    dest.Data[i] = out;
  }
}
