// The outgoing commands of the window: the LUT export with its option
// forms, and the exchanges with outside programs.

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
  static std::filesystem::path folder;
  return folder;
}

// "3DL|*.3dl|Cube|*.cube|...": the eight formats of "Default Save type".
std::string ExportFilter() {
  const TPreferencesModel& prefs = VantorelPreferences();
  const std::vector<std::string> names = prefs.Items("DefaultSaveFormatComboBox");
  std::string filter;
  for (int32_t i = 0; i <= static_cast<int32_t>(TLutFileFormat::DCP); ++i) {
    const TLutFormatEntry& e = LutFormatEntry(static_cast<TLutFileFormat>(i));
    std::string patterns;
    for (const std::string& ext : e.Extensions) {
      std::string lower = ext;
      for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (!patterns.empty()) patterns += ";";
      patterns += "*" + lower;
    }
    if (!filter.empty()) filter += "|";
    filter += (size_t(i) < names.size() ? names[size_t(i)] : std::string(e.Name)) + "|" + patterns;
  }
  return filter;
}

}  // namespace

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
  NewSaveFileDialog(this, ExportFilter(), folder.string(), chosen, filterText, static_cast<int>(format) + 1,
                    proposed.filename().string());
  if (chosen.empty()) return;
  const std::filesystem::path fileName = std::filesystem::path(chosen);
  const TLutFormatEntry* entry = LutFormatForFile(fileName);
  if (!entry) {
    PlainMessageBox("Unknown LUT file format: " + chosen);
    return;
  }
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
  if (!ExportLutToFile(Doc, CompileLut(size), fileName, *entry, size, error)) {
    PlainMessageBox(error);
    return;
  }
  LastLutFolder() = fileName.parent_path();
}

// ---- images from outside programs ----

namespace {

std::filesystem::path ConfiguredProgram(const std::string& exe) {
  const std::string folder = VantorelPreferences().Text("CustomPhotoshopPathDirectorySelector");
  if (folder.empty()) return {};
  return std::filesystem::path(folder) / exe;
}

// The automation class of the chosen Photoshop: the versioned class of a
// release that registers one, the unversioned one otherwise.
std::string PhotoshopProgID(const std::string& choice) {
  static const std::pair<const char*, const char*> versions[] = {
      {"Adobe Photoshop CC", "50"},        {"Adobe Photoshop CC 2014", "60"}, {"Adobe Photoshop CC 2015", "70"},
      {"Adobe Photoshop CC 2015.5", "80"}, {"Adobe Photoshop CC 2017", "90"}, {"Adobe Photoshop CC 2018", "110"},
      {"Adobe Photoshop CC 2019", "120"},
  };
  for (const auto& [name, version] : versions)
    if (choice == name) return std::string("Photoshop.Application.") + version;
  return "Photoshop.Application";
}

}  // namespace

bool TVantorelMainForm::ConnectToPhotoshop() {
  const std::string choice = VantorelPreferences().ItemText("MacPhotoshopRadioGroup");
  // The configured program is started with a script; nothing to connect to.
  if (choice == "Custom Adobe Photoshop") return true;
  PlainMessageBox("Vantorel Pro: Connect to Photoshop (" + PhotoshopProgID(choice) + "): " + COMNotAvailableText);
  return false;
}

bool TVantorelMainForm::TakeImportedImage(TImage64& image, TICCProfileBlob& profile, bool asReference,
                                          const std::string& name) {
  if (!image.Data) return false;
  if (asReference) {
    TImage64::Dispose(ReferenceImage.I);
    ReferenceImage.I = image;
    image = TImage64{};
    CopyICCBlob(profile, ReferenceProfile);
    ReferenceFileName = name;
    ReferenceImageChanged();
    if (!CompareViewOn()) SetShowReference(true);
    UpdateCaption();
    return true;
  }
  {
    const bool paused = Doc.RendererBlock();
    TImageVBPP::Dispose(&Doc.SourceImage);
    Doc.SourceImage.Realloc(image.Width, image.Height, true);
    Doc.SourceImage.CopyFromImage64(image);
    Doc.SourceImageSize[0] = Doc.SourceImage.GetWidth();
    Doc.SourceImageSize[1] = Doc.SourceImage.GetHeight();
    Doc.SourceProfile = profile;
    if (paused) Doc.RendererCreate();
  }
  WorkFileName = name;
  ::LoadInputProfile(*this);
  SourceImageChanged();
  Doc.UpdateImage(true, false);
  UpdateCaption();
  return true;
}

