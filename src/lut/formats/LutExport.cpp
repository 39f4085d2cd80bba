#include "lut/formats/LutExport.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <istream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "platform/AtomicFileWrite.h"
#include "platform/TerminationSignals.h"
#include "lut/LutTextLines.h"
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
    const TRemovedOnTermination removal(link);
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
  auto refuse = [&](const std::string& text) {
    report.Add(fileName.string(), 0, text);
    return false;
  };
  const TLutFormat* format = options.Format ? options.Format : LutFormatForFile(fileName);
  if (!format) return refuse("Unknown LUT file format: " + fileName.string());

  const int32_t n = lut.NumLevels;
  const bool cubic = lut.R && lut.G && lut.B && n > 0 && lut.NLRH == n && lut.NLGS == n && lut.NLBL == n;
  const int32_t low = format->MinLevels, high = format->MaxLevels;
  if (!cubic || n < low || n > high)
    return refuse("Can't export a LUT of " + std::to_string(cubic ? n : 0) + " levels as " + format->Name + " (" +
                  std::to_string(low) + " to " + std::to_string(high) + "): " + fileName.string());
  if (!FolderWritable(fileName)) return refuse("Failed to create file " + fileName.string());

  TLutWriteJob job;
  job.FileName = fileName;
  if (preset && !options.DontSavePreset)
    job.Preset.assign(std::istreambuf_iterator<char>(*preset), std::istreambuf_iterator<char>());
  job.WorkProfile = options.WorkProfile;
  job.GammaId = options.GammaId;
  TLutFileContent content;
  if (!format->Writer.Write(lut, options.FormatOptions, job, content, report)) return false;
  const bool image = content.Image.I.Data != nullptr;
  if (image && !options.ImageIO.Save) return refuse("No image writer for " + fileName.string());

  std::error_code ec;
  if (options.SaveBackup && fs::exists(fileName, ec) && !SaveBackup(fileName))
    return refuse("Failed to save backup file " + LutBackupFileName(fileName).string());
  if (image) return options.ImageIO.Save(content.Image.I, fileName);
  return WriteBytes(fileName, content.Bytes, report);
}

bool ExportLutToFile(const T3DLut& lut, const fs::path& fileName, const TLutExportOptions& options,
                     std::istream* preset) {
  return vantorel::detail::ReportInPlainBoxes(
      options.ShowErrors, [&](TReport& report) { return ExportLutToFile(lut, fileName, options, preset, report); });
}
