// The main window opening files: the dispatcher by extension, the work and
// reference images, drops, the recent lists' reopen callbacks and the File
// and Image menu commands around them.

#include <FreeImage.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/view/DisplayColor.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/TransformPage.h"
#include "app/VantorelMainForm.h"
#include "app/commands/CurveFileCommands.h"
#include "app/commands/ExchangeCommands.h"
#include "app/commands/PresetFileCommands.h"
#include "app/commands/CommandTable.h"
#include "app/commands/MainFormPages.h"
#include "base/DebugLog.h"
#include "base/FileLists.h"
#include "base/ImagesGeometry.h"
#include "base/MiscPortable.h"
#include "base/MiscPortableGUI.h"
#include "base/Rounding.h"
#include "base/ShowMessageUniversal.h"
#include "platform/PlatformMessages.h"
#include "platform/widgets/QtListViews.h"
#include "colour/ColorContrast.h"
#include "colour/LibColorSpaces.h"
#include "colour/LogGamma.h"
#include "controls/ImageStatistics.h"
#include "controls/Knob.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelTips.h"
#include "io/ImageOrientation.h"
#include "io/Images_FreeImage.h"
#include "io/Images_LibRaw.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/ChannelMixerGrid.h"
#include "pipeline/ControlledParameters.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "app/commands/VantorelMainFormExtLut.h"
#include "controls/ImageWithZoom.h"

