#include "lut/formats/LutFormats.h"

#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "lut/formats/CspLut.h"
#include "lut/formats/CubeLut.h"
#include "lut/formats/DcpLut.h"
#include "lut/formats/HoudiniLut.h"
#include "lut/formats/IccLut.h"
#include "lut/formats/ImageLut.h"
#include "lut/formats/LutReaderSupport.h"
#include "lut/formats/NucodaCmsLut.h"
#include "lut/formats/ThreeDLLut.h"
#include "platform/PlatformMessages.h"

const std::vector<const TLutFormat*>& LutFormats() {
  static const std::vector<const TLutFormat*> formats = {
      &ThreeDLLutFormat(),   &CubeLutFormat(), &HoudiniLutFormat(), &CspLutFormat(),
      &NucodaCmsLutFormat(), &PngLutFormat(),  &IccLutFormat(),     &DcpLutFormat(),
  };
  return formats;
}

const TLutFormat* LutFormatForFile(const std::filesystem::path& fileName) {
  const std::string ext = UpperAscii(fileName.extension().string());
  for (const TLutFormat* format : LutFormats())
    for (const std::string& e : format->Extensions)
      if (ext == e) return format;
  return nullptr;
}

const TLutFormat* LutFormatNumbered(int32_t number) {
  for (const TLutFormat* format : LutFormats())
    if (format->Number == number) return format;
  return nullptr;
}

bool LutOpenDialogFilter(const std::filesystem::path& fileName) {
  const TLutFormat* format = LutFormatForFile(fileName);
  return format && format->Read && format->InOpenDialog;
}

bool LoadFromFile(T3DLut& lut, const std::filesystem::path& fileName, TReport& report,
                  const TProfileLutOptions& profileOptions, const TLutImageIO& imageIO) {
  const TLutFormat* format = LutFormatForFile(fileName);
  return format && format->Read && format->Read(lut, fileName, report, profileOptions, imageIO);
}

bool LoadFromFile(T3DLut& lut, const std::filesystem::path& fileName, bool showErrors,
                  const TProfileLutOptions& profileOptions, const TLutImageIO& imageIO) {
  // The DNG profile reader has always said why through the report
  // procedure, whatever ShowErrors says.
  const bool dcp = LutFormatForFile(fileName) == &DcpLutFormat();
  return vantorel::detail::RunWithReport(dcp ? &ShowMessageProc : &PlainMessageBox, !showErrors && !dcp,
                                         [&](TReport& report) {
                                           return LoadFromFile(lut, fileName, report, profileOptions, imageIO);
                                         });
}
