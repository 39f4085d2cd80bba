// The window's side of the external LUT: its part made and heard, the
// Ext. LUT dock, and the commands that replace the whole preset with or by
// the external LUT (they reset, load and rebind the preset as only the
// window does).

#include <QAction>
#include <QDockWidget>
#include <QListWidget>
#include <QMenu>

#include <memory>
#include <sstream>
#include <string>

#include "app/commands/UndoCommands.h"
#include "app/VantorelMainForm.h"
#include "app/commands/DecomposeCommands.h"
#include "app/commands/PresetFileCommands.h"
#include "app/commands/VantorelMainFormExtLut.h"
#include "app/document/ProgramFlags.h"
#include "app/VantorelMainFormDialogs.h"
#include "app/pages/Page.h"
#include "app/pages/WindowLayout.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Master.h"
#include "platform/PlatformMessages.h"
#include "platform/widgets/QtListViews.h"

namespace {

// Both the compile command and the swap give this name to the LUT they put into the preset.
constexpr const char* CompiledLutName = "Compiled 3DLUT from Vantorel";

// The positions of the selector "Input;After WB;Middle;Output;Mask;Masked alt.".
constexpr int32_t PositionInput = 0;
// Positions count from zero along the selector's list: Input is 0, After WB 1, Middle 2, Output 3,
// Mask 4 and Masked alt. 5. Inserting an entry into that list shifts these numbers.
constexpr int32_t PositionOutput = 3;
constexpr int32_t PositionMaskedAlt = 5;

}  // namespace

// These members only forward to ExtLut, so CreateExtLutCommands has to run before any of them is
// called.
bool TVantorelMainForm::LoadExternalLUT(const std::string& fileName) { return ExtLut->LoadExternalLUT(fileName); }
bool TVantorelMainForm::LoadExternalLUTFromStream(const std::string& bytes, const std::string& fileName) {
  return ExtLut->LoadExternalLUTFromStream(bytes, fileName);
}
void TVantorelMainForm::UpdateExtLutInfo() { ExtLut->UpdateExtLutInfo(); }
void TVantorelMainForm::ExternalLUTGlyphSwitchClick() { ExtLut->ExternalLUTGlyphSwitchClick(); }
void TVantorelMainForm::FillRecentLutsMenu() { ExtLut->FillRecentLutsMenu(); }

// ---- commands on the whole preset ----

void TVantorelMainForm::CompileLUTandloaditasexternalLUT1andResetClick(bool reset) {
  if (!Doc.Preset) return;
  // The lock is a counter, so each raise needs one matching decrement. It is lowered before the
  // test for a failed compile, which keeps it balanced on both paths.
  ++Doc.UpdateLockCount;
  // The compile comes before the reset because it needs the adjustments that the reset discards. A
  // null result leaves the preset untouched.
  std::unique_ptr<T3DLUTWithStatistics> compiled = CompileLut(GetCompileLutSize(), true);
  if (compiled) {
    if (reset) ResetPreset(false);
    // The pause lasts until the end of this block, so the reset LUT settings and the rebuild are
    // complete before it ends, and it ends before the lock is lowered.
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    Doc.Preset->ExternalLUTPosition->SetValue(PositionInput);
    Doc.Preset->ExternalLUT->ExtLUTSwitch->SetBoolean(true);
    Doc.Preset->ExternalLUT->Lut.CopyFrom(compiled.get());
    // Set after the copy, so this name stands whatever the copy brought along.
    Doc.Preset->ExternalLUT->Lut.Name = CompiledLutName;
    Doc.Preset->Rebuild();
  }
  --Doc.UpdateLockCount;
  // Only the pointer is tested here; the LUT itself was already copied into the preset above.
  if (!compiled) return;
  BindPresetControls();
  ExtLut->UpdateExtLutInfo();
  DrawSignalPath();
  Doc.AddUndoStep(Tr("Compile 3DLUT to external LUT"), false);
  Doc.InvalidateLutStages(0);
  Doc.UpdateImage(true, false);
  PageControl1Change();
}

