/*
 * Stores and processes images with four float channels per pixel, nominally 0 to 1, along with the
 * arithmetic on single pixels and on double-precision vectors. Pixels enter through the From
 * conversions, are smoothed, clamped or searched in place, and leave as 16-bit words or packed
 * 32-bit colours. Values may go outside 0 to 1 along the way; few operations clip, so the caller
 * chooses when to clamp. Blocks come from the allocator shared with the 8-bit images, and each
 * image header owns at most one. For the vector operations (R, G, B) serve as (x, y, z).
 */
#include "base/Images128.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/ImagesVariableBits.h"
#include "base/MiscPortable.h"
#include "platform/PlatformMessages.h"

using vantorel::detail::AllocImageBlock;
using vantorel::detail::FreeImageBlock;

namespace {

// Multiplying by a rounded reciprocal can differ in the last bit from the true division that
// BGRA32ToPixelF uses.
constexpr float kInv255 = 1.0f / 255.0f;
constexpr float kInv65535 = 1.0f / 65535.0f;

// round(v * 255) of a value already limited to 0..1.
inline uint32_t UnitToByte(double v) { return RoundHalfEven<uint8_t>(v * 255.0); }

// Infinities end at the limits: plus infinity gives 1 and minus infinity gives 0.
inline double Clip01(double v) {
  v = v > 0.0 ? v : 0.0;  // NaN ends at 0
  return v < 1.0 ? v : 1.0;
}

// Low 8 bits of round(v * 255); a value too large for that is taken as 0.
inline uint32_t LowByteOfScaled(double v) {
  // The byte wraps instead of saturating: v = 2 scales to 510, whose low byte is 254.
  const double s = v * 255.0;
  // Keeps the conversion to an integer within range. The test is negated so that NaN, which fails
  // every comparison, also returns 0.
  if (!(std::fabs(s) < 1e15)) return 0;
  return static_cast<uint32_t>(RoundHalfEven(s)) & 0xFFu;
}

// The value is not clipped here, so input outside 0 to 1 depends on what RoundHalfEven does for
// uint16_t.
inline uint16_t UnitToWord(float x) { return RoundHalfEven<uint16_t>(static_cast<double>(x) * 65535.0); }

}  // namespace

// ---------------------------------------------------------------- lifetime

void TImage128::Init(TImage128& image) {
  // A block still held is not freed, so Init is for a new header or one whose block has just been
  // released.
  image.Data = nullptr;
  image.Width = 0;
  image.Height = 0;
  image.Size = 0;
}

// Unlike TImage32::Alloc, this overwrites Data without looking at it; a header that owns a block
// must go through Dispose first, as Realloc does. Nothing is returned, so callers learn of a
// failure from a null Data.
void TImage128::Alloc(TImage128& image, int32_t width, int32_t height) {
  image.Data = nullptr;
  image.Width = width;
  image.Height = height;
  image.Size = (width > 0 && height > 0) ? int64_t{width} * height : 0;
  if (image.Size == 0) {
    // An empty shape is no error, but negative sides are raised to 0: -3 x 5 is stored as 0 x 5.
    image.Width = std::max(width, 0);
    image.Height = std::max(height, 0);
    return;
  }
  image.Data = static_cast<TBGRAPixel128*>(AllocImageBlock(image.Size, sizeof(TBGRAPixel128)));
  if (!image.Data) {
    PlainMessageBox("Exception in TImage128.Alloc");
    Init(image);
  }
}

void TImage128::Dispose(TImage128& image) {
  if (!image.Data) return;
  FreeImageBlock(image.Data);
  Init(image);
}

void TImage128::Realloc(TImage128& image, int32_t width, int32_t height) {
  if (image.Data && image.Width == width && image.Height == height) return;
  // The old picture is given up before the new block is requested; SetSizeKeep is the variant that
  // holds on to it.
  Dispose(image);
  Alloc(image, width, height);
}

