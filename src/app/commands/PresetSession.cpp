/*
 * Moves the window from one preset to the next and redraws what depends on it. New preset bytes go
 * through FParts.Undo into the document; afterwards the controls are bound, the name is set, and
 * the signal path and pages are drawn from FDoc.Preset. InitDefaultPreset has to run first,
 * because ResetPreset can only restore the snapshot it leaves in FDoc.DefaultPresetStream. The
 * pointers in FParts are tested at each use, so a step whose part does not exist yet is skipped.
 */
#include "app/commands/PresetSession.h"

#include <QAction>
#include <QWidget>

#include <algorithm>
#include <exception>

#include "app/commands/CommandTexts.h"
#include "app/commands/EditorCommands.h"
#include "app/commands/ImageToolCommands.h"
#include "app/commands/MainFormPages.h"
#include "app/commands/UndoCommands.h"
#include "app/commands/ExtLutCommands.h"
#include "app/dialogs/VantorelLutSubmitDlg.h"
#include "app/document/PreferencesModel.h"
#include "app/document/ProgramFlags.h"
#include "app/document/Texts.h"
#include "app/document/VantorelDocument.h"
#include "app/pages/CLGridPage.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/MaskPage.h"
#include "app/pages/SignalPathPanel.h"
#include "app/pages/TransformPage.h"
#include "app/pages/VolumePage.h"
#include "app/view/DisplayTransforms.h"
#include "app/view/ImageViewFeed.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "controls/QelColorPlate.h"
#include "controls/QelCursors.h"
#include "io/VantorelSharedMemory.h"
#include "pipeline/Controllers.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "platform/PlatformMessages.h"

// The two structs are copied, but their members are references, so the copies still follow the
// window's own pointers and strings as these change. Whatever they refer to must outlive this
// object.
TPresetSession::TPresetSession(TVantorelDocument& doc, TImageViewFeed& imageFeed, const TParts& parts,
                               const TShown& shown)
    : FDoc(doc), FImageFeed(imageFeed), FParts(parts), FShown(shown) {}

void TPresetSession::BindPresetControls() {
  if (FParts.Editor) FParts.Editor->BindPresetControls();
}

void TPresetSession::DrawSignalPath() {
  if (FParts.SignalPath) FParts.SignalPath->Draw();
}

void TPresetSession::InitDefaultPreset() {
  // Only the lower end is limited: a preference that reads as 0 or 2 gives size 3, while 33 stays
  // 33.
  const int32_t size = StrToIntLoose(VantorelPreferences().ItemText("LUTSizeComboBox"));
  FDoc.SetLUTSize(std::max(3, size));
  // While DefaultPresetStream is still empty, ResetPreset loads nothing and only lays the default
  // grids, which is what the snapshot below then records.
  ResetPreset(false);
  // The default snapshot must hold the controls' values, so they are bound
  // and numbered before it is taken.
  BindPresetControls();
  LoadCursors();
  if (FParts.ExtLut) FParts.ExtLut->UpdateExtLutInfo();
  DrawSignalPath();
  FDoc.DefaultPresetStream = FDoc.PresetSnapshot(true);
  // With a first step in its list, a version has something to load when
  // TUndoCommands::SelectVersion switches to it; an empty list is switched to without loading.
  for (auto& list : FDoc.UndoLists)
    if (list) list->Add(FDoc.DefaultPresetStream, Tr("Default preset"));
  // The program starts on the default preset as on a state just opened.
  if (FDoc.DocumentUnchanged) FDoc.MarkSaved(FDoc.DefaultPresetStream);
}

// Records no undo step; a caller that wants one adds it afterwards, as NewPreset does.
// UpdateLockCount is raised and lowered by hand, so a return added between the two would leave it
// raised.
void TPresetSession::ResetPreset(bool lockMask) {
  ++FDoc.UpdateLockCount;
  {
    // The inner block ends the pause before the lock count drops and the image is updated.
    const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
    if (FDoc.Preset && !FDoc.DefaultPresetStream.empty() && FParts.Undo) {
      // Read before the load, which replaces the settings. A preset in mode 2 stays in mode 2: if
      // the default snapshot comes back in mode 0, say, it is converted.
      const int32_t mode = FDoc.Preset->Mode;
      FParts.Undo->LoadPresetFromStream(FDoc.DefaultPresetStream, "Empty preset", lockMask);
      FDoc.PresetName = "Empty preset";
      if (mode == 2 && FDoc.Preset->Mode != 2) FDoc.Preset->ConvertToV2();
      BindPresetControls();
    }
    FDoc.ApplyDefaultGrids(VantorelPreferences());
    RefreshPages();
    FDoc.InvalidateLutStages(0);
  }
  --FDoc.UpdateLockCount;
  // Comes after the count is lowered, so the lock taken here no longer covers this update.
  FDoc.UpdateImage(true, false);
  RefreshPages();
}

// Declining the question returns before anything is touched.
void TPresetSession::NewPreset() {
  if (!AskConfirmation(Tr("Confirmation"), Tr("Start new LUT?"))) return;
  ResetPreset(false);
  if (FParts.Pages && FParts.Pages->Transform) FParts.Pages->Transform->UpdateHueSat();
  RefreshPages();
  FDoc.UpdateImage(true, false);
  // ResetPreset sets only the document's copy of the name; this call brings the submit dialog in
  // line too.
  SetPresetName("Empty preset");
  // Added last, so the step is recorded from the finished reset and not from a state halfway
  // through it.
  FDoc.AddUndoStep(Tr("Start new preset"), false);
}

