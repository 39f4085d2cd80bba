#pragma once
// One LUT file format as the program knows it: the number the stored
// "Default Save type" preference names it by, its name and extensions, how
// it is read and how it is written, and the options its writer takes. Each
// format makes its entry in its own file; LutFormats.cpp lists them.

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "base/Report.h"
#include "lut/Lib3DLUT.h"
#include "lut/formats/LutFileTypes.h"

using TLutFileReader = bool (*)(T3DLut& lut, const std::filesystem::path& fileName, TReport& report,
                                const TProfileLutOptions& profileOptions, const TLutImageIO& imageIO);

// What a writer is given besides the LUT and its options, for one export.
struct TLutWriteJob {
  std::filesystem::path FileName;
  // The preset the text formats carry after their data; empty for none.
  std::string Preset;
  // The RGB space the LUT works in (lcms profile; null means sRGB) and the
  // working curve, for the profile formats.
  void* WorkProfile = nullptr;
  uint8_t GammaId = 0;
};

// What a writer made: the file's bytes, or the pixels of an image format,
// which the image writer the caller hands in turns into the file.
struct TLutFileContent {
  std::string Bytes;
  TImage64Holder Image;
};

// Writes the LUT into Content; a refusal goes into Report, naming the file.
template <class Options>
using TLutTypedWriter = bool (*)(const T3DLut& lut, const Options& options, const TLutWriteJob& job,
                                 TLutFileContent& content, TReport& report);
using TLutPlainWriter = bool (*)(const T3DLut& lut, const TLutWriteJob& job, TLutFileContent& content,
                                 TReport& report);

// A format's writer and the type of the options it takes, if any. The
// options of one export come as a std::any holding that type; an empty one
// stands for the options' initial values.
struct TLutFileWriter {
  std::function<bool(const T3DLut& lut, const std::any& options, const TLutWriteJob& job, TLutFileContent& content,
                     TReport& report)>
      Write;
  std::optional<std::type_index> Options;
};

TLutFileWriter LutWriter(TLutPlainWriter write);

// The writer of a text format: its bytes from the LUT and the preset it
// carries.
template <std::string (*Save)(const T3DLut& lut, std::string_view preset)>
bool WriteTextLut(const T3DLut& lut, const TLutWriteJob& job, TLutFileContent& content, TReport&) {
  content.Bytes = Save(lut, job.Preset);
  return true;
}

// The reader of a text format, leaving the preset lines it may carry.
template <bool (*Load)(T3DLut* lut, const std::filesystem::path& fileName, TReport& report, bool readBlob,
                       TBlobList& blobList)>
bool ReadTextLut(T3DLut& lut, const std::filesystem::path& fileName, TReport& report, const TProfileLutOptions&,
                 const TLutImageIO&) {
  TBlobList none;
  return Load(&lut, fileName, report, false, none);
}

template <class Options>
TLutFileWriter LutWriterTaking(TLutTypedWriter<Options> write) {
  auto typed = [write](const T3DLut& lut, const std::any& options, const TLutWriteJob& job, TLutFileContent& content,
                       TReport& report) {
    if (!options.has_value()) return write(lut, Options{}, job, content, report);
    const Options* given = std::any_cast<Options>(&options);
    if (!given) {
      report.Add(job.FileName.string(), 0, "Export options of another format for " + job.FileName.string());
      return false;
    }
    return write(lut, *given, job, content, report);
  };
  return {typed, std::type_index(typeid(Options))};
}

struct TLutFormat {
  // Stored with the "Default Save type" preference: a format keeps its
  // number for good, whatever formats come after it.
  int32_t Number;
  // The format's item in "Default Save type".
  const char* Name;
  // Upper-case, with the dot; the first is the one the export proposes.
  std::vector<std::string> Extensions;
  TLutFileWriter Writer;
  // Null for the formats the program writes but does not load as a LUT.
  TLutFileReader Read = nullptr;
  // Whether the open dialog's patterns (LutOpenDialogFilter) name it.
  bool InOpenDialog = true;
  // The levels a LUT written in it may have.
  int32_t MinLevels = 2;
  int32_t MaxLevels = 256;
};
