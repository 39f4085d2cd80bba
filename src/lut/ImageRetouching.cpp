#include "lut/ImageRetouching.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "base/DebugLog.h"
#include "base/GaussianBlur.h"
#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/Images64Filters.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "lut/CL.h"
#include "lut/LibMyOpenCL.h"
#include "platform/PlatformMessages.h"

const char* const GaussianBlurKernelName = "gaussian_blur";

// Despite its name an unweighted disc average. Which pixels belong to the
// disc (a^2 + b^2 <= r^2, r = min(alpha * maskK / 65535, maxRadius)) is
// decided in integers, and the words are summed as integers, so that every
// driver and the CPU form give the same result to the last bit.
const char* const GaussianBlurKernelSource = R"CLC(
__constant sampler_t blurSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

ulong roundedMean(ulong sum, ulong count) {
  ulong q = sum / count;
  const ulong r = sum - q * count;
  if (2 * r > count || (2 * r == count && (q & 1) == 1)) ++q;
  return q;
}

__kernel void gaussian_blur(__read_only image2d_t src, __write_only image2d_t dst, int maskK, int maxRadius) {
  const int2 p = (int2)(get_global_id(0), get_global_id(1));
  const float4 c = read_imagef(src, blurSampler, p);
  const long alpha = (long)(c.w * 65535.0f + 0.5f);
  const long scaled = alpha * (long)maskK;
  long n2, d;
  int reach;
  if (scaled >= (long)maxRadius * 65535L) {
    n2 = (long)maxRadius * maxRadius;
    d = 1;
    reach = maxRadius;
  } else {
    n2 = scaled * scaled;
    d = 65535L * 65535L;
    reach = (int)(scaled / 65535L);
  }
  ulong4 sum = (ulong4)(0, 0, 0, 0);
  ulong count = 0;
  for (int a = -reach; a <= reach; ++a) {
    const long rest = n2 - (long)a * a * d;
    int h = (int)sqrt((float)rest / (float)d);
    while (h > 0 && (long)h * h * d > rest) --h;
    while ((long)(h + 1) * (h + 1) * d <= rest) ++h;
    for (int b = -h; b <= h; ++b) {
      const float4 v = read_imagef(src, blurSampler, p + (int2)(a, b));
      sum += convert_ulong4(convert_uint4_sat_rte(v * 65535.0f));
    }
    count += (ulong)(2 * h + 1);
  }
  const float4 mean = (float4)((float)roundedMean(sum.x, count), (float)roundedMean(sum.y, count),
                               (float)roundedMean(sum.z, count), (float)roundedMean(sum.w, count));
  write_imagef(dst, p, mean / 65535.0f);
}
)CLC";

namespace {

constexpr int32_t kDetailLevel = 20000;

// The disc of one pixel, as the kernel decides it: offsets (a, b) with
// (a^2 + b^2) * D <= N2, |a| <= Reach.
struct Disc {
  int64_t N2 = 0;
  int64_t D = 1;
  int32_t Reach = 0;
};

Disc DiscOf(uint16_t alpha, int32_t maskK, int32_t maxRadius) {
  const int64_t scaled = int64_t{alpha} * maskK;
  if (scaled >= int64_t{maxRadius} * 65535) return Disc{int64_t{maxRadius} * maxRadius, 1, maxRadius};
  return Disc{scaled * scaled, int64_t{65535} * 65535, static_cast<int32_t>(scaled / 65535)};
}

// The largest h with (a^2 + h^2) * D <= N2 for |a| <= Reach.
int32_t HalfHeight(const Disc& disc, int32_t a) {
  const int64_t rest = disc.N2 - int64_t{a} * a * disc.D;
  auto h = static_cast<int64_t>(std::sqrt(double(rest) / double(disc.D)));
  while (h > 0 && h * h * disc.D > rest) --h;
  while ((h + 1) * (h + 1) * disc.D <= rest) ++h;
  return static_cast<int32_t>(h);
}

// Round(Sum / Count), halves to even, as the kernel's word conversion.
uint16_t RoundedMean(uint64_t sum, uint64_t count) {
  uint64_t q = sum / count;
  const uint64_t r = sum - q * count;
  if (2 * r > count || (2 * r == count && (q & 1) == 1)) ++q;
  return static_cast<uint16_t>(q);
}

int32_t MaskKOf(float amount) { return RoundHalfEven<uint16_t>(amount * 65535.0); }

// The image's pixels := Src's; margins stay.
void TakePixels(TImage64& image, const TImage64& src) {
  std::memcpy(static_cast<void*>(image.Data), src.Data, static_cast<size_t>(image.Size) * sizeof(TRGBAPixel64));
}

}  // namespace

