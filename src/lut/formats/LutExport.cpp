#include "lut/formats/LutExport.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <istream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "base/AtomicFileWrite.h"
#include "base/ImageHolder.h"
#include "base/Images64.h"
#include "base/Rounding.h"
#include "colour/LcmsHandles.h"
#include "lut/LutTextLines.h"
#include "lut/dng_camera_profile.h"
#include "lut/formats/CspLut.h"
#include "lut/formats/DcpLut.h"
#include "lut/formats/CubeLut.h"
#include "lut/formats/HoudiniLut.h"
#include "lut/formats/NucodaCmsLut.h"
#include "lut/formats/ThreeDLLut.h"
#include "lut/formats/LutReaderSupport.h"

namespace fs = std::filesystem;

namespace {

// Names only; a folder of the other machine's kind is cut off as well.
std::string FileNamePart(const std::string& name) { return name.substr(name.find_last_of("/\\") + 1); }

std::string TemporarySuffix() {
  static std::atomic<uint64_t> counter{0};
  std::random_device device;
  return std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(device());
}

// The old file under its backup name: a hard link where the file system
// allows one (no bytes copied), made under a temporary name and renamed over
// an older backup, so a backup is never half there; else a copy, written
// atomically like any other file.
bool SaveBackup(const fs::path& fileName) {
  const fs::path backup = LutBackupFileName(fileName);
  std::error_code ec;
  if (!fs::is_symlink(fileName, ec)) {
    const fs::path link = backup.parent_path() / ("." + backup.filename().string() + ".tmp" + TemporarySuffix());
    fs::create_hard_link(fileName, link, ec);
    if (!ec) {
      fs::rename(link, backup, ec);
      if (!ec) return true;
      fs::remove(link, ec);
    }
  }
  std::string bytes;
  return vantorel::detail::ReadWholeFile(fileName, bytes) && WriteFileAtomically(backup, bytes);
}

bool WriteBytes(const fs::path& fileName, const std::string& bytes, TReport& report) {
  return WriteFileAtomically(fileName, bytes, [&](const TFileWriteFailure& failure) {
    report.Add(fileName.string(), 0,
               (failure.Created ? "Failed to write file " : "Failed to create file ") + fileName.string());
  });
}

// A folder that cannot take the file is said before a backup is made or
// anything is computed.
bool FolderWritable(const fs::path& fileName) {
  fs::path folder = fileName.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

void ResetLutWhiteBalance(T3DLut& lut) {
  float grey[3] = {0.5f, 0.5f, 0.5f};
  lut.ProcessColorTetrahedralSingle(grey[0], grey[1], grey[2]);
  const double mean = (double(grey[0]) + grey[1] + grey[2]) / 3.0;
  float* planes[3] = {lut.R.get(), lut.G.get(), lut.B.get()};
  for (int c = 0; c < 3; ++c) {
    // A channel that is black at mid grey has no gain that makes it grey.
    if (grey[c] <= 0) continue;
    const float gain = static_cast<float>(mean / grey[c]);
    for (int32_t k = 0; k < lut.NodeCount; ++k) planes[c][k] *= gain;
  }
}

fs::path LutBackupFileName(const fs::path& fileName) {
  return fileName.parent_path() / (fileName.stem().string() + ".bak" + fileName.extension().string());
}

fs::path LutExportFileName(const std::string& baseName, const fs::path& folder, const std::string& extension) {
  const std::string name = FileNamePart(baseName);
  return folder / (fs::path(name).stem().string() + extension);
}

fs::path LutExportFolder(int32_t method, const fs::path& imageFolder, const fs::path& customFolder,
                         const fs::path& lastFolder) {
  const fs::path& chosen = method == 1 ? customFolder : method == 2 ? lastFolder : imageFolder;
  return chosen.empty() ? imageFolder : chosen;
}

bool ExportLutToFile(const T3DLut& lut, const fs::path& fileName, const TLutExportOptions& options,
                     std::istream* preset, TReport& report) {
  // Every message names the file written, or the base profile it needs.
  auto say = [&](const std::string& text) { report.Add(fileName.string(), 0, text); };
  auto refuse = [&](const std::string& text) {
    say(text);
    return false;
  };
  const TLutFormatEntry* entry = options.Format ? &LutFormatEntry(*options.Format) : LutFormatForFile(fileName);
  if (!entry) return refuse("Unknown LUT file format: " + fileName.string());
  const TLutFileFormat format = entry->Format;

  const int32_t n = lut.NumLevels;
  const bool cubic = lut.R && lut.G && lut.B && n > 0 && lut.NLRH == n && lut.NLGS == n && lut.NLBL == n;
  const int32_t low = format == TLutFileFormat::ThreeDL ? kMin3DLExportLevels : kMinExportLevels;
  const int32_t high = format == TLutFileFormat::ICC ? kMaxIccExportLevels : kMaxExportLevels;
  if (!cubic || n < low || n > high)
    return refuse("Can't export a LUT of " + std::to_string(cubic ? n : 0) + " levels as " + entry->Name +
                               " (" + std::to_string(low) + " to " + std::to_string(high) + "): " + fileName.string());
  if (!FolderWritable(fileName)) return refuse("Failed to create file " + fileName.string());

  std::string presetBytes;
  if (preset && !options.DontSavePreset)
    presetBytes.assign(std::istreambuf_iterator<char>(*preset), std::istreambuf_iterator<char>());

  std::string bytes;
  TImage64Holder image;
  switch (format) {
    case TLutFileFormat::Cube:
      bytes = SaveToCube(lut, presetBytes);
      break;
    case TLutFileFormat::ThreeDL:
      bytes = SaveTo3DL(lut, presetBytes);
      break;
    case TLutFileFormat::Houdini:
      bytes = SaveToHoudiniLut(lut);
      break;
    case TLutFileFormat::CSP:
      bytes = SaveToCSP(lut, presetBytes);
      break;
    case TLutFileFormat::NucodaCMS:
      bytes = SaveToNucodaCMS(lut, presetBytes);
      break;
    case TLutFileFormat::PNG: {
      if (!options.ImageIO.Save) return refuse("No image writer for " + fileName.string());
      const int32_t levels = PngLutLevels(options.Png.Layout, options.Png.SizeIndex);
      if (!SaveToPNGLut(lut, options.Png.Layout, levels, image.I))
        return refuse("Failed to create the LUT image for " + fileName.string());
      break;
    }
    case TLutFileFormat::ICC: {
      const TIccLutExportOptions& icc = options.Icc;
      // The base is used by input profiles only, as the form offers it.
      const bool based = icc.BaseOnProfile && icc.Type == TIccLutClass::Input;
      TProfileHolder base;
      if (based) {
        std::error_code missing;
        if (!fs::exists(icc.BaseProfile, missing))
          return refuse("Base profile " + icc.BaseProfile.string() + " not found");
        std::string baseBytes;
        if (vantorel::detail::ReadWholeFile(icc.BaseProfile, baseBytes) && !baseBytes.empty())
          base.reset(cmsOpenProfileFromMem(baseBytes.data(), static_cast<cmsUInt32Number>(baseBytes.size())));
        if (!base || cmsGetDeviceClass(base.get()) != cmsSigInputClass)
          return refuse("Can't load profile from " + icc.BaseProfile.string() + ": not an Input profile");
      }
      TIccLutWriteOptions write;
      write.BaseProfile = base.get();
      write.Class = icc.Type;
      write.WorkProfile = static_cast<cmsHPROFILE>(options.WorkProfile);
      write.GammaId = options.GammaId;
      write.LogC = icc.LogC;
      write.Gamma18 = icc.Gamma18;
      write.Description = fileName.stem().string();
      T3DLut balanced;
      const T3DLut* source = &lut;
      if (icc.Type == TIccLutClass::Input && icc.ResetWhiteBalance) {
        balanced.CopyFrom(&lut);
        ResetLutWhiteBalance(balanced);
        source = &balanced;
      }
      if (!SaveToICCProfile(*source, write, bytes))
        return refuse("Failed to create ICC profile " + fileName.string());
      break;
    }
    case TLutFileFormat::DCP: {
      const TDcpLutExportOptions& dcp = options.Dcp;
      std::ifstream in(dcp.BaseProfile, std::ios::binary);
      if (dcp.BaseProfile.empty() || !in)
        return refuse("Base profile " + dcp.BaseProfile.string() + " not found");
      TDNGCameraProfile base;
      if (!base.LoadFromStream(in))
        return refuse("Can't load DNG profile from " + dcp.BaseProfile.string() + ": " + base.RefusalReason());
      TDcpLutWriteOptions write;
      write.InheritHSV = dcp.InheritHSV;
      write.InheritLookTable = dcp.InheritLookTable;
      write.InheritToneCurve = dcp.InheritToneCurve;
      write.Dims = DcpLookTableDims(dcp.Dimensions);
      write.WorkProfile = static_cast<cmsHPROFILE>(options.WorkProfile);
      write.LogC = dcp.LogC;
      write.GammaId = options.GammaId;
      write.ProfileName = fileName.stem().string();
      T3DLut balanced;
      balanced.CopyFrom(&lut);
      if (dcp.ResetWhiteBalance) ResetLutWhiteBalance(balanced);
      double greyCast = 0;
      if (!SaveToDCP(balanced, base, write, bytes, greyCast))
        return refuse("Failed to create DCP profile " + fileName.string());
      // Written all the same: the rest of the grade is there.
      if (!dcp.ResetWhiteBalance && greyCast > 2)
        say("The DCP profile loses the LUT's grey cast of up to " + std::to_string(RoundHalfEven(greyCast)) +
            " codes: DNG look tables cannot tint greys. " + fileName.string());
      break;
    }
  }

  std::error_code ec;
  if (options.SaveBackup && fs::exists(fileName, ec) && !SaveBackup(fileName))
    return refuse("Failed to save backup file " + LutBackupFileName(fileName).string());
  if (format == TLutFileFormat::PNG) return options.ImageIO.Save(image.I, fileName);
  return WriteBytes(fileName, bytes, report);
}

bool ExportLutToFile(const T3DLut& lut, const fs::path& fileName, const TLutExportOptions& options,
                     std::istream* preset) {
  return vantorel::detail::ReportInPlainBoxes(
      options.ShowErrors, [&](TReport& report) { return ExportLutToFile(lut, fileName, options, preset, report); });
}
