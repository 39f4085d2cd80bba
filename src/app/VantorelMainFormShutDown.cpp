// The main window's closing and ending: the question before closing, the
// settings written, the workers stopped and the windows and dialogs beside it
// ended before the window itself.

#include "app/commands/UndoCommands.h"
#include "app/commands/PresetSession.h"
#include "app/view/ImageViewFeed.h"
#include "app/pages/SignalPathPanel.h"
#include "app/commands/ExtLutCommands.h"
#include "app/commands/ImageToolCommands.h"
#include "app/commands/FileCommands.h"
#include "app/commands/EditorCommands.h"
#include "app/commands/ChartCommands.h"
#include "app/VantorelMainForm.h"
#include "app/dialogs/VantorelGradientMatchingDlg.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/VantorelPreset.h"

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
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/commands/CommandLine.h"
#include "app/commands/CommandTable.h"
#include "app/commands/CurveFileCommands.h"
#include "app/view/DisplayColor.h"
#include "app/dialogs/VantorelColorMatrixDlg.h"
#include "app/dialogs/VantorelLutSaveDialogs.h"
#include "app/dialogs/VantorelLutSubmitDlg.h"
#include "app/dialogs/VantorelSmoothDlg.h"
#include "app/VantorelSettings.h"
#include "app/pages/Page.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/commands/MainFormPages.h"
#include "base/DebugLog.h"
#include "controls/DisplacementGridBox.h"
#include "base/ShowMessageUniversal.h"
#include "controls/QelFileDialogs.h"
#include "io/VantorelSharedMemory.h"
#include "platform/PlatformMessages.h"

namespace {

// The application-wide dialogs go with the main window.
void FreeDialogs() {
  FreeSmoothDlg();
  FreeColorMatrixDlg();
  FreeLutSubmitDlg();
  FreeLutSaveDialogs();
}

}  // namespace

TVantorelMainForm::~TVantorelMainForm() {
  FormDestroy();
  // The pages' object reads the window when it ends and filters every event
  // of the application; it must go while the window is still whole, not among
  // the children QWidget ends after this destructor.
  delete Pages;
  if (MainWindowServices() == FServices.get()) SetMainWindowServices(nullptr);
}

void TVantorelMainForm::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

bool TVantorelMainForm::FormCloseQuery() {
  bool canClose = true;
  try {
    // A quit the command line asked for, or a run nobody attends, asks
    // nobody.
    if (Doc.DocumentUnchanged || Closing || RunAttendance() != TRunAttendance::Attended)
      canClose = true;
    else if (AppReady && VantorelPreferences().Checked("ConfirmExitCheckBox"))
      canClose = AskConfirmation(Tr("Confirmation"), Tr("Are you sure you want to close ") + "Vantorel Pro" + "?");
  } catch (...) {
    PlainMessageBox("Exception in CanClose");
  }
  DebugLog(std::string("VRMF.CanClose finish CanClose=") + (canClose ? "-1" : "0"));
  return canClose;
}

void TVantorelMainForm::FormClose() {
  if (FClosed) return;
  FClosed = true;
  DebugLog("VRMF.FormClose start", 1);
  Guarded("Exception in Vantorel.Close", [&] {
    AppReady = false;
    if (Timer1) Timer1->stop();
    // No file lands on a window that is going.
    if (FileDrops[0])
      for (size_t i = 0; i < 2; ++i)
        if (FileDrops[i]) {
          FileDrops[i]->SetEnableDrop(false);
          FileDrops[i]->SetDropControl(nullptr);
        }
    if (!TempImportFileName.empty()) {
      std::error_code ec;
      std::filesystem::remove(TempImportFileName, ec);
    }
    ImageFeed->Messages().Stop();
    SaveSettingsToRegistry();
    Doc.RendererBlock();
    DebugLog("VRMF.FormClose Destroying threads");
    Doc.EndThreads();
    // The pages let go of the preset: whatever a control still does while
    // the window goes writes nothing of the document.
    if (EditorCommands)
      for (TPage* page : EditorCommands->BindingPages()) page->Unbind();
  });
  DebugLog("VRMF.FormClose end", -1);
}

void TVantorelMainForm::FormDestroy() {
  if (FDestroyed) return;
  FDestroyed = true;
  *FAlive = false;
  FAlive.reset();
  ImageFeed->Messages().Stop();
  DebugLog("VRMF.FormDestroy start", 1);
  auto block = [&](const std::string& logText, const std::string& message, bool logged,
                   const std::function<void()>& step) {
    try {
      step();
    } catch (...) {
      DebugLog(logText);
      if (logged)
        ShowMessageLogged(message);
      else
        PlainMessageBox(message);
    }
  };
  block("VRMF.FormDestroy exception 1", "Exception in FormDestroy 1", false, [&] {
    Closing = true;
    AppReady = false;
    Doc.RendererBlock();
    // The threads read the buffers freed below; a window destroyed without
    // being closed ends them here.
    Doc.EndThreads();
    // The host plug-in's objects are let go with the window.
    VantorelSMImageClose();
    VantorelSMClose();
    FreeDisplayColor();
    FreeAnalyzerWindow();
    for (TSample32Holder& s : Doc.Samples) s = TSample32Holder();
    Doc.DistributionCalculator.reset();
  });
  block("VRMF.FormDestroy exception 1.2", "Exception in FormDestroy 1.2", false, [&] {
    Doc.Images32.clear();
    Doc.Image64 = TImage64Holder();
  });
  block("VRMF.FormDestroy exception 1.3", "Exception in FormDestroy 1.3", false, [&] {
    TImageVBPP::Dispose(&Doc.ProcessingImage());
    TImage32::Dispose(Doc.ResultImage());
  });
  block("VRMF.FormDestroy exception 2", "Exception in FormDestroy 2", true, [&] {
    MetadataImage.reset();
    for (size_t i = 0; i < 4; ++i) WorkBitmaps[i].reset();
  });
  block("VRMF.FormDestroy exception 2.1", "Exception in FormDestroy 2.1", true, [&] {
    for (size_t i = 4; i < WorkBitmaps.size(); ++i) WorkBitmaps[i].reset();
  });
  block("VRMF.FormDestroy exception", "Exception in FormDestroy", false, [&] {
    for (auto& list : RecentLists) list.reset();
    Doc.FreeDocument();
    if (Doc.Preset && Doc.Preset->Chain) {
      Doc.Preset->Chain->OnChange = nullptr;
      Doc.Preset->Chain->OnActiveChange = nullptr;
    }
    FreeDialogs();
  });
  DebugLog("VRMF.FormDestroy finish", -1);
}
