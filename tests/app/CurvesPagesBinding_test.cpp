// The Curves halves and the 2D curves page against the preset of the
// started program: each row names the parameter it binds, the numbered
// controls keep the numbers stored presets know them by, a block's own unit
// binds by those names, and binding is silent but leaves each page drawn
// for what it now shows.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>

#include "app/MainFormTestSupport.h"
#include "app/pages/SignalPathPanel.h"
#include "app/commands/EditorCommands.h"
#include "app/pages/Curves2DPage.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/Page.h"
#include "app/pages/RGBCurvesPage.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphScrollBar.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/QelRadioGroup.h"
#include "lut/EnvelopeDots.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/ControlledParameters.h"
#include "pipeline/Controllers.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"

using namespace vantorel::test;

namespace {

struct TCurvesPageCase {
  const char* Name;
  TPage* (*Page)(TVantorelMainForm&);
  // A unit of the page's kind that no preset holds, as a block of the
  // signal path has its own.
  std::unique_ptr<TLUTProcessingUnit> (*MakeBlockUnit)();
  // The numbers older preset files store the controls' values under.
  std::map<std::string, int32_t> Numbers;
};

const TCurvesPageCase CurvesPages[] = {
    {"model curves",
     [](TVantorelMainForm& f) -> TPage* { return Parts(f).ModelCurvesEditor(); },
     []() -> std::unique_ptr<TLUTProcessingUnit> {
       return std::make_unique<TModelCurvesAdjustments>(nullptr, nullptr);
     },
     {}},
    {"RGB curves",
     [](TVantorelMainForm& f) -> TPage* { return Parts(f).RGBCurvesEditor(); },
     []() -> std::unique_ptr<TLUTProcessingUnit> { return std::make_unique<TRGBCurvesAdjustments>(nullptr, nullptr); },
     {{"CurveMode", 39},
      {"MasterBefore", 43},
      {"RGBDepth", 29},
      {"HueRotation", 59},
      {"RGBGamutExtension", 90},
      {"Offset", 92},
      {"Gamma", 95},
      {"Gain", 98},
      {"Ranges", 101}}},
    {"2D curves",
     [](TVantorelMainForm& f) -> TPage* { return Parts(f).Curves2DEditor(); },
     []() -> std::unique_ptr<TLUTProcessingUnit> { return std::make_unique<T2DCurvesAdjustments>(nullptr, nullptr); },
     {{"Blend", 30}, {"RGEnabled", 82}, {"RBEnabled", 81}, {"GBEnabled", 83}, {"Proportional", 17}}},
};

TControlledParameter* ParameterNamed(TSectionPreset& unit, const char* name) {
  const int32_t i = unit.FindParameterByNameHash(ParameterNameHash(name));
  return i >= 0 ? unit.Items(i) : nullptr;
}

}  // namespace

TEST_F(MainFormTest, CurvesPagesNameTheirParametersAndKeepTheStoredControlNumbers) {
  auto form = StartedForm();
  TVantorelPreset& preset = *form->Doc.Preset;
  for (const TCurvesPageCase& c : CurvesPages) {
    SCOPED_TRACE(c.Name);
    TPage* page = c.Page(*form);
    ASSERT_NE(page, nullptr);
    std::map<std::string, int32_t> numbered;
    for (const TBinding& row : page->Bindings()) {
      SCOPED_TRACE(row.Parameter);
      TControlledParameter* parameter = row.Find(preset);
      ASSERT_NE(parameter, nullptr);
      // A block's unit is found by this name.
      EXPECT_EQ(parameter->Name, row.Parameter);
      if (row.ControllerNumber == 0) continue;
      numbered[row.Parameter] = row.ControllerNumber;
      auto* control = dynamic_cast<TController*>(BoundWidget(row.Control));
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->ControllerNumber, row.ControllerNumber);
      EXPECT_EQ(form->Doc.ControllersArray->Slot(row.ControllerNumber), control);
    }
    EXPECT_EQ(numbered, c.Numbers);
  }
}

TEST_F(MainFormTest, ABlockOfACurvesKindShowsItsOwnUnitUntilThePresetIsBoundAgain) {
  auto form = StartedForm();
  TVantorelPreset& preset = *form->Doc.Preset;
  for (const TCurvesPageCase& c : CurvesPages) {
    SCOPED_TRACE(c.Name);
    TPage* page = c.Page(*form);
    ASSERT_NE(page, nullptr);
    std::unique_ptr<TLUTProcessingUnit> block = c.MakeBlockUnit();
    const int32_t steps = form->Doc.ActiveUndoList->Count();
    Parts(*form).SignalPathPanel()->BindBlockPage(block.get());
    for (const TBinding& row : page->Bindings()) {
      TControlledParameter* own = ParameterNamed(*block, row.Parameter);
      ASSERT_NE(own, nullptr) << row.Parameter;
      EXPECT_EQ(BoundParameter(row.Control), own) << row.Parameter;
    }
    EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps) << "showing a block records nothing";
    if (Parts(*form).Editing()) Parts(*form).Editing()->BindPresetControls();
    for (const TBinding& row : page->Bindings())
      EXPECT_EQ(BoundParameter(row.Control), row.Find(preset)) << row.Parameter;
  }
}

// What the pages do after binding: the RGB curves take the colours of the
// bound mode, the 2D lattices are drawn turned; neither records a step.
TEST_F(MainFormTest, BindingRecoloursTheRGBCurvesAndTurnsThe2DLatticesSilently) {
  auto form = StartedForm();
  TVantorelPreset& preset = *form->Doc.Preset;
  TRGBCurvesPage& rgb = *Parts(*form).RGBCurvesEditor();
  TCurves2DPage& planes = *Parts(*form).Curves2DEditor();
  const int32_t steps = form->Doc.ActiveUndoList->Count();

  // Changed while no control shows them, so only the binding can tell.
  rgb.Unbind();
  planes.Unbind();
  // The CMYK mode draws the channel curves in other colours.
  preset.RGBCurves->CurveMode->SetValue(3);
  preset.RGBCurves->Red->Dots->Reset(4);
  for (TDisplacementGridBox* box : planes.Boxes()) box->SetRotated(false);
  const bool masterSelected = rgb.CurvesMRGBGraphBox->CurrentEnvelope() == 0;
  const std::array<int32_t, 4> cmyk = RGBCurveColors(3, rgb.RGBCurvesHueGlyphScrollBar->Position(), masterSelected);
  ASSERT_NE(rgb.CurvesMRGBGraphBox->GetEnvelope(1)->LineColor, cmyk[1]);

  rgb.Bind(preset);
  planes.Bind(preset);
  EXPECT_EQ(rgb.CurvesMRGBGraphBox->GetEnvelope(1)->Count(), 4);
  for (int32_t i = 1; i < 4; ++i) EXPECT_EQ(rgb.CurvesMRGBGraphBox->GetEnvelope(i)->LineColor, cmyk[size_t(i)]) << i;
  for (TDisplacementGridBox* box : planes.Boxes()) EXPECT_TRUE(box->Rotated());

  // A block's lattices are turned the same way.
  T2DCurvesAdjustments lattices(nullptr, nullptr);
  for (TDisplacementGridBox* box : planes.Boxes()) box->SetRotated(false);
  planes.BindUnit(lattices);
  for (TDisplacementGridBox* box : planes.Boxes()) EXPECT_TRUE(box->Rotated());
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);
  if (Parts(*form).Editing()) Parts(*form).Editing()->BindPresetControls();
}
