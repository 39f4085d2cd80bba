/*
 * Starts the real main window and checks that its controls, the preset's parameters, the numbered
 * controller array and the undo list stay in step. A bound control points at one parameter of a
 * preset, so setting the control writes that parameter, and binding another preset makes the
 * control take over the new values. Undo steps are snapshots that find the controls by number,
 * which is why numbers and array slots are tested beside the values. Tests that change the update
 * lock or replace a handler put it back before the window closes.
 */
#include "app/commands/UndoCommands.h"
#include "app/commands/EditorCommands.h"
#include "app/pages/Page.h"
#include "app/pages/ToolsPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <set>

#include "app/MainFormTestSupport.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/TransformPage.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/commands/MainFormPages.h"
#include "controls/ColorWheelController.h"
#include "controls/DisplacementGridBox.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphScrollBar.h"
#include "controls/GlyphScrollBarWithCaption.h"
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

// The page selector's switches stand for their units' Enabled: binding
// takes the states silently, a new preset takes them over, a switch whose
// unit is missing keeps what it holds, and a switch writes only the preset
// it is bound to.
TEST_F(MainFormTest, PageSelectorSwitchesFollowThePresetTheyAreBoundTo) {
  auto form = StartedForm();
  ASSERT_NE(Parts(*form).Navigation(), nullptr);
  TToolsPanel& panel = *Parts(*form).Navigation()->ToolsPanel;
  TQelRadioGroup& g = *panel.PagesRadioGroup;
  {
    // Both presets are local to this block and separate from the document's own, so the window has
    // to be bound again once the block ends.
    TControllersArray array;
    TVantorelPreset first(&array), second(&array);
    // The two presets hold opposite values, and within each the mask and the curves differ too. A
    // binding that mixed up presets or units would therefore fail at least one expectation below.
    first.Mask->Enabled->SetBoolean(false);
    second.Mask->Enabled->SetBoolean(true);
    first.CurvesEnabled->SetBoolean(true);
    second.CurvesEnabled->SetBoolean(false);
    // Counted after the presets are filled and before the first binding, so the comparison covers
    // just the two Bind calls.
    const int32_t steps = form->Doc.ActiveUndoList->Count();
    panel.Bind(first);
    EXPECT_FALSE(g.GetButtonState(piMask));
    EXPECT_TRUE(g.GetButtonState(piCurves));
    panel.Bind(second);
    EXPECT_TRUE(g.GetButtonState(piMask));
    EXPECT_FALSE(g.GetButtonState(piCurves));
    EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps) << "binding records nothing";

    // Takes the mask unit out of the second preset for one binding. Binding the first preset
    // beforehand gives the switch a known parameter to keep, and the pointer goes back straight
    // after, since later lines read second.Mask again.
    TMaskAdjustments* mask = std::exchange(second.Mask, nullptr);
    panel.Bind(first);
    panel.Bind(second);
    second.Mask = mask;
    EXPECT_EQ(BoundParameter(TItemSwitch{&g, piMask}), first.Mask->Enabled) << "no unit: the switch keeps its own";
    panel.Bind(second);

    // Holding the update lock keeps this change from being recorded or recomputed, so just the
    // write to the parameter is tested. The lock is a count, so each raise needs its own lowering.
    ++form->Doc.UpdateLockCount;
    g.SetButtonState(piMask, false);
    --form->Doc.UpdateLockCount;
    EXPECT_FALSE(second.Mask->Enabled->GetBoolean());
    // The first preset's mask is still off, so setting the switch to true below is a real change.
    // The second preset's mask was switched off just before and must stay off, which shows that
    // the write reached the bound preset alone.
    panel.Bind(first);
    ++form->Doc.UpdateLockCount;
    g.SetButtonState(piMask, true);
    --form->Doc.UpdateLockCount;
    EXPECT_TRUE(first.Mask->Enabled->GetBoolean());
    EXPECT_FALSE(second.Mask->Enabled->GetBoolean());
  }
  // The panel was last bound to a preset that has been destroyed with the block above, so the
  // controls are bound again before the window closes.
  if (Parts(*form).Editing()) Parts(*form).Editing()->BindPresetControls();
  CloseAndWait(*form);
}

