// The window's side of the "Transform" (A/B) page: the state it hands the
// page and what it does on the page's signals.

#include "app/VantorelMainForm.h"
#include "app/VantorelMainFormPages.h"
#include "app/pages/TransformPage.h"

TGridPageState TVantorelMainForm::GridPageState() {
  return TGridPageState{ActiveGridBox, EditorTools, EditorState, ChartPanel};
}

// Without the page selector (while the window is made or ends) the
// selector's part is skipped.
void TVantorelMainForm::ConnectTransformPage(TTransformPage& page) {
  connect(&page, &TTransformPage::PageSwitchWanted, this, &TVantorelMainForm::SetPageSwitch);
  connect(&page, &TTransformPage::PageWantedForSelection, this, [this] {
    // From the Curves page the selection is made without leaving it.
    if (!Pages || Pages->PageIndex() == piCurves) return;
    Pages->SelectPage(piTransform);
    Pages->PagesRadioGroupChange(nullptr);
  });
  connect(&page, &TTransformPage::LayoutChanged, this, [this] {
    if (Pages) Pages->PagesRadioGroupChange(nullptr);
  });
  connect(&page, &TTransformPage::SignalPathChanged, this, [this] {
    if (Pages) Pages->SignalPathDirty = true;
  });
  connect(&page, &TTransformPage::PicturesStale, this, &TVantorelMainForm::PageControl1Change);
  connect(&page, &TTransformPage::GridDragStarted, this, [this] {
    if (Pages) Pages->SnapshotOtherGridBoxes();
  });
  connect(&page, &TTransformPage::ManualFocusTaken, this, [this](TDisplacementGridBox* box) {
    if (Pages) Pages->DropManualFocusExcept(box);
  });
  connect(&page, &TTransformPage::OthersDeselected, this, [this] {
    if (Pages) Pages->DeselectOtherGridBoxes();
  });
  connect(&page, &TTransformPage::StartPointsShown, this, [this](bool show) {
    if (Pages) Pages->ShowStartPointsOnOtherGridBoxes(show);
  });
  connect(&page, &TTransformPage::ToneControlChanged, this, &TVantorelMainForm::TransformBrightnessKnobChange);
  connect(&page, &TTransformPage::ToneControlChangeEnded, this,
          &TVantorelMainForm::GrandMasterOpacityScrollBarChangeEnd);
  connect(&page, &TTransformPage::FilmCurveChanged, this, &TVantorelMainForm::FilmCurveComboBoxControllerChange);
}

TDisplacementGridBox* TVantorelMainForm::ABGridBox(int32_t which) const {
  const TTransformPage* page = Pages ? Pages->Transform : nullptr;
  if (!page) return nullptr;
  return which == 0 ? page->DisplacementGridBox1 : page->DisplacementGridBox2;
}