// Pixels are carried over as one run in memory order, not row by row: going from 4 to 2 columns,
// the old pixel (3, 0) lands at (1, 1). When the picture grows, the pixels beyond the old count
// are uninitialised and the caller must fill them.
void TImage128::SetSizeKeep(TImage128& image, int32_t width, int32_t height) {
  if (image.Data && image.Width == width && image.Height == height && image.Size == int64_t{width} * height) return;
  TImage128 next;
  Alloc(next, width, height);
  // A null block for a positive size means the allocation failed, whereas for an empty size it is
  // expected and the old block is released below.
  if (!next.Data && width > 0 && height > 0) return;  // reported; the old picture stays
  if (next.Data && image.Data)
    std::memcpy(next.Data, image.Data, static_cast<size_t>(std::min(image.Size, next.Size)) * sizeof(TBGRAPixel128));
  FreeImageBlock(image.Data);
  // The header takes over the new block; next has no destructor action to repeat, so ownership
  // simply moves.
  image = next;
}

void TImage128::Clear(TImage128& image) {
  if (image.Data && image.Size > 0) std::fill_n(image.Data, image.Size, TBGRAPixel128{});
}

void TImage128::Fill(TImage128& image, const TBGRAPixel128& pixel) {
  if (image.Data) std::fill_n(image.Data, image.Size, pixel);
}

void TImage128::SetAlpha(TImage128& image, float alpha) {
  if (!image.Data) return;
  for (int64_t i = 0; i < image.Size; ++i) image.Data[i].A = alpha;
}

// Differing sizes are not refused as in TImage32::Copy: the smaller pixel count is copied and the
// rest of a larger destination stays as it was.
void TImage128::Copy(TImage128& dest, const TImage128& src) {
  if (!dest.Data) {
    PlainMessageBox("TImage128.Copy - Destination image is not allocated");
    return;
  }
  // Two headers sharing a block need no copy, and memcpy must not be given overlapping ranges.
  if (!src.Data || src.Data == dest.Data) return;
  // Never read past the source's block when the caller's sizes disagree.
  const int64_t n = std::min(dest.Size, src.Size);
  std::memcpy(dest.Data, src.Data, static_cast<size_t>(n) * sizeof(TBGRAPixel128));
}

// Limits the colours alone; alpha keeps its value, unlike in PixelClampF. NaN colours become 0.
void TImage128::ClampToUnit(TImage128& image) {
  if (image.Size <= 0 || !image.Data) return;
  for (int64_t i = 0; i < image.Size; ++i) {
    TBGRAPixel128& p = image.Data[i];
    p.R = static_cast<float>(Clip01(p.R));
    p.G = static_cast<float>(Clip01(p.G));
    p.B = static_cast<float>(Clip01(p.B));
  }
}

namespace {

// One exponential pass over count pixels spaced by stride.
void SmoothLine(TBGRAPixel128* first, int64_t count, int64_t stride, double k, bool cap) {
  if (count <= 0) return;
  // Starting from the line's own first pixel avoids a dark edge: that pixel is mixed with itself
  // and stays the same apart from rounding.
  double s[4] = {first->B, first->G, first->R, first->A};
  TBGRAPixel128* p = first;
  for (int64_t i = 0; i < count; ++i, p += stride) {
    float* c[4] = {&p->B, &p->G, &p->R, &p->A};
    for (int j = 0; j < 4; ++j) {
      // Each result mixes the previous result with the present input. With k = 0.5 the values 0,
      // 1, 1 become 0, 0.5, 0.75.
      float v = static_cast<float>(k * s[j] + (1.0 - k) * *c[j]);
      if (cap && v > 65535.0f) v = 65535.0f;
      *c[j] = v;
      // The capped value is carried on, so an excess that was cut off does not leak into the
      // following pixels.
      s[j] = v;
    }
  }
}

}  // namespace

