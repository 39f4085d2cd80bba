/*
 * Holds the one shared record of display colour state and hands its transform sets to readers.
 * Rebuilt sets go in through atomic shared pointers, so a reader that loaded a set keeps it alive
 * while a store replaces it or clears it to null. The other fields of the record are plain members
 * with no lock of their own. The code also finds the monitor's profile for a window's screen,
 * through a replaceable source or the system lookup, and words the caption notes from whichever
 * transforms are present.
 */
#include "app/document/Texts.h"
#include "app/view/DisplayTransforms.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/AtomicFileWrite.h"
#include "controls/QelColorWatch.h"
#include "platform/MonitorProfile.h"
#include "platform/PlatformPaths.h"

namespace {

TMonitorProfileSource& MonitorSource() {
  static TMonitorProfileSource source;
  return source;
}

}  // namespace

TSharedProfile ShareProfile(cmsHPROFILE profile) {
  // A shared_ptr built with a deleter runs it even for a null pointer, so a null handle returns an
  // empty pointer here and never reaches cmsCloseProfile.
  if (!profile) return {};
  return TSharedProfile(profile, [](void* p) { cmsCloseProfile(p); });
}

TDisplayColorState& DisplayColor() {
  static TDisplayColorState state;
  return state;
}

void ResetDisplayColor() {
  TDisplayColorState& s = DisplayColor();
  s.Display.store(nullptr);
  s.Lab.store(nullptr);
  s.ImageProfile.reset();
  s.ImageProfileName = "sRGB";
  s.ImageGamma = 2.4f;
  s.MonitorProfile.reset();
  s.MonitorProfileName = "<none>";
  s.MonitorProfileFile.clear();
  s.DetectedMonitorProfileFile.clear();
  s.ProofingProfile.reset();
  s.SoftProofing = s.GamutWarning = s.BlackPointCompensation = false;
  s.ChartWhitePoint = cmsCIExyY{0.3457, 0.3585, 1.0};
  s.Intent = 0;
}

std::shared_ptr<const TDisplayTransforms> DisplayTransformsNow() { return DisplayColor().Display.load(); }
std::shared_ptr<const TLabTransforms> LabTransformsNow() { return DisplayColor().Lab.load(); }

std::shared_ptr<const void> HandReadoutTransforms(TQelColorWatch& watch) {
  // The pair owns both sets, so the single pointer returned keeps every raw handle given to the
  // watch valid after newer sets are published.
  auto inUse =
      std::make_shared<std::pair<std::shared_ptr<const TLabTransforms>, std::shared_ptr<const TDisplayTransforms>>>(
          LabTransformsNow(), DisplayTransformsNow());
  const TLabTransforms* lab = inUse->first.get();
  const TDisplayTransforms* display = inUse->second.get();
  watch.LabTransform = lab ? lab->ImageToLab8.get() : nullptr;
  watch.AuxTransform = lab ? lab->LabToImage8.get() : nullptr;
  watch.DisplayTransform = display ? display->Display24.get() : nullptr;
  return inUse;
}

TMonitorProfileSource SetMonitorProfileSource(TMonitorProfileSource source) {
  // The old source is moved out before the new one goes in, so the caller can put it back later;
  // an empty function brings back the system lookup.
  TMonitorProfileSource previous = std::move(MonitorSource());
  MonitorSource() = std::move(source);
  return previous;
}

std::string SystemMonitorProfileFile(QWidget* widget) {
  QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
  if (!screen) return {};
  const std::string fromColord = ColordProfileForOutput(screen->name().toStdString());
  if (!fromColord.empty()) return fromColord;
  // indexOf gives -1 for a screen missing from the list, which becomes 0, the first screen.
  const int number = std::max<int>(0, static_cast<int>(QGuiApplication::screens().indexOf(screen)));
  const std::vector<uint8_t> bytes = X11IccProfileAtom(number);
  if (bytes.empty()) return {};
  // The profile is handed on by file name like the others.
  const std::filesystem::path folder = PrivateTempFolder();
  if (folder.empty()) return {};
  // One file per screen number, so the second screen writes monitor-1.icc and a later lookup
  // replaces it.
  const std::filesystem::path file = folder / ("monitor-" + std::to_string(number) + ".icc");
  // A failed write gives an empty name, the same answer as having no profile.
  return WriteFileAtomically(file, bytes.data(), bytes.size()) ? file.string() : std::string();
}

std::string MonitorProfileFileFor(QWidget* widget) {
  return MonitorSource() ? MonitorSource()(widget) : SystemMonitorProfileFile(widget);
}

void FreeLabTransforms() { DisplayColor().Lab.store(nullptr); }

void FreeDisplayTransforms() { DisplayColor().Display.store(nullptr); }

void FreeDisplayColor() {
  // Storing null drops only this record's reference; a pass still holding a set frees it when it
  // lets go.
  FreeDisplayTransforms();
  FreeLabTransforms();
  TDisplayColorState& s = DisplayColor();
  s.ImageProfile.reset();
  s.MonitorProfile.reset();
  s.ProofingProfile.reset();
}

std::string ColorManagementCaptionSuffix() {
  const auto display = DisplayTransformsNow();
  // Tested first, so with neither set published only this note appears.
  if (!display || !display->Proof16) return " !CMS DISABLED!";
  const auto lab = LabTransformsNow();
  if (!lab || !lab->LabToImage8) return " !WRONG IMAGE PROFILE!";
  return {};
}

std::string MonitorProfileCaption() { return Tr("Current profile loaded: ") + DisplayColor().MonitorProfileName; }