namespace {

// One swap of the current adjustments with the external LUT.
struct TLutSwap {
  // Empty when the external LUT has no settings, which LoadSwappedPreset takes as a request to
  // reset.
  std::string Embedded;              // the preset the external LUT carries
  int32_t Position = PositionInput;  // the stage's position before the swap
  // Noted before the swap touches the switch, because InstallCompiledLut needs the old state after
  // the load has replaced it.
  bool WasOn = false;
  bool Masked = false;  // the masked variant: "Masked alt." with the mask on
  int32_t Size = 0;
  std::string Before;  // the whole preset, put back when the swap fails
  bool MasterOn = false;
  // Holds the grand master across the load: CompileAndKeepMaster writes it and RestoreMaster reads
  // it back. It stays empty when the preset has no master.
  std::stringstream Master{std::ios::in | std::ios::out | std::ios::binary};
  // Null when the compile failed; LoadSwappedPreset checks it before anything is loaded.
  std::unique_ptr<T3DLUTWithStatistics> Compiled;
};

// Prepares the preset for the compile, so that the external LUT at either end of the chain, the
// mask of a masked swap and the grand master do not end up in the compiled LUT. At other positions
// the external LUT keeps its switch state.
void SwitchOffForSwap(TVantorelMainForm& form, TLutSwap& swap) {
  TVantorelPreset& preset = *form.Doc.Preset;
  if (swap.Position == PositionInput || swap.Position == PositionOutput)
    preset.ExternalLUT->ExtLUTSwitch->SetBoolean(false);
  if (swap.Masked) form.SetPageSwitch(piMask, false);
  // The grand master stays as the user set it: it is kept aside and put
  // back over whatever the embedded preset holds.
  swap.MasterOn = preset.Master && preset.Master->MasterSwitch->GetBoolean();
  // The state must be read into MasterOn first, as this line overwrites it.
  if (preset.Master) preset.Master->MasterSwitch->SetBoolean(false);
}

// Compiles while the master is still off, then turns it to the user's state just long enough to
// save it, so that the stream carries the right switch. It ends switched off again.
void CompileAndKeepMaster(TVantorelMainForm& form, TLutSwap& swap) {
  swap.Compiled = form.CompileLut(swap.Size, false);
  TVantorelPreset& preset = *form.Doc.Preset;
  if (!preset.Master) return;
  preset.Master->MasterSwitch->SetBoolean(swap.MasterOn);
  preset.Master->SaveToStream(swap.Master);
  preset.Master->MasterSwitch->SetBoolean(false);
}

// The embedded preset becomes the current one; an external LUT without one
// counts as empty and resets it.
bool LoadSwappedPreset(TVantorelMainForm& form, const TLutSwap& swap) {
  // A failed compile stops the swap here, while the current adjustments are still in the preset
  // and only switches have changed.
  if (!swap.Compiled) return false;
  // The completeness check runs first, so a truncated stream is refused before the load is
  // attempted.
  if (!swap.Embedded.empty())
    return form.PresetFiles->PresetStreamComplete(swap.Embedded) &&
           form.UndoCommands->LoadPresetFromStream(swap.Embedded, "Embedded preset", swap.Masked);
  form.ResetPreset(true);
  return true;
}

// Has to follow the load or reset, which would otherwise overwrite the master again. The stream is
// read from its start, and the switch is then set explicitly from MasterOn.
void RestoreMaster(TVantorelPreset& preset, TLutSwap& swap) {
  if (!preset.Master) return;
  swap.Master.seekg(0);
  preset.Master->LoadFromStream(swap.Master);
  preset.Master->MasterSwitch->SetBoolean(swap.MasterOn);
}

// The compiled LUT goes to the other end of the chain.
void InstallCompiledLut(TVantorelPreset& preset, const TLutSwap& swap) {
  // Runs last because a load or reset could replace the external LUT set here. Position 0 becomes
  // 3 and 3 becomes 0; a LUT that was off at position 2 goes to 0, while one that was on at 2
  // leaves the position as the loaded preset has it.
  TExternalLUT& unit = *preset.ExternalLUT;
  if (swap.Masked) {
    // The inversion is flipped relative to what the preset holds after the load, since the LUT and
    // the adjustments trade sides of the mask.
    preset.Mask->Invert->SetBoolean(!preset.Mask->Invert->GetBoolean());
    preset.ExternalLUTPosition->SetValue(PositionMaskedAlt);
  }
  unit.ExtLUTSwitch->SetBoolean(true);
  // The LUT carries the adjustments it was compiled from, so that a
  // second swap brings them back.
  unit.Lut.CopyFrom(swap.Compiled.get());
  unit.Lut.Name = CompiledLutName;
  // Only mdAll is rewritten; a mask aimed at any other destination keeps it. Both moves to an end
  // of the chain use this.
  auto moveMaskDestination = [&] {
    if (preset.MaskDestination->Value == mdAll) preset.MaskDestination->SetValue(mdAllExceptExtLUT);
  };
  if (swap.Position == PositionInput) {
    preset.ExternalLUTPosition->SetValue(PositionOutput);
    moveMaskDestination();
  } else if (swap.Position == PositionOutput || !swap.WasOn) {
    preset.ExternalLUTPosition->SetValue(PositionInput);
    moveMaskDestination();
    unit.ExtLUTSwitch->SetBoolean(true);
  }
  // One rebuild after all the values are set, with the calculator still paused by
  // SwapWithCompiledLut.
  preset.Rebuild();
}

// The swap itself, with the calculator paused; false when the embedded
// preset could not be loaded.
bool SwapWithCompiledLut(TVantorelMainForm& form, TLutSwap& swap) {
  // Held by scope, so it covers every step below and ends on both returns. The order is fixed:
  // switches off, compile, load, master back, LUT installed. A false return leaves the preset
  // partly changed, and the caller must put it back.
  const TVantorelDocument::TCalculatorPause pause = form.Doc.PauseCalculator();
  SwitchOffForSwap(form, swap);
  CompileAndKeepMaster(form, swap);
  if (!LoadSwappedPreset(form, swap)) return false;
  RestoreMaster(*form.Doc.Preset, swap);
  InstallCompiledLut(*form.Doc.Preset, swap);
  return true;
}

}  // namespace