namespace {

namespace fs = std::filesystem;

// The result keeps its leading dot, so "look.Cube" gives ".CUBE" and a name without an extension
// gives an empty string. Comparisons against it must spell the extension in capitals with the dot.
std::string UpperExtension(const std::string& name) { return UpperAscii(fs::path(name).extension().string()); }

bool FileExists(const std::string& name) {
  // Passing an error_code selects the overload that does not throw, so an unreadable path counts
  // as absent. A directory is not a regular file and gives false too.
  std::error_code ec;
  return !name.empty() && fs::is_regular_file(fs::path(name), ec);
}

// Replaces the first occurrence only. A text without the placeholder comes back unchanged, so a
// translation that drops "%s" still shows, just without the file name.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
  const size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// The cast to unsigned char matters: std::isspace is undefined for negative values, which bytes of
// non-ASCII file names can be where char is signed.
std::string TrimRight(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// The image masks of the next/previous commands.
constexpr const char* NextImageMasks = "*.jpg;*.jpeg;*.png;*.tif;*.tiff";

// The extensions of the LUT open dialog; a recent preset of one of these is
// the preset inside a LUT file.
bool IsLutDialogExtension(const std::string& upperExt) {
  static const char* const exts[] = {".3DL", ".CUBE", ".PNG", ".TIF", ".TIFF", ".ICC", ".ICM", ".DCP"};
  return std::any_of(std::begin(exts), std::end(exts), [&](const char* e) { return upperExt == e; });
}

// The stand-in beside a linear source: the name without its extension,
// trailing blanks removed, followed by "_LogC.tif", doubled slashes collapsed.
std::string LogCFileName(const std::string& source) {
  // For "/photos//shot.CR2 " the blank goes first, then the four characters of ".CR2", and the
  // suffix makes "/photos//shot_LogC.tif", which collapses to "/photos/shot_LogC.tif". Trimming
  // has to come first, or the blank would count as part of the extension. Only the last extension
  // goes: "a.1.dng" becomes "a.1_LogC.tif".
  std::string name = TrimRight(source);
  const fs::path p(name);
  if (p.has_extension()) name.resize(name.size() - p.extension().string().size());
  name += "_LogC.tif";
  std::string collapsed;
  for (char c : name)
    if (!(c == '/' && !collapsed.empty() && collapsed.back() == '/')) collapsed += c;
  return collapsed;
}

// Builds the profile, serialises it and closes the handle again, so the caller owns nothing but
// the bytes. Any choice other than AdobeRGB or ProPhoto gives sRGB, and ProfileDisplayName falls
// back the same way, which keeps name and profile in step. If the profile cannot be created, the
// blob is returned as constructed.
TICCProfileBlob ProfileBlob(TRawOutputProfile which) {
  TICCProfileBlob blob;
  cmsHPROFILE profile = which == TRawOutputProfile::AdobeRGB   ? CreateAdobeRGBProfile()
                        : which == TRawOutputProfile::ProPhoto ? CreateProPhotoProfile()
                                                               : cmsCreate_sRGBProfile();
  if (profile) {
    SaveProfileToBlob(profile, blob);
    cmsCloseProfile(profile);
  }
  return blob;
}

std::string ProfileDisplayName(TRawOutputProfile which) {
  switch (which) {
    case TRawOutputProfile::AdobeRGB:
      return "AdobeRGB (1998)";
    case TRawOutputProfile::ProPhoto:
      return "ProPhoto RGB";
    case TRawOutputProfile::SRGB:
      break;
  }
  return "sRGB";
}

// A small bitmap whose pixels are of no interest: it exists to carry the metadata tags after the
// decoded picture is gone, and FileInformationText reads them from it. The custom deleter is
// needed because FreeImage memory must not go through delete. The result is null when the
// allocation fails.
std::shared_ptr<FIBITMAP> NewMetadataHolder() {
  FIBITMAP* holder = FreeImage_Allocate(10, 10, 24);
  if (!holder) return nullptr;
  return std::shared_ptr<FIBITMAP>(holder, [](FIBITMAP* b) { UnloadBitmap(b); });
}

// A decoded work image waiting to replace the current one.
struct TDecodedPicture {
  // Owns the pixels until TakePicture hands them to the document, so a load that fails earlier
  // frees them by itself.
  TImage64Holder Image;
  TICCProfileBlob Profile;
  // Stays empty unless EncodeLinearSource chooses a profile; for an ordinary bitmap the document
  // therefore gets an empty profile name.
  std::string ProfileName;
  std::shared_ptr<FIBITMAP> Metadata;
  // The scale changes on the way: 16-bit linear as the raw decoder gives it, then LogC bytes from
  // 0 to 255 after EncodeLogMaximum. Bitmap files keep the initial 65535.
  std::array<uint16_t, 3> LogMaximum{65535, 65535, 65535};
  bool Raw = false;
  bool LinearEncoded = false;  // LogC-encoded from a linear source
  // Empty means that there is no LogC file to work under, and TakePicture then keeps the source as
  // the work file.
  std::string LogCName;
  TRawColourResult RawColour;
};

// A clipboard image as a 16-bit image with alpha 65535.
bool ImageFromQImage(const QImage& source, TImage64& image) {
  if (source.isNull() || source.width() < 1 || source.height() < 1) return false;
  // RGBA64 stores four 16-bit values per pixel in the order red, green, blue, alpha, which is what
  // the indexing by 4 * x below relies on. The clipboard's own alpha is dropped.
  const QImage rgba = source.convertToFormat(QImage::Format_RGBA64);
  if (!TImage64::Alloc(image, rgba.width(), rgba.height())) return false;
  for (int y = 0; y < rgba.height(); ++y) {
    const auto* line = reinterpret_cast<const uint16_t*>(rgba.constScanLine(y));
    // The row offset is computed in 64 bits so that a large image cannot overflow int. The source
    // goes through constScanLine instead, because QImage may pad its lines.
    TRGBAPixel64* row = image.Data + static_cast<int64_t>(y) * image.Width;
    for (int x = 0; x < rgba.width(); ++x) row[x] = {line[4 * x], line[4 * x + 1], line[4 * x + 2], 65535};
  }
  return true;
}

}  // namespace

// ---- the dispatcher ----

void TVantorelMainForm::OpenFileByType(const std::string& fileNameIn, bool warnExistingLogC, bool resolveLast,
                                       TLutPresetChoice lutPreset) {
  // Matched on the whole file name without regard to case, and dropped without a message before
  // anything is logged.
  const std::string namePart = UpperAscii(fs::path(fileNameIn).filename().string());
  if (namePart == "DEBUG" || namePart == "DEBUG.TXT") return;
  DebugLog("Load file " + fileNameIn);
  std::string fileName = TrimRight(fileNameIn);
  // "*LAST*.CUBE" becomes the newest entry of the LUT list, and the swatch and preset names work
  // alike. With any other extension no list is chosen and the name goes on unchanged; LoadPicture
  // then resolves "*LAST*" itself from the recent images.
  if (resolveLast) {
    const std::string part = UpperAscii(fs::path(fileName).filename().string());
    TRecentFiles* list = nullptr;
    if (part == "*LAST*.ACO") list = RecentLists[RecentColorSwatches].get();
    if (part == "*LAST*.LUX" || part == "*LAST*.VRP") list = RecentLists[RecentPresets].get();
    if (part == "*LAST*.CUBE") list = RecentLists[RecentLuts].get();
    if (list) {
      if (list->Count() == 0) {
        PlainMessageBox(Tr("There is no recent file to open for ") + fs::path(fileName).filename().string());
        return;
      }
      fileName = list->Files.Get(0);
    }
  }
  const fs::path path(fileName);
  const std::string ext = UpperExtension(fileName);
  if (ext == ".XMP") return;
  if (ext == ".3DL" || ext == ".CUBE" || ext == ".CMS") {
    // A true result ends the dispatch here. On false the same file goes on to the next test, which
    // lists these three extensions again and hands it to LoadExternalLUT.
    if (PresetFiles->Load3DL(path.string(), lutPreset == TLutPresetChoice::Ask)) return;
  }
  if (ext == ".3DL" || ext == ".CUBE" || ext == ".ICC" || ext == ".ICM" || ext == ".DCP" || ext == ".XML" ||
      ext == ".CMS") {
    LoadExternalLUT(fs::path(path).string());
  } else if (ext == ".CIE" || ext == ".TXT") {
    // The lock covers just the change of tool and is released before the file is loaded, so the
    // load itself runs without it.
    ++Doc.UpdateLockCount;
    SetToolIndex(7);
    --Doc.UpdateLockCount;
    LoadTessellonFile(path);
  } else if (ext == ".LUB") {
    OpenBatchFile(path);
  } else if (ext == ".CHA") {
    ChannelsPage->LoadChannelMixerPreset(path);
  } else if (ext == ".ACO") {
    LoadColorSwatches(path);
  } else if (ext == ".LUX") {
    PresetFiles->LoadPresetXML(path.string());
  } else if (ext == ".VRP") {
    PresetFiles->LoadPreset(path.string());
  } else if (ext == ".LRTEMPLATE" || ext == ".RTC" || ext == ".JSON" || ext == ".ACV" || ext == ".COPRESET") {
    // The kind is the capital extension without its dot, for example "ACV" for "curve.acv".
    const std::string kind = ext.substr(1);
    // A file the curves page could not read leaves no undo step behind.
    if (!CurveFiles->LoadCurveFileByKind(path, kind)) return;
    Doc.UpdateImage(true, false);
    if (ext == ".LRTEMPLATE")
      Doc.AddUndoStep(Replace(Tr("Load curves from %s"), "%s", path.filename().string()), false);
    else if (ext == ".COPRESET")
      Doc.AddUndoStep(Tr("Load Capture One Curves"), false);
    else
      Doc.AddUndoStep(Tr("Load curves"), false);
  } else {
    // Whatever no branch above claimed is tried as a picture, unknown extensions included;
    // LoadPicture tells the user when it cannot be read.
    LoadPicture(fileName, false, true, warnExistingLogC);
  }
}

// ---- the work image ----

namespace {

// One load of the work image: what the caller asked for and what has been
// decoded so far.
struct TPictureLoad {
  // A reference, so the record must not outlive the LoadPicture call that builds it.
  TVantorelMainForm& Form;
  std::string FileName;
  bool Silent = false;
  bool WarnExistingLogC = false;
  std::string Ext;
  // The colour choice is read from the preferences once per load. Decoding, the profile and the
  // camera matrix all use this copy, so they cannot disagree within one load.
  int RawItem = 0;
  TDecodedPicture Picture;
};

// "*LAST*" stands for the newest recent image; a missing file is reported
// with the bridge's own text when it is the bridge's image.
bool ResolvePictureName(TPictureLoad& load) {
  // The stem is compared, so "*LAST*" works with any extension or none. The resolved name replaces
  // FileName in the record, and later steps derive the extension, the raw test and the recent
  // entry from it. A recent image that has since been deleted ends in the same "not found" message
  // as any other missing file.
  if (UpperAscii(fs::path(load.FileName).stem().string()) == "*LAST*") {
    TRecentFiles* images = load.Form.RecentLists[TVantorelMainForm::RecentImages].get();
    if (!images || images->Count() == 0) {
      PlainMessageBox(Tr("There is no recent image to open."));
      return false;
    }
    load.FileName = images->Files.Get(0);
  }
  if (FileExists(load.FileName)) return true;
  if (UpperAscii(load.FileName) == UpperAscii("/private/tmp/VantorelImage.tif"))
    PlainMessageBox(Tr("Failed to import image from Photoshop. Please check that correct Photoshop version is "
                       "configured in preferences and Photoshop has a document open."));
  else
    PlainMessageBox(Tr("File ") + load.FileName + Tr(" not found"));
  return false;
}

bool DecodeRawPicture(TPictureLoad& load) {
  TDecodedPicture& picture = load.Picture;
  TRawDecodeSettings settings = load.Form.Services().RawDecodePreferences();
  // The output colour comes from the radio group item and overrides whatever the general raw
  // settings hold. EncodeLinearSource picks the profile from the same item, so the pixels and
  // their profile belong together.
  settings.OutputColor = RawColourChoice(load.RawItem).OutputColor;
  picture.Metadata = NewMetadataHolder();
  // A decoder that reports success but delivers no pixels is treated as a failure, since the later
  // steps expect an image.
  if (!LoadImage64FromRawFile(picture.Image.I, load.FileName, settings, picture.Metadata.get(), picture.RawColour) ||
      TImage64::IsEmpty(picture.Image.I)) {
    PlainMessageBox(Tr("No image loaded from ") + load.FileName);
    return false;
  }
  picture.LogMaximum = picture.RawColour.ClipColor;
  return true;
}

bool DecodeBitmapPicture(TPictureLoad& load) {
  TDecodedPicture& picture = load.Picture;
  std::string problem;
  FIBITMAP* bitmap = LoadUprightBitmapFromFile(load.FileName, &problem);
  // Taking ownership at once means every return below, and an exception as well, unloads the
  // bitmap. The check inside is needed because a shared_ptr built with a deleter calls it even for
  // a null pointer.
  const std::shared_ptr<FIBITMAP> decoded(bitmap, [](FIBITMAP* b) {
    if (b) UnloadBitmap(b);
  });
  // A bitmap just one pixel wide or high is refused as well. Any detail from the loader follows on
  // a line of its own.
  if (!bitmap || FreeImage_GetWidth(bitmap) <= 1 || FreeImage_GetHeight(bitmap) <= 1) {
    PlainMessageBox(Replace(Tr("No image loaded from %s. Please check that your image is in RGB color space. "
                               "CMYK and LAB modes are not supported"),
                            "%s", load.FileName) +
                    (problem.empty() ? "" : "\n" + problem));
    return false;
  }
  picture.Metadata = NewMetadataHolder();
  // Tags and profile are copied while the bitmap is still whole; the conversion below gives it
  // back as it goes, so they cannot be fetched afterwards.
  if (picture.Metadata) FreeImage_CloneMetadata(picture.Metadata.get(), bitmap);
  picture.Profile = GetBitmapProfile(bitmap);
  // EncodeLinearSource reads the same preference to choose between sRGB and LogC. The two tests
  // belong together: an image scaled for one path must not be encoded by the other.
  const float floatScale = VantorelPreferences().Checked("OpenEXRinSRGBCheckBox") ? 1.0f : 1.0f / 16.0f;
  // The decoded bitmap is given back as it is converted: the photo is
  // never held twice.
  if (!FreeBitmapToImage64(bitmap, picture.Image.I, false, floatScale, TBitmapPixels::GiveBack) ||
      TImage64::IsEmpty(picture.Image.I)) {
    ErrorMessageBox(Tr("Can't load file ") + load.FileName);
    return false;
  }
  return true;
}

// The raw decoder's clip colour in LogC bytes, raised to the darkest-filtered
// average of the picture so that the maximum is never below what it shows.
void EncodeLogMaximum(TDecodedPicture& picture) {
  // Each value is brought to 0..1, multiplied by 8, encoded and scaled to a byte, so 32768 enters
  // LinearToLogC as about 4.0. The factor must equal the one given to Image64ConvertLinearToLogC,
  // or the maximum would lie on another scale than the pixels.
  for (uint16_t& v : picture.LogMaximum) v = RoundHalfEven<uint16_t>(255.0 * LinearToLogC(8.0f * v / 65535.0f));
  TImage32Holder small;
  // The picture is already LogC here, so its 8-bit copy can be compared directly with the values
  // above. If the copy cannot be made, those values stand as they are.
  TImage64::CopyToImage32(picture.Image.I, small.I);
  if (!small.I.Data) return;
  FilterMin(small.I);
  uint32_t darkest = 0, brightest = 0;
  const uint32_t average = CalcAverageColor(small.I, darkest, brightest, true);
  // The average is packed with channel c in bits 8c and up. An average of 0xC8B4A0 gives 160, 180
  // and 200 for c = 0, 1 and 2; a maximum of 150 in channel 0 rises to 160, while one of 170
  // stays.
  for (int c = 0; c < 3; ++c)
    picture.LogMaximum[c] = std::max<uint16_t>(picture.LogMaximum[c], (average >> (8 * c)) & 0xFF);
}

// The LogC copy beside the source is written once; an existing one is never
// overwritten.
void WriteLogCStandIn(TPictureLoad& load) {
  TDecodedPicture& picture = load.Picture;
  picture.LogCName = LogCFileName(load.FileName);
  // The name is kept even when the file is already there, so the document still works under it
  // while its pixels come from the fresh decode. The user hears of it only if the caller asked for
  // the warning.
  if (FileExists(picture.LogCName)) {
    if (load.WarnExistingLogC)
      PlainMessageBox(Replace(
          Tr("Warning: %s already exists. Your RAW image will be loaded, but tiff will not be saved. If you want "
             "to resave this RAW with different conversion options (color profile, highlights, demosaic), "
             "please delete existing TIFF file first."),
          "%s", picture.LogCName));
  } else if (!SaveImage64ToFile(picture.Image.I, picture.LogCName, picture.Profile)) {
    // Without its file the stand-in cannot stand in: the source stays
    // the work file.
    picture.LogCName.clear();
  }
}

// A raw or OpenEXR source is linear: it is encoded in LogC (or sRGB when
// the preferences ask so for OpenEXR) and given its profile.
void EncodeLinearSource(TPictureLoad& load) {
  TDecodedPicture& picture = load.Picture;
  // This path leaves LinearEncoded false and writes no file: the .exr remains the work file, keeps
  // the profile read from it, and MatchLogDecoding treats it like any other photo.
  if (load.Ext == ".EXR" && VantorelPreferences().Checked("OpenEXRinSRGBCheckBox")) {
    Image64ConvertLinearToSRGB(picture.Image.I);
    return;
  }
  // Other bitmaps pass unchanged, with the profile that came in the file.
  if (!picture.Raw && load.Ext != ".EXR") return;
  // The pixels are encoded before the maximum, because EncodeLogMaximum measures the encoded
  // picture.
  Image64ConvertLinearToLogC(picture.Image.I, 8.0f);
  picture.LinearEncoded = true;
  // A clip colour whose first channel is zero is left alone, and the picture's average is not
  // consulted either.
  if (picture.Raw && picture.LogMaximum[0] != 0) EncodeLogMaximum(picture);
  // An OpenEXR file has no decoder output: the choice alone decides.
  const int rawItem = load.RawItem;
  const TRawOutputProfile profile = picture.Raw ? RawColourChoice(rawItem).Profile
                                    : rawItem == 3 ? TRawOutputProfile::SRGB
                                    : rawItem == 4 ? TRawOutputProfile::AdobeRGB
                                                   : TRawOutputProfile::ProPhoto;
  // Set before the file is written, since WriteLogCStandIn embeds this profile in the TIFF.
  picture.Profile = ProfileBlob(profile);
  picture.ProfileName = ProfileDisplayName(profile);
  WriteLogCStandIn(load);
}

// Decode and convert aside; the document is touched only once all of it
// worked.
bool DecodePicture(TPictureLoad& load) {
  // The decoders show their own message before returning false. An exception, such as a failed
  // allocation for a large picture, ends up here instead and is reported with the memory in use,
  // divided by 1048576 to give megabytes.
  try {
    if (!(load.Picture.Raw ? DecodeRawPicture(load) : DecodeBitmapPicture(load))) return false;
    EncodeLinearSource(load);
  } catch (const std::exception& e) {
    DebugLog(std::string("LoadPicture: ") + e.what());
    if (!load.Silent)
      PlainMessageBox(Tr("Can't load image: ") + load.FileName + "\n" + Tr("Memory usage: ") +
                      std::to_string(GetProcessMemoryUsage() / 1048576) + " Mb ");
    return false;
  }
  return true;
}

// The document takes the decoded picture, its profile, metadata and names.
void TakePicture(TPictureLoad& load) {
  TVantorelMainForm& form = load.Form;
  TVantorelDocument& doc = form.Doc;
  TDecodedPicture& picture = load.Picture;
  // The old pixels are freed before the field is overwritten. The struct copy then passes the
  // buffer to the document, and clearing picture.Image.I is essential: otherwise its holder would
  // free the same buffer at the end of the load. LoadPicture has blocked the renderer by now.
  TImageVBPP::Dispose(&doc.SourceImage);
  doc.SourceImage.Image64 = picture.Image.I;
  picture.Image.I = TImage64{};
  doc.SourceImageSize[0] = doc.SourceImage.GetWidth();
  doc.SourceImageSize[1] = doc.SourceImage.GetHeight();
  CopyICCBlob(picture.Profile, doc.SourceProfile);
  doc.SourceProfileName = picture.ProfileName;
  form.MetadataBitmap = picture.Metadata;
  form.WorkMetadataFileName = load.FileName;
  form.LogMaximumColor = picture.LogMaximum;
  // After loading "shot.CR2" the work file is "shot_LogC.tif" and the source file "shot.CR2". For
  // any other picture SourceFileName is empty, and that emptiness is how the next/previous command
  // recognises the ordinary case.
  if (picture.LinearEncoded && !picture.LogCName.empty()) {
    form.WorkFileName = picture.LogCName;
    form.SourceFileName = load.FileName;
  } else {
    form.WorkFileName = load.FileName;
    form.SourceFileName.clear();
  }
  // The next file dialog opens beside the image.
  SetFallbackDialogFolder(fs::path(load.FileName).parent_path().string());
  // Called after SourceProfile has been replaced, so that the input profile is loaded for the new
  // picture and not for the previous one.
  form.Services().LoadInputProfile();
}

// White balance and colour matrix of the camera, as the preferences ask.
void ApplyRawSettings(TPictureLoad& load) {
  if (!load.Picture.Raw) return;
  const TPreferencesModel& prefs = VantorelPreferences();
  const TRawColourResult& raw = load.Picture.RawColour;
  TVantorelMainForm& form = load.Form;
  ++form.Doc.UpdateLockCount;
  if (prefs.Checked("LoadWhiteBalanceFromRawCheckBox")) form.SetWhiteBalanceFromRaw(raw.Red, raw.Green, raw.Blue);
  // The matrix is applied only when the file was decoded in the camera's own colours; with any
  // other output choice this step is skipped whatever the preference says.
  if (prefs.Checked("LoadColorMatrixFromRawCheckBox") && RawColourChoice(load.RawItem).OutputColor == RawOutputCamera)
    form.SetColorMatrixFromRaw(raw.Matrix, load.RawItem);
  --form.Doc.UpdateLockCount;
}

// One step for the whole load: the selector that follows the parameter
// records nothing of its own meanwhile.
void SetInputLog(TVantorelDocument& doc, TControlledParameterInteger& inputLog, int32_t value) {
  ++doc.UpdateLockCount;
  {
    // The pause lasts for the inner block, so the new value and the invalidation of the stages
    // reach the calculator together. It resumes before the update lock is released.
    const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
    inputLog.SetValue(value);
    doc.InvalidateLutStages(0);
  }
  --doc.UpdateLockCount;
}

// A LogC-encoded source turns LOG decoding on; any other photo while it is
// on is asked about.
void MatchLogDecoding(TPictureLoad& load) {
  TVantorelMainForm& form = load.Form;
  TVantorelDocument& doc = form.Doc;
  TControlledParameterInteger* inputLog = doc.Preset && doc.Preset->LogDecoder ? doc.Preset->LogDecoder->InputLog
                                                                                : nullptr;
  // The undo step is recorded even when the preset has no LOG decoder, because ApplyRawSettings
  // may already have changed the white balance and the matrix.
  if (load.Picture.LinearEncoded) {
    if (inputLog) SetInputLog(doc, *inputLog, 1);
    form.Doc.AddUndoStep(Tr("Set settings from RAW file"), false);
    return;
  }
  // The question is skipped when there is nothing to turn off or the user has silenced it; LOG
  // decoding then stays as it is.
  if (load.Picture.Raw || !inputLog || inputLog->Value == 0 ||
      !VantorelPreferences().Checked("WarnAboutLogLoadingCheckBox"))
    return;
  bool yes = false;
  const bool ticked = MessageDlgWithSuppress(
      Tr("You have LOG decoding enabled and you're loading a non-RAW image. If your image is not LOG-encoded, LOG "
         "decoding will overcontrast it. Do you want to turn off LOG decoding?"),
      mtConfirmation, yes);
  // The tick box means "do not ask again", the preference means "do ask", hence the negation. It
  // is stored whichever answer was given.
  VantorelPreferences().SetChecked("WarnAboutLogLoadingCheckBox", !ticked);
  if (yes) SetInputLog(doc, *inputLog, 0);
}

// The document counts as unchanged, the source is reprocessed and every
// view of it follows.
void FinishPictureLoad(TPictureLoad& load, bool rendererWasBlocked) {
  TVantorelMainForm& form = load.Form;
  TVantorelDocument& doc = form.Doc;
  doc.DocumentUnchanged = true;
  form.UpdateCaption();
  ++doc.UpdateLockCount;
  // A failure here is reported but not rolled back: the document already owns the new picture, so
  // the remaining steps still run and the renderer still comes back.
  try {
    form.Services().ReprocessSourceImage();
  } catch (...) {
    if (!load.Silent) PlainMessageBox(Tr("Can't open image: ") + load.FileName);
  }
  --doc.UpdateLockCount;
  // The name added is the file the user opened, not its LogC copy, so reopening from the list
  // decodes the raw file again. The menu is refilled afterwards to show it.
  if (TRecentFiles* images = form.RecentLists[TVantorelMainForm::RecentImages].get()) images->Add(load.FileName);
  form.FillRecentImagesMenu();
  form.Services().SourceImageChanged();
  if (doc.DistributionCalculator) doc.DistributionCalculator->InvalidateAll();
  form.PageControl1Change();
  form.SetToolIndex(0);
  // The renderer returns after the picture, its profile and the invalidated distributions are in
  // place, so it never starts on a half-replaced document. It is also created when there was none
  // before.
  if (rendererWasBlocked || !doc.LutRenderer) doc.RendererCreate();
  doc.UpdateImage(true, false);
}

}  // namespace

// Everything that can refuse the file runs first. The renderer is blocked only after decoding has
// succeeded, so a false result leaves the document and the running renderer as they were. From
// TakePicture on the load is carried through to the end.
bool TVantorelMainForm::LoadPicture(const std::string& fileName, bool silent, bool refit, bool warnExistingLogC) {
  (void)refit;  // the view recomputes its anchors when the source image changes
  TPictureLoad load{*this, fileName, silent, warnExistingLogC, {}, 0, {}};
  if (!ResolvePictureName(load)) return false;
  // Extension and raw test must wait until the name is resolved: "*LAST*" says nothing about the
  // type of the file behind it.
  load.Ext = UpperExtension(load.FileName);
  load.RawItem = VantorelPreferences().ItemIndex("LibRawColorRadioGroup");
  load.Picture.Raw = IsRawFileName(load.FileName);
  if (!DecodePicture(load)) return false;
  const bool blocked = Doc.RendererBlock();
  TakePicture(load);
  ApplyRawSettings(load);
  MatchLogDecoding(load);
  FinishPictureLoad(load, blocked);
  return true;
}

// ---- the reference image ----

bool TVantorelMainForm::LoadReferencePicture(const std::string& fileName) {
  if (!FileExists(fileName)) return false;
  try {
    TImage64Holder loaded;
    TICCProfileBlob profile;
    CopyICCBlob(Doc.SourceProfile, profile);
    // With neither a work image nor a profile in the document there is nothing to convert to, so
    // the reference's own profile may become the document's. It is noted now because the loader
    // may fill in the local copy.
    const bool adoptProfile = Doc.SourceImage.IsEmpty() && !Doc.SourceProfile.HasData();
    if (!LoadImage64FromFileConvertToProfile(loaded.I, fileName, profile, 1.0f) || TImage64::IsEmpty(loaded.I))
      return false;
    SetReferenceImage(std::move(loaded));
    ReferenceFileName = fileName;
    if (adoptProfile && profile.HasData()) {
      CopyICCBlob(profile, Doc.SourceProfile);
      Services().LoadInputProfile();
    }
    // Taken after a possible adoption, so in both cases the reference carries the profile its
    // pixels were converted to.
    CopyICCBlob(Doc.SourceProfile, ReferenceProfile);
    ReferenceMetadataFileName = WorkMetadataFileName;
    RepaintImageView();
    CalcAnalyzer(false);
    UpdateAnalyzerWindow();
    UpdatePicker();
    return true;
  } catch (...) {
    PlainMessageBox("Exception in LoadReferencePicture");
    return false;
  }
}

// ---- drops ----

void TVantorelMainForm::OpenDroppedFiles(const TFileNameList& files) {
  // The images are counted in a pass of their own because the first one can only be placed once it
  // is known whether there are exactly two.
  int images = 0;
  for (int i = 0; i < files.Count(); ++i)
    if (IsImageFileExt(files.GetName(i)) || IsRawFileName(files.GetName(i))) ++images;
  // With two images the first must become the work image; were the reference still showing, the
  // test in the loop would send both to the reference.
  if (images == 2 && !CompareMode) ShowReference = false;
  int imageIndex = 0;
  for (int i = 0; i < files.Count(); ++i) {
    const std::string& name = files.GetName(i);
    std::error_code ec;
    if (!name.empty() && (name.back() == '/' || name.back() == '\\' || fs::is_directory(fs::path(name), ec))) {
      OpenLookManagerFolder(fs::path(name));
      continue;
    }
    const bool image = IsImageFileExt(name) || IsRawFileName(name);
    if (!image) {
      OpenFileByType(name, true, true);
      continue;
    }
    ++imageIndex;
    // Dropping a.jpg, look.cube and b.jpg opens a.jpg as the work image, then the LUT, then b.jpg
    // as the reference, since imageIndex counts pictures only. Three pictures with no reference
    // showing are all opened as the work image in turn, so the last one that loads remains.
    if ((ShowReference && !CompareMode) || (images == 2 && imageIndex == 2))
      LoadReferencePicture(name);
    else
      OpenFileByType(name, true, true);
  }
}

void TVantorelMainForm::FormDropFiles(const std::vector<std::string>& names) {
  // Drops are ignored while a modal dialog is open, so the document cannot change underneath it.
  if (QApplication::activeModalWidget()) return;
  TFileNameList files;
  for (const std::string& n : names) files.Add(n);
  OpenDroppedFiles(files);
}

void TVantorelMainForm::CreateFileDropTargets() {
  // Controls and handlers are matched by position, so the two tables must keep the same order and
  // be at least as long as FileDrops.
  QWidget* controls[4] = {ImagePanel, CurvesTabSheet, ExtLutPanel, EditorTools.BeforeImage};
  const std::array<std::function<void(TFileDrop*)>, 4> handlers = {
      [this](TFileDrop* s) { FileDrop1Drop(s); }, [this](TFileDrop* s) { FileDrop2Drop(s); },
      [this](TFileDrop* s) { FileDrop3Drop(s); }, [this](TFileDrop* s) { FileDropReferenceDrop(s); }};
  for (size_t i = 0; i < FileDrops.size(); ++i) {
    // The function may run again: an existing target is disabled and detached from its control
    // before it is deleted. The new ones have the window as parent, so Qt destroys them with it.
    if (FileDrops[i]) {
      FileDrops[i]->SetEnableDrop(false);
      FileDrops[i]->SetDropControl(nullptr);
      delete FileDrops[i];
      FileDrops[i] = nullptr;
    }
    FileDrops[i] = new TFileDrop(this);
    FileDrops[i]->setObjectName(QString("FileDrop%1").arg(i + 1));
    FileDrops[i]->OnDrop = handlers[i];
    FileDrops[i]->SetDropControl(controls[i]);
    // A control that does not exist leaves its target disabled instead of failing.
    FileDrops[i]->SetEnableDrop(controls[i] != nullptr);
  }
}

void TVantorelMainForm::FileDrop1Drop(TFileDrop* sender) {
  if (sender) OpenDroppedFiles(sender->WideFileNames());
}

void TVantorelMainForm::FileDrop2Drop(TFileDrop* sender) {
  if (!sender) return;
  std::vector<std::string> names;
  for (int i = 0; i < sender->WideFileNames().Count(); ++i) names.push_back(sender->WideFileNames().GetName(i));
  CurveFiles->CurvesFileDrop(names);
}

void TVantorelMainForm::FileDrop3Drop(TFileDrop* sender) {
  // Only the first file counts, and it goes straight to the LUT loader without the dispatch by
  // extension.
  if (!sender || sender->FirstFileName().empty()) return;
  const fs::path name(sender->FirstFileName());
  LoadExternalLUT(fs::path(name).string());
}

void TVantorelMainForm::FileDropReferenceDrop(TFileDrop* sender) {
  if (!sender) return;
  // While no reference is showing, this target behaves like the main image panel and accepts every
  // kind of file. Otherwise the first file replaces the reference.
  if (!ShowReference) {
    FileDrop1Drop(sender);
    return;
  }
  if (!sender->FirstFileName().empty()) LoadReferencePicture(sender->FirstFileName());
  RepaintImageView();
  DrawSignalPath();
  Doc.UpdateImage(true, false);
}

// ---- recent lists ----

void TVantorelMainForm::ConnectRecentLists() {
  using Callback = void (TVantorelMainForm::*)(TRecentFiles*, const std::string&);
  // Entry i serves RecentLists[i], so the order here must follow the list indices. A list added
  // elsewhere needs its callback at the matching place.
  const Callback callbacks[RecentListCount] = {
      &TVantorelMainForm::OpenRecentImage,   &TVantorelMainForm::OpenRecentPreset,
      &TVantorelMainForm::OpenRecentSwatches, &TVantorelMainForm::OpenRecentLut,
      &TVantorelMainForm::OpenRecentChannelMixerPreset, &TVantorelMainForm::OpenRecentProofingProfile};
  for (size_t i = 0; i < RecentLists.size(); ++i)
    if (RecentLists[i]) {
      // Copied into a local and captured by value, because the table is gone when the user picks
      // an entry.
      const Callback callback = callbacks[i];
      RecentLists[i]->OnSelect = [this, callback](TRecentFiles* sender, const std::string& name) {
        (this->*callback)(sender, name);
      };
    }
}

void TVantorelMainForm::OpenRecentImage(TRecentFiles*, const std::string& fileName) {
  LoadPicture(fileName, false, true, true);
}

void TVantorelMainForm::OpenRecentPreset(TRecentFiles*, const std::string& fileName) {
  const std::string ext = UpperExtension(fileName);
  if (IsLutDialogExtension(ext))
    PresetFiles->LoadPresetFromLutFile(fileName, true);
  else if (ext == ".LUX")
    PresetFiles->LoadPresetXML(fileName);
  else
    PresetFiles->LoadPreset(fileName);
}

void TVantorelMainForm::OpenRecentSwatches(TRecentFiles*, const std::string& fileName) {
  LoadColorSwatches(fileName);
}

void TVantorelMainForm::OpenRecentLut(TRecentFiles*, const std::string& fileName) {
  LoadExternalLUT(fs::path(fileName).string());
}

void TVantorelMainForm::OpenRecentChannelMixerPreset(TRecentFiles*, const std::string& fileName) {
  if (!ChannelsPage->LoadChannelMixerPreset(fileName))
    PlainMessageBox(Tr("Failed to load channel mixer preset from ") + fileName);
}

void TVantorelMainForm::OpenRecentProofingProfile(TRecentFiles*, const std::string& fileName) {
  if (!::LoadProofingProfile(*this, fileName))
    PlainMessageBox(Tr("Failed to load proofing profile from ") + fileName);
}

// ---- File and Image menu commands ----

void TVantorelMainForm::ShowReference1Click() {
  // Callers change ShowReference first; this only makes the view and the current page follow the
  // new state.
  RepaintImageView();
  PageControl1Change();
}

void TVantorelMainForm::LoadImageButtonClick() {
  try {
    const std::string masks =
        "*.jpg;*.jpeg;*.tif;*.tiff;*.png;*.bmp;*.exr;*.3fr;*.ari;*.arw;*.crw;*.cr2;*.dcr;*.dng;*.eip;*.fff;*.iiq;"
        "*.mef;*.mos;*.mrw;*.mxf;*.nef;*.orf;*.pef;*.r3d;*.raf;*.rw2;*.srw;*.x3f";
    // The filter alternates descriptions and masks separated by "|", here three pairs, the last of
    // which shows every file.
    const std::string filter = "All images (" + masks + ")|" + masks + "|RAW files (" + std::string(RawFileMasks) +
                               ")|" + RawFileMasks + "|*.*|*.*";
    const std::string folder = WorkFileName.empty() ? LastImageFolder : fs::path(WorkFileName).parent_path().string();
    const std::string chosen = NewOpenFileDialog(this, filter, folder);
    if (chosen.empty()) return;
    LoadPicture(chosen, false, true, true);
    LastImageFolder = fs::path(chosen).parent_path().string();
    // The new picture is the work image, so a reference covering it is switched off; compare mode
    // can stay as it is.
    if (ShowReference && !CompareMode) {
      ShowReference = false;
      ShowReference1Click();
    }
  } catch (...) {
    PlainMessageBox("Exception in LoadImageButtonClick");
  }
}

void TVantorelMainForm::MenuFileLoadNextFileClick(bool next) {
  // While a "_LogC.tif" stands in, the step runs among the sources.
  const bool fromSource = !SourceFileName.empty();
  const std::string from = fromSource ? SourceFileName : WorkFileName;
  if (!FileExists(from)) return;
  // Starting from a source, raw and OpenEXR files join the ordinary masks, so the step can go from
  // one raw file to the next.
  const std::string masks = fromSource ? std::string(NextImageMasks) + ";" + RawFileMasks + ";*.exr" : NextImageMasks;
  std::string found;
  std::string current = from;
  for (;;) {
    found.clear();
    if (next)
      GetNextFileInFolder(current, masks, found);
    else
      GetPrevFileInFolder(current, masks, found);
    // Stand-ins are not sources: the step passes over them.
    const std::string upper = UpperAscii(found);
    // "_LOGC.TIF" has 9 characters and something must precede it. If the search from shot1.CR2
    // meets shot1_LogC.tif, it continues from there and may reach shot2.CR2. An empty result fails
    // the size test and ends the loop.
    if (fromSource && upper.size() > 9 && upper.compare(upper.size() - 9, 9, "_LOGC.TIF") == 0) {
      current = found;
      continue;
    }
    break;
  }
  // A search that comes back to the open file, under either of its names, counts as finding
  // nothing, so the same picture is not loaded twice.
  if (!found.empty() && UpperAscii(found) != UpperAscii(WorkFileName) && UpperAscii(found) != UpperAscii(SourceFileName)) {
    LoadPicture(found, false, true, true);
    return;
  }
  const std::string text =
      next ? Tr("No next image found in the folder") : Tr("No previous image found in the folder");
  ShowNotification(text);
}

void TVantorelMainForm::MenuLoadreferenceimageClick() {
  try {
    const std::string filter =
        "*.jpg;*.jpeg;*.tif;*.tiff;*.png;*.bmp;*.exr|*.jpg;*.jpeg;*.tif;*.tiff;*.png;*.bmp;*.exr|*.*|*.*";
    const std::string chosen = NewOpenFileDialog(this, filter, fs::path(ReferenceFileName).parent_path().string());
    if (chosen.empty()) return;
    // The reference view is switched on only after a successful load; a failed one leaves the
    // display alone.
    if (LoadReferencePicture(chosen) && !ShowReference) {
      ShowReference = true;
      ShowReference1Click();
    }
  } catch (...) {
    PlainMessageBox("Vantorel Pro: Exception in MenuLoadReferenceImage");
  }
}

void TVantorelMainForm::MenuFileLoadNextReferenceFileClick(bool next) {
  if (!FileExists(ReferenceFileName)) return;
  std::string found;
  // Only the ordinary image masks apply here; raw files are not among the steps for the reference.
  if (next)
    GetNextFileInFolder(ReferenceFileName, NextImageMasks, found);
  else
    GetPrevFileInFolder(ReferenceFileName, NextImageMasks, found);
  if (!found.empty() && UpperAscii(found) != UpperAscii(ReferenceFileName)) {
    LoadReferencePicture(found);
    return;
  }
  const std::string text =
      next ? Tr("No next image found in the folder") : Tr("No previous image found in the folder");
  ShowNotification(text);
}

std::string TVantorelMainForm::FileInformationText() {
  std::string metadata;
  try {
    FIBITMAP* holder = MetadataBitmap.get();
    std::string mainTags, exifTags;
    // Without a holder both counts are 0 and the sections stay empty. An exception while reading
    // tags costs only the metadata part, and the size lines below still appear.
    const unsigned mainCount = holder ? FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, holder) : 0;
    const unsigned exifCount = holder ? FreeImage_GetMetadataCount(FIMD_EXIF_EXIF, holder) : 0;
    if (holder) {
      DumpImageMetadata(holder, FIMD_EXIF_MAIN, mainTags);
      DumpImageMetadata(holder, FIMD_EXIF_EXIF, exifTags);
    }
    metadata = "--- MAIN (" + std::to_string(mainCount) + ") ---\n" + mainTags + "\n--- EXIF (" +
               std::to_string(exifCount) + ") ---\n" + exifTags + "\n";
  } catch (...) {
    PlainMessageBox("Exception in getting metadata");
  }
  const TImage64& image = Doc.SourceImage.Image64;
  return Tr("Image Width: ") + std::to_string(image.Width) + "\n" + Tr("Image Height: ") +
         std::to_string(image.Height) + "\n" + Tr("Unique levels: ") +
         std::to_string(TImage64::IsEmpty(image) ? 0 : TImage64::CountUsedLevels(image)) + "\n" + metadata;
}

