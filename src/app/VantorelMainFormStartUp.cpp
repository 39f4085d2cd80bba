// The main window's making and first showing: the guarded steps of its
// creation (menus, pages, parts and command rows), the settings and command
// line taken at the first showing, and the adapters the lower layers reach.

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

#include "app/pages/ChartPanel.h"
#include "app/commands/CommandLine.h"
#include "platform/GuiCalls.h"
#include "app/commands/CommandTable.h"
#include "app/commands/CurveFileCommands.h"
#include "app/view/DisplayColor.h"
#include "app/pages/MaskPage.h"
#include "app/dialogs/VantorelColorMatrixDlg.h"
#include "app/dialogs/VantorelLutSaveDialogs.h"
#include "app/dialogs/VantorelLutSubmitDlg.h"
#include "app/dialogs/VantorelSmoothDlg.h"
#include "app/VantorelSettings.h"
#include "app/pages/VolumePage.h"
#include "app/pages/TransformPage.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/document/ProgramFlags.h"
#include "app/commands/MainFormPages.h"
#include "app/dialogs/VantorelGradientMatchingDlg.h"
#include "base/DebugLog.h"
#include "base/Rounding.h"
#include "controls/ControlWidget.h"
#include "controls/DisplacementGridBox.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorWheelImages.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelTips.h"
#include "matching/ChartTemplates.h"
#include "pipeline/Controllers.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/VantorelPreset.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformPaths.h"

namespace {

// A move or resize counts as finished once the window has kept still this long.
constexpr int GeometrySettleMs = 300;

// Hints stay up for a minute: the long ones take time to read.
class THintDuration : public QObject {
public:
  using QObject::QObject;
  static constexpr int Milliseconds = 60000;

protected:
  // The filter sits on the application, so the events of all its objects pass through here. A tip
  // event on a widget with a hint is answered and stopped, since Qt's own answer would use its
  // default duration. Anything else returns false and goes its normal way, so a widget without a
  // hint still has its parent asked.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->toolTip().isEmpty()) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), Milliseconds);
    return true;
  }
};

void WarnMissingTempFolder() {
  const std::string temp = TempFolderPath();
  std::error_code ec;
  // The error_code form does not throw. A path that cannot be examined gives false, just like one
  // that is missing or is a plain file, and leads to the warning.
  if (std::filesystem::is_directory(ToNativePath(temp), ec)) return;
  std::string text =
      Tr("Warning! Temp folder (%s) does not exists. This may cause problems using the program. Please create "
         "this directory or change the folder in system preferences (Windows only)");
  text.replace(text.find("%s"), 2, temp);
  PlainMessageBox(text);
}

// The timer comes back stopped, and the caller starts it when it is wanted. The owner is both its
// parent and the context of the connection, so the timer is deleted with the owner, and a callback
// that captures the owner is not run on a dead one.
QTimer* NewTimer(QObject* owner, int milliseconds, bool singleShot, std::function<void()> onTimeout) {
  auto* timer = new QTimer(owner);
  timer->setSingleShot(singleShot);
  timer->setInterval(milliseconds);
  QObject::connect(timer, &QTimer::timeout, owner, std::move(onTimeout));
  return timer;
}

}  // namespace

// ---- the steps of FormCreate ----

void TVantorelMainForm::CreateUndoAndRecentLists() {
  Doc.CreateUndoLists();
  Closing = false;
  Doc.CreateDistributionCalculator();
  for (auto& list : RecentLists) list = std::make_unique<TRecentFiles>();
  MakeFileCommands();
}

