#include "app/commands/ExchangeCommands.h"
#include "app/view/ImageViewFeed.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <any>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/CommandTexts.h"
#include "app/commands/LutExport.h"
#include "app/document/DocumentLut.h"
#include "app/document/PreferencesModel.h"
#include "app/document/PresetFiles.h"
#include "app/document/ProgramFlags.h"
#include "app/document/StorageSettings.h"
#include "app/document/VantorelDocument.h"
#include "base/DebugLog.h"
#include "base/ImageHolder.h"
#include "base/ImagesVariableBits.h"
#include "controls/QelFileDialogs.h"
#include "controls/RegistryControls.h"
#include "io/Images_FreeImage.h"
#include "io/LutStorage.h"
#include "io/PhotoshopAutomation.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUTStatistics.h"
#include "lut/formats/LutFormats.h"
#include "platform/PlatformMessages.h"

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

std::string LowerCase(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "3DL|*.3dl|Cube|*.cube|...": the formats in the order of "Default Save
// type", named as its items name them.
std::string ExportFilter() {
  const std::vector<std::string> names = VantorelPreferences().Items("DefaultSaveFormatComboBox");
  std::string filter;
  for (const TLutFormat* format : LutFormats()) {
    std::string patterns;
    for (const std::string& ext : format->Extensions) {
      if (!patterns.empty()) patterns += ";";
      patterns += "*" + LowerCase(ext);
    }
    const auto item = static_cast<size_t>(format->Number);
    if (!filter.empty()) filter += "|";
    filter += (item < names.size() ? names[item] : std::string(format->Name)) + "|" + patterns;
  }
  return filter;
}

// The 1-based pair of Format in ExportFilter.
int ExportFilterIndex(const TLutFormat& format) {
  const std::vector<const TLutFormat*>& formats = LutFormats();
  return static_cast<int>(std::find(formats.begin(), formats.end(), &format) - formats.begin()) + 1;
}

}  // namespace

TExchangeCommands::TExchangeCommands(TVantorelDocument& doc, std::string& workFileName, const TImageViewFeed& view,
                                     const bool& useAlphaChannel, QWidget* dialogParent)
    : QObject(dialogParent),
      Doc(doc),
      FWorkFileName(workFileName),
      FView(view),
      FDialogParent(dialogParent),
      UseAlphaChannel(useAlphaChannel) {}