void TVantorelMainForm::ImageFromPhotoshopButtonClick(bool asReference, bool masked) {
  TPreferencesModel& prefs = VantorelPreferences();
  if (prefs.ItemIndex("MacPhotoshopRadioGroup") < 0) prefs.SetItemIndex("MacPhotoshopRadioGroup", 0);
  const std::string choice = prefs.ItemText("MacPhotoshopRadioGroup");
  TImage64Holder image;
  TICCProfileBlob profile;
  const bool showingReference = ShowingReference();

  if (choice == "MLVProducer") {
    // The converter's program is a setting here (there is no registry of
    // installed programs to ask).
    const std::string program = prefs.Has("MLVProducerPathEdit") ? prefs.Text("MLVProducerPathEdit") : std::string();
    if (!program.empty() && !std::filesystem::exists(std::filesystem::path(program))) {
      char text[1024];
      std::snprintf(text, sizeof text, "MLVProducer not found at %s. Please update MLVProducer and run it.",
                    program.c_str());
      PlainMessageBox(text);
      return;
    }
    if (ImageFromMLVProducer(program, image.I, profile))
      TakeImportedImage(image.I, profile, false, "*** MLVProducer Image ***");
    return;
  }
  if (choice == "Custom Adobe After Effects") {
    const std::filesystem::path program = ConfiguredProgram("AfterFX.exe");
    if (program.empty() || !std::filesystem::exists(program)) {
      PlainMessageBox(std::string("Vantorel Pro") + " is configured to run Adobe AfterEffects from " +
                      program.string() + "\n" + " but the file is not found. Please check your settings");
      return;
    }
    if (ImageFromAfterEffects(program.string(), image.I, profile)) {
      activateWindow();
      TakeImportedImage(image.I, profile, false, "*** AfterEffects Image ***");
    }
    return;
  }
  if (choice == "Custom Adobe Photoshop") {
    const std::filesystem::path program = ConfiguredProgram("photoshop.exe");
    if (program.empty() || !std::filesystem::exists(program)) {
      PlainMessageBox("Custom Adobe Photoshop path is not configured. Please choose custom path in preferences.");
      return;
    }
    const bool ok = ImageFromPhotoshop(program.string(), masked, image.I, profile);
    activateWindow();
    if (!ok) return;
    TakeImportedImage(image.I, profile, asReference || showingReference, "*** Photoshop Image ***");
    return;
  }
  // Every other choice talks to the program through COM automation, which
  // the connection reports missing; only a connection could hand over the
  // open document.
  ConnectToPhotoshop();
}

void TVantorelMainForm::Photoshopdiagnostics1Click() { CheckPhotoshopClassID(true); }

void TVantorelMainForm::LUTToPhotoshopButtonClick() {
  // Creating a Color Lookup layer needs Photoshop's COM automation.
  PlainMessageBox(std::string(COMNotAvailableText));
}

void TVantorelMainForm::ExportProcessedImagetoPhotoshopLayer1Click() {
  PlainMessageBox(std::string(COMNotAvailableText));
}

