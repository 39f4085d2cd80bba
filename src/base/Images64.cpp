/*
 * Holds pictures of four 16-bit words a pixel (R, G, B, A) and moves them to and from bitmaps,
 * 32-bit images and raw sample buffers, with box scaling, cropping, alpha edits and colour
 * statistics besides. Each picture is a plain header whose Data owns one block: Alloc obtains it,
 * Dispose frees it, and the other methods rely on a null Data meaning that there is no picture.
 * Rows lie one after another without padding, so pixel (x, y) is at y * Width + x. The margins are
 * kept apart from the lifetime calls; copies, Clear and the fitting calls set them. The fitting
 * calls all run through FitInto, which takes its source boxes from CutSourcePixel and shares the
 * rows among workers.
 */
#include "base/Images64.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/ImageRowWorkers.h"
#include "base/ImagesDetail.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "platform/PlatformMessages.h"
#include "platform/TBitmap.h"

using vantorel::detail::AllocImageBlock;
using vantorel::detail::FreeImageBlock;

namespace {

// Alpha is 0 as well, so this is transparent black; CopyFrom uses it for rows the bitmap cannot
// supply.
constexpr TRGBAPixel64 kBlack{0, 0, 0, 0};

// Keeps the high byte of each word and drops the low one, so 0x12FF becomes 0x12. It undoes both
// ways of widening used here, since v << 8 and v * 257 each have v as their high byte.
inline uint32_t PackShift8(const TRGBAPixel64& p) {
  return (uint32_t{p.A} >> 8 << 24) | (uint32_t{p.R} >> 8 << 16) | (uint32_t{p.G} >> 8 << 8) | (uint32_t{p.B} >> 8);
}

// Adding half the divisor before dividing rounds to the nearest byte: word 255 gives (65025 +
// 32767) / 65535 = 1, where a plain shift gives 0. The largest product, 65535 * 255, plus 32767
// still fits in 32 bits.
inline uint32_t NearestByte(uint16_t word) { return (uint32_t{word} * 255u + 32767u) / 65535u; }

inline uint32_t PackNearest8(const TRGBAPixel64& p) {
  return NearestByte(p.A) << 24 | NearestByte(p.R) << 16 | NearestByte(p.G) << 8 | NearestByte(p.B);
}

// The product is formed in double, where a float times 65535 is exact, so the only rounding is the
// one made by RoundHalfEven.
inline uint16_t FloatSampleToWord(float sample) {
  return RoundHalfEven<uint16_t>(static_cast<double>(sample) * 65535.0);
}

std::string Str(int64_t v) { return std::to_string(v); }

}  // namespace

// ---------------------------------------------------------------- pixels

TRGBAPixel64 MakeRGBA64(uint16_t r, uint16_t g, uint16_t b, uint16_t a) { return TRGBAPixel64{r, g, b, a}; }

// Takes red from the lowest byte and blue from the third, the reverse of the order PackShift8
// writes. Bytes go into the high half of the word, so 255 becomes 65280 and not 65535; an alpha
// made this way does not pass IsOpaque.
void ColorToRGBA64(uint32_t color, TRGBAPixel64& pixel) {
  pixel.R = static_cast<uint16_t>((color & 0xFFu) << 8);
  pixel.G = static_cast<uint16_t>(((color >> 8) & 0xFFu) << 8);
  pixel.B = static_cast<uint16_t>(((color >> 16) & 0xFFu) << 8);
  pixel.A = static_cast<uint16_t>(((color >> 24) & 0xFFu) << 8);
}

uint32_t RGBA64ToBGRA32(const TRGBAPixel64& pixel) { return PackShift8(pixel); }

uint32_t RGBA64ToBGRA32Nearest(const TRGBAPixel64& pixel) { return PackNearest8(pixel); }

// Weight runs from 0 (all a) to 256 (all b) and is limited to that range; both ends reproduce
// their pixel exactly, and results between are rounded down. The weights add up to 256, so a sum
// is at most 65535 * 256 and fits in 32 bits. Each channel is read before it is written, so c may
// be the same pixel as a or b.
void BlendRGBA64(const TRGBAPixel64& a, const TRGBAPixel64& b, int32_t weight, TRGBAPixel64& c) {
  const uint32_t w = static_cast<uint32_t>(std::clamp(weight, 0, 256));
  const uint32_t v = 256 - w;
  c.R = static_cast<uint16_t>((a.R * v + b.R * w) >> 8);
  c.G = static_cast<uint16_t>((a.G * v + b.G * w) >> 8);
  c.B = static_cast<uint16_t>((a.B * v + b.B * w) >> 8);
  c.A = static_cast<uint16_t>((a.A * v + b.A * w) >> 8);
}

// ---------------------------------------------------------------- lifetime

void TImage64::Init(TImage64& image) {
  // Only drops the pointer and the shape: a block still held must be freed first, or its address
  // is lost. The margins keep their values.
  image.Data = nullptr;
  image.Width = 0;
  image.Height = 0;
  image.Size = 0;
}

