#pragma once
// The LUT file formats found by a file name's extension.

#include <filesystem>

#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFileTypes.h"

void SetImage64FileLoader(TImage64FileLoader loader);

// The DCP reader reports a profile it cannot read through the report
// procedure whatever ShowErrors says.
bool LoadFromFile(T3DLut& lut, const std::filesystem::path& fileName, bool showErrors,
                  const TProfileLutOptions& profileOptions = {});

// True when the extension is one of the LUT patterns
// "*.3dl;*.cube;*.png;*.tif;*.tiff;*.icc;*.icm;*.dcp", in any case.
bool LutOpenDialogFilter(const std::filesystem::path& fileName);
