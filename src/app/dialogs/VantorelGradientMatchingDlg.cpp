#include "app/dialogs/VantorelGradientMatchingDlg.h"

#include <QCheckBox>
#include <QPushButton>
#include <QShowEvent>

#include <sstream>

#include "app/VantorelMainForm.h"
#include "base/ImageHolder.h"
#include "colour/ColorModelsHSP.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "lut/LUTColorOperations.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "platform/PlatformMessages.h"

namespace {

constexpr int32_t HSP3Position = 11;

TGlyphScrollBarWithCaption* Slider(QWidget* parent, const std::string& caption, int32_t max, int32_t initial,
                                   int32_t defaultValue, int32_t y) {
  auto* s = new TGlyphScrollBarWithCaption(parent);
  s->SetCaption(caption);
  s->SetMin(0);
  s->SetMax(max);
  s->SetDefaultValue(defaultValue);
  s->SetValueSilent(initial);
  s->setGeometry(8, y, 300, 24);
  return s;
}

}  // namespace

TVantorelGradientMatchingDlg::TVantorelGradientMatchingDlg(TVantorelMainForm& form, QWidget* parent)
    : QDialog(parent), F(form) {
  setWindowTitle(QString::fromStdString(Tr("Gradient Matching")));
  setFixedSize(386, 152);
  LuminanceRangeGlyphScrollBarWithCaption = Slider(this, Tr("Luminance"), 100, 50, 100, 8);
  VariabilityGlyphScrollBarWithCaption = Slider(this, Tr("Variability"), 200, 100, 100, 36);
  SaturationMatchScrollBar = Slider(this, Tr("Saturation"), 100, 80, 100, 64);
  for (TGlyphScrollBarWithCaption* s :
       {LuminanceRangeGlyphScrollBarWithCaption, VariabilityGlyphScrollBarWithCaption, SaturationMatchScrollBar})
    s->OnChange = [this](TController*) {
      if (FBusy == 0) MatchGradients();
    };
  ColorMatchResetButton = new QPushButton(this);
  ColorMatchResetButton->setToolTip(QString::fromStdString(Tr("Reset Luminance and Saturation curves")));
  ColorMatchResetButton->setGeometry(316, 8, 62, 24);
  connect(ColorMatchResetButton, &QPushButton::clicked, this, [this] { ColorMatchResetButtonClick(); });
  ShowEffectCheckBox = new QCheckBox(QString::fromStdString(Tr("Show effect")), this);
  ShowEffectCheckBox->setChecked(true);
  ShowEffectCheckBox->setGeometry(8, 96, 120, 20);
  connect(ShowEffectCheckBox, &QCheckBox::clicked, this, [this] { ShowEffectCheckBoxClick(); });
  MatchCompareCheckBox = new QCheckBox(QString::fromStdString(Tr("Compare")), this);
  MatchCompareCheckBox->setToolTip(QString::fromStdString(Tr("Compare Reference and Processed image")));
  MatchCompareCheckBox->setGeometry(8, 122, 120, 20);
  connect(MatchCompareCheckBox, &QCheckBox::clicked, this, [this] { MatchCompareCheckBoxClick(); });
  MatchOKButton = new QPushButton(QString::fromStdString(Tr("OK")), this);
  MatchOKButton->setGeometry(216, 118, 76, 26);
  connect(MatchOKButton, &QPushButton::clicked, this, [this] { MatchOKButtonClick(); });
  MatchCancelButton = new QPushButton(QString::fromStdString(Tr("Cancel")), this);
  MatchCancelButton->setGeometry(300, 118, 76, 26);
  connect(MatchCancelButton, &QPushButton::clicked, this, [this] { MatchCancelButtonClick(); });
}

TVantorelGradientMatchingDlg::~TVantorelGradientMatchingDlg() = default;

TGradientMatchSliders TVantorelGradientMatchingDlg::Sliders() const {
  return {double(LuminanceRangeGlyphScrollBarWithCaption->Value()), double(VariabilityGlyphScrollBarWithCaption->Value()),
          double(SaturationMatchScrollBar->Value())};
}

void TVantorelGradientMatchingDlg::PrepareGradients() {
  for (TGradientAnalyzer* g : {&SourceGradient, &ReferenceGradient}) {
    g->ForwardConverter = &RGBtoHSP3Single;
    g->InverseConverter = &HSP3SingleToRGB;
  }
  TImage128Holder source, reference;
  BuildGradientFromSwatches(F.SwatchList, *source, *reference);
  ReferenceGradient.CalculateGradientBounds(*reference);
  // The source swatches as they come out of the input stages; the stage is
  // converted on a copy, so the calculator's cache stays as it was.
  if (F.Doc.PresetCalculator && source->Size > 0) {
    const TVantorelDocument::TCalculatorPause pause = F.Doc.PauseCalculator();
    const T3DLut& stage = F.Doc.PresetCalculator->StepLuts[1];
    if (stage.NumLevels > 1 && stage.HasPlanes()) {
      T3DLut converted;
      converted.CopyFrom(&stage);
      TColorModelPreferences context = F.Doc.ColorSpaceContext;
      ProcessColorModelConversion(&converted, &converted, lcsProfileRGB, &context);
      converted.ProcessImage128(*source, *source, 1.0f, true);
    }
  }
  SourceGradient.CalculateGradientBounds(*source);
}