void TVantorelMainForm::CreateFileMenu() {
  Commands = std::make_unique<TCommandTable>(*menuBar());
  MenuFile = Commands->Menu("File");
  // New and Preferences answer their keys wherever the focus is.
  TCommand newPreset{
      "MenuFileNew1", "New preset (Reset all)", {QKeySequence(Qt::CTRL | Qt::Key_N)}, false, false, {}, [this] {
        Session->NewPreset();
      }};
  newPreset.WindowKey = true;
  MenuFileNew1 = Commands->Add(MenuFile, std::move(newPreset));
  TCommand preferences{
      "MenuFilePreferences", "Preferences...", {QKeySequence(Qt::CTRL | Qt::Key_T)}, false, false, {}, [this] {
        MenuFilePreferencesClick();
      }};
  preferences.WindowKey = true;
  MenuFilePreferences = Commands->Add(MenuFile, std::move(preferences));
  Files->CreateFileMenuItems(MenuFile, *Commands);
  TCommand exit{"MenuExit", "Exit", {}, false, false, {}, [this] { close(); }};
  exit.SeparatorBefore = true;
  MenuExit = Commands->Add(MenuFile, std::move(exit));
}

void TVantorelMainForm::CreateMenusAndImagePanel() {
  CreateFileMenu();
  CreateCommandParts();
  ImagePanel = new QWidget(this);
  ImagePanel->setObjectName("ImagePanel");
  setCentralWidget(ImagePanel);
  Timer1 = NewTimer(this, 1000, false, [this] { Timer1Timer(); });
}

// The order carries the dependencies: MakePages runs before the feed, the editor, the
// distributions and the analyzer's items because all of them take controls from Pages, and
// MakeDistributionView does so without a null test. If MakePages throws, the guarded step around
// this method ends and none of the later ones run.
void TVantorelMainForm::CreateCommandMenusAndPages() {
  CreateColorMatchCommands();
  BeginTranslation();
  MakePages();
  MakeImageViewFeed();
  MakeEditorCommands();
  MakeDistributionView();
  MakeExtLutCommands();
  CreateAnalyzerMenuItems();
  DebugLog("VRMF.FormCreate 1");
}

void TVantorelMainForm::CreateNotifierAndBuffers() {
  Doc.PresetName = "Empty preset";
  Doc.AllocateBuffers();
  // The colour wheel is drawn once; the editors draw over its copy. Nobody
  // sees them in an unseen job.
  if (RunAttendance() != TRunAttendance::Unseen) {
    DrawColorWheel(*Doc.Images32[6]);
    TImage32::Copy(*Doc.Images32[7], *Doc.Images32[6]);
  }
  AnalyzerHost().CreateBuffers();
}

void TVantorelMainForm::CreateWorkBitmaps() {
  auto& bitmaps = WorkBitmaps;
  // The bitmaps are made 1 x 1, and only the last one has 24 bits per pixel: with four of them,
  // indices 0 to 2 would get pf32bit and index 3 pf24bit.
  for (size_t i = 0; i < bitmaps.size(); ++i)
    bitmaps[i] = std::make_unique<TBitmap>(1, 1, i + 1 == bitmaps.size() ? pf24bit : pf32bit);
  Doc.CreateControllersArray();
}

// The chain's callbacks read SignalPath when they fire, not now. It is made only in
// BindControlsAndCommands, while the reset in CreateImagesAndPages may already change the chain,
// hence the null tests. ImageFeed needs no such test because it exists before the constructor's
// body runs.
void TVantorelMainForm::CreatePresetWithCallbacks() {
  Doc.CreatePreset();
  TVantorelPreset& preset = *Doc.Preset;
  preset.OnLutUpdated = [this](TVantorelPreset* p, int32_t stage) { ImageFeed->OnPresetChanged(p, stage); };
  preset.Chain->OnChange = [this](TControlledParameter*) {
    if (SignalPath) SignalPath->ChainStructureChanged();
  };
  preset.Chain->OnActiveChange = [this](TControlledParameter*) {
    if (SignalPath) SignalPath->ChainEffectActivated();
  };
}

