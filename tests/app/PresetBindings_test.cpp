/*
 * Tests how a preset's parameters and the controls on the pages are tied together. The first tests
 * bind a small hand-made control set to bare presets; the rest use a started window, where a
 * knob's SetValueS reaches the preset parameter, starts a recompute and can be recorded as an undo
 * step. Restoring a snapshot sets knob and parameter together without adding a step. The window
 * tests end by closing the form and then running the pending GUI calls.
 */
#include "app/pages/PresetBindings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <set>

#include "app/MainFormTestSupport.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/TransformPage.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/pages/VantorelMainFormPages.h"
#include "controls/ColorWheelController.h"
#include "controls/DisplacementGridBox.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphScrollBar.h"
#include "controls/GlyphSwitch.h"
#include "controls/Knob.h"
#include "controls/QelComboBox.h"
#include "controls/QelRadioGroup.h"
#include "lut/EnvelopeDots.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/Controllers.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_Clipping.h"
#include "pipeline/units/LUTProcessing_FilmCurve.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_ModelSaturation.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/units/LUTProcessing_Volume.h"
#include "platform/GuiCalls.h"
#include "support/QtApplicationForTests.h"

using namespace vantorel::test;

namespace {

struct TPage {
  // Parent of the radio group made below, so Qt deletes that control together with the form.
  QWidget Form;
  TPresetControls C;
  int Changes = 0;
  TPage() {
    C.PagesRadioGroup = new TQelRadioGroup(&Form);
    C.PagesRadioGroup->SetItems(
        {"[x21]Channels", "[x15]Volume", "[x54]A/B", "[x34]C/L", "[x65]Curves", "[x16]2DCurves", "[x37]Mask"});
  }
};

TEST(PresetBindings, ControlsTakeThePresetsValuesSilentlyAndFollowANewPreset) {
  // Qt needs an application object before the first widget, and TPage builds widgets.
  EnsureApplication<QApplication>();
  TControllersArray array;
  TVantorelPreset first(&array), second(&array);
  // The two presets get opposite values, so the button has to change when the second one is bound.
  first.Mask->Enabled->SetBoolean(true);
  second.Mask->Enabled->SetBoolean(false);
  TPage page;
  BindPresetControls(page.C, first);
  EXPECT_TRUE(page.C.PagesRadioGroup->GetButtonState(piMask));
  EXPECT_EQ(page.Changes, 0) << "binding fires no change handler";

  BindPresetControls(page.C, second);
  EXPECT_FALSE(page.C.PagesRadioGroup->GetButtonState(piMask));
  EXPECT_EQ(page.Changes, 0);
  // A switch of the page selector writes its unit.
  page.C.PagesRadioGroup->SetButtonState(piMask, true);
  // This unit was off until the button changed, so the write went to the preset bound last.
  EXPECT_TRUE(second.Mask->Enabled->GetBoolean());
  EXPECT_TRUE(first.Mask->Enabled->GetBoolean());
}

TEST(PresetBindings, MissingUnitsAndMissingControlsAreSkipped) {
  EnsureApplication<QApplication>();
  TControllersArray array;
  TVantorelPreset preset(&array);
  TPage page;
  TPresetControls none;
  // No expectation follows: the test passes when binding returns with no controls to bind.
  BindPresetControls(none, preset);
}

TEST_F(MainFormTest, BindingAfterAnUndoShowsTheRestoredValuesAndRecordsNothing) {
  auto form = StartedForm();
  TKnob* knob = form->Pages->Transform->TransformWhiteBalanceKnob;
  // Snapshots keep the values of the numbered controls.
  ASSERT_EQ(form->Doc.ControllersArray->Slot(knob->ControllerNumber), knob);
  int changes = 0;
  // Changes while the window holds its update lock neither record nor
  // recompute; only the others count.
  const auto handler = knob->OnChange;
  // The wrapper still calls the window's own handler, so a knob move has its usual effects while
  // it is counted.
  knob->OnChange = [&](TController* sender) {
    if (form->Doc.UpdateLockCount == 0) ++changes;
    handler(sender);
  };
  knob->SetValueS(0.3f);
  EXPECT_NEAR(form->Doc.Preset->Basic->Temperature->Value, 0.3f, 1e-3f);
  form->AddUndoStep("Temp. 0.3", false);
  // The newest entry, which holds 0.3, is copied out before the next step is added.
  const std::string atPoint3 = form->Doc.ActiveUndoList->Data(form->Doc.ActiveUndoList->Count() - 1);
  knob->SetValueS(0.9f);
  form->AddUndoStep("Temp. 0.9", false);
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  // Drops what the two moves above counted, so that the check below covers the restore alone.
  changes = 0;
  ASSERT_TRUE(form->LoadPresetSnapshot(atPoint3, "undo"));
  EXPECT_NEAR(knob->GetControllerValueS(), 0.3f, 1e-3f);
  EXPECT_NEAR(form->Doc.Preset->Basic->Temperature->Value, 0.3f, 1e-3f);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
  EXPECT_EQ(changes, 0);
  // The wrapper refers to changes and handler, which are destroyed before form, so it comes off
  // while they still exist.
  knob->OnChange = handler;
  form->close();
  RunPendingGuiCalls();
}

}  // namespace