void TVantorelMainForm::FileInformation1Click() { PlainMessageBox(FileInformationText()); }

void TVantorelMainForm::PasteButtonClick() {
  // The renderer is stopped before the clipboard is examined, so each early exit below has to
  // create it again if it was running.
  const bool blocked = Doc.RendererBlock();
  const QMimeData* data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
  try {
    if (data && data->hasUrls()) {
      TFileNameList files;
      for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.Add(url.toLocalFile().toStdString());
      // Restored before the files are opened, because LoadPicture does its own blocking and must
      // find the renderer in its normal state. Files take precedence over image data when the
      // clipboard offers both.
      if (blocked) Doc.RendererCreate();
      OpenDroppedFiles(files);
      return;
    }
    TImage64Holder pasted;
    if (!data || !data->hasImage() || !ImageFromQImage(qvariant_cast<QImage>(data->imageData()), pasted.I)) {
      if (blocked) Doc.RendererCreate();
      PlainMessageBox(Tr("No image in clipboard"));
      return;
    }
    if (ShowReference && !CompareMode) ShowReference = false;
    // Not a path: FileExists fails on it, so the next/previous commands return at once for a
    // pasted picture.
    WorkFileName = " *** Image from clipboard ***";
    SourceFileName.clear();
    TImageVBPP::Dispose(&Doc.SourceImage);
    // Ownership moves as in TakePicture: the document takes the buffer and the holder is cleared
    // so that it does not free it.
    Doc.SourceImage.Image64 = pasted.I;
    pasted.I = TImage64{};
    Doc.SourceImageSize[0] = Doc.SourceImage.GetWidth();
    Doc.SourceImageSize[1] = Doc.SourceImage.GetHeight();
    Services().SourceImageChanged();
    if (Doc.DistributionCalculator) Doc.DistributionCalculator->InvalidateAll();
    PageControl1Change();
    // The pasted pixels are taken as sRGB, and the input profile is reloaded before the source is
    // reprocessed.
    Doc.SourceProfile = ProfileBlob(TRawOutputProfile::SRGB);
    Doc.SourceProfileName = "sRGB";
    Services().LoadInputProfile();
    ::ManageColorProfile(*this, 1 != 0, 0 != 0);
    Services().ReprocessSourceImage();
    Doc.UpdateImage(true, false);
    Doc.RendererCreate();
    Doc.ProcessImageStart();
  } catch (...) {
    PlainMessageBox("Vantorel Pro: Exception in PasteButtonClick");
    if (blocked) Doc.RendererCreate();
  }
}

