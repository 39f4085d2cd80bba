/*
 * Opens what the user hands over and turns it into document state. The extension picks a loader
 * for LUTs, presets, curves, swatches and charts, and the remaining names go to the picture
 * loader. A picture is decoded on a worker into a separate load record; the calling thread then
 * moves it into the document, applies what a raw file brings, matches LOG decoding and has the
 * source reprocessed. Pasting, cropping, splitting, swapping and the reference image work on the
 * same document and shared state. Commands that replace the work pixels block the renderer first
 * and create it again afterwards.
 */
#include "app/commands/FileCommands.h"

#include <FreeImage.h>

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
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
#include <functional>
#include <system_error>
#include <vector>

#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/TransformPage.h"
#include "app/document/VantorelDocument.h"
#include "app/commands/CurveFileCommands.h"
#include "app/commands/ExchangeCommands.h"
#include "app/commands/PresetFileCommands.h"
#include "app/commands/CommandTable.h"
#include "base/DebugLog.h"
#include "base/FileLists.h"
#include "base/ImageRowWorkers.h"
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
#include "controls/BusyWindows.h"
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
#include "controls/ImageWithZoom.h"

namespace {

namespace fs = std::filesystem;

// The result keeps its dot and is empty when there is no extension: "a/photo.cr2" gives ".CR2".
// The comparisons in OpenFileByType and IsLutDialogExtension rely on both the dot and the
// capitals.
std::string UpperExtension(const std::string& name) { return UpperAscii(fs::path(name).extension().string()); }

bool FileExists(const std::string& name) {
  // The error_code overload reports an unreachable path as false instead of throwing. Folders and
  // the empty name give false too.
  std::error_code ec;
  return !name.empty() && fs::is_regular_file(fs::path(name), ec);
}

// Replaces the first occurrence alone, and the inserted text is not searched again, so a file name
// that itself contains "%s" comes through whole. Text without the placeholder is returned
// unchanged.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
  const size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// The cast to unsigned char is needed because isspace is undefined for negative values, which the
// bytes of a non-ASCII file name can be where char is signed.
std::string TrimRight(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// The image masks of the next/previous commands.
constexpr const char* NextImageMasks = "*.jpg;*.jpeg;*.png;*.tif;*.tiff";

// The extensions of the LUT open dialog; a recent preset of one of these is
// the preset inside a LUT file.
bool IsLutDialogExtension(const std::string& upperExt) {
  // The entries are compared exactly, so the argument must come from UpperExtension: ".CUBE"
  // matches, ".cube" and "CUBE" do not.
  static const char* const exts[] = {".3DL", ".CUBE", ".PNG", ".TIF", ".TIFF", ".ICC", ".ICM", ".DCP"};
  return std::any_of(std::begin(exts), std::end(exts), [&](const char* e) { return upperExt == e; });
}

// The stand-in beside a linear source: the name without its extension,
// trailing blanks removed, followed by "_LogC.tif", doubled slashes collapsed.
std::string LogCFileName(const std::string& source) {
  // "/shots//IMG_1.CR2 " becomes "/shots/IMG_1_LogC.tif". Blanks must go first, or they would
  // count as part of the extension. Only the last extension is cut, so "a.v2.dng" gives
  // "a.v2_LogC.tif".
  std::string name = TrimRight(source);
  const fs::path p(name);
  if (p.has_extension()) name.resize(name.size() - p.extension().string().size());
  name += "_LogC.tif";
  std::string collapsed;
  for (char c : name)
    if (!(c == '/' && !collapsed.empty() && collapsed.back() == '/')) collapsed += c;
  return collapsed;
}

// A value other than AdobeRGB or ProPhoto gives sRGB, the same fallback as in ProfileDisplayName;
// EncodeLinearSource takes the blob and the name from one value, so the two functions must agree.
// The blob stays empty when the profile could not be created. The profile handle is closed here
// after its data went into the blob.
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

// A small bitmap that serves as a carrier for metadata tags, so that these outlive the decoded
// photo without keeping its pixels. The shared pointer unloads it with its last user. Null when
// the allocation fails, which DecodeBitmapPicture checks before cloning into it.
std::shared_ptr<FIBITMAP> NewMetadataHolder() {
  FIBITMAP* holder = FreeImage_Allocate(10, 10, 24);
  if (!holder) return nullptr;
  return std::shared_ptr<FIBITMAP>(holder, [](FIBITMAP* b) { UnloadBitmap(b); });
}

// A decoded work image waiting to replace the current one.
struct TDecodedPicture {
  TImage64Holder Image;
  TICCProfileBlob Profile;
  std::string ProfileName;
  std::shared_ptr<FIBITMAP> Metadata;
  // Holds two units in turn: 16-bit values from the decoder's clip colour, then 0 to 255 once
  // EncodeLogMaximum has run. Pictures that are not raw keep the full-scale default.
  std::array<uint16_t, 3> LogMaximum{65535, 65535, 65535};
  // Set from the file name before decoding starts, since it chooses the decoder in DecodePicture.
  bool Raw = false;
  bool LinearEncoded = false;  // LogC-encoded from a linear source
  std::string LogCName;
  TRawColourResult RawColour;
};

// A clipboard image as a 16-bit image, with its alpha channel when it has
// one (a cut-out copied from another program, or the processed image copied
// here) and opaque when it has none.
bool ImageFromQImage(const QImage& source, TImage64& image) {
  if (source.isNull() || source.width() < 1 || source.height() < 1) return false;
  // Not premultiplied: the colours stay those of the picture under the alpha.
  const QImage rgba = source.convertToFormat(QImage::Format_RGBA64);
  // The caller's holder owns the new pixels. On a false return the callers report that the
  // clipboard has no image.
  if (!TImage64::Alloc(image, rgba.width(), rgba.height())) return false;
  for (int y = 0; y < rgba.height(); ++y) {
    // The source is read by scan line because QImage may pad its lines, while the target rows lie
    // Width pixels apart. A pixel is four 16-bit values in the order red, green, blue, alpha, so
    // pixel 2 is read from values 8 to 11. The row offset is computed in 64 bits to keep large
    // images from overflowing.
    const auto* line = reinterpret_cast<const uint16_t*>(rgba.constScanLine(y));
    TRGBAPixel64* row = image.Data + static_cast<int64_t>(y) * image.Width;
    for (int x = 0; x < rgba.width(); ++x) row[x] = {line[4 * x], line[4 * x + 1], line[4 * x + 2], line[4 * x + 3]};
  }
  return true;
}

}  // namespace

// ---- the dispatcher ----

bool TFileCommands::OpenFileByType(const std::string& fileNameIn, bool warnExistingLogC, bool resolveLast,
                                   TLutPresetChoice lutPreset) {
  // These two names count as handled: true is returned before anything is logged or opened.
  const std::string namePart = UpperAscii(fs::path(fileNameIn).filename().string());
  if (namePart == "DEBUG" || namePart == "DEBUG.TXT") return true;
  DebugLog("Load file " + fileNameIn);
  std::string fileName = TrimRight(fileNameIn);
  // A placeholder must be the whole file name, in either case: "*last*.cube" becomes entry 0 of
  // the recent LUT list. An empty list ends the call with a message. Pictures are not covered
  // here, because ResolvePictureName handles their placeholder later.
  if (resolveLast) {
    const std::string part = UpperAscii(fs::path(fileName).filename().string());
    TRecentFiles* list = nullptr;
    if (part == "*LAST*.ACO") list = Recent[RecentSwatchFiles];
    if (part == "*LAST*.LUX" || part == "*LAST*.VRP") list = Recent[RecentPresetFiles];
    if (part == "*LAST*.CUBE") list = Recent[RecentLutFiles];
    if (list) {
      if (list->Count() == 0) {
        PlainMessageBox(Tr("There is no recent file to open for ") + fs::path(fileName).filename().string());
        return false;
      }
      fileName = list->Files.Get(0);
    }
  }
  const fs::path path(fileName);
  const std::string ext = UpperExtension(fileName);
  // An .XMP file counts as handled although nothing is loaded from it.
  if (ext == ".XMP") return true;
  // A LUT file is first offered as a carrier of a preset. When Load3DL returns false, control
  // falls through to the chain below, where the same three extensions are opened as an external
  // LUT. That is why they appear in both conditions.
  if (ext == ".3DL" || ext == ".CUBE" || ext == ".CMS") {
    if (Parts.PresetFiles->Load3DL(path.string(), lutPreset == TLutPresetChoice::Ask)) return true;
  }
  // The signals below carry this variable by reference and the receiver writes its result into it.
  // The connections must therefore be direct, so that the answer is there when the emit returns;
  // with no receiver the file counts as not opened.
  bool opened = false;
  if (ext == ".3DL" || ext == ".CUBE" || ext == ".ICC" || ext == ".ICM" || ext == ".DCP" || ext == ".XML" ||
      ext == ".CMS") {
    emit ExternalLutOpened(path.string(), opened);
  } else if (ext == ".CIE" || ext == ".TXT") {
    // The lock is a counter, so it nests with locks held by callers. It covers the change of tool
    // and is released before the chart file is opened.
    ++Doc.UpdateLockCount;
    emit ToolWanted(7);
    --Doc.UpdateLockCount;
    emit ChartFileOpened(path, opened);
  } else if (ext == ".LUB") {
    emit BatchFileOpened(path, opened);
  } else if (ext == ".CHA") {
    // Without a channels page the test stops at the null pointer and the file counts as not
    // opened.
    opened = Parts.Channels && Parts.Channels->LoadChannelMixerPreset(path);
  } else if (ext == ".ACO") {
    emit SwatchesFileOpened(path, opened);
  } else if (ext == ".LUX") {
    opened = Parts.PresetFiles->LoadPresetXML(path.string());
  } else if (ext == ".VRP") {
    opened = Parts.PresetFiles->LoadPreset(path.string());
  } else if (ext == ".LRTEMPLATE" || ext == ".RTC" || ext == ".JSON" || ext == ".ACV" || ext == ".COPRESET") {
    // The kind is the extension without its dot, for example "ACV" for ".ACV".
    const std::string kind = ext.substr(1);
    // A file the curves page could not read leaves no undo step behind.
    if (!Parts.CurveFiles->LoadCurveFileByKind(path, kind)) return false;
    // The image is updated once the curves are in place, and a single undo step follows; its
    // caption depends on the file type.
    Doc.UpdateImage(true, false);
    if (ext == ".LRTEMPLATE")
      Doc.AddUndoStep(Replace(Tr("Load curves from %s"), "%s", path.filename().string()), false);
    else if (ext == ".COPRESET")
      Doc.AddUndoStep(Tr("Load Capture One Curves"), false);
    else
      Doc.AddUndoStep(Tr("Load curves"), false);
    opened = true;
  } else {
    // Whatever no branch above claims is tried as a picture, including names without an extension.
    // The trimmed name is passed on, so trailing blanks do not hide an existing file.
    opened = LoadPicture(fileName, false, true, warnExistingLogC);
  }
  return opened;
}

// ---- the work image ----

// One load of the work image: what the caller asked for and what has been
// decoded so far.
struct TFileCommands::TPictureLoad {
  // ResolvePictureName may replace this name, so the extension and the raw flag are derived after
  // it has run.
  std::string FileName;
  // Suppresses just the message for an exception during decoding. The other reports are still
  // shown.
  bool Silent = false;
  bool WarnExistingLogC = false;
  std::string Ext;
  // The index of the raw colour preference. RawColourChoice turns it into the decoder's output
  // colour and the matching profile; for an OpenEXR source EncodeLinearSource maps it directly.
  int RawItem = 0;
  // The preferences the decoding follows, read before it starts aside.
  TRawDecodeSettings RawSettings;
  // Read in two places that must agree: the scale for float pixels in DecodeBitmapPicture and the
  // choice of encoding in EncodeLinearSource.
  bool ExrInSRGB = false;
  // "Save Alpha channel to TIFF & PNG files": the LogC stand-in of a source
  // with transparency keeps it.
  bool SaveAlpha = false;
  // Filled by the worker and emptied by TakePicture, which moves the pixels on to the document.
  TDecodedPicture Picture;
  // The document held no edit left unsaved when the photo came: the
  // settings the photo brings then count as part of what was opened.
  bool UnchangedBefore = true;
  // What the decoding has to tell, shown once it is over (a worker shows
  // no box): Error boxes carry the caption "Error".
  struct TReport {
    bool Error = false;
    std::string Text;
  };
  // Shown in the order they were added. LoadPicture shows the list after decoding, clears it, and
  // shows it again at the end for what the reprocessing had to report.
  std::vector<TReport> Reports;
  void Tell(std::string text, bool error = false) { Reports.push_back({error, std::move(text)}); }
};

namespace {

using TPictureLoad = TFileCommands::TPictureLoad;

}  // namespace

// "*LAST*" stands for the newest recent image; a missing file is reported
// with the bridge's own text when it is the bridge's image.
bool TFileCommands::ResolvePictureName(TPictureLoad& load) {
  // The stem is compared, so the placeholder works with whatever extension it carries:
  // "*LAST*.jpg" and "*last*.tif" both give the newest image. The name taken from the list still
  // goes through the existence test below, as the file may have been moved since.
  if (UpperAscii(fs::path(load.FileName).stem().string()) == "*LAST*") {
    TRecentFiles* images = Recent[RecentImageFiles];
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

namespace {

bool DecodeRawPicture(TPictureLoad& load) {
  TDecodedPicture& picture = load.Picture;
  // A copy is changed, not the load's own settings. The output colour is filled in here because
  // RawDecodeSettingsFromPreferences leaves it unset.
  TRawDecodeSettings settings = load.RawSettings;
  settings.OutputColor = RawColourChoice(load.RawItem).OutputColor;
  picture.Metadata = NewMetadataHolder();
  if (!LoadImage64FromRawFile(picture.Image.I, load.FileName, settings, picture.Metadata.get(), picture.RawColour) ||
      TImage64::IsEmpty(picture.Image.I)) {
    load.Tell(Tr("No image loaded from ") + load.FileName);
    return false;
  }
  // Still 16-bit linear values at this point; EncodeLogMaximum converts them after the pixels have
  // been encoded.
  picture.LogMaximum = picture.RawColour.ClipColor;
  return true;
}

bool DecodeBitmapPicture(TPictureLoad& load) {
  TDecodedPicture& picture = load.Picture;
  std::string problem;
  FIBITMAP* bitmap = LoadUprightBitmapFromFile(load.FileName, &problem);
  // The null test in the deleter matters: a shared pointer built from a null pointer with its own
  // deleter still calls that deleter. From here the bitmap is unloaded on each return.
  const std::shared_ptr<FIBITMAP> decoded(bitmap, [](FIBITMAP* b) {
    if (b) UnloadBitmap(b);
  });
  // A file the image library cannot read (a text file named .jpg, a cut
  // off photo) says why it gave no image.
  if (!bitmap) {
    load.Tell(Tr("Failed to load image: ") + load.FileName + (problem.empty() ? "" : "\n" + problem));
    return false;
  }
  // A picture a pixel wide or high was read, but is no image to work on:
  // what a colour space the decoder could not turn into RGB leaves behind.
  if (FreeImage_GetWidth(bitmap) <= 1 || FreeImage_GetHeight(bitmap) <= 1) {
    load.Tell(Replace(Tr("No image loaded from %s. Please check that your image is in RGB color space. CMYK "
                         "and LAB modes are not supported"),
                      "%s", load.FileName));
    return false;
  }
  // Metadata and profile are taken before the conversion below, which gives the bitmap's pixels
  // back while it runs.
  picture.Metadata = NewMetadataHolder();
  if (picture.Metadata) FreeImage_CloneMetadata(picture.Metadata.get(), bitmap);
  picture.Profile = GetBitmapProfile(bitmap);
  // The scale goes with the encoding that follows: 1 when an OpenEXR picture is to become sRGB,
  // 1/16 when it is to become LogC.
  const float floatScale = load.ExrInSRGB ? 1.0f : 1.0f / 16.0f;
  // The decoded bitmap is given back as it is converted: the photo is
  // never held twice.
  if (!FreeBitmapToImage64(bitmap, picture.Image.I, false, floatScale, TBitmapPixels::GiveBack) ||
      TImage64::IsEmpty(picture.Image.I)) {
    load.Tell(Tr("Can't load file ") + load.FileName, true);
    return false;
  }
  return true;
}

// The raw decoder's clip colour in LogC bytes, raised to the darkest-filtered
// average of the picture so that the maximum is never below what it shows.
void EncodeLogMaximum(TDecodedPicture& picture) {
  // The factor 8 must be the one EncodeLinearSource uses for the pixels, or the maximum would not
  // match the picture. A clip value of 65535 stands for linear 8.0 and one near 32768 for about
  // 4.0; the LogC result is then spread over 0 to 255.
  for (uint16_t& v : picture.LogMaximum) v = RoundHalfEven<uint16_t>(255.0 * LinearToLogC(8.0f * v / 65535.0f));
  TImage32Holder small;
  TImage64::CopyToImage32(picture.Image.I, small.I);
  // Without the 8-bit copy the encoded clip colour stands as it is.
  if (!small.I.Data) return;
  FilterMin(small.I);
  uint32_t darkest = 0, brightest = 0;
  // The average is packed with 8 bits a channel, the first channel lowest: 0x302010 gives 0x10,
  // 0x20 and 0x30 for the channels 0, 1 and 2. A channel of the maximum is raised when its average
  // is higher and is otherwise left.
  const uint32_t average = CalcAverageColor(small.I, darkest, brightest, true);
  for (int c = 0; c < 3; ++c)
    picture.LogMaximum[c] = std::max<uint16_t>(picture.LogMaximum[c], (average >> (8 * c)) & 0xFF);
}

// The LogC copy beside the source is written once; an existing one is never
// overwritten.
void WriteLogCStandIn(TPictureLoad& load) {
  TDecodedPicture& picture = load.Picture;
  // The name is set before it is known whether a file will be written. When the file already
  // exists the name stays, so TakePicture makes that existing file the work file; it is cleared
  // when saving fails.
  picture.LogCName = LogCFileName(load.FileName);
  if (FileExists(picture.LogCName)) {
    if (load.WarnExistingLogC)
      load.Tell(Replace(
          Tr("Warning: %s already exists. Your RAW image will be loaded, but tiff will not be saved. If you want "
             "to resave this RAW with different conversion options (color profile, highlights, demosaic), "
             "please delete existing TIFF file first."),
          "%s", picture.LogCName));
  } else {
    // The decoded pixels held as the work image will hold them, without a
    // copy: a view let go of (not freed) on every way out.
    struct THeld {
      // The view shares the pixels that the picture's holder owns. Its destructor lets go of them
      // without freeing, even if saving throws; otherwise the same memory would be freed twice.
      TImageVBPP View;
      ~THeld() { View.ReleaseView(); }
    } held;
    held.View.Image64 = picture.Image.I;
    // The stand-in is opened in the source's place later: an OpenEXR
    // picture's transparency goes into it as the window's save keeps it.
    const bool withAlpha = load.SaveAlpha && !TImage64::IsOpaque(picture.Image.I);
    // Without its file the stand-in cannot stand in: the source stays
    // the work file.
    if (!SaveImageVBPPToFile(held.View, picture.LogCName, picture.Profile, withAlpha)) picture.LogCName.clear();
  }
}

// A raw or OpenEXR source is linear: it is encoded in LogC (or sRGB when
// the preferences ask so for OpenEXR) and given its profile.
void EncodeLinearSource(TPictureLoad& load) {
  TDecodedPicture& picture = load.Picture;
  if (load.Ext == ".EXR" && load.ExrInSRGB) {
    Image64ConvertLinearToSRGB(picture.Image.I);
    return;
  }
  if (!picture.Raw && load.Ext != ".EXR") return;
  Image64ConvertLinearToLogC(picture.Image.I, 8.0f);
  picture.LinearEncoded = true;
  // A clip colour whose first channel is 0 is left unencoded.
  if (picture.Raw && picture.LogMaximum[0] != 0) EncodeLogMaximum(picture);
  // An OpenEXR file has no decoder output: the choice alone decides.
  const int rawItem = load.RawItem;
  // For an OpenEXR source item 3 gives sRGB, item 4 AdobeRGB and the other items ProPhoto.
  const TRawOutputProfile profile = picture.Raw ? RawColourChoice(rawItem).Profile
                                    : rawItem == 3 ? TRawOutputProfile::SRGB
                                    : rawItem == 4 ? TRawOutputProfile::AdobeRGB
                                                   : TRawOutputProfile::ProPhoto;
  picture.Profile = ProfileBlob(profile);
  picture.ProfileName = ProfileDisplayName(profile);
  WriteLogCStandIn(load);
}

// Decode and convert aside (on a worker: it reads the file and the
// preferences the load took, and tells what failed in the load's reports);
// the document is touched only once all of it worked.
bool DecodePicture(TPictureLoad& load) {
  // A standard exception, such as running out of memory on a large photo, is turned into a report
  // and a false result here, so that it does not leave the worker. It is logged even for a silent
  // load.
  try {
    if (!(load.Picture.Raw ? DecodeRawPicture(load) : DecodeBitmapPicture(load))) return false;
    EncodeLinearSource(load);
  } catch (const std::exception& e) {
    DebugLog(std::string("LoadPicture: ") + e.what());
    if (!load.Silent)
      load.Tell(Tr("Can't load image: ") + load.FileName + "\n" + Tr("Memory usage: ") +
                std::to_string(GetProcessMemoryUsage() / 1048576) + " Mb ");
    return false;
  }
  return true;
}

}  // namespace

// The document takes the decoded picture, its profile, metadata and names.
void TFileCommands::TakePicture(TPictureLoad& load) {
  TVantorelDocument& doc = Doc;
  TDecodedPicture& picture = load.Picture;
  // The old pixels are freed first, then the decoded ones change owner. Emptying the holder
  // afterwards is essential: its destructor would otherwise free the memory the document now uses.
  TImageVBPP::Dispose(&doc.SourceImage);
  doc.SourceImage.Image64 = picture.Image.I;
  picture.Image.I = TImage64{};
  doc.SourceImageSize[0] = doc.SourceImage.GetWidth();
  doc.SourceImageSize[1] = doc.SourceImage.GetHeight();
  CopyICCBlob(picture.Profile, doc.SourceProfile);
  doc.SourceProfileName = picture.ProfileName;
  State.MetadataBitmap = picture.Metadata;
  State.WorkMetadataFileName = load.FileName;
  LogMaximumColor = picture.LogMaximum;
  if (picture.LinearEncoded && !picture.LogCName.empty()) {
    State.WorkFileName = picture.LogCName;
    State.SourceFileName = load.FileName;
  } else {
    State.WorkFileName = load.FileName;
    State.SourceFileName.clear();
  }
  // The next file dialog opens beside the image.
  SetFallbackDialogFolder(fs::path(load.FileName).parent_path().string());
  emit InputProfileStale();
}

// White balance and colour matrix of the camera, as the preferences ask.
void TFileCommands::ApplyRawSettings(TPictureLoad& load) {
  if (!load.Picture.Raw) return;
  const TPreferencesModel& prefs = VantorelPreferences();
  const TRawColourResult& raw = load.Picture.RawColour;
  // The receivers of the white balance and the matrix change controls under the lock;
  // MatchLogDecoding later records one undo step for the raw settings together.
  ++Doc.UpdateLockCount;
  if (prefs.Checked("LoadWhiteBalanceFromRawCheckBox")) emit RawWhiteBalanceRead(raw.Red, raw.Green, raw.Blue);
  // The camera matrix is applied just when the decoder was asked for camera colour as its output;
  // the preference alone is not enough.
  if (prefs.Checked("LoadColorMatrixFromRawCheckBox") && RawColourChoice(load.RawItem).OutputColor == RawOutputCamera)
    SetColorMatrixFromRaw(raw.Matrix, load.RawItem);
  --Doc.UpdateLockCount;
}

namespace {

// One step for the whole load: the selector that follows the parameter
// records nothing of its own meanwhile.
void SetInputLog(TVantorelDocument& doc, TControlledParameterInteger& inputLog, int32_t value) {
  ++doc.UpdateLockCount;
  {
    // The inner block ends the calculator's pause before the update lock is given back. The value
    // changes and the stages from 0 on are marked stale while the calculator stands still, so it
    // cannot work with a half-made change.
    const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
    inputLog.SetValue(value);
    doc.InvalidateLutStages(0);
  }
  --doc.UpdateLockCount;
}

// A LogC-encoded source turns LOG decoding on; any other photo while it is
// on is asked about.
}  // namespace

void TFileCommands::MatchLogDecoding(TPictureLoad& load) {
  TVantorelDocument& doc = Doc;
  // Null when there is no preset or it has no LOG decoder. A LogC-encoded source still records its
  // undo step then, and the question for other photos is skipped.
  TControlledParameterInteger* inputLog = doc.Preset && doc.Preset->LogDecoder ? doc.Preset->LogDecoder->InputLog
                                                                                : nullptr;
  if (load.Picture.LinearEncoded) {
    if (inputLog) SetInputLog(doc, *inputLog, 1);
    doc.AddUndoStep(Tr("Set settings from RAW file"), false);
    return;
  }
  // The question comes up for a picture that is not raw, while LOG decoding is on and the warning
  // has not been switched off.
  if (load.Picture.Raw || !inputLog || inputLog->Value == 0 ||
      !VantorelPreferences().Checked("WarnAboutLogLoadingCheckBox"))
    return;
  bool yes = false;
  // Needed around a message box while a photo opens, since LoadPicture holds the window busy at
  // this point.
  const TBusyWindows::TAsking asking;
  const bool ticked = MessageDlgWithSuppress(
      Tr("You have LOG decoding enabled and you're loading a non-RAW image. If your image is not LOG-encoded, LOG "
         "decoding will overcontrast it. Do you want to turn off LOG decoding?"),
      mtConfirmation, yes);
  // The tick means "do not ask again", so its opposite is stored. It is saved whichever answer was
  // given.
  VantorelPreferences().SetChecked("WarnAboutLogLoadingCheckBox", !ticked);
  if (yes) SetInputLog(doc, *inputLog, 0);
}

// The source is reprocessed and every view of it follows. The preset is
// what it was: a grade with unsaved edits stays marked changed (the new
// photo takes it over, and quitting still asks), one without counts as just
// opened.
void TFileCommands::FinishPictureLoad(TPictureLoad& load, bool rendererWasBlocked) {
  TVantorelDocument& doc = Doc;
  // MatchLogDecoding may have recorded a step for this photo. The state noted before the load
  // decides, so settings that came with the photo do not count as unsaved work.
  if (load.UnchangedBefore) doc.MarkSaved();
  emit CaptionStale();
  ++doc.UpdateLockCount;
  // By now the document already holds the new photo, so a failure here is turned into a report and
  // the remaining steps still run. Catching it also makes sure that the lock count is lowered
  // again.
  try {
    emit SourceReprocessWanted();
  } catch (...) {
    load.Tell(Tr("Can't open image: ") + load.FileName);
  }
  --doc.UpdateLockCount;
  if (TRecentFiles* images = Recent[RecentImageFiles]) images->Add(load.FileName);
  FillRecentImagesMenu();
  emit WorkImageChanged();
  if (doc.DistributionCalculator) doc.DistributionCalculator->InvalidateAll();
  emit PagesStale();
  emit ToolWanted(0);
  // Pairs with RendererBlock in LoadPicture: a renderer blocked there is created anew, as is one
  // that did not exist yet. This comes before UpdateImage, which asks for the new picture.
  if (rendererWasBlocked || !doc.LutRenderer) doc.RendererCreate();
  doc.UpdateImage(true, false);
}

namespace {

// The decoding runs on a worker while the GUI thread keeps its event loop
// turning: the window paints and tells what it is doing (the input the
// hand gives meanwhile is held off by the caller).
bool DecodePictureAside(TPictureLoad& load) {
  bool decoded = false;
  QEventLoop painting;
  vantorel::detail::RunAside(
      [&] {
        decoded = DecodePicture(load);
        // The quit is queued to the loop instead of being called from the worker. If the worker
        // finishes between the test of done and the start of exec, the waiting event still ends
        // the loop; a direct quit would come too early and be lost.
        QMetaObject::invokeMethod(&painting, &QEventLoop::quit, Qt::QueuedConnection);
      },
      [&](const std::function<bool()>& done) {
        // Work that is already finished does not start the loop at all; the queued quit then goes
        // away with the loop object.
        if (!done()) painting.exec();
      });
  return decoded;
}

void ShowReports(const TPictureLoad& load) {
  // An empty list returns before the busy state of the windows is touched.
  if (load.Reports.empty()) return;
  const TBusyWindows::TAsking asking;
  for (const TPictureLoad::TReport& report : load.Reports) {
    if (report.Error)
      ErrorMessageBox(report.Text);
    else
      PlainMessageBox(report.Text);
  }
}

}  // namespace

bool TFileCommands::LoadPicture(const std::string& fileName, bool silent, bool refit, bool warnExistingLogC) {
  (void)refit;  // the view recomputes its anchors when the source image changes
  // The window listens to no hand while a photo opens: nothing can start
  // another open meanwhile, but a timer or a message might.
  if (FOpeningPicture) {
    // The second call is refused with a log entry alone, and its caller gets false.
    // FOpeningPicture is held by the guard object further down.
    DebugLog("LoadPicture: another photo is opening: " + fileName);
    return false;
  }
  TPictureLoad load;
  load.FileName = fileName;
  load.Silent = silent;
  load.WarnExistingLogC = warnExistingLogC;
  // Runs before the window is marked busy, so its message boxes need no special handling.
  if (!ResolvePictureName(load)) return false;
  load.Ext = UpperExtension(load.FileName);
  // The preferences are copied here on the calling thread, so the worker reads its own record and
  // a change made meanwhile cannot affect a load halfway.
  load.RawItem = VantorelPreferences().ItemIndex("LibRawColorRadioGroup");
  load.RawSettings = RawDecodeSettingsFromPreferences();
  load.ExrInSRGB = VantorelPreferences().Checked("OpenEXRinSRGBCheckBox");
  load.SaveAlpha = VantorelPreferences().Checked("SaveAlphaChannelCheckBox");
  load.Picture.Raw = IsRawFileName(load.FileName);
  // From the file to the picture painted, the window says that it works
  // and takes no press as an edit of the photo it is replacing.
  const TBusyWindows busy;
  // Sets the flag and announces the name; the destructor clears both on each way out, exceptions
  // included. The empty text tells receivers that the opening is over. Copying is forbidden
  // because a copy's destructor would clear the flag too early.
  struct TOpening {
    TFileCommands& Files;
    TOpening(TFileCommands& files, const std::string& name) : Files(files) {
      Files.FOpeningPicture = true;
      emit Files.PictureOpening(Replace(Tr("Opening %s..."), "%s", name));
    }
    ~TOpening() {
      Files.FOpeningPicture = false;
      emit Files.PictureOpening({});
    }
    TOpening(const TOpening&) = delete;
    TOpening& operator=(const TOpening&) = delete;
  } opening(*this, fs::path(load.FileName).filename().string());
  const bool decoded = DecodePictureAside(load);
  ShowReports(load);
  // Cleared so that the second call at the end shows new reports and does not repeat these.
  load.Reports.clear();
  // Up to here the document has not been touched: a photo that fails to decode leaves the current
  // one, its names and the renderer as they were.
  if (!decoded) return false;
  // The renderer is stopped before TakePicture frees the pixels it may be reading. The result
  // travels to FinishPictureLoad, which starts it again.
  const bool blocked = Doc.RendererBlock();
  // Must be read before the next calls, because raw settings and the undo step change the
  // document.
  load.UnchangedBefore = Doc.DocumentUnchanged;
  TakePicture(load);
  ApplyRawSettings(load);
  MatchLogDecoding(load);
  FinishPictureLoad(load, blocked);
  ShowReports(load);
  return true;
}

// ---- the reference image ----

bool TFileCommands::LoadReferencePicture(const std::string& fileName) {
  if (!FileExists(fileName)) return false;
  try {
    TImage64Holder loaded;
    TICCProfileBlob profile;
    // The reference is converted to the work image's profile, so the two can be compared directly.
    // The copy is handed over because the loader may write to it.
    CopyICCBlob(Doc.SourceProfile, profile);
    // Decided before loading: with no work image and no profile there is nothing to convert to,
    // and the document then takes over the profile the loader gives back.
    const bool adoptProfile = Doc.SourceImage.IsEmpty() && !Doc.SourceProfile.HasData();
    if (!LoadImage64FromFileConvertToProfile(loaded.I, fileName, profile, 1.0f) || TImage64::IsEmpty(loaded.I))
      return false;
    emit ReferenceImageTaken(loaded);
    State.ReferenceFileName = fileName;
    if (adoptProfile && profile.HasData()) {
      CopyICCBlob(profile, Doc.SourceProfile);
      emit InputProfileStale();
    }
    // Comes after the possible adoption above, so that the reference is recorded with the profile
    // its pixels are now in.
    CopyICCBlob(Doc.SourceProfile, State.ReferenceProfile);
    ReferenceMetadataFileName = State.WorkMetadataFileName;
    emit ViewStale();
    emit ReferenceImageLoaded();
    return true;
  } catch (...) {
    PlainMessageBox("Exception in LoadReferencePicture");
    return false;
  }
}

// ---- drops ----

void TFileCommands::OpenDroppedFiles(const TFileNameList& files) {
  int images = 0;
  // The images are counted first because the meaning of a drop depends on their number. Of exactly
  // two, the first becomes the work image and the second the reference; other files in the same
  // drop do not disturb this, as they are not counted.
  for (int i = 0; i < files.Count(); ++i)
    if (IsImageFileExt(files.GetName(i)) || IsRawFileName(files.GetName(i))) ++images;
  // With a pair, the reference view is left first. Otherwise the test in the loop would send the
  // first image to the reference as well.
  if (images == 2 && ShowingReference()) ShowReference(false);
  int imageIndex = 0;
  for (int i = 0; i < files.Count(); ++i) {
    const std::string& name = files.GetName(i);
    std::error_code ec;
    // A trailing slash marks a folder without asking the disk. A folder goes to the look folder's
    // receiver and the loop moves on.
    if (!name.empty() && (name.back() == '/' || name.back() == '\\' || fs::is_directory(fs::path(name), ec))) {
      emit LookFolderDropped(fs::path(name));
      continue;
    }
    const bool image = IsImageFileExt(name) || IsRawFileName(name);
    if (!image) {
      OpenFileByType(name, true, true);
      continue;
    }
    ++imageIndex;
    // While the reference is on view, images go there. Without it, three dropped images open one
    // after another as the work image, and the last one that loads stays.
    if (ShowingReference() || (images == 2 && imageIndex == 2))
      LoadReferencePicture(name);
    else
      OpenFileByType(name, true, true);
  }
}

void TFileCommands::FormDropFiles(const std::vector<std::string>& names) {
  // Drops are ignored while a modal dialog is open, since they would change the document beneath
  // it.
  if (QApplication::activeModalWidget()) return;
  TFileNameList files;
  for (const std::string& n : names) files.Add(n);
  OpenDroppedFiles(files);
}

void TFileCommands::AcceptWindowDrops(QWidget* window) {
  // The drop target is made once and moved to the window given. A later call can pass another
  // window, or null to switch dropping off.
  if (!FWindowDrop) {
    FWindowDrop = new TFileDrop(this);
    FWindowDrop->setObjectName("FormDrop");
    FWindowDrop->OnDrop = [this](TFileDrop* sender) {
      std::vector<std::string> names;
      for (int i = 0; i < sender->WideFileNames().Count(); ++i) names.push_back(sender->WideFileNames().GetName(i));
      FormDropFiles(names);
    };
  }
  FWindowDrop->SetDropControl(window);
  FWindowDrop->SetEnableDrop(window != nullptr);
}

void TFileCommands::CreateFileDropTargets(const std::array<QWidget*, 4>& controls) {
  std::array<TFileDrop*, 4>& drops = State.FileDrops;
  // The position links a handler to its control: entry 0 of the controls gets FileDrop1Drop and
  // entry 3 the reference handler. Callers must keep that order.
  const std::array<std::function<void(TFileDrop*)>, 4> handlers = {
      [this](TFileDrop* s) { FileDrop1Drop(s); }, [this](TFileDrop* s) { FileDrop2Drop(s); },
      [this](TFileDrop* s) { FileDrop3Drop(s); }, [this](TFileDrop* s) { FileDropReferenceDrop(s); }};
  for (size_t i = 0; i < drops.size(); ++i) {
    // Makes the call repeatable. An old target is disabled and detached from its widget before it
    // is deleted, so the widget is not left with a dead receiver.
    if (drops[i]) {
      drops[i]->SetEnableDrop(false);
      drops[i]->SetDropControl(nullptr);
      delete drops[i];
      drops[i] = nullptr;
    }
    drops[i] = new TFileDrop(this);
    drops[i]->setObjectName(QString("FileDrop%1").arg(i + 1));
    drops[i]->OnDrop = handlers[i];
    drops[i]->SetDropControl(controls[i]);
    // A missing control still gets a target object, but a disabled one.
    drops[i]->SetEnableDrop(controls[i] != nullptr);
  }
}

void TFileCommands::FileDrop1Drop(TFileDrop* sender) {
  if (sender) OpenDroppedFiles(sender->WideFileNames());
}

void TFileCommands::FileDrop2Drop(TFileDrop* sender) {
  if (!sender) return;
  std::vector<std::string> names;
  for (int i = 0; i < sender->WideFileNames().Count(); ++i) names.push_back(sender->WideFileNames().GetName(i));
  Parts.CurveFiles->CurvesFileDrop(names);
}

void TFileCommands::FileDrop3Drop(TFileDrop* sender) {
  if (!sender || sender->FirstFileName().empty()) return;
  // One LUT can be active here, so the first dropped file is taken and the rest are ignored.
  const fs::path name(sender->FirstFileName());
  bool opened = false;
  emit ExternalLutOpened(name.string(), opened);
}

void TFileCommands::FileDropReferenceDrop(TFileDrop* sender) {
  if (!sender) return;
  // Unlike the test in OpenDroppedFiles, this one also holds in the compare mode. With no
  // reference shown the drop behaves like one on the work image.
  if (!ReferenceShown()) {
    FileDrop1Drop(sender);
    return;
  }
  if (!sender->FirstFileName().empty()) LoadReferencePicture(sender->FirstFileName());
  emit ViewStale();
  emit SignalPathStale();
  Doc.UpdateImage(true, false);
}

// ---- recent lists ----

TFileCommands::TFileCommands(TVantorelDocument& doc, const TFileCommandsState& state, const TFileCommandParts& parts,
                             const TRecentFileLists& recent, QWidget* parent)
    : QObject(parent), Doc(doc), State(state), Parts(parts), Recent(recent) {
  // Each list reopens its own kind of file.
  const std::array<std::function<void(const std::string&)>, RecentFileListCount> reopen = {
      [this](const std::string& name) { LoadPicture(name, false, true, true); },
      [this](const std::string& name) { OpenRecentPreset(name); },
      [this](const std::string& name) {
        bool opened = false;
        emit SwatchesFileOpened(fs::path(name), opened);
      },
      [this](const std::string& name) {
        bool opened = false;
        emit ExternalLutOpened(name, opened);
      },
      [this](const std::string& name) { OpenRecentChannelMixerPreset(name); },
      [this](const std::string& name) { OpenRecentProofingProfile(name); }};
  // The entries of the reopen array must stand in the order of the recent list indices. A list
  // that was not supplied is skipped. The function is copied into the lambda because the array
  // ends with this constructor.
  for (size_t i = 0; i < Recent.size(); ++i)
    if (Recent[i]) Recent[i]->OnSelect = [open = reopen[i]](TRecentFiles*, const std::string& name) { open(name); };
}

QWidget* TFileCommands::DialogParent() const { return qobject_cast<QWidget*>(parent()); }

void TFileCommands::OpenRecentPreset(const std::string& fileName) {
  // A LUT extension means the preset inside that LUT file is wanted, not the LUT itself. An
  // extension that is neither a LUT's nor ".LUX" is read by LoadPreset.
  const std::string ext = UpperExtension(fileName);
  if (IsLutDialogExtension(ext))
    Parts.PresetFiles->LoadPresetFromLutFile(fileName, true);
  else if (ext == ".LUX")
    Parts.PresetFiles->LoadPresetXML(fileName);
  else
    Parts.PresetFiles->LoadPreset(fileName);
}

void TFileCommands::OpenRecentChannelMixerPreset(const std::string& fileName) {
  if (!Parts.Channels || !Parts.Channels->LoadChannelMixerPreset(fileName))
    PlainMessageBox(Tr("Failed to load channel mixer preset from ") + fileName);
}

void TFileCommands::OpenRecentProofingProfile(const std::string& fileName) {
  bool loaded = false;
  emit ProofingProfileOpened(fileName, loaded);
  if (!loaded) PlainMessageBox(Tr("Failed to load proofing profile from ") + fileName);
}

// ---- File and Image menu commands ----

bool TFileCommands::ReferenceShown() const { return State.ShowModes.Reference && State.ShowModes.Reference(); }

bool TFileCommands::ShowingReference() const {
  // True when the reference has the view to itself. In the compare mode both pictures are visible
  // and the commands act on the work image. A compare callback that is not set counts as "not
  // comparing".
  return ReferenceShown() && !(State.ShowModes.Compare && State.ShowModes.Compare());
}

void TFileCommands::ShowReference(bool on) {
  // Nothing is emitted when the view is already in the wanted state or cannot be switched, so
  // callers may call this without testing first.
  if (ReferenceShown() == on || !State.ShowModes.SetReference) return;
  State.ShowModes.SetReference(on);
  emit ViewStale();
  emit PagesStale();
}

void TFileCommands::LoadImageButtonClick() {
  try {
    const std::string masks =
        "*.jpg;*.jpeg;*.tif;*.tiff;*.png;*.bmp;*.exr;*.3fr;*.ari;*.arw;*.crw;*.cr2;*.dcr;*.dng;*.eip;*.fff;*.iiq;"
        "*.mef;*.mos;*.mrw;*.mxf;*.nef;*.orf;*.pef;*.r3d;*.raf;*.rw2;*.srw;*.x3f";
    // The dialog takes pairs of a caption and its masks, separated by bars; masks within a pair
    // are separated by semicolons.
    const std::string filter = "All images (" + masks + ")|" + masks + "|RAW files (" + std::string(RawFileMasks) +
                               ")|" + RawFileMasks + "|*.*|*.*";
    // The dialog starts beside the work file, or in the last folder used when there is no work
    // file yet.
    const std::string folder =
        State.WorkFileName.empty() ? State.LastImageFolder : fs::path(State.WorkFileName).parent_path().string();
    const std::string chosen = NewOpenFileDialog(DialogParent(), filter, folder);
    if (chosen.empty()) return;
    LoadPicture(chosen, false, true, true);
    State.LastImageFolder = fs::path(chosen).parent_path().string();
    if (ShowingReference()) ShowReference(false);
  } catch (...) {
    PlainMessageBox("Exception in LoadImageButtonClick");
  }
}

void TFileCommands::MenuFileLoadNextFileClick(bool next) {
  // While a "_LogC.tif" stands in, the step runs among the sources.
  const bool fromSource = !State.SourceFileName.empty();
  const std::string from = fromSource ? State.SourceFileName : State.WorkFileName;
  if (!FileExists(from)) return;
  // Raw and OpenEXR files join the search just when the current photo came from such a source;
  // from a JPEG the step stays among ordinary images.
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
    if (fromSource && upper.size() > 9 && upper.compare(upper.size() - 9, 9, "_LOGC.TIF") == 0) {
      current = found;
      continue;
    }
    break;
  }
  // A search that comes back with the current file, under its work or its source name, counts as
  // finding nothing, so the same photo is not loaded again.
  if (!found.empty() && UpperAscii(found) != UpperAscii(State.WorkFileName) &&
      UpperAscii(found) != UpperAscii(State.SourceFileName)) {
    LoadPicture(found, false, true, true);
    return;
  }
  const std::string text =
      next ? Tr("No next image found in the folder") : Tr("No previous image found in the folder");
  emit Notify(text);
}

void TFileCommands::MenuLoadreferenceimageClick() {
  try {
    const std::string filter =
        "*.jpg;*.jpeg;*.tif;*.tiff;*.png;*.bmp;*.exr|*.jpg;*.jpeg;*.tif;*.tiff;*.png;*.bmp;*.exr|*.*|*.*";
    const std::string chosen =
        NewOpenFileDialog(DialogParent(), filter, fs::path(State.ReferenceFileName).parent_path().string());
    if (chosen.empty()) return;
    // The view changes to the reference after a successful load; on failure it stays as it was.
    if (LoadReferencePicture(chosen)) ShowReference(true);
  } catch (...) {
    PlainMessageBox("Vantorel Pro: Exception in MenuLoadReferenceImage");
  }
}

void TFileCommands::MenuFileLoadNextReferenceFileClick(bool next) {
  const std::string& reference = State.ReferenceFileName;
  if (!FileExists(reference)) return;
  std::string found;
  if (next)
    GetNextFileInFolder(reference, NextImageMasks, found);
  else
    GetPrevFileInFolder(reference, NextImageMasks, found);
  // Finding the same file again counts as the end of the folder and leads to the note below.
  if (!found.empty() && UpperAscii(found) != UpperAscii(reference)) {
    LoadReferencePicture(found);
    return;
  }
  const std::string text =
      next ? Tr("No next image found in the folder") : Tr("No previous image found in the folder");
  emit Notify(text);
}

std::string TFileCommands::FileInformationText() const {
  std::string metadata;
  try {
    // A picture without metadata has a null holder: both counts are then 0 and the two sections
    // stay empty.
    FIBITMAP* holder = State.MetadataBitmap.get();
    std::string mainTags, exifTags;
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
  // Reached even after a metadata failure, so the size is still shown. The levels are counted for
  // an image with pixels and given as 0 otherwise.
  const TImage64& image = Doc.SourceImage.Image64;
  return Tr("Image Width: ") + std::to_string(image.Width) + "\n" + Tr("Image Height: ") +
         std::to_string(image.Height) + "\n" + Tr("Unique levels: ") +
         std::to_string(TImage64::IsEmpty(image) ? 0 : TImage64::CountUsedLevels(image)) + "\n" + metadata;
}

void TFileCommands::FileInformation1Click() { PlainMessageBox(FileInformationText()); }

void TFileCommands::PasteButtonClick() {
  // Each way out below has to create the renderer again when this call blocked it, including the
  // early returns and the exception handler.
  const bool blocked = Doc.RendererBlock();
  const QMimeData* data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
  try {
    // File names are looked at before pixels, because a program that copies files may also put a
    // picture on the clipboard.
    if (data && data->hasUrls()) {
      TFileNameList files;
      for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.Add(url.toLocalFile().toStdString());
      // The renderer is restored before the files are opened, since LoadPicture blocks and
      // restores it for itself.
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
    if (IsAltDown()) {
      // On the Curves page the picture is a grade to copy: the curves are
      // extracted toward it and the work image stays.
      TImage32Holder picture;
      // The curves get an 8-bit copy. The pasted picture keeps its own transparency, as it is
      // still needed for an ordinary paste when no page takes the copy.
      TImage64::CopyToImage32(pasted.I, picture.I);
      // The whole picture is the grade to copy, whatever its transparency.
      if (picture.I.Data) TImage32::SetAlpha(picture.I, 255);
      bool taken = false;
      if (picture.I.Data) emit CurvesPicturePasted(picture.I, taken);
      if (taken) {
        if (blocked) Doc.RendererCreate();
        return;
      }
    }
    const bool leaveReference = ShowingReference();
    // A label and not a path, so FileExists fails for it and the next and previous commands do
    // nothing after a paste.
    State.WorkFileName = " *** Image from clipboard ***";
    State.SourceFileName.clear();
    TImageVBPP::Dispose(&Doc.SourceImage);
    Doc.SourceImage.Image64 = pasted.I;
    // The document owns the pixels from here; the holder is emptied so that it does not free them.
    pasted.I = TImage64{};
    Doc.SourceImageSize[0] = Doc.SourceImage.GetWidth();
    Doc.SourceImageSize[1] = Doc.SourceImage.GetHeight();
    emit WorkImageChanged();
    if (Doc.DistributionCalculator) Doc.DistributionCalculator->InvalidateAll();
    emit PagesStale();
    // A pasted picture is treated as sRGB. The profile is set before the source is reprocessed
    // below, which has to work with the new one.
    Doc.SourceProfile = ProfileBlob(TRawOutputProfile::SRGB);
    Doc.SourceProfileName = "sRGB";
    emit InputProfileStale();
    emit ColourManagementStale();
    emit SourceReprocessWanted();
    Doc.UpdateImage(true, false);
    Doc.RendererCreate();
    Doc.ProcessImageStart();
    // The pasted picture is the work image: the view shows it.
    if (leaveReference) ShowReference(false);
  } catch (...) {
    PlainMessageBox("Vantorel Pro: Exception in PasteButtonClick");
    if (blocked) Doc.RendererCreate();
  }
}

void TFileCommands::Pasteimageasreference1Click() {
  const QMimeData* data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
  try {
    if (data && data->hasUrls()) {
      if (data->urls().isEmpty()) {
        PlainMessageBox(Tr("Error: 0 files in clipboard"));
        return;
      }
      // Of several copied files the first is used.
      LoadReferencePicture(data->urls().first().toLocalFile().toStdString());
    } else {
      TImage64Holder pasted;
      if (!data || !data->hasImage() || !ImageFromQImage(qvariant_cast<QImage>(data->imageData()), pasted.I)) {
        PlainMessageBox(Tr("No image in clipboard"));
        return;
      }
      emit ReferenceImageTaken(pasted);
      // Pasted pixels are not converted; they are taken to be in the work image's profile. A
      // reference loaded from a file is converted to it instead.
      CopyICCBlob(Doc.SourceProfile, State.ReferenceProfile);
    }
  } catch (...) {
    PlainMessageBox("Vantorel Pro: Exception in PasteImageAsReference 1");
    return;
  }
  ShowReference(true);
  emit ViewStale();
  emit PagesStale();
  Doc.UpdateImage(true, false);
}

void TFileCommands::PasteImageGlyphSwitchClick() {
  if (ShowingReference())
    Pasteimageasreference1Click();
  else
    PasteButtonClick();
}

void TFileCommands::MenuImageSnapshotprocessedimageasreference1Click() {
  // The shared pointer keeps this LUT alive while the image is processed, even if a newer one
  // replaces it meanwhile.
  const std::shared_ptr<const T3DLut> lut = Doc.CurrentLut();
  if (!lut) return;
  TImage64Holder processed;
  if (!Doc.ProcessedWorkImage(*lut, State.UseAlphaChannel, processed.I)) return;
  emit ReferenceImageTaken(processed);
  ReferenceMetadataFileName = State.WorkMetadataFileName;
  CopyICCBlob(Doc.SourceProfile, State.ReferenceProfile);
  const fs::path work(State.WorkFileName);
  // "/a/IMG.tif" gives "/a/IMG(Processed).tif". It is a name to show; the snapshot itself stays in
  // memory.
  State.ReferenceFileName = (work.parent_path() / work.stem()).string() + "(Processed)" + work.extension().string();
  emit ViewStale();
}

// Runs an edit of the work pixels with the renderer stopped. The edit returns whether it changed
// the image: if so, WorkImageChanged informs the rest; if not, the picture is just updated. The
// renderer is back before either happens.
void TFileCommands::EditWorkImage(const std::function<bool()>& edit) {
  const bool blocked = Doc.RendererBlock();
  const bool changed = edit();
  if (blocked || !Doc.LutRenderer) Doc.RendererCreate();
  if (changed)
    emit WorkImageChanged();
  else
    Doc.UpdateImage(true, false);
}

void TFileCommands::Swapworkandreferenceimages1Click() {
  const bool blocked = Doc.RendererBlock();
  std::swap(State.WorkFileName, State.ReferenceFileName);
  State.SourceFileName.clear();
  // The pixel buffers change owner without being copied, and the recorded size has to be taken
  // again right after.
  std::swap(Doc.SourceImage.Image64, State.ReferenceImage.I);
  Doc.SourceImageSize[0] = Doc.SourceImage.GetWidth();
  Doc.SourceImageSize[1] = Doc.SourceImage.GetHeight();
  // The profiles are not exchanged: a reference is held in the work image's profile, so one
  // profile describes both pictures.
  CopyICCBlob(Doc.SourceProfile, State.ReferenceProfile);
  emit WorkImageChanged();
  if (blocked || !Doc.LutRenderer) Doc.RendererCreate();
  emit ViewStale();
  emit CaptionStale();
  Doc.UpdateImage(true, false);
  if (Doc.DistributionCalculator) Doc.DistributionCalculator->InvalidateAll();
  emit PagesStale();
}

namespace {

// Crops Image in place to Rect; false (image untouched) when nothing remains.
bool CropInPlace(TImage64& image, const TRect& rect) {
  // The right and bottom edges are exclusive, so equal edges mean an empty area.
  if (TImage64::IsEmpty(image) || rect.Right <= rect.Left || rect.Bottom <= rect.Top) return false;
  TImage64Holder cropped;
  TImage64::Crop(image, cropped.I, rect);
  if (TImage64::IsEmpty(cropped.I)) return false;
  // After the swap the local holder owns the old pixels and frees them on return.
  std::swap(image, cropped.I);
  return true;
}

}  // namespace

void TFileCommands::Splitimagetoimageandreference1Click(bool horizontally) {
  if (TImage64::IsEmpty(Doc.SourceImage.Image64)) return;
  EditWorkImage([&] {
    // For a width of 1001 the work image gets columns 0 to 499 and the reference columns 500 to
    // 1000, so the odd column goes to the reference and none is lost.
    const int32_t w = Doc.SourceImage.Image64.Width, h = Doc.SourceImage.Image64.Height;
    TImage64Holder reference;
    const TRect referenceRect = horizontally ? MakeRect(w / 2, 0, w, h) : MakeRect(0, h / 2, w, h);
    const TRect workRect = horizontally ? MakeRect(0, 0, w / 2, h) : MakeRect(0, 0, w, h / 2);
    // The reference part is cut first, because cropping in place replaces the picture both parts
    // come from.
    TImage64::Crop(Doc.SourceImage.Image64, reference.I, referenceRect);
    // An image one pixel wide leaves no work half: the edit returns false, the part already cut is
    // freed and the present reference stays.
    if (TImage64::IsEmpty(reference.I) || !CropInPlace(Doc.SourceImage.Image64, workRect)) return false;
    State.ReferenceImage = std::move(reference);
    return true;
  });
  emit ViewStale();
}

void TFileCommands::Cropcenterpartonimageandreference1Click() {
  EditWorkImage([&] {
    auto centre = [](TImage64& image) {
      const int32_t w = image.Width, h = image.Height;
      // Keeps the middle half of both sides: a width of 400 leaves columns 100 to 299. A picture
      // too small for that stays as it is.
      CropInPlace(image, MakeRect(w / 4, h / 4, 3 * w / 4, 3 * h / 4));
    };
    if (!TImage64::IsEmpty(State.ReferenceImage.I)) centre(State.ReferenceImage.I);
    centre(Doc.SourceImage.Image64);
    return true;
  });
  emit ViewStale();
}

void TFileCommands::Croptoalphachannelselection1Click() {
  // The command acts on the picture in view; in the compare mode that is the work image.
  const bool work = !ShowingReference();
  TImage64& image = work ? Doc.SourceImage.Image64 : State.ReferenceImage.I;
  if (TImage64::IsEmpty(image)) return;
  TRect rect;
  TImage64::GetAlphaBounds(image, rect);
  // Negative bounds mean that no pixel is selected.
  if (rect.Left < 0 || rect.Top < 0) {
    PlainMessageBox(Tr("Please select rectangle with alpha selection tool first"));
    return;
  }
  // The bounds are inclusive, the crop's right and bottom edges exclusive.
  ++rect.Right;
  ++rect.Bottom;
  // The work image needs the renderer stopped while its pixels are replaced. The reference is
  // cropped directly and signalled just when something changed.
  if (work) {
    EditWorkImage([&] { return CropInPlace(image, rect); });
  } else if (CropInPlace(image, rect)) {
    emit ReferenceImageEdited();
  }
  emit ViewStale();
}

// ---- menu items ----

void TFileCommands::CreateFileMenuItems(QMenu* MenuFile, TCommandTable& commands) {
  if (!MenuFile) return;
  // One row of the table per item, in the menu's order.
  struct TRow {
    const char* Name;
    const char* Caption;
    QKeySequence Keys;
    std::function<void()> Run;
    bool SeparatorBefore = false;
  };
  // Turns a row into a command and hands it to the table, which puts the item into the menu. A row
  // without keys passes no key sequence, so no empty shortcut is registered. The Run functions
  // hold this object's pointer, so it must live as long as the items can be triggered.
  const auto add = [&commands](QMenu* menu, const TRow& row) {
    TCommand c{row.Name, row.Caption, {}, false, false, {}, row.Run};
    if (!row.Keys.isEmpty()) c.Keys = {row.Keys};
    c.SeparatorBefore = row.SeparatorBefore;
    commands.Add(menu, std::move(c));
  };
  add(MenuFile, {"MenuFileLoadimage1", "Open image...", QKeySequence(Qt::CTRL | Qt::Key_O),
                 [this] { LoadImageButtonClick(); }, true});
  FileMenuOpenrecent = MenuFile->addMenu(QString::fromStdString(Tr("Recent images")));
  FileMenuOpenrecent->setObjectName("FileMenuOpenrecent");
  // The view has to exist before the fill below, which does nothing without it. The submenu is
  // added between two groups of rows, and that fixes its place in the menu.
  FileMenuOpenrecentView = std::make_shared<TQtMenuView>(FileMenuOpenrecent);
  FillRecentImagesMenu();
  const TRow loading[] = {
      {"MenuFile.Loadnextimageinfolder", "Load next image in folder", QKeySequence(Qt::ALT | Qt::Key_Right),
       [this] { MenuFileLoadNextFileClick(true); }},
      {"MenuFile.Loadpreviousimageinfolder", "Load previous image in folder", QKeySequence(Qt::ALT | Qt::Key_Left),
       [this] { MenuFileLoadNextFileClick(false); }},
      {"MenuFile.Loadreferenceimage", "Load reference image", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
       [this] { MenuLoadreferenceimageClick(); }},
      {"MenuFile.Loadnextreferenceimageinfolder", "Load next reference image in folder",
       QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Right), [this] { MenuFileLoadNextReferenceFileClick(true); }},
      {"MenuFile.Loadpreviousreferenceimageinfolder", "Load previous reference image in folder",
       QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Left), [this] { MenuFileLoadNextReferenceFileClick(false); }},
      {"MenuFile.FileInformation", "File Information...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I),
       [this] { FileInformation1Click(); }},
      {"MenuFile.Pasteimage", "Paste image", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { PasteButtonClick(); }},
      {"MenuFile.Pasteimageasreference", "Paste image as reference", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
       [this] { Pasteimageasreference1Click(); }},
      // The export asks the exchange for its file and format straight away.
      {"Export3DLUTFile1", "Export 3DLUT File...", QKeySequence(Qt::CTRL | Qt::Key_E),
       [this] { Parts.Exchange->SaveTo3dLutButtonClick(); }, true},
      {"SaveImageas1", "Save Image as...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
       [this] { Parts.Exchange->SaveImageas1Click(); }},
      {"MenuFile.Copyprocessedimage", "Copy processed image", QKeySequence(Qt::CTRL | Qt::Key_C),
       [this] { Parts.Exchange->mnuCopyprocessedimageClick(); }},
      {"Send3DLUTtoPhotoshop1", "Send 3DLUT to Photoshop", QKeySequence(Qt::CTRL | Qt::Key_P),
       [this] { Parts.Exchange->LUTToPhotoshopButtonClick(); }},
      {"MenuFile.SendProcessedImagetoPhotoshopLayer", "Send Processed Image to Photoshop Layer",
       QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L), [this] { Parts.Exchange->ExportProcessedImagetoPhotoshopLayer1Click(); }},
      {"MenuFile.ImportimagefromPocketlume", "Import image from Pocketlume", {},
       [this] { Parts.Exchange->ImportimagefromPocketlume1Click(); }},
  };
  for (const TRow& row : loading) add(MenuFile, row);
  QMenu* image = commands.Menu("Image");
  const TRow imageRows[] = {
      {"MenuImage.Snapshotprocessedimageasreference", "Snapshot processed image as reference", {},
       [this] { MenuImageSnapshotprocessedimageasreference1Click(); }},
      {"MenuImage.Swapworkandreferenceimages", "Swap work and reference images", QKeySequence(Qt::ALT | Qt::Key_Equal),
       [this] { Swapworkandreferenceimages1Click(); }},
      {"MenuImage.Splitimagetoimageandreferencevertically", "Split image to image and reference vertically", {},
       [this] { Splitimagetoimageandreference1Click(false); }},
      {"MenuImage.Splitimagetoimageandreferencehorizontally", "Split image to image and reference horizontally", {},
       [this] { Splitimagetoimageandreference1Click(true); }},
      {"MenuImage.Croptoalphachannelselection", "Crop to alpha channel selection",
       QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Y), [this] { Croptoalphachannelselection1Click(); }},
      {"MenuImage.Cropcenterpartonimageandreference", "Crop center part on image and reference", {},
       [this] { Cropcenterpartonimageandreference1Click(); }},
  };
  for (const TRow& row : imageRows) add(image, row);
}

