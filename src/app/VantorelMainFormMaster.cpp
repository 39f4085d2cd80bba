// The window's side of the grand master and LOG groups and the hidden
// pages: the two change ends that record the sliders and knobs of many
// pages, the clipping colour's plate (the picker and the colour dialog), the
// automatic white balance, the hidden pages' colour shapes, the chart's
// "Neutral" label, and the handlers other parts call on the window.

#include <QColor>
#include <QColorDialog>
#include <QCoreApplication>
#include <QWidget>

#include "app/document/ProgramFlags.h"
#include "app/pages/ChartPanel.h"
#include "app/pages/MasterPage.h"
#include "app/commands/VantorelMainFormExtLut.h"
#include "app/pages/TransformPage.h"
#include "app/VantorelMainForm.h"
#include "base/ImagesColorRoutines.h"
#include "app/VantorelMainFormPages.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageStatistics.h"
#include "controls/Knob.h"
#include "controls/QelColorPlate.h"
#include "controls/QelComboBox.h"
#include "controls/QelFileDialogs.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_Master.h"
#include "platform/PlatformKeys.h"

namespace {

// The selector's item, or the parameter's value without a control.
int32_t ItemOf(TController* control, const TControlledParameterInteger* p) {
  if (auto* s = dynamic_cast<TGlyphSwitch*>(control)) return s->SelectorPosition();
  return p ? p->Value : 0;
}

// The colour dialog with the analyzer's "G" swatches as its custom colours;
// false when cancelled. A result of -1 is taken as 0.
bool AskColor(TVantorelMainForm& form, uint32_t& color) {
  std::vector<uint32_t> global;
  if (form.SwatchList)
    for (const TAnalyzerSwatch* s : form.SwatchList->Swatches())
      if (s->IsGlobal()) global.push_back(s->Color1());
  const std::vector<std::string> custom = ColorDialogCustomColors(global);
  for (size_t i = 0; i < custom.size(); ++i) {
    const uint32_t c = global[i];
    QColorDialog::setCustomColor(static_cast<int>(i), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  }
  uint32_t chosen = color;
  if (!RunColorDialog(&form, chosen)) return false;
  color = chosen == 0xFFFFFFFFu ? 0 : chosen;
  return true;
}

void MarkMaskStale(TVantorelMainForm& form) {
  if (!form.Doc.PresetCalculator) return;
  const TVantorelDocument::TCalculatorPause pause = form.Doc.PauseCalculator();
  form.Doc.PresetCalculator->MaskStepLut.Computed = 0;
}

void Invalidate(TVantorelMainForm& form, int32_t stage) {
  const TVantorelDocument::TCalculatorPause pause = form.Doc.PauseCalculator();
  form.Doc.InvalidateLutStages(stage);
}

// A plate takes the colour the user picks in the dialog; the mask and
// every stage go stale. False when the user cancels.
bool RecolourPlate(TVantorelMainForm& form, TQelColorPlate& plate) {
  uint32_t color = plate.GetColor();
  if (!AskColor(form, color)) return false;
  plate.SetColor(color);
  MarkMaskStale(form);
  Invalidate(form, StageMaskKey);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- common change ends

void TVantorelMainForm::GrandMasterOpacityScrollBarChangeEnd(TController* sender) {
  AddUndoStep(ChangeEndCaption(sender), false);
  const TController* hueTwist = Pages && Pages->Transform ? Pages->Transform->TransformHueTwistKnob : nullptr;
  if (sender && sender == hueTwist) DrawABDistribution(true);
}

void TVantorelMainForm::ScaleBPlusKnobChangeEnd(TController* sender) {
  AddUndoStep(ChangeEndCaption(sender), false);
  Doc.UpdateImage(true, false);
  if (sender && CLGridPage && sender == CLGridPage->CLGridRotationGlyphScrollBar) {
    DrawCLDistribution(true);
    CLGridPage->DrawCLAxisPosition();
  }
}

void TVantorelMainForm::ScaleBPlusKnobChange(TController* sender) {
  auto* knob = dynamic_cast<TKnob*>(sender);
  if (!knob) return;
  knob->SetHintText(std::to_string(knob->Value()));
  if (!KeyStateDown(VK_MENU)) return;
  // With Alt the colour's own mask shows on the image.
  CalcLutKuler(knob->Tag);
  RepaintImageView();
}

// ---------------------------------------------------------------- grand master

void TVantorelMainForm::MasterGlyphSwitchClick(TController* sender) { MasterPage->MasterGlyphSwitchClick(sender); }

void TVantorelMainForm::MasterResetButtonChange(TController* sender) { MasterPage->MasterResetButtonChange(sender); }

// ---------------------------------------------------------------- LOG selectors

void TVantorelMainForm::InputLogComboBoxClick(TController* sender) { LogPanel->InputLogComboBoxClick(sender); }

// ---------------------------------------------------------------- LOG clipping colour

void TVantorelMainForm::LogMaximumColorShapeMouseDown() {
  InvalidateMaskStage();
  Doc.UpdateImage(true, false);
}

void TVantorelMainForm::LogMaximumColorShapeMouseMove(int x, int y) {
  TQelColorPlate* plate = LogPanel ? LogPanel->LogMaximumColorShape : nullptr;
  if (!plate) return;
  const uint32_t c = plate->GetColor();
  const uint32_t color = 0xFF000000u | SwapRedBlue(c);
  ToolState.PickerIsTarget = false;
  ColorSourceMouseMove(color, Qt::NoModifier, false, x, y);
}

void TVantorelMainForm::LogMaximumColorShapeMouseUp(Qt::MouseButton button) {
  if (button == Qt::RightButton) return;
  TQelColorPlate* plate = LogPanel ? LogPanel->LogMaximumColorShape : nullptr;
  if (!plate) return;
  if (!RecolourPlate(*this, *plate)) return;
  AddUndoStep(Tr("Set LOG clipping color"), false);
  Doc.UpdateImage(true, false);
}

// ---------------------------------------------------------------- automatic white balance

void TVantorelMainForm::BasicWhiteBalanceAutoGlyphSwitchClick() {
  TImage32 image{};
  if (!Doc.SourceImage8(image)) return;
  if (Doc.PresetCalculator) {
    const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
    const T3DLut& input = Doc.PresetCalculator->StepLuts[0];
    if (input.Computed && input.HasPlanes()) input.ProcessImage(image, image, false);
  }
  const int32_t inputLog = ItemOf(LogPanel ? LogPanel->InputLogComboBox : nullptr,
                                  Doc.Preset && Doc.Preset->LogDecoder ? Doc.Preset->LogDecoder->InputLog : nullptr);
  const uint32_t c = AverageMidtoneColor(image, inputLog == 0 ? 128 : 192);
  TImage32::Dispose(image);
  const uint32_t color = 0xFF000000u | SwapRedBlue(c);
  PickWhiteBalance(color, false);
}

// ---------------------------------------------------------------- "Discrete Colors"

void TVantorelMainForm::Color1ShapeMouseUp(QWidget* sender, Qt::MouseButton button) {
  if (button == Qt::RightButton) return;
  auto* plate = dynamic_cast<TQelColorPlate*>(sender);
  if (!plate) return;
  if (!RecolourPlate(*this, *plate)) return;
  Doc.UpdateImage(true, false);
}

void TVantorelMainForm::Color1SShapeMouseDown(QWidget* sender, Qt::MouseButton button) {
  auto* plate = dynamic_cast<TControlWidget*>(sender);
  if (button == Qt::RightButton && plate && plate->Tag >= 0 && plate->Tag < 5)
    if (QWidget* paired = MasterControls.PairedControls[static_cast<size_t>(plate->Tag)])
      paired->setVisible(!paired->isVisible());
  MarkMaskStale(*this);
  Doc.UpdateImage(true, false);
}

// ---------------------------------------------------------------- chart panel

void TVantorelMainForm::TessellonPatchNeutralLabelClick() {
  if (!ChartPanel) return;
  ChartNeutralLabelClick(ChartTable, ChartPanel->Lattice());
  CalculateColorCheckerDeltaE();
  UpdatePatchNeutralLabel();
}
