// The window's side of the recomputation road: the entry points the editors
// and other parts call after a change, the view side of a render pass,
// compiling a stand-alone LUT, and the two commands other processes may
// send to the window.

#include <QSocketNotifier>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "controls/ImageWithZoom.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/VantorelMainForm.h"
#include "app/document/DocumentLut.h"
#include "base/DebugLog.h"
#include "base/Images_ViewChannels.h"
#include "base/ShowMessageUniversal.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "pipeline/units/LUTProcessingUnit.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"
#include "platform/PlatformMessages.h"
#include "platform/TerminationSignals.h"

// ---- the stages, in their part ----

std::unique_ptr<T3DLUTWithStatistics> TVantorelMainForm::CompileLut(int32_t size, bool withExtLutSettings,
                                                                     bool maskOnly) {
  return CompileDocumentLut(Doc, size, withExtLutSettings, maskOnly);
}

const T3DLut* TVantorelMainForm::GetEffectStageLut(const TLUTProcessingUnit* effect) const {
  return Stages().GetEffectStageLut(effect);
}

// ---- the view side of a pass ----

void TVantorelMainForm::RefreshChartOverlay() {
  if (Doc.ChartOverlayRefreshDepth > 0) return;
  ++Doc.ChartOverlayRefreshDepth;
  try {
    UpdateColorCheckerGridBackground();
    if (TImageWithZoom* view = ImageView()) view->update();
  } catch (...) {
    --Doc.ChartOverlayRefreshDepth;
    throw;
  }
  --Doc.ChartOverlayRefreshDepth;
}

void TVantorelMainForm::SourceImageChanged() {
  DebugLog("SourceImageChanged Start", 1);
  const bool blocked = Doc.RendererBlock();
  ++Doc.UpdateLockCount;
  ImageViewResize();
  --Doc.UpdateLockCount;
  Doc.InvalidateLutStages(0);
  CalcAnalyzer(false);
  UpdatePicker();
  UpdateAnalyzerWindow();
  GetProcessingBitmap();
  if (ImagePanel) ImagePanel->update();
  if (Doc.UpdateLockCount == 0 && blocked) Doc.RendererCreate();
  Doc.UpdateImage(true, false);
  UpdateChartOverlayControls();
  LookManagerImageChanged();
  const int32_t w = Doc.SourceImage.GetWidth(), hgt = Doc.SourceImage.GetHeight();
  Doc.SourceImageSize[0] = w;
  Doc.SourceImageSize[1] = hgt;
  DebugLog("SourceImageChanged End", -1);
}

void TVantorelMainForm::ReprocessSourceImage() {
  // The work image is kept in its own profile (the transforms follow the
  // profile instead), so only the view's pictures are made again.
  if (TImageWithZoom* view = ImageView(); view && Doc.SourceImage.Is16()) {
    view->ZoomBy(true, false);
    view->MakeReferenceBitmapsCMS();
    view->MakeReferenceBitmap();
  }
  Doc.InvalidateLutStages(0);
}

void TVantorelMainForm::ImageChanged() {
  try {
    Doc.MarkChanged();
  } catch (const std::exception&) {
    ShowMessageLogged("Exception in TVantorelMainForm.ImageChanged");
  }
}

void TVantorelMainForm::OnPresetChanged(TVantorelPreset*, int32_t stage) {
  Doc.InvalidateLutStages(stage);
  DrawSignalPath();
}

void TVantorelMainForm::DoButtonClick1() { Doc.UpdateImage(true, false); }

void TVantorelMainForm::CalcLutOperations() {}

// ---- commands from other processes ----

void TVantorelMainForm::RunWindowMessage(int32_t message) {
  if (message == WindowMessageUpdateImage) {
    Doc.UpdateImage(true, false);
  } else if (message == WindowMessageRepaint) {
    RefreshChartOverlay();
    UpdateAnalyzerWindow();
    UpdatePicker();
  }
}

bool TVantorelMainForm::StartMessageSocket() {
  if (FMessageSocket >= 0) return true;
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) return false;
  const std::filesystem::path path =
      std::filesystem::path(runtime.toStdString()) / ("vantorel-" + std::to_string(::getpid()) + ".socket");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  ::unlink(path.c_str());
  // Only the user may send: the socket is made without any access for
  // others, then its mode is set to the owner's alone.
  const mode_t previous = ::umask(0077);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  ::umask(previous);
  if (bound != 0 || ::chmod(path.c_str(), 0600) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  FMessageSocket = fd;
  FMessageSocketPath = path;
  RemoveFileOnTermination(path);
  FMessageNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(FMessageNotifier, &QSocketNotifier::activated, this, [this] { MessageSocketReady(); });
  return true;
}

void TVantorelMainForm::StopMessageSocket() {
  if (FMessageNotifier) delete FMessageNotifier.data();
  if (FMessageSocket >= 0) {
    ::close(FMessageSocket);
    FMessageSocket = -1;
    std::error_code ec;
    std::filesystem::remove(FMessageSocketPath, ec);
    ForgetFileOnTermination();
    FMessageSocketPath.clear();
  }
}

void TVantorelMainForm::MessageSocketReady() {
  // Each datagram is one command: its number as text ("16" or "17"); a
  // sender of another user is turned away by the socket's mode already.
  char buffer[64];
  for (;;) {
    const ssize_t got = ::recv(FMessageSocket, buffer, sizeof(buffer) - 1, 0);
    if (got < 0) break;
    buffer[got] = 0;
    std::string text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text == "16")
      RunWindowMessage(WindowMessageUpdateImage);
    else if (text == "17")
      RunWindowMessage(WindowMessageRepaint);
  }
}
