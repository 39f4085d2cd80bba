// The window's command groups: each is made here with the document and what
// else it needs, and its signals are connected to what the window refreshes.
// The handlers the command table and tests reach stay as one-line
// forwarders.

#include "app/VantorelMainForm.h"
#include "app/view/ImageViewFeed.h"
#include "app/pages/SignalPathPanel.h"
#include "app/pages/ChannelsPage.h"
#include "app/commands/VantorelMainFormExtLut.h"
#include "app/commands/FileCommands.h"
#include "app/commands/EditorCommands.h"
#include "app/commands/CurveFileCommands.h"
#include "app/commands/DecomposeCommands.h"
#include "app/commands/ExchangeCommands.h"
#include "app/commands/ImageEditCommands.h"
#include "app/commands/PresetFileCommands.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/VantorelPreset.h"
#include "app/commands/UndoCommands.h"
#include "app/commands/MainFormPages.h"
#include "app/VantorelSettings.h"
#include "app/document/ProgramFlags.h"
#include "app/view/DisplayColor.h"
#include "controls/QelColorPlate.h"
#include "io/VantorelSharedMemory.h"
#include "pipeline/Controllers.h"
#include "app/pages/MaskPage.h"
#include "app/pages/VolumePage.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "platform/PlatformMessages.h"

void TVantorelMainForm::CreateCommandParts() {
  UndoCommands = new TUndoCommands(Doc, *Commands, this);
  connect(UndoCommands, &TUndoCommands::PresetLoaded, this, &TVantorelMainForm::ShowLoadedPreset);
  connect(UndoCommands, &TUndoCommands::Notify, this,
          [this](const std::string& text) { Pages->ShowNotification(text); });

  PresetFiles = new TPresetFileCommands(Doc, *UndoCommands, *RecentLists[RecentPresets], WorkFileName, this);
  connect(PresetFiles, &TPresetFileCommands::PresetFileLoaded, this, &TVantorelMainForm::ShowLoadedPresetFile);
  connect(PresetFiles, &TPresetFileCommands::PresetFileSaved, this, &TVantorelMainForm::ShowSavedPresetFile);
  connect(PresetFiles, &TPresetFileCommands::SignalPathStale, this, &TVantorelMainForm::DrawSignalPath);
  connect(PresetFiles, &TPresetFileCommands::Notify, this,
          [this](const std::string& text) { Pages->ShowNotification(text); });

  ImageEdits = new TImageEditCommands(Doc, this);
  ImageEdits->UseAlphaChannel = UseAlphaChannel;
  connect(ImageEdits, &TImageEditCommands::ViewPixelsChanged, this, &TVantorelMainForm::RefreshImageView);
  connect(ImageEdits, &TImageEditCommands::ProcessingPictureStale, this, &TVantorelMainForm::ReprocessSourceImage);
  connect(ImageEdits, &TImageEditCommands::WorkImageReplaced, this, &TVantorelMainForm::SourceImageChanged);
  connect(ImageEdits, &TImageEditCommands::LookBakedIn, this, &TVantorelMainForm::StartPresetOverBakedImage);

  CurveFiles = new TCurveFileCommands(Doc, this);
  connect(CurveFiles, &TCurveFileCommands::CurvesSwitchedOn, this, [this] { SetPageSwitch(piCurves, true); });
  connect(CurveFiles, &TCurveFileCommands::OpenFileWanted, this,
          [this](const std::string& name, bool resolveLast) { Files->OpenFileByType(name, false, resolveLast); });
  connect(CurveFiles, &TCurveFileCommands::CurvesPictureDropped, this, &TVantorelMainForm::ExtractDroppedCurves);

  Exchange = new TExchangeCommands(Doc, WorkFileName, this);
  Exchange->UseAlphaChannel = UseAlphaChannel;
  // What the view shows decides where a handed-over image goes.
  connect(
      Exchange, &TExchangeCommands::ImageImported, this,
      [this](TImage64& image, TICCProfileBlob& profile, bool asReference, bool followView, const std::string& name) {
        Exchange->TakeImportedImage(image, profile, asReference || (followView && ImageFeed->ShowingReference()), name);
      });
  connect(Exchange, &TExchangeCommands::ReferenceImported, this,
          [this](TImage64& image, const TICCProfileBlob& profile, const std::string& name) {
            TImage64::Dispose(ReferenceImage.I);
            ReferenceImage.I = image;
            image = TImage64{};
            CopyICCBlob(profile, ReferenceProfile);
            ReferenceFileName = name;
            ImageFeed->ReferenceImageChanged();
            if (!ImageFeed->CompareViewOn()) ImageFeed->SetShowReference(true);
            UpdateCaption();
          });
  connect(Exchange, &TExchangeCommands::InputProfileChanged, this, [this] { DisplayColour->LoadInputProfile(); });
  connect(Exchange, &TExchangeCommands::WorkImageReplaced, this, &TVantorelMainForm::SourceImageChanged);
  connect(Exchange, &TExchangeCommands::CaptionStale, this, &TVantorelMainForm::UpdateCaption);
  connect(Exchange, &TExchangeCommands::Notify, this,
          [this](const std::string& text) { Pages->ShowNotification(text); });

  Decompose = new TDecomposeCommands(Doc, this);
  connect(Decompose, &TDecomposeCommands::PagesStale, this, &TVantorelMainForm::PageControl1Change);
  connect(Decompose, &TDecomposeCommands::ExtLutChanged, this, &TVantorelMainForm::DecomposeExtLutChanged);
  connect(Decompose, &TDecomposeCommands::PresetResetWanted, this, [this] { ResetPreset(false); });
  connect(Decompose, &TDecomposeCommands::PresetReplaced, this, &TVantorelMainForm::ShowReplacedPreset);
}

