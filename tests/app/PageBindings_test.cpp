#include "app/pages/Page.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphScrollBar.h"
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

struct TRecordedUndo : TPageUndo {
  std::vector<std::string> Steps;
  void AddUndoStep(const std::string& caption, bool) override { Steps.push_back(caption); }
};

}  // namespace

TEST_F(MainFormTest, ATableBindsUnbindsAndNumbersItsControlsAndLetsAGridGoWithItsUnit) {
  auto form = StartedForm();
  TRecordedUndo undo;
  TPageContext context{form->Doc, undo, *form->Commands, form->ToolState};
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
  const std::vector<TPage*> pages = form->BindingPages();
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
  form->BindPresetControls();
  for (TPage* page : pages)
    for (const TBinding& row : page->Bindings())
      EXPECT_EQ(BoundParameter(row.Control), row.Find(preset)) << row.Parameter;
  // The pages that have their own binding table so far.
  const std::set<std::string> expected{"ExternalLutQelPanel", "GrandMasterPanel", "LogPanel", "MaskPage", "ToolsPanel"};
  EXPECT_EQ(names, expected);
}