// Expects a header without a block; one that is still there is reported and freed before the new
// one is made. Returns true only when a block was obtained. A side of 0 or less returns false with
// Data null but with the requested Width and Height left in the header.
bool TImage64::Alloc(TImage64& image, int32_t width, int32_t height) {
  if (image.Data) {
    PlainMessageBox("TImage64.Alloc on not nil object, w=" + Str(width) + " h=" + Str(height));
    FreeImageBlock(image.Data);
    image.Data = nullptr;
  }
  image.Width = width;
  image.Height = height;
  // A negative side would make a positive count of a nonsense shape.
  image.Size = (width > 0 && height > 0) ? static_cast<int64_t>(width) * height : 0;
  if (image.Size <= 0) {
    ShowMessageLogged("TImage64.Alloc error: size=" + Str(image.Size));
    ShowMessageLogged("Error in TImage64.Alloc: not enough memory. Size=" + Str(image.Size));
    return false;
  }
  image.Data = static_cast<TRGBAPixel64*>(AllocImageBlock(image.Size, sizeof(TRGBAPixel64)));
  if (!image.Data) {
    // The byte count is worked out without the multiplication overflowing.
    const int64_t kb = image.Size / 128;
    // A pixel takes 8 bytes, so the kilobytes are Size * 8 / 1024 = Size / 128; 1280 pixels show
    // as 10kb.
    ShowMessageLogged("Exception in TImage64.Alloc, pixels=" + Str(image.Size) + " size=" + Str(kb) +
                      "kb width=" + Str(width) + " height=" + Str(height) + "\n" + vantorel::detail::MemoryUsageText());
    // Resets the shape too, so a failed allocation does not leave a size that describes pixels
    // which are not there.
    Init(image);
  }
  return image.Data != nullptr;
}

// Can be called again on an emptied picture: without a block it returns at once and leaves the
// shape fields as they are.
void TImage64::Dispose(TImage64& image) {
  if (!image.Data) return;
  FreeImageBlock(image.Data);
  Init(image);
}

// The same shape keeps both the block and its old pixels, so callers must not expect cleared
// memory. The outcome of Alloc is not passed on; test Data afterwards.
void TImage64::Realloc(TImage64& image, int32_t width, int32_t height) {
  if (image.Data && image.Width == width && image.Height == height) return;
  Dispose(image);
  Alloc(image, width, height);
}

// Zeroes alpha along with the colours, which leaves the picture fully transparent. The margins are
// reset even when there is no block.
void TImage64::Clear(TImage64& image) {
  if (image.Data && image.Size > 0) std::fill_n(image.Data, image.Size, TRGBAPixel64{});
  image.MarginLeft = image.MarginRight = image.MarginTop = image.MarginBottom = 0;
}

void TImage64::Fill(TImage64& image, const TRGBAPixel64& pixel) {
  if (image.Data) std::fill_n(image.Data, image.Size, pixel);
}

bool TImage64::IsEmpty(const TImage64& image) { return !(image.Data && image.Size > 0); }

// A picture without pixels counts as opaque, and the test is exact: a single alpha of 65534 makes
// the answer false.
bool TImage64::IsOpaque(const TImage64& image) {
  if (IsEmpty(image)) return true;
  return std::all_of(image.Data, image.Data + image.Size, [](const TRGBAPixel64& p) { return p.A == 65535; });
}

// ---------------------------------------------------------------- copy and conversion

namespace {

void CopyMargins(TImage64& dest, const TImage64& src) {
  dest.MarginLeft = src.MarginLeft;
  dest.MarginRight = src.MarginRight;
  dest.MarginTop = src.MarginTop;
  dest.MarginBottom = src.MarginBottom;
}

// Serves pairs of different image types, here TImage32 and TImage64, that have the same four
// margin fields.
template <typename A, typename B>
void CopyMarginsAny(A& dest, const B& src) {
  dest.MarginLeft = src.MarginLeft;
  dest.MarginRight = src.MarginRight;
  dest.MarginTop = src.MarginTop;
  dest.MarginBottom = src.MarginBottom;
}

}  // namespace

void TImage64::Copy(TImage64& dest, const TImage64& src) {
  // Headers sharing one block have nothing to copy, and memcpy must not be given overlapping
  // ranges. Two headers without a block also leave here, before the margins are copied.
  if (src.Data == dest.Data) return;
  // A block with the same pixel count is reused. Otherwise it is freed first, because Alloc
  // expects an empty header.
  if (dest.Size != src.Size) Dispose(dest);
  if (!dest.Data) Alloc(dest, src.Width, src.Height);
  if (dest.Data && src.Data) std::memcpy(dest.Data, src.Data, static_cast<size_t>(dest.Size) * sizeof(TRGBAPixel64));
  CopyMargins(dest, src);
}

void TImage64::CopyFrom(TImage64& image, TBitmap& bitmap) {
  const int32_t w = bitmap.Width();
  const int32_t h = bitmap.Height();
  // Alloc reports a block it finds in the header, so the old picture has to go first. It is
  // therefore lost even if the new allocation or the format test below fails.
  Dispose(image);
  if (!Alloc(image, w, h)) return;
  // This changes the caller's bitmap itself, giving it a format whose rows can be read as plain
  // bytes.
  if (bitmap.PixelFormat() == pfDevice) bitmap.SetPixelFormat(pf32bit);
  const TPixelFormat format = bitmap.PixelFormat();
  if (format != pf24bit && format != pf32bit) {
    // Leave defined pixels behind rather than whatever the block held.
    Clear(image);
    PlainMessageBox("TImage64.CopyFrom - unsupported PixelFormat: " + Str(static_cast<int>(format)));
    return;
  }
  const int step = format == pf24bit ? 3 : 4;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* line = bitmap.ScanLine(y);
    TRGBAPixel64* row = image.Data + int64_t{y} * w;
    if (!line) {
      std::fill_n(row, w, kBlack);
      continue;
    }
    // Bitmap bytes lie in the order blue, green, red. They are shifted into the high half of the
    // word, so white becomes 65280 per channel, unlike the 65535 that CopyFromImage32 produces.
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = line + step * x;
      // The alpha word is set opaque here; the bitmap's alpha is not taken.
      row[x] = TRGBAPixel64{static_cast<uint16_t>(p[2] << 8), static_cast<uint16_t>(p[1] << 8),
                            static_cast<uint16_t>(p[0] << 8), 65535};
    }
  }
}