// Also false when the undo part does not exist yet. Controls, name and pages are touched only
// after a successful read, so a failed one leaves the old name showing.
bool TPresetSession::LoadPresetSnapshot(const std::string& bytes, const std::string& name) {
  if (!FParts.Undo || !FParts.Undo->LoadPresetFromStream(bytes, name, false)) return false;
  BindPresetControls();
  SetPresetName(name);
  DrawSignalPath();
  RefreshPages();
  return true;
}

// The name lives in two places, the document and the submit dialog; going through here keeps them
// equal.
void TPresetSession::SetPresetName(const std::string& name) {
  FDoc.PresetName = name;
  VantorelLutSubmitDlg().SetPresetName(name);
}

void TPresetSession::RefreshPages() {
  if (FParts.Pages) FParts.Pages->PageControl1Change(nullptr);
  if (FParts.ImageTools) FParts.ImageTools->CurvesTabSheetResize();
}

// The image already holds the look, so keeping the old preset would apply it a second time.
void TPresetSession::StartPresetOverBakedImage() {
  FImageFeed.RefreshImageView(true);
  FImageFeed.ReprocessSourceImage();
  ResetPreset(false);
  FImageFeed.SourceImageChanged();
  RefreshPages();
}

void TPresetSession::ClearIsolation() {
  if (FDoc.ControllersArray) ClearControllersIsolate(*FDoc.ControllersArray);
  // The mask's colour shape carries its own Isolate flag, which is cleared separately from the
  // controllers. It is a plain field, hence the explicit repaint.
  if (TQelColorPlate* shape = FParts.Mask ? FParts.Mask->ToolsMask1ColorShape : nullptr) {
    shape->Isolate = false;
    shape->update();
  }
}

// Built anew from the current state on each call. Work file "a.tif" with profile "sRGB" and
// unsaved changes gives "Vantorel Pro - a.tif (sRGB)*", followed by the suffixes of the modes that
// are on.
void TPresetSession::UpdateCaption() {
  std::string caption = "Vantorel Pro";
  if (!FShown.WorkFileName.empty()) caption += " - " + FShown.WorkFileName;
  if (!FDoc.SourceProfileName.empty())
    caption += " (" + FDoc.SourceProfileName + (FShown.DiscardImageProfile ? Tr(" Discarded") : std::string()) + ")";
  if (!FDoc.DocumentUnchanged) caption += "*";
  caption += ColorManagementCaptionSuffix();
  if (ExperimentalMode) caption += "(Exp)";
  if (BlockDiagramMode) caption += "(EngineV2)";
  if (ExperimentalModeH) caption += "(ExpH)";
  if (FParts.Pages && FParts.Pages->Showclipwarnings1->isChecked()) caption += " (Clip warnings)";
  caption += VantorelSMTitleSuffix();
  FShown.Window.setWindowTitle(QString::fromStdString(caption));
  if (FParts.Undo) FParts.Undo->UpdateCaptionUndo();
}

// One try block spans all the steps, so the first that throws skips those after it. The document
// keeps the preset it has read; only the display is left partly updated.
bool TPresetSession::ShowLoadedPreset() {
  try {
    DrawSignalPath();
    if (FParts.Channels) FParts.Channels->Refresh();
    if (FParts.Volume) FParts.Volume->UpdateReadout();
    if (FParts.Mask) {
      FParts.Mask->ApplyLayout();
      FParts.Mask->DrawHSLMaskImage();
    }
    if (FParts.ExtLut) FParts.ExtLut->UpdateExtLutInfo();
    BindCLGridPage();
    if (FDoc.DistributionCalculator)
      FDoc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfToolsPageMaskCurves, true);
    FDoc.UpdateImage(true, false);
    RefreshPages();
    ClearIsolation();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in LoadPresetFromStream");
    return false;
  }
  return true;
}

// The result of ShowLoadedPreset is not consulted: the preset is already replaced, so its controls
// and name follow even when a page failed.
void TPresetSession::ShowReplacedPreset(const std::string& name) {
  ShowLoadedPreset();
  BindPresetControls();
  SetPresetName(name);
  DrawSignalPath();
  RefreshPages();
}

void TPresetSession::ShowExtLutChange() {
  if (FParts.ExtLut) FParts.ExtLut->UpdateExtLutInfo();
  DrawSignalPath();
}

void TPresetSession::ShowLoadedPresetFile(const std::string& fileName) {
  BindPresetControls();
  // Only a mode 2 preset with a chain has an active block whose page can be bound.
  if (FDoc.Preset && FDoc.Preset->Mode == 2 && FDoc.Preset->Chain && FParts.SignalPath)
    FParts.SignalPath->BindSelectedBlockPage(FDoc.Preset->Chain->ActiveBlock);
  FillRecentPresetsMenu();
  SetPresetName(fileName);
}

void TPresetSession::ShowSavedPresetFile(const std::string& fileName) {
  FillRecentPresetsMenu();
  SetPresetName(fileName);
}

void TPresetSession::FillRecentPresetsMenu() {
  if (FShown.RecentPresetsMenu && FShown.RecentPresets) FShown.RecentPresets->FillMenu(*FShown.RecentPresetsMenu);
}

void TPresetSession::BindCLGridPage() {
  if (!FParts.CLGrid || !FDoc.Preset || !FDoc.Preset->CLGrid) return;
  FParts.CLGrid->Bind(*FDoc.Preset);
  // The scroll bar's handler is run directly, and after Bind, so that it works on the unit just
  // bound.
  FParts.CLGrid->CLGridRotationGlyphScrollBarChange();
}
