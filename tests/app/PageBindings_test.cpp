#include "app/pages/Page.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <map>
#include <set>
#include <typeinfo>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/PageContextStandIn.h"
#include "app/commands/EditorCommands.h"
#include "controls/DisplacementGridBox.h"
#include "app/pages/EditorPattern.h"
#include "controls/GlyphScrollBar.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelColorPlate.h"
#include "controls/QelComboBox.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/ControlledParameters.h"
#include "pipeline/Controllers.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_Volume.h"

using namespace vantorel::test;

namespace {

// A page of two rows over the volume unit, enough to drive the table
// routines without the window.
class TVolumeProbePage : public TPage {
public:
  TVolumeProbePage(const TPageContext& context, QWidget* parent) : TPage(context, parent) {
    Grid = new TDisplacementGridBox(this);
    Lighten = new TGlyphScrollBar(this);
    Table = {
        {Grid, "VolumeGrid", 2, &UnitParameter<&TVantorelPreset::Volume, &TVolumeAdjustments::VolumeGrid>, 0, true},
        {Lighten, "Lighten", 2, &UnitParameter<&TVantorelPreset::Volume, &TVolumeAdjustments::Lighten>, 18},
    };
  }
  const TBindingTable& Bindings() const override { return Table; }
  TDisplacementGridBox* Grid = nullptr;
  TGlyphScrollBar* Lighten = nullptr;
  TBindingTable Table;
};

// A change at Control as the user makes it: another item picked from a
// selector, a click on a switch, one step of any other value control, a
// click on a colour plate. Each
// goes through the control's own change path, so the page's handler runs.
void ChangeAsAUser(TController& control) {
  if (auto* selector = dynamic_cast<TQelComboBoxController*>(&control)) {
    const int32_t count = std::max(selector->ItemsCount(), 2);
    // The choice from the selector's menu.
    selector->MenuClick((selector->SelectorPosition() + 1) % count);
  } else if (auto* glyphSwitch = dynamic_cast<TGlyphSwitch*>(&control)) {
    glyphSwitch->Click();
  } else if (auto* plate = dynamic_cast<TQelColorPlate*>(&control)) {
    // A colour plate takes its colour from the dialog a click (or, on a
    // plate without a click of its own, a double click) opens.
    const uint32_t was = plate->GetColor();
    QTest::mouseClick(plate, Qt::LeftButton);
    if (plate->GetColor() == was) QTest::mouseDClick(plate, Qt::LeftButton);
  } else {
    // A slider takes a step of its position; a knob, one key step as a
    // user takes it (the other way at the range's end).
    const int32_t before = control.GetControllerValue();
    control.SetControllerValue(before + 1);
    if (control.GetControllerValue() == before) control.SetControllerValue(before - 1);
    if (control.GetControllerValue() != before) return;
    auto* widget = dynamic_cast<QWidget*>(&control);
    const float was = control.GetControllerValueS();
    if (widget) QTest::keyClick(widget, Qt::Key_Up);
    if (widget && control.GetControllerValueS() == was) QTest::keyClick(widget, Qt::Key_Down);
  }
}

}  // namespace

TEST_F(MainFormTest, ATableBindsUnbindsAndNumbersItsControlsAndLetsAGridGoWithItsUnit) {
  auto form = StartedForm();
  TPageContext context{form->Doc, *Parts(*form).CommandTable(), Parts(*form).ToolState()};
  TVolumeProbePage page(context, nullptr);
  TVantorelPreset& preset = *form->Doc.Preset;
  ASSERT_NE(preset.Volume, nullptr);

  page.Bind(preset);
  EXPECT_EQ(BoundParameter(page.Table[0].Control), preset.Volume->VolumeGrid);
  EXPECT_EQ(BoundParameter(page.Table[1].Control), preset.Volume->Lighten);
  EXPECT_EQ(BoundWidget(page.Table[1].Control), page.Lighten);

  TControllersArray array;
  RegisterTable(page.Bindings(), array);
  EXPECT_EQ(page.Lighten->ControllerNumber, 18);
  EXPECT_EQ(page.Lighten->ControllersArray, &array);
  // The grid box is not a numbered control.
  EXPECT_EQ(page.Grid->ControllersArray, nullptr);

  page.Unbind();
  EXPECT_EQ(BoundParameter(page.Table[0].Control), nullptr);
  EXPECT_EQ(BoundParameter(page.Table[1].Control), nullptr);

  // Without the unit, the slider keeps what it had and the grid lets go.
  page.Bind(preset);
  TVolumeAdjustments* volume = preset.Volume;
  preset.Volume = nullptr;
  page.Bind(preset);
  preset.Volume = volume;
  EXPECT_EQ(BoundParameter(page.Table[0].Control), nullptr);
  EXPECT_EQ(BoundParameter(page.Table[1].Control), volume->Lighten);
  page.Unbind();
  page.Lighten->SetControllersArray(nullptr);
}

