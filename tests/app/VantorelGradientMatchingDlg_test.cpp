// The gradient matching dialog on a started window with swatches.

#include "app/dialogs/VantorelGradientMatchingDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "app/MainFormTestSupport.h"
#include "app/commands/MainFormPages.h"
#include "controls/AnalyzerForm.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "lut/EnvelopeDots.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"

using namespace vantorel::test;

namespace {

// Grey(40) is 0x282828.
uint32_t Grey(int v) { return uint32_t(v) | uint32_t(v) << 8 | uint32_t(v) << 16; }
// A warm colour of about grey level V.
uint32_t Warm(int v) {
  // Red sits in the lowest byte and blue in the third. The clamps keep a channel from spilling
  // into its neighbour: Warm(40) gives red 70, green 40, blue 0. V itself must lie within 0 to
  // 255, as green takes it unclamped.
  return uint32_t(std::min(255, v + 30)) | uint32_t(v) << 8 | uint32_t(std::max(0, v - 40)) << 16;
}

// A cooler colour of about grey level V.
uint32_t Cool(int v) {
  // Cool(210) gives red 180, green 210, blue 230.
  return uint32_t(std::max(0, v - 30)) | uint32_t(v) << 8 | uint32_t(std::min(255, v + 20)) << 16;
}

class GradientDialogTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    form = StartedForm();
    analyzer = Parts(*form).AnalyzerForm();
    // The renderer is blocked while the images are reallocated, since it could otherwise be
    // working on the old buffers. It is started again just when this call was the one that blocked
    // it.
    const bool blocked = form->Doc.RendererBlock();
    form->Doc.ProcessingImage().Realloc(64, 48, false);
    TImage32::Fill(form->Doc.ProcessingImage().Image32, 0x336699);
    TImage32::Realloc(form->Doc.ResultImage(), 64, 48);
    if (blocked) form->Doc.RendererCreate();
  }
  void TearDown() override {
    // The dialog goes first, while the window it works on still exists. The tests edit the
    // document, so it is marked unchanged before the window closes.
    Parts(*form).GradientMatchingDlg().reset();
    form->Doc.DocumentUnchanged = true;
    form->close();
    form.reset();
    MainFormTest::TearDown();
  }
  void AddGradients() {
    // False adds a source swatch, true a reference one. The sources span levels 40 to 200 and the
    // references 50 to 210, wide and overlapping enough to get past the checks that Refusals
    // covers.
    for (int v : {40, 80, 120, 160, 200}) Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(Warm(v), false);
    for (int v : {50, 100, 150, 210}) Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(Cool(v), true);
  }
  // Runs the command with Act run inside the open dialog.
  void RunDialog(const std::function<void(TVantorelGradientMatchingDlg&)>& act) {
    // Queued before the command starts, because the command does not return until the dialog
    // closes; the dialog's own event loop then runs the call. Act therefore has to end by clicking
    // OK or Cancel, or the test would hang.
    QTimer::singleShot(0, [this, act] {
      ASSERT_TRUE(Parts(*form).GradientMatchingDlg());
      act(*Parts(*form).GradientMatchingDlg());
    });
    form->MenuEditAutoMatchcolorgradienttoReferenceClick();
  }

  std::unique_ptr<TVantorelMainForm> form;
  TVantorelAnalyzerForm* analyzer = nullptr;
};

}  // namespace

TEST_F(GradientDialogTest, Refusals) {
  form->MenuEditAutoMatchcolorgradienttoReferenceClick();
  EXPECT_EQ(Shown("No source swatches found. Please add color swatches to use gradient matching.").size(), 1u);
  // The sources end at level 200 and the references added below start at 215, so the two ranges do
  // not meet.
  for (int v : {40, 120, 200}) Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(Grey(v), false);
  form->MenuEditAutoMatchcolorgradienttoReferenceClick();
  EXPECT_EQ(Shown("No reference swatches found.").size(), 1u);
  // Reference far brighter than the source: they barely overlap.
  for (int v : {215, 235, 255}) Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(Grey(v), true);
  form->MenuEditAutoMatchcolorgradienttoReferenceClick();
  EXPECT_EQ(Shown("Source and reference gradients have too narrow luminance overlapping.").size(), 1u);
  // The earlier sources reach from 40 to 200 and would hide the narrow range tested next.
  Parts(*form).AnalyzerHost().Clearcolorwatches1Click();
  // 120 to 125 lies inside the references' 40 to 220, so what is refused is the source's own
  // narrow range.
  for (int v : {120, 125}) Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(Grey(v), false);
  for (int v : {40, 220}) Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(Grey(v), true);
  form->MenuEditAutoMatchcolorgradienttoReferenceClick();
  EXPECT_EQ(Shown("Source swatches have too narrow luminance range.").size(), 1u);
  // Still the single entry of a started window: none of the refusals recorded a step.
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), 1);
}