void TFileCommands::FillRecentImagesMenu() {
  // Also called after a photo has loaded; it does nothing as long as the menu has not been made or
  // there is no image list.
  if (FileMenuOpenrecentView && Recent[RecentImageFiles]) Recent[RecentImageFiles]->FillMenu(*FileMenuOpenrecentView);
}

// ---- what a raw file brings besides its pixels ----

void TFileCommands::SetWhiteBalanceFromRaw(TTransformPage& page, float red, float green, float blue) {
  TTransformPage* t = &page;
  // The balance is set first, as the loop below stores the resulting knob positions.
  t->SetWhiteBalanceFromColor(true, true, red, green, blue, -1);
  // The raw file's balance becomes what a reset of the knobs returns to.
  for (TKnob* knob : {t->TransformWhiteBalanceKnob, t->TransformTintKnob})
    if (knob) knob->SetDefaultValue(knob->Value());
  // The exposure changes just when it stands at exactly 0.5; another value is left alone.
  if (TKnob* exposure = t->TransformExposureKnob; exposure && exposure->ValueS() == 0.5f) exposure->SetValueS(0.395f);
}

void TFileCommands::SetColorMatrixFromRaw(const TMixerMatrix& matrix, int rawColourItem) {
  // Used unchanged when the raw profile is sRGB. For AdobeRGB and ProPhoto the 3 by 3 part is
  // computed again for that output space.
  TMixerMatrix m = matrix;
  const TRawOutputProfile profile = RawColourChoice(rawColourItem).Profile;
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
    // The inner block ends the pause before the signal goes out, so receivers find the grid
    // complete and the calculator running.
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    ChannelMixerToGridBox(m, mixer->ChannelMixerGrid->Lattice.get(), true, mixer->CameraCalibration->Value == 1);
  }
  emit RawColourMatrixApplied();
}

TRawDecodeSettings RawDecodeSettingsFromPreferences() {
  const TPreferencesModel& p = VantorelPreferences();
  TRawDecodeSettings s;
  s.Debanding = p.Checked("LibRawDebandingCheckBox");
  s.LineNoiseReduction = p.Checked("LibRawLineNoiseReductionCheckBox");
  s.ChromaticAberration = p.Checked("LibrawChromaticAberrationsCheckBox");
  // A list without a selection can give a negative index; it is read as the first item. The same
  // holds for the demosaic and highlight choices.
  s.Denoise = std::max(0, p.ItemIndex("LibrawDenoiseComboBox"));
  s.AHDPasses = p.Position("LibRawAHDPassesTrackBar");
  s.Demosaic = std::max(0, p.ItemIndex("LibrawDemosaicComboBox"));
  s.Highlight = std::max(0, p.ItemIndex("LibrawHighlightsComboBox"));
  s.UniWB = p.Checked("LibrawUniWBCheckBox");
  return s;
}
