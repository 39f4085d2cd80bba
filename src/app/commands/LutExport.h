#pragma once
// Compiling the document's LUT and writing it to a file, the one routine the
// "Export 3DLUT File..." command and the command line's LUT export share:
// the format resolved once (by the file name's extension), the format's
// options as its option form holds them, the preset carried inside unless
// "Don't save Preset into LUT files" is ticked, a backup of a replaced file
// when "Save Backup files" is ticked, and an atomic write that keeps the
// previous file whole on any failure. The formats whose writers take
// options are mapped here to the forms that hold them.

#include <any>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "lut/formats/LutExport.h"

class T3DLUTWithStatistics;
class TVantorelDocument;

// The options the format's form holds now, for an export that shows no
// form (the command line); empty for a format whose writer takes none.
std::any HeldLutExportOptions(const TLutFormat& format);
// Shows the format's option form over what it holds (Size is the LUT's
// levels, which the ICC form names); the options chosen, or nothing when
// the user cancelled. A format without options asks nothing.
std::optional<std::any> AskLutExportOptions(const TLutFormat& format, int32_t size);

// True when FileName now holds Lut, the document's LUT compiled at Size
// levels (null when it could not be), in Format with its Options, with the
// document's preset and working space. Otherwise Error says why and nothing
// was written (an existing file is left as it was).
bool ExportLutToFile(TVantorelDocument& doc, const T3DLUTWithStatistics* lut, const std::filesystem::path& fileName,
                     const TLutFormat& format, const std::any& options, int32_t size, std::string& error);

// The format the export proposes for an item of "Default Save type"
// ("3DL;Cube;Houdini LUT;CSP;Nucoda CMS;PNG LUT;ICC;DNG Profile (DCP)"),
// the number each format keeps; no selection, or one no format has, is Cube.
const TLutFormat& DefaultSaveFormat(int32_t itemIndex);
