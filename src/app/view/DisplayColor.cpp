/*
 * Turns ICC profiles into the lcms transforms that carry the image's colours to the monitor, to a
 * soft proof and to and from Lab, and keeps them in the state shared through DisplayColor().
 * LoadInputProfile settles the image profile, then ManageColorProfile rebuilds the Lab set and
 * takes a monitor profile according to the mode; taking one ends in MakeCMSTransforms, which joins
 * both profiles. The image profile must therefore be stored before either set is built. Assigning
 * or converting a profile replaces the document's profile bytes and runs the same path again,
 * while the menu handlers change a setting and rebuild what depends on it.
 */
#include "app/view/DisplayColor.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/document/Texts.h"
#include "app/document/VantorelDocument.h"
#include "platform/AtomicFileWrite.h"
#include "base/DebugLog.h"
#include "base/GetText.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorLab.h"
#include "colour/LibColorSpaces.h"
#include "colour/LogGamma.h"
#include "io/ImagesCMS.h"
#include "pipeline/UndoRedoList.h"
#include "platform/MonitorProfile.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformPaths.h"

namespace {

void Report(const std::string& text) { PlainMessageBox(text); }

// The search is case-sensitive, so callers pass text already put through UpperAscii and parts
// written in capitals.
bool Contains(const std::string& text, std::initializer_list<const char*> parts) {
  for (const char* p : parts)
    if (text.find(p) != std::string::npos) return true;
  return false;
}

// Gives a new handle at each call, which the caller has to own; here it goes straight into
// ShareProfile.
cmsHPROFILE SRGB() { return cmsCreate_sRGBProfile(); }

// The shared pointer keeps the profile alive while transforms are made from it, even if the state
// gets another image profile meanwhile.
TSharedProfile ImageProfileOrSRGB() {
  TDisplayColorState& s = DisplayColor();
  return s.ImageProfile ? s.ImageProfile : ShareProfile(SRGB());
}

// A profile file's bytes, empty when it cannot be read; the bytes handed
// over as they are.
std::vector<uint8_t> BytesOf(const TMonitorProfileData& data) {
  if (!data.Bytes.empty() || data.File.empty()) return data.Bytes;
  // Profiles are small: 16 MB is far beyond any real one.
  constexpr std::uintmax_t limit = 16u << 20;
  // With an error code a missing file ends in an empty result instead of a filesystem exception.
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(data.File, ec);
  // An error, an empty file and one above 16,777,216 bytes all give the same empty answer, before
  // any memory is taken for the contents.
  if (ec || size == 0 || size > limit) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  std::ifstream in(data.File, std::ios::binary);
  // A short read, as when the file shrinks after it was measured, drops everything rather than
  // hand on a truncated profile.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return {};
  return bytes;
}

// What the menu says of a monitor profile in use: its description, and its
// file where it has one.
std::string MonitorProfileLabel(cmsHPROFILE profile, const std::string& file) {
  std::string description = GetProfileDescription(profile);
  if (description.empty()) description = Tr("unnamed profile");
  return file.empty() ? description : description + " (" + file + ")";
}

// The version is appended with two decimals, so a profile of version 4.3 ends in " v.4.30". The
// result is therefore not empty even without a description, and searches in it must look for
// parts, not for the whole name.
std::string ProfileName(cmsHPROFILE profile) {
  char version[32];
  std::snprintf(version, sizeof version, "%.2f", cmsGetProfileVersion(profile));
  return GetProfileDescription(profile) + " v." + version;
}

}  // namespace

// Builds no profile and no transform. InitDisplayColor has to run for the first image profile and
// Lab set to exist.
TDisplayColour::TDisplayColour(TVantorelDocument& doc, const TDisplayColourSettings& settings,
                               TImage64Holder& referenceImage, TICCProfileBlob& referenceProfile,
                               const std::string& workMetadataFileName, QWidget* screenWidget, QObject* parent)
    : QObject(parent),
      Doc(doc),
      Settings(settings),
      ReferenceImage(referenceImage),
      ReferenceProfile(referenceProfile),
      WorkMetadataFileName(workMetadataFileName),
      ScreenWidget(screenWidget) {}

