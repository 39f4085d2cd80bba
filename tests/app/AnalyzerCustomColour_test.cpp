// The analyzer's "Add custom color to swatches..." in the started program:
// the colour dialog (answered by the test) adds a local swatch that shows
// the colour through the current grade; cancelling adds nothing.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <cstdint>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/view/AnalyzerView.h"
#include "controls/AnalyzerForm.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/QelColorPlate.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_Basic.h"

using namespace vantorel::test;

namespace {

QAction* PopupItem(TVantorelAnalyzerForm& window, const std::string& caption) {
  for (QAction* a : window.PopupMenu()->actions())
    if (PlainCaption(a->text()) == caption) return a;
  return nullptr;
}

class AnalyzerCustomColour : public MainFormTest {
protected:
  void TearDown() override {
    SetColorDialogRoutine(FPrevious);
    MainFormTest::TearDown();
  }
  // The colour dialog: records the colour it opens with and answers Answer
  // when Confirm.
  void AnswerColourDialog() {
    FPrevious = SetColorDialogRoutine([this](QWidget*, uint32_t& colour) {
      offered.push_back(colour);
      if (!confirm) return false;
      colour = answer;
      return true;
    });
  }
  std::vector<uint32_t> offered;
  uint32_t answer = 0x3366CC;  // 0x00BBGGRR
  bool confirm = true;

private:
  TColorDialogRoutine FPrevious;
};

}  // namespace

TEST_F(AnalyzerCustomColour, TheDialogsColourBecomesALocalSwatchThroughTheGrade) {
  auto form = StartedForm();
  // A warmer grade: the LUT moves the swatch's colour.
  {
    const TVantorelDocument::TCalculatorPause pause = form->Doc.PauseCalculator();
    form->Doc.Preset->Basic->Temperature->SetValue(0.8f);
    form->Doc.InvalidateLutStages(0);
  }
  form->Doc.UpdateImage(true, false);
  SettleThreads(*form);
  // View > "Analyzer window" (F7).
  QAction* analyzer = ItemWithKey(*form, QKeySequence(Qt::Key_F7));
  ASSERT_NE(analyzer, nullptr);
  analyzer->trigger();
  ASSERT_NE(Parts(*form).AnalyzerForm(), nullptr);
  QAction* add = PopupItem(*Parts(*form).AnalyzerForm(), "Add custom color to swatches...");
  ASSERT_NE(add, nullptr);
  AnswerColourDialog();

  add->trigger();
  SettleThreads(*form);
  std::vector<TAnalyzerSwatch*> swatches = Parts(*form).AnalyzerForm()->Swatches().Swatches();
  ASSERT_EQ(swatches.size(), 1u);
  EXPECT_EQ(swatches[0]->Status(), "L");
  EXPECT_EQ(swatches[0]->Color1(), answer);
  const auto lut = form->Doc.CurrentLut();
  ASSERT_TRUE(lut);
  EXPECT_EQ(swatches[0]->Color2(), lut->ProcessColor(answer));
  EXPECT_NE(swatches[0]->Color2(), answer) << "the grade does not show on the swatch";
  EXPECT_TRUE(Parts(*form).AnalyzerForm()->isVisible());
  EXPECT_TRUE(swatches[0]->isVisibleTo(Parts(*form).AnalyzerForm()));

  // Cancelled: nothing more; the dialog opens at the colour chosen last.
  confirm = false;
  add->trigger();
  EXPECT_EQ(Parts(*form).AnalyzerForm()->Swatches().Swatches().size(), 1u);
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[1], answer);
  CloseAndWait(*form);
}