// Every page of the started window: each row's control exists, holds the
// preset's parameter once bound, lets go when its page unbinds and takes it
// again when the window binds the preset; no parameter is bound twice.
TEST_F(MainFormTest, EveryPageBindsAndUnbindsEachOfItsRowsAgainstThePreset) {
  auto form = StartedForm();
  TVantorelPreset& preset = *form->Doc.Preset;
  const std::vector<TPage*> pages = Parts(*form).Editing()->BindingPages();
  std::set<std::string> names;
  std::map<TControlledParameter*, std::string> boundBy;
  for (TPage* page : pages) {
    const std::string name = page->objectName().toStdString();
    names.insert(name);
    ASSERT_FALSE(page->Bindings().empty()) << name;
    for (const TBinding& row : page->Bindings()) {
      SCOPED_TRACE(name + " " + row.Parameter);
      ASSERT_NE(BoundWidget(row.Control), nullptr);
      ASSERT_NE(row.Find, nullptr);
      TControlledParameter* parameter = row.Find(preset);
      ASSERT_NE(parameter, nullptr);
      EXPECT_EQ(BoundParameter(row.Control), parameter);
      EXPECT_TRUE(row.Stage >= 0 && (row.Stage <= 6 || row.Stage == 999)) << row.Stage;
      const auto [it, fresh] = boundBy.emplace(parameter, name + " " + row.Parameter);
      EXPECT_TRUE(fresh) << "also bound by " << it->second;
    }
    page->Unbind();
    for (const TBinding& row : page->Bindings())
      EXPECT_EQ(BoundParameter(row.Control), nullptr) << name << " " << row.Parameter;
  }
  if (Parts(*form).Editing()) Parts(*form).Editing()->BindPresetControls();
  for (TPage* page : pages)
    for (const TBinding& row : page->Bindings())
      EXPECT_EQ(BoundParameter(row.Control), row.Find(preset)) << row.Parameter;
  // The pages that have their own binding table so far.
  const std::set<std::string> expected{"ABGridTabSheet", "ChannelsPage",         "VolumePage", "ModelCurvesPage",
                                       "RGBCurvesPage",  "Curves2DTabSheetPage", "CLGridPage", "ToolsPanel",
                                       "MaskPage",       "GrandMasterPanel",     "LogPanel",   "ExternalLutQelPanel"};
  EXPECT_EQ(names, expected);
}

// Closing the window: every page lets go of the preset, so a control moved
// while the window goes (a late event, a key still queued) writes nothing of
// the document it is about to save and free.
TEST_F(MainFormTest, ClosingTheWindowLetsEveryPageGoOfThePreset) {
  auto form = StartedForm();
  TVantorelPreset& preset = *form->Doc.Preset;
  const std::vector<TPage*> pages = Parts(*form).Editing()->BindingPages();
  TController* slider = nullptr;
  TControlledParameterSingle* value = nullptr;
  for (TPage* page : pages)
    for (const TBinding& row : page->Bindings()) {
      TController* const* control = std::get_if<TController*>(&row.Control);
      auto* single = dynamic_cast<TControlledParameterSingle*>(row.Find(preset));
      if (!slider && control && *control && single && !dynamic_cast<TGlyphSwitch*>(*control) &&
          !dynamic_cast<TQelColorPlate*>(*control) && !dynamic_cast<TQelComboBoxController*>(*control)) {
        slider = *control;
        value = single;
      }
    }
  ASSERT_NE(slider, nullptr);
  ASSERT_EQ(slider->Parameter, value);

  CloseAndWait(*form);
  for (TPage* page : pages)
    for (const TBinding& row : page->Bindings())
      EXPECT_EQ(BoundParameter(row.Control), nullptr) << page->objectName().toStdString() << " " << row.Parameter;
  const float before = value->Value;
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  ChangeAsAUser(*slider);
  EXPECT_EQ(value->Value, before);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
}

