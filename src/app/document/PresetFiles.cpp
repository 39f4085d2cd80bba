#include "app/document/PresetFiles.h"

#include <system_error>
#include <vector>

#include "base/MiscPortable.h"
#include "base/TextLineDecoder.h"
#include "lut/LutTextLines.h"
#include "lut/formats/CubeLut.h"
#include "lut/formats/ThreeDLLut.h"

namespace fs = std::filesystem;

namespace {

std::string UpperExtension(const fs::path& fileName) { return UpperAscii(fileName.extension().string()); }

}  // namespace

TPresetFileKind PresetFileKindFor(const fs::path& fileName) {
  const std::string ext = UpperExtension(fileName);
  if (ext == ".LUX") return TPresetFileKind::XML;
  if (ext == ".VRP") return TPresetFileKind::Binary;
  return TPresetFileKind::InsideLut;
}

TLutPresetReader LutPresetReaderFor(const fs::path& fileName) {
  const std::string ext = UpperExtension(fileName);
  return ext == ".CUBE" || ext == ".CMS" ? TLutPresetReader::Cube : TLutPresetReader::ThreeDL;
}

std::optional<std::string> ExtractLutPreset(std::string_view bytes, const std::string& name, TLutPresetReader reader) {
  TBlobList lines;
  // Without a LUT the readers only collect the lines; they stay quiet, as a
  // file without a preset is no error here.
  if (reader == TLutPresetReader::Cube)
    LoadFromCube(nullptr, bytes, name, false, true, lines);
  else
    LoadFrom3DL(nullptr, bytes, name, false, true, lines);
  if (!lines) return std::nullopt;
  return DecodeTextLinesToStream(*lines);
}

std::optional<std::string> ReadLutFilePreset(const fs::path& fileName) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(fileName, ec);
  if (ec || size > MaxLutPresetFileSize) return std::nullopt;
  std::string bytes;
  if (!vantorel::detail::ReadWholeFile(fileName, bytes)) return std::nullopt;
  return ExtractLutPreset(bytes, fileName.string(), LutPresetReaderFor(fileName));
}

TExtLutFormat ExtLutFormatFor(const fs::path& fileName) {
  const std::string ext = UpperExtension(fileName);
  if (ext == ".ICC" || ext == ".ICM") return TExtLutFormat::ICC;
  if (ext == ".PNG" || ext == ".TIF" || ext == ".TIFF") return TExtLutFormat::Image;
  if (ext == ".VRS") return TExtLutFormat::VRS;
  if (ext == ".3DL") return TExtLutFormat::ThreeDL;
  if (ext == ".DCP") return TExtLutFormat::DCP;
  if (ext == ".CUBE") return TExtLutFormat::Cube;
  return TExtLutFormat::Unknown;
}

bool IsGPUImageLutName(const fs::path& fileName) {
  return UpperAscii(fileName.string()).find("GPUIMAGE") != std::string::npos;
}

std::string ProposedPresetFileName(const std::string& presetName, const std::string& workFileName) {
  const std::string from = presetName.empty() ? workFileName : presetName;
  fs::path p(from);
  std::string name = p.has_extension() ? (p.parent_path() / p.stem()).string() : from;
  if (name.find('*') != std::string::npos) return {};
  return name;
}