void TVantorelMainForm::MenuEditSwitchcurrentandExtLutClick() {
  if (!Doc.Preset || !Doc.Preset->ExternalLUT) return;
  const T3DLut& ext = Doc.Preset->ExternalLUT->Lut;
  // A LUT without settings is refused only when it has real content: with 33 levels the message
  // appears, with 2 it counts as empty and the swap goes on with a reset.
  if (!ext.Settings && ext.NumLevels >= 3) {
    PlainMessageBox(Tr("Can not swap current and Ext. LUT: external LUT doesn't contain preset"));
    return;
  }
  TLutSwap swap;
  // A copy of the text, because ext refers to the live LUT inside the preset that the swap is
  // about to replace.
  swap.Embedded = ext.Settings ? ext.Settings->str() : std::string();
  swap.Position = Doc.Preset->ExternalLUTPosition->Value;
  swap.WasOn = Doc.Preset->ExternalLUT->ExtLUTSwitch->GetBoolean();
  // Both conditions are needed: at position 5 with the mask page off, the swap takes the unmasked
  // path.
  swap.Masked = swap.Position == PositionMaskedAlt && PageSwitch(piMask);
  swap.Size = GetCompileLutSize();
  // Taken before any switch is changed, so a restore also brings back the switches that
  // SwitchOffForSwap turns off.
  swap.Before = Doc.PresetSnapshot(true);

  ++Doc.UpdateLockCount;
  const bool done = SwapWithCompiledLut(*this, swap);
  // SwitchOffForSwap turned the mask off for the compile, so a successful masked swap turns it on
  // again, still under the lock. After a failure the snapshot does this instead.
  if (done && swap.Masked) SetPageSwitch(piMask, true);
  --Doc.UpdateLockCount;
  // The lock is already lowered on both paths. The failure path returns before the undo step for
  // the swap is added.
  if (!done) {
    // Nothing half-swapped stays: the switches go back with the preset.
    UndoCommands->LoadPresetFromStream(swap.Before, Doc.PresetName, false);
    BindPresetControls();
    return;
  }
  BindPresetControls();
  ExtLut->UpdateExtLutInfo();
  DrawSignalPath();
  Doc.InvalidateLutStages(0);
  // The distribution calculator is optional, hence the test.
  if (Doc.DistributionCalculator) Doc.DistributionCalculator->InvalidateAll();
  Doc.AddUndoStep(Tr("Swap current and external LUT"), false);
  Doc.UpdateImage(true, false);
}