// What a row says its control makes stale is what a change at the control
// makes stale: the stage LUTs from the row's stage on go, those before it
// stay (a row that says less than its handler does would let the view show a
// stale stage; one that says more recomputes for nothing).
TEST_F(MainFormTest, AChangeAtEachValueControlMakesItsRowsStagesStaleAndNoEarlierOne) {
  auto form = StartedForm();
  TVantorelDocument& doc = form->Doc;
  ASSERT_NE(doc.PresetCalculator, nullptr);
  // A colour plate's click asks for a colour: the user picks another one.
  const TColorDialogRoutine previous = SetColorDialogRoutine([](QWidget*, uint32_t& color) {
    color ^= 0x203040u;
    return true;
  });
  for (TPage* page : Parts(*form).Editing()->BindingPages()) {
    for (const TBinding& row : page->Bindings()) {
      TController* const* control = std::get_if<TController*>(&row.Control);
      if (!control || !*control || row.Stage == StageNone) continue;
      SCOPED_TRACE(page->objectName().toStdString() + " " + row.Parameter);
      // The first edit of a page that is off turns it on, and that alone
      // makes every stage stale: measure a change of a page already on.
      ChangeAsAUser(**control);
      SettleThreads(*form);
      doc.PresetCalculator->MaskSourceLut.Computed = 1;
      for (T3DLut& lut : doc.PresetCalculator->StepLuts) lut.Computed = 1;
      const auto marked = [&] {
        std::string stale;
        for (int32_t stage = 0; stage <= 6; ++stage) stale += doc.StageStale(stage) ? '1' : '0';
        return stale;
      };
      std::string expected;
      for (int32_t stage = 0; stage <= 6; ++stage) expected += stage >= row.Stage ? '1' : '0';
      {
        const TVantorelDocument::TCalculatorPause pause = doc.PauseCalculator();
        ChangeAsAUser(**control);
      }
      const std::string paused = marked();
      if (paused != expected) {
        // The handler recomputed at once on this thread (and a follow-up
        // edit, such as lattices rebuilt for a new colour model, marked
        // its own stage); under the update lock it only marks.
        doc.PresetCalculator->MaskSourceLut.Computed = 1;
        for (T3DLut& lut : doc.PresetCalculator->StepLuts) lut.Computed = 1;
        ++doc.UpdateLockCount;
        ChangeAsAUser(**control);
        --doc.UpdateLockCount;
        EXPECT_EQ(marked(), expected) << "stages 0..6 marked stale (1); paused, the change marked " << paused;
      }
    }
  }
  SetColorDialogRoutine(previous);
  SettleThreads(*form);
}

// Binding is silent and complete: bound to a second preset, every row holds
// the second preset's parameter, nothing recomputes into an undo step, and a
// user's change at a value control writes the second preset, never the
// first one the control held before.
TEST_F(MainFormTest, EveryPageFollowsANewPresetSilentlyAndWritesOnlyIt) {
  auto form = StartedForm();
  TVantorelPreset& first = *form->Doc.Preset;
  TControllersArray array;
  TVantorelPreset second(&array);
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  for (TPage* page : Parts(*form).Editing()->BindingPages()) page->Bind(second);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
  for (TPage* page : Parts(*form).Editing()->BindingPages()) {
    for (const TBinding& row : page->Bindings()) {
      SCOPED_TRACE(page->objectName().toStdString() + " " + row.Parameter);
      TControlledParameter* mine = row.Find(second);
      EXPECT_EQ(BoundParameter(row.Control), mine);
      TController* const* control = std::get_if<TController*>(&row.Control);
      auto* value = control && *control ? dynamic_cast<TControlledParameterSingle*>(mine) : nullptr;
      if (!value) continue;
      auto* theirs = dynamic_cast<TControlledParameterSingle*>(row.Find(first));
      ASSERT_NE(theirs, nullptr);
      const float before = theirs->Value;
      const float was = value->Value;
      ChangeAsAUser(**control);
      EXPECT_NE(value->Value, was) << "the change reached the bound preset";
      EXPECT_EQ(theirs->Value, before) << "the earlier preset was written";
    }
  }
  for (TPage* page : Parts(*form).Editing()->BindingPages()) page->Unbind();
  if (Parts(*form).Editing()) Parts(*form).Editing()->BindPresetControls();
  SettleThreads(*form);
}

// A block of the effect chain shows on its page through the same table:
// bound to another unit of its kind, each row of that unit takes that
// unit's parameter of the same name, the very one the table finds in a
// preset holding that unit.
TEST_F(MainFormTest, EveryPageShowsABlockOfItsUnitsKindThroughItsOwnRows) {
  auto form = StartedForm();
  TVantorelPreset& preset = *form->Doc.Preset;
  TControllersArray array;
  TVantorelPreset other(&array);
  for (TPage* page : Parts(*form).Editing()->BindingPages()) {
    for (const TBinding& row : page->Bindings()) {
      TControlledParameter* own = row.Find(preset);
      TControlledParameter* block = row.Find(other);
      ASSERT_NE(block, nullptr) << row.Parameter;
      if (!own || !block->Owner || typeid(*block->Owner) != typeid(*own->Owner)) continue;
      SCOPED_TRACE(page->objectName().toStdString() + " " + row.Parameter);
      BindTableToUnit(page->Bindings(), &preset, block->Owner);
      EXPECT_EQ(BoundParameter(row.Control), block);
      page->Bind(preset);
      EXPECT_EQ(BoundParameter(row.Control), own);
    }
  }
  if (Parts(*form).Editing()) Parts(*form).Editing()->BindPresetControls();
  SettleThreads(*form);
}