// Several lines depend on those above them: MakeImageTools makes RGBCurvesPage and
// ModelCurvesPage, so CurveFiles can be given them only afterwards, and the CL grid page must
// exist before its pop-up menu is registered. An exception from one page ends the whole step, and
// the pages after it are not made.
void TVantorelMainForm::CreateImagesAndPages() {
  Doc.CreateImages();
  Session->ResetPreset(false);
  CreateChannelsPage();
  CreateVolumePage();
  CreateMaskPage();
  CreateCurves2DPage();
  MakeImageTools();
  CurveFiles->SetPages(RGBCurvesPage, ModelCurvesPage);
  CreateExtLutDock();
  MakeChartCommands();
  CreateWindowGeometry();
  CreateCLGridPage(Pages->TabSheets[static_cast<size_t>(piCLGrid)]);
  // The front page's pop-up answers its keys before the menus.
  Pages->AddShortcutMenu(piCLGrid, CLGridPage->CLPopupMenu);
  Pages->AddShortcutMenu(-1, ExternalLutPopupMenu);
  ImageFeed->ConnectImageView();
}

void TVantorelMainForm::BindControlsAndCommands() {
  MetadataImage = std::make_unique<TBitmap>(10, 10, pf24bit);
  Session->UpdateCaption();
  BindCurves2DPage();
  CreateMasterAndToolControls();
  CreateAnalyzerWindow();
  Session->BindCLGridPage();
  CreateCommands();
  AssignControlIcons();
  // The filter is a child of the window, and Qt drops a destroyed object from the filter list, so
  // it needs no removal of its own.
  if (qApp) qApp->installEventFilter(new THintDuration(this));
  MakeSignalPathPanel();
  // Every numbered control of the window joins the controllers array, also
  // those no binding row names (the switches of the page selectors), so that
  // stored presets keep their values.
  TWidgetControls window(*this);
  if (Doc.ControllersArray) Doc.ControllersArray->AttachControls(window);
}

// Members are built in the order the class declares them, whatever the order written here.
// HostParts dereferences both ImageFeed and Session, so those two must be declared before
// FServices and FLutBrowserHost.
TVantorelMainForm::TVantorelMainForm(QWidget* parent)
    : QMainWindow(parent),
      Session(std::make_unique<TPresetSession>(
          Doc, *ImageFeed,
          TPresetSession::TParts{Pages, UndoCommands, EditorCommands, ExtLut, SignalPath, ImageTools, ChannelsPage,
                                 VolumePage, MaskPage, CLGridPage},
          TPresetSession::TShown{*this, WorkFileName, MainSettings().DiscardImageProfile, RecentLists[RecentPresets],
                                 FileMenuRecentPresetsView})),
      FServices(std::make_unique<TMainFormServices>(HostParts())),
      FLutBrowserHost(std::make_unique<TMainFormLutBrowserHost>(HostParts())),
      FAnalyzerHost(std::make_unique<TAnalyzerView>(Doc, EditorState, Closing)) {
  SetMainWindowServices(FServices.get());
  setWindowTitle("Vantorel Pro");
  // The document's signals are connected before FormCreate, so what it sends while the window is
  // still being made is heard. ImageTools does not exist during the first steps, which is why the
  // picker's handler tests it.
  connect(&Doc, &TVantorelDocument::Changed, this, [this] { Session->UpdateCaption(); });
  connect(&Doc, &TVantorelDocument::ShowingResult, this, [this]() { ImageFeed->ShowResultView(); });
  connect(&Doc, &TVantorelDocument::LutCalculated, this, &TVantorelMainForm::AfterLutCalculation);
  connect(&Doc, &TVantorelDocument::PickerStale, this, [this] {
    if (ImageTools) ImageTools->UpdatePickerReadout();
  });
  FormCreate();
}

TWindowHostParts TVantorelMainForm::HostParts() {
  return TWindowHostParts{*this, Doc, *ImageFeed, *Session, DisplayColour, EditorCommands, PresetFiles, ExtLut, Pages};
}

