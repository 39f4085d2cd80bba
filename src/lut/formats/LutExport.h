#pragma once
// Writing a LUT to a file in any of the export formats: the format from the
// options or else the file name's extension, the format's own options passed
// with the export (their initial values are the export forms'), an optional
// preset carried inside the text formats, a backup of the file being
// replaced, and a safe write that leaves the previous file whole when
// anything fails.

#include <any>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

#include "base/Report.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFileTypes.h"
#include "lut/formats/LutFormats.h"

struct TLutExportOptions {
  // The format to write; null: the file name's extension decides.
  const TLutFormat* Format = nullptr;
  // The format's own options (TPngLutExportOptions, TIccLutExportOptions,
  // TDcpLutExportOptions), as a value of this export; empty for their
  // initial values.
  std::any FormatOptions;
  bool DontSavePreset = false;  // "Don't save Preset into LUT files"
  bool SaveBackup = true;       // "Save Backup files"
  bool ShowErrors = true;
  // The RGB space the LUT works in (lcms profile; null means sRGB) and the
  // working curve, for the profile formats.
  void* WorkProfile = nullptr;
  uint8_t GammaId = 0;
  TLutImageIO ImageIO;  // Save is needed for the image formats
};

// True when FileName now holds the LUT. Refused with a message (when
// ShowErrors) and nothing written: an unknown format, levels outside what
// the format takes, options of another format, what the format's writer
// refuses (a missing base profile), a folder that cannot be written. With
// SaveBackup an existing file is first linked (or copied) to
// "<name>.bak<.ext>". Preset: the preset stream, read from its position to
// its end, carried by the formats that carry one unless DontSavePreset.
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
