#pragma once
// Types the LUT file readers share with their callers.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct TImage64;

// Created by a reader when a "#64BLOB" line occurs.
using TBlobList = std::optional<std::vector<std::string>>;

// The image loader the image readers use; the file layer registers it.
using TImage64FileLoader = bool (*)(TImage64& image, const std::filesystem::path& fileName, bool dither8,
                                    float floatGain);

// What LoadFromFile passes through to the ICC and DCP readers unchanged.
struct TProfileLutOptions {
  void* WorkProfile = nullptr;      // lcms profile of the working RGB space; null means sRGB
  uint8_t GammaId = 0;              // ICC only
  bool Gamma18 = false;             // ICC only
  bool UseHueSatMap = true;         // DCP only: apply the profile's hue/saturation map
  double* ForwardMatrix = nullptr;  // DCP only: nine entries receive ForwardMatrix1 when not null
};
