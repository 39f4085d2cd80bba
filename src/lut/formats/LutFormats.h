#pragma once
// The LUT file formats, one entry each (LutFormat.h), found by a file
// name's extension or by the number a stored preference names: one registry
// for reading (LoadFromFile) and for the export.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Report.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFileTypes.h"
#include "lut/formats/LutFormat.h"

// Every format, by number: the order of "Default Save type".
const std::vector<const TLutFormat*>& LutFormats();
// The format of a file name by its extension, in any case; null for none.
const TLutFormat* LutFormatForFile(const std::filesystem::path& fileName);
// The format a stored preference names; null for a number no format has.
const TLutFormat* LutFormatNumbered(int32_t number);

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