void TImage64::CopyTo(const TImage64& image, TBitmap& bitmap) {
  // The bitmap is resized before its format is tested, so it takes the new shape even when the
  // copy is then refused. The format has to be chosen by the caller beforehand.
  bitmap.SetWidth(image.Width);
  bitmap.SetHeight(image.Height);
  const TPixelFormat format = bitmap.PixelFormat();
  if (format != pf24bit && format != pf32bit) {
    PlainMessageBox("TImage64.CopyTo error: Wrong pixel format");
    return;
  }
  if (!image.Data) return;
  for (int32_t y = 0; y < image.Height; ++y) {
    uint8_t* line = bitmap.ScanLine(y);
    if (!line) continue;
    const TRGBAPixel64* row = image.Data + int64_t{y} * image.Width;
    if (format == pf32bit) {
      uint32_t* out = reinterpret_cast<uint32_t*>(line);
      for (int32_t x = 0; x < image.Width; ++x) out[x] = PackShift8(row[x]);
    } else {
      // The 24-bit form has no room for alpha, which is dropped here; the 32-bit branch keeps its
      // high byte.
      for (int32_t x = 0; x < image.Width; ++x) {
        line[3 * x] = static_cast<uint8_t>(row[x].B >> 8);
        line[3 * x + 1] = static_cast<uint8_t>(row[x].G >> 8);
        line[3 * x + 2] = static_cast<uint8_t>(row[x].R >> 8);
      }
    }
  }
}

void TImage64::CopyFromImage32(TImage64& image, const TImage32& src) {
  // A block of the same shape is reused: every pixel is overwritten anyway,
  // and fresh pages cost far more than the conversion itself.
  const bool reuse = image.Data && src.Data && image.Width == src.Width && image.Height == src.Height;
  if (!reuse) {
    Dispose(image);
    Alloc(image, src.Width, src.Height);
  }
  if (image.Data && src.Data) {
    const uint32_t* in = src.Data;
    TRGBAPixel64* out = image.Data;
    const int64_t n = std::min(image.Size, src.Size);
    for (int64_t i = 0; i < n; ++i) {
      const uint32_t c = in[i];
      // Multiplying by 257 repeats the byte in both halves of the word, which spreads 0..255
      // evenly over 0..65535: 128 becomes 0x8080 and 255 becomes 65535.
      out[i].R = static_cast<uint16_t>(((c >> 16) & 0xFFu) * 257u);
      out[i].G = static_cast<uint16_t>(((c >> 8) & 0xFFu) * 257u);
      out[i].B = static_cast<uint16_t>((c & 0xFFu) * 257u);
      out[i].A = static_cast<uint16_t>((c >> 24) * 257u);
    }
  }
  // Runs even when no pixels were copied, so the margins follow the source in every case.
  CopyMarginsAny(image, src);
}

namespace {
// Src into Dest a pixel at a time, each 16-bit word made a byte by Pack.
template <uint32_t (*Pack)(const TRGBAPixel64&)>
void PackInto(const TImage64& src, TImage32& dest) {
  if (dest.Size != src.Size) TImage32::Realloc(dest, src.Width, src.Height);
  if (dest.Data && src.Data) {
    const TRGBAPixel64* in = src.Data;
    uint32_t* out = dest.Data;
    const int64_t n = std::min(dest.Size, src.Size);
    for (int64_t i = 0; i < n; ++i) out[i] = Pack(in[i]);
  }
  CopyMarginsAny(dest, src);
}
}  // namespace

void TImage64::CopyToImage32(const TImage64& src, TImage32& dest) { PackInto<PackShift8>(src, dest); }

void TImage64::CopyToImage32Nearest(const TImage64& src, TImage32& dest) { PackInto<PackNearest8>(src, dest); }

