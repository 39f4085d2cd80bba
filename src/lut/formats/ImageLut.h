#pragma once
// LUT images of 16-bit pixels: Hald images (pixel k is node k) and tiled
// ("GPUIMAGE") images of N tiles of N x N pixels, tile b holding blue level b.

#include <cstdint>
#include <string>

#include "base/Report.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFormat.h"

struct TImage64;

// What fails goes into Report; Name is the file the image came from, named
// in the messages when not empty.
bool LoadFromHaldImage(T3DLut& lut, const TImage64& image, TReport& report, const std::string& name = {});
bool LoadFromGPUImage(T3DLut& lut, const TImage64& image, TReport& report, const std::string& name = {});
// The same, shown in plain message boxes when ShowErrors.
bool LoadFromHaldImage(T3DLut& lut, const TImage64& image, bool showErrors);
bool LoadFromGPUImage(T3DLut& lut, const TImage64& image, bool showErrors);

// The PNG layouts, in the order of the export form's format choice.
enum class TPngLutLayout : int32_t { GPUImage = 0, Unity = 1, AmplifyColor = 2, Hald = 3 };

// The levels of a layout's size choice (0 or 1): GPUImage and HALD 25 or
// 64, Unity 16 or 32. AmplifyColor reads 32 only, whatever the choice.
int32_t PngLutLevels(TPngLutLayout layout, int32_t sizeIndex);

// The LUT resampled tetrahedrally to Levels and laid out as 16-bit pixels:
// HALD (Levels = L^2): an L^3 x L^3 image, pixel k = node k; GPUImage
// (Levels a square): sqrt(Levels) x sqrt(Levels) tiles of Levels x Levels,
// tile b (blue) row-major, red rightward, green downward; Unity and
// AmplifyColor: Levels tiles in one row, red rightward, green upward. False
// (image empty) for levels a layout cannot hold or without memory.
bool SaveToPNGLut(const T3DLut& lut, TPngLutLayout layout, int32_t levels, TImage64& image);

// The PNG export's options, initially as its form shows them.
struct TPngLutExportOptions {
  TPngLutLayout Layout = TPngLutLayout::GPUImage;
  int32_t SizeIndex = 0;  // see PngLutLevels
};

// The LUT image format's entry: PNG written (in any layout, at the layout's
// size), PNG and TIFF read back (a name holding "GPUIMAGE" as a tiled image,
// any other as a Hald image), both through the caller's image files.
const TLutFormat& PngLutFormat();