// Runs each row forward and back, then each column down and up, working in place, so the order of
// passes affects the result. The return pass offsets the drag of the first. With k = 0.5 a row 0,
// 1, 0 becomes 0, 0.5, 0.25 and then 0.1875, 0.375, 0.25. A k of 0 changes nothing, and values
// nearer 1 smooth more strongly.
void TImage128::SmoothRecursive(TImage128& image, float k) {
  if (!image.Data || image.Width <= 0 || image.Height <= 0) return;
  const int64_t w = image.Width, h = image.Height;
  for (int64_t y = 0; y < h; ++y) {
    TBGRAPixel128* row = image.Data + y * w;
    // The first pass runs without the cap; the return pass visits the same pixels and applies it.
    SmoothLine(row, w, 1, k, false);
    SmoothLine(row + (w - 1), w, -1, k, true);
  }
  for (int64_t x = 0; x < w; ++x) {
    TBGRAPixel128* column = image.Data + x;
    SmoothLine(column, h, w, k, true);
    // Begins at the bottom pixel and steps back one row at a time through the negative stride.
    SmoothLine(column + (h - 1) * w, h, -w, k, true);
  }
}

// ---------------------------------------------------------------- conversions

void TImage128::FromImage32(TImage128& dest, const TImage32& src) {
  // A block of the same shape is reused; every pixel is overwritten.
  if (!(dest.Data && src.Data && dest.Width == src.Width && dest.Height == src.Height)) {
    // Alloc would overwrite the pointer, so the old block has to be released first.
    Dispose(dest);
    Alloc(dest, src.Width, src.Height);
  }
  if (!dest.Data || !src.Data) return;
  const int64_t n = std::min(dest.Size, src.Size);
  const uint32_t* in = src.Data;
  TBGRAPixel128* out = dest.Data;
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t c = in[i];
    // The bytes are unpacked from 0xAARRGGBB and scaled so that 255 becomes 1; a byte of 51
    // becomes 0.2.
    out[i].B = static_cast<float>(c & 0xFFu) * kInv255;
    out[i].G = static_cast<float>((c >> 8) & 0xFFu) * kInv255;
    out[i].R = static_cast<float>((c >> 16) & 0xFFu) * kInv255;
    out[i].A = static_cast<float>(c >> 24) * kInv255;
  }
}

void TImage128::FromImage64(TImage128& dest, const TImage64& src, bool dither) {
  // A block of the right shape is reused, since the loops below overwrite its pixels.
  if (!dest.Data || dest.Width != src.Width || dest.Height != src.Height) Realloc(dest, src.Width, src.Height);
  if (!dest.Data || !src.Data) return;
  const int64_t n = std::min(dest.Size, src.Size);
  const TRGBAPixel64* in = src.Data;
  TBGRAPixel128* out = dest.Data;
  if (!dither) {
    for (int64_t i = 0; i < n; ++i) {
      out[i].B = static_cast<float>(in[i].B) * kInv65535;
      out[i].G = static_cast<float>(in[i].G) * kInv65535;
      out[i].R = static_cast<float>(in[i].R) * kInv65535;
      out[i].A = static_cast<float>(in[i].A) * kInv65535;
    }
    return;
  }
  // Noise of 0 to 511 is added to each colour before scaling, and the larger divisor keeps the sum
  // below 1: at most 65535 + 511 = 66046 over 66047. Black is raised to at most 511 / 66047, about
  // 0.0077.
  constexpr double kDitherScale = 1.0 / 66047.0;  // 65535 + 512 steps
  for (int64_t i = 0; i < n; ++i) {
    // Three separate draws keep the noise of the colours independent, so it does not shift all of
    // them together.
    const uint32_t rb = vantorel::detail::ImageRandom(512);
    const uint32_t rg = vantorel::detail::ImageRandom(512);
    const uint32_t rr = vantorel::detail::ImageRandom(512);
    out[i].B = static_cast<float>((in[i].B + rb) * kDitherScale);
    out[i].G = static_cast<float>((in[i].G + rg) * kDitherScale);
    out[i].R = static_cast<float>((in[i].R + rr) * kDitherScale);
    // Alpha gets no noise and keeps the ordinary scale, so full alpha remains full.
    out[i].A = static_cast<float>(in[i].A) * kInv65535;
  }
}

void TImage128::FromImageVBPP(TImage128& dest, const TImageVBPP& src, bool dither) {
  // The 16-bit picture takes precedence when it has a block. The dither flag has no effect on the
  // 8-bit path.
  if (src.Image64.Data)
    FromImage64(dest, src.Image64, dither);
  else
    FromImage32(dest, src.Image32);
}