// Fits the whole source into width x height with its proportions kept, centred on the background,
// each output pixel being the mean of a box of source pixels. For 400 x 200 into 100 x 100, h
// becomes 50, the boxes are 4 x 4 and the picture starts at row 25. Sides below 2 just clear dest.
void TImage32::MakeThumbnail(const TImage64& src, TImage32& dest, int32_t width, int32_t height, TColor background) {
  if (src.Size <= 0 || !src.Data || width < 2 || height < 2 || src.Width < 2 || src.Height < 2) {
    TImage32::Clear(dest);
    return;
  }
  TImage32::Realloc(dest, width, height);
  if (!dest.Data) return;
  TImage32::Fill(dest, background);
  const double srcAspect = static_cast<double>(src.Width) / src.Height;
  const double dstAspect = static_cast<double>(width) / height;
  int64_t w = width, h = height;
  if (srcAspect < dstAspect) {
    w = RoundHalfEven(static_cast<double>(height) / src.Height * src.Width);
  } else if (srcAspect > dstAspect) {
    h = RoundHalfEven(static_cast<double>(width) / src.Width * src.Height);
  }
  // A very thin source can round to nothing: 1000 x 2 into 50 x 50 gives h = 0.1, rounded to 0. At
  // least 1 is needed because h and w are divisors below.
  w = std::clamp<int64_t>(w, 1, width);
  h = std::clamp<int64_t>(h, 1, height);
  // Whole source pixels per output pixel. When the source is smaller than the target this is held
  // at 1, and source pixels are simply repeated.
  const int64_t bx = std::max<int64_t>(src.Width / w, 1);
  const int64_t by = std::max<int64_t>(src.Height / h, 1);
  const int64_t offX = (width - w) / 2;
  const int64_t offY = (height - h) / 2;
  // One division does both the averaging and the step from word to byte. With a 4 x 4 box of full
  // words, 16 * 65535 / 4096 gives 255, so the result cannot spill into the neighbouring channel.
  const uint64_t divisor = static_cast<uint64_t>(bx * by * 256);
  for (int64_t r = 0; r < h; ++r) {
    const int64_t firstRow = r * src.Height / h;
    uint32_t* out = dest.Data + (r + offY) * width + offX;
    for (int64_t u = 0; u < w; ++u) {
      const int64_t firstCol = u * src.Width / w;
      uint64_t sr = 0, sg = 0, sb = 0;
      uint16_t alpha = 0;
      for (int64_t j = 0; j < by; ++j) {
        for (int64_t i = 0; i < bx; ++i) {
          // The limit keeps the index inside the block, whatever the box.
          const int64_t index = std::min((firstRow + j) * src.Width + firstCol + i, src.Size - 1);
          const TRGBAPixel64& p = src.Data[index];
          sr += p.R;
          sg += p.G;
          sb += p.B;
          // Alpha is not averaged: the last pixel read in the box decides it.
          alpha = p.A;
        }
      }
      out[u] = (uint32_t{alpha} >> 8 << 24) | (static_cast<uint32_t>(sr / divisor) << 16) |
               (static_cast<uint32_t>(sg / divisor) << 8) | static_cast<uint32_t>(sb / divisor);
    }
  }
  // Records the background borders around the centred picture.
  dest.MarginLeft = dest.MarginRight = static_cast<int32_t>(offX);
  dest.MarginTop = dest.MarginBottom = static_cast<int32_t>(offY);
}

namespace {

// Common loop of the three raw readers; convert turns one sample into a word, and name only serves
// the message. Samples are taken as red, green, blue. The header should hold no block, since Alloc
// would report it.
template <typename Sample, typename Convert>
void CopyFromRaw(TImage64& image, const void* data, int32_t width, int32_t height, bool hasAlpha, Convert convert,
                 const char* name) {
  if (!TImage64::Alloc(image, width, height)) return;
  if (!data) {
    PlainMessageBox(std::string("Exception in TImage64.") + name + " source is nil, Width=" + Str(width) +
                    " Height=" + Str(height) + " I=0");
    return;
  }
  const Sample* in = static_cast<const Sample*>(data);
  // hasAlpha only sets the distance between pixels: a fourth sample is stepped over, and the alpha
  // stored is 65535 either way.
  const int k = hasAlpha ? 4 : 3;
  TRGBAPixel64* out = image.Data;
  for (int64_t i = 0; i < image.Size; ++i) {
    const Sample* s = in + k * i;
    out[i] = TRGBAPixel64{convert(s[0]), convert(s[1]), convert(s[2]), 65535};
  }
}

}  // namespace

void TImage64::CopyFromRawBytes(TImage64& image, const void* data, int32_t width, int32_t height, bool hasAlpha) {
  // Bytes are widened by 257, so 255 reaches the full 65535.
  CopyFromRaw<uint8_t>(
      image, data, width, height, hasAlpha, [](uint8_t v) { return static_cast<uint16_t>(v * 257u); },
      "CopyFromRawBytes");
}

void TImage64::CopyFromRawWords(TImage64& image, const void* data, int32_t width, int32_t height, bool hasAlpha) {
  CopyFromRaw<uint16_t>(
      image, data, width, height, hasAlpha, [](uint16_t v) { return v; }, "CopyFromRawWords");
}

void TImage64::CopyFromRawFloat(TImage64& image, const void* data, int32_t width, int32_t height, bool hasAlpha) {
  // The samples are limited on the way; the caller's buffer stays as it was.
  CopyFromRaw<float>(image, data, width, height, hasAlpha, FloatSampleToWord, "CopyFromRawFloat");
}

// Widens grey words in place to opaque pixels. The buffer must already have room for count * 8
// bytes, although only count * 2 of them hold samples at the start.
void RawImageConvert16to64(void* data, int64_t count) {
  if (!data) {
    if (count > 0) PlainMessageBox("Exception in RawImageConvert16to64, i=0 / " + Str(count));
    return;
  }
  const uint16_t* in = static_cast<const uint16_t*>(data);
  TRGBAPixel64* out = static_cast<TRGBAPixel64*>(data);
  // From the last sample down, so that no sample is overwritten before it is read.
  for (int64_t i = count - 1; i >= 0; --i) {
    // The copy in v matters for the first pixel, where out[0] covers in[0] itself.
    const uint16_t v = in[i];
    out[i] = TRGBAPixel64{v, v, v, 65535};
  }
}