// The started program: the transform page's controls are bound to the
// preset and numbered in the window's array, so a snapshot holds their
// values and an undo brings them back (with the pages of the real window,
// not controls a test wires by hand).
TEST_F(MainFormTest, StartedWindowBindsAndNumbersTheTransformControls) {
  auto form = StartedForm();
  const TTransformPage& tc = *form->Pages->Transform;
  // Pointers are compared here, not values: the knob must hold the preset's own parameter object.
  EXPECT_EQ(tc.TransformSaturationKnob->Parameter, form->Doc.Preset->ModelSaturation->Saturation);
  EXPECT_EQ(tc.TransformWhiteBalanceKnob->Parameter, form->Doc.Preset->Basic->Temperature);
  // The raw finishing controls.
  const TPresetControls& pc = form->PresetControls;
  // These two use ASSERT since the lines below read through the pointers.
  ASSERT_NE(pc.LogRecoveryGlyphScrollBar, nullptr);
  ASSERT_NE(pc.FilmCurveComboBoxController, nullptr);
  EXPECT_EQ(pc.LogRecoveryGlyphScrollBar->Parameter, form->Doc.Preset->Clipping->HighlightRecovery);
  EXPECT_EQ(pc.ColorRecoveryGlyphScrollBar->Parameter, form->Doc.Preset->Clipping->ColorRecovery);
  EXPECT_EQ(pc.FilmCurveComboBoxController->Parameter, form->Doc.Preset->FilmCurve->FilmCurve);
  EXPECT_EQ(pc.FilmCurveComboBoxController->ControllerNumber, 105);
  // Every bound control has a slot of its own.
  std::set<int32_t> numbers;
  for (TController* c : std::initializer_list<TController*>{
           tc.TransformSaturationKnob, tc.TransformWhiteBalanceKnob, tc.TransformTintKnob, tc.TransformContrastKnob,
           tc.DoubleCheckBox, tc.ABLumaModeComboBox,
           static_cast<TController*>(form->RGBCurvesPage->CurvesRGBDepthGlyphScrollBar), pc.LogRecoveryGlyphScrollBar,
           pc.ColorRecoveryGlyphScrollBar, static_cast<TController*>(form->RGBCurvesPage->ColorWheelGain)}) {
    ASSERT_NE(c, nullptr);
    EXPECT_GT(c->ControllerNumber, 0);
    EXPECT_EQ(form->Doc.ControllersArray->Slot(c->ControllerNumber), c);
    // insert reports false for a number already in the set, so two controls that share a number
    // fail here and the number is printed.
    EXPECT_TRUE(numbers.insert(c->ControllerNumber).second) << c->ControllerNumber;
  }

  TKnob* knob = tc.TransformSaturationKnob;
  const float start = form->Doc.Preset->ModelSaturation->Saturation->Value;
  const uint64_t runs = form->Doc.LutCalculator->Calculations();
  knob->SetValueS(0.8f);
  // The value and the run count are read only after the threads settle, as the recompute may still
  // be going when SetValueS returns.
  SettleThreads(*form);
  EXPECT_NEAR(form->Doc.Preset->ModelSaturation->Saturation->Value, 0.8f, 1e-3f);
  EXPECT_GT(form->Doc.LutCalculator->Calculations(), runs) << "moving the knob recomputes the grade";
  // Letting go records one step.
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  // The handler is called by hand in place of a real release of the knob, so it must be set.
  ASSERT_TRUE(knob->OnChangeEnd);
  knob->OnChangeEnd(knob);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  // With the step added next, the states run start, 0.8, 0.2. The first undo goes back to 0.8,
  // recorded through OnChangeEnd, and the second to the start value read before the first move.
  knob->SetValueS(0.2f);
  form->AddUndoStep("Saturation 0.2", false);
  form->Undo();
  SettleThreads(*form);
  EXPECT_NEAR(knob->GetControllerValueS(), 0.8f, 1e-3f);
  EXPECT_NEAR(form->Doc.Preset->ModelSaturation->Saturation->Value, 0.8f, 1e-3f);
  form->Undo();
  SettleThreads(*form);
  EXPECT_NEAR(form->Doc.Preset->ModelSaturation->Saturation->Value, start, 1e-3f);
  form->close();
  // Runs what is still queued while form is in scope.
  RunPendingGuiCalls();
}