// ---- transforms ----

void TDisplayColour::MakeCMSTransforms() {
  // The new set is filled aside and stored as the last step, so an exception on the way leaves the
  // previously published set in place. ViewStale goes out in both cases.
  TDisplayColorState& s = DisplayColor();
  try {
    auto t = std::make_shared<TDisplayTransforms>();
    // Either switch alone selects the proofing path, so a gamut warning works with soft proofing
    // off.
    t->Proofing = s.SoftProofing || s.GamutWarning;
    if (s.MonitorProfile) {
      // Discarding the image profile changes only the input side of the display here; the Lab
      // transforms go on reading the real image profile.
      const TSharedProfile input = Settings.DiscardImageProfile ? ShareProfile(SRGB()) : ImageProfileOrSRGB();
      const int32_t index = VantorelPreferences().ItemIndex("CMSIntentComboBox");
      // The combo box index is used directly as the ICC intent, whose standard values run from 0
      // to 3. No selection (-1) or anything above 3 falls back to 0, perceptual.
      s.Intent = index >= 0 && index <= 3 ? index : 0;
      const cmsUInt32Number intent = static_cast<cmsUInt32Number>(s.Intent);
      void* monitor = s.MonitorProfile.get();
      // The plain transforms get flags 0. Black point compensation, gamut check and proofing act
      // only on the pair built below with a proofing profile.
      t->Display8.reset(cmsCreateTransform(input.get(), TYPE_BGRA_8, monitor, TYPE_BGR_8, intent, 0));
      t->Display16.reset(cmsCreateTransform(input.get(), TYPE_RGBA_16, monitor, TYPE_BGR_8, intent, 0));
      t->Display24.reset(cmsCreateTransform(input.get(), TYPE_BGR_8, monitor, TYPE_BGR_8, intent, 0));
      cmsUInt32Number flags = 0;
      if (s.BlackPointCompensation) flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
      if (s.GamutWarning) flags |= cmsFLAGS_GAMUTCHECK;
      if (s.SoftProofing) flags |= cmsFLAGS_SOFTPROOFING;
      // Out-of-gamut pixels are painted with this colour: 0x7F80 of 0xFFFF in the first three
      // channels is 32640 / 65535, a neutral grey of about 50 %. The codes are set for lcms's
      // default context, not for one transform.
      cmsUInt16Number alarm[cmsMAXCHANNELS] = {0x7F80, 0x7F80, 0x7F80};
      cmsSetAlarmCodes(alarm);
      if (s.ProofingProfile) {
        t->Proof8.reset(cmsCreateProofingTransform(input.get(), TYPE_BGRA_8, monitor, TYPE_BGR_8,
                                                   s.ProofingProfile.get(), intent, intent, flags));
        t->Proof16.reset(cmsCreateProofingTransform(input.get(), TYPE_RGBA_16, monitor, TYPE_BGR_8,
                                                    s.ProofingProfile.get(), intent, intent, flags));
      } else {
        // Without a proofing profile the proofing path shows the plain display.
        t->Proof8.reset(cmsCreateTransform(input.get(), TYPE_BGRA_8, monitor, TYPE_BGR_8, intent, 0));
        t->Proof16.reset(cmsCreateTransform(input.get(), TYPE_RGBA_16, monitor, TYPE_BGR_8, intent, 0));
      }
    }
    // Published whole: a pass that took the old set keeps it until it ends.
    s.Display.store(std::move(t));
  } catch (const std::exception& e) {
    DebugLog(std::string("MakeCMSTransforms: ") + e.what());
  }
  emit ViewStale();
}

