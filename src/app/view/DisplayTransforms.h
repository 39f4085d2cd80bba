#pragma once
// The display colour the threads read: the profiles in force, the display
// and Lab transforms published whole (each set immutable, kept alive by
// whoever took it), and the read-outs' hand-over. Nothing here reaches the
// window; TDisplayColour (DisplayColor.h) builds these.

#include <lcms2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "colour/LcmsHandles.h"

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
  // What the menu names: the profile's description and its file where it
  // has one, "<none>" (sRGB assumed) or "<CMS DISABLED>".
  std::string MonitorProfileName = "<none>";
  std::string MonitorProfileFile;
  // The bytes last asked for as the monitor's profile (also when they could
  // not be used), so that a profile the desktop changed is taken anew and an
  // unusable one is not reported again at each move of the window.
  std::vector<uint8_t> MonitorProfileBytes;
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
void ResetDisplayColor();
// Every transform and profile let go (the window's end).
void FreeDisplayColor();
void FreeLabTransforms();
void FreeDisplayTransforms();

// What the renderer and the read-outs use now; null members when absent.
std::shared_ptr<const TDisplayTransforms> DisplayTransformsNow();
std::shared_ptr<const TLabTransforms> LabTransformsNow();

// Gives a colour read-out the transforms in use now: image to Lab for its
// numbers, Lab to image, and image to monitor for its plates. The watch keeps
// plain handles, so the result must be kept alive while the watch holds them.
std::shared_ptr<const void> HandReadoutTransforms(TQelColorWatch& watch);

// The monitor's profile as the system gives it: a file (colord names one),
// or the bytes the desktop publishes on the root window, which have no file.
// Neither: the system has none for that screen.
struct TMonitorProfileData {
  TMonitorProfileData() = default;
  // A profile file, as colord answers (and a test's source may).
  TMonitorProfileData(std::string file) : File(std::move(file)) {}
  std::string File;
  std::vector<uint8_t> Bytes;
  bool Empty() const { return File.empty() && Bytes.empty(); }
};

// Where the monitor's profile comes from in the automatic mode, for the
// screen showing Widget. The default asks colord over D-Bus, then the X11
// root window's _ICC_PROFILE; tests put their own.
using TMonitorProfileSource = std::function<TMonitorProfileData(QWidget* widget)>;
TMonitorProfileSource SetMonitorProfileSource(TMonitorProfileSource source);
TMonitorProfileData SystemMonitorProfile(QWidget* widget);

// The monitor profile for the screen showing Widget: the source tests put,
// else the system's.
TMonitorProfileData MonitorProfileFor(QWidget* widget);

// What the caption adds: " !CMS DISABLED!" without the proofing transform,
// else " !WRONG IMAGE PROFILE!" without the Lab transform, else nothing.
std::string ColorManagementCaptionSuffix();
// "Current profile loaded: " and the monitor profile's name (translated).
std::string MonitorProfileCaption();
