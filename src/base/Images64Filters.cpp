/*
 * Filters and layer mixes over 16-bit pixels, in place except for CombineLayers, which writes to
 * an output image. FilterMin hands row ranges to MedianRows, and the two alpha filters share
 * AlphaCross; both helpers read copied rows, so written pixels do not feed back into the pass.
 * MaxFilterCross gets the same effect by parking results in alpha, while RemoveIsolatedSpots does
 * see its own earlier clearings. The other functions treat each pixel alone and walk the block as
 * one flat run.
 */
#include "base/Images64Filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "base/ImageRowWorkers.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "platform/PlatformMessages.h"

namespace {

using Row = std::vector<TRGBAPixel64>;

bool HasPixels(const TImage64& image) { return image.Data != nullptr && image.Width > 0 && image.Height > 0; }

TRGBAPixel64* RowPtr(const TImage64& image, int64_t y) { return image.Data + y * image.Width; }

Row CopyRow(const TImage64& image, int64_t y) { return Row(RowPtr(image, y), RowPtr(image, y) + image.Width); }

inline void Order(uint16_t& a, uint16_t& b) {
  const uint16_t lo = std::min(a, b), hi = std::max(a, b);
  a = lo;
  b = hi;
}

// The fifth of nine values in sorted order (a 19-exchange network).
inline uint16_t Median9(uint16_t p[9]) {
  // The exchanges reorder the array in place and leave it only partly sorted, so only p[4] is
  // meaningful afterwards. Their order is part of the network: moving or dropping one can return a
  // wrong element.
  Order(p[1], p[2]);
  Order(p[4], p[5]);
  Order(p[7], p[8]);
  Order(p[0], p[1]);
  Order(p[3], p[4]);
  Order(p[6], p[7]);
  Order(p[1], p[2]);
  Order(p[4], p[5]);
  Order(p[7], p[8]);
  Order(p[0], p[3]);
  Order(p[5], p[8]);
  Order(p[4], p[7]);
  Order(p[3], p[6]);
  Order(p[1], p[4]);
  Order(p[2], p[5]);
  Order(p[4], p[7]);
  // The last three exchanges bring the middle one of p[2], p[4] and p[6] into p[4]. Order puts the
  // smaller value into its first argument, so the index order matters.
  Order(p[4], p[2]);
  Order(p[6], p[4]);
  Order(p[4], p[2]);
  return p[4];
}

// Median of rows [y0, y1) with rolling copies of the unfiltered rows; Above
// and Below are the unfiltered rows just outside the range (taken before any
// part of the image was written).
void MedianRows(TImage64& image, int64_t y0, int64_t y1, const Row& above, const Row& below) {
  const int width = image.Width;
  // Copies are needed because out overwrites a row whose old values the next row still reads. A
  // range of one row takes below at once.
  Row prev = above, cur = CopyRow(image, y0), next = y0 + 1 < y1 ? CopyRow(image, y0 + 1) : below;
  for (int64_t y = y0; y < y1; ++y) {
    TRGBAPixel64* out = RowPtr(image, y);
    const Row* rows[3] = {&prev, &cur, &next};
    for (int x = 0; x < width; ++x) {
      // Clamping repeats the edge column: at x = 0 the columns are 0, 0, 1.
      const int xs[3] = {std::max(x - 1, 0), x, std::min(x + 1, width - 1)};
      uint16_t v[4][9];
      int n = 0;
      for (const Row* r : rows)
        for (int dx : xs) {
          const TRGBAPixel64& p = (*r)[dx];
          v[0][n] = p.R;
          v[1][n] = p.G;
          v[2][n] = p.B;
          v[3][n] = p.A;
          ++n;
        }
      out[x] = TRGBAPixel64{Median9(v[0]), Median9(v[1]), Median9(v[2]), Median9(v[3])};
    }
    if (y + 1 >= y1) break;
    prev.swap(cur);
    cur.swap(next);
    // After the swaps next holds a used buffer of full length, so the copy needs no allocation.
    // Row y1 belongs to another part that may already have filtered it, hence the saved below.
    if (y + 2 < y1) {
      std::copy(RowPtr(image, y + 2), RowPtr(image, y + 2) + width, next.begin());
    } else {
      next = below;
    }
  }
}

// Alpha of every pixel := Pick over its own alpha and its edge neighbours
// inside the image, all read before the pass.
template <typename Pick>
void AlphaCross(TImage64& image, Pick pick) {
  const int width = image.Width, height = image.Height;
  Row prev, cur = CopyRow(image, 0), next;
  for (int y = 0; y < height; ++y) {
    // On the first row prev is still empty and on the last row next is stale, so the tests on y
    // below guard both reads.
    if (y + 1 < height) next = CopyRow(image, y + 1);
    TRGBAPixel64* out = RowPtr(image, y);
    for (int x = 0; x < width; ++x) {
      uint16_t a = cur[x].A;
      if (x > 0) a = pick(a, cur[x - 1].A);
      if (x + 1 < width) a = pick(a, cur[x + 1].A);
      if (y > 0) a = pick(a, prev[x].A);
      if (y + 1 < height) a = pick(a, next[x].A);
      out[x].A = a;
    }
    prev.swap(cur);
    cur.swap(next);
  }
}

inline uint16_t ClampWord(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }

std::string ShapeText(const TImage64& image) {
  return std::to_string(image.Width) + "x" + std::to_string(image.Height);
}

}  // namespace

