#pragma once
// An abstract (Lab effect) or input (camera, scanner) ICC profile as a 3D
// LUT: an identity Hald image of 81 steps a channel is rendered through
// Little CMS and read back as the LUT. The LUT is written only on success.

#include <lcms2.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/Report.h"
#include "colour/LcmsHandles.h"
#include "colour/LogGamma.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFormat.h"

class TImage64;

// Camera data as an input profile expects it, in place: linear light from
// the chosen curve (optionally re-encoded as gamma 1.8), then the fitted
// exposure curve. The input path feeds the identity image through it.
void PrepareIccCameraData(TImage64& q, TGammaProfileId gammaId, bool gamma18);

// WorkProfile is the RGB space the LUT works in; null means sRGB. What
// fails goes into Report, with the file name.
bool ICCTo3DLUT(const std::filesystem::path& fileName, T3DLut& lut, cmsHPROFILE workProfile, TReport& report,
                TGammaProfileId gammaId, bool gamma18);
bool ICCTo3DLUTFromStream(std::string_view bytes, const std::string& fileName, T3DLut& lut, cmsHPROFILE workProfile,
                          TReport& report, TGammaProfileId gammaId, bool gamma18);
// The same, shown in plain message boxes when ShowMessages.
bool ICCTo3DLUTFromStream(std::string_view bytes, const std::string& fileName, T3DLut& lut, cmsHPROFILE workProfile,
                          bool showMessages, TGammaProfileId gammaId, bool gamma18);

// --- writing ---------------------------------------------------------------

// The ICC export's profile classes, in the order of its type choice.
enum class TIccLutClass : int32_t { Abstract = 0, Printer = 1, Display = 2, Input = 3 };

struct TIccLutWriteOptions {
  TIccLutClass Class = TIccLutClass::Abstract;
  cmsHPROFILE WorkProfile = nullptr;  // the RGB space the LUT works in; null means sRGB
  // Input profiles: the curve the LUT's input is coded with (LogC when
  // LogC, else GammaId) and "Gamma 1.8", as the reader is asked to prepare
  // camera data with them.
  TGammaProfileId GammaId = 0;
  bool LogC = false;
  bool Gamma18 = false;
  // Input profiles "Base on profile": the base's A2B then the LUT, on the
  // base's grid (the LUT's levels when it has none).
  cmsHPROFILE BaseProfile = nullptr;
  std::string Description;
};

// A version 2 profile of lut16 tables on a grid of the LUT's levels (2 to
// 255), written to Bytes. Abstract: A2B0 Lab to Lab through the LUT in the
// work space. Input: A2B0 from camera data, whose input curves undo the
// reader's preparation (PrepareIccCameraData), through the LUT to Lab.
// Display and Printer: A2B0 is the work space, B2A0 the LUT in it; Printer
// adds a gamut tag (0 inside the work space, 65535 outside). Colours of the
// Lab grid outside the work space meet the LUT extrapolated linearly from
// its edge. Little CMS interpolates Lab-indexed tables trilinearly, so the
// nodes of those grids (up to 65 points) are fitted by least squares to the
// LUT over the work space's colours rather than sampled. False when Little
// CMS fails.
bool SaveToICCProfile(const T3DLut& lut, const TIccLutWriteOptions& options, std::string& bytes);

// The ICC export's options, initially as its form shows them.
struct TIccLutExportOptions {
  TIccLutClass Type = TIccLutClass::Abstract;
  bool LogC = false;  // "LUT designed for LogC" (Input)
  bool ResetWhiteBalance = true;
  bool Gamma18 = true;  // "Gamma 1.8 for Capture1" (Input)
  // "Base on profile:" (Input): the profile, which must exist and be of the
  // input class.
  bool BaseOnProfile = false;
  std::filesystem::path BaseProfile;
};

// The profile in File as the base of an input profile's export: open when
// it is a profile of the input class, else null with the reason in Why.
TProfileHolder OpenIccBaseProfile(const std::filesystem::path& file, std::string& why);

// The ICC format's entry: abstract and input profiles read (.icc, .icm),
// every class written (2 to 255 levels).
const TLutFormat& IccLutFormat();
