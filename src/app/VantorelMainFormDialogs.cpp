// Where the window opens its dialogs and its other windows and connects what
// they tell it: each is made with the document and what else it reads, and
// its signals are connected here to the window's handlers.

#include "app/commands/UndoCommands.h"
#include "app/view/ImageViewFeed.h"
#include "app/commands/FileCommands.h"
#include "app/VantorelMainFormDialogs.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "app/VantorelMainForm.h"
#include "app/ToolWindowDocks.h"
#include "app/ToolsColumn.h"
#include "controls/RegistryControls.h"
#include "controls/AnalyzerForm.h"
#include "platform/widgets/QtListViews.h"
#include "pipeline/RecentFiles.h"
#include "app/view/DistributionView.h"
#include "app/commands/MainFormPages.h"
#include "app/commands/CommandTable.h"
#include "app/dialogs/VantorelAboutForm.h"
#include "app/dialogs/VantorelColorMatchDlg.h"
#include "app/dialogs/VantorelColorMatrixDlg.h"
#include "app/dialogs/VantorelGradientMatchingDlg.h"
#include "app/dialogs/VantorelLutSaveDialogs.h"
#include "app/dialogs/VantorelPreferencesForm.h"
#include "app/dialogs/VantorelSmoothDlg.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/pages/WindowLayout.h"
#include "app/view/DisplayColor.h"
#include "app/view/DisplayTransforms.h"
#include "base/DebugLog.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LibColorSpaces.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/ImageWithZoom.h"
#include "io/Images_LibRaw.h"
#include "io/LutStorage.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "platform/PlatformMessages.h"
#include "platform/SecretStore.h"
#include "windows/BatchProcessingForm.h"
#include "windows/LutManagerForm.h"

// ---- matching colours to the reference ----

TVantorelColorMatchDlg* TVantorelMainForm::ColorMatchDlg() {
  if (!FColorMatchDlg) FColorMatchDlg = MakeColorMatchDlg();
  return FColorMatchDlg;
}

TVantorelColorMatchDlg* TVantorelMainForm::MakeColorMatchDlg() {
  auto* dialog = new TVantorelColorMatchDlg(Doc, ReferenceImage, this);
  connect(dialog, &TVantorelColorMatchDlg::ShowBeforeRequested, this,
          [this](bool before) { ImageFeed->SetShowBefore(before); });
  connect(dialog, &TVantorelColorMatchDlg::ShowReferenceRequested, this,
          [this](bool on) { ImageFeed->SetShowReference(on); });
  connect(dialog, &TVantorelColorMatchDlg::GridShapeChanged, this, [this] {
    if (Distributions) Distributions->DrawABDistribution(true);
  });
  connect(dialog, &TVantorelColorMatchDlg::ColorModelChanged, this, [this] {
    if (Distributions) Distributions->DrawABDistribution(true);
    Session->RefreshPages();
  });
  connect(dialog, &TVantorelColorMatchDlg::NextReferenceRequested, this,
          [this](bool next) { Files->MenuFileLoadNextReferenceFileClick(next); });
  return dialog;
}

void TVantorelMainForm::CreateColorMatchCommands() {
  MenuEdit = Commands->Menu("Edit");
  TCommand match{"MenuEditAutoMatchcolorstoReference1",
                 "Match colors to reference...",
                 {QKeySequence(Qt::CTRL | Qt::Key_M)},
                 false,
                 false,
                 {},
                 [this] { MenuEditAutoMatchcolorstoReference1Click(); }};
  match.WindowKey = true;
  MenuEditAutoMatchcolorstoReference1 = Commands->Add(MenuEdit, std::move(match));
  // "Equalize Hue", "Equalize A/B" and "Match A/B to Reference" are items
  // of the A/B page's pop-up menu (the command table places them).
}

