#include "lut/formats/LutFormats.h"

#include <atomic>

#include "base/Images64.h"
#include "base/MiscPortable.h"
#include "lut/formats/CubeLut.h"
#include "lut/formats/DcpLut.h"
#include "lut/formats/IccLut.h"
#include "lut/formats/ImageLut.h"
#include "lut/formats/ThreeDLLut.h"
#include "platform/PlatformMessages.h"

namespace {

std::atomic<TImage64FileLoader> gImageLoader{nullptr};

}  // namespace

void SetImage64FileLoader(TImage64FileLoader loader) { gImageLoader.store(loader); }

bool LutOpenDialogFilter(const std::filesystem::path& fileName) {
  const std::string ext = UpperAscii(fileName.extension().string());
  if (ext.size() < 2) return false;
  for (const char* e : {".3DL", ".CUBE", ".PNG", ".TIF", ".TIFF", ".ICC", ".ICM", ".DCP"})
    if (ext == e) return true;
  return false;
}

bool LoadFromFile(T3DLut& lut, const std::filesystem::path& fileName, bool showErrors,
                  const TProfileLutOptions& profileOptions) {
  const std::string ext = UpperAscii(fileName.extension().string());
  auto* workProfile = static_cast<cmsHPROFILE>(profileOptions.WorkProfile);
  TBlobList none;
  // .icm is the other usual extension of ICC profiles.
  if (ext == ".ICC" || ext == ".ICM")
    return ICCTo3DLUT(fileName, lut, workProfile, showErrors, profileOptions.GammaId, profileOptions.Gamma18);
  if (ext == ".DCP")
    return LoadFromDCPFile(lut, fileName, profileOptions.UseHueSatMap, workProfile, profileOptions.ForwardMatrix);
  if (ext == ".PNG" || ext == ".TIF" || ext == ".TIFF") {
    TImage64 image;
    const TImage64FileLoader loader = gImageLoader.load();
    if (!loader || !loader(image, fileName, false, 1.0f)) {
      PlainMessageBox("Failed to load LUT from " + fileName.string());
      return false;
    }
    const bool gpu = UpperAscii(fileName.string()).find("GPUIMAGE") != std::string::npos;
    const bool ok = gpu ? LoadFromGPUImage(lut, image, showErrors) : LoadFromHaldImage(lut, image, showErrors);
    TImage64::Dispose(image);
    if (ok) lut.Name = fileName.string();
    return ok;
  }
  if (ext == ".3DL") return LoadFrom3DLFile(&lut, fileName, showErrors, false, none);
  if (ext == ".CUBE") return LoadFromCubeFile(&lut, fileName, showErrors, false, none);
  return false;
}
