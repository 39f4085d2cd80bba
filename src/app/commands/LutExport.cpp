#include "app/commands/LutExport.h"

#include <memory>
#include <sstream>

#include "app/document/PreferencesModel.h"
#include "app/document/VantorelDocument.h"
#include "base/ShowMessageUniversal.h"
#include "io/Images_FreeImage.h"

namespace {

TLutExportOptions& Options() {
  static TLutExportOptions options;
  return options;
}

}  // namespace

TLutExportOptions& LutExportFormOptions() { return Options(); }

void ResetLutExportFormOptions() { Options() = TLutExportOptions{}; }

TLutFileFormat DefaultSaveFormat(int32_t itemIndex) {
  if (itemIndex < 0 || itemIndex > static_cast<int32_t>(TLutFileFormat::DCP)) return TLutFileFormat::Cube;
  return static_cast<TLutFileFormat>(itemIndex);
}

bool ExportLutToFile(TVantorelDocument& doc, std::unique_ptr<T3DLUTWithStatistics> lut,
                     const std::filesystem::path& fileName, const TLutFormatEntry& format, int32_t size,
                     std::string& error) {
  error.clear();
  if (fileName.empty()) {
    error = "No file name";
    return false;
  }
  if (!lut) {
    error = "Failed to compile a LUT of " + std::to_string(size) + " levels";
    return false;
  }
  const TPreferencesModel& prefs = VantorelPreferences();
  TLutExportOptions options = Options();
  options.Format = format.Format;
  options.DontSavePreset = prefs.Checked("DontSavePresetsToLUTsCheckBox");
  options.SaveBackup = prefs.Checked("SaveBackupFilesCheckBox");
  options.GammaId = static_cast<uint8_t>(doc.CurrentCalculationSettings().WorkingColorSpace);
  options.ImageIO = LutImageFileIO();

  std::istringstream preset(options.DontSavePreset ? std::string() : doc.PresetSnapshot(true));

  // The writer's messages come back to be said once, in the caller's own
  // way; a warning about a file written all the same goes to the report
  // procedure.
  TReport report;
  const bool ok = ExportLutToFile(*lut, fileName, options, options.DontSavePreset ? nullptr : &preset, report);
  if (ok) {
    report.HandTo(&ShowMessageProc);
    return true;
  }
  error = report.Empty() ? "Failed to save " + fileName.string() : report.Text();
  return false;
}