// The two directions use different Lab profiles: image to Lab is relative to D50, Lab to image to
// the chart's white point. The old set is freed first, so after a failure there is no Lab set
// until the next successful call.
void TDisplayColour::MakeLABTransforms() {
  TDisplayColorState& s = DisplayColor();
  try {
    FreeLabTransforms();
    TProfileHolder lab2(cmsCreateLab2Profile(cmsD50_xyY()));
    TProfileHolder lab4(cmsCreateLab4Profile(&s.ChartWhitePoint));
    const TSharedProfile image = ImageProfileOrSRGB();
    // The Lab profiles may close at the end of this block, since an lcms transform no longer needs
    // its profiles once it is made.
    auto t = std::make_shared<TLabTransforms>();
    const cmsUInt32Number abs = INTENT_ABSOLUTE_COLORIMETRIC;
    t->ImageToLab8.reset(cmsCreateTransform(image.get(), TYPE_BGRA_8, lab2.get(), TYPE_Lab_FLT, abs, 0));
    t->ImageToLabFloat.reset(cmsCreateTransform(image.get(), TYPE_RGBA_FLT, lab2.get(), TYPE_Lab_FLT, abs, 0));
    t->LabToImage8.reset(cmsCreateTransform(lab4.get(), TYPE_Lab_FLT, image.get(), TYPE_BGRA_8, abs, 0));
    t->LabToImage8B.reset(cmsCreateTransform(lab4.get(), TYPE_Lab_FLT, image.get(), TYPE_BGRA_8, abs, 0));
    t->LabToImage16.reset(cmsCreateTransform(lab4.get(), TYPE_Lab_FLT, image.get(), TYPE_RGBA_16, abs, 0));
    t->LabToImageFloat.reset(cmsCreateTransform(lab4.get(), TYPE_Lab_FLT, image.get(), TYPE_RGBA_FLT, abs, 0));
    s.Lab.store(std::move(t));
    // Comes after the store, so that whoever answers the signals finds the new set.
    UpdateWatchesColorProfiles();
  } catch (...) {
    Report("Exception in MakeLABTransforms");
  }
}

void TDisplayColour::UpdateWatchesColorProfiles() {
  // The picker's plates show its colours through the new display transform
  // at once; the analyzer's read-outs take theirs at its next update.
  emit ReadoutTransformsChanged();
  emit ViewStale();
}

// ---- monitor profile ----

void TDisplayColour::LoadColorProfile(const std::string& fileName) {
  LoadMonitorProfile(TMonitorProfileData(fileName), true);
}

// Whatever is asked for, a normal run ends with a profile in use: the wanted one if it opens and
// can take RGB, otherwise sRGB. If an exception cuts in before that, MonitorProfile stays null,
// which makes TakeMonitorProfile load again at its next call.
void TDisplayColour::LoadMonitorProfile(const TMonitorProfileData& wanted, bool tellFailure) {
  TDisplayColorState& s = DisplayColor();
  try {
    s.MonitorProfile.reset();
    FreeDisplayTransforms();
    std::vector<uint8_t> bytes = BytesOf(wanted);
    TSharedProfile profile;
    if (!wanted.Empty()) {
      if (!bytes.empty()) profile = ShareProfile(cmsOpenProfileFromMem(bytes.data(), bytes.size()));
      // The display converts the program's RGB to the monitor's colours only.
      if (profile && !ProfileTakesRGB(profile.get(), false, true)) profile.reset();
      if (!profile && tellFailure)
        Report("Failed to load color profile: " +
               (wanted.File.empty() ? Tr("the monitor profile the desktop publishes") : wanted.File) + ". Using sRGB");
    }
    // File and bytes are recorded even when the profile proved unusable. TakeMonitorProfile then
    // recognises the same bad file next time and neither loads nor reports it again.
    s.MonitorProfileFile = wanted.File.empty() ? "<none>" : wanted.File;
    s.MonitorProfileBytes = std::move(bytes);
    s.MonitorProfileName = profile ? MonitorProfileLabel(profile.get(), wanted.File) : "<none>";
    s.MonitorProfile = profile ? profile : ShareProfile(SRGB());
    // Must follow the assignment of MonitorProfile, because the display set is built from it.
    MakeCMSTransforms();
    emit MonitorProfileChanged();
    if (Doc.UpdateLockCount == 0) Doc.UpdateImage(true, false);
  } catch (...) {
    Report("Vantorel Pro: Exception in LoadColorProfile");
  }
}

