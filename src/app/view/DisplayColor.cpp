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

#include "app/commands/CommandLine.h"
#include "app/document/PreferencesModel.h"
#include "app/VantorelMainForm.h"
#include "app/VantorelSettings.h"
#include "base/AtomicFileWrite.h"
#include "base/DebugLog.h"
#include "base/GetText.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorLab.h"
#include "colour/LibColorSpaces.h"
#include "colour/LogGamma.h"
#include "controls/QelColorWatch.h"
#include "io/ImagesCMS.h"
#include "pipeline/RecentFiles.h"
#include "platform/MonitorProfile.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformPaths.h"

namespace {

void Report(const std::string& text) { PlainMessageBox(text); }

bool Contains(const std::string& text, std::initializer_list<const char*> parts) {
  for (const char* p : parts)
    if (text.find(p) != std::string::npos) return true;
  return false;
}

cmsHPROFILE SRGB() { return cmsCreate_sRGBProfile(); }

TSharedProfile ImageProfileOrSRGB() {
  TDisplayColorState& s = DisplayColor();
  return s.ImageProfile ? s.ImageProfile : ShareProfile(SRGB());
}

// The view shows the new transforms at its next pass.
void RefreshView(TVantorelMainForm& form) { form.RepaintImageView(); }

std::string ProfileName(cmsHPROFILE profile) {
  char version[32];
  std::snprintf(version, sizeof version, "%.2f", cmsGetProfileVersion(profile));
  return GetProfileDescription(profile) + " v." + version;
}

}  // namespace

// ---- transforms ----