void TVantorelMainForm::Pasteimageasreference1Click() {
  const QMimeData* data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
  try {
    if (data && data->hasUrls()) {
      if (data->urls().isEmpty()) {
        PlainMessageBox(Tr("Error: 0 files in clipboard"));
        return;
      }
      LoadReferencePicture(data->urls().first().toLocalFile().toStdString());
    } else {
      TImage64Holder pasted;
      if (!data || !data->hasImage() || !ImageFromQImage(qvariant_cast<QImage>(data->imageData()), pasted.I)) {
        PlainMessageBox(Tr("No image in clipboard"));
        return;
      }
      SetReferenceImage(std::move(pasted));
      CopyICCBlob(Doc.SourceProfile, ReferenceProfile);
    }
  } catch (...) {
    PlainMessageBox("Vantorel Pro: Exception in PasteImageAsReference 1");
    return;
  }
  if (!ShowReference) {
    ShowReference = true;
    ShowReference1Click();
  }
  RepaintImageView();
  PageControl1Change();
  Doc.UpdateImage(true, false);
}

// The paste goes to whichever image is on display; in compare mode that means the work image.
void TVantorelMainForm::PasteImageGlyphSwitchClick() {
  if (ShowReference && !CompareMode)
    Pasteimageasreference1Click();
  else
    PasteButtonClick();
}

