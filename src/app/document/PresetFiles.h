#pragma once
// Which reader a preset file or a LUT file goes to, and the preset a LUT
// file carries in its "#64BLOB" comment lines. Nothing here touches a
// document: the bytes found are handed to the window, which reads them
// whole into a preset of its own before it replaces anything.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The preset commands' own files by extension (upper-cased).
enum class TPresetFileKind { Binary, XML, InsideLut };
// ".LUX" XML, ".VRP" binary, anything else a LUT file that may carry one.
TPresetFileKind PresetFileKindFor(const std::filesystem::path& fileName);

// The reader that collects a LUT file's preset lines: the .cube reader for
// ".CUBE" and ".CMS", the .3dl reader for every other extension.
enum class TLutPresetReader { Cube, ThreeDL };
TLutPresetReader LutPresetReaderFor(const std::filesystem::path& fileName);

// The preset stream of a LUT file's text: nullopt when no "#64BLOB" line
// occurs; the decoded bytes of the lines after it otherwise (possibly
// empty or damaged: the preset reader judges them). The LUT values are not
// read.
std::optional<std::string> ExtractLutPreset(std::string_view bytes, const std::string& name, TLutPresetReader reader);

// The same for a file; nullopt also when the file cannot be read. Files
// larger than MaxLutPresetFileSize are not read at all.
inline constexpr uintmax_t MaxLutPresetFileSize = uintmax_t(1) << 30;
std::optional<std::string> ReadLutFilePreset(const std::filesystem::path& fileName);

// The readers of an external LUT file by extension (upper-cased).
enum class TExtLutFormat { Unknown, ICC, Image, VRS, ThreeDL, DCP, Cube };
TExtLutFormat ExtLutFormatFor(const std::filesystem::path& fileName);

// True when the name (upper-cased) holds "GPUIMAGE": a tiled LUT image
// rather than a Hald image.
bool IsGPUImageLutName(const std::filesystem::path& fileName);

// "Save preset as..."'s proposed name: the preset's name without its
// extension, else the work image's without its extension; empty when that
// holds "*" (the clipboard image's placeholder name).
std::string ProposedPresetFileName(const std::string& presetName, const std::string& workFileName);