// Replaces the current preset with the one embedded in the external LUT, keeping nothing of the
// current adjustments in the LUT, unlike the swap.
void TVantorelMainForm::LoadExtLUTPresetloosingcurrentpresetsettings1Click() {
  if (!Doc.Preset || !Doc.Preset->ExternalLUT) return;
  const T3DLut& ext = Doc.Preset->ExternalLUT->Lut;
  if (!ext.Settings) {
    // With 2 levels or fewer the LUT counts as empty and the command ends silently; from 3 levels
    // on the user is told why nothing happens.
    if (ext.NumLevels > 2)
      PlainMessageBox(Tr("Can not load preset from Ext. LUT: external LUT doesn't contain preset"));
    return;
  }
  // An own copy, so the load does not read from a stream belonging to the preset it is replacing.
  const std::string bytes = ext.Settings->str();
  if (!PresetFiles->PresetStreamComplete(bytes) ||
      !UndoCommands->LoadPresetFromStream(bytes, "Embedded preset", false)) {
    PlainMessageBox(Tr("Failed to load preset: ") + "Embedded preset");
    return;
  }
  BindPresetControls();
  Doc.AddUndoStep(Tr("Load Ext.LUT Preset"), false);
  ExtLut->UpdateExtLutInfo();
  DrawSignalPath();
}

void TVantorelMainForm::SmoothExtLUT1Click() {
  if (!Doc.Preset || !Doc.Preset->ExternalLUT) return;
  // Smoothing needs nodes and at least 3 levels; a LUT of 2 levels gets the same message as an
  // empty one.
  if (!TExtLutCommands::HasNodes(Doc.Preset->ExternalLUT->Lut) || Doc.Preset->ExternalLUT->Lut.NumLevels <= 2) {
    PlainMessageBox(
        Tr("You can not smooth External LUT because it is empty. Please first load the External LUT from "
           "the file or compile your adjustments to the External LUT."));
    return;
  }
  SmoothExternalLutCommand(*this);
  // The smoothing edits the LUT where it lies, so ExtLut has to be told afterwards.
  ExtLut->ExtLutChangedInPlace();
}

// ---- menus ----

