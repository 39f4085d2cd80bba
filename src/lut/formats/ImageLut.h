#pragma once
// LUT images of 16-bit pixels: Hald images (pixel k is node k) and tiled
// ("GPUIMAGE") images of N tiles of N x N pixels, tile b holding blue level b.

#include "lut/Lib3DLUT.h"

struct TImage64;

bool LoadFromHaldImage(T3DLut& lut, const TImage64& image, bool showErrors);
bool LoadFromGPUImage(T3DLut& lut, const TImage64& image, bool showErrors);
