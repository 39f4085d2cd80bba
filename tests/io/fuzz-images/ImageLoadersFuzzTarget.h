#pragma once
// One fuzz input through the image loaders and the structure checks in
// front of them. A check that accepts names a size within the pixel limit; a
// loader that refuses leaves the caller's image as it was; one that accepts
// hands over a whole image within the limit. A hang is libFuzzer's -timeout.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "io/ImageFileChecks.h"
#include "io/Images_FreeImage.h"
#include "platform/PlatformMessages.h"

namespace imagefuzz {

// Small enough that every accepted input decodes in a few megabytes.
constexpr int64_t kPixelLimit = 1 << 20;

class TSilentSink : public TMessageSink {
public:
  bool Show(const TMessageBoxRequest&) override { return false; }
};

inline void Check(bool ok) {
  if (!ok) std::abort();
}

template <typename TImage>
void Seed(TImage& image) {
  TImage::Alloc(image, 3, 2);
  for (int64_t i = 0; i < image.Size; ++i)
    std::memset(static_cast<void*>(&image.Data[i]), int(i + 1), sizeof image.Data[i]);
}

template <typename TImage>
bool Unchanged(const TImage& image) {
  if (image.Width != 3 || image.Height != 2) return false;
  for (int64_t i = 0; i < image.Size; ++i) {
    const auto* b = reinterpret_cast<const unsigned char*>(&image.Data[i]);
    for (size_t k = 0; k < sizeof image.Data[i]; ++k)
      if (b[k] != static_cast<unsigned char>(i + 1)) return false;
  }
  return true;
}

// Reads every pixel, so that a block shorter than the image shows under ASan.
template <typename TImage>
void CheckLoaded(const TImage& image) {
  Check(image.Width > 1 && image.Height > 1 && int64_t(image.Width) * image.Height <= kPixelLimit);
  Check(image.Size == int64_t(image.Width) * image.Height);
  unsigned sum = 0;
  for (int64_t i = 0; i < image.Size; ++i) sum += reinterpret_cast<const unsigned char*>(&image.Data[i])[0];
  volatile unsigned keep = sum;
  (void)keep;
}

inline int FuzzImageLoaders(const uint8_t* data, size_t size) {
  SetImagePixelLimit(kPixelLimit);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (TCheckedImageFormat format : {TCheckedImageFormat::Bmp, TCheckedImageFormat::Png, TCheckedImageFormat::Tga,
                                     TCheckedImageFormat::Tiff, TCheckedImageFormat::Jpeg, TCheckedImageFormat::Exr,
                                     TCheckedImageFormat::Psd, TCheckedImageFormat::Ico, TCheckedImageFormat::Gif}) {
    TMemoryImageBytes source(bytes);
    const TImageFileCheck c = CheckImageFile(format, source);
    if (c.Ok) Check(c.Width > 0 && c.Height > 0 && c.Width * c.Height <= kPixelLimit);
    if (!c.Ok) Check(!c.Reason.empty());
  }
  TImage64 image64;
  Seed(image64);
  if (LoadImage64FromStream(bytes, image64, "fuzz", false, 1.0f))
    CheckLoaded(image64);
  else
    Check(Unchanged(image64));
  TImage64::Dispose(image64);
  TImage32 image32;
  Seed(image32);
  if (LoadImage32FromStream(image32, bytes, false))
    CheckLoaded(image32);
  else
    Check(Unchanged(image32));
  TImage32::Dispose(image32);
  return 0;
}

}  // namespace imagefuzz
