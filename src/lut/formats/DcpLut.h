#pragma once
// A DNG camera profile (.dcp) as a 3D LUT: the identity of the working RGB
// space goes through linear ProPhoto RGB, the profile's first hue/saturation
// map (when asked for), its look table and its tone curve (the ACR 3 default
// curve when it brings none), and back. A profile that cannot be read leaves
// the LUT as it was.

#include <lcms2.h>

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "base/Report.h"
#include "colour/LogGamma.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFormat.h"

class TDNGCameraProfile;

// The LUT for an already parsed profile; named after its ProfileName.
// Levels: 33, or twice the largest map or look-table division (2 to 128)
// when the profile has look-table dimensions. WorkProfile null means sRGB.
// ForwardMatrix (nine entries, may be null) receives ForwardMatrix1. What
// fails goes into Report, naming FileName (the file the profile came from)
// when it is given.
bool LoadFromDCPXML(T3DLut& Lut, const TDNGCameraProfile& Profile, bool UseHueSatMap, cmsHPROFILE WorkProfile,
                    double ForwardMatrix[9], TReport& report, const std::string& fileName = {});

// Parses the profile starting at the stream's position and builds the LUT,
// named FileName. What fails goes into Report with the file name ("Can't
// load DNG profile from <file>: <why>").
bool LoadFromDCP(T3DLut& Lut, std::istream& Stream, const std::string& FileName, bool UseHueSatMap,
                 cmsHPROFILE WorkProfile, double ForwardMatrix[9], TReport& report);
bool LoadFromDCP(T3DLut& Lut, std::string_view Bytes, const std::string& FileName, bool UseHueSatMap,
                 cmsHPROFILE WorkProfile, double ForwardMatrix[9], TReport& report);
bool LoadFromDCPFile(T3DLut& Lut, const std::filesystem::path& FileName, bool UseHueSatMap, cmsHPROFILE WorkProfile,
                     double ForwardMatrix[9], TReport& report);
// The same, reported through the report procedure.
bool LoadFromDCP(T3DLut& Lut, std::string_view Bytes, const std::string& FileName, bool UseHueSatMap,
                 cmsHPROFILE WorkProfile, double ForwardMatrix[9]);

// --- writing ---------------------------------------------------------------

// The look-table sizes the export offers, in the order of its choice.
struct TDcpLookDims {
  int32_t Hues, Sats, Vals;
};
TDcpLookDims DcpLookTableDims(int32_t index);

struct TDcpLutWriteOptions {
  bool InheritHSV = true;
  bool InheritLookTable = true;
  bool InheritToneCurve = true;
  TDcpLookDims Dims{180, 16, 64};
  cmsHPROFILE WorkProfile = nullptr;  // null means sRGB
  // "LUT designed for LogC": the LUT takes the work space's linear light
  // LogC-coded (GammaId names the work space's curve).
  bool LogC = false;
  TGammaProfileId GammaId = 0;
  std::string ProfileName;
};

// A DNG camera profile (TIFF "IIRC", little-endian) in Bytes: the base's
// camera model, matrices and illuminants, the inherited hue/saturation
// maps, and a new look table (encoding 1) and tone curve that render the
// base's inherited look table and tone curve and then the LUT: the LUT's
// effect on greys goes into the tone curve, the rest into the look table.
// A tone curve is always written, since readers put a default one in place
// of a missing one. GreyCast receives the largest grey cast, in 8-bit
// codes of the work space, that the profile cannot keep (a look table
// cannot tint greys). False when the work space cannot be converted.
bool SaveToDCP(const T3DLut& lut, const TDNGCameraProfile& base, const TDcpLutWriteOptions& options, std::string& bytes,
               double& greyCast);

// The DCP export's options, initially as its form shows them.
struct TDcpLutExportOptions {
  bool InheritHSV = true;
  bool InheritLookTable = true;
  bool InheritToneCurve = true;
  bool LogC = false;
  bool ResetWhiteBalance = true;
  int32_t Dimensions = 5;  // "180H 16S 64V", see DcpLookTableDims
  // The camera profile the new one is made from; empty for the one the
  // system offers (FindDefaultDcpBaseProfile).
  std::filesystem::path BaseProfile;
};

// Where a DCP export with no base profile chosen takes one from: the camera
// profiles under "rawtherapee/dcpprofiles" of the data folders
// ($XDG_DATA_HOME, then each of $XDG_DATA_DIRS, by default /usr/local/share
// and /usr/share), unless tests set the folders. The first folder that holds
// a .dcp file gives "Canon EOS 5D Mark II.dcp" when it has it (the camera
// the export form has always proposed), else its first .dcp by name.
struct TDcpBaseSearch {
  std::filesystem::path Profile;  // empty when none was found
  std::vector<std::filesystem::path> Searched;
};
TDcpBaseSearch FindDefaultDcpBaseProfile();
// What the export says when there is neither a chosen nor a found base.
std::string MissingDcpBaseProfileText(const TDcpBaseSearch& search);
// The folders searched from now on; empty for the data folders. Returns the
// previous setting.
std::vector<std::filesystem::path> SetDcpProfileFolders(std::vector<std::filesystem::path> folders);

// The DCP format's entry: camera profiles read as LUTs, and written from a
// base profile.
const TLutFormat& DcpLutFormat();