void TVantorelMainForm::ImportimagefromPocketlume1Click() {
  // The account: its password is a preference, its address the one the
  // online storage was last used with.
  const std::string password = VantorelPreferences().Text("PersonalAccountPasswordEdit");
  std::string email;
  {
    TRegistry reg;
    if (reg.OpenKey("Software\\Vantorel", false)) email = reg.ReadString("UserEmail");
  }
  if (email.empty() || password.empty()) {
    PlainMessageBox("You need to enter your personal account password to use this function.");
    return;
  }
  if (LutStorageSession().empty()) LutStorageLogin(email, password, true);
  // Only a session the service confirmed may fetch the account's image: a
  // login that returned without one downloads nothing.
  if (LutStorageSession().empty()) {
    PlainMessageBox("Failed to sign in to Cirrovault");
    return;
  }
  const std::filesystem::path file = BridgeFile("VantorelImage.jpg");
  if (file.empty()) return;
  TImage64Holder image;
  TICCProfileBlob profile;
  bool ok =
      LutStorageLoadMobileImage(email, file, true) && LoadImage64FromFileConvertToProfile(image.I, file, profile, 1.0f);
  std::error_code ec;
  std::filesystem::remove(file, ec);
  if (ok) ok = TakeImportedImage(image.I, profile, false, "*** Pocketlume Image ***");
  if (!ok)
    ShowNotification("Failed to load image from Pocketlume");
}

// ---- the processed image ----

namespace {

// The work image (16 bits a channel) through the document's LUT at the
// export size.
bool ProcessedWorkImage(TVantorelMainForm& form, TImage64& out) {
  if (form.Doc.SourceImage.IsEmpty()) return false;
  std::unique_ptr<T3DLUTWithStatistics> lut = form.CompileLut(form.GetExportLutSize());
  if (!lut) return false;
  TImage64Holder source;
  if (form.Doc.SourceImage.Is16()) {
    TImage64::Alloc(source.I, form.Doc.SourceImage.GetWidth(), form.Doc.SourceImage.GetHeight());
    if (!source.I.Data) return false;
    std::copy(form.Doc.SourceImage.Image64.Data, form.Doc.SourceImage.Image64.Data + source.I.Size, source.I.Data);
  } else {
    TImage64::Alloc(source.I, form.Doc.SourceImage.GetWidth(), form.Doc.SourceImage.GetHeight());
    if (!source.I.Data) return false;
    for (int64_t i = 0; i < source.I.Size; ++i) {
      const uint32_t p = form.Doc.SourceImage.Image32.Data[i];
      source.I.Data[i] = TRGBAPixel64{uint16_t(((p >> 16) & 255) * 257), uint16_t(((p >> 8) & 255) * 257),
                                      uint16_t((p & 255) * 257), uint16_t((p >> 24) * 257)};
    }
  }
  TImage64::Alloc(out, source.I.Width, source.I.Height);
  if (!out.Data) return false;
  lut->ProcessImage64(source.I, out, form.UseAlphaChannel);
  if (!VantorelPreferences().Checked("SaveAlphaChannelCheckBox"))
    for (int64_t i = 0; i < out.Size; ++i) out.Data[i].A = 65535;
  return true;
}

}  // namespace

bool TVantorelMainForm::SaveProcessedImage(const std::filesystem::path& fileName) {
  TImage64Holder out;
  if (!ProcessedWorkImage(*this, out.I)) {
    PlainMessageBox("There is no image to save");
    return false;
  }
  return SaveImage64ToFile(out.I, fileName, Doc.SourceProfile);
}

bool TVantorelMainForm::SaveImageas1Click() {
  std::string chosen, filterText;
  NewSaveFileDialog(this, "TIFF image|*.tif;*.tiff|PNG image|*.png|JPEG image|*.jpg;*.jpeg", "", chosen, filterText, 1,
                    "");
  if (chosen.empty()) return false;
  return SaveProcessedImage(std::filesystem::path(chosen));
}

void TVantorelMainForm::mnuCopyprocessedimageClick() {
  TImage64Holder out;
  if (!ProcessedWorkImage(*this, out.I)) return;
  QImage image(out.I.Width, out.I.Height, QImage::Format_RGBA64);
  for (int y = 0; y < out.I.Height; ++y) {
    auto* row = reinterpret_cast<QRgba64*>(image.scanLine(y));
    for (int x = 0; x < out.I.Width; ++x) {
      const TRGBAPixel64& p = out.I.Data[size_t(y) * size_t(out.I.Width) + size_t(x)];
      row[x] = QRgba64::fromRgba64(p.R, p.G, p.B, p.A);
    }
  }
  QGuiApplication::clipboard()->setImage(image);
  ShowNotification(Tr("Processed image is copied to the clipboard"));
}
