#pragma once
// Colour management of the display and of the work image: the image's
// profile (embedded, assigned or converted to), the monitor's profile
// (from the system for the screen under the window, a custom file, none, or
// colour management disabled), an optional proofing profile, the display
// and proofing transforms the renderer and the image view use, the Lab
// transforms of the colour read-outs, and the working transfer curve every
// calculation is given.
//
// Threads: the GUI thread builds everything. The renderer thread takes the
// transforms with DisplayTransformsNow() / LabTransformsNow(): each set is
// published whole and immutable, and a pass keeps the set it took alive
// until it lets it go, so a rebuild never frees a transform in use.

#include <lcms2.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "colour/ICCProfileBlob.h"
#include "colour/LcmsHandles.h"

class TVantorelMainForm;
class TQelColorWatch;
class QWidget;

// Little CMS profile shared by its users (closed by the last).
using TSharedProfile = std::shared_ptr<void>;
TSharedProfile ShareProfile(cmsHPROFILE profile);

// The five transforms to the monitor, without and with proofing.
struct TDisplayTransforms {
  TTransformHolder Display8;   // image BGRA 8 -> monitor BGR 8
  TTransformHolder Display16;  // image RGBA 16 -> monitor BGR 8
  TTransformHolder Display24;  // image BGR 8 -> monitor BGR 8
  TTransformHolder Proof8;
  TTransformHolder Proof16;
  // "Soft proofing" or "Gamut warning" was on: the picture goes through
  // the proofing transforms.
  bool Proofing = false;
};

// The six Lab transforms of the read-outs and the chart tools.
struct TLabTransforms {
  TTransformHolder ImageToLab8;      // image BGRA 8 -> Lab v2 D50 floats
  TTransformHolder ImageToLabFloat;  // image RGBA floats -> Lab v2 D50 floats
  TTransformHolder LabToImage8;      // Lab v4 (chart white) floats -> image BGRA 8
  TTransformHolder LabToImage8B;
  TTransformHolder LabToImage16;
  TTransformHolder LabToImageFloat;
};

struct TDisplayColorState {
  TSharedProfile ImageProfile;
  std::string ImageProfileName = "sRGB";
  float ImageGamma = 2.4f;
  TSharedProfile MonitorProfile;
  std::string MonitorProfileName = "<none>";
  std::string MonitorProfileFile;
  std::string DetectedMonitorProfileFile;
  TSharedProfile ProofingProfile;
  bool SoftProofing = false;
  bool GamutWarning = false;
  bool BlackPointCompensation = false;
  // Set once "Soft proofing" or "Gamut warning" has opened the stored
  // proofing profile on a first click.
  cmsCIExyY ChartWhitePoint{0.3457, 0.3585, 1.0};
  // The rendering intent of the display and proofing transforms (0..3).
  int32_t Intent = 0;

  std::atomic<std::shared_ptr<const TDisplayTransforms>> Display;
  std::atomic<std::shared_ptr<const TLabTransforms>> Lab;
};

TDisplayColorState& DisplayColor();
// The window's start and end: the sRGB image profile and the Lab
// transforms, and freeing every handle.
void InitDisplayColor(TVantorelMainForm& form);
void FreeDisplayColor();
void ResetDisplayColor();

// What the renderer and the read-outs use now; null members when absent.
std::shared_ptr<const TDisplayTransforms> DisplayTransformsNow();
std::shared_ptr<const TLabTransforms> LabTransformsNow();

// Gives a colour read-out the transforms in use now: image to Lab for its
// numbers, Lab to image, and image to monitor for its plates. The watch keeps
// plain handles, so the result must be kept alive while the watch holds them.
std::shared_ptr<const void> HandReadoutTransforms(TQelColorWatch& watch);

// Where the monitor's profile comes from in the automatic mode: the file
// the system names for the screen showing Widget ("" for none). The
// default asks colord over D-Bus, then the X11 root window's _ICC_PROFILE
// (written to a private file); tests put their own.
using TMonitorProfileSource = std::function<std::string(QWidget* widget)>;
TMonitorProfileSource SetMonitorProfileSource(TMonitorProfileSource source);
std::string SystemMonitorProfileFile(QWidget* widget);

// ---- the routines of the window ----
void ManageColorProfile(TVantorelMainForm& form, bool rebuildLab, bool force);
void LoadColorProfile(TVantorelMainForm& form, const std::string& fileName);
void MakeCMSTransforms(TVantorelMainForm& form);
// No monitor profile and no display transforms (mode "Disable CMS" and the
// command line's "/NOCMS"); the Lab transforms are left as they are.
void UnmanageDisplay(TVantorelMainForm& form);
void MakeLABTransforms(TVantorelMainForm& form);
void FreeLabTransforms();
void FreeDisplayTransforms();
void UpdateWatchesColorProfiles(TVantorelMainForm& form);
// Makes the work image's profile blob the image profile.
void LoadInputProfile(TVantorelMainForm& form);
// Gives the work image Blob as its profile: Assign keeps the pixels, else
// the work and the reference images are converted, and only when both
// conversions succeed does anything change. False when nothing changed.
bool SetImageColorProfile(TVantorelMainForm& form, TICCProfileBlob blob, bool assign);
bool ApplyProfileFile(TVantorelMainForm& form, const std::filesystem::path& fileName, bool assign);
bool LoadProofingProfile(TVantorelMainForm& form, const std::string& fileName);
// The working transfer curve (TGammaProfileId) of a profile, measured through its Lab transform, else by its name.
int WorkingColorSpaceOf(cmsHPROFILE profile, const std::string& name);

// What the caption adds: " !CMS DISABLED!" without the proofing transform,
// else " !WRONG IMAGE PROFILE!" without the Lab transform, else nothing.
std::string ColorManagementCaptionSuffix();
// "Current profile loaded: " and the monitor profile's name (translated).
std::string MonitorProfileCaption();

// ---- the menu commands ----
void Automaticcolorprofile1Click(TVantorelMainForm& form);
// FileName: the chosen file, empty when the dialog was cancelled.
void LoadColorProfile1Click(TVantorelMainForm& form, const std::string& fileName);
void Discardmonitorcolorprofile1Click(TVantorelMainForm& form);
void mnuDisableCMSClick(TVantorelMainForm& form);
void MenuFileDiscardImageProfilesForDisplayClick(TVantorelMainForm& form, bool checked);
void Softproofing1Click(TVantorelMainForm& form);
void Gamutwarning1Click(TVantorelMainForm& form);
void MenuViewBlackPointCompensationClick(TVantorelMainForm& form, bool checked);
// The built-in profiles of "Assign color profile" / "Convert to profile" by
// their item names ("sRGB", "sRGB Linear", "AdobeRGB (1998)", ...).
bool MenuEditConvertClick(TVantorelMainForm& form, const std::string& profileName, bool assign);
// "Export image profile...": FileName chosen (empty: cancelled). Returns
// the notification shown.
std::string MenuImageExportimageprofileClick(TVantorelMainForm& form, const std::filesystem::path& fileName);