TEST_F(MainFormTest, BindingAfterAnUndoShowsTheRestoredValuesAndRecordsNothing) {
  auto form = StartedForm();
  TKnob* knob = Parts(*form).Navigation()->Transform->TransformWhiteBalanceKnob;
  // Snapshots keep the values of the numbered controls.
  ASSERT_EQ(form->Doc.ControllersArray->Slot(knob->ControllerNumber), knob);
  int changes = 0;
  // Changes while the window holds its update lock neither record nor
  // recompute; only the others count.
  const auto handler = knob->OnChange;
  // The wrapper still calls the window's own handler, so the preset follows the knob as usual. It
  // captures local variables by reference, so the original handler must be back on the knob before
  // this test returns.
  knob->OnChange = [&](TController* sender) {
    if (form->Doc.UpdateLockCount == 0) ++changes;
    handler(sender);
  };
  knob->SetValueS(0.3f);
  EXPECT_NEAR(form->Doc.Preset->Basic->Temperature->Value, 0.3f, 1e-3f);
  form->Doc.AddUndoStep("Temp. 0.3", false);
  // The newest step sits at Count() - 1. Its data is kept in a string of the test's own, to be
  // loaded after a further step has been added.
  const std::string atPoint3 = form->Doc.ActiveUndoList->Data(form->Doc.ActiveUndoList->Count() - 1);
  knob->SetValueS(0.9f);
  form->Doc.AddUndoStep("Temp. 0.9", false);
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  // The two knob moves above may have counted, so the counter starts again and covers the snapshot
  // load alone.
  changes = 0;
  // Loads the 0.3 snapshot while the knob stands at 0.9. Knob and parameter must both return to
  // 0.3, with no step added and no change reported outside the update lock.
  ASSERT_TRUE(Parts(*form).PresetSession()->LoadPresetSnapshot(atPoint3, "undo"));
  EXPECT_NEAR(knob->GetControllerValueS(), 0.3f, 1e-3f);
  EXPECT_NEAR(form->Doc.Preset->Basic->Temperature->Value, 0.3f, 1e-3f);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
  EXPECT_EQ(changes, 0);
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
  const TTransformPage& tc = *Parts(*form).Navigation()->Transform;
  // These comparisons are of pointers: the knob must hold the document preset's own parameter
  // object, not one that merely has an equal value.
  EXPECT_EQ(tc.TransformSaturationKnob->Parameter, form->Doc.Preset->ModelSaturation->Saturation);
  EXPECT_EQ(tc.TransformWhiteBalanceKnob->Parameter, form->Doc.Preset->Basic->Temperature);
  // The raw finishing controls.
  const TTransformPage& pc = tc;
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
           static_cast<TController*>(Parts(*form).RGBCurvesEditor()->CurvesRGBDepthGlyphScrollBar),
           static_cast<TController*>(pc.LogRecoveryGlyphScrollBar),
           static_cast<TController*>(pc.ColorRecoveryGlyphScrollBar),
           static_cast<TController*>(Parts(*form).RGBCurvesEditor()->ColorWheelGain)}) {
    ASSERT_NE(c, nullptr);
    EXPECT_GT(c->ControllerNumber, 0);
    EXPECT_EQ(form->Doc.ControllersArray->Slot(c->ControllerNumber), c);
    // insert() reports false in second when the number is already in the set, so two controls
    // sharing a number fail here, with the number in the message.
    EXPECT_TRUE(numbers.insert(c->ControllerNumber).second) << c->ControllerNumber;
  }

  TKnob* knob = tc.TransformSaturationKnob;
  const float start = form->Doc.Preset->ModelSaturation->Saturation->Value;
  // The count is read before the move and again after SettleThreads. It need only have grown, as
  // the test does not fix how many runs one move causes.
  const uint64_t runs = form->Doc.LutCalculator->Calculations();
  knob->SetValueS(0.8f);
  SettleThreads(*form);
  EXPECT_NEAR(form->Doc.Preset->ModelSaturation->Saturation->Value, 0.8f, 1e-3f);
  EXPECT_GT(form->Doc.LutCalculator->Calculations(), runs) << "moving the knob recomputes the grade";
  // Letting go records one step.
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  ASSERT_TRUE(knob->OnChangeEnd);
  // Setting the value from code does not end a drag, so the test calls the end handler itself. The
  // step count was read after the move, so the one added step comes from this call.
  knob->OnChangeEnd(knob);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  knob->SetValueS(0.2f);
  form->Doc.AddUndoStep("Saturation 0.2", false);
  // The steps now stand for the start value, 0.8 and 0.2. The first undo goes from 0.2 back to
  // 0.8, the second from 0.8 to the start value.
  Parts(*form).UndoHistory()->Undo();
  SettleThreads(*form);
  EXPECT_NEAR(knob->GetControllerValueS(), 0.8f, 1e-3f);
  EXPECT_NEAR(form->Doc.Preset->ModelSaturation->Saturation->Value, 0.8f, 1e-3f);
  Parts(*form).UndoHistory()->Undo();
  SettleThreads(*form);
  EXPECT_NEAR(form->Doc.Preset->ModelSaturation->Saturation->Value, start, 1e-3f);
  form->close();
  RunPendingGuiCalls();
}