// An exception is logged, with its text if it is a std::exception, then shown to the user, and
// does not leave this method. The rest of the step is lost, but the caller can go on: a throw in
// CreateMenusAndImagePanel skips the geometry timer and the command menus of step 1.3, and step
// 1.4 still runs.
bool TVantorelMainForm::Guarded(const std::string& message, const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    DebugLog(message + ": " + e.what());
  } catch (...) {
    DebugLog(message);
  }
  PlainMessageBox(message);
  return false;
}

void TVantorelMainForm::FormCreate() {
  if (DebugMode) {
    // Later lines go to the window's own log, the first line of the run
    // stays in the program's.
    SetDebugLogProgramName("Vantorel");
    DebugLogAdd("*** Vantorel Pro start ***");
  }
  // The program's own name is not counted, so three entries give 2. The empty list is handled
  // apart because size() is unsigned and 0 - 1 would wrap to a huge number.
  const size_t parameterCount = CommandLineArguments().empty() ? 0 : CommandLineArguments().size() - 1;
  Guarded("Exception in FormCreate 1.11 + " + std::to_string(parameterCount), [&] {
    Doc.CreateCalculator();
    WarnMissingTempFolder();
    ProgramVersionText = ProgramVersionString;
  });
  Doc.DistributionRedrawPending = false;
  Guarded("Exception in FormCreate 1.14", [&] {
    if (!SetChartFromTemplate(ChartTable, 0)) throw std::runtime_error("no built-in chart");
  });
  Doc.ChartOverlayRefreshDepth = 0;
  Doc.CalcTimeTotal = 0;
  Doc.CalcTimeCount = 0;
  Doc.SourceImageSize[0] = Doc.SourceImageSize[1] = 0;
  UpdateChecked = false;
  Guarded("Exception in FormCreate 1.2", [&] { CreateUndoAndRecentLists(); });
  // The lock is held while the parts are made, so that half-made ones set off no recomputation.
  // Both ends assign the count outright, so increments left behind by a step that threw are wiped
  // at the end as well.
  Doc.UpdateLockCount = 1;
  Doc.RendererRestartPending = false;
  Guarded("Exception in FormCreate 1.3", [&] {
    CreateMenusAndImagePanel();
    FGeometryTimer = NewTimer(this, GeometrySettleMs, true, [this] { GeometrySettled(); });
    CreateCommandMenusAndPages();
  });
  Guarded("Exception in FormCreate 1.4", [&] { CreateNotifierAndBuffers(); });
  Guarded("Exception in FormCreate 1.5", [&] { MakeDisplayColour(); });
  Doc.DocumentUnchanged = true;
  Guarded("Exception in FormCreate 1.6", [&] { CreateWorkBitmaps(); });
  Guarded("Vantorel Pro: Exception in FormCreate 1.7", [&] { CreatePresetWithCallbacks(); });
  Guarded("Vantorel Pro: Exception in FormCreate 2", [&] { CreateImagesAndPages(); });
  Guarded("Vantorel Pro: Exception in FormCreate 3", [&] { BindControlsAndCommands(); });
  // Released whatever happened above: a lock left held would stop every
  // recomputation for the rest of the run.
  Doc.UpdateLockCount = 0;
  DebugLog("VRMF.FormCreate End");
}

void TVantorelMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A spontaneous show event comes from the window system, for instance when a minimised window is
  // restored. FormShow answers only the program's own showing.
  if (!event->spontaneous()) FormShow();
}

// FormShow posts this as a call of its own. Returning from inside the step leaves only the lambda,
// so the last line is still reached, and whether StartFinished is sent there depends on Closing
// alone.
void TVantorelMainForm::FinishShowing() {
  Guarded("Vantorel Pro: Exception in FormShow 1", [&] {
    ::ProcessCommandLineLoading(*this);
    // A window closed while the files opened has ended its document's
    // work: the operations are not run on it.
    if (FClosed) {
      ::ProcessCommandLineOperations(*this);
      return;
    }
    DebugLog("Updating CM");
    ChannelsPage->Refresh();
    Doc.RendererCreate();
    Doc.UpdateImage(true, false);
    Pages->Transform->UpdateHueSat();
    if (Distributions) Distributions->DrawABDistribution(true);
    DebugLog("Processing command line operations");
    ::ProcessCommandLineOperations(*this);
    if (Closing) {
      // The close is queued, so it runs from the event loop after this method has returned. By
      // then the window may have been closed already, hence the test of isVisible.
      QTimer::singleShot(0, this, [this] {
        if (isVisible()) close();
      });
      return;
    }
    CreateFileDropTargets();
    Session->UpdateCaption();
  });
  if (!Closing) emit StartFinished();
}