void TVantorelMainForm::MenuImageSnapshotprocessedimageasreference1Click() {
  // The shared pointer keeps this LUT alive during the processing even if the document switches to
  // a newer one meanwhile.
  const std::shared_ptr<const T3DLut> lut = Doc.CurrentLut();
  if (!lut || TImage64::IsEmpty(Doc.SourceImage.Image64)) return;
  TImage64Holder processed(Doc.SourceImage.Image64.Width, Doc.SourceImage.Image64.Height);
  if (!processed.I.Data) return;
  lut->ProcessImage64(Doc.SourceImage.Image64, processed.I, false);
  SetReferenceImage(std::move(processed));
  ReferenceMetadataFileName = WorkMetadataFileName;
  CopyICCBlob(Doc.SourceProfile, ReferenceProfile);
  const fs::path work(WorkFileName);
  // "/a/shot.tif" gives "/a/shot(Processed).tif". Nothing is written under that name here; it only
  // labels the snapshot.
  ReferenceFileName = (work.parent_path() / work.stem()).string() + "(Processed)" + work.extension().string();
  RepaintImageView();
}

// Runs a change of the work pixels with the renderer blocked. The callback must return whether it
// changed anything: true makes the rest follow the new source image, false only refreshes the
// picture.
void TVantorelMainForm::EditWorkImage(const std::function<bool()>& edit) {
  const bool blocked = Doc.RendererBlock();
  const bool changed = edit();
  if (blocked || !Doc.LutRenderer) Doc.RendererCreate();
  if (changed)
    SourceImageChanged();
  else
    Doc.UpdateImage(true, false);
}