void FindBlackRadius(TImage64& mask, int32_t maxRadius) {
  if (!mask.Data) return;
  maxRadius = std::clamp(maxRadius, 0, RetouchMaxRadius);
  const int32_t width = mask.Width, height = mask.Height;
  auto detail = [&](int32_t x, int32_t y) { return mask.Data[int64_t{y} * width + x].R > kDetailLevel; };
  // The radius of every pixel is computed from the detail flags alone
  // (R is never written), so rows are independent.
  vantorel::detail::ForEachRowRange(height, mask.Size, [&](int64_t rowBegin, int64_t rowEnd) {
    for (auto y = static_cast<int32_t>(rowBegin); y < rowEnd; ++y) {
      int32_t previous = 0;
      for (int32_t x = 0; x < width; ++x) {
        const int32_t lim = std::min({x, y, width - 1 - x, height - 1 - y});
        // A detail pixel at Euclidean distance R lies on a square ring of at
        // least R / sqrt(2), and neighbours' radii differ by at most one.
        // A detail pixel's own radius counts to the next other detail pixel,
        // while its right neighbour is one pixel from it: the search starts
        // from 0 there, or it would step over that nearest pixel.
        const int32_t s = x == 0 ? 1 : previous * 100 / 141 - 3;
        int32_t d = s - 3;
        if (d >= lim) d = lim - 1;
        if (d < 1) d = 1;
        int64_t best = -1;
        int32_t stop = -1;
        while (d < lim && (stop < 0 || d < stop) && d < maxRadius) {
          for (int32_t k = 0; k <= 2 * d; ++k) {
            const int32_t o = (k & 1) ? -(k + 1) / 2 : k / 2;
            if (detail(x + o, y - d) || detail(x + o, y + d) || detail(x - d, y + o) || detail(x + d, y + o)) {
              const int64_t dist2 = int64_t{o} * o + int64_t{d} * d;
              if (best < 0 || dist2 < best) best = dist2;
              if (stop < 0) stop = d * 141 / 100;
              break;
            }
          }
          ++d;
        }
        int32_t radius = best < 0 ? d : static_cast<int32_t>(RoundHalfEven(std::sqrt(double(best))));
        radius = std::min({radius, lim, maxRadius});
        previous = detail(x, y) ? 0 : radius;
        mask.Data[int64_t{y} * width + x].A = static_cast<uint16_t>(radius * 100);
      }
    }
  });
}

void SplitDetailLayer(TImage64& image, TImage64& detail, int32_t radius) {
  TImage64::Copy(detail, image);
  GaussianBlur(image, static_cast<float>(radius));
  CombineLayers(detail, image, detail, -1.0f, 0.5f, 32768);
}

void VariableBlurCPU(TImage64& image, float amount) {
  if (!image.Data || image.Size <= 0) return;
  const int32_t maskK = MaskKOf(amount);
  const int64_t width = image.Width, height = image.Height;
  try {
    // Column sums from the top, per channel, modulo 2^32: the difference of
    // two of them is the exact sum of a run of at most 251 words.
    std::vector<uint32_t> prefix(static_cast<size_t>((height + 1) * width * 4), 0u);
    for (int64_t y = 0; y < height; ++y) {
      const TRGBAPixel64* row = image.Data + y * width;
      const uint32_t* above = prefix.data() + y * width * 4;
      uint32_t* below = prefix.data() + (y + 1) * width * 4;
      for (int64_t x = 0; x < width; ++x) {
        below[4 * x] = above[4 * x] + row[x].R;
        below[4 * x + 1] = above[4 * x + 1] + row[x].G;
        below[4 * x + 2] = above[4 * x + 2] + row[x].B;
        below[4 * x + 3] = above[4 * x + 3] + row[x].A;
      }
    }
    TImage64Holder output;
    if (!TImage64::Alloc(output.I, image.Width, image.Height)) return;
    vantorel::detail::ForEachRowRange(height, image.Size, [&](int64_t rowBegin, int64_t rowEnd) {
      for (int64_t y = rowBegin; y < rowEnd; ++y) {
        for (int64_t x = 0; x < width; ++x) {
          const Disc disc = DiscOf(image.Data[y * width + x].A, maskK, VariableBlurMaxRadius);
          uint64_t sum[4] = {0, 0, 0, 0};
          uint64_t count = 0;
          for (int32_t a = -disc.Reach; a <= disc.Reach; ++a) {
            const int64_t h = HalfHeight(disc, a);
            const int64_t xs = std::clamp<int64_t>(x + a, 0, width - 1);
            // Rows beyond the image repeat its first or last row.
            const int64_t lo = y - h, hi = y + h;
            const int64_t outAbove = std::max<int64_t>(0, -lo), outBelow = std::max<int64_t>(0, hi - (height - 1));
            const uint32_t* top = prefix.data() + (std::max<int64_t>(lo, 0) * width + xs) * 4;
            const uint32_t* bottom = prefix.data() + ((std::min(hi, height - 1) + 1) * width + xs) * 4;
            const TRGBAPixel64& first = image.Data[xs];
            const TRGBAPixel64& last = image.Data[(height - 1) * width + xs];
            const uint16_t firstWords[4] = {first.R, first.G, first.B, first.A};
            const uint16_t lastWords[4] = {last.R, last.G, last.B, last.A};
            for (int c = 0; c < 4; ++c)
              sum[c] +=
                  uint32_t(bottom[c] - top[c]) + uint64_t(outAbove) * firstWords[c] + uint64_t(outBelow) * lastWords[c];
            count += static_cast<uint64_t>(2 * h + 1);
          }
          output.I.Data[y * width + x] = TRGBAPixel64{RoundedMean(sum[0], count), RoundedMean(sum[1], count),
                                                      RoundedMean(sum[2], count), RoundedMean(sum[3], count)};
        }
      }
    });
    TakePixels(image, output.I);
  } catch (const std::exception& e) {
    PlainMessageBox(std::string("Exception in VariableBlur: ") + e.what());
  }
}

