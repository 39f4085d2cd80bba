/*
 * Fits the preset's curves so that the colour gradient of the source swatches follows that of the
 * reference swatches. SetSwatches must come first; on showing, PrepareGradients measures both sets
 * and MatchGradients writes the result straight into the document's preset. A slider moved by the
 * user runs MatchGradients again on the gradients already measured. Nothing here undoes these
 * writes: OK and Cancel only close the dialog as accepted or rejected, and keeping or restoring
 * the earlier preset is up to the caller.
 */
#include "app/dialogs/VantorelGradientMatchingDlg.h"

#include <QCheckBox>
#include <QPushButton>
#include <QShowEvent>

#include <sstream>

#include "app/document/Texts.h"
#include "app/document/VantorelDocument.h"
#include "base/ImageHolder.h"
#include "colour/ColorModelsHSP.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/ToolWindowPlacement.h"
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

// The WorkingColorModel value that MatchGradients sets; it has to name the same model as the
// converters in PrepareGradients, or curves and gradients would be in different spaces.
constexpr int32_t HSP3Position = 11;

TGlyphScrollBarWithCaption* Slider(QWidget* parent, const std::string& caption, int32_t max, int32_t initial,
                                   int32_t defaultValue, int32_t y) {
  auto* s = new TGlyphScrollBarWithCaption(parent);
  s->SetCaption(caption);
  s->SetMin(0);
  s->SetMax(max);
  s->SetDefaultValue(defaultValue);
  // Set silently and before OnChange is assigned, so building the dialog starts no matching. The
  // initial value may differ from the reset value: luminance opens at 50 with a default of 100.
  s->SetValueSilent(initial);
  s->setGeometry(8, y, 300, 24);
  return s;
}

}  // namespace

