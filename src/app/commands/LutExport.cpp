/*
 * Exports a compiled LUT to a file, with the options its format's writer takes. One table pairs an
 * options type with the form that holds it; a lookup by the format's declared type serves both the
 * silent route, which reads the form as it stands, and the asking route, which shows it first. The
 * export routine then gathers preferences, working space and preset into one options record, calls
 * the library's writer and turns its report into a single error text.
 */
#include "app/commands/LutExport.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <sstream>
#include <typeindex>
#include <vector>

#include "app/dialogs/VantorelLutSaveDialogs.h"
#include "app/document/PreferencesModel.h"
#include "app/document/VantorelDocument.h"
#include "base/ShowMessageUniversal.h"
#include "io/Images_FreeImage.h"
#include "lut/formats/CubeLut.h"

namespace {

// A form that holds one type of export options: what it holds, and the
// same after the user had it shown (nothing on Cancel).
struct TOptionsForm {
  std::type_index Options;
  std::function<std::any()> Held;
  std::function<std::optional<std::any>(int32_t size)> Ask;
};

template <class Form>
std::optional<std::any> Shown(Form& form) {
  if (RunModal(form) != QDialog::Accepted) return std::nullopt;
  return std::any(form.Options());
}

const std::vector<TOptionsForm>& OptionsForms() {
  static const std::vector<TOptionsForm> forms = {
      {typeid(TPngLutExportOptions), [] { return std::any(VantorelPNGSaveDialogForm().Options()); },
       [](int32_t) { return Shown(VantorelPNGSaveDialogForm()); }},
      {typeid(TIccLutExportOptions), [] { return std::any(VantorelICCSaveDialogForm().Options()); },
       [](int32_t size) {
         // The size goes in before the click handler is called by hand, since no click happens
         // when the form is merely opened; the handler then runs with the new size and not the one
         // from the last export.
         TVantorelICCSaveDialogForm& form = VantorelICCSaveDialogForm();
         form.LutSize = size;
         form.ICCTypeRadioGroupClick();
         return Shown(form);
       }},
      {typeid(TDcpLutExportOptions), [] { return std::any(VantorelDCPSaveDialogForm().Options()); },
       [](int32_t) { return Shown(VantorelDCPSaveDialogForm()); }},
  };
  return forms;
}

const TOptionsForm* FormOf(const TLutFormat& format) {
  if (!format.Writer.Options) return nullptr;
  for (const TOptionsForm& form : OptionsForms())
    if (form.Options == *format.Writer.Options) return &form;
  return nullptr;
}

}  // namespace

std::any HeldLutExportOptions(const TLutFormat& format) {
  const TOptionsForm* form = FormOf(format);
  return form ? form->Held() : std::any();
}

std::optional<std::any> AskLutExportOptions(const TLutFormat& format, int32_t size) {
  if (const TOptionsForm* form = FormOf(format)) return form->Ask(size);
  // An engaged optional around an empty any means there was nothing to ask, while nullopt is left
  // to mean Cancel. Callers can therefore go on with the export here.
  return std::make_optional<std::any>();
}

const TLutFormat& DefaultSaveFormat(int32_t itemIndex) {
  const TLutFormat* format = LutFormatNumbered(itemIndex);
  return format ? *format : CubeLutFormat();
}

bool ExportLutToFile(TVantorelDocument& doc, const T3DLUTWithStatistics* lut, const std::filesystem::path& fileName,
                     const TLutFormat& format, const std::any& formatOptions, int32_t size, std::string& error) {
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
  TLutExportOptions options;
  options.Format = &format;
  options.FormatOptions = formatOptions;
  options.DontSavePreset = prefs.Checked("DontSavePresetsToLUTsCheckBox");
  options.SaveBackup = prefs.Checked("SaveBackupFilesCheckBox");
  options.GammaId = static_cast<uint8_t>(doc.CurrentCalculationSettings().WorkingColorSpace);
  options.ImageIO = LutImageFileIO();

  // The snapshot is skipped when presets are not wanted. The stream is a local because the writer
  // gets a pointer to it, so it has to outlive the call below.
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