// Works in place, so the buffer must hold count * 8 bytes while the samples fill only count * 6.
// Going downwards keeps unread samples intact: pixel 1 writes words 4 to 7, and pixel 0 still has
// its words 0 to 2.
void ExpandRGB48ToRGBA64(void* data, int64_t count) {
  if (!data) return;
  const uint16_t* in = static_cast<const uint16_t*>(data);
  TRGBAPixel64* out = static_cast<TRGBAPixel64*>(data);
  for (int64_t i = count - 1; i >= 0; --i) {
    // All three are read before the write because the two ranges overlap at low indexes: pixel 1
    // reads words 3 to 5 and writes 4 to 7.
    const uint16_t r = in[3 * i], g = in[3 * i + 1], b = in[3 * i + 2];
    out[i] = TRGBAPixel64{r, g, b, 65535};
  }
}

void TImage64::MakeHaldIdentity(TImage64& image, int32_t level) {
  // Below 2 the cube has one step and the ramp would divide by zero; a side
  // beyond 32 bits cannot be described by the header.
  if (level < 2 || int64_t{level} * level * level > INT32_MAX) return;
  // n is the number of steps per colour axis, and the picture's side is n * level, so it holds
  // exactly n * n * n pixels. Level 8 gives 64 steps and a 512 x 512 picture, 262144 pixels.
  const int64_t n = int64_t{level} * level;
  if (!Alloc(image, static_cast<int32_t>(n * level), static_cast<int32_t>(n * level))) return;
  TRGBAPixel64* out = image.Data;
  std::vector<uint16_t> ramp(static_cast<size_t>(n));
  // Spreads the steps so that the first is 0 and the last exactly 65535, those between rounded
  // down: with 64 steps, step 1 is 65535 / 63 = 1040.
  for (int64_t i = 0; i < n; ++i) ramp[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 65535 / (n - 1));
  // k runs through the pixels in memory order while red changes fastest, then green, then blue. A
  // colour's position in the picture depends on this nesting.
  int64_t k = 0;
  for (int64_t b = 0; b < n; ++b)
    for (int64_t g = 0; g < n; ++g)
      for (int64_t r = 0; r < n; ++r, ++k)
        out[k] = TRGBAPixel64{ramp[static_cast<size_t>(r)], ramp[static_cast<size_t>(g)], ramp[static_cast<size_t>(b)],
                              65535};
}

// ---------------------------------------------------------------- geometry

void TImage64::Crop(const TImage64& src, TImage64& dest, const TRect& rect) {
  // Right and Bottom are exclusive. The rectangle is cut to the source first, which keeps the row
  // copies inside its block; if nothing remains, Alloc reports it and dest ends without a block.
  TRect r = rect;
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, src.Width);
  r.Bottom = std::min(r.Bottom, src.Height);
  TImage64 part;
  Alloc(part, r.Right - r.Left, r.Bottom - r.Top);
  if (part.Data && src.Data) {
    for (int32_t y = 0; y < part.Height; ++y)
      std::memcpy(part.Data + int64_t{y} * part.Width, src.Data + int64_t{y + r.Top} * src.Width + r.Left,
                  static_cast<size_t>(part.Width) * sizeof(TRGBAPixel64));
  }
  // The old block goes only after the pixels were copied out, so dest may be the same picture as
  // src. The assignment then hands part's block to dest, which owns it from here on; part must not
  // be disposed.
  Dispose(dest);
  dest = part;
}

namespace {

// Spread: 1 spreads the source over one pixel more than Rect holds (the
// boxes of FitIntoRect), 0 over Rect exactly.
void FitInto(TImage64& image, const TRect& rect, const TImage64& src, const TRGBAPixel64& background, bool opaque,
             int64_t spread) {
  // image must already have its shape and block, as nothing is allocated here. Without a source
  // neither the margins nor the pixels change.
  if (!src.Data) return;
  // The margins are the strips outside Rect; a Rect reaching beyond the picture gives 0 on that
  // side.
  image.MarginLeft = rect.Left > 0 ? rect.Left : 0;
  image.MarginRight = image.Width > rect.Right ? image.Width - rect.Right : 0;
  image.MarginTop = rect.Top > 0 ? rect.Top : 0;
  image.MarginBottom = image.Height > rect.Bottom ? image.Height - rect.Bottom : 0;
  if (!image.Data) return;
  // The +1 divisors of FitIntoRect are deliberate: they keep every box
  // inside the source, at the price of the last source row and column
  // taking little part. The exact spread keeps them inside as well.
  const int64_t spanX = int64_t{rect.Right} - rect.Left + spread;
  const int64_t spanY = int64_t{rect.Bottom} - rect.Top + spread;
  const int64_t sw = src.Width, sh = src.Height;
  // The column boxes are the same for every row, so they are worked out once. Columns outside Rect
  // keep 0 here, which is not used because those pixels take the background.
  std::vector<int64_t> colFirst(static_cast<size_t>(image.Width)), colLast(static_cast<size_t>(image.Width));
  for (int32_t x = 0; x < image.Width; ++x) {
    if (x < rect.Left || x >= rect.Right) continue;
    // A box ends just before the next column's cut, so when shrinking, neighbours neither overlap
    // nor leave a gap. With 1000 source columns into 100, the last box is 990..999 for spread 0
    // and 980..989 for spread 1. When enlarging, both cuts can fall on one pixel, and max keeps
    // the box at that single column.
    const int64_t f = TImage64::CutSourcePixel(sw, spanX, x - rect.Left);
    colFirst[static_cast<size_t>(x)] = f;
    colLast[static_cast<size_t>(x)] = std::max(f, TImage64::CutSourcePixel(sw, spanX, x - rect.Left + 1) - 1);
  }
  // Every row of the picture is made from its own boxes of the source: the
  // rows are shared among the workers by the source pixels they read (a
  // photo of tens of megapixels into a pane).
  vantorel::detail::ForEachRowRange(image.Height, src.Size, [&](int64_t firstRow, int64_t endRow) {
    // A call writes only the rows of its own range and merely reads the source and the column
    // tables, so the workers need no lock. Code added here must keep to that.
    for (int64_t y = firstRow; y < endRow; ++y) {
      TRGBAPixel64* out = image.Data + y * image.Width;
      const bool rowInside = y >= rect.Top && y < rect.Bottom;
      int64_t rowFirst = 0, rowLast = -1;
      if (rowInside) {
        rowFirst = TImage64::CutSourcePixel(sh, spanY, y - rect.Top);
        rowLast = std::max(rowFirst, TImage64::CutSourcePixel(sh, spanY, y - rect.Top + 1) - 1);
      }
      for (int32_t x = 0; x < image.Width; ++x) {
        if (!rowInside || x < rect.Left || x >= rect.Right) {
          out[x] = background;
          continue;
        }
        const int64_t c0 = colFirst[static_cast<size_t>(x)], c1 = colLast[static_cast<size_t>(x)];
        // A box reaching outside the source is not read; its output pixel keeps the value it had.
        if (rowFirst < 0 || c0 < 0 || rowLast >= sh || c1 >= sw) continue;
        // 64-bit sums: any box size is safe.
        uint64_t sr = 0, sg = 0, sb = 0, sa = 0;
        for (int64_t yy = rowFirst; yy <= rowLast; ++yy) {
          const TRGBAPixel64* p = src.Data + yy * sw;
          for (int64_t xx = c0; xx <= c1; ++xx) {
            sr += p[xx].R;
            sg += p[xx].G;
            sb += p[xx].B;
            sa += p[xx].A;
          }
        }
        // At least 1, since max above keeps each last index from falling below its first. The mean
        // is rounded down, and colours are not weighted by alpha, so transparent pixels count as
        // much as opaque ones.
        const uint64_t count = static_cast<uint64_t>((rowLast - rowFirst + 1) * (c1 - c0 + 1));
        out[x] =
            TRGBAPixel64{static_cast<uint16_t>(sr / count), static_cast<uint16_t>(sg / count),
                         static_cast<uint16_t>(sb / count), opaque ? uint16_t{65535} : static_cast<uint16_t>(sa / count)};
      }
    }
  });
}

}  // namespace