TVantorelGradientMatchingDlg::TVantorelGradientMatchingDlg(TVantorelDocument& doc, QWidget* parent)
    : QDialog(parent), FDoc(doc) {
  setWindowTitle(QString::fromStdString(Tr("Gradient Matching")));
  MarkPreviewDialog(*this);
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

void TVantorelGradientMatchingDlg::SetSwatches(TImage128Holder&& source, TImage128Holder&& reference) {
  FSourceSwatches = std::move(source);
  FReferenceSwatches = std::move(reference);
}

void TVantorelGradientMatchingDlg::PrepareGradients() {
  for (TGradientAnalyzer* g : {&SourceGradient, &ReferenceGradient}) {
    // Both analyzers get the same pair of converters, since their gradients are matched against
    // each other.
    g->ForwardConverter = &RGBtoHSP3Single;
    g->InverseConverter = &HSP3SingleToRGB;
  }
  ReferenceGradient.CalculateGradientBounds(*FReferenceSwatches);
  // A copy of the source swatches: the input stages convert it in place.
  TImage128Holder source;
  if (FSourceSwatches->Data && FSourceSwatches->Size > 0) {
    TImage128::Alloc(*source, FSourceSwatches->Width, FSourceSwatches->Height);
    if (source->Data) TImage128::Copy(*source, *FSourceSwatches);
  }
  // The source swatches as they come out of the input stages; the stage is
  // converted on a copy, so the calculator's cache stays as it was.
  if (FDoc.PresetCalculator && source->Size > 0) {
    // The pause object lives to the end of this block and covers the whole time the calculator's
    // stage is read.
    const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
    const T3DLut& stage = FDoc.PresetCalculator->StepLuts[1];
    // A stage without levels or planes cannot be applied; the swatches then go on unconverted.
    if (stage.NumLevels > 1 && stage.HasPlanes()) {
      T3DLut converted;
      converted.CopyFrom(&stage);
      TColorModelPreferences context = FDoc.ColorSpaceContext;
      ProcessColorModelConversion(&converted, &converted, lcsProfileRGB, &context);
      converted.ProcessImage128(*source, *source, 1.0f, true);
    }
  }
  SourceGradient.CalculateGradientBounds(*source);
}

TGradientMatchResult TVantorelGradientMatchingDlg::MatchGradients() {
  TGradientMatchResult result;
  // Without these parts nothing is written and a default result goes back; the A/B grid and the
  // saturation below are optional.
  if (!FDoc.Preset || !FDoc.Preset->ModelCurves || !FDoc.Preset->RGBCurves) return result;
  TVantorelPreset& p = *FDoc.Preset;
  ++FDoc.UpdateLockCount;
  {
    const TVantorelDocument::TCalculatorPause pause = FDoc.PauseCalculator();
    // The working model becomes HSP3 in the preset itself, so the A/B grid
    // and the calculator read the samples as the gradients hold them.
    p.WorkingColorModel->SetValue(HSP3Position);
    p.ModelCurves->SatLuma->Dots->ClearSelectionAndRepaint();
    TGradientMatchCurves curves;
    // The curve pointers are borrowed from the preset, so the matching writes the preset's own
    // dots and there is nothing to copy back.
    curves.Luminance = p.ModelCurves->Luminance->Dots.get();
    curves.SatLuma = p.ModelCurves->SatLuma->Dots.get();
    curves.Red = p.RGBCurves->Red->Dots.get();
    curves.Green = p.RGBCurves->Green->Dots.get();
    curves.Blue = p.RGBCurves->Blue->Dots.get();
    curves.LuminanceCurveOn = p.ModelCurves->LuminanceCurveEnabled->GetBoolean();
    const TModelCurvesAdjustments* model = p.ModelCurves;
    curves.LuminanceAt = [model](float x) { return model->CurveValue(x); };
    if (p.ABGrid) {
      const TABGridAdjustments* grid = p.ABGrid;
      curves.ABGrid = [grid](const THSLPixel128& in, THSLPixel128& out) { grid->TransformColor(in, out); };
    }
    result = MatchGradientCurves(SourceGradient, ReferenceGradient, Sliders(), curves);
    // The matching can switch the luminance curve on but not off: a false result leaves the
    // present state.
    if (result.LuminanceCurveOn) p.ModelCurves->LuminanceCurveEnabled->SetBoolean(true);
    if (p.ModelSaturation) p.ModelSaturation->Saturation->SetValue(float(result.SaturationKnob));
    // These switches go on whatever they were, so that the rewritten curves take part in the
    // image.
    p.ModelCurves->SatLumaCurveEnabled->SetBoolean(true);
    p.CurvesEnabled->SetValue(1);
    p.RGBCurves->RGBEnabled->SetBoolean(true);
    // The preset was changed directly, so the cached stages are invalidated while the calculator
    // is still paused.
    FDoc.InvalidateLutStages(0);
  }
  // The inner block has ended the pause by now; the lock falls before the signal and UpdateImage,
  // and both come after all curves are written.
  --FDoc.UpdateLockCount;
  emit CurvesChanged();
  FDoc.UpdateImage(true, false);
  return result;
}

void TVantorelGradientMatchingDlg::FormShow() {
  // The order matters, since MatchGradients reads the bounds measured here. Opening the dialog
  // thus already changes the preset, before a slider moves.
  PrepareGradients();
  MatchGradients();
}

void TVantorelGradientMatchingDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Show events from the window system are passed over, so restoring a minimised window does not
  // measure and match again.
  if (!event->spontaneous()) FormShow();
}

void TVantorelGradientMatchingDlg::ColorMatchResetButtonClick() {
  // FBusy mutes the OnChange of both resets, which could otherwise run a match with only one
  // slider reset; a single match follows at the end.
  ++FBusy;
  VariabilityGlyphScrollBarWithCaption->ResetToDefault();
  SaturationMatchScrollBar->ResetToDefault();
  --FBusy;
  MatchGradients();
}

void TVantorelGradientMatchingDlg::ShowEffectCheckBoxClick() {
  // clicked arrives after the box has changed, so an unchecked box here means the user wants the
  // image before the grade.
  const bool before = !ShowEffectCheckBox->isChecked();
  emit ShowBeforeRequested(before);
}

void TVantorelGradientMatchingDlg::MatchCompareCheckBoxClick() {
  const bool on = MatchCompareCheckBox->isChecked();
  emit ShowReferenceRequested(on);
}
