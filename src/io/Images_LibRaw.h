#pragma once
// Camera raw files through LibRaw (the thread-safe libraw_r): 16-bit linear
// RGB with the camera's white balance and camera-to-RGB matrix.
//
// The decoded pixels always pass through the swap file "vtrllibraw.tmp" in
// the user's private temporary folder: the decoder writes its result there
// and is closed, and only then is the image's own block read back, so the
// decoder's memory is gone before the program's copy is allocated.
//
// LibRaw's and FreeImage's headers cannot share a translation unit; the
// shooting data reaches the image library as plain tags (TRawExifTag).

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Images64.h"
#include "colour/ColorMatrices.h"

struct FIBITMAP;

// The 22 raw masks, ";"-separated, lower case.
extern const char* const RawFileMasks;

// True when "*" and the extension, upper-cased, is one of the raw masks.
bool IsRawFileName(const std::filesystem::path& fileName);

// LibRaw output colour codes.
constexpr int RawOutputCamera = 0;
constexpr int RawOutputSRGB = 1;
constexpr int RawOutputAdobeRGB = 2;
constexpr int RawOutputProPhoto = 4;

enum class TRawOutputProfile { SRGB, AdobeRGB, ProPhoto };

// What an item of the preference " RAW Color space " means: the decoder's
// output colour and the profile the result is tagged with. Items 0..5 are
// "sRGB", "AdobeRGB", "ProPhoto", "RAW - sRGB", "RAW - AdobeRGB",
// "RAW - ProPhoto"; any other item counts as item 0. The main window and
// batch processing both use this one mapping.
struct TRawColourChoice {
  int OutputColor = RawOutputSRGB;
  TRawOutputProfile Profile = TRawOutputProfile::SRGB;
};
TRawColourChoice RawColourChoice(int item);

// The user's decoding preferences. Debanding, line-noise reduction,
// chromatic-aberration correction and the AHD passes are accepted for the
// callers' sake; LibRaw offers none of them here.
struct TRawDecodeSettings {
  int OutputColor = RawOutputSRGB;
  bool Debanding = false;
  bool LineNoiseReduction = false;
  bool ChromaticAberration = false;
  int Denoise = 0;  // FBDD: 0 off, 1 "FBDD N1", 2 "FBDD N2"
  int AHDPasses = 0;
  int Demosaic = 0;   // 0 linear, 1 VNG, 2 PPG, 3 AHD, 4 DCB, more when built in; below 0 counts as 0
  int Highlight = 0;  // 0 clip, 1 unclip, 2 blend, 3..9 rebuild
  bool UniWB = false;
};

// What the camera recorded about colour, filled as far as the decode went.
struct TRawColourResult {
  TMixerMatrix Matrix;  // offsets untouched
  float Blue = 1, Green = 1, Red = 1;
  std::array<uint16_t, 3> ClipColor{65535, 65535, 65535};
};

// Decodes the file into Image (its pixels are freed first; empty on failure).
// Metadata, when given, receives the shooting data as EXIF tags. True when an
// image was decoded and read back whole; no swap file stays either way.
bool LoadImage64FromRawFile(TImage64& image, const std::filesystem::path& fileName, const TRawDecodeSettings& settings,
                            FIBITMAP* metadata, TRawColourResult& colour);

// The decoder's build: "RawSpeed", "DNG SDK", "Demosaics GPL2",
// "Demosaics GPL3" by its capability bits, or "Default".
std::string LibRawCapabilitiesText();
std::string LibRawCapabilitiesText(unsigned capabilities);
// The decoder's version, "0.20.2" say.
std::string LibRawVersionText();

// --- the steps, open to tests and benchmarks ---

// 42000 in all three words when Highlight is not 0, 65535 when it is.
std::array<uint16_t, 3> RawClipColor(int highlight);

// White balance from the camera multipliers and the daylight multipliers.
struct TRawMultipliers {
  float Red = 1, Green = 1, Blue = 1;
};
TRawMultipliers RawCameraMultipliers(const float camMul[4], const float preMul[4]);
// The camera matrix for the output colour: Adobe RGB and ProPhoto outputs
// are premultiplied by LibRaw's sRGB-to-output tables.
TMixerMatrix RawOutputMatrix(const float rgbCam[3][3], int outputColor);
// The multipliers carried into the output colour (unchanged for camera colour).
TRawMultipliers RawMultipliersInOutputColour(const TRawMultipliers& camera, const TMixerMatrix& matrix,
                                             int outputColor);

// One shooting-data tag, as the image library's tag routines take it.
struct TRawExifTag {
  enum class TType { Ascii, Rational, Short };
  TType Type = TType::Ascii;
  std::string Key;
  std::string Text;  // Ascii
  double Value = 0;  // Rational, Short
};
// Into the bitmap's EXIF model (the image library's model 2).
void WriteRawExifTags(const std::vector<TRawExifTag>& tags, FIBITMAP* bitmap);

// The swap file, in the private temporary folder; empty (after a report)
// when that folder cannot be had.
std::filesystem::path RawSwapFilePath();
// Writes the bytes under a temporary name beside SwapFile, then renames, so
// a reader never meets half a swap file.
bool WriteRawSwapFile(const std::filesystem::path& swapFile, const void* data, size_t bytes);
// Reads the swap file into a new block of Width x Height pixels and widens
// it from SamplesPerPixel 16-bit samples (1 grey, 3 colour, 4 as they are)
// to four a pixel with alpha 65535. The file is deleted in every case.
// Reports and returns false when it cannot be read or has the wrong size.
bool ReadRawSwapFile(const std::filesystem::path& swapFile, TImage64& image, int32_t width, int32_t height,
                     int samplesPerPixel);

// Images of more pixels than this take the large-image road (the decoder's
// own four-sample buffer). 64,000,000 unless set; 0 restores it (tests).
void SetRawMemoryImagePixelLimit(int64_t pixels);