// ---- the Image menu's edits ----

void TVantorelMainForm::StartPresetOverBakedImage() {
  ImageFeed->RefreshImageView(true);
  ImageFeed->ReprocessSourceImage();
  ResetPreset(false);
  ImageFeed->SourceImageChanged();
  PageControl1Change();
}

// ---- undo steps, loaded presets and the caption ----

void TVantorelMainForm::ClearIsolation() {
  if (Doc.ControllersArray)
    for (int32_t n = 0; n < TControllersArray::SlotCount; ++n)
      if (TController* c = Doc.ControllersArray->Slot(n)) c->Isolate = 0;
  if (TQelColorPlate* shape = MaskPage ? MaskPage->ToolsMask1ColorShape : nullptr) {
    shape->Isolate = false;
    shape->update();
  }
}

void TVantorelMainForm::UpdateCaption() {
  std::string caption = "Vantorel Pro";
  if (!WorkFileName.empty()) caption += " - " + WorkFileName;
  if (!Doc.SourceProfileName.empty())
    caption +=
        " (" + Doc.SourceProfileName + (MainSettings().DiscardImageProfile ? Tr(" Discarded") : std::string()) + ")";
  if (!Doc.DocumentUnchanged) caption += "*";
  caption += ColorManagementCaptionSuffix();
  if (ExperimentalMode) caption += "(Exp)";
  if (BlockDiagramMode) caption += "(EngineV2)";
  if (ExperimentalModeH) caption += "(ExpH)";
  if (Pages && Pages->Showclipwarnings1->isChecked()) caption += " (Clip warnings)";
  caption += VantorelSMTitleSuffix();
  setWindowTitle(QString::fromStdString(caption));
  UndoCommands->UpdateCaptionUndo();
}

bool TVantorelMainForm::ShowLoadedPreset() {
  try {
    if (SignalPath) SignalPath->Draw();
    ChannelsPage->Refresh();
    VolumePage->UpdateReadout();
    MaskPage->ApplyLayout();
    MaskPage->DrawHSLMaskImage();
    ExtLut->UpdateExtLutInfo();
    BindCLGridPage();
    if (Doc.DistributionCalculator)
      Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfToolsPageMaskCurves, true);
    Doc.UpdateImage(true, false);
    PageControl1Change();
    ClearIsolation();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in LoadPresetFromStream");
    return false;
  }
  return true;
}

void TVantorelMainForm::ShowReplacedPreset(const std::string& name) {
  ShowLoadedPreset();
  if (EditorCommands) EditorCommands->BindPresetControls();
  SetPresetName(name);
  if (SignalPath) SignalPath->Draw();
  PageControl1Change();
}

// ---- the external LUT's decomposition ----

void TVantorelMainForm::DecomposeExtLutChanged() {
  ExtLut->UpdateExtLutInfo();
  if (SignalPath) SignalPath->Draw();
}

// ---- the Curves page's curve files ----

void TVantorelMainForm::ExtractDroppedCurves(const std::string& fileName) {
  if (ExtractCurves(std::filesystem::path(fileName))) CurveFiles->TakeExtractedCurves();
}

// ---- preset files ----

void TVantorelMainForm::ShowLoadedPresetFile(const std::string& fileName) {
  if (EditorCommands) EditorCommands->BindPresetControls();
  if (Doc.Preset && Doc.Preset->Mode == 2 && Doc.Preset->Chain)
    SignalPath->BindSelectedBlockPage(Doc.Preset->Chain->ActiveBlock);
  FillRecentPresetsMenu();
  SetPresetName(fileName);
}

void TVantorelMainForm::ShowSavedPresetFile(const std::string& fileName) {
  FillRecentPresetsMenu();
  SetPresetName(fileName);
}

void TVantorelMainForm::FillRecentPresetsMenu() {
  if (FileMenuRecentPresetsView && RecentLists[RecentPresets])
    RecentLists[RecentPresets]->FillMenu(*FileMenuRecentPresetsView);
}