void TVantorelMainForm::FormShow() {
  // The 1 here is matched by a -1 on both ways out of the method. A new early return needs the
  // same closing line.
  DebugLog("MainForm.FormShow start", 1);
  Guarded("Vantorel Pro: Exception in FormShow 1", [&] {
    if (ImageTools) ImageTools->ApplyPickerSettings(MainSettings().PickerMode);
  });
  if (Closing) {
    QTimer::singleShot(0, this, [this] {
      if (isVisible()) close();
    });
    DebugLog("MainForm.FormShow end **********************************", -1);
    return;
  }
  // The document is made at the first showing only: showing the window again
  // must not throw the user's work away.
  if (!FShownOnce) {
    // Set ahead of the step, so a first showing that fails half-way is not tried again at the next
    // one.
    FShownOnce = true;
    Guarded("Vantorel Pro: Exception in FormShow 1", [&] {
      DebugLog("Rendering GUI start");
      DebugLog("Rendering GUI end");
      CreateFileDropTargets();
      // The return in this branch leaves only the step, so the timer, the screen watch and the
      // command socket are still started, while AppReady stays false.
      if (!Doc.CurrentLut()) {
        // A window whose document could not be made is not made ready, but
        // a command line that asks to quit is still obeyed.
        ::ProcessCommandLineOperations(*this);
        if (Closing)
          QTimer::singleShot(0, this, [this] {
            if (isVisible()) close();
          });
        else
          emit StartFinished();
        return;
      }
      // The stored settings come first, then the default preset, and the command line's settings
      // near the end, so that the command line has the last word where both set the same thing.
      LoadSettingsFromRegistry(true);
      Session->InitDefaultPreset();
      // Raised only around the layout, so that values the mask page changes while it is laid out
      // start no recomputation.
      ++Doc.UpdateLockCount;
      if (MaskPage) MaskPage->ApplyLayout();
      --Doc.UpdateLockCount;
      Session->UpdateCaption();
      DebugLog("VRMF.FS4");
      if (!AppReady) {
        Pages->FormResize();
        Pages->PageControl1Resize();
        Pages->Transform->ABGridTabSheetResize();
      }
      DebugLog("Drawing color planes");
      if (VolumePage) VolumePage->DrawVolumeBackground();
      if (CLGridPage) CLGridPage->CLGridRotationGlyphScrollBarChange();
      if (CLGridPage) CLGridPage->DrawCLAxisPosition();
      if (Doc.DistributionCalculator) Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfABPage, true);
      DebugLog("Processing command line");
      ::ProcessCommandLineSettings(*this);
      AppReady = true;
      DebugLog("Switching language");
      SwitchLanguage();
      UpdateTranslatedCaptions();
      // The files the command line names open once the window is on the
      // screen: a large photo takes seconds, and the window shows that it
      // is opening it instead of staying away (or black) meanwhile.
      PostGuiCall([this, alive = std::weak_ptr<bool>(FAlive)] {
        // The weak pointer expires with the window. If the window is destroyed before the posted
        // call runs, lock() gives null and the window is not touched.
        if (alive.lock()) FinishShowing();
      });
    });
    if (Timer1) Timer1->start();
    WatchScreen();
    if (!ImageFeed->Messages().Start()) DebugLog("VRMF.FormShow: no command socket in the runtime folder");
  }
  DebugLog("MainForm.FormShow end **********************************", -1);
}