void FilterMin(TImage64& image) {
  if (!HasPixels(image)) return;
  try {
    const int64_t height = image.Height;
    const std::vector<int64_t> bounds = vantorel::detail::SplitRowRanges(height, image.Size);
    // The rows just outside each part, unfiltered, before any part writes.
    std::vector<Row> above, below;
    // Clamping the row number gives the first part row 0 and the last part row height - 1 as
    // outside rows, which repeats the border as MedianRows does for columns.
    for (size_t p = 0; p + 1 < bounds.size(); ++p) {
      above.push_back(CopyRow(image, std::max<int64_t>(bounds[p] - 1, 0)));
      below.push_back(CopyRow(image, std::min(bounds[p + 1], height - 1)));
    }
    vantorel::detail::ForEachRange(bounds, [&](int64_t y0, int64_t y1) {
      const size_t part = static_cast<size_t>(std::lower_bound(bounds.begin(), bounds.end(), y0) - bounds.begin());
      MedianRows(image, y0, y1, above[part], below[part]);
    });
  } catch (const std::exception& e) {
    ShowMessageAppend(std::string("Exception in TImage64.FilterMin: ") + e.what());
  }
}

void FilterMinAlpha(TImage64& image) {
  if (!HasPixels(image)) return;
  try {
    AlphaCross(image, [](uint16_t a, uint16_t b) { return std::min(a, b); });
  } catch (const std::exception&) {
    ShowMessageAppend("Exception in TImage64.FilterMinAlpha");
  }
}

void FilterMaxAlpha(TImage64& image) {
  if (!HasPixels(image)) return;
  try {
    AlphaCross(image, [](uint16_t a, uint16_t b) { return std::max(a, b); });
  } catch (const std::exception& e) {
    ShowMessageAppend(std::string("Exception in TImage64.FilterMaxAlpha: ") + e.what());
  }
}

void CombineLayers(const TImage64& base, const TImage64& detail, TImage64& output, float m, float k, int32_t offset) {
  if (!base.Data || !detail.Data || !output.Data) return;
  // Writing past a smaller image would corrupt memory: shapes must agree.
  if (detail.Size != base.Size || output.Size != base.Size) {
    PlainMessageBox("TImage64.CombineLayers - size mismatch: " + ShapeText(base) + ", " + ShapeText(detail) + ", " +
                    ShapeText(output));
    return;
  }
  // With b = 1000, d = 3000, m = -1, k = 0.5 and offset = 32768, v is -1000 and the result 31768.
  // The 1e12 limit bounds huge products before rounding. Output may be Base or Detail itself,
  // since each channel is read before it is written.
  auto mix = [&](uint16_t b, uint16_t d) {
    const double v = double(k) * (double(m) * d + b);
    return ClampWord(offset + RoundHalfEven(std::clamp(v, -1e12, 1e12)));
  };
  for (int64_t i = 0; i < base.Size; ++i) {
    const TRGBAPixel64& b = base.Data[i];
    const TRGBAPixel64& d = detail.Data[i];
    TRGBAPixel64& o = output.Data[i];
    o.R = mix(b.R, d.R);
    o.G = mix(b.G, d.G);
    o.B = mix(b.B, d.B);
  }
}

void FoldAroundMid(TImage64& image) {
  if (!image.Data) return;
  for (int64_t i = 0; i < image.Size; ++i) {
    TRGBAPixel64& p = image.Data[i];
    // The subtraction runs in int and may go negative: 0 becomes 32767, 32767 becomes 0 and 65535
    // becomes 32768, which still fits the word.
    p.R = static_cast<uint16_t>(std::abs(p.R - 32767));
    p.G = static_cast<uint16_t>(std::abs(p.G - 32767));
    p.B = static_cast<uint16_t>(std::abs(p.B - 32767));
  }
}

