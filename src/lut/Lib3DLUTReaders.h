#pragma once
// Readers of 3D LUTs written by other programs: .cube and .3dl text, Hald
// and tiled ("GPUIMAGE") LUT images, and the dispatcher by extension, which
// also hands ICC profiles (.icc, .icm) and DNG camera profiles (.dcp) to
// their readers.
// Both text readers understand the "#IMAGEPROFILE" and "#INPUTGAMMA" tag
// lines and collect the lines of a "#64BLOB" section (a preset stored in the
// file) for the caller.
//
// The stream readers take the LUT by pointer: without one they only collect
// the "#64BLOB" lines. A file that cannot be read leaves the LUT exactly as
// it was loaded before; with ShowErrors the refusal says why (the line, for
// a damaged value). A LUT that loads holds finite nodes only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lut/Lib3DLUT.h"

struct TImage64;

// Created by a reader when a "#64BLOB" line occurs.
using TBlobList = std::optional<std::vector<std::string>>;

// The image loader the image readers use; the file layer registers it.
using TImage64FileLoader = bool (*)(TImage64& image, const std::filesystem::path& fileName, bool dither8,
                                    float floatGain);
void SetImage64FileLoader(TImage64FileLoader loader);

// What LoadFromFile passes through to the ICC and DCP readers unchanged.
struct TProfileLutOptions {
  void* WorkProfile = nullptr;      // lcms profile of the working RGB space; null means sRGB
  uint8_t GammaId = 0;              // ICC only
  bool Gamma18 = false;             // ICC only
  bool UseHueSatMap = true;         // DCP only: apply the profile's hue/saturation map
  double* ForwardMatrix = nullptr;  // DCP only: nine entries receive ForwardMatrix1 when not null
};

// The DCP reader reports a profile it cannot read through the report
// procedure whatever ShowErrors says.
bool LoadFromFile(T3DLut& lut, const std::filesystem::path& fileName, bool showErrors,
                  const TProfileLutOptions& profileOptions = {});

bool LoadFrom3DLFile(T3DLut* lut, const std::filesystem::path& fileName, bool showErrors, bool readBlob,
                     TBlobList& blobList);
bool LoadFrom3DL(T3DLut* lut, std::string_view bytes, const std::string& name, bool showErrors, bool readBlob,
                 TBlobList& blobList);
bool LoadFromCubeFile(T3DLut* lut, const std::filesystem::path& fileName, bool showErrors, bool readBlob,
                      TBlobList& blobList);
bool LoadFromCube(T3DLut* lut, std::string_view bytes, const std::string& name, bool showErrors, bool readBlob,
                  TBlobList& blobList);

bool LoadFromHaldImage(T3DLut& lut, const TImage64& image, bool showErrors);
bool LoadFromGPUImage(T3DLut& lut, const TImage64& image, bool showErrors);

// True when the extension is one of the LUT patterns
// "*.3dl;*.cube;*.png;*.tif;*.tiff;*.icc;*.icm;*.dcp", in any case.
bool LutOpenDialogFilter(const std::filesystem::path& fileName);
