#pragma once
// Writing a LUT to a file in any of the export formats: the format from the
// options or else the file name's extension, each format's settings from the
// options (whose defaults are the export forms' initial values), an
// optional preset carried inside the text formats, a backup of the file
// being replaced, and a safe write that leaves the previous file whole when
// anything fails.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "base/Report.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/IccLut.h"
#include "lut/formats/ImageLut.h"
#include "lut/formats/LutFileTypes.h"
#include "lut/formats/LutFormats.h"

struct TPngLutExportOptions {
  TPngLutLayout Layout = TPngLutLayout::GPUImage;
  int32_t SizeIndex = 0;  // see PngLutLevels
};

struct TIccLutExportOptions {
  TIccLutClass Type = TIccLutClass::Abstract;
  bool LogC = false;  // "LUT designed for LogC" (Input)
  bool ResetWhiteBalance = true;
  bool Gamma18 = true;  // "Gamma 1.8 for Capture1" (Input)
  bool BaseOnProfile = false;
  std::filesystem::path BaseProfile;
};

struct TDcpLutExportOptions {
  bool InheritHSV = true;
  bool InheritLookTable = true;
  bool InheritToneCurve = true;
  bool LogC = false;
  bool ResetWhiteBalance = true;
  int32_t Dimensions = 5;  // "180H 16S 64V"
  std::filesystem::path BaseProfile;
};

struct TLutExportOptions {
  std::optional<TLutFileFormat> Format;  // else by the file name's extension
  TPngLutExportOptions Png;
  TIccLutExportOptions Icc;
  TDcpLutExportOptions Dcp;
  bool DontSavePreset = false;  // "Don't save Preset into LUT files"
  bool SaveBackup = true;       // "Save Backup files"
  bool ShowErrors = true;
  // The RGB space the LUT works in (lcms profile; null means sRGB) and the
  // working curve, for the profile formats.
  void* WorkProfile = nullptr;
  uint8_t GammaId = 0;
  TLutImageIO ImageIO;  // Save is needed for PNG
};

// The smallest and largest levels each format accepts.
inline constexpr int32_t kMinExportLevels = 2;
inline constexpr int32_t kMin3DLExportLevels = 4;
inline constexpr int32_t kMaxExportLevels = 256;
inline constexpr int32_t kMaxIccExportLevels = 255;

// The LUT with a per-channel gain that keeps its mid grey neutral (the
// grey's mean kept): "Reset White Balance".
void ResetLutWhiteBalance(T3DLut& lut);

// True when FileName now holds the LUT. Refused with a message (when
// ShowErrors) and nothing written: an unknown format, levels outside what
// the format takes, a missing base profile, a folder that cannot be
// written. With SaveBackup an existing file is first linked (or copied) to
// "<name>.bak<.ext>". Preset: the preset stream, read from its position to
// its end, stored after the data of .cube, .cms, .3dl and .csp files unless
// DontSavePreset.
bool ExportLutToFile(const T3DLut& lut, const std::filesystem::path& fileName, const TLutExportOptions& options,
                     std::istream* preset = nullptr);
// The same with every message in Report instead of a box (ShowErrors is not
// looked at): the refusals above, a failed write, and a warning that comes
// with a file written all the same (a DCP profile that cannot keep the
// LUT's grey cast).
bool ExportLutToFile(const T3DLut& lut, const std::filesystem::path& fileName, const TLutExportOptions& options,
                     std::istream* preset, TReport& report);

// "<folder>/<stem>.bak<.ext>" for "<folder>/<stem><.ext>".
std::filesystem::path LutBackupFileName(const std::filesystem::path& fileName);

// Where the export proposes to save: the file name part of BaseName (a
// preset's file, or a LUT name from another machine, either separator),
// without its extension, plus Extension, in Folder. Never a folder that a
// name brings with it.
std::filesystem::path LutExportFileName(const std::string& baseName, const std::filesystem::path& folder,
                                        const std::string& extension);

// "Save 3DLUT files to": 0 the image's folder, 1 the custom folder, 2 the
// last used folder; an empty choice falls back to the image's folder.
std::filesystem::path LutExportFolder(int32_t method, const std::filesystem::path& imageFolder,
                                      const std::filesystem::path& customFolder,
                                      const std::filesystem::path& lastFolder);
