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

// Where the monitor's profile comes from in the automatic mode: the file
// the system names for the screen showing Widget ("" for none). The
// default asks colord over D-Bus, then the X11 root window's _ICC_PROFILE
// (written to a private file); tests put their own.
using TMonitorProfileSource = std::function<std::string(QWidget* widget)>;
TMonitorProfileSource SetMonitorProfileSource(TMonitorProfileSource source);
std::string SystemMonitorProfileFile(QWidget* widget);

// The monitor profile's file for the screen showing Widget: the source
// tests put, else the system's.
std::string MonitorProfileFileFor(QWidget* widget);

// What the caption adds: " !CMS DISABLED!" without the proofing transform,
// else " !WRONG IMAGE PROFILE!" without the Lab transform, else nothing.
std::string ColorManagementCaptionSuffix();
// "Current profile loaded: " and the monitor profile's name (translated).
std::string MonitorProfileCaption();
