#pragma once
// A started main window with its pages, the A/B boxes showing the preset's
// lattices and the Double switch on the unit's parameter (as the control
// bindings do), and the key state under the test's control.

#include <memory>
#include <set>

#include "app/MainFormTestSupport.h"
#include "app/pages/TransformPage.h"
#include "app/commands/MainFormPages.h"
#include "colour/LibColorModels.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphSwitch.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "platform/PlatformKeys.h"

namespace vantorel::test {

class PagesTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    ClearKeyStates();
    SetKeyStateHook([this](int vk) { return keysDown.count(vk) > 0; });
    SelectColorModel(DefaultColorModelId);
    form = std::make_unique<TVantorelMainForm>();
    form->resize(1200, 800);
    form->show();
    Settle();
    ASSERT_NE(Parts(*form).Navigation(), nullptr);
    pages = Parts(*form).Navigation();
    page = pages->Transform;
    TABGridAdjustments* unit = form->Doc.Preset->ABGrid;
    page->DisplacementGridBox1->ConnectGridParameter(unit->Highlights);
    page->DisplacementGridBox2->ConnectGridParameter(unit->Shadows);
    page->DoubleCheckBox->ConnectToParameter(unit->Double, true);
  }
  void TearDown() override {
    if (form) {
      form->close();
      form.reset();
    }
    SetKeyStateHook({});
    ClearKeyStates();
    SelectColorModel(DefaultColorModelId);
    MainFormTest::TearDown();
  }
  // The calculator and renderer have ended their runs.
  void Settle() { SettleThreads(*form); }
  int32_t UndoCount() const { return form->Doc.ActiveUndoList->Count(); }
  std::string LastUndo() const { return form->Doc.ActiveUndoList->Caption(form->Doc.ActiveUndoList->Count() - 1); }

  std::set<int> keysDown;
  std::unique_ptr<TVantorelMainForm> form;
  TMainFormPages* pages = nullptr;
  TTransformPage* page = nullptr;
};

}  // namespace vantorel::test