void TImage64::FitIntoRect(TImage64& image, const TRect& rect, const TImage64& src, const TRGBAPixel64& background) {
  FitInto(image, rect, src, background, false, 1);
}

void TImage64::FitIntoRectOpaque(TImage64& image, const TRect& rect, const TImage64& src,
                                 const TRGBAPixel64& background) {
  FitInto(image, rect, src, background, true, 1);
}

// First source pixel of the box at offset when size pixels are spread over span. The box ends one
// before the cut of offset + 1. A span of 0 or less returns the offset unscaled.
int64_t TImage64::CutSourcePixel(int64_t size, int64_t span, int64_t offset) {
  if (span <= 0) return offset;
  const int64_t n = size * offset;
  // Rounded down on both sides of the edge.
  return n >= 0 ? n / span : -((-n + span - 1) / span);
}

void TImage64::CutIntoRect(TImage64& image, const TRect& rect, const TImage64& src, const TRGBAPixel64& background,
                           bool opaque) {
  FitInto(image, rect, src, background, opaque, 0);
}

void TImage64::HalfSize(TImage64& image) {
  if (!image.Data) return;
  TImage64 old = image;
  // old now holds the block. Clearing the pointer keeps Alloc from reporting and freeing the
  // pixels that are still to be read.
  image.Data = nullptr;
  const bool ok = Alloc(image, old.Width / 2, old.Height / 2);
  // Only a real allocation failure restores the picture. A side of 1 halves to 0, and then the
  // picture is left without a block while the old one is still freed below.
  if (!ok && old.Width / 2 > 0 && old.Height / 2 > 0) {
    // A failed allocation keeps the picture instead of losing it.
    image = old;
    return;
  }
  if (ok) {
    const int64_t ow = old.Width;
    for (int32_t y = 0; y < image.Height; ++y) {
      const TRGBAPixel64* r0 = old.Data + 2 * int64_t{y} * ow;
      const TRGBAPixel64* r1 = r0 + ow;
      TRGBAPixel64* out = image.Data + int64_t{y} * image.Width;
      // Averages 2 x 2 pixels through three half-and-half blends, each rounding down. An odd last
      // column or row is left out: a width of 5 gives 2.
      for (int32_t x = 0; x < image.Width; ++x) {
        TRGBAPixel64 top, bottom;
        BlendRGBA64(r0[2 * x], r0[2 * x + 1], 128, top);
        BlendRGBA64(r1[2 * x], r1[2 * x + 1], 128, bottom);
        BlendRGBA64(top, bottom, 128, out[x]);
      }
    }
  }
  FreeImageBlock(old.Data);
}

void TImage64::RotateCW(TImage64& image) { vantorel::detail::RotateQuarter<TImage64>(image, true); }
void TImage64::RotateCCW(TImage64& image) { vantorel::detail::RotateQuarter<TImage64>(image, false); }

void TImage64::FlipVertical(TImage64& image) {
  if (image.Data) vantorel::detail::FlipRows(image.Data, image.Width, image.Height);
}

void TImage64::FlipHorizontal(TImage64& image) {
  if (image.Data) vantorel::detail::FlipColumns(image.Data, image.Width, image.Height);
}

