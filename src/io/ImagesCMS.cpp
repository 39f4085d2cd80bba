#include "io/ImagesCMS.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/ImageHolder.h"
#include "base/ImageRowWorkers.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LcmsHandles.h"
#include "colour/LibColorSpaces.h"
#include "platform/PlatformMessages.h"
#include "platform/TBitmap.h"

namespace {

// Resizes the bitmap; false when it did not take the size (out of memory),
// in which case nothing must be written into it.
bool ResizeBitmap(TBitmap& bitmap, int width, int height) {
  bitmap.SetSize(width, height);
  return bitmap.Width() == width && bitmap.Height() == height && (height == 0 || bitmap.ScanLine(0) != nullptr);
}

// 32-bit bitmaps hold blue, green, red, alpha: a display copy is opaque.
void SetAlpha255(uint8_t* line, int width) {
  for (int i = 0; i < width; ++i) line[i * 4 + 3] = 255;
}

cmsHPROFILE OpenBlobOrSRGB(const TICCProfileBlob& blob) {
  if (blob.HasData()) return cmsOpenProfileFromMem(blob.Data.data(), blob.Size());
  return cmsCreate_sRGBProfile();
}

// Large conversions are split into bands of at least 64K pixels over the
// image workers; the transform is made without its one-pixel cache so that
// bands may share it.
void TransformInBands(cmsHTRANSFORM transform, const void* src, void* dest, int64_t pixels) {
  constexpr int64_t kBandMin = 1 << 16;
  const int64_t bands = std::clamp<int64_t>(pixels / kBandMin, 1, vantorel::detail::ImageFilterThreads());
  const auto* s = static_cast<const uint8_t*>(src);
  auto* d = static_cast<uint8_t*>(dest);
  constexpr int64_t kBytes = 8;  // RGBA 16-bit
  vantorel::detail::ForEachRange(vantorel::detail::SplitEvenly(pixels, bands), [&](int64_t first, int64_t end) {
    cmsDoTransform(transform, s + first * kBytes, d + first * kBytes, static_cast<cmsUInt32Number>(end - first));
  });
}

// Runs Row(y, line) for every row of the bitmap, split across the image
// workers for large images. The line pointers are taken here, on the calling
// thread, so that the workers never touch the bitmap's sharing state; Little
// CMS transforms keep their cache per call, so the bands may share one.
template <class RowFn>
void ForEachBitmapRow(TBitmap& bitmap, int width, int height, RowFn Row) {
  uint8_t* first = height > 0 ? bitmap.ScanLine(0) : nullptr;
  if (!first) return;
  const int64_t stride = bitmap.BytesPerLine();
  vantorel::detail::ForEachRowRange(height, static_cast<int64_t>(width) * height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) Row(static_cast<int>(y), first + y * stride);
  });
}

}  // namespace