TGradientMatchResult TVantorelGradientMatchingDlg::MatchGradients() {
  TGradientMatchResult result;
  if (!F.Doc.Preset || !F.Doc.Preset->ModelCurves || !F.Doc.Preset->RGBCurves) return result;
  TVantorelPreset& p = *F.Doc.Preset;
  ++F.Doc.UpdateLockCount;
  {
    const TVantorelDocument::TCalculatorPause pause = F.Doc.PauseCalculator();
    // The working model becomes HSP3 in the preset itself, so the A/B grid
    // and the calculator read the samples as the gradients hold them.
    p.WorkingColorModel->SetValue(HSP3Position);
    p.ModelCurves->SatLuma->Dots->SelectedIndex = -1;
    TGradientMatchCurves curves;
    curves.Luminance = p.ModelCurves->Luminance->Dots.get();
    curves.SatLuma = p.ModelCurves->SatLuma->Dots.get();
    curves.Red = p.RGBCurves->Red->Dots.get();
    curves.Green = p.RGBCurves->Green->Dots.get();
    curves.Blue = p.RGBCurves->Blue->Dots.get();
    curves.LuminanceCurveOn = p.ModelCurves->LuminanceCurveEnabled->GetBoolean();
    if (p.ABGrid) {
      const TABGridAdjustments* grid = p.ABGrid;
      curves.ABGrid = [grid](const THSLPixel128& in, THSLPixel128& out) { grid->TransformColor(in, out); };
    }
    result = MatchGradientCurves(SourceGradient, ReferenceGradient, Sliders(), curves);
    if (result.LuminanceCurveOn) p.ModelCurves->LuminanceCurveEnabled->SetBoolean(true);
    if (p.ModelSaturation) p.ModelSaturation->Saturation->SetValue(float(result.SaturationKnob));
    p.ModelCurves->SatLumaCurveEnabled->SetBoolean(true);
    p.CurvesEnabled->SetValue(1);
    p.RGBCurves->RGBEnabled->SetBoolean(true);
    F.Doc.InvalidateLutStages(0);
  }
  --F.Doc.UpdateLockCount;
  F.PageControl1Change();
  F.Doc.UpdateImage(true, false);
  return result;
}

void TVantorelGradientMatchingDlg::FormShow() {
  PrepareGradients();
  MatchGradients();
}

void TVantorelGradientMatchingDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TVantorelGradientMatchingDlg::ColorMatchResetButtonClick() {
  ++FBusy;
  VariabilityGlyphScrollBarWithCaption->ResetToDefault();
  SaturationMatchScrollBar->ResetToDefault();
  --FBusy;
  MatchGradients();
}

void TVantorelGradientMatchingDlg::ShowEffectCheckBoxClick() {
  const bool before = !ShowEffectCheckBox->isChecked();
  F.SetShowBefore(before);
}

void TVantorelGradientMatchingDlg::MatchCompareCheckBoxClick() {
  const bool on = MatchCompareCheckBox->isChecked();
  F.SetShowReference(on);
}

// ---- the menu command ----

void TVantorelMainForm::MenuEditAutoMatchcolorgradienttoReferenceClick() {
  if (!GradientMatchingDlg) GradientMatchingDlg = std::make_unique<TVantorelGradientMatchingDlg>(*this, this);
  TVantorelGradientMatchingDlg& dlg = *GradientMatchingDlg;
  dlg.PrepareGradients();
  const std::string refusal = GradientMatchingRefusal(dlg.SourceGradient, dlg.ReferenceGradient);
  if (!refusal.empty()) {
    PlainMessageBox(Tr(refusal));
    return;
  }
  if (dlg.exec() == QDialog::Accepted) {
    AddUndoStep(Tr("Match color gradient to reference"), false);
    Doc.UpdateImage(true, false);
    return;
  }
  // Everything the dialog changed goes: the snapshot before it is read back
  // whole, or, when it cannot be read, the document stays as it is.
  if (Doc.ActiveUndoList && Doc.ActiveUndoList->Count() > 0) {
    std::stringstream stream;
    if (Doc.ActiveUndoList->CurrentToStream(stream)) {
      {
        const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
        LoadPresetFromStream(stream.str(), "Cancel preset", false);
        Doc.InvalidateLutStages(0);
      }
      PageControl1Change();
      Doc.UpdateImage(true, false);
    }
  }
}
