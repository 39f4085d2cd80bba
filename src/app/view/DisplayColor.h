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

#include <QObject>

#include <lcms2.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/view/DisplayTransforms.h"
#include "base/ImageHolder.h"
#include "colour/ICCProfileBlob.h"
#include "colour/LcmsHandles.h"

class QWidget;
class TVantorelDocument;

// The settings the display colour reads and keeps, held where the window's
// settings live (read and written with them), and the command line's switch.
struct TDisplayColourSettings {
  // Where the monitor's profile comes from: 0 the system, 1 CustomICC,
  // 2 none (sRGB), 3 colour management disabled.
  int32_t& ICCMode;
  std::string& CustomICC;
  // The display takes the image as sRGB whatever its profile.
  bool& DiscardImageProfile;
  std::string& ProofingProfileFileName;
  std::string& LoadProofingCaption;
  bool& ProofingItemsEnabled;
  // "/NOCMS" was given: the display stays unmanaged.
  const bool& ColorManagementOff;
};

// The working transfer curve (TGammaProfileId) of a profile, measured through its Lab transform, else by its name.
int WorkingColorSpaceOf(cmsHPROFILE profile, const std::string& name);

class TDisplayColour : public QObject {
  Q_OBJECT

public:
  // ReferenceImage and ReferenceProfile: the reference image the
  // conversions take along; WorkMetadataFileName names the work image in
  // messages; ScreenWidget: the monitor whose profile is used is the one
  // showing it.
  TDisplayColour(TVantorelDocument& doc, const TDisplayColourSettings& settings, TImage64Holder& referenceImage,
                 TICCProfileBlob& referenceProfile, const std::string& workMetadataFileName, QWidget* screenWidget,
                 QObject* parent = nullptr);

  // The start: the sRGB image profile and the Lab transforms.
  void InitDisplayColor();

  void ManageColorProfile(bool rebuildLab, bool force);
  // The monitor's profile from a file (empty: none, sRGB assumed). One that
  // cannot be used is reported and sRGB stands for it.
  void LoadColorProfile(const std::string& fileName);
  void MakeCMSTransforms();
  // No monitor profile and no display transforms (mode "Disable CMS" and the
  // command line's "/NOCMS"); the Lab transforms are left as they are.
  void UnmanageDisplay();
  void MakeLABTransforms();
  void UpdateWatchesColorProfiles();
  // Makes the work image's profile blob the image profile.
  void LoadInputProfile();
  // Gives the work image Blob as its profile: Assign keeps the pixels, else
  // the work and the reference images are converted, and only when both
  // conversions succeed does anything change. False when nothing changed.
  bool SetImageColorProfile(TICCProfileBlob blob, bool assign);
  bool ApplyProfileFile(const std::filesystem::path& fileName, bool assign);
  bool LoadProofingProfile(const std::string& fileName);

  // ---- the menu commands ----
  void Automaticcolorprofile1Click();
  // FileName: the chosen file, empty when the dialog was cancelled.
  void LoadColorProfile1Click(const std::string& fileName);
  void Discardmonitorcolorprofile1Click();
  void mnuDisableCMSClick();
  void MenuFileDiscardImageProfilesForDisplayClick(bool checked);
  void Softproofing1Click();
  void Gamutwarning1Click();
  void MenuViewBlackPointCompensationClick(bool checked);
  // The built-in profiles of "Assign color profile" / "Convert to profile" by
  // their item names ("sRGB", "sRGB Linear", "AdobeRGB (1998)", ...).
  bool MenuEditConvertClick(const std::string& profileName, bool assign);
  // "Export image profile...": FileName chosen (empty: cancelled). Returns
  // the notification shown.
  std::string MenuImageExportimageprofileClick(const std::filesystem::path& fileName);

signals:
  // The view paints again through the transforms in force.
  void ViewStale();
  // The colour read-outs take the new transforms and redraw.
  void ReadoutTransformsChanged();
  // What the caption shows of the colour management changed.
  void CaptionStale();
  // A monitor-profile choice changed: the settings are written.
  void SettingsChosen();
  // A note for the user.
  void Notify(const std::string& text);
  // The reference image was converted to the new profile.
  void ReferenceConverted();
  // The work image has a new profile (and maybe new pixels): what is built
  // from it is made again.
  void WorkImageProfileChanged();
  // The page shown is brought up to date.
  void PageRefreshDue();
  // The work image's working colour space (its transfer curve) was taken
  // again from its profile.
  void WorkingColorSpaceChanged();
  // A proofing profile was opened from FileName (for the recent list).
  void ProofingProfileOpened(const std::string& fileName);
  // Another monitor profile (or none) is in use: the menu names it.
  void MonitorProfileChanged();

private:
  // The monitor's profile Wanted; one that cannot be used is reported when
  // TellFailure says so, and sRGB stands for it.
  void LoadMonitorProfile(const TMonitorProfileData& wanted, bool tellFailure);
  // Loads Wanted unless it is the profile in use, byte for byte (Always:
  // loads it anyway). True when it was loaded.
  bool TakeMonitorProfile(TMonitorProfileData wanted, bool always);
  // The next monitor profile taken counts as new, even when it is the one
  // in use.
  void ForgetMonitorProfile();
  // A proofing file stored from an earlier run is opened at the first click
  // that needs it.
  bool OpenStoredProofing();

  TVantorelDocument& Doc;
  const TDisplayColourSettings Settings;
  TImage64Holder& ReferenceImage;
  TICCProfileBlob& ReferenceProfile;
  const std::string& WorkMetadataFileName;
  QWidget* const ScreenWidget;
};