void TVantorelMainForm::Swapworkandreferenceimages1Click() {
  const bool blocked = Doc.RendererBlock();
  std::swap(WorkFileName, ReferenceFileName);
  // The incoming picture is no longer a LogC copy of the former source, so the link to that source
  // is cut.
  SourceFileName.clear();
  // Only the image structures change places; no pixels are copied, and each buffer passes to the
  // other owner.
  std::swap(Doc.SourceImage.Image64, ReferenceImage.I);
  Doc.SourceImageSize[0] = Doc.SourceImage.GetWidth();
  Doc.SourceImageSize[1] = Doc.SourceImage.GetHeight();
  CopyICCBlob(Doc.SourceProfile, ReferenceProfile);
  Services().SourceImageChanged();
  if (blocked || !Doc.LutRenderer) Doc.RendererCreate();
  RepaintImageView();
  UpdateCaption();
  Doc.UpdateImage(true, false);
  if (Doc.DistributionCalculator) Doc.DistributionCalculator->InvalidateAll();
  PageControl1Change();
}

namespace {

// Crops Image in place to Rect; false (image untouched) when nothing remains.
bool CropInPlace(TImage64& image, const TRect& rect) {
  if (TImage64::IsEmpty(image) || rect.Right <= rect.Left || rect.Bottom <= rect.Top) return false;
  TImage64Holder cropped;
  TImage64::Crop(image, cropped.I, rect);
  if (TImage64::IsEmpty(cropped.I)) return false;
  // After the swap the holder has the old pixels and frees them on return.
  std::swap(image, cropped.I);
  return true;
}

}  // namespace