// Returns true when a load was made, whether or not the profile was usable, and false when the one
// in use was kept. Keeping it needs the same file name, the same bytes and a live profile; Always
// overrides all three.
bool TDisplayColour::TakeMonitorProfile(TMonitorProfileData wanted, bool always) {
  TDisplayColorState& s = DisplayColor();
  // What a file holds now: the same file rewritten is a new profile.
  if (wanted.Bytes.empty() && !wanted.File.empty()) wanted.Bytes = BytesOf(wanted);
  const std::string file = wanted.File.empty() ? "<none>" : wanted.File;
  const bool same = file == s.MonitorProfileFile && wanted.Bytes == s.MonitorProfileBytes;
  if (!always && same && s.MonitorProfile) return false;
  // A profile that cannot be used was told of when it came; taken again
  // as it was (for a new image, another intent) it is not told of again.
  LoadMonitorProfile(wanted, !same);
  return true;
}

void TDisplayColour::ForgetMonitorProfile() {
  TDisplayColorState& s = DisplayColor();
  s.MonitorProfileFile.clear();
  s.MonitorProfileBytes.clear();
}

void TDisplayColour::UnmanageDisplay() {
  TDisplayColorState& s = DisplayColor();
  s.MonitorProfileName = "<CMS DISABLED>";
  s.MonitorProfile.reset();
  s.MonitorProfileFile.clear();
  s.MonitorProfileBytes.clear();
  // Without a monitor profile the set is empty: pictures go to the screen
  // as their numbers are.
  MakeCMSTransforms();
  emit MonitorProfileChanged();
}

// rebuildLab says that the image side changed. Besides rebuilding the Lab set it makes an
// unchanged monitor profile be taken again, since the image profile is the input of the display
// transforms too. force does the latter without touching the Lab set.
void TDisplayColour::ManageColorProfile(bool rebuildLab, bool force) {
  if (Settings.ColorManagementOff) return;
  TDisplayColorState& s = DisplayColor();
  const TDisplayColourSettings& settings = Settings;
  if (rebuildLab) MakeLABTransforms();
  // Nobody sees a display: the image's own transforms are all a job needs.
  const int32_t mode = RunAttendance() == TRunAttendance::Unseen ? -1 : settings.ICCMode;
  switch (mode) {
    case 0: {
      TMonitorProfileData detected;
      // If detection throws, detected stays empty and the steps below go on as if the system had
      // no profile.
      try {
        detected = MonitorProfileFor(ScreenWidget);
      } catch (...) {
        Report("Vantorel Pro ManageColor Profile - Exception 4");
      }
      // Read here because the next step moves detected away.
      s.DetectedMonitorProfileFile = detected.File;
      // Without a profile from the system the display is taken as sRGB,
      // quietly; a profile the desktop changed since is taken anew.
      try {
        if (TakeMonitorProfile(std::move(detected), rebuildLab || force)) emit CaptionStale();
      } catch (...) {
        Report("Vantorel Pro ManageColor Profile - Exception 6");
      }
      break;
    }
    case 1:
      if (!settings.CustomICC.empty()) TakeMonitorProfile(TMonitorProfileData(settings.CustomICC), rebuildLab || force);
      break;
    case 2:
      if (s.MonitorProfileName != "<none>" || rebuildLab || force || !s.MonitorProfile) {
        s.MonitorProfileName = "<none>";
        LoadColorProfile("");
        emit CaptionStale();
      }
      break;
    case 3:
      FreeLabTransforms();
      UnmanageDisplay();
      emit CaptionStale();
      break;
    default:
      break;
  }
  // Reached in every mode, also when the monitor profile was kept, so the read-outs and the
  // picture follow a new Lab set.
  UpdateWatchesColorProfiles();
  Doc.UpdateImage(true, false);
}

