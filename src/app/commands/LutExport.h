#pragma once
// Compiling the document's LUT and writing it to a file, the one routine the
// "Export 3DLUT File..." command and the command line's LUT export share:
// the format by the file name's extension, each format's options as the
// export option forms hold them, the preset carried inside unless "Don't
// save Preset into LUT files" is ticked, a backup of a replaced file when
// "Save Backup files" is ticked, and an atomic write that keeps the previous
// file whole on any failure.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "lut/formats/LutExport.h"

class T3DLUTWithStatistics;
class TVantorelDocument;

// The PNG, ICC and DCP options of the export, as the option forms last left
// them (their initial values until then; the base profiles are kept in the
// settings). Format, preset and backup fields are not used from here.
TLutExportOptions& LutExportFormOptions();
// Back to the forms' initial values (tests).
void ResetLutExportFormOptions();

// True when FileName now holds Lut, the document's LUT compiled at Size
// levels (null when it could not be), in Format, which the caller resolved
// once (by the file name's extension), with the document's preset and
// working space. Otherwise Error says why and nothing was written (an
// existing file is left as it was).
bool ExportLutToFile(TVantorelDocument& doc, std::unique_ptr<T3DLUTWithStatistics> lut,
                     const std::filesystem::path& fileName, const TLutFormatEntry& format, int32_t size,
                     std::string& error);

// The extension the export proposes for an item of "Default Save type"
// ("3DL;Cube;Houdini LUT;CSP;Nucoda CMS;PNG LUT;ICC;DNG Profile (DCP)");
// no selection is Cube.
TLutFileFormat DefaultSaveFormat(int32_t itemIndex);