bool TExchangeCommands::TakeImportedImage(TImage64& image, TICCProfileBlob& profile, bool asReference,
                                          const std::string& name) {
  if (!image.Data) return false;
  if (asReference) {
    emit ReferenceImported(image, profile, name);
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
  FWorkFileName = name;
  emit InputProfileChanged();
  emit WorkImageReplaced();
  Doc.UpdateImage(true, false);
  emit CaptionStale();
  return true;
}

// ---- images from outside programs ----

bool TExchangeCommands::ConnectToPhotoshop() {
  const std::string choice = VantorelPreferences().ItemText("MacPhotoshopRadioGroup");
  // The configured program is started with a script; nothing to connect to.
  if (choice == "Custom Adobe Photoshop") return true;
  PlainMessageBox("Vantorel Pro: Connect to Photoshop (" + PhotoshopProgID(choice) + "): " + COMNotAvailableText);
  return false;
}

bool TExchangeCommands::ImageFromPhotoshopButtonClick(bool asReference, bool masked) {
  TPreferencesModel& prefs = VantorelPreferences();
  if (prefs.ItemIndex("MacPhotoshopRadioGroup") < 0) prefs.SetItemIndex("MacPhotoshopRadioGroup", 0);
  const std::string choice = prefs.ItemText("MacPhotoshopRadioGroup");
  TImage64Holder image;
  TICCProfileBlob profile;

  if (choice == "MLVProducer") {
    // The converter leaves its program's path in a key of its own. Programs
    // here have no ".exe" to add to a name without an extension.
    const std::string program = ReadRegistryStringByPath("HKEY_CURRENT_USER\\Software\\MLVProducer\\ExePath");
    if (!program.empty() && !std::filesystem::exists(std::filesystem::path(program))) {
      char text[1024];
      std::snprintf(text, sizeof text, "MLVProducer not found at %s. Please update MLVProducer and run it.",
                    program.c_str());
      PlainMessageBox(text);
      return false;
    }
    return ImageFromMLVProducer(program, image.I, profile) &&
           TakeImportedImage(image.I, profile, false, "*** MLVProducer Image ***");
  }
  if (choice == "Custom Adobe After Effects") {
    const std::filesystem::path program = ConfiguredProgram("AfterFX.exe");
    if (program.empty() || !std::filesystem::exists(program)) {
      PlainMessageBox(std::string("Vantorel Pro") + " is configured to run Adobe AfterEffects from " +
                      program.string() + "\n" + " but the file is not found. Please check your settings");
      return false;
    }
    if (!ImageFromAfterEffects(program.string(), image.I, profile)) return false;
    FDialogParent->activateWindow();
    return TakeImportedImage(image.I, profile, false, "*** AfterEffects Image ***");
  }
  if (choice == "Custom Adobe Photoshop") {
    const std::filesystem::path program = ConfiguredProgram("photoshop.exe");
    if (program.empty() || !std::filesystem::exists(program)) {
      PlainMessageBox("Custom Adobe Photoshop path is not configured. Please choose custom path in preferences.");
      return false;
    }
    const bool ok = ImageFromPhotoshop(program.string(), masked, image.I, profile);
    FDialogParent->activateWindow();
    return ok &&
           TakeImportedImage(image.I, profile, asReference || FView.ShowingReference(), "*** Photoshop Image ***");
  }
  // Every other choice talks to the program through COM automation, which
  // the connection reports missing; only a connection could hand over the
  // open document.
  ConnectToPhotoshop();
  return false;
}

void TExchangeCommands::Photoshopdiagnostics1Click() { CheckPhotoshopClassID(true); }

void TExchangeCommands::LUTToPhotoshopButtonClick() {
  // Creating a Color Lookup layer needs Photoshop's COM automation.
  PlainMessageBox(std::string(COMNotAvailableText));
}

void TExchangeCommands::ExportProcessedImagetoPhotoshopLayer1Click() {
  PlainMessageBox(std::string(COMNotAvailableText));
}

void TExchangeCommands::ImportimagefromPocketlume1Click() {
  const std::string email = StorageAccountEmail();
  const std::string password = StorageAccountPassword();
  if (email.empty() || password.empty()) {
    PlainMessageBox("You need to enter your personal account password to use this function.");
    return;
  }
  if (!LutStorageConfigured()) {
    PlainMessageBox(LutStorageServiceProblem());
    return;
  }
  if (LutStorageSession().empty()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool signedIn = LutStorageLogin(email, password, true);
    QApplication::restoreOverrideCursor();
    // The login told why it failed.
    if (!signedIn) return;
  }
  // Only a session the service confirmed may fetch the account's image: a
  // sign-in the service answered without one downloads nothing.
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
  if (ok) ok = image.I.Data != nullptr;
  if (ok)
    TakeImportedImage(image.I, profile, false, "*** Pocketlume Image ***");
  else
    emit Notify("Failed to load image from Pocketlume");
}

// ---- the LUT export ----

void TExchangeCommands::SaveTo3dLutButtonClick() {
  if (DebugMode) DebugLogAdd("SaveTo3DLUT Click");
  const TPreferencesModel& prefs = VantorelPreferences();
  const TLutFormat& proposedFormat = DefaultSaveFormat(prefs.ItemIndex("DefaultSaveFormatComboBox"));
  const std::filesystem::path folder =
      LutExportFolder(prefs.ItemIndex("SaveToDirectoryMethodRadioGroup"), {},
                      std::filesystem::path(prefs.Text("LutSaveDirectory")), FLastLutFolder);
  const std::filesystem::path proposed =
      LutExportFileName(Doc.PresetName, folder, LowerCase(proposedFormat.Extensions.front()));

  std::string chosen, filterText;
  NewSaveFileDialog(FDialogParent, ExportFilter(), folder.string(), chosen, filterText,
                    ExportFilterIndex(proposedFormat), proposed.filename().string());
  if (chosen.empty()) return;
  const std::filesystem::path fileName = std::filesystem::path(chosen);
  const TLutFormat* format = LutFormatForFile(fileName);
  if (!format) {
    PlainMessageBox("Unknown LUT file format: " + chosen);
    return;
  }
  const int32_t size = ExportLutSize(Doc);
  const std::optional<std::any> options = AskLutExportOptions(*format, size);
  if (!options) return;
  std::string error;
  if (!ExportLutToFile(Doc, CompileDocumentLut(Doc, size).get(), fileName, *format, *options, size, error)) {
    PlainMessageBox(error);
    return;
  }
  FLastLutFolder = fileName.parent_path();
}

// ---- the processed image ----

// The work image (16 bits a channel) through the document's LUT at the
// export size.
bool TExchangeCommands::ProcessedWorkImage(TImage64& out) {
  if (Doc.SourceImage.IsEmpty()) return false;
  std::unique_ptr<T3DLUTWithStatistics> lut = CompileDocumentLut(Doc, ExportLutSize(Doc));
  if (!lut || !Doc.ProcessedWorkImage(*lut, UseAlphaChannel, out)) return false;
  if (!VantorelPreferences().Checked("SaveAlphaChannelCheckBox"))
    for (int64_t i = 0; i < out.Size; ++i) out.Data[i].A = 65535;
  return true;
}

int PreferredImageSaveFlags(const std::filesystem::path& fileName) {
  return ImageSaveFlags(fileName, VantorelPreferences().ItemIndex("JPEGQualityRadioGroup"));
}

bool SaveGradedWorkImage(TVantorelDocument& doc, const T3DLut& lut, bool useAlphaChannel,
                         const std::filesystem::path& fileName, bool lastUseOfWorkImage) {
  TImageVBPP& work = doc.SourceImage;
  if (work.IsEmpty()) return false;
  // An opaque photo is written without an alpha channel; without the
  // preference every photo is.
  const bool withAlpha = VantorelPreferences().Checked("SaveAlphaChannelCheckBox") && !work.IsOpaque();
  const TImage64Rows graded = [&](int32_t firstRow, TImage64& band) {
    // A view of the work image's rows, let go of (not freed) on every way
    // out.
    struct TRows {
      TImageVBPP View;
      ~TRows() { View.ReleaseView(); }
    } rows;
    TImageVBPP::GetBand(rows.View, work, firstRow, band.Height);
    if (rows.View.Image64.Data) {
      lut.ProcessImage64(rows.View.Image64, band, useAlphaChannel);
    } else {
      TImage64Holder wide;
      TImage64::CopyFromImage32(wide.I, rows.View.Image32);
      lut.ProcessImage64(wide.I, band, useAlphaChannel);
    }
  };
  const int flags = PreferredImageSaveFlags(fileName);
  if (lastUseOfWorkImage && work.Is16()) {
    // Nothing reads the work image after this save (the program closes):
    // its own block becomes the file's bitmap, so the photo is never held
    // twice. The renderer does not run meanwhile, and the document is left
    // without a work image.
    const bool blocked = doc.RendererBlock();
    const bool ok = SaveImage64RowsInPlaceToFile(work.Image64, graded, fileName, doc.SourceProfile, flags, withAlpha);
    if (TImage64::IsEmpty(work.Image64)) TImageVBPP::Dispose(&work);
    if (blocked) doc.RendererCreate();
    return ok;
  }
  return SaveImage64RowsToFile(work.GetWidth(), work.GetHeight(), graded, fileName, doc.SourceProfile, flags,
                               withAlpha);
}

std::string ProposedImageFileName(const std::string& workFileName, const std::string& extension, bool plus) {
  const std::string stem = ProposedPresetFileName("", workFileName);
  if (stem.empty()) return {};
  return stem + (plus ? "+" : "") + extension;
}

namespace {

const char* const ImageSaveFilter = "TIFF image|*.tif;*.tiff|PNG image|*.png|JPEG image|*.jpg;*.jpeg";

// File's extension (lower-cased) when it is one of the types the dialog
// saves the processed image as; empty otherwise.
std::string SavedImageTypeOf(const std::string& file) {
  const std::string ext = LowerCase(std::filesystem::path(file).extension().string());
  for (const char* kept : {".tif", ".tiff", ".png", ".jpg", ".jpeg"})
    if (ext == kept) return ext;
  return {};
}

// The extension of the work file's own type when the processed image is
// saved as it, else that of the first type, TIFF.
std::string SavedImageExtension(const std::string& workFileName) {
  const std::string ext = SavedImageTypeOf(workFileName);
  return ext.empty() ? ".tif" : ext;
}

// The 1-based pair of ImageSaveFilter that names the extension (".png");
// the first when none does.
int ImageSaveTypeIndex(const std::string& extension) {
  const std::string ext = LowerCase(extension);
  if (ext == ".png") return 2;
  if (ext == ".jpg" || ext == ".jpeg") return 3;
  return 1;
}

int ImageSaveFilterIndex(const std::string& file) {
  return ImageSaveTypeIndex(std::filesystem::path(file).extension().string());
}

bool AddsPlusToSavedNames() { return VantorelPreferences().Checked("AddPlusSymbolToImageFilenamesCheckBox"); }

}  // namespace

bool TExchangeCommands::SaveProcessedImage(const std::filesystem::path& fileName) {
  const std::unique_ptr<T3DLUTWithStatistics> lut =
      Doc.SourceImage.IsEmpty() ? nullptr : CompileDocumentLut(Doc, ExportLutSize(Doc));
  if (!lut) {
    PlainMessageBox("There is no image to save");
    return false;
  }
  if (!SaveGradedWorkImage(Doc, *lut, UseAlphaChannel, fileName, false)) return false;
  FSavedWork = FWorkFileName;
  FSavedTo = fileName;
  return true;
}

bool TExchangeCommands::AskAndSaveProcessedImage(const std::string& proposed) {
  const std::string folder = proposed.empty() ? std::string() : std::filesystem::path(proposed).parent_path().string();
  std::string chosen, filterText;
  NewSaveFileDialog(FDialogParent, ImageSaveFilter, folder, chosen, filterText, ImageSaveFilterIndex(proposed),
                    proposed);
  if (chosen.empty()) return false;
  const std::string ownType = SavedImageExtension(FWorkFileName);
  if (!SaveProcessedImage(std::filesystem::path(chosen))) return false;
  // A type chosen over the photo's own is what the user saves as from now
  // on; choosing the photo's own type again goes back to each photo's.
  if (const std::string type = SavedImageTypeOf(chosen); !type.empty())
    FChosenImageType = ImageSaveTypeIndex(type) == ImageSaveTypeIndex(ownType) ? std::string() : type;
  return true;
}

bool TExchangeCommands::SaveImageas1Click() {
  // The dialog proposes the image's own name, in its own folder, in its own
  // type unless the user chose another in this run.
  const std::string type = FChosenImageType.empty() ? SavedImageExtension(FWorkFileName) : FChosenImageType;
  return AskAndSaveProcessedImage(ProposedImageFileName(FWorkFileName, type, AddsPlusToSavedNames()));
}

bool TExchangeCommands::SaveImage1Click() {
  // An image without a name of its own (pasted, from another program) is
  // saved where the user says.
  if (ProposedImageFileName(FWorkFileName, "", false).empty()) return SaveImageas1Click();
  std::filesystem::path target;
  if (FSavedWork == FWorkFileName) {
    // The file this photo went to last in this run was chosen (or
    // confirmed) by the user: it is written again without asking.
    target = FSavedTo;
  } else if (AddsPlusToSavedNames()) {
    // The "+" name beside the photo, in the photo's own type, is never the
    // photo itself; an earlier file of that name is replaced only when the
    // user says so in the dialog.
    target = ProposedImageFileName(FWorkFileName, SavedImageExtension(FWorkFileName), true);
    std::error_code ec;
    if (std::filesystem::exists(target, ec)) return AskAndSaveProcessedImage(target.string());
  } else {
    return SaveImageas1Click();
  }
  if (!SaveProcessedImage(target)) return false;
  emit Notify(Tr("Processed image is saved to ") + target.string());
  return true;
}

void TExchangeCommands::mnuCopyprocessedimageClick() {
  TImage64Holder out;
  if (!ProcessedWorkImage(out.I)) return;
  QImage image(out.I.Width, out.I.Height, QImage::Format_RGBA64);
  for (int y = 0; y < out.I.Height; ++y) {
    auto* row = reinterpret_cast<QRgba64*>(image.scanLine(y));
    for (int x = 0; x < out.I.Width; ++x) {
      const TRGBAPixel64& p = out.I.Data[size_t(y) * size_t(out.I.Width) + size_t(x)];
      row[x] = QRgba64::fromRgba64(p.R, p.G, p.B, p.A);
    }
  }
  QGuiApplication::clipboard()->setImage(image);
  emit Notify(Tr("Processed image is copied to the clipboard"));
}
