/*
 * Rewrites display pixels into diagnostic pictures, working on packed alpha, red, green and blue
 * bytes. ViewChannelsProcess picks a routine by mode and passes the same image as source and
 * destination, so the picture shown is replaced. The point routines share MapPixels and differ
 * only in the function they hand it; the zone view has its own loop because it must know rows and
 * columns to leave the margins alone.
 */
#include "base/Images_ViewChannels.h"

#include <algorithm>

#include "base/ImagesClipWarning.h"

namespace {

constexpr std::array<uint32_t, 256> MakeZonePalette() {
  struct Run {
    int Last;
    uint32_t Colour;
  };
  // Last is inclusive and level carries on from run to run, so the ends must rise and finish at
  // 255 to fill the table: levels 0 to 23 take the first colour, 24 to 49 the second.
  constexpr Run runs[] = {{23, 0x321430},  {49, 0x00436A},  {75, 0x065B7A},  {101, 0x6B6B6B}, {127, 0x569C2A},
                          {153, 0x8C8C8C}, {179, 0xF27468}, {205, 0xCBCBCB}, {231, 0xFFF616}, {255, 0xFF0000}};
  std::array<uint32_t, 256> palette{};
  int level = 0;
  for (const Run& run : runs)
    for (; level <= run.Last; ++level) palette[level] = run.Colour;
  return palette;
}

inline uint32_t Byte(uint32_t p, int shift) { return (p >> shift) & 0xFF; }
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Dest[i] := F(Src[i]) over the pixels both images have.
template <typename F>
void MapPixels(const TImage32& src, TImage32& dest, F f) {
  if (!src.Data || !dest.Data) return;
  const int64_t n = std::min(src.Size, dest.Size);
  for (int64_t i = 0; i < n; ++i) dest.Data[i] = f(src.Data[i]);
}

}  // namespace

const std::array<uint32_t, 256> ZonePalette = MakeZonePalette();

void ViewChannelsProcess(const TImage32& image, uint8_t mode) {
  // The header is only read; the routines write through its pixel block.
  TImage32 view = image;
  switch (mode) {
    case 1:
      ProcessImage32ClipWarning(view, view);
      break;
    case 2:
      ProcessImage32SingleChannel(view, view, 1);
      break;
    case 3:
      ProcessImage32SingleChannel(view, view, 2);
      break;
    case 4:
      ProcessImage32SingleChannel(view, view, 3);
      break;
    case 5:
      ProcessImage32SingleChannel(view, view, 4);
      break;
    case 6:
      ProcessImage32Luma(view, view);
      break;
    case 7:
      ProcessImage32BlacksWhites(view, view);
      break;
    case 8:
      ProcessImage32MaxChannel(view, view);
      break;
    case 9:
      ProcessImage32ZonePalette(view, view);
      break;
    default:
      break;
  }
}

void ProcessImage32SingleChannel(const TImage32& src, TImage32& dest, int32_t channel) {
  if (channel < 1 || channel > 4) return;
  MapPixels(src, dest, [channel](uint32_t p) {
    const uint32_t a = Byte(p, 24), r = Byte(p, 16), g = Byte(p, 8), b = Byte(p, 0);
    // Takes off a sixteenth: 255 becomes 240, while values below 16 stay as they are.
    auto tint = [](uint32_t v) { return v - (v >> 4); };
    switch (channel) {
      case 1:
        return Pack(a, r, tint(r), tint(r));
      case 2:
        return Pack(a, tint(g), g, tint(g));
      case 3:
        return Pack(a, tint(b), tint(b), b);
      default:
        return Pack(a, a, a, a);
    }
  });
}

void ProcessImage32Luma(const TImage32& src, TImage32& dest) {
  MapPixels(src, dest, [](uint32_t p) {
    // The weights add up to 1000, so white stays 255 and no result exceeds a byte.
    const uint32_t g = (Byte(p, 16) * 241 + Byte(p, 8) * 691 + Byte(p, 0) * 68) / 1000;
    return Pack(Byte(p, 24), g, g, g);
  });
}

void ProcessImage32BlacksWhites(const TImage32& src, TImage32& dest) {
  auto expand = [](uint32_t v) -> uint32_t {
    // 15 becomes 120 and 240 becomes 135, so both ends stay clear of the flat 128 between them.
    if (v < 16) return v * 8;
    if (v > 239) return (v - 239) * 8 + 127;
    return 128;
  };
  MapPixels(src, dest,
            [&](uint32_t p) { return Pack(Byte(p, 24), expand(Byte(p, 16)), expand(Byte(p, 8)), expand(Byte(p, 0))); });
}

void ProcessImage32MaxChannel(const TImage32& src, TImage32& dest) {
  MapPixels(src, dest, [](uint32_t p) {
    const uint32_t m = std::max({Byte(p, 16), Byte(p, 8), Byte(p, 0)});
    return Pack(m, m, m, m);
  });
}

void ProcessImage32ZonePalette(const TImage32& src, TImage32& dest) {
  if (!src.Data || !dest.Data) return;
  const int32_t x0 = std::max(src.MarginLeft, 0), x1 = std::min(src.Width - src.MarginRight, src.Width);
  const int32_t y0 = std::max(src.MarginTop, 0), y1 = std::min(src.Height - src.MarginBottom, src.Height);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const int64_t i = int64_t{y} * src.Width + x;
      // The index grows with each step, so the first one past Dest ends the work.
      if (i >= dest.Size) return;
      const uint32_t p = src.Data[i];
      // Weights of 256 in all keep the level within 0 to 255, a valid palette index.
      const uint32_t level = (Byte(p, 16) * 76 + Byte(p, 8) * 150 + Byte(p, 0) * 30) >> 8;
      dest.Data[i] = ZonePalette[level] | 0xFF000000u;
    }
  }
}