// Writes into the block dest already has and never allocates, so the caller must size dest first.
// The smaller of the two pixel counts is converted.
void TImage128::CopyToImage64(const TImage128& src, TImage64& dest) {
  if (!src.Data || !dest.Data) return;
  const int64_t n = std::min(dest.Size, src.Size);
  const TBGRAPixel128* in = src.Data;
  TRGBAPixel64* out = dest.Data;
  for (int64_t i = 0; i < n; ++i)
    out[i] = TRGBAPixel64{UnitToWord(in[i].R), UnitToWord(in[i].G), UnitToWord(in[i].B), UnitToWord(in[i].A)};
}

// Widens packed float triples to four floats in the same buffer, which must have room for 16 bytes
// per pixel although it arrives with 12. Triples are read as R, G, B and stored as B, G, R with
// alpha 1.
void ExpandRGB96ToRGBA128(void* data, int64_t count) {
  if (!data) return;
  const float* in = static_cast<const float*>(data);
  TBGRAPixel128* out = static_cast<TBGRAPixel128*>(data);
  // Runs from the end because the output outgrows the input: writing pixel 0 first would fill
  // bytes 0 to 15 and destroy the start of pixel 1 at byte 12.
  for (int64_t i = count - 1; i >= 0; --i) {
    // Copied out before the write, since source and target of one pixel overlap for the first few
    // pixels.
    const float c0 = in[3 * i], c1 = in[3 * i + 1], c2 = in[3 * i + 2];
    out[i] = TBGRAPixel128{c2, c1, c0, 1.0f};
  }
}

// ---------------------------------------------------------------- searches

bool TImage128::IsBlack(const TImage128& image) {
  // An image without pixels counts as black.
  if (!image.Data) return true;
  for (int64_t i = 0; i < image.Size; ++i) {
    const TBGRAPixel128& p = image.Data[i];
    // Negative colours pass as black, while the negated test makes a NaN colour count as not
    // black. Alpha plays no part.
    if (!(p.R <= 1e-6f && p.G <= 1e-6f && p.B <= 1e-6f)) return false;
  }
  return true;
}

int64_t TImage128::CountClippedPixels(const TImage128& image) {
  if (!image.Data) return 0;
  int64_t n = 0;
  for (int64_t i = 0; i < image.Size; ++i) {
    const TBGRAPixel128& p = image.Data[i];
    // Each comparison adds 0 or 1, and two full channels are required: (1, 1, 0.2) counts as
    // clipped, (1, 0.5, 0) does not.
    const int over = (p.R > 0.999999f) + (p.G > 0.999999f) + (p.B > 0.999999f);
    if (over >= 2) ++n;
  }
  return n;
}

// Returns the first match in memory order, not the closest one, as the index y * Width + x, or -1
// if there is none. The distance is the sum of the three channel differences and must be strictly
// below limit, so a limit of 0 matches nothing.
int64_t TImage128::FindNearL1(const TImage128& image, float r, float g, float b, float limit) {
  if (!image.Data) return -1;
  for (int64_t i = 0; i < image.Size; ++i) {
    const TBGRAPixel128& p = image.Data[i];
    if (p.A <= 0.1f) continue;
    const double d = std::fabs(double{r} - p.R) + std::fabs(double{g} - p.G) + std::fabs(double{b} - p.B);
    if (d < limit) return i;
  }
  return -1;
}

