// What the window does on the news many of its parts tell it alike (the
// signal path is stale, a note to show, a page switch, the pages to redraw,
// a press on a colour source...): one small routine each, which every
// part's wiring step connects to, and the signals every page has.

#include <QAction>

#include "app/VantorelMainForm.h"
#include "app/commands/ChartCommands.h"
#include "app/commands/EditorCommands.h"
#include "app/commands/ExtLutCommands.h"
#include "app/commands/ImageToolCommands.h"
#include "app/commands/MainFormPages.h"
#include "app/commands/UndoCommands.h"
#include "app/pages/CLGridPage.h"
#include "app/pages/MasterPage.h"
#include "app/pages/SignalPathPanel.h"
#include "app/pages/TransformPage.h"
#include "app/view/DistributionView.h"
#include "app/view/ImageViewFeed.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/Knob.h"

TDistributionView* TVantorelMainForm::DistributionView() const { return Distributions.data(); }

// ---- the signals every page has ----

// An edit that turns its page on records its own undo step, named by the
// edit: the switch follows it without a step of its own.
void TVantorelMainForm::ApplyPageSwitch(int32_t item, bool on) {
  if (EditorCommands) EditorCommands->SetPageSwitch(item, on);
}

void TVantorelMainForm::ConnectPageNotes(TPage& page) {
  connect(&page, &TPage::NotificationRequested, this, &TVantorelMainForm::ShowNote);
}

void TVantorelMainForm::ConnectPage(TPage& page, TDisplacementGridBox* gridBox) {
  connect(&page, &TPage::PageSwitchRequested, this, &TVantorelMainForm::ApplyPageSwitch);
  ConnectPageNotes(page);
  if (gridBox)
    connect(gridBox, &QObject::destroyed, this, [this, gridBox] {
      if (ActiveGridBox == gridBox) ActiveGridBox = nullptr;
    });
}

// What a page is made from.
TPageContext TVantorelMainForm::PageContext() { return TPageContext{Doc, *Commands, ToolState}; }

// The state the A/B and C/L pages share with the window.
TGridPageState TVantorelMainForm::GridPageState() {
  return TGridPageState{ActiveGridBox, EditorTools, EditorState, ChartPanel};
}

// ---- the news many parts tell ----

void TVantorelMainForm::DrawSignalPath() {
  if (SignalPath) SignalPath->Draw();
}

void TVantorelMainForm::RefreshPages() { Session->RefreshPages(); }

void TVantorelMainForm::UpdateCaption() { Session->UpdateCaption(); }

void TVantorelMainForm::ShowNote(const std::string& text) {
  if (Pages) Pages->ShowNotification(text);
}

void TVantorelMainForm::UpdateToolCursors() {
  if (EditorCommands) EditorCommands->UpdateToolCursors();
}

void TVantorelMainForm::SelectToolForPage() {
  if (EditorCommands) EditorCommands->SelectToolForPage();
}

void TVantorelMainForm::InvalidateMaskStage() {
  if (EditorCommands) EditorCommands->InvalidateMaskStage();
}

void TVantorelMainForm::UpdatePickerReadout() {
  if (ImageTools) ImageTools->UpdatePickerReadout();
}

void TVantorelMainForm::UpdateChartOverlayControls() {
  if (Chart) Chart->UpdateChartOverlayControls();
}

void TVantorelMainForm::UpdateExtLutInfo() { ExtLut->UpdateExtLutInfo(); }

void TVantorelMainForm::RepaintImageView() { ImageFeed->RepaintImageView(); }

void TVantorelMainForm::SourceImageChanged() { ImageFeed->SourceImageChanged(); }

void TVantorelMainForm::GetProcessingBitmap() { ImageFeed->GetProcessingBitmap(); }

void TVantorelMainForm::PageLayoutChanged() {
  if (Pages) Pages->PagesRadioGroupChange(nullptr);
}

void TVantorelMainForm::SnapshotOtherGridBoxes() {
  if (Pages) Pages->SnapshotOtherGridBoxes();
}

void TVantorelMainForm::CurveDragUndone(bool unchanged) {
  if (UndoCommands) UndoCommands->CancelToCurrentStep(unchanged);
}

void TVantorelMainForm::PressColorSource(uint32_t color, Qt::MouseButton button, Qt::KeyboardModifiers keys,
                                         bool isTarget, int x, int y, QPoint screen) {
  if (ImageTools) ImageTools->ColorSourceMouseDown(color, button, keys, isTarget, x, y, screen);
}

void TVantorelMainForm::MoveColorSource(uint32_t color, Qt::KeyboardModifiers keys, bool isTarget, int x, int y) {
  if (ImageTools) ImageTools->ColorSourceMouseMove(color, keys, isTarget, x, y);
}

void TVantorelMainForm::ReleaseColorSource(uint32_t color, Qt::KeyboardModifiers keys) {
  if (ImageTools) ImageTools->ColorSourceMouseUp(color, keys);
}

// ---- the two change ends that record the sliders and knobs of many pages ----

void TVantorelMainForm::GrandMasterOpacityScrollBarChangeEnd(TController* sender) {
  Doc.AddUndoStep(ChangeEndCaption(sender), false);
  const TController* hueTwist = Pages && Pages->Transform ? Pages->Transform->TransformHueTwistKnob : nullptr;
  if (sender && sender == hueTwist && Distributions) Distributions->DrawABDistribution(true);
}

void TVantorelMainForm::ScaleBPlusKnobChangeEnd(TController* sender) {
  Doc.AddUndoStep(ChangeEndCaption(sender), false);
  Doc.UpdateImage(true, false);
  if (sender && CLGridPage && sender == CLGridPage->CLGridRotationGlyphScrollBar) {
    if (Distributions) Distributions->DrawCLDistribution(true);
    CLGridPage->DrawCLAxisPosition();
  }
}