TEST_F(GradientDialogTest, OkRecordsOneStep) {
  AddGradients();
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  RunDialog([](TVantorelGradientMatchingDlg& d) {
    // Moved off its reset value of 100, so the dialog recomputes before OK; the move and the OK
    // must still make one undo step together.
    d.VariabilityGlyphScrollBarWithCaption->SetValue(150);
    d.MatchOKButton->click();
  });
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  // Captions count from zero, so the old count is the index of the new step.
  EXPECT_EQ(form->Doc.ActiveUndoList->Caption(steps), "Match color gradient to reference");
  EXPECT_EQ(form->Doc.Preset->WorkingColorModel->Value, 11);
  EXPECT_TRUE(form->Doc.Preset->ModelCurves->SatLumaCurveEnabled->GetBoolean());
}

TEST_F(GradientDialogTest, LuminanceZeroLeavesTheLuminanceCurveStraight) {
  AddGradients();
  RunDialog([](TVantorelGradientMatchingDlg& d) {
    d.LuminanceRangeGlyphScrollBarWithCaption->SetValue(0);
    d.MatchOKButton->click();
  });
  const TEnvelopeDots& lum = *form->Doc.Preset->ModelCurves->Luminance->Dots;
  // Two end points, from 0 to the full 32767, make the straight line; a matched curve would bend
  // away from it.
  ASSERT_EQ(lum.Count(), 2);
  EXPECT_EQ(lum.Point(0).Y, 0);
  EXPECT_EQ(lum.Point(1).Y, 32767);
}

// "Show effect" and "Compare" switch the window's view as its menu items do.
TEST_F(GradientDialogTest, ShowEffectAndCompareSwitchTheWindowsView) {
  AddGradients();
  RunDialog([this](TVantorelGradientMatchingDlg& d) {
    // The effect is shown when the dialog opens, so the first click turns it off and the window
    // goes to its "before" view.
    d.ShowEffectCheckBox->click();
    EXPECT_TRUE(Parts(*form).Navigation()->MenuViewShowBefore1->isChecked());
    d.ShowEffectCheckBox->click();
    EXPECT_FALSE(Parts(*form).Navigation()->MenuViewShowBefore1->isChecked());
    d.MatchCompareCheckBox->click();
    EXPECT_TRUE(Parts(*form).Navigation()->ShowReference1->isChecked());
    d.MatchCancelButton->click();
  });
}

// Slider moves recompute while the calculator and renderer run (also under
// ThreadSanitizer); Cancel brings the preset back byte for byte.
TEST_F(GradientDialogTest, CancelAfterSliderMovesRestoresThePreset) {
  AddGradients();
  // Taken before the dialog opens, as moving its sliders already changes the preset.
  const std::string before = form->Doc.PresetSnapshot(true);
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  RunDialog([](TVantorelGradientMatchingDlg& d) {
    d.VariabilityGlyphScrollBarWithCaption->SetValue(180);
    d.SaturationMatchScrollBar->SetValue(40);
    d.LuminanceRangeGlyphScrollBarWithCaption->SetValue(90);
    d.VariabilityGlyphScrollBarWithCaption->SetValue(60);
    d.SaturationMatchScrollBar->SetValue(70);
    // Reset comes just before Cancel, so Cancel must still go back to the preset from before the
    // dialog and not to the reset state.
    d.ColorMatchResetButton->click();
    d.MatchCancelButton->click();
  });
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
  EXPECT_EQ(form->Doc.PresetSnapshot(true), before);
  // The dialog object outlives its closing, so its slider can still be read: it was last set to
  // 60, and Reset brought it back to 100.
  EXPECT_EQ(Parts(*form).GradientMatchingDlg()->VariabilityGlyphScrollBarWithCaption->Value(), 100);
}