bool TVantorelMainForm::MenuEditAutoMatchcolorstoReference1Click() {
  TVantorelColorMatchDlg* dialog = ColorMatchDlg();
  if (dialog->isVisible()) {
    dialog->activateWindow();
    dialog->raise();
    return true;
  }
  if (Doc.SourceImage.IsEmpty() || Doc.SourceImage.GetWidth() < 2 || Doc.SourceImage.GetHeight() < 2) {
    PlainMessageBox("To use color match function, please load the image first.");
    return false;
  }
  if (!ReferenceImage->Data || ReferenceImage->Width < 2 || ReferenceImage->Height < 2) {
    PlainMessageBox("To match colors to the reference image, please load the reference image first.");
    return false;
  }
  if (ImageFeed->ShowingReference()) ImageFeed->SetShowReference(false);
  dialog->SetShowingReference(ImageFeed->ShowingReference());
  if (!dialog->PrepareSourceImages()) return false;
  // The dialog matches as it opens and as its sliders move: Cancel takes
  // all of it back, the changed mark too.
  const bool unchanged = Doc.DocumentUnchanged;
  const int result = RunColorMatchDialog(*dialog);
  dialog->FormClose();
  dialog->FreeSourceImages();
  if (result == QDialog::Accepted) {
    if (Doc.Preset && Doc.Preset->ABGrid) {
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      Doc.Preset->ABGrid->Highlights->Lattice->InterpolateAndFix();
    }
    Doc.AddUndoStep(Tr("Match colors to reference"), false);
    Doc.UpdateImage(true, false);
  } else {
    UndoCommands->CancelToCurrentStep(unchanged);
  }
  setEnabled(true);
  // Cancelled, the match is the user's choice: the dialog did its work.
  return true;
}

// ---- matching the swatches' gradient to the reference ----

void TVantorelMainForm::MenuEditAutoMatchcolorgradienttoReferenceClick() {
  if (!GradientMatchingDlg) {
    GradientMatchingDlg = std::make_unique<TVantorelGradientMatchingDlg>(Doc, this);
    TVantorelGradientMatchingDlg* dialog = GradientMatchingDlg.get();
    connect(dialog, &TVantorelGradientMatchingDlg::ShowBeforeRequested, this,
            [this](bool before) { ImageFeed->SetShowBefore(before); });
    connect(dialog, &TVantorelGradientMatchingDlg::ShowReferenceRequested, this,
            [this](bool on) { ImageFeed->SetShowReference(on); });
    connect(dialog, &TVantorelGradientMatchingDlg::CurvesChanged, this, [this] { Session->RefreshPages(); });
  }
  TVantorelGradientMatchingDlg& dlg = *GradientMatchingDlg;
  TImage128Holder source, reference;
  BuildGradientFromSwatches(SwatchList, *source, *reference);
  dlg.SetSwatches(std::move(source), std::move(reference));
  dlg.PrepareGradients();
  const std::string refusal = GradientMatchingRefusal(dlg.SourceGradient, dlg.ReferenceGradient);
  if (!refusal.empty()) {
    PlainMessageBox(Tr(refusal));
    return;
  }
  const bool unchanged = Doc.DocumentUnchanged;
  if (dlg.exec() == QDialog::Accepted) {
    Doc.AddUndoStep(Tr("Match color gradient to reference"), false);
    Doc.UpdateImage(true, false);
    return;
  }
  // Everything the dialog changed goes: the snapshot before it is read back
  // whole, or, when it cannot be read, the settings stay as they are.
  UndoCommands->CancelToCurrentStep(unchanged);
}

// ---- the channel mixer's command ----

