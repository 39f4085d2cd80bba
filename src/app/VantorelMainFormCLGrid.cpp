// The window's side of the "C/L" page: the page's making and placing, what
// the window does on its signals, and its binding.

#include <QBoxLayout>
#include <QStackedWidget>

#include "app/EditorPageHost.h"
#include "app/VantorelMainForm.h"
#include "app/VantorelMainFormPages.h"
#include "app/pages/TransformPage.h"
#include "pipeline/VantorelPreset.h"

std::array<TDisplacementGridBox*, 2> TVantorelMainForm::CLGridBoxes() const {
  if (!CLGridPage) return {nullptr, nullptr};
  return {CLGridPage->DisplacementGridBoxLA, CLGridPage->DisplacementGridBoxLB};
}

void TVantorelMainForm::CreateCLGridPage(QWidget* sheet) {
  if (!sheet || CLGridPage) return;
  CLGridPage = new TCLGridPage(PageContext(), GridPageState(), sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(CLGridPage);
  EditorTools.CLGridRotationPickerGSwitch = CLGridPage->CLGridRotationPickerGSwitch;

  connect(CLGridPage, &TCLGridPage::PageSwitchWanted, this, &TVantorelMainForm::SetPageSwitch);
  connect(CLGridPage, &TCLGridPage::GridDragStarted, this, [this] {
    if (Pages) Pages->SnapshotOtherGridBoxes();
  });
  connect(CLGridPage, &TCLGridPage::DistributionRedrawWanted, this, &TVantorelMainForm::DrawCLDistribution);
  connect(CLGridPage, &TCLGridPage::PresetSaveWanted, this,
          [this] { SavePagePresetToFile(*this, TPagePresetKind::CLGrid); });
  // The A/B page's commands of the page's menu, and the planes' chroma
  // scale that follows the A/B page's colour model.
  if (TTransformPage* ab = Pages ? Pages->Transform : nullptr) {
    connect(CLGridPage, &TCLGridPage::ABGridCommandWanted, ab, &TTransformPage::RunGridCommand);
    connect(ab, &TTransformPage::ColorModelChanged, CLGridPage, &TCLGridPage::UpdateAxisState);
  }
}

void TVantorelMainForm::CLGridTabSheetResize() {
  if (!Pages || !Pages->TabSheets[piCLGrid] || !CLGridPage) return;
  // The sheet takes the page control's size after it was told its own.
  CLGridPage->PlaceControls(Pages->PageControl1->size());
}

void TVantorelMainForm::BindCLGridPage() {
  if (!CLGridPage || !Doc.Preset || !Doc.Preset->CLGrid) return;
  CLGridPage->Bind(*Doc.Preset);
  CLGridPage->CLGridRotationGlyphScrollBarChange();
}