void MaxChannelToGrey(TImage64& image) {
  if (!image.Data) return;
  for (int64_t i = 0; i < image.Size; ++i) {
    TRGBAPixel64& p = image.Data[i];
    p.R = p.G = p.B = std::max({p.R, p.G, p.B});
  }
}

void ThresholdGrey(TImage64& image, int32_t level) {
  if (!image.Data) return;
  for (int64_t i = 0; i < image.Size; ++i) {
    TRGBAPixel64& p = image.Data[i];
    // Comparing sums avoids a division and its lost remainder: at level 100 a sum of 301 gives
    // white, exactly 300 gives black.
    p.R = p.G = p.B = int64_t{p.R} + p.G + p.B > 3 * int64_t{level} ? 65535 : 0;
  }
}

void MaxFilterCross(TImage64& image) {
  if (!image.Data || image.Width < 3 || image.Height < 3) return;
  const int width = image.Width, height = image.Height;
  for (int y = 1; y < height - 1; ++y) {
    TRGBAPixel64* row = RowPtr(image, y);
    const TRGBAPixel64* up = RowPtr(image, y - 1);
    const TRGBAPixel64* down = RowPtr(image, y + 1);
    // R must stay unfiltered for the pixels still to come; written straight into R, one white
    // pixel would spread right and down through the inner area. The previous alpha of the inner
    // pixels is lost.
    for (int x = 1; x < width - 1; ++x) row[x].A = std::max({row[x].R, row[x - 1].R, row[x + 1].R, up[x].R, down[x].R});
  }
  for (int y = 1; y < height - 1; ++y) {
    TRGBAPixel64* row = RowPtr(image, y);
    for (int x = 1; x < width - 1; ++x) row[x].R = row[x].G = row[x].B = row[x].A;
  }
}

void RemoveIsolatedSpots(TImage64& image, int32_t radius) {
  if (!image.Data || radius < 0) return;
  const int width = image.Width, height = image.Height;
  auto bright = [&](int x, int y) { return RowPtr(image, y)[x].R > 32768; };
  for (int y = radius; y <= height - radius - 1; ++y) {
    for (int x = radius; x <= width - radius - 1; ++x) {
      // Pixels between centre and ring are not examined, so with radius 2 a lone 2 x 2 spot away
      // from the border vanishes completely. At radius 0 the ring is the bright pixel itself and
      // nothing is cleared.
      if (!bright(x, y)) continue;
      bool ringDark = true;
      for (int d = -radius; d <= radius && ringDark; ++d) {
        ringDark = !bright(x + d, y - radius) && !bright(x + d, y + radius) && !bright(x - radius, y + d) &&
                   !bright(x + radius, y + d);
      }
      if (ringDark) {
        TRGBAPixel64& p = RowPtr(image, y)[x];
        p.R = p.G = p.B = 0;
      }
    }
  }
}

void AddClampedDifference(TImage64& dest, const TImage64& src, int32_t from, int32_t to, int32_t amount) {
  if (dest.Width != src.Width || dest.Height != src.Height) {
    PlainMessageBox("TImage64.AddClampedDifference - size mismatch: " + ShapeText(dest) + " and " + ShapeText(src));
    return;
  }
  if (from == to || !dest.Data || !src.Data) return;
  const int64_t span = int64_t{to} - from;
  // A negative amount darkens, so the limits are ordered here; std::clamp requires lo <= hi.
  const int64_t lo = std::min<int64_t>(0, amount), hi = std::max<int64_t>(0, amount);
  auto add = [&](uint16_t d, uint16_t s) {
    // With from = 1000, to = 3000 and amount = 500, s = 2000 adds 250, s = 5000 is limited to 500
    // and s = 500 adds nothing. The 64-bit product cannot overflow, and from may exceed to.
    const int64_t step = std::clamp(int64_t{amount} * (s - int64_t{from}) / span, lo, hi);
    return ClampWord(d + step);
  };
  for (int64_t i = 0; i < dest.Size; ++i) {
    TRGBAPixel64& d = dest.Data[i];
    const TRGBAPixel64& s = src.Data[i];
    d.R = add(d.R, s.R);
    d.G = add(d.G, s.G);
    d.B = add(d.B, s.B);
  }
}