void TVantorelMainForm::Createcolorspacetransformmatrix1Click(bool shift) {
  if (!Doc.Preset || !Doc.Preset->ChannelMixer) return;
  TChannelMixerAdjustments& mixer = *Doc.Preset->ChannelMixer;
  TVantorelColorMatrixDlg& dlg = VantorelColorMatrixDlg();
  TMixerMatrix current;
  MatrixIdentity(current);
  mixer.ApplyWheel(current);
  if (shift)
    dlg.StoredMatrix = current;
  else
    MatrixZero(dlg.StoredMatrix);
  // "Auto by image profile" and "Auto by profile": the work image's profile
  // measured through its transform to XYZ, primaries and white as the
  // profile connection space gives them.
  dlg.ImageProfile = [](TPrimaries& primaries, TChromaticity& white) {
    const TSharedProfile profile = DisplayColor().ImageProfile;
    cmsCIExyYTRIPLE p{};
    cmsCIExyY w{};
    if (!profile || !GetProfilePrimaries(profile.get(), p, INTENT_ABSOLUTE_COLORIMETRIC) ||
        !GetProfileWhitePoint(profile.get(), w, INTENT_ABSOLUTE_COLORIMETRIC))
      return false;
    primaries = {{p.Red.x, p.Red.y}, {p.Green.x, p.Green.y}, {p.Blue.x, p.Blue.y}};
    white = {w.x, w.y};
    return true;
  };
  if (RunModal(dlg) != QDialog::Accepted) return;
  TMixerMatrix c = current;
  std::string error;
  if (!ColorSpaceTransformMatrix(dlg.Primaries(0), dlg.White(0), dlg.Primaries(1), dlg.White(1), c, error)) {
    // A white with y = 0 or primaries on one line give no matrix: the
    // mixer stays as it was.
    PlainMessageBox(Tr("Can't create the color space transform matrix: ") + Tr(error));
    return;
  }
  if (shift) {
    TMixerMatrix followed = current;
    PremultiplyMatrix(followed, c);
    c = followed;
  }
  {
    auto pause = Doc.PauseCalculator();
    mixer.LoadGridDots(c);
    Doc.InvalidateLutStages(0);
  }
  Doc.UpdateImage(true, false);
  Doc.AddUndoStep(Tr("Create color space transform matrix"), false);
}

// ---- smoothing the external LUT ----

bool SmoothExternalLutCommand(TVantorelMainForm& form) {
  TVantorelSmoothDlg& dlg = VantorelSmoothDlg(form.Doc);
  const T3DLut* stage = dlg.StageLut();
  if (!stage || stage->NumLevels < 2) return false;
  T3DLut before;
  before.SetSize(stage->NumLevels);
  before.CopyFrom(stage);
  const QMetaObject::Connection drawn = QObject::connect(&dlg, &TVantorelSmoothDlg::StageChanged, &form, [&form] {
    if (form.SignalPathPanel()) form.SignalPathPanel()->Draw();
  });
  const bool ok = RunModal(dlg) == QDialog::Accepted;
  dlg.FormClose();
  if (ok)
    form.Doc.AddUndoStep(Tr("Smooth Ext. LUT"), false);
  else
    dlg.PutIntoStage(before);
  QObject::disconnect(drawn);
  return ok;
}

// The windows the main window opens beside itself: the batch window (Ctrl+B
// and .lub files), the look manager (F3, dropped folders), the separate
// image window (F4), and the analyzer's swatches filled from .aco files.

// ---- batch processing ----

TVantorelBatchProcessingForm& TVantorelMainForm::BatchWindow() {
  if (!FBatchWindow) {
    FBatchWindow = new TVantorelBatchProcessingForm(Services(), this);
    FBatchWindow->setWindowFlag(Qt::Window, true);
    FBatchWindow->setWindowModality(Qt::ApplicationModal);
  }
  return *FBatchWindow;
}

void TVantorelMainForm::ShowBatchProcessing() {
  TVantorelBatchProcessingForm& batch = BatchWindow();
  batch.show();
  batch.raise();
  batch.activateWindow();
}

bool TVantorelMainForm::OpenBatchFile(const std::filesystem::path& fileName) {
  if (!BatchWindow().LoadBatchFile(fileName)) return false;
  ShowBatchProcessing();
  return true;
}