void TImage64::SwapRB(TImage64& image) {
  if (!image.Data) return;
  for (int64_t i = 0; i < image.Size; ++i) std::swap(image.Data[i].R, image.Data[i].B);
}

// ---------------------------------------------------------------- alpha

void TImage64::SetAlpha(TImage64& image, uint16_t alpha) {
  if (!image.Data) return;
  for (int64_t i = 0; i < image.Size; ++i) image.Data[i].A = alpha;
}

// Both corners belong to the area, unlike the rectangles of Crop and FitInto: (0, 0) to (1, 1)
// sets four pixels. Corners outside are cut to the picture, and reversed corners set nothing.
void TImage64::SetAlphaRect(TImage64& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t alpha) {
  if (!image.Data) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, image.Width - 1);
  y2 = std::min(y2, image.Height - 1);
  for (int32_t y = y1; y <= y2; ++y) {
    TRGBAPixel64* row = image.Data + int64_t{y} * image.Width;
    for (int32_t x = x1; x <= x2; ++x) row[x].A = alpha;
  }
}

void TImage64::ScaleAlpha(TImage64& image, float k) {
  // Written as a negated comparison so that NaN is turned away together with negative factors.
  if (!image.Data || !(k >= 0.0f)) return;
  for (int64_t i = 0; i < image.Size; ++i) {
    image.Data[i].A = RoundHalfEven<uint16_t>(static_cast<double>(k) * image.Data[i].A);
  }
}

void TImage64::InvertAlpha(TImage64& image) {
  if (!image.Data) return;
  for (int64_t i = 0; i < image.Size; ++i) image.Data[i].A = static_cast<uint16_t>(65535 - image.Data[i].A);
}

void TImage64::CopyAlphaFrom(TImage64& dest, const TImage64& src) {
  // The shapes must match, not just the pixel counts, since alpha is carried over by position in
  // memory.
  if (dest.Width != src.Width || dest.Height != src.Height) {
    PlainMessageBox("Error in TImage64.CopyAlphaFrom: sizes differ");
    return;
  }
  if (!dest.Data || !src.Data) return;
  for (int64_t i = 0; i < dest.Size; ++i) dest.Data[i].A = src.Data[i].A;
}

void TImage64::AlphaToGrey(TImage64& image) {
  if (!image.Data) return;
  for (int64_t i = 0; i < image.Size; ++i) {
    TRGBAPixel64& p = image.Data[i];
    p.R = p.G = p.B = p.A;
  }
}

void TImage64::AlphaToGreen(TImage64& image) {
  if (!image.Data) return;
  for (int64_t i = 0; i < image.Size; ++i) image.Data[i].G = image.Data[i].A;
}