// ---- the image profile ----

void TDisplayColour::LoadInputProfile() {
  // The document's profile bytes decide. No bytes means sRGB without a word; bytes that do not
  // open or cannot be read as RGB mean sRGB with a message.
  TDisplayColorState& s = DisplayColor();
  try {
    const TICCProfileBlob& blob = Doc.SourceProfile;
    TSharedProfile profile;
    std::string name = "sRGB";
    if (blob.HasData()) {
      profile = ShareProfile(cmsOpenProfileFromMem(blob.Data.data(), blob.Size()));
      // The image's RGB colours are read through it.
      if (profile && !ProfileTakesRGB(profile.get(), true, false)) profile.reset();
      if (profile) {
        name = ProfileName(profile.get());
      } else {
        Report("Failed to load ICC color profile from image: " + WorkMetadataFileName + ". Assigning sRGB");
      }
    }
    if (!profile) profile = ShareProfile(SRGB());
    // Must be stored before ManageColorProfile below, which builds both the Lab and the display
    // transforms from it.
    s.ImageProfile = profile;
    s.ImageProfileName = name;
    Doc.WorkingColorSpace = WorkingColorSpaceOf(profile.get(), name);
    emit WorkingColorSpaceChanged();
    Doc.SourceProfileName = name;
    ManageColorProfile(true, false);
    // The Lab transforms follow the image profile even with colour
    // management off: the working curve is measured through them.
    if (Settings.ColorManagementOff) MakeLABTransforms();
    const std::string upper = UpperAscii(name);
    s.ImageGamma = 2.4f;
    if (Contains(upper, {"REC.709", "REC. 709", "REC 709", "REC709"}))
      s.ImageGamma = 2.2f;
    else if (Contains(upper, {"PROPHOTO", "PRO PHOTO"}))
      s.ImageGamma = 1.8f;
    // Tested last, so it overrides the others: "ProPhoto RGB Linear" first gets 1.8 and ends with
    // 1.0.
    if (Contains(upper, {"LINEAR"})) s.ImageGamma = 1.0f;
  } catch (...) {
    Report("Exception in LoadInputProfile");
  }
}

// Measures first and reads the name only as a fallback. Two dark neutral greys go through the
// profile to Lab, and the low byte of each result identifies the space, so a misleading
// description does no harm where the measurement is known.
int WorkingColorSpaceOf(cmsHPROFILE profile, const std::string& name) {
  if (profile) {
    TProfileHolder lab2(cmsCreateLab2Profile(cmsD50_xyY()));
    TTransformHolder toLab(
        cmsCreateTransform(profile, TYPE_BGRA_8, lab2.get(), TYPE_Lab_FLT, INTENT_ABSOLUTE_COLORIMETRIC, 0));
    if (toLab) {
      const uint32_t v24 = ColorToLabCMS(0xFF181818u, toLab.get()) & 0xFF;
      const uint32_t v16 = ColorToLabCMS(0xFF101010u, toLab.get()) & 0xFF;
      // The level 24 grey decides alone except at 5, where the level 16 grey splits two spaces: 2
      // gives 15, anything else 13. A result of 21 gives 0, the number InitDisplayColor uses for
      // sRGB.
      switch (v24) {
        case 5: return v16 == 2 ? 15 : 13;
        case 9: return 12;
        case 13: return 4;
        case 21: return 0;
        case 24: return 9;
        case 31: return 5;
        case 41: return 2;
        case 94: return 1;
        default: break;
      }
    }
  }
  // Later matches replace earlier ones, so "ProPhoto RGB Linear" becomes 5 and then 1. Numbers 3,
  // 7 and 8 can come only from the name; a name that matches nothing gives 0.
  const std::string u = UpperAscii(name);
  int id = Contains(u, {"REC.709", "REC. 709", "REC 709", "REC709"}) ? 2 : 0;
  if (Contains(u, {"REC.2020", "REC 2020", "REC2020"})) id = 3;
  if (Contains(u, {"PROPHOTO", "PRO PHOTO"}))
    id = 5;
  else if (Contains(u, {"ADOBE RGB", "ADOBERGB"}))
    id = 4;
  if (Contains(u, {"PROSTARRGB", "PRO STARRGB"})) id = 8;
  if (Contains(u, {"ECIRGB", "ECI RGB"})) id = 7;
  if (Contains(u, {"LSTAR", "L-STAR"})) id = 9;
  if (Contains(u, {"LINEAR"})) id = 1;
  return id;
}

