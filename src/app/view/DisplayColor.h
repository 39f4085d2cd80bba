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

#include "app/view/DisplayTransforms.h"
#include "colour/ICCProfileBlob.h"
#include "colour/LcmsHandles.h"

class TVantorelMainForm;
class TQelColorWatch;
class QWidget;

// The window's start: the sRGB image profile and the Lab transforms.
void InitDisplayColor(TVantorelMainForm& form);

// ---- the routines of the window ----
void ManageColorProfile(TVantorelMainForm& form, bool rebuildLab, bool force);
void LoadColorProfile(TVantorelMainForm& form, const std::string& fileName);
void MakeCMSTransforms(TVantorelMainForm& form);
// No monitor profile and no display transforms (mode "Disable CMS" and the
// command line's "/NOCMS"); the Lab transforms are left as they are.
void UnmanageDisplay(TVantorelMainForm& form);
void MakeLABTransforms(TVantorelMainForm& form);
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