void TVantorelMainForm::Splitimagetoimageandreference1Click(bool horizontally) {
  if (TImage64::IsEmpty(Doc.SourceImage.Image64)) return;
  EditWorkImage([&] {
    const int32_t w = Doc.SourceImage.Image64.Width, h = Doc.SourceImage.Image64.Height;
    TImage64Holder reference;
    // The halves share the middle without overlap. With a width of 101 the work image gets columns
    // 0 to 49 and the reference 50 to 100, so the odd column goes to the reference.
    const TRect referenceRect = horizontally ? MakeRect(w / 2, 0, w, h) : MakeRect(0, h / 2, w, h);
    const TRect workRect = horizontally ? MakeRect(0, 0, w / 2, h) : MakeRect(0, 0, w, h / 2);
    TImage64::Crop(Doc.SourceImage.Image64, reference.I, referenceRect);
    // The reference half is copied out before the work image is cropped, and the old reference is
    // replaced only when both worked. An image one pixel wide has an empty work half, so a
    // horizontal split changes nothing.
    if (TImage64::IsEmpty(reference.I) || !CropInPlace(Doc.SourceImage.Image64, workRect)) return false;
    ReferenceImage = std::move(reference);
    return true;
  });
  RepaintImageView();
}

void TVantorelMainForm::Cropcenterpartonimageandreference1Click() {
  EditWorkImage([&] {
    auto centre = [](TImage64& image) {
      const int32_t w = image.Width, h = image.Height;
      // A width of 4000 keeps columns 1000 to 2999, half of each side and a quarter of the area.
      // For an image one pixel wide the range is empty and CropInPlace leaves it untouched.
      CropInPlace(image, MakeRect(w / 4, h / 4, 3 * w / 4, 3 * h / 4));
    };
    if (!TImage64::IsEmpty(ReferenceImage.I)) centre(ReferenceImage.I);
    centre(Doc.SourceImage.Image64);
    return true;
  });
  RepaintImageView();
}