// With assign the pixels stay and only their meaning changes; without it the work and reference
// images are converted from the current profile to the new one. Returns false, with the document
// untouched, when a conversion fails.
bool TDisplayColour::SetImageColorProfile(TICCProfileBlob blob, bool assign) {
  if (!assign) {
    // Both images are converted aside; nothing changes unless both succeed.
    TImage64 work{}, reference{};
    // A reference to the document's own blob, so that blob must not be replaced until both
    // conversions are done.
    const TICCProfileBlob& current = Doc.SourceProfile;
    bool ok = true;
    if (!Doc.SourceImage.IsEmpty()) {
      TImage64 source{};
      // The conversion works on 16-bit pixels, so an 8-bit image is widened into a copy first.
      if (Doc.SourceImage.Is16())
        TImage64::Copy(source, Doc.SourceImage.Image64);
      else
        TImage64::CopyFromImage32(source, Doc.SourceImage.Image32);
      TImage64::Alloc(work, source.Width, source.Height);
      ok = Image64ConvertToProfile(source, work, current, blob);
      TImage64::Dispose(source);
    }
    const TImage64& referenceNow = ReferenceImage.I;
    if (ok && !TImage64::IsEmpty(referenceNow)) {
      TImage64::Alloc(reference, referenceNow.Width, referenceNow.Height);
      ok = Image64ConvertToProfile(referenceNow, reference, current, blob);
    }
    if (!ok) {
      TImage64::Dispose(work);
      TImage64::Dispose(reference);
      return false;
    }
    if (!TImage64::IsEmpty(work)) {
      // The old pixels are disposed of below, so the renderer is held off during the exchange and
      // created again only if this call blocked it.
      const bool blocked = Doc.RendererBlock();
      // The work image holds 16-bit pixels only from now on.
      TImage32::Dispose(Doc.SourceImage.Image32);
      TImage64::Dispose(Doc.SourceImage.Image64);
      Doc.SourceImage.Image64 = work;
      if (blocked) Doc.RendererCreate();
    }
    if (!TImage64::IsEmpty(reference)) {
      TImage64::Dispose(ReferenceImage.I);
      ReferenceImage.I = reference;
      // Copied, not moved, because the document still needs the blob further down.
      CopyICCBlob(blob, ReferenceProfile);
      emit ReferenceConverted();
    }
  }
  if (Doc.DistributionCalculator) Doc.DistributionCalculator->InvalidateAll();
  // Has to come before LoadInputProfile, which reads the profile from here.
  Doc.SourceProfile = std::move(blob);
  LoadInputProfile();
  emit CaptionStale();
  {
    // The calculator is paused only for this inner block; it is released before the signals and
    // the image update that follow.
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    Doc.InvalidateLutStages(0);
  }
  emit WorkImageProfileChanged();
  emit PageRefreshDue();
  Doc.UpdateImage(true, false);
  return true;
}

