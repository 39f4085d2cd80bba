#pragma once
// The LUT file formats, found by a file name's extension: one registry for
// reading (LoadFromFile) and for the export.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Report.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFileTypes.h"

// In the order of the default-format preference.
enum class TLutFileFormat : int32_t { ThreeDL, Cube, Houdini, CSP, NucodaCMS, PNG, ICC, DCP };

using TLutFileReader = bool (*)(T3DLut& lut, const std::filesystem::path& fileName, TReport& report,
                                const TProfileLutOptions& profileOptions, const TLutImageIO& imageIO);

struct TLutFormatEntry {
  TLutFileFormat Format;
  const char* Name;
  // Upper-case, with the dot; the first is the one the export proposes.
  std::vector<std::string> Extensions;
  // Null for the formats the program writes but does not load as a LUT.
  TLutFileReader Read = nullptr;
  // Whether the open dialog's patterns (LutOpenDialogFilter) name it.
  bool InOpenDialog = true;
};

// The format of a file name by its extension, in any case; null for none.
const TLutFormatEntry* LutFormatForFile(const std::filesystem::path& fileName);
const TLutFormatEntry& LutFormatEntry(TLutFileFormat format);

// Image files (.png, .tif, .tiff) come through ImageIO.Load; without one
// they are refused like a file that does not load. What fails goes into
// Report with the file name and, for the text formats, the line.
bool LoadFromFile(T3DLut& lut, const std::filesystem::path& fileName, TReport& report,
                  const TProfileLutOptions& profileOptions = {}, const TLutImageIO& imageIO = {});
// The same shown in plain message boxes when ShowErrors, and whatever it
// says for a LUT image that does not load; the DCP reader reports a profile
// it cannot read through the report procedure whatever ShowErrors says.
bool LoadFromFile(T3DLut& lut, const std::filesystem::path& fileName, bool showErrors,
                  const TProfileLutOptions& profileOptions = {}, const TLutImageIO& imageIO = {});

// True when the extension is one of the LUT patterns
// "*.3dl;*.cube;*.png;*.tif;*.tiff;*.icc;*.icm;*.dcp", in any case.
bool LutOpenDialogFilter(const std::filesystem::path& fileName);
