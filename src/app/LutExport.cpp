#include "app/LutExport.h"

#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "app/PreferencesModel.h"
#include "app/VantorelMainForm.h"
#include "io/Images_FreeImage.h"
#include "platform/PlatformMessages.h"

namespace {

TLutExportOptions& Options() {
  static TLutExportOptions options;
  return options;
}

// The writer reports its refusals as message boxes; while it runs for us
// they are collected into the error text instead, so that the caller (a
// window command or the command line) reports once, in its own way.
class TCollectingSink : public TMessageSink {
public:
  bool Show(const TMessageBoxRequest& request) override {
    std::lock_guard<std::mutex> lock(FMutex);
    if (!FText.empty()) FText += "\n";
    FText += request.Text;
    return false;
  }
  std::string Text() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FText;
  }

private:
  mutable std::mutex FMutex;
  std::string FText;
};

class TScopedSink {
public:
  explicit TScopedSink(std::shared_ptr<TMessageSink> sink) : FPrevious(SetMessageSink(std::move(sink))) {}
  ~TScopedSink() { SetMessageSink(FPrevious); }
  TScopedSink(const TScopedSink&) = delete;
  TScopedSink& operator=(const TScopedSink&) = delete;

private:
  std::shared_ptr<TMessageSink> FPrevious;
};

}  // namespace

TLutExportOptions& LutExportFormOptions() { return Options(); }

void ResetLutExportFormOptions() { Options() = TLutExportOptions{}; }

TLutFileFormat DefaultSaveFormat(int32_t itemIndex) {
  if (itemIndex < 0 || itemIndex > static_cast<int32_t>(TLutFileFormat::DCP)) return TLutFileFormat::Cube;
  return static_cast<TLutFileFormat>(itemIndex);
}

bool ExportLutToFile(TVantorelMainForm& form, const std::filesystem::path& fileName, int32_t size, std::string& error) {
  error.clear();
  if (fileName.empty()) {
    error = "No file name";
    return false;
  }
  if (!LutFormatForFile(fileName)) {
    error = "Unknown LUT file format: " + fileName.string();
    return false;
  }
  std::unique_ptr<T3DLUTWithStatistics> lut = form.CompileLut(size);
  if (!lut) {
    error = "Failed to compile a LUT of " + std::to_string(size) + " levels";
    return false;
  }
  const TPreferencesModel& prefs = VantorelPreferences();
  TLutExportOptions options = Options();
  options.Format.reset();
  options.DontSavePreset = prefs.Checked("DontSavePresetsToLUTsCheckBox");
  options.SaveBackup = prefs.Checked("SaveBackupFilesCheckBox");
  options.ShowErrors = true;
  options.GammaId = static_cast<uint8_t>(form.GetWorkingColorSpace());
  options.ImageIO = LutImageFileIO();

  std::istringstream preset(options.DontSavePreset ? std::string() : form.PresetSnapshot(true));

  auto sink = std::make_shared<TCollectingSink>();
  bool ok = false;
  {
    TScopedSink scoped(sink);
    ok = ExportLutToFile(*lut, fileName, options, options.DontSavePreset ? nullptr : &preset);
  }
  if (!ok) {
    error = sink->Text();
    if (error.empty()) error = "Failed to save " + fileName.string();
  }
  return ok;
}