// ---- the look manager ----

TVantorelLutManagerForm& TVantorelMainForm::LookManager() {
  if (!FLookManager) {
    FLookManager = new TVantorelLutManagerForm(LutBrowserHost(), this);
    FLookManager->SetImage(Doc.SourceImage.Image64);
    if (FToolWindowDocks) FToolWindowDocks->Adopt(*FLookManager, *FLookManager, "LookManagerDock");
  }
  return *FLookManager;
}

void TVantorelMainForm::MenuLookmanagerClick() {
  const bool show = Pages->MenuLookmanager->isChecked();
  if (!show) {
    if (FLookManager) FLookManager->hide();
    return;
  }
  TVantorelLutManagerForm& manager = LookManager();
  if (FLookManagerStale) {
    manager.SetImage(Doc.SourceImage.Image64);
    FLookManagerStale = false;
  }
  manager.show();
  manager.raise();
  manager.ArrangeImages(false);
}

void TVantorelMainForm::OpenLookManagerFolder(const std::filesystem::path& folder) {
  Pages->MenuLookmanager->setChecked(true);
  MenuLookmanagerClick();
  // A dropped folder may end in a separator; the browser keeps plain paths.
  std::string path = folder.string();
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  LookManager().SetFolder(path);
}

void TVantorelMainForm::LookManagerImageChanged() {
  // A hidden look manager renders its thumbnails again only once shown.
  if (FLookManager && FLookManager->isVisible()) {
    FLookManager->SetImage(Doc.SourceImage.Image64);
    FLookManager->ArrangeImages(true);
  } else {
    FLookManagerStale = true;
  }
}

// ---- the separate image window ----

void TVantorelMainForm::MenuViewSeparateimageWindowClick() {
  const bool separate = Pages->MenuViewSeparateimageWindow->isChecked();
  const bool inWindow = ImagePanel && ImagePanel->window() != this;
  if (!ImagePanel || separate == inWindow) return;
  if (separate) {
    if (!FImageWindow) {
      FImageWindow = new TVantorelImageWindowForm(this);
      connect(FImageWindow, &TVantorelImageWindowForm::Hidden, this, [this] { SeparateImageWindowHidden(); });
      connect(FImageWindow, &TVantorelImageWindowForm::Settled, this,
              [this] { DisplayColour->ManageColorProfile(false, false); });
      FImageWindow->setWindowTitle("Vantorel Pro image window");
      new QVBoxLayout(FImageWindow);
      FImageWindow->layout()->setContentsMargins(0, 0, 0, 0);
    }
    // Beside the main window where the screen has room; else over the
    // picture's place, which the window keeps empty for it.
    const QRect place = ScreenRectOf(*ImagePanel);
    const TToolWindowDocks::TImageWindowPlan plan =
        FToolWindowDocks ? FToolWindowDocks->PlanImageWindow(*FImageWindow, place) : TToolWindowDocks::TImageWindowPlan{};
    if (FToolWindowDocks) FToolWindowDocks->PictureLeaving();
    takeCentralWidget();
    if (plan.OverPicturePlace) {
      FImagePlace = new QWidget(this);
      FImagePlace->setObjectName("ImagePlace");
      setCentralWidget(FImagePlace);
    } else {
      ToolsFillWindow();
    }
    FImageWindow->layout()->addWidget(ImagePanel);
    ImagePanel->show();
    if (FToolWindowDocks) {
      FToolWindowDocks->ShowImageWindow(*FImageWindow, plan);
      if (FImagePlace)
        FToolWindowDocks->KeepImageWindowOver(*FImageWindow, *FImagePlace, [this] { ToolsFillWindow(); });
    } else {
      FImageWindow->show();
    }
  } else {
    if (FToolWindowDocks) FToolWindowDocks->ReleaseImageWindow();
    if (FImageWindow) {
      FImageWindow->layout()->removeWidget(ImagePanel);
      FImageWindow->hide();
    }
    DropImagePlace();
    setCentralWidget(ImagePanel);
    ImagePanel->show();
    Pages->ToolsPanel->setMaximumWidth(TWindowMetrics::ToolsMaxWidth);
    setMinimumSize(MainWindowMinimumSize(false));
    // The columns take their widths beside the picture again.
    if (FToolsColumn) FToolsColumn->Fit();
    if (FToolWindowDocks) FToolWindowDocks->PictureBack();
  }
  CreateFileDropTargets();
  Pages->ImagePanelResize();
  DisplayColour->ManageColorProfile(false, false);
}

