// The window's side of the grand master and LOG groups and the hidden
// pages: it makes them and connects what they tell it (the signal path,
// the mask key, the picker, the colour dialog's custom colours); the two
// change ends that record the sliders and knobs of other pages, and the
// chart's "Neutral" label.

#include <QColor>
#include <QColorDialog>
#include <QWidget>

#include "app/VantorelMainForm.h"
#include "app/VantorelMainFormPages.h"
#include "app/document/ProgramFlags.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/ExtLutPanel.h"
#include "app/pages/MasterPage.h"
#include "app/pages/TransformPage.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/Knob.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"

namespace {

// The colour dialog's custom colours: the analyzer's "G" swatches.
void SetColorDialogCustomColors(const TAnalyzerSwatches* swatches) {
  // Global swatch colours are gathered in list order, and a null swatch list leaves the vector
  // empty.
  std::vector<uint32_t> global;
  if (swatches)
    for (const TAnalyzerSwatch* s : swatches->Swatches())
      if (s->IsGlobal()) global.push_back(s->Color1());
  const std::vector<std::string> custom = ColorDialogCustomColors(global);
  for (size_t i = 0; i < custom.size(); ++i) {
    // The low byte is red, the next green, the third blue: 0x00112233 gives red 51, green 34, blue
    // 17. The strings in custom serve as a count here, so custom must not be longer than global.
    const uint32_t c = global[i];
    QColorDialog::setCustomColor(static_cast<int>(i), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  }
}

}  // namespace

void TVantorelMainForm::CreateMasterPage(QWidget* hidden) {
  TMainFormPages& pages = *Pages;
  MasterPage = new TMasterPage(PageContext(), MasterControls, pages.TabSheets[piMask], hidden);
  // Shared by the master page and the LOG panel. Without a calculator there is no mask source LUT
  // to update. The pause is a named local so that it lasts until the lambda returns, past the LUT
  // update.
  const auto updateMaskKey = [this] {
    if (!Doc.PresetCalculator) return;
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    Stages().UpdateMaskKeyLut(Doc.PresetCalculator->MaskSourceLut);
  };
  const auto customColors = [this] { SetColorDialogCustomColors(SwatchList); };
  TMasterPage* master = MasterPage;
  connect(master, &TMasterPage::SignalPathChanged, this, [this] { DrawSignalPath(); });
  connect(master, &TMasterPage::MaskStageStale, this, [this] { InvalidateMaskStage(); });
  connect(master, &TMasterPage::MaskKeyStale, this, updateMaskKey);
  // With a panel the switch is turned off through its control. Without one the preset's own switch
  // is written, and just when it is on, so an idle request changes nothing.
  connect(master, &TMasterPage::ExternalLutOffWanted, this, [this] {
    TExternalLUT* unit = Doc.Preset ? Doc.Preset->ExternalLUT : nullptr;
    if (ExtLutPanel)
      ExtLutPanel->ExternalLUTGlyphSwitch->SetControllerValue(0);
    else if (unit && unit->ExtLUTSwitch->GetBoolean())
      unit->ExtLUTSwitch->SetBoolean(false);
  });
  connect(master, &TMasterPage::PaletteColourShown, this, [this](int32_t colour) {
    CalcLutKuler(colour);
    RepaintImageView();
  });
  connect(master, &TMasterPage::ColorDialogOpening, this, customColors);
  // The LOG panel is built on the Transform page, so without that page the function ends here and
  // LogPanel keeps its value. The master page is complete by then.
  if (!pages.Transform) return;
  LogPanel = new TLogPanel(PageContext(), MasterControls, *pages.Transform);
  TLogPanel* log = LogPanel;
  connect(log, &TLogPanel::SignalPathChanged, this, [this] { DrawSignalPath(); });
  connect(log, &TLogPanel::MaskStageStale, this, [this] { InvalidateMaskStage(); });
  connect(log, &TLogPanel::MaskKeyStale, this, updateMaskKey);
  connect(log, &TLogPanel::PagesStale, this, [this] { PageControl1Change(); });
  connect(log, &TLogPanel::CustomCurveLoaded, this, [this] { SelectToolForPage(); });
  connect(log, &TLogPanel::WhiteBalancePicked, this, [this](uint32_t color) { PickWhiteBalance(color, false); });
  connect(log, &TLogPanel::ColorSourceHovered, this,
          [this](uint32_t color, int x, int y) { ColorSourceMouseMove(color, Qt::NoModifier, false, x, y); });
  connect(log, &TLogPanel::ColorDialogOpening, this, customColors);
}

// ---------------------------------------------------------------- common change ends

void TVantorelMainForm::GrandMasterOpacityScrollBarChangeEnd(TController* sender) {
  Doc.AddUndoStep(ChangeEndCaption(sender), false);
  const TController* hueTwist = Pages && Pages->Transform ? Pages->Transform->TransformHueTwistKnob : nullptr;
  // The sender is tested first because the knob is null without a Transform page, and two null
  // pointers would compare equal.
  if (sender && sender == hueTwist) DrawABDistribution(true);
}

// The undo step is recorded before the image update. The C/L rotation bar also needs its
// distribution and axis redrawn, in that order.
void TVantorelMainForm::ScaleBPlusKnobChangeEnd(TController* sender) {
  Doc.AddUndoStep(ChangeEndCaption(sender), false);
  Doc.UpdateImage(true, false);
  if (sender && CLGridPage && sender == CLGridPage->CLGridRotationGlyphScrollBar) {
    DrawCLDistribution(true);
    CLGridPage->DrawCLAxisPosition();
  }
}

// ---------------------------------------------------------------- chart panel

void TVantorelMainForm::TessellonPatchNeutralLabelClick() {
  // The click handler gets ChartTable first, so the delta E and the label worked out after it
  // follow from the clicked state.
  if (!ChartPanel) return;
  ChartNeutralLabelClick(ChartTable, ChartPanel->Lattice());
  CalculateColorCheckerDeltaE();
  UpdatePatchNeutralLabel();
}