// The bounds are inclusive: a single visible pixel at (3, 5) gives 3, 5, 3, 5, so Right and Bottom
// need 1 added before they are passed to Crop. Any alpha above 0 counts. All four stay -1 when
// nothing is found.
void TImage64::GetAlphaBounds(const TImage64& image, TRect& rect) {
  rect = TRect{-1, -1, -1, -1};
  if (!image.Data) return;
  int32_t left = image.Width, right = -1, top = -1, bottom = -1;
  for (int32_t y = 0; y < image.Height; ++y) {
    const TRGBAPixel64* row = image.Data + int64_t{y} * image.Width;
    for (int32_t x = 0; x < image.Width; ++x) {
      if (row[x].A == 0) continue;
      // Rows are visited downwards, so top is set by the first hit only while bottom follows the
      // latest one.
      if (top < 0) top = y;
      bottom = y;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  if (top >= 0) rect = TRect{left, top, right, bottom};
}

void TImage64::FillTransparent(TImage64& image, const TRGBAPixel64& color) {
  if (!image.Data) return;
  for (int64_t i = 0; i < image.Size; ++i) {
    TRGBAPixel64& p = image.Data[i];
    // Recolours the pixels in the lower half of the alpha range and leaves their alpha alone, so
    // they stay as transparent as before.
    if (p.A < 32768) {
      p.R = color.R;
      p.G = color.G;
      p.B = color.B;
    }
  }
}

// ---------------------------------------------------------------- statistics

void TImage64::AverageAround(const TImage64& image, int32_t x, int32_t y, int32_t radius, int32_t& spread,
                             TRGBAPixel64& mean, bool* selectedOut) {
  // The outputs get their "no result" values first, so every early return leaves a zero mean, a
  // spread of -1 and selected false.
  mean = TRGBAPixel64{};
  spread = -1;
  if (selectedOut) *selectedOut = false;
  if (!image.Data) return;
  const int64_t r = std::max(radius, 0);
  // The inner max keeps the upper limit from falling below 0, which std::clamp requires. The
  // window is worked out in 64 bits, so a huge radius cannot overflow.
  const int64_t cx = std::clamp(x, 0, std::max(image.Width, 0));
  const int64_t cy = std::clamp(y, 0, std::max(image.Height, 0));
  const int64_t x0 = std::max<int64_t>(cx - r, 0), x1 = std::min<int64_t>(cx + r, image.Width - 1);
  const int64_t y0 = std::max<int64_t>(cy - r, 0), y1 = std::min<int64_t>(cy + r, image.Height - 1);
  uint64_t sum[4] = {0, 0, 0, 0};
  uint64_t count = 0;
  uint16_t lo[3] = {65535, 65535, 65535}, hi[3] = {0, 0, 0};
  for (int64_t yy = y0; yy <= y1; ++yy) {
    const TRGBAPixel64* row = image.Data + yy * image.Width;
    for (int64_t xx = x0; xx <= x1; ++xx) {
      const TRGBAPixel64& p = row[xx];
      // The first pass takes only pixels above about a quarter of full alpha, so that nearly
      // transparent ones do not tint the mean.
      if (p.A <= 16384) continue;
      const uint16_t c[3] = {p.R, p.G, p.B};
      for (int k = 0; k < 3; ++k) {
        sum[k] += c[k];
        lo[k] = std::min(lo[k], c[k]);
        hi[k] = std::max(hi[k], c[k]);
      }
      sum[3] += p.A;
      ++count;
    }
  }
  const bool selected = count > 0;
  if (selectedOut) *selectedOut = selected;
  // With no pixel visible enough, the whole window is averaged instead. selected stays false and
  // spread stays -1, which tells the caller which kind of mean it got.
  if (!selected) {
    for (int64_t yy = y0; yy <= y1; ++yy) {
      const TRGBAPixel64* row = image.Data + yy * image.Width;
      for (int64_t xx = x0; xx <= x1; ++xx) {
        sum[0] += row[xx].R;
        sum[1] += row[xx].G;
        sum[2] += row[xx].B;
        sum[3] += row[xx].A;
        ++count;
      }
    }
  }
  // The window can hold no pixels at all, and dividing by count would then fail.
  if (count == 0) return;
  mean = TRGBAPixel64{static_cast<uint16_t>(sum[0] / count), static_cast<uint16_t>(sum[1] / count),
                      static_cast<uint16_t>(sum[2] / count), static_cast<uint16_t>(sum[3] / count)};
  // Spread is the sum of the three channel ranges relative to the summed mean, in thousandths:
  // ranges of 100, 200 and 0 with a mean total of 30000 give 10. A black mean has no such ratio
  // and keeps -1.
  const int64_t total = int64_t{mean.R} + mean.G + mean.B;
  if (selected && total > 0) {
    const int64_t range = int64_t{hi[0]} - lo[0] + int64_t{hi[1]} - lo[1] + int64_t{hi[2]} - lo[2];
    spread = static_cast<int32_t>(range * 1000 / total);
  }
}

// Gives the mean colour of the count darkest pixels, judged by R + G + B, among those at least
// half opaque. Only the colour words of offset are written; its alpha is left to the caller.
void TImage64::GetAutoOffset(const TImage64& image, int32_t count, TRGBAPixel64& offset) {
  offset.R = offset.G = offset.B = 0;
  if (!image.Data || count <= 0) return;
  struct Entry {
    uint32_t Sum;
    TRGBAPixel64 Pixel;
  };
  // Kept sorted by rising sum and no longer than count, so the last entry is the one to beat. With
  // count 2, the sums 50, 30, 40 leave 30 and 40. Each insertion may shift the whole list, so the
  // cost grows with count.
  std::vector<Entry> list;
  list.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < image.Size; ++i) {
    const TRGBAPixel64& p = image.Data[i];
    if (p.A < 32768) continue;
    const uint32_t sum = uint32_t{p.R} + p.G + p.B;
    const bool full = list.size() >= static_cast<size_t>(count);
    if (full) {
      // An equal sum does not displace an entry, so among equally dark pixels the earlier ones
      // stay.
      if (sum >= list.back().Sum) continue;
      list.pop_back();
    }
    // Before the first element with a greater sum: equal sums keep arrival order.
    auto at = std::upper_bound(list.begin(), list.end(), sum, [](uint32_t s, const Entry& e) { return s < e.Sum; });
    list.insert(at, Entry{sum, p});
  }
  // Without a pixel opaque enough, offset stays 0. With fewer than count, the mean is taken over
  // those found, hence the division by the list's size.
  if (list.empty()) return;
  uint64_t r = 0, g = 0, b = 0;
  for (const Entry& e : list) {
    r += e.Pixel.R;
    g += e.Pixel.G;
    b += e.Pixel.B;
  }
  offset.R = static_cast<uint16_t>(r / list.size());
  offset.G = static_cast<uint16_t>(g / list.size());
  offset.B = static_cast<uint16_t>(b / list.size());
}

int32_t TImage64::CountUsedLevels(const TImage64& image) {
  if (!image.Data || image.Size <= 0) return 0;
  // One flag per possible word, shared by the three colour channels: a level found in both red and
  // blue counts once, so a pixel of 10, 10, 20 adds two levels. Alpha is not looked at.
  std::vector<uint8_t> used(65536, 0);
  for (int64_t i = 0; i < image.Size; ++i) {
    used[image.Data[i].R] = 1;
    used[image.Data[i].G] = 1;
    used[image.Data[i].B] = 1;
  }
  int32_t n = 0;
  for (uint8_t u : used) n += u;
  return n;
}

void TImage64::AddNoise(TImage64& image, int32_t amplitude) {
  if (!image.Data) return;
  // A word is changed only if it stays below 65535 with the full amplitude added, which guards
  // against wrapping round to dark values. With amplitude 100, words from 65435 up are left as
  // they are. Alpha gets no noise.
  const int32_t limit = 65535 - amplitude;
  for (int64_t i = 0; i < image.Size; ++i) {
    TRGBAPixel64& p = image.Data[i];
    uint16_t* c[3] = {&p.R, &p.G, &p.B};
    for (uint16_t* v : c)
      if (*v < limit) *v = static_cast<uint16_t>(*v + vantorel::detail::ImageRandom(amplitude));
  }
}