void MakeCMSTransforms(TVantorelMainForm& form) {
  TDisplayColorState& s = DisplayColor();
  try {
    auto t = std::make_shared<TDisplayTransforms>();
    t->Proofing = s.SoftProofing || s.GamutWarning;
    if (s.MonitorProfile) {
      const TSharedProfile input =
          MainSettings().DiscardImageProfile ? ShareProfile(SRGB()) : ImageProfileOrSRGB();
      const int32_t index = VantorelPreferences().ItemIndex("CMSIntentComboBox");
      s.Intent = index >= 0 && index <= 3 ? index : 0;
      const cmsUInt32Number intent = static_cast<cmsUInt32Number>(s.Intent);
      void* monitor = s.MonitorProfile.get();
      t->Display8.reset(cmsCreateTransform(input.get(), TYPE_BGRA_8, monitor, TYPE_BGR_8, intent, 0));
      t->Display16.reset(cmsCreateTransform(input.get(), TYPE_RGBA_16, monitor, TYPE_BGR_8, intent, 0));
      t->Display24.reset(cmsCreateTransform(input.get(), TYPE_BGR_8, monitor, TYPE_BGR_8, intent, 0));
      cmsUInt32Number flags = 0;
      if (s.BlackPointCompensation) flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
      if (s.GamutWarning) flags |= cmsFLAGS_GAMUTCHECK;
      if (s.SoftProofing) flags |= cmsFLAGS_SOFTPROOFING;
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
  RefreshView(form);
}

void MakeLABTransforms(TVantorelMainForm& form) {
  TDisplayColorState& s = DisplayColor();
  try {
    FreeLabTransforms();
    TProfileHolder lab2(cmsCreateLab2Profile(cmsD50_xyY()));
    TProfileHolder lab4(cmsCreateLab4Profile(&s.ChartWhitePoint));
    const TSharedProfile image = ImageProfileOrSRGB();
    auto t = std::make_shared<TLabTransforms>();
    const cmsUInt32Number abs = INTENT_ABSOLUTE_COLORIMETRIC;
    t->ImageToLab8.reset(cmsCreateTransform(image.get(), TYPE_BGRA_8, lab2.get(), TYPE_Lab_FLT, abs, 0));
    t->ImageToLabFloat.reset(cmsCreateTransform(image.get(), TYPE_RGBA_FLT, lab2.get(), TYPE_Lab_FLT, abs, 0));
    t->LabToImage8.reset(cmsCreateTransform(lab4.get(), TYPE_Lab_FLT, image.get(), TYPE_BGRA_8, abs, 0));
    t->LabToImage8B.reset(cmsCreateTransform(lab4.get(), TYPE_Lab_FLT, image.get(), TYPE_BGRA_8, abs, 0));
    t->LabToImage16.reset(cmsCreateTransform(lab4.get(), TYPE_Lab_FLT, image.get(), TYPE_RGBA_16, abs, 0));
    t->LabToImageFloat.reset(cmsCreateTransform(lab4.get(), TYPE_Lab_FLT, image.get(), TYPE_RGBA_FLT, abs, 0));
    s.Lab.store(std::move(t));
    UpdateWatchesColorProfiles(form);
  } catch (...) {
    Report("Exception in MakeLABTransforms");
  }
}

void UpdateWatchesColorProfiles(TVantorelMainForm& form) {
  // The picker's plates show its colours through the new display transform
  // at once; the analyzer's read-outs take theirs at its next update.
  if (TQelColorWatch* picker = form.ToolControls.PickerColorWatch) {
    form.PickerTransformsInUse = HandReadoutTransforms(*picker);
    picker->UpdateColorsCMS();
    picker->UpdateText();
  }
  RefreshView(form);
}

// ---- monitor profile ----

void LoadColorProfile(TVantorelMainForm& form, const std::string& fileName) {
  TDisplayColorState& s = DisplayColor();
  try {
    s.MonitorProfile.reset();
    FreeDisplayTransforms();
    std::string name = fileName;
    TSharedProfile profile;
    if (!fileName.empty()) {
      profile = ShareProfile(cmsOpenProfileFromFile(fileName.c_str(), "r"));
      if (!profile) {
        Report("Failed to load color profile: " + fileName);
        name = "<none>";
      }
    } else {
      name = "<none>";
    }
    s.MonitorProfileFile = fileName.empty() ? "<none>" : fileName;
    if (!profile) profile = ShareProfile(SRGB());
    s.MonitorProfile = profile;
    s.MonitorProfileName = name;
    MakeCMSTransforms(form);
    if (form.Doc.UpdateLockCount == 0) form.Doc.UpdateImage(true, false);
  } catch (...) {
    Report("Vantorel Pro: Exception in LoadColorProfile");
  }
}

void UnmanageDisplay(TVantorelMainForm& form) {
  TDisplayColorState& s = DisplayColor();
  s.MonitorProfileName = "<CMS DISABLED>";
  s.MonitorProfile.reset();
  // Without a monitor profile the set is empty: pictures go to the screen
  // as their numbers are.
  MakeCMSTransforms(form);
}

void ManageColorProfile(TVantorelMainForm& form, bool rebuildLab, bool force) {
  if (CommandLineState().ColorManagementOff) return;
  TDisplayColorState& s = DisplayColor();
  const TMainSettings& settings = MainSettings();
  if (rebuildLab) MakeLABTransforms(form);
  switch (settings.ICCMode) {
    case 0: {
      std::string detected;
      try {
        detected = MonitorProfileFileFor(form.ImagePanel);
      } catch (...) {
        Report("Vantorel Pro ManageColor Profile - Exception 4");
      }
      s.DetectedMonitorProfileFile = detected;
      // Without a profile from the system the display is taken as sRGB, quietly.
      const std::string wanted = detected.empty() ? "<none>" : detected;
      if (wanted != s.MonitorProfileFile || rebuildLab || force || !s.MonitorProfile) {
        try {
          LoadColorProfile(form, detected);
        } catch (...) {
          Report("Vantorel Pro ManageColor Profile - Exception 6");
        }
        form.UpdateCaption();
      }
      break;
    }
    case 1:
      if (!settings.CustomICC.empty()) LoadColorProfile(form, settings.CustomICC);
      break;
    case 2:
      if (s.MonitorProfileName != "<none>" || rebuildLab || force || !s.MonitorProfile) {
        s.MonitorProfileName = "<none>";
        LoadColorProfile(form, "");
        form.UpdateCaption();
      }
      break;
    case 3:
      FreeLabTransforms();
      UnmanageDisplay(form);
      form.UpdateCaption();
      break;
    default:
      break;
  }
  UpdateWatchesColorProfiles(form);
  form.Doc.UpdateImage(true, false);
}

// ---- the image profile ----

void LoadInputProfile(TVantorelMainForm& form) {
  TDisplayColorState& s = DisplayColor();
  try {
    const TICCProfileBlob& blob = form.Doc.SourceProfile;
    TSharedProfile profile;
    std::string name = "sRGB";
    if (blob.HasData()) {
      profile = ShareProfile(cmsOpenProfileFromMem(blob.Data.data(), blob.Size()));
      if (profile) {
        name = ProfileName(profile.get());
      } else {
        Report("Failed to load ICC color profile from image: " + form.WorkMetadataFileName +
               ". Assigning sRGB");
      }
    }
    if (!profile) profile = ShareProfile(SRGB());
    s.ImageProfile = profile;
    s.ImageProfileName = name;
    form.Doc.WorkingColorSpace = WorkingColorSpaceOf(profile.get(), name);
    form.Doc.SourceProfileName = name;
    ManageColorProfile(form, true, false);
    // The Lab transforms follow the image profile even with colour
    // management off: the working curve is measured through them.
    if (CommandLineState().ColorManagementOff) MakeLABTransforms(form);
    const std::string upper = UpperAscii(name);
    s.ImageGamma = 2.4f;
    if (Contains(upper, {"REC.709", "REC. 709", "REC 709", "REC709"}))
      s.ImageGamma = 2.2f;
    else if (Contains(upper, {"PROPHOTO", "PRO PHOTO"}))
      s.ImageGamma = 1.8f;
    if (Contains(upper, {"LINEAR"})) s.ImageGamma = 1.0f;
  } catch (...) {
    Report("Exception in LoadInputProfile");
  }
}

int WorkingColorSpaceOf(cmsHPROFILE profile, const std::string& name) {
  if (profile) {
    TProfileHolder lab2(cmsCreateLab2Profile(cmsD50_xyY()));
    TTransformHolder toLab(
        cmsCreateTransform(profile, TYPE_BGRA_8, lab2.get(), TYPE_Lab_FLT, INTENT_ABSOLUTE_COLORIMETRIC, 0));
    if (toLab) {
      const uint32_t v24 = ColorToLabCMS(0xFF181818u, toLab.get()) & 0xFF;
      const uint32_t v16 = ColorToLabCMS(0xFF101010u, toLab.get()) & 0xFF;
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

bool SetImageColorProfile(TVantorelMainForm& form, TICCProfileBlob blob, bool assign) {
  if (!assign) {
    // Both images are converted aside; nothing changes unless both succeed.
    TImage64 work{}, reference{};
    const TICCProfileBlob& current = form.Doc.SourceProfile;
    bool ok = true;
    if (!form.Doc.SourceImage.IsEmpty()) {
      TImage64 source{};
      if (form.Doc.SourceImage.Is16())
        TImage64::Copy(source, form.Doc.SourceImage.Image64);
      else
        TImage64::CopyFromImage32(source, form.Doc.SourceImage.Image32);
      TImage64::Alloc(work, source.Width, source.Height);
      ok = Image64ConvertToProfile(source, work, current, blob);
      TImage64::Dispose(source);
    }
    const TImage64& referenceNow = form.ReferenceImage.I;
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
      const bool blocked = form.Doc.RendererBlock();
      // The work image holds 16-bit pixels only from now on.
      TImage32::Dispose(form.Doc.SourceImage.Image32);
      form.Services().ReplaceSourceImage16(work, form.Doc.SourceProfile, form.Doc.SourceProfileName);
      if (blocked) form.Doc.RendererCreate();
    }
    if (!TImage64::IsEmpty(reference)) {
      TImage64::Dispose(form.ReferenceImage.I);
      form.ReferenceImage.I = reference;
      CopyICCBlob(blob, form.ReferenceProfile);
      form.ReferenceImageChanged();
    }
  }
  if (form.Doc.DistributionCalculator) form.Doc.DistributionCalculator->InvalidateAll();
  form.Doc.SourceProfile = std::move(blob);
  LoadInputProfile(form);
  form.UpdateCaption();
  {
    const TVantorelDocument::TCalculatorPause pause = form.Doc.PauseCalculator();
    form.Doc.InvalidateLutStages(0);
  }
  form.Services().SourceImageChanged();
  form.PageControl1Change();
  form.Doc.UpdateImage(true, false);
  return true;
}

bool ApplyProfileFile(TVantorelMainForm& form, const std::filesystem::path& fileName, bool assign) {
  if (fileName.empty()) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    Report("File not found: " + fileName.string());
    return false;
  }
  std::ifstream in(fileName, std::ios::binary);
  TICCProfileBlob blob;
  blob.Data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    Report("File not found: " + fileName.string());
    return false;
  }
  return SetImageColorProfile(form, std::move(blob), assign);
}

bool MenuEditConvertClick(TVantorelMainForm& form, const std::string& profileName, bool assign) {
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
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return false;
    blob.Data.resize(size);
    if (!cmsSaveProfileToMem(profile.get(), blob.Data.data(), &size)) return false;
    return SetImageColorProfile(form, std::move(blob), assign);
  }
  Report("MenuEditConvert error - unknown profile");
  return false;
}

std::string MenuImageExportimageprofileClick(TVantorelMainForm& form, const std::filesystem::path& fileName) {
  std::string note;
  if (!form.Doc.SourceProfile.HasData()) {
    note = Tr("No image profile loaded, can't export.");
  } else if (fileName.empty()) {
    return {};
  } else if (WriteFileAtomically(fileName, form.Doc.SourceProfile.Data.data(), form.Doc.SourceProfile.Data.size())) {
    note = Tr("Image profile is saved.");
  } else {
    note = FormatMessageS(Tr("Failed to export image profile to %s"), fileName.string());
  }
  form.ShowNotification(note);
  return note;
}

// ---- proofing ----

bool LoadProofingProfile(TVantorelMainForm& form, const std::string& fileName) {
  TDisplayColorState& s = DisplayColor();
  TMainSettings& settings = MainSettings();
  s.ProofingProfile.reset();
  settings.ProofingProfileFileName = fileName;
  s.ProofingProfile = ShareProfile(cmsOpenProfileFromFile(fileName.c_str(), "r"));
  const bool ok = s.ProofingProfile != nullptr;
  if (ok) {
    if (form.RecentLists[TVantorelMainForm::RecentProofingProfiles])
      form.RecentLists[TVantorelMainForm::RecentProofingProfiles]->Add(fileName);
  } else {
    Report("Failed to load profile for soft proofing: " + fileName);
    settings.ProofingProfileFileName = "<none>";
  }
  const size_t slash = settings.ProofingProfileFileName.find_last_of("/\\");
  settings.LoadProofingCaption =
      "Load proofing profile: " + (slash == std::string::npos ? settings.ProofingProfileFileName
                                                               : settings.ProofingProfileFileName.substr(slash + 1));
  settings.ProofingItemsEnabled = ok;
  s.SoftProofing = true;
  ManageColorProfile(form, false, false);
  MakeCMSTransforms(form);
  form.UpdateCaption();
  form.Doc.UpdateImage(true, false);
  return ok;
}

namespace {

// A proofing file stored from an earlier run is opened at the first click
// that needs it.
bool OpenStoredProofing(TVantorelMainForm& form) {
  const std::string& name = MainSettings().ProofingProfileFileName;
  if (name.empty() || name == "<none>" || DisplayColor().ProofingProfile) return false;
  LoadProofingProfile(form, name);
  return true;
}

}  // namespace

void Softproofing1Click(TVantorelMainForm& form) {
  TDisplayColorState& s = DisplayColor();
  // Opening the stored profile switches soft proofing on; that is what
  // the first click asks for, so it is not toggled off again.
  if (!OpenStoredProofing(form)) s.SoftProofing = !s.SoftProofing;
  MakeCMSTransforms(form);
  form.Doc.UpdateImage(true, false);
}

void Gamutwarning1Click(TVantorelMainForm& form) {
  TDisplayColorState& s = DisplayColor();
  OpenStoredProofing(form);
  s.GamutWarning = !s.GamutWarning;
  MakeCMSTransforms(form);
  form.Doc.UpdateImage(true, false);
}

void MenuViewBlackPointCompensationClick(TVantorelMainForm& form, bool checked) {
  DisplayColor().BlackPointCompensation = checked;
  MakeCMSTransforms(form);
  form.Doc.UpdateImage(true, false);
}

// ---- monitor menu ----

void Automaticcolorprofile1Click(TVantorelMainForm& form) {
  MainSettings().ICCMode = 0;
  ManageColorProfile(form, false, false);
  form.UpdateCaption();
  form.SaveSettingsToRegistry();
}

void LoadColorProfile1Click(TVantorelMainForm& form, const std::string& fileName) {
  MainSettings().ICCMode = 1;
  if (fileName.empty()) return;
  MainSettings().CustomICC = fileName;
  ManageColorProfile(form, false, false);
  form.UpdateCaption();
  form.SaveSettingsToRegistry();
}

void Discardmonitorcolorprofile1Click(TVantorelMainForm& form) {
  MainSettings().ICCMode = 2;
  ManageColorProfile(form, false, false);
  form.SaveSettingsToRegistry();
  form.UpdateCaption();
}

void mnuDisableCMSClick(TVantorelMainForm& form) {
  MainSettings().ICCMode = 3;
  ManageColorProfile(form, false, false);
  form.SaveSettingsToRegistry();
  form.UpdateCaption();
}

void MenuFileDiscardImageProfilesForDisplayClick(TVantorelMainForm& form, bool checked) {
  MainSettings().DiscardImageProfile = checked;
  ManageColorProfile(form, true, false);
  form.SaveSettingsToRegistry();
  form.UpdateCaption();
}

// ---- the window's start and end ----

void InitDisplayColor(TVantorelMainForm& form) {
  DisplayColor().ImageProfile = ShareProfile(SRGB());
  form.Doc.WorkingColorSpace = 0;
  MakeLABTransforms(form);
}