int64_t TImage128::FindNearestRGB(const TImage128& image, float r, float g, float b) {
  if (!image.Data) return -1;
  int64_t best = -1;
  double bestDistance = 0;
  for (int64_t i = 0; i < image.Size; ++i) {
    const TBGRAPixel128& p = image.Data[i];
    // Pixels that are at least half transparent are never candidates, so -1 can be returned for an
    // image full of pixels.
    if (p.A <= 0.5f) continue;
    const double dr = double{r} - p.R, dg = double{g} - p.G, db = double{b} - p.B;
    const double d = dr * dr + dg * dg + db * db;
    // Squared distances order the pixels just as true distances would, without the root. On a tie
    // the earlier pixel stays.
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

int64_t TImage128::MeanChromaBelow(const TImage128& image, float& mean, float threshold) {
  // Set first so that the caller gets a defined mean even when no pixel qualifies.
  mean = 0;
  if (!image.Data) return 0;
  int64_t n = 0;
  double sum = 0;
  for (int64_t i = 0; i < image.Size; ++i) {
    const float s = PixelSaturationSoftF(image.Data[i]);
    // Black pixels have saturation 0, so they are counted whenever threshold is positive and pull
    // the mean down. Transparent pixels are counted too.
    if (s < threshold) {
      sum += s;
      ++n;
    }
  }
  if (n > 0) mean = static_cast<float>(sum / n);
  return n;
}

// ---------------------------------------------------------------- pixels

void PixelSetF(TBGRAPixel128& p, float r, float g, float b, float a) { p = TBGRAPixel128{b, g, r, a}; }

void PixelClearF(TBGRAPixel128& p) { p = TBGRAPixel128{}; }

void PixelWithAlphaF(const TBGRAPixel128& p, TBGRAPixel128& q, float a) {
  q = p;
  q.A = a;
}

void BGRA32ToPixelF(uint32_t color, TBGRAPixel128& p) {
  p.B = static_cast<float>(color & 0xFFu) / 255.0f;
  p.G = static_cast<float>((color >> 8) & 0xFFu) / 255.0f;
  p.R = static_cast<float>((color >> 16) & 0xFFu) / 255.0f;
  p.A = static_cast<float>(color >> 24) / 255.0f;
}

uint32_t PixelToBGRA32F(const TBGRAPixel128& p) {
  // Alpha is clipped like the colours: an alpha above 1 must not wrap round
  // to a nearly transparent byte.
  return (UnitToByte(Clip01(p.A)) << 24) | (UnitToByte(Clip01(p.R)) << 16) | (UnitToByte(Clip01(p.G)) << 8) |
         UnitToByte(Clip01(p.B));
}

// A channel outside 0 to 1 wraps within its own byte and cannot spill into its neighbours, because
// LowByteOfScaled masks each one.
uint32_t PixelToBGRA32FNoClamp(const TBGRAPixel128& p) {
  return (LowByteOfScaled(p.A) << 24) | (LowByteOfScaled(p.R) << 16) | (LowByteOfScaled(p.G) << 8) |
         LowByteOfScaled(p.B);
}

// Red goes into the low byte and the top byte stays 0, so pure red gives 0x000000FF and alpha is
// lost.
TColor PixelToColorF(const TBGRAPixel128& p) {
  return (UnitToByte(Clip01(p.B)) << 16) | (UnitToByte(Clip01(p.G)) << 8) | UnitToByte(Clip01(p.R));
}

TColor PixelToColorF2(const TBGRAPixel128& p) { return PixelToColorF(p); }

// Alpha is added like a colour: two opaque pixels give an alpha of 2, which needs clamping or
// resetting before it is used as a mask.
void PixelAddF(const TBGRAPixel128& p, const TBGRAPixel128& q, TBGRAPixel128& s) {
  s = TBGRAPixel128{p.B + q.B, p.G + q.G, p.R + q.R, p.A + q.A};
}

void PixelSubF(const TBGRAPixel128& p, const TBGRAPixel128& q, TBGRAPixel128& s) {
  s = TBGRAPixel128{p.B - q.B, p.G - q.G, p.R - q.R, p.A - q.A};
}

void PixelScaleF(const TBGRAPixel128& p, TBGRAPixel128& q, float k) {
  q = TBGRAPixel128{p.B * k, p.G * k, p.R * k, p.A * k};
}

// The product is formed in double and rounded once, so the factor keeps its full precision.
void PixelScaleD(const TBGRAPixel128& p, TBGRAPixel128& q, double k) {
  q = TBGRAPixel128{static_cast<float>(p.B * k), static_cast<float>(p.G * k), static_cast<float>(p.R * k),
                    static_cast<float>(p.A * k)};
}

// Alpha is passed through, which suits a change of brightness; PixelScaleF scales it along with
// the colours.
void PixelScaleRGBF(const TBGRAPixel128& p, TBGRAPixel128& q, float k) {
  q = TBGRAPixel128{p.B * k, p.G * k, p.R * k, p.A};
}

void PixelAddScalarF(TBGRAPixel128& p, float k) {
  p.R += k;
  p.G += k;
  p.B += k;
}

void PixelClampF(TBGRAPixel128& p) {
  for (float* c : {&p.B, &p.G, &p.R, &p.A}) *c = static_cast<float>(Clip01(*c));
}

// The weights add up to 1, so a grey keeps its own value. SetLuminanceDiamond relies on this when
// it mirrors a colour.
float PixelLumaF(const TBGRAPixel128& p) { return static_cast<float>(0.3 * p.R + 0.5 * p.G + 0.2 * p.B); }

float PixelMinF(const TBGRAPixel128& p) { return std::min({p.R, p.G, p.B}); }

float PixelMaxF(const TBGRAPixel128& p) { return std::max({p.R, p.G, p.B}); }

float PixelNormF(const TBGRAPixel128& p) {
  return static_cast<float>(std::sqrt(double{p.R} * p.R + double{p.G} * p.G + double{p.B} * p.B));
}

float PixelDistanceF(const TBGRAPixel128& p, const TBGRAPixel128& q) {
  const double dr = double{p.R} - q.R, dg = double{p.G} - q.G, db = double{p.B} - q.B;
  return static_cast<float>(std::sqrt(dr * dr + dg * dg + db * db));
}

float PixelDotF(const TBGRAPixel128& p, const TBGRAPixel128& q) {
  return static_cast<float>(double{p.R} * q.R + double{p.G} * q.G + double{p.B} * q.B);
}

// The added 0.35 damps dark colours, whose ratio would otherwise be high: (1, 0, 0) gives about
// 0.74 but (0.1, 0, 0) only 0.22. A maximum of 0 or less returns 0, which also keeps the divisor
// positive.
float PixelSaturationF(const TBGRAPixel128& p) {
  const double mx = PixelMaxF(p), mn = PixelMinF(p);
  if (mx <= 0) return 0;
  return static_cast<float>((mx - mn) / (mx + 0.35));
}

// A smaller offset damps dark colours much less: (0.1, 0, 0) gives about 0.67 here.
float PixelSaturationSoftF(const TBGRAPixel128& p) {
  const double mx = PixelMaxF(p), mn = PixelMinF(p);
  if (mx <= 0) return 0;
  return static_cast<float>((mx - mn) / (mx + 0.05));
}

// All three components are computed before s is written, so s may be p or q. Red cross green gives
// blue, and alpha comes from p.
void PixelCrossF(const TBGRAPixel128& p, const TBGRAPixel128& q, TBGRAPixel128& s) {
  const double x = double{p.G} * q.B - double{p.B} * q.G;
  const double y = double{p.B} * q.R - double{p.R} * q.B;
  const double z = double{p.R} * q.G - double{p.G} * q.R;
  s = TBGRAPixel128{static_cast<float>(z), static_cast<float>(y), static_cast<float>(x), p.A};
}

void PixelNormalizeF(TBGRAPixel128& p) {
  const double n = std::sqrt(double{p.R} * p.R + double{p.G} * p.G + double{p.B} * p.B);
  // A zero vector has no direction and stays as it is.
  if (n == 0) return;
  p.R = static_cast<float>(p.R / n);
  p.G = static_cast<float>(p.G / n);
  p.B = static_cast<float>(p.B / n);
}

// Scales so that the largest component becomes 1: (0.2, 0.5, 0.1) turns into (0.4, 1, 0.2). A
// vector whose largest component is 1e-5 or less is left alone, which avoids dividing by almost
// nothing.
void Vec3NormalizeMax(float v[3]) {
  const float m = std::max({v[0], v[1], v[2]});
  if (!(m > 1e-5f)) return;
  for (int i = 0; i < 3; ++i) v[i] = static_cast<float>(double{v[i]} / m);
}

// Moves each colour toward or away from the plain mean of the three: k = 0 gives grey, 1 changes
// nothing, and more can leave 0 to 1. With k = 0.5, (0.9, 0.6, 0.3) becomes (0.75, 0.6, 0.45). The
// mean is fixed before the first write, so q may be p.
void PixelScaleSaturationF(const TBGRAPixel128& p, TBGRAPixel128& q, float k) {
  const double m = static_cast<float>((double{p.R} + p.G + p.B) / 3.0);
  q.R = static_cast<float>(m + (p.R - m) * k);
  q.G = static_cast<float>(m + (p.G - m) * k);
  q.B = static_cast<float>(m + (p.B - m) * k);
  q.A = p.A;
}

namespace {

// Turns the colour by angle radians about the grey axis R = G = B. The weights of each row add up
// to c + 3t = 1, so greys do not change. At a third of a turn c = -0.5 and t = k = 0.5, which
// sends red to green, green to blue and blue to red. The alpha of q is not written; callers see to
// it.
void RotateHue(const TBGRAPixel128& p, TBGRAPixel128& q, float angle) {
  const double c = static_cast<float>(std::cos(double{angle}));
  const double s = static_cast<float>(std::sin(double{angle}));
  const double t = (1.0 - c) / 3.0;
  const double k = s / std::sqrt(3.0);
  const double r = p.R, g = p.G, b = p.B;
  q.R = static_cast<float>((c + t) * r + (t - k) * g + (t + k) * b);
  q.G = static_cast<float>((t + k) * r + (c + t) * g + (t - k) * b);
  q.B = static_cast<float>((t - k) * r + (t + k) * g + (c + t) * b);
}

}  // namespace

void PixelRotateHueF(TBGRAPixel128& p, float angle) {
  TBGRAPixel128 q = p;
  RotateHue(p, q, angle);
  p.R = q.R;
  p.G = q.G;
  p.B = q.B;
}

// The result is built in a local pixel, with alpha taken from p, so q may be the same pixel as p.
void PixelRotateHueToF(const TBGRAPixel128& p, TBGRAPixel128& q, float angle) {
  TBGRAPixel128 out;
  RotateHue(p, out, angle);
  out.A = p.A;
  q = out;
}

// Rescales a colour to luma l while keeping its hue. Up to 0.5 the channels are scaled: (0.2, 0.4,
// 0.6) has luma 0.38, so l = 0.19 halves it. Above 0.5 the distances from white are scaled
// instead: l = 0.69 gives (0.6, 0.7, 0.8). Nothing is clipped, and pure blue at l = 0.5 reaches
// 2.5.
void SetLuminanceDiamond(const TBGRAPixel128& p, TBGRAPixel128& q, float l) {
  double c[3] = {p.R, p.G, p.B};
  double y = PixelLumaF(p);
  double target = l;
  const bool mirrored = target > 0.5;
  if (mirrored) {
    for (double& v : c) v = 1.0 - v;
    // The luma of the mirrored colour is exactly 1 - y because the weights add up to 1, so it need
    // not be computed again.
    y = 1.0 - y;
    target = 1.0 - target;
  }
  // Avoids dividing by a luma near 0. The outcome is black, or white after mirroring back.
  if (target == 0 || y < 1e-4) {
    c[0] = c[1] = c[2] = 0;
  } else {
    for (double& v : c) v = v * target / y;
  }
  if (mirrored)
    for (double& v : c) v = 1.0 - v;
  const float alpha = p.A;
  q.R = static_cast<float>(c[0]);
  q.G = static_cast<float>(c[1]);
  q.B = static_cast<float>(c[2]);
  q.A = alpha;
}

std::string PixelToTextF(const TBGRAPixel128& p) {
  return "R: " + FloatToStrDec4(p.R) + "  G: " + FloatToStrDec4(p.G) + "  B: " + FloatToStrDec4(p.B);
}

std::string PixelToTupleTextDec3F(const TBGRAPixel128& p) {
  return "(" + FloatToStrDec3(p.R) + ", " + FloatToStrDec3(p.G) + ", " + FloatToStrDec3(p.B) + ")";
}

std::string PixelToTupleTextDec2F(const TBGRAPixel128& p) {
  return "(" + FloatToStrDec2(p.R) + ", " + FloatToStrDec2(p.G) + ", " + FloatToStrDec2(p.B) + ")";
}

// ---------------------------------------------------------------- vectors

void PixelToVec4D(TVec4D& v, const TBGRAPixel128& p) { v = TVec4D{p.B, p.G, p.R, p.A}; }

void PixelDiffToVec4D(const TBGRAPixel128& p, const TBGRAPixel128& q, TVec4D& v) {
  v = TVec4D{double{p.B} - q.B, double{p.G} - q.G, double{p.R} - q.R, double{p.A} - q.A};
}

void Vec4DSubPixel(const TVec4D& v, const TBGRAPixel128& p, TVec4D& w) {
  w = TVec4D{v.B - p.B, v.G - p.G, v.R - p.R, v.A - p.A};
}

void Vec4DAdd(TVec4D& v, const TVec4D& w) {
  v.B += w.B;
  v.G += w.G;
  v.R += w.R;
  v.A += w.A;
}

void Vec4DSub(TVec4D& v, const TVec4D& w) {
  v.B -= w.B;
  v.G -= w.G;
  v.R -= w.R;
  v.A -= w.A;
}

// Alpha is copied unscaled, unlike in PixelScaleF.
void Vec4DScale(const TVec4D& v, TVec4D& w, double k) { w = TVec4D{v.B * k, v.G * k, v.R * k, v.A}; }

double Vec3DDot(const TVec4D& v, const TVec4D& w) { return v.R * w.R + v.G * w.G + v.B * w.B; }

void Vec3DCross(const TVec4D& v, const TVec4D& w, TVec4D& x) {
  // (x, y, z) = (R, G, B)
  const double cx = v.G * w.B - v.B * w.G;
  const double cy = v.B * w.R - v.R * w.B;
  const double cz = v.R * w.G - v.G * w.R;
  x = TVec4D{cz, cy, cx, v.A};
}

void Vec3DCrossInPlace(TVec4D& v, const TVec4D& w) {
  TVec4D r;
  // The product goes through a local vector so that v keeps its own alpha.
  Vec3DCross(v, w, r);
  v.B = r.B;
  v.G = r.G;
  v.R = r.R;
}

void Vec3DNormalize(TVec4D& v) {
  const double n = std::sqrt(v.R * v.R + v.G * v.G + v.B * v.B);
  if (n == 0) return;
  v.R /= n;
  v.G /= n;
  v.B /= n;
}

// Finds the weights with which corners a, b and c make up the point p, by solving p - a = wb * (b
// - a) + wc * (c - a) with dot products. For corners (0, 0), (4, 0), (0, 4) and the point (1, 1),
// den is 256 and the weights are 0.5, 0.25, 0.25. A point outside the triangle gets a negative
// weight.
void BarycentricInterpolate2D(float& wa, float& wb, float& wc, float px, float py, float ax, float ay, float bx,
                              float by, float cx, float cy) {
  const double abx = static_cast<float>(double{bx} - ax), aby = static_cast<float>(double{by} - ay);
  const double acx = static_cast<float>(double{cx} - ax), acy = static_cast<float>(double{cy} - ay);
  const double apx = static_cast<float>(double{px} - ax), apy = static_cast<float>(double{py} - ay);
  const double abab = abx * abx + aby * aby;
  const double acac = acx * acx + acy * acy;
  const double abac = abx * acx + aby * acy;
  const double apab = apx * abx + apy * aby;
  const double apac = apx * acx + apy * acy;
  const double den = abab * acac - abac * abac;
  // The corners lie on one line or coincide, so no unique solution exists and corner a takes the
  // whole weight.
  if (den == 0) {
    wa = 1;
    wb = wc = 0;
    return;
  }
  const double b = (acac * apab - abac * apac) / den;
  const double c = (abab * apac - abac * apab) / den;
  wb = static_cast<float>(b);
  wc = static_cast<float>(c);
  // Derived from the other two in double, so the three weights add up to 1 apart from the final
  // rounding.
  wa = static_cast<float>(1.0 - b - c);
}
