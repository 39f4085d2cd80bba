// What the main window answers while it runs: activation, moves and resizes
// (the display profile follows the screen), the once-a-second timer, the
// update check and the news of a finished calculation.

#include "app/view/ImageViewFeed.h"
#include "app/commands/EditorCommands.h"
#include "app/commands/ChartCommands.h"
#include "app/VantorelMainForm.h"
#include "app/pages/ChartPanel.h"
#include "app/view/DistributionView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/commands/CommandLine.h"
#include "app/view/DisplayColor.h"
#include "app/pages/MaskPage.h"
#include "app/VantorelSettings.h"
#include "app/pages/VolumePage.h"
#include "app/pages/TransformPage.h"
#include "app/pages/ChannelsPage.h"
#include "controls/QelRadioGroup.h"
#include "io/VantorelSharedMemory.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/commands/MainFormPages.h"
#include "app/document/UpdateCheck.h"
#include "base/DebugLog.h"
#include "controls/DisplacementGridBox.h"
#include "controls/QelTips.h"
#include "platform/PlatformMessages.h"

void TVantorelMainForm::FormActivate() {
  // The window can be activated before its editor commands are made, hence the test.
  if (EditorCommands) EditorCommands->UpdateToolCursors();
}

void TVantorelMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Qt sends this event both when the window gains and when it loses activation; the second test
  // keeps only the gain.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TVantorelMainForm::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // Each move restarts the timer, and resizeEvent uses the same one, so a steady drag keeps
  // postponing its end. Events before AppReady are ignored.
  if (FGeometryTimer && AppReady) FGeometryTimer->start();
}

void TVantorelMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (FGeometryTimer && AppReady) FGeometryTimer->start();
}

void TVantorelMainForm::GeometrySettled() { DisplayColour->ManageColorProfile(false, false); }

void TVantorelMainForm::WatchScreen() {
  // The native window handle is null until the window has been created, so an early call leaves
  // the flag unset and a later one can still connect. Once set, the flag prevents a second
  // connection.
  if (FScreenWatched || !windowHandle()) return;
  FScreenWatched = true;
  connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen*) { GeometrySettled(); });
}

void TVantorelMainForm::Timer1Timer() {
  if (!AppReady) return;
  ++Timer1Tag;
  VantorelSMImagePoll();
  // The count starts only at AppReady, so the check comes on tick 61, about a minute later. The
  // flag is set before the call, so a failed check is not repeated in this run.
  if (Timer1Tag > 60 && !UpdateChecked) {
    UpdateChecked = true;
    CheckForUpdate();
  }
}

void TVantorelMainForm::CheckForUpdate() {
  try {
    TUpdateCheckServices& services = UpdateCheckServices();
    // With a last check at 100.25, nothing is asked until the clock reaches 101.25.
    if (services.Now() < LastUpdateCheck + 1.0) return;
    const std::string url = UpdateCheckUrl(UpdateServiceAddress());
    if (url.empty()) {
      DebugLog("CheckForUpdate: no https update service is set");
      return;
    }
    // The reply may arrive after the window is gone; the weak pointer then fails to lock and the
    // reply is dropped without touching the window.
    std::weak_ptr<bool> alive = FAlive;
    services.Get(url, [this, alive](const std::string& reply) {
      if (alive.lock()) UpdateCheckReply(reply);
    });
  } catch (...) {
    // The check never bothers the user with its own failures.
  }
}

void TVantorelMainForm::UpdateCheckReply(const std::string& text) {
  const float version = UpdateReplyVersion(text);
  // The small excess over 1.54 keeps float rounding from reporting 1.54 as new. A reply of 1.55
  // shows the message and records the time, 1.54 only records it, and 0 does neither, so the check
  // stays due.
  if (version > 1.54001f)
    PlainMessageBox(Tr("New version of Vantorel is available!") + "\n" +
                    Tr("Please visit the Vantorel web site to download it."));
  if (version > 0.9f) LastUpdateCheck = UpdateCheckServices().Now();
}

void TVantorelMainForm::AfterLutCalculation() {
  if (Chart) {
    // isHidden tells whether the panel itself was hidden, not whether it can be seen, so a panel
    // on a page in the background still gets the full calculation.
    if (ChartPanel && !ChartPanel->isHidden())
      Chart->CalculateColorCheckerDeltaE();
    else
      Chart->UpdateChartPlaneLines();
  }
  if (Doc.DistributionRedrawPending && Distributions) Distributions->UpdateCurrentHistogram();
  // A new calculation may have changed the mask: the next options copy it.
  AnalyzerHost().MaskChanged();
}
