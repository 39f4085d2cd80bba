#pragma once
// An abstract (Lab effect) or input (camera, scanner) ICC profile as a 3D
// LUT: an identity Hald image of 81 steps a channel is rendered through
// Little CMS and read back as the LUT. The LUT is written only on success.

#include <lcms2.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "colour/LogGamma.h"
#include "lut/Lib3DLUT.h"

class TImage64;

// Camera data as an input profile expects it, in place: linear light from
// the chosen curve (optionally re-encoded as gamma 1.8), then the fitted
// exposure curve. The input path feeds the identity image through it.
void PrepareIccCameraData(TImage64& q, TGammaProfileId gammaId, bool gamma18);

// WorkProfile is the RGB space the LUT works in; null means sRGB.
bool ICCTo3DLUT(const std::filesystem::path& fileName, T3DLut& lut, cmsHPROFILE workProfile, bool showMessages,
                TGammaProfileId gammaId, bool gamma18);
bool ICCTo3DLUTFromStream(std::string_view bytes, const std::string& fileName, T3DLut& lut, cmsHPROFILE workProfile,
                          bool showMessages, TGammaProfileId gammaId, bool gamma18);
