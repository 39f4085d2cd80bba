#include "lut/formats/LutFormats.h"

#include <array>

#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "lut/formats/CspLut.h"
#include "lut/formats/CubeLut.h"
#include "lut/formats/DcpLut.h"
#include "lut/formats/IccLut.h"
#include "lut/formats/ImageLut.h"
#include "lut/formats/LutReaderSupport.h"
#include "lut/formats/ThreeDLLut.h"
#include "platform/PlatformMessages.h"

namespace {

bool Read3DL(T3DLut& lut, const std::filesystem::path& fileName, TReport& report, const TProfileLutOptions&,
             const TLutImageIO&) {
  TBlobList none;
  return LoadFrom3DLFile(&lut, fileName, report, false, none);
}

bool ReadCube(T3DLut& lut, const std::filesystem::path& fileName, TReport& report, const TProfileLutOptions&,
              const TLutImageIO&) {
  TBlobList none;
  return LoadFromCubeFile(&lut, fileName, report, false, none);
}

bool ReadCsp(T3DLut& lut, const std::filesystem::path& fileName, TReport& report, const TProfileLutOptions&,
             const TLutImageIO&) {
  TBlobList none;
  return LoadFromCSPFile(&lut, fileName, report, false, none);
}

bool ReadImage(T3DLut& lut, const std::filesystem::path& fileName, TReport& report, const TProfileLutOptions&,
               const TLutImageIO& imageIO) {
  TImage64Holder image;
  if (!imageIO.Load || !imageIO.Load(image.I, fileName)) {
    // Said even to a quiet caller: a LUT image that does not load at all.
    report.Add(fileName.string(), 0, "Failed to load LUT from " + fileName.string(), true);
    return false;
  }
  const bool gpu = UpperAscii(fileName.string()).find("GPUIMAGE") != std::string::npos;
  const bool ok = gpu ? LoadFromGPUImage(lut, image.I, report, fileName.string())
                      : LoadFromHaldImage(lut, image.I, report, fileName.string());
  if (ok) lut.Name = fileName.string();
  return ok;
}

bool ReadIcc(T3DLut& lut, const std::filesystem::path& fileName, TReport& report, const TProfileLutOptions& options,
             const TLutImageIO&) {
  return ICCTo3DLUT(fileName, lut, static_cast<cmsHPROFILE>(options.WorkProfile), report, options.GammaId,
                    options.Gamma18);
}

bool ReadDcp(T3DLut& lut, const std::filesystem::path& fileName, TReport& report, const TProfileLutOptions& options,
             const TLutImageIO&) {
  return LoadFromDCPFile(lut, fileName, options.UseHueSatMap, static_cast<cmsHPROFILE>(options.WorkProfile),
                         options.ForwardMatrix, report);
}

// .icm is the other usual extension of ICC profiles; .tif and .tiff hold
// LUT images as well as .png, though the export writes PNG.
const std::array<TLutFormatEntry, 8>& Registry() {
  static const std::array<TLutFormatEntry, 8> registry = {{
      {TLutFileFormat::ThreeDL, "3DL", {".3DL"}, &Read3DL},
      {TLutFileFormat::Cube, "Cube", {".CUBE"}, &ReadCube},
      {TLutFileFormat::Houdini, "Houdini LUT", {".LUT"}, nullptr},
      // Read back, but not offered by the open dialog's patterns.
      {TLutFileFormat::CSP, "CSP", {".CSP"}, &ReadCsp, false},
      {TLutFileFormat::NucodaCMS, "Nucoda CMS", {".CMS"}, nullptr},
      {TLutFileFormat::PNG, "PNG LUT", {".PNG", ".TIF", ".TIFF"}, &ReadImage},
      {TLutFileFormat::ICC, "ICC", {".ICC", ".ICM"}, &ReadIcc},
      {TLutFileFormat::DCP, "DNG Profile (DCP)", {".DCP"}, &ReadDcp},
  }};
  return registry;
}

}  // namespace

const TLutFormatEntry* LutFormatForFile(const std::filesystem::path& fileName) {
  const std::string ext = UpperAscii(fileName.extension().string());
  for (const TLutFormatEntry& entry : Registry())
    for (const std::string& e : entry.Extensions)
      if (ext == e) return &entry;
  return nullptr;
}

const TLutFormatEntry& LutFormatEntry(TLutFileFormat format) { return Registry()[static_cast<size_t>(format)]; }

bool LutOpenDialogFilter(const std::filesystem::path& fileName) {
  const TLutFormatEntry* entry = LutFormatForFile(fileName);
  return entry && entry->Read && entry->InOpenDialog;
}

bool LoadFromFile(T3DLut& lut, const std::filesystem::path& fileName, TReport& report,
                  const TProfileLutOptions& profileOptions, const TLutImageIO& imageIO) {
  const TLutFormatEntry* entry = LutFormatForFile(fileName);
  return entry && entry->Read && entry->Read(lut, fileName, report, profileOptions, imageIO);
}

bool LoadFromFile(T3DLut& lut, const std::filesystem::path& fileName, bool showErrors,
                  const TProfileLutOptions& profileOptions, const TLutImageIO& imageIO) {
  // The DNG profile reader has always said why through the report
  // procedure, whatever ShowErrors says.
  const TLutFormatEntry* entry = LutFormatForFile(fileName);
  const bool dcp = entry && entry->Format == TLutFileFormat::DCP;
  return vantorel::detail::RunWithReport(dcp ? &ShowMessageProc : &PlainMessageBox, !showErrors && !dcp,
                                         [&](TReport& report) {
                                           return LoadFromFile(lut, fileName, report, profileOptions, imageIO);
                                         });
}
