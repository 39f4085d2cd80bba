// The 2D curves page in the main window: its place on the 2D curves tab
// sheet, its signals connected and the window's calls into it.

#include <QGuiApplication>
#include <QVBoxLayout>

#include "app/EditorPageHost.h"
#include "app/pages/Curves2DPage.h"
#include "app/pages/TransformPage.h"
#include "controls/DisplacementGridBox.h"
#include "app/VantorelMainForm.h"
#include "app/VantorelMainFormPages.h"
#include "pipeline/VantorelPreset.h"
#include "platform/PlatformKeys.h"

void TVantorelMainForm::CreateCurves2DPage() {
  QWidget* sheet = Pages->TabSheets[piCurves2D];
  auto* page = new TCurves2DPage(PageContext(), sheet);
  page->SetPageSelector(Pages->PagesRadioGroup);
  page->SetEditorState(&EditorTools, &EditorState);
  connect(page, &TCurves2DPage::PageSwitchSet, this, [this](bool on) { Pages->SetPageSwitch(piCurves2D, on); });
  connect(page, &TCurves2DPage::GridBoxActivated, this, [this](TDisplacementGridBox* box) { ActiveGridBox = box; });
  connect(page, &TCurves2DPage::ColorSourcePressed, this, [this](quint32 color) {
    ColorSourceMouseDown(color | 0xFF000000u, Qt::LeftButton, QGuiApplication::queryKeyboardModifiers(), false, -1, -1);
  });
  connect(page, &TCurves2DPage::ABPickerMarkCleared, this, [this] {
    if (Pages->Transform) Pages->Transform->Picker.Live = false;
  });
  connect(page, &TCurves2DPage::PickerColorsChanged, this, [this] { UpdatePicker(); });
  connect(page, &TCurves2DPage::DistributionsStale, this,
          [this](bool recompute) { Draw2DCurvesDistribution(recompute); });
  connect(page, &TCurves2DPage::SavePresetRequested, this,
          [this] { SavePagePresetToFile(*this, TPagePresetKind::Curves2D); });
  connect(page, &TCurves2DPage::PageShown, this, [this] { Curves2DTabSheetShow(); });
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  Curves2DPage = page;
}

std::array<TDisplacementGridBox*, 3> TVantorelMainForm::Curves2DGridBoxes() const {
  if (!Curves2DPage) return {};
  return Curves2DPage->Boxes();
}

void TVantorelMainForm::BindCurves2DPage() {
  if (Doc.Preset) Curves2DPage->Bind(*Doc.Preset);
}

void TVantorelMainForm::ResetCurves2DPage() { Curves2DPage->Curves2DResetGlyphSwitchClick(IsShiftDown()); }

void TVantorelMainForm::RandomizeCurves2DPage() {
  Curves2DPage->Curves2DRandomizeGlyphSwitchClick(IsShiftDown(), IsAltDown());
}
