// The window's side of the exchanges: the LUT export with its option forms,
// and an image another program handed over taken as the work image or the
// reference.

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <string>
#include <utility>

#include "app/commands/LutExport.h"
#include "app/document/PreferencesModel.h"
#include "app/dialogs/VantorelLutSaveDialogs.h"
#include "app/VantorelMainForm.h"
#include "base/DebugLog.h"
#include "base/ImageHolder.h"
#include "controls/QelFileDialogs.h"
#include "io/Images_FreeImage.h"
#include "io/LutStorage.h"
#include "io/PhotoshopAutomation.h"
#include "lut/formats/LutFormats.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformRegistry.h"
#include "app/view/DisplayColor.h"

namespace {

// The folder the last export went to ("Last used folder").
std::filesystem::path& LastLutFolder() {
  // Lives as long as the program and is empty until the first export succeeds;
  // SaveTo3dLutButtonClick updates it as its last step.
  static std::filesystem::path folder;
  return folder;
}

// "3DL|*.3dl|Cube|*.cube|...": the eight formats of "Default Save type".
std::string ExportFilter() {
  const TPreferencesModel& prefs = VantorelPreferences();
  const std::vector<std::string> names = prefs.Items("DefaultSaveFormatComboBox");
  std::string filter;
  // The order of the enumeration is the order of the filter entries, and the save dialog is given
  // format + 1 as its index. A new format must therefore keep both in step, and formats after DCP
  // are not offered.
  for (int32_t i = 0; i <= static_cast<int32_t>(TLutFileFormat::DCP); ++i) {
    const TLutFormatEntry& e = LutFormatEntry(static_cast<TLutFileFormat>(i));
    std::string patterns;
    for (const std::string& ext : e.Extensions) {
      std::string lower = ext;
      // The cast matters because tolower is undefined for negative values, which a plain char can
      // hold.
      for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (!patterns.empty()) patterns += ";";
      patterns += "*" + lower;
    }
    if (!filter.empty()) filter += "|";
    // The display name comes from the preferences list; the format table's own name fills in when
    // that list is shorter.
    filter += (size_t(i) < names.size() ? names[size_t(i)] : std::string(e.Name)) + "|" + patterns;
  }
  return filter;
}

}  // namespace

// Proposes a name, asks for the file, shows the format's option form and only then compiles and
// writes. Each early return leaves the remembered folder as it was.
void TVantorelMainForm::SaveTo3dLutButtonClick() {
  if (DebugMode) DebugLogAdd("SaveTo3DLUT Click");
  const TPreferencesModel& prefs = VantorelPreferences();
  const TLutFileFormat format = DefaultSaveFormat(prefs.ItemIndex("DefaultSaveFormatComboBox"));
  const std::string proposedExt = LutFormatEntry(format).Extensions.front();
  const std::filesystem::path folder =
      LutExportFolder(prefs.ItemIndex("SaveToDirectoryMethodRadioGroup"), {},
                      std::filesystem::path(prefs.Text("LutSaveDirectory")), LastLutFolder());
  std::string lowerExt = proposedExt;
  for (char& c : lowerExt) c = char(std::tolower(static_cast<unsigned char>(c)));
  const std::filesystem::path proposed = LutExportFileName(Doc.PresetName, folder, lowerExt);

  std::string chosen, filterText;
  // The dialog counts filters from 1, so the format with value 0 preselects entry 1.
  NewSaveFileDialog(this, ExportFilter(), folder.string(), chosen, filterText, static_cast<int>(format) + 1,
                    proposed.filename().string());
  if (chosen.empty()) return;
  const std::filesystem::path fileName = std::filesystem::path(chosen);
  // The format follows the extension of the chosen file, not the filter picked in the dialog.
  const TLutFormatEntry* entry = LutFormatForFile(fileName);
  if (!entry) {
    PlainMessageBox("Unknown LUT file format: " + chosen);
    return;
  }
  // Determined before the forms because the ICC form is told the size.
  const int32_t size = GetExportLutSize();
  // The option form of the format first; its Cancel writes nothing.
  switch (entry->Format) {
    case TLutFileFormat::PNG: {
      TVantorelPNGSaveDialogForm& f = VantorelPNGSaveDialogForm();
      f.LoadOptions(LutExportFormOptions().Png);
      if (RunModal(f) != QDialog::Accepted) return;
      break;
    }
    case TLutFileFormat::ICC: {
      TVantorelICCSaveDialogForm& f = VantorelICCSaveDialogForm();
      f.LutSize = size;
      f.LoadOptions(LutExportFormOptions().Icc);
      if (RunModal(f) != QDialog::Accepted) return;
      break;
    }
    case TLutFileFormat::DCP: {
      TVantorelDCPSaveDialogForm& f = VantorelDCPSaveDialogForm();
      f.LoadOptions(LutExportFormOptions().Dcp);
      if (RunModal(f) != QDialog::Accepted) return;
      break;
    }
    default:
      break;
  }
  std::string error;
  // The compile is an argument of this call, so cancelling an option form costs no compile.
  if (!ExportLutToFile(Doc, CompileLut(size), fileName, *entry, size, error)) {
    PlainMessageBox(error);
    return;
  }
  LastLutFolder() = fileName.parent_path();
}

// ---- images from outside programs ----

bool TVantorelMainForm::TakeImportedImage(TImage64& image, TICCProfileBlob& profile, bool asReference,
                                          const std::string& name) {
  // As a reference the image's buffer changes owner; as the work image its pixels are copied and
  // the buffer stays with the caller.
  if (!image.Data) return false;
  if (asReference) {
    TImage64::Dispose(ReferenceImage.I);
    ReferenceImage.I = image;
    // Clears the caller's handle, since ReferenceImage now owns the buffer and it must not be
    // freed twice.
    image = TImage64{};
    CopyICCBlob(profile, ReferenceProfile);
    ReferenceFileName = name;
    ReferenceImageChanged();
    if (!CompareViewOn()) SetShowReference(true);
    UpdateCaption();
    return true;
  }
  {
    // The renderer must not read the source while its buffer is replaced. The result tells whether
    // it has to be created again afterwards. The profile is set inside the same stretch, so new
    // pixels are not drawn with the old profile.
    const bool paused = Doc.RendererBlock();
    TImageVBPP::Dispose(&Doc.SourceImage);
    Doc.SourceImage.Realloc(image.Width, image.Height, true);
    Doc.SourceImage.CopyFromImage64(image);
    Doc.SourceImageSize[0] = Doc.SourceImage.GetWidth();
    Doc.SourceImageSize[1] = Doc.SourceImage.GetHeight();
    Doc.SourceProfile = profile;
    if (paused) Doc.RendererCreate();
  }
  // Set before the input profile is loaded and the change is announced, so both steps already find
  // the new name, pixels and profile.
  WorkFileName = name;
  ::LoadInputProfile(*this);
  SourceImageChanged();
  Doc.UpdateImage(true, false);
  UpdateCaption();
  return true;
}
