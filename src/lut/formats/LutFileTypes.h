#pragma once
// Types the LUT file readers share with their callers.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TImage64;

// Created by a reader when a "#64BLOB" line occurs.
using TBlobList = std::optional<std::vector<std::string>>;

// The image files a LUT is read from and written to. The LUT layer cannot
// reach the image codecs of the file layer, so the caller hands them in.
// Load: a 16-bit image, no dithering. Save: 16-bit pixels, alpha dropped,
// the whole file written atomically; the saver reports its own failures.
struct TLutImageIO {
  std::function<bool(TImage64& image, const std::filesystem::path& fileName)> Load;
  std::function<bool(const TImage64& image, const std::filesystem::path& fileName)> Save;
};

// What LoadFromFile passes through to the ICC and DCP readers unchanged.
struct TProfileLutOptions {
  void* WorkProfile = nullptr;      // lcms profile of the working RGB space; null means sRGB
  uint8_t GammaId = 0;              // ICC only
  bool Gamma18 = false;             // ICC only
  bool UseHueSatMap = true;         // DCP only: apply the profile's hue/saturation map
  double* ForwardMatrix = nullptr;  // DCP only: nine entries receive ForwardMatrix1 when not null
};