void Image32CMSCopyTo(const TImage32& image, TBitmap& bitmap, cmsHTRANSFORM transform) {
  const int width = image.Width;
  const int height = image.Height;
  if (!ResizeBitmap(bitmap, width, height)) {
    ErrorMessageBox("Exception 1 in Image32CMSCopyTo: Size=" + std::to_string(width) +
                    " Height=" + std::to_string(height) + " Y=-1");
    return;
  }
  if (!image.Data) return;
  const TPixelFormat format = bitmap.PixelFormat();
  if (format != pf24bit && format != pf32bit) return;  // other formats are not display targets
  ForEachBitmapRow(bitmap, width, height, [&](int y, uint8_t* line) {
    const uint32_t* row = image.Data + static_cast<int64_t>(y) * width;
    if (format == pf24bit) {
      if (transform) {
        cmsDoTransform(transform, row, line, static_cast<cmsUInt32Number>(width));
      } else {
        for (int i = 0; i < width; ++i) {
          const uint32_t p = row[i];
          line[i * 3] = static_cast<uint8_t>(p);
          line[i * 3 + 1] = static_cast<uint8_t>(p >> 8);
          line[i * 3 + 2] = static_cast<uint8_t>(p >> 16);
        }
      }
    } else if (transform) {
      cmsDoTransform(transform, row, line, static_cast<cmsUInt32Number>(width));
      SetAlpha255(line, width);
    } else {
      for (int i = 0; i < width; ++i) {
        const uint32_t p = row[i];
        line[i * 4] = static_cast<uint8_t>(p);
        line[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
        line[i * 4 + 2] = static_cast<uint8_t>(p >> 16);
        line[i * 4 + 3] = 255;
      }
    }
  });
}

void Image64CMSCopyTo(const TImage64& image, TBitmap& bitmap, cmsHTRANSFORM transform) {
  const int width = image.Width;
  const int height = image.Height;
  if (!ResizeBitmap(bitmap, width, height)) {
    PlainMessageBox("Exception in Image64CMSCopyTo");
    return;
  }
  if (!image.Data) return;
  const TPixelFormat format = bitmap.PixelFormat();
  if (format != pf24bit && format != pf32bit) return;
  ForEachBitmapRow(bitmap, width, height, [&](int y, uint8_t* line) {
    const TRGBAPixel64* row = image.Data + static_cast<int64_t>(y) * width;
    if (transform) {
      cmsDoTransform(transform, row, line, static_cast<cmsUInt32Number>(width));
      if (format == pf32bit) SetAlpha255(line, width);
    } else if (format == pf24bit) {
      for (int i = 0; i < width; ++i) {
        line[i * 3] = static_cast<uint8_t>(row[i].B >> 8);
        line[i * 3 + 1] = static_cast<uint8_t>(row[i].G >> 8);
        line[i * 3 + 2] = static_cast<uint8_t>(row[i].R >> 8);
      }
    } else {
      for (int i = 0; i < width; ++i) {
        line[i * 4] = static_cast<uint8_t>(row[i].B >> 8);
        line[i * 4 + 1] = static_cast<uint8_t>(row[i].G >> 8);
        line[i * 4 + 2] = static_cast<uint8_t>(row[i].R >> 8);
        line[i * 4 + 3] = static_cast<uint8_t>(row[i].A >> 8);
      }
    }
  });
}

void BitmapCMSCopyTo(const TBitmap& source, TBitmap& dest, cmsHTRANSFORM transform) {
  if (dest.Width() <= 0 || dest.Height() <= 0) return;
  const TPixelFormat format = source.PixelFormat();
  if (format != pf24bit && format != pf32bit) {
    PlainMessageBox("BitmapCMSCopyTo error: unsupported pixel format");
    return;
  }
  dest.SetPixelFormat(format);
  if (!ResizeBitmap(dest, source.Width(), source.Height())) {
    PlainMessageBox("Exception in BitmapCMSCopyTo : Width=" + std::to_string(source.Width()));
    return;
  }
  const int width = source.Width();
  for (int y = 0; y < source.Height(); ++y) {
    const uint8_t* in = source.ScanLine(y);
    uint8_t* out = dest.ScanLine(y);
    if (!in || !out) continue;
    if (transform) {
      cmsDoTransform(transform, in, out, static_cast<cmsUInt32Number>(width));
      if (format == pf32bit) SetAlpha255(out, width);
    } else if (format == pf24bit) {
      std::memcpy(out, in, static_cast<size_t>(width) * 3);
    } else {
      for (int i = 0; i < width; ++i) {
        out[i * 4] = in[i * 4];
        out[i * 4 + 1] = in[i * 4 + 1];
        out[i * 4 + 2] = in[i * 4 + 2];
        out[i * 4 + 3] = 255;
      }
    }
  }
}

void Image32CMSCopyToRect(const TImage32& image, TBitmap& bitmap, int xOffset, int yOffset, int width, int height,
                          cmsHTRANSFORM transform) {
  if (!image.Data || image.Width < 1 || image.Height < 1 || width < 0 || height < 0 || xOffset < 0 || yOffset < 0)
    return;
  TImage32Holder held;
  TImage32& temp = held.I;
  if (!TImage32::Alloc(temp, xOffset + width, yOffset + height)) return;
  std::fill(temp.Data, temp.Data + temp.Size, 0u);
  for (int i = 0; i < height; ++i) {
    const int64_t sy = static_cast<int64_t>(i) * image.Height / height;
    uint32_t* out = temp.Data + static_cast<int64_t>(yOffset + i) * temp.Width + xOffset;
    const uint32_t* in = image.Data + sy * image.Width;
    for (int j = 0; j < width; ++j) out[j] = in[static_cast<int64_t>(j) * image.Width / width];
  }
  Image32CMSCopyTo(temp, bitmap, transform);
}

TRect Image32FitRect(const TImage32& image, int boxWidth, int boxHeight) {
  if (image.Width < 1 || image.Height < 1 || boxWidth < 1 || boxHeight < 1) return {};
  int w, h;
  // A box relatively as wide as the image or wider: full height.
  if (static_cast<double>(boxWidth) / boxHeight >= static_cast<double>(image.Width) / image.Height) {
    h = boxHeight;
    w = RoundHalfEven<int32_t>(static_cast<double>(image.Width) * boxHeight / image.Height);
  } else {
    w = boxWidth;
    h = RoundHalfEven<int32_t>(static_cast<double>(image.Height) * boxWidth / image.Width);
  }
  const int left = (boxWidth - w) / 2, top = (boxHeight - h) / 2;
  return MakeRect(left, top, left + w, top + h);
}

void Image32CMSCopyToFit(const TImage32& image, TBitmap& bitmap, int boxWidth, cmsHTRANSFORM transform, int boxHeight) {
  const TRect at = Image32FitRect(image, boxWidth, boxHeight);
  if (at.Right <= 0 || at.Bottom <= 0) return;
  Image32CMSCopyToRect(image, bitmap, at.Left, at.Top, at.Right - at.Left, at.Bottom - at.Top, transform);
}

bool Image64ConvertToProfileHandles(const TImage64& source, TImage64& dest, cmsHPROFILE sourceProfile,
                                    cmsHPROFILE destProfile) {
  if (!source.Data || !dest.Data) return false;
  if (source.Size != dest.Size) {
    ShowMessageProc("Image64ConvertToProfile Error: Images sizes differ!");
    return false;
  }
  if (!sourceProfile) {
    ShowMessageProc("Image64ConvertToProfile: Error loading source profile");
    return false;
  }
  if (!destProfile) {
    ShowMessageProc("Image64ConvertToProfile: Error loading destination profile");
    return false;
  }
  // The alpha word goes along with the colour: a destination other than the
  // source would otherwise keep whatever its memory held (a fresh block's
  // leftovers), and a save would write that as the photo's transparency.
  cmsHTRANSFORM t = cmsCreateTransform(sourceProfile, TYPE_RGBA_16, destProfile, TYPE_RGBA_16,
                                       INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA);
  if (!t) {
    ShowMessageProc("Image64ConvertToProfile: Error converting profile, failed to create Transform from " +
                    GetProfileDescription(sourceProfile));
    return false;
  }
  TransformInBands(t, source.Data, dest.Data, source.Size);
  cmsDeleteTransform(t);
  return true;
}

bool Image64ConvertToProfile(const TImage64& source, TImage64& dest, const TICCProfileBlob& sourceProfile,
                             const TICCProfileBlob& destProfile) {
  if (!source.Data || !dest.Data) return false;
  if (source.Size != dest.Size) {
    ShowMessageProc("Image64ConvertToProfile Error: Images sizes differ!");
    return false;
  }
  TProfileHolder src(OpenBlobOrSRGB(sourceProfile));
  if (!src) {
    ShowMessageProc("Image64ConvertToProfile: Error loading source profile");
    return false;
  }
  TProfileHolder dst(OpenBlobOrSRGB(destProfile));
  if (!dst) {
    ShowMessageProc("Image64ConvertToProfile: Error loading destination profile");
    return false;
  }
  // A failed transform is a failed conversion: the caller must not take the
  // untouched pixels for converted ones.
  return Image64ConvertToProfileHandles(source, dest, src.get(), dst.get());
}