void TVantorelMainForm::CreateExtLutCommands() {
  // Everything below, and CreateExtLutDock, uses this object, so it is made first. The list of
  // recent LUTs is dereferenced here and must already exist.
  ExtLut = new TExtLutCommands(Doc, *RecentLists[RecentLuts], this);
  connect(ExtLut, &TExtLutCommands::SignalPathChanged, this, &TVantorelMainForm::DrawSignalPath);
  connect(ExtLut, &TExtLutCommands::PageSwitchSet, this, &TVantorelMainForm::SetPageSwitch);
  connect(ExtLut, &TExtLutCommands::ChannelMixerChanged, this, &TVantorelMainForm::ChannelMixerGridChanged);
  connect(ExtLut, &TExtLutCommands::PagesChanged, this, &TVantorelMainForm::PageControl1Change);
  connect(ExtLut, &TExtLutCommands::Note, this, &TVantorelMainForm::ShowNotification);
  // The callbacks capture the window and look up Decompose when clicked, so it need not exist yet
  // while the menu is built.
  ExternalLutPopupMenu = ExtLut->CreatePopupMenu({[this] { Decompose->ExtractcurvefromExtLUT1Click(); },
                                                  [this] { Decompose->ExtractchannelmixerfromExtLUT1Click(); },
                                                  [this] { LoadExtLUTPresetloosingcurrentpresetsettings1Click(); },
                                                  [this] { SmoothExtLUT1Click(); }});
  if (MenuEdit) {
    // The two compile items share one handler; the flag decides whether the current adjustments
    // are reset or stay active beside the LUT.
    ExtLut->AddItem(MenuEdit, "Compile 3DLUT, load it as external LUT and reset", {},
                    [this] { CompileLUTandloaditasexternalLUT1andResetClick(true); });
    ExtLut->AddItem(MenuEdit, "Compile 3DLUT and copy it as external LUT", {},
                    [this] { CompileLUTandloaditasexternalLUT1andResetClick(false); });
    ExtLut->AddItem(MenuEdit, "Swap current and external LUT", QKeySequence(Qt::CTRL | Qt::Key_W),
                    [this] { MenuEditSwitchcurrentandExtLutClick(); });
  }
  if (MenuFile) {
    QAction* before = MenuExit;
    // Each item goes in just before the exit item, so the order of the calls is the order in the
    // menu. With a null exit item, Qt appends at the end.
    auto fileItem = [&](const char* caption, QKeySequence keys, std::function<void()> run) {
      QAction* action = new QAction(QString::fromStdString(Tr(caption)), MenuFile);
      if (!keys.isEmpty()) action->setShortcut(keys);
      // The callback is captured by value because the parameter is gone by the time the action
      // fires.
      connect(action, &QAction::triggered, this, [run] { run(); });
      MenuFile->insertAction(before, action);
      return action;
    };
    fileItem("Save preset as...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
             [this] { PresetFiles->MenuPresetSaveButtonClick(); });
    fileItem("Load preset...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O),
             [this] { PresetFiles->LoadPresetClick(); });
    FileMenuRecentPresets = new QMenu(QString::fromStdString(Tr("Recent presets")), MenuFile);
    FileMenuRecentPresets->setObjectName("FileMenuRecentPresets");
    MenuFile->insertMenu(before, FileMenuRecentPresets);
    FileMenuRecentPresetsView = std::make_shared<TQtMenuView>(FileMenuRecentPresets);
    FillRecentPresetsMenu();
    Import3DLFileexperimental1 =
        fileItem("Import 3DL File (experimental)", {}, [this] { PresetFiles->Import3DLFileexperimental1Click(); });
    // The item is always created and merely hidden outside experimental mode, so the pointer stays
    // usable.
    Import3DLFileexperimental1->setVisible(ExperimentalMode);
  }
}

// ---- the window's start ----

void TVantorelMainForm::CreateExtLutDock() {
  // Needs ExtLut from CreateExtLutCommands, since the panel's signals are connected straight to
  // it.
  auto* dock = new QDockWidget(QString::fromStdString(Tr("Ext. LUT")), this);
  dock->setObjectName("ExternalLutDock");
  // Always there, always as wide: it is part of the window, not a palette.
  dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  ExtLutPanel = new TExtLutPanel(PageContext(), dock);
  TExtLutCommands* commands = ExtLut;
  TExtLutPanel* panel = ExtLutPanel;
  connect(panel, &TExtLutPanel::SwitchClicked, commands, &TExtLutCommands::ExternalLUTGlyphSwitchClick);
  connect(panel, &TExtLutPanel::SwitchChanged, commands, &TExtLutCommands::ExternalLUTGlyphSwitchChange);
  connect(panel, &TExtLutPanel::StageChosen, commands, &TExtLutCommands::UtilityLUTModeComboBoxChange);
  connect(panel, &TExtLutPanel::LoadClicked, commands, &TExtLutCommands::LoadUtilityLutButtonClick);
  connect(panel, &TExtLutPanel::StepRequested, commands, &TExtLutCommands::ExtLutPrevGlyphSwitchClick);
  connect(panel, &TExtLutPanel::BlendChanged, commands, &TExtLutCommands::ExtLutBlendScrollBarChange);
  connect(panel, &TExtLutPanel::MenuClicked, commands, &TExtLutCommands::ExtLUTMenuGlyphSwitchClick);
  // The link in the other direction: the signals carry user input to the commands, and this gives
  // the commands the panel to work on.
  ExtLut->SetPanel(ExtLutPanel);
  ExtLutPanel->setFixedWidth(TWindowMetrics::ExtLutDockWidth);
  dock->setWidget(ExtLutPanel);
  addDockWidget(Qt::RightDockWidgetArea, dock);
  // Comes last, once the panel is connected, known to ExtLut and placed in the window.
  BindPresetControls();
}
