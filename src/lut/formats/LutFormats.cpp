#include "lut/formats/LutFormats.h"

#include <array>

#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "base/MiscPortable.h"
#include "lut/formats/CubeLut.h"
#include "lut/formats/DcpLut.h"
#include "lut/formats/IccLut.h"
#include "lut/formats/ImageLut.h"
#include "lut/formats/ThreeDLLut.h"
#include "platform/PlatformMessages.h"

namespace {

bool Read3DL(T3DLut& lut, const std::filesystem::path& fileName, bool showErrors, const TProfileLutOptions&,
             const TLutImageIO&) {
  TBlobList none;
  return LoadFrom3DLFile(&lut, fileName, showErrors, false, none);
}

bool ReadCube(T3DLut& lut, const std::filesystem::path& fileName, bool showErrors, const TProfileLutOptions&,
              const TLutImageIO&) {
  TBlobList none;
  return LoadFromCubeFile(&lut, fileName, showErrors, false, none);
}

bool ReadImage(T3DLut& lut, const std::filesystem::path& fileName, bool showErrors, const TProfileLutOptions&,
               const TLutImageIO& imageIO) {
  TImage64Holder image;
  if (!imageIO.Load || !imageIO.Load(image.I, fileName)) {
    PlainMessageBox("Failed to load LUT from " + fileName.string());
    return false;
  }
  const bool gpu = UpperAscii(fileName.string()).find("GPUIMAGE") != std::string::npos;
  const bool ok = gpu ? LoadFromGPUImage(lut, image.I, showErrors) : LoadFromHaldImage(lut, image.I, showErrors);
  if (ok) lut.Name = fileName.string();
  return ok;
}

bool ReadIcc(T3DLut& lut, const std::filesystem::path& fileName, bool showErrors, const TProfileLutOptions& options,
             const TLutImageIO&) {
  return ICCTo3DLUT(fileName, lut, static_cast<cmsHPROFILE>(options.WorkProfile), showErrors, options.GammaId,
                    options.Gamma18);
}

bool ReadDcp(T3DLut& lut, const std::filesystem::path& fileName, bool, const TProfileLutOptions& options,
             const TLutImageIO&) {
  return LoadFromDCPFile(lut, fileName, options.UseHueSatMap, static_cast<cmsHPROFILE>(options.WorkProfile),
                         options.ForwardMatrix);
}

// .icm is the other usual extension of ICC profiles; .tif and .tiff hold
// LUT images as well as .png, though the export writes PNG.
const std::array<TLutFormatEntry, 8>& Registry() {
  static const std::array<TLutFormatEntry, 8> registry = {{
      {TLutFileFormat::ThreeDL, "3DL", {".3DL"}, &Read3DL},
      {TLutFileFormat::Cube, "Cube", {".CUBE"}, &ReadCube},
      {TLutFileFormat::Houdini, "Houdini LUT", {".LUT"}, nullptr},
      {TLutFileFormat::CSP, "CSP", {".CSP"}, nullptr},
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
  return entry && entry->Read;
}

bool LoadFromFile(T3DLut& lut, const std::filesystem::path& fileName, bool showErrors,
                  const TProfileLutOptions& profileOptions, const TLutImageIO& imageIO) {
  const TLutFormatEntry* entry = LutFormatForFile(fileName);
  return entry && entry->Read && entry->Read(lut, fileName, showErrors, profileOptions, imageIO);
}