void TVantorelMainForm::ToolsFillWindow() {
  // The tools fill the window; the image has a window of its own.
  if (FToolWindowDocks && FImagePlace) FToolWindowDocks->PictureLeaving();
  DropImagePlace();
  // An empty middle, no wide: the docks share the window's width, their
  // places laid out and kept exactly as in a window with a picture.
  auto* middle = new QWidget(this);
  middle->setObjectName("NoPicturePlace");
  middle->setFixedWidth(0);
  // Counted in the window's layout while it is not yet shown (Qt shows it
  // only once the events queued before it are handled, and lays the window
  // out before it shows): laid out without it meanwhile, the window would
  // give its height to the band under it, and the docks would stand
  // otherwise than the state kept of them says.
  QSizePolicy policy = middle->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  middle->setSizePolicy(policy);
  setCentralWidget(middle);
  Pages->ToolsPanel->setMaximumWidth(QWIDGETSIZE_MAX);
  setMinimumSize(MainWindowMinimumSize(true));
}

void TVantorelMainForm::DropImagePlace() {
  if (QWidget* middle = centralWidget(); middle && middle->objectName() == QLatin1String("NoPicturePlace")) {
    takeCentralWidget();
    middle->deleteLater();
  }
  if (!FImagePlace) return;
  if (centralWidget() == FImagePlace) takeCentralWidget();
  FImagePlace->deleteLater();
  FImagePlace = nullptr;
}

void TVantorelMainForm::SeparateImageWindowHidden() {
  if (!Pages->MenuViewSeparateimageWindow->isChecked()) return;
  Pages->MenuViewSeparateimageWindow->setChecked(false);
  MenuViewSeparateimageWindowClick();
}

// ---- swatches ----

bool TVantorelMainForm::LoadColorSwatches(const std::filesystem::path& fileName) {
  if (!SwatchList) return false;
  // Each colour of the palette would otherwise start a recalculation.
  ++Doc.UpdateLockCount;
  SwatchList->LoadColorSwatches(fileName.string());
  --Doc.UpdateLockCount;
  AnalyzerHost().RunAnalyzerPass(false);
  AnalyzerHost().RefreshAnalyzerWindow();
  Doc.UpdateImage(true, false);
  return true;
}

void TVantorelMainForm::FillRecentProofingMenu() {
  TRecentFiles* list = RecentLists[RecentProofingProfiles].get();
  if (!menuRecentProofingProfiles || !list) return;
  if (!RecentProofingProfilesView) RecentProofingProfilesView = std::make_shared<TQtMenuView>(menuRecentProofingProfiles);
  list->FillMenu(*RecentProofingProfilesView);
}

void TVantorelMainForm::FillRecentSwatchesMenu() {
  QMenu* menu = AnalyzerWindow ? AnalyzerWindow->RecentSwatchesMenu() : nullptr;
  TRecentFiles* list = RecentLists[RecentColorSwatches].get();
  if (!menu || !list) return;
  // The menu's items call back through the view they were made with.
  if (menu != RecentSwatchesMenu) {
    RecentSwatchesView = std::make_shared<TQtMenuView>(menu);
    RecentSwatchesMenu = menu;
  }
  list->FillMenu(*RecentSwatchesView);
}