void TVantorelMainForm::Croptoalphachannelselection1Click() {
  const bool work = CompareMode || !ShowReference;
  TImage64& image = work ? Doc.SourceImage.Image64 : ReferenceImage.I;
  if (TImage64::IsEmpty(image)) return;
  TRect rect;
  TImage64::GetAlphaBounds(image, rect);
  // A negative left or top edge is how GetAlphaBounds reports that nothing is selected.
  if (rect.Left < 0 || rect.Top < 0) {
    PlainMessageBox(Tr("Please select rectangle with alpha selection tool first"));
    return;
  }
  // The bounds are inclusive, the crop's right and bottom edges exclusive.
  ++rect.Right;
  // Bounds of 10 to 19 cover ten pixels; raised to 20, the exclusive edge gives 20 - 10 = 10
  // again. Without this step the last row and column would be lost.
  ++rect.Bottom;
  if (work) {
    // The work image goes through EditWorkImage because the renderer uses it; the reference is
    // cropped directly and announced on its own.
    EditWorkImage([&] { return CropInPlace(image, rect); });
  } else if (CropInPlace(image, rect)) {
    ReferenceImageChanged();
  }
  RepaintImageView();
}

// ---- menu items ----

void TVantorelMainForm::CreateFileMenuItems() {
  if (!MenuFile) return;
  auto item = [this](QMenu* menu, const char* caption, QKeySequence keys, std::function<void()> run) {
    QAction* action = menu->addAction(QString::fromStdString(Tr(caption)));
    if (!keys.isEmpty()) action->setShortcut(keys);
    // The function is copied into the connection because the parameter is gone when the item is
    // clicked. With the window as context object, Qt drops the connection when the window is
    // destroyed.
    connect(action, &QAction::triggered, this, [run] { run(); });
    return action;
  };
  MenuFile->addSeparator();
  item(MenuFile, "Open image...", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { LoadImageButtonClick(); });
  FileMenuOpenrecent = MenuFile->addMenu(QString::fromStdString(Tr("Recent images")));
  FileMenuOpenrecent->setObjectName("FileMenuOpenrecent");
  // The view must exist before the list is filled, since FillRecentImagesMenu does nothing without
  // it.
  FileMenuOpenrecentView = std::make_shared<TQtMenuView>(FileMenuOpenrecent);
  FillRecentImagesMenu();
  item(MenuFile, "Load next image in folder", QKeySequence(Qt::ALT | Qt::Key_Right),
       [this] { MenuFileLoadNextFileClick(true); });
  item(MenuFile, "Load previous image in folder", QKeySequence(Qt::ALT | Qt::Key_Left),
       [this] { MenuFileLoadNextFileClick(false); });
  item(MenuFile, "Load reference image", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
       [this] { MenuLoadreferenceimageClick(); });
  item(MenuFile, "Load next reference image in folder", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Right),
       [this] { MenuFileLoadNextReferenceFileClick(true); });
  item(MenuFile, "Load previous reference image in folder", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Left),
       [this] { MenuFileLoadNextReferenceFileClick(false); });
  item(MenuFile, "File Information...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I), [this] { FileInformation1Click(); });
  item(MenuFile, "Paste image", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { PasteButtonClick(); });
  item(MenuFile, "Paste image as reference", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
       [this] { Pasteimageasreference1Click(); });
  MenuFile->addSeparator();
  item(MenuFile, "Export 3DLUT File...", QKeySequence(Qt::CTRL | Qt::Key_E), [this] { SaveTo3dLutButtonClick(); });
  item(MenuFile, "Save Image as...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
       [this] { Exchange->SaveImageas1Click(); });
  item(MenuFile, "Copy processed image", QKeySequence(Qt::CTRL | Qt::Key_C),
       [this] { Exchange->mnuCopyprocessedimageClick(); });
  item(MenuFile, "Send 3DLUT to Photoshop", QKeySequence(Qt::CTRL | Qt::Key_P),
       [this] { Exchange->LUTToPhotoshopButtonClick(); });
  item(MenuFile, "Send Processed Image to Photoshop Layer", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L),
       [this] { Exchange->ExportProcessedImagetoPhotoshopLayer1Click(); });
  item(MenuFile, "Import image from Pocketlume", {}, [this] { Exchange->ImportimagefromPocketlume1Click(); });
  QMenu* image = Commands->Menu("Image");
  item(image, "Snapshot processed image as reference", {}, [this] { MenuImageSnapshotprocessedimageasreference1Click(); });
  item(image, "Swap work and reference images", QKeySequence(Qt::ALT | Qt::Key_Equal),
       [this] { Swapworkandreferenceimages1Click(); });
  item(image, "Split image to image and reference vertically", {},
       [this] { Splitimagetoimageandreference1Click(false); });
  item(image, "Split image to image and reference horizontally", {},
       [this] { Splitimagetoimageandreference1Click(true); });
  item(image, "Crop to alpha channel selection", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Y),
       [this] { Croptoalphachannelselection1Click(); });
  item(image, "Crop center part on image and reference", {}, [this] { Cropcenterpartonimageandreference1Click(); });
}

void TVantorelMainForm::FillRecentImagesMenu() {
  // The checks let the picture loader call this even when the menu was never built.
  if (FileMenuOpenrecentView && RecentLists[RecentImages]) RecentLists[RecentImages]->FillMenu(*FileMenuOpenrecentView);
}

// ---- what a raw file brings besides its pixels ----

void TVantorelMainForm::SetWhiteBalanceFromRaw(float red, float green, float blue) {
  TTransformPage* t = Pages->Transform;
  t->SetWhiteBalanceFromColor(true, true, red, green, blue, -1);
  // The raw file's balance becomes what a reset of the knobs returns to.
  for (TKnob* knob : {t->TransformWhiteBalanceKnob, t->TransformTintKnob})
    if (knob) knob->SetDefaultValue(knob->Value());
  // Only an exposure knob standing at exactly 0.5 is moved; any other setting is kept.
  if (TKnob* exposure = t->TransformExposureKnob; exposure && exposure->ValueS() == 0.5f) exposure->SetValueS(0.395f);
}

void TVantorelMainForm::SetColorMatrixFromRaw(const TMixerMatrix& matrix, int rawColourItem) {
  TMixerMatrix m = matrix;
  const TRawOutputProfile profile = RawColourChoice(rawColourItem).Profile;
  // For sRGB the matrix is used as it came. For the other two profiles it is rebuilt through
  // RawOutputMatrix, so that it leads to the same colour space the picture's profile names.
  if (profile != TRawOutputProfile::SRGB) {
    float cam[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) cam[r][c] = static_cast<float>(matrix.At(r, c));
    const TMixerMatrix out =
        RawOutputMatrix(cam, profile == TRawOutputProfile::AdobeRGB ? RawOutputAdobeRGB : RawOutputProPhoto);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m.At(r, c) = out.At(r, c);
  }
  TChannelMixerAdjustments* mixer = Doc.Preset ? Doc.Preset->ChannelMixer : nullptr;
  if (!mixer) return;
  {
    // The grid is filled while the calculator is paused, and the block ends before the change is
    // announced, so the follow-up runs with the calculator active again.
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    ChannelMixerToGridBox(m, mixer->ChannelMixerGrid->Lattice.get(), true, mixer->CameraCalibration->Value == 1);
  }
  ChannelMixerGridChanged();
  SetPageSwitch(piChannels, true);
}