bool TDisplayColour::ApplyProfileFile(const std::filesystem::path& fileName, bool assign) {
  if (fileName.empty()) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    Report("File not found: " + fileName.string());
    return false;
  }
  std::ifstream in(fileName, std::ios::binary);
  TICCProfileBlob blob;
  blob.Data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file that could not be opened leaves the stream failed without end-of-file, which is the
  // case caught here.
  if (!in.good() && !in.eof()) {
    Report("File not found: " + fileName.string());
    return false;
  }
  // A file that is no profile, one cut short, or one that cannot hold the
  // image's RGB never becomes the image's; a conversion writes into it too.
  TProfileHolder profile(blob.HasData() ? cmsOpenProfileFromMem(blob.Data.data(), blob.Size()) : nullptr);
  // Taking colours out of the image's RGB is needed in both cases, writing into the profile only
  // for a conversion. The opened profile serves this check alone; the raw bytes are what is passed
  // on.
  if (!ProfileTakesRGB(profile.get(), true, !assign)) {
    Report("Failed to load color profile: " + fileName.string() + ". The image keeps its profile");
    return false;
  }
  return SetImageColorProfile(std::move(blob), assign);
}

// The name must equal an entry exactly, including case. The chosen profile is built, serialised to
// bytes and then follows the same path as one read from a file.
bool TDisplayColour::MenuEditConvertClick(const std::string& profileName, bool assign) {
  struct TEntry {
    const char* Name;
    cmsHPROFILE (*Make)();
  };
  static const TEntry entries[] = {
      {"sRGB", [] { return cmsCreate_sRGBProfile(); }},
      {"sRGB Linear", CreateSRGBLinearProfile},
      {"AdobeRGB (1998)", CreateAdobeRGBProfile},
      {"Display P3", CreateDisplayP3Profile},
      {"DCI-P3", CreateDCIP3Profile},
      {"ProPhoto RGB", CreateProPhotoProfile},
      {"ProPhoto RGB Linear", CreateProPhotoLinearProfile},
      {"MelissaRGB", CreateMelissaRGBProfile},
      {"Rec. 709 (HDTV) (SMPTE 274M)", CreateRec709Profile},
      {"Rec. 601 (SMPTE 170M)", CreateRec601Profile},
      {"ACES Linear", CreateACESLinearProfile},
      {"ACEScc AP1", CreateACESccProfile},
      {"ACEScct AP1", CreateACEScctProfile},
  };
  for (const TEntry& e : entries) {
    if (profileName != e.Name) continue;
    TProfileHolder profile(e.Make());
    TICCProfileBlob blob;
    cmsUInt32Number size = 0;
    // Without a buffer lcms only reports the size needed; the second call writes the bytes.
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return false;
    blob.Data.resize(size);
    if (!cmsSaveProfileToMem(profile.get(), blob.Data.data(), &size)) return false;
    return SetImageColorProfile(std::move(blob), assign);
  }
  Report("MenuEditConvert error - unknown profile");
  return false;
}

// The embedded profile is written byte for byte. The lack of a profile is tested before the path,
// so it is reported even with an empty file name; an empty name otherwise ends without a notice.
std::string TDisplayColour::MenuImageExportimageprofileClick(const std::filesystem::path& fileName) {
  std::string note;
  if (!Doc.SourceProfile.HasData()) {
    note = Tr("No image profile loaded, can't export.");
  } else if (fileName.empty()) {
    return {};
  } else if (WriteFileAtomically(fileName, Doc.SourceProfile.Data.data(), Doc.SourceProfile.Data.size())) {
    note = Tr("Image profile is saved.");
  } else {
    note = FormatMessageS(Tr("Failed to export image profile to %s"), fileName.string());
  }
  emit Notify(note);
  return note;
}

// ---- proofing ----

bool TDisplayColour::LoadProofingProfile(const std::string& fileName) {
  TDisplayColorState& s = DisplayColor();
  const TDisplayColourSettings& settings = Settings;
  s.ProofingProfile.reset();
  settings.ProofingProfileFileName = fileName;
  s.ProofingProfile = ShareProfile(cmsOpenProfileFromFile(fileName.c_str(), "r"));
  // Proofing takes colours into the device's and back.
  if (s.ProofingProfile && !ProfileConverts(s.ProofingProfile.get(), true, true)) s.ProofingProfile.reset();
  const bool ok = s.ProofingProfile != nullptr;
  if (ok) {
    emit ProofingProfileOpened(fileName);
  } else {
    Report("Failed to load profile for soft proofing: " + fileName + ". The picture is shown without proofing");
    settings.ProofingProfileFileName = "<none>";
  }
  const size_t slash = settings.ProofingProfileFileName.find_last_of("/\\");
  settings.LoadProofingCaption =
      "Load proofing profile: " + (slash == std::string::npos ? settings.ProofingProfileFileName
                                                              : settings.ProofingProfileFileName.substr(slash + 1));
  settings.ProofingItemsEnabled = ok;
  s.SoftProofing = true;
  ManageColorProfile(false, false);
  // Needed besides ManageColorProfile, which keeps the old display set when the monitor profile is
  // unchanged and would leave the new proofing profile unused.
  MakeCMSTransforms();
  emit CaptionStale();
  Doc.UpdateImage(true, false);
  return ok;
}

