// The window's command groups: each is made here with the document and what
// else it needs, and its signals are connected to what the window refreshes.
// The handlers the command table and tests reach stay as one-line
// forwarders.

#include "app/VantorelMainForm.h"
#include "app/commands/DecomposeCommands.h"
#include "app/commands/ImageEditCommands.h"
#include "app/pages/MaskPage.h"
#include "app/pages/VolumePage.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "platform/PlatformMessages.h"

void TVantorelMainForm::CreateCommandParts() {
  CreateUndoMenus();

  ImageEdits = new TImageEditCommands(Doc, this);
  ImageEdits->UseAlphaChannel = UseAlphaChannel;
  connect(ImageEdits, &TImageEditCommands::ViewPixelsChanged, this, &TVantorelMainForm::RefreshImageView);
  connect(ImageEdits, &TImageEditCommands::ProcessingPictureStale, this, &TVantorelMainForm::ReprocessSourceImage);
  connect(ImageEdits, &TImageEditCommands::WorkImageReplaced, this, &TVantorelMainForm::SourceImageChanged);
  connect(ImageEdits, &TImageEditCommands::LookBakedIn, this, &TVantorelMainForm::LookBakedIn);

  Decompose = new TDecomposeCommands(Doc, this);
  connect(Decompose, &TDecomposeCommands::PagesStale, this, &TVantorelMainForm::PageControl1Change);
  connect(Decompose, &TDecomposeCommands::ExtLutChanged, this, &TVantorelMainForm::DecomposeExtLutChanged);
  connect(Decompose, &TDecomposeCommands::PresetResetWanted, this, [this] { ResetPreset(false); });
  connect(Decompose, &TDecomposeCommands::PresetReplaced, this, &TVantorelMainForm::ShowReplacedPreset);
}

// ---- the Image menu's edits ----

void TVantorelMainForm::LookBakedIn() {
  RefreshImageView(true);
  ReprocessSourceImage();
  ResetPreset(false);
  SourceImageChanged();
  PageControl1Change();
}

// ---- what a loaded preset refreshes ----

bool TVantorelMainForm::ShowLoadedPreset() {
  try {
    DrawSignalPath();
    RefreshChannelsPage();
    VolumePage->UpdateReadout();
    MaskPage->ApplyLayout();
    MaskPage->DrawHSLMaskImage();
    UpdateExtLutInfo();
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
  BindPresetControls();
  SetPresetName(name);
  DrawSignalPath();
  PageControl1Change();
}

// ---- the external LUT's decomposition ----

void TVantorelMainForm::DecomposeExtLutChanged() {
  UpdateExtLutInfo();
  DrawSignalPath();
}