TVariableBlurResult VariableBlurOpenCL(TImage64& image, float amount) {
  if (!image.Data || image.Size <= 0) return TVariableBlurResult::Done;
  if (!InitOpenCL() || !OpenCLPlatformPresent()) return TVariableBlurResult::NoOpenCL;
  TOpenCLContext context;
  if (!context.Usable()) return TVariableBlurResult::NoOpenCL;
  TImage64Holder output;
  if (!TImage64::Alloc(output.I, image.Width, image.Height)) return TVariableBlurResult::Failed;
  bool ok = context.SetShader(GaussianBlurKernelSource, GaussianBlurKernelName);
  std::unique_ptr<TCLImage2D> sourceImage, destImage;
  if (ok) {
    sourceImage = context.CreateSourceImage16(image);
    destImage = context.CreateImage16(output.I);
    ok = context.SetKernelArgImage(0, sourceImage.get()) && context.SetKernelArgImage(1, destImage.get()) &&
         context.SetKernelArgInt(2, MaskKOf(amount)) && context.SetKernelArgInt(3, VariableBlurMaxRadius) &&
         context.Run2D(image.Width, image.Height);
  }
  if (ok && context.LastError == 0) {
    // The read-back takes the shape and the block from the header; the
    // pixel size comes from the image object's 16-bit format.
    TImage32 block;
    block.Width = output.I.Width;
    block.Height = output.I.Height;
    block.Size = output.I.Size;
    block.Data = reinterpret_cast<uint32_t*>(output.I.Data);
    ok = context.ReadImage(block, *destImage) && context.Finish();
  } else {
    ok = false;
  }
  if (!ok) {
    ShowMessageProc("VariableBlur OpenCL Error!");
    return TVariableBlurResult::Failed;
  }
  TakePixels(image, output.I);
  return TVariableBlurResult::Done;
}

void VariableBlur(TImage64& image, float amount) {
  if (VariableBlurOpenCL(image, amount) == TVariableBlurResult::NoOpenCL) VariableBlurCPU(image, amount);
}

void RetouchProcess(TImage64& image, int32_t darkAmount, int32_t threshold, int32_t maxRadius, int32_t mode,
                    const TRetouchProgress& onProgress) {
  if (!image.Data || image.Size <= 0) return;
  auto progress = [&](int32_t step) {
    if (onProgress) onProgress(step);
  };
  // Outside debug mode the log has no program name and would show a box on
  // every line.
  auto log = [](const char* text) {
    if (DebugMode) DebugLogAdd(text, 0);
  };
  progress(0);
  log("*** Processing start");
  TImage64Holder mask, detail;
  // A high-pass image: 32768 + Round((image - blurred) / 2).
  TImage64::Copy(mask.I, image);
  if (!mask.I.Data) return;
  GaussianBlur(mask.I, 25);
  CombineLayers(image, mask.I, mask.I, -1.0f, 0.5f, 32768);
  GaussianBlur(mask.I, 3);
  FoldAroundMid(mask.I);
  MaxChannelToGrey(mask.I);
  AddClampedDifference(mask.I, image, 8000, 0, darkAmount);
  progress(1);

  TImage64::Copy(detail.I, image);
  if (!detail.I.Data) return;
  SplitDetailLayer(image, detail.I, 7);
  progress(2);

  ThresholdGrey(mask.I, threshold);
  log("Remove small points...");
  for (int32_t radius : {14, 12, 8, 5}) RemoveIsolatedSpots(mask.I, radius);
  progress(3);
  if (mode == 1) {
    TakePixels(image, mask.I);
    return;
  }

  for (int i = 0; i < 3; ++i) MaxFilterCross(mask.I);
  progress(4);

  log("Find black radius...");
  FindBlackRadius(mask.I, maxRadius);
  TImage64::CopyAlphaFrom(image, mask.I);
  if (mode == 2) {
    TImage64::AlphaToGrey(image);
    return;
  }

  progress(5);
  TImage64::Dispose(mask.I);
  log("Variable blur...");
  // Blurred base plus twice the detail: the unblurred image again within one
  // unit, so the disc average smooths the fine texture too.
  CombineLayers(image, detail.I, image, 2.0f, 1.0f, -65536);
  VariableBlur(image, 0.01f);
  TImage64::Dispose(detail.I);
  log("Done!");
  progress(6);
}