// Older preset files and snapshots know these controls by number: the
// started window gives each its number and its slot in the document's array,
// whichever page's table it now belongs to.
TEST_F(MainFormTest, StartedWindowKeepsTheNumbersStoredPresetsKnowTheControlsBy) {
  auto form = StartedForm();
  const TControllersArray& array = *form->Doc.ControllersArray;
  struct TCase {
    const char* Name;
    int32_t Number;
  };
  // Each row pairs a widget's object name with its fixed number. A row changes meaning for stored
  // presets if its number changes, so a new control needs a number of its own.
  const TCase cases[] = {
      {"InputLogComboBox", 25},
      {"Mask1ChannelComboBoxController", 36},
      {"UtilityLUTModeComboBox", 41},
      {"MaskMethodComboBox", 42},
      {"GrandMasterOpacityScrollBar", 46},
      {"MasterGlyphSwitch", 47},
      {"MaskPreviewGlyphSwitch", 48},
      {"MasterLuminanceScrollBar", 49},
      {"MasterHueScrollBar", 50},
      {"MasterSaturationScrollBar", 51},
      {"FilmCurveComboBoxController", 105},
      {"Mask1EnableCurveGlyphSwitch", 288},
      {"MaskInvertGlyphSwitch", 300},
      {"ToolsMask1ColorShape", 304},
      {"ExternalLUTGlyphSwitch", 308},
      {"ExtLutBlendScrollBar", 312},
      {"LutModeComboBox", 316},
      {"MasterSmoothGlyphSwitch", 324},
      {"OutputLogComboBox", 348},
      {"LogMaximumColorShape", 352},
      {"LogRecoveryGlyphScrollBar", 368},
      {"ColorRecoveryGlyphScrollBar", 372},
      {"MaskDestinationComboBox", 384},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The search covers the whole widget tree below the window. Exactly one hit is required, so a
    // missing control and a doubled name both fail instead of the first match being taken.
    const QList<QWidget*> found = form->findChildren<QWidget*>(c.Name);
    ASSERT_EQ(found.size(), 1);
    // The cast goes from the widget to its controller side and gives null for a widget that is not
    // a controller.
    auto* control = dynamic_cast<TController*>(found.front());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->ControllerNumber, c.Number);
    // Checks the way back as well: the control knows its number, and the array's slot of that
    // number leads to this same control.
    EXPECT_EQ(array.Slot(c.Number), control);
  }
  CloseAndWait(*form);
}