bool TDisplayColour::OpenStoredProofing() {
  const std::string& name = Settings.ProofingProfileFileName;
  if (name.empty() || name == "<none>" || DisplayColor().ProofingProfile) return false;
  LoadProofingProfile(name);
  return true;
}

void TDisplayColour::Softproofing1Click() {
  TDisplayColorState& s = DisplayColor();
  // Opening the stored profile switches soft proofing on; that is what
  // the first click asks for, so it is not toggled off again.
  if (!OpenStoredProofing()) s.SoftProofing = !s.SoftProofing;
  MakeCMSTransforms();
  Doc.UpdateImage(true, false);
}

void TDisplayColour::Gamutwarning1Click() {
  TDisplayColorState& s = DisplayColor();
  // The result does not matter here: opening the stored profile switches soft proofing on, but the
  // gamut warning is still to be toggled.
  OpenStoredProofing();
  s.GamutWarning = !s.GamutWarning;
  MakeCMSTransforms();
  Doc.UpdateImage(true, false);
}

void TDisplayColour::MenuViewBlackPointCompensationClick(bool checked) {
  DisplayColor().BlackPointCompensation = checked;
  MakeCMSTransforms();
  Doc.UpdateImage(true, false);
}

// ---- monitor menu ----

void TDisplayColour::Automaticcolorprofile1Click() {
  Settings.ICCMode = 0;
  // Chosen by the user: the desktop's profile is taken and judged anew.
  ForgetMonitorProfile();
  ManageColorProfile(false, false);
  emit CaptionStale();
  emit SettingsChosen();
}

void TDisplayColour::LoadColorProfile1Click(const std::string& fileName) {
  Settings.ICCMode = 1;
  if (fileName.empty()) return;
  Settings.CustomICC = fileName;
  // Choosing the same file again is thus a fresh load, and an unusable file is reported again.
  ForgetMonitorProfile();
  ManageColorProfile(false, false);
  emit CaptionStale();
  emit SettingsChosen();
}

void TDisplayColour::Discardmonitorcolorprofile1Click() {
  Settings.ICCMode = 2;
  // No ForgetMonitorProfile is needed, since mode 2 goes by the profile's name and not by the
  // remembered file and bytes.
  ManageColorProfile(false, false);
  emit SettingsChosen();
  emit CaptionStale();
}

void TDisplayColour::mnuDisableCMSClick() {
  Settings.ICCMode = 3;
  ManageColorProfile(false, false);
  emit SettingsChosen();
  emit CaptionStale();
}

void TDisplayColour::MenuFileDiscardImageProfilesForDisplayClick(bool checked) {
  Settings.DiscardImageProfile = checked;
  // The first argument makes an unchanged monitor profile be taken again, which rebuilds the
  // display transforms with their new input profile.
  ManageColorProfile(true, false);
  emit SettingsChosen();
  emit CaptionStale();
}

// ---- the window's start and end ----

void TDisplayColour::InitDisplayColor() {
  // Stored first because MakeLABTransforms builds from it. The display set is not made here; it
  // comes with the first monitor profile taken.
  DisplayColor().ImageProfile = ShareProfile(SRGB());
  Doc.WorkingColorSpace = 0;
  MakeLABTransforms();
}
