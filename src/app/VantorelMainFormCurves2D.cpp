// The 2D curves page in the main window: its place on the 2D curves tab
// sheet and the window's calls into it.

#include <QVBoxLayout>

#include "app/CurvesPageHosts.h"
#include "app/VantorelMainForm.h"
#include "app/VantorelMainFormPages.h"
#include "pipeline/VantorelPreset.h"
#include "platform/PlatformKeys.h"

void TVantorelMainForm::CreateCurves2DPage() {
  QWidget* sheet = Pages->TabSheets[piCurves2D];
  Curves2DHost = MakeMainFormCurves2DHost(*this);
  auto* page = new TCurves2DPage(PageContext(), *Curves2DHost, sheet);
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
