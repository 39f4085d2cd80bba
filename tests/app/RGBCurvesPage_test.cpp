#include "app/pages/RGBCurvesPage.h"
#include "app/commands/EditorCommands.h"
#include "app/commands/MainFormPages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/PageContextStandIn.h"
#include "app/document/ProgramFlags.h"
#include "base/ImageHolder.h"
#include "base/Images.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelComboBox.h"
#include "controls/QelRadioGroup.h"
#include "lut/EnvelopeDots.h"
#include "matching/CurveExtraction.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/VantorelPreset.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformKeys.h"
#include "support/QtApplicationForTests.h"

using namespace vantorel::test;

namespace {

void SetCurve(TEnvelopeDots& c, std::initializer_list<std::pair<int32_t, int32_t>> points) {
  const TEnvelopeDots::TEditScope edit(c);
  c.SetCount(static_cast<int32_t>(points.size()));
  int32_t i = 0;
  for (const auto& [x, y] : points) c.SetPoint(i++, x, y);
  c.Recalc();
}

// The largest difference from Expected over 1,024 samples, in Y units.
template <class Fn>
double MaxError(const TEnvelopeDots& curve, Fn expected) {
  double worst = 0;
  for (int32_t i = 0; i < 1024; ++i) {
    const int32_t x = static_cast<int32_t>(std::lround(i * 16384.0 / 1023));
    worst = std::max(worst, std::abs(double(curve.GetValue(x)) - expected(x)));
  }
  return worst;
}

int32_t XOf(int32_t y) { return static_cast<int32_t>(std::lround(y / 32767.0 * 16384.0)); }

TEST(RGBCurvesRules, TheMasterFoldsBeforeOrAfterTheChannelCurve) {
  TEnvelopeDots master, channel, before, after;
  SetCurve(master, {{0, 0}, {8192, 21000}, {16384, 32767}});
  SetCurve(channel, {{0, 0}, {8192, 12000}, {16384, 32767}});
  before.CopyFrom(&channel);
  after.CopyFrom(&channel);
  FoldMasterIntoChannel(master, before, true);
  FoldMasterIntoChannel(master, after, false);
  const double step = 32767.0 / 255;
  EXPECT_LT(MaxError(before, [&](int32_t x) { return channel.GetValue(XOf(master.GetValue(x))); }), step);
  EXPECT_LT(MaxError(after, [&](int32_t x) { return master.GetValue(XOf(channel.GetValue(x))); }), step);
  // The two orders differ for these curves: the test tells them apart.
  EXPECT_GT(MaxError(before, [&](int32_t x) { return after.GetValue(x); }), step);
}

TEST(RGBCurvesRules, NamesColoursAndStepsFollowTheMode) {
  TEnvelopeDots identity;
  identity.Reset(2);
  EXPECT_TRUE(IsIdentityCurve(identity));
  EXPECT_EQ(RGBCurvesItemsForMode(0)[1], "[x14]Red ");
  EXPECT_EQ(RGBCurvesItemsForMode(4)[0], "[x13]Black ");
  EXPECT_EQ(RGBCurvesItemsForMode(8)[1], "[x14]Rings ");
  EXPECT_EQ(RGBCurvesItemsForMode(7)[2], "");
  EXPECT_EQ(RGBCurveNamesForMode(3)[2], "Magenta");
  EXPECT_EQ(RGBCurveNamesForMode(5)[0], "Master");
  EXPECT_EQ(RGBCurveColors(0, 0, false), (std::array<int32_t, 4>{0x808080, 0x0000FF, 0x00FF00, 0xFF0000}));
  EXPECT_EQ(RGBCurveColors(0, 0, true), (std::array<int32_t, 4>{0xB0B0B0, 0x00003F, 0x003F00, 0x3F0000}));
  EXPECT_EQ(RGBCurveColors(3, 0, false)[1], 0xFFFF00);
  EXPECT_NE(RGBCurveColors(0, 120, false)[1], 0x0000FF);
  EXPECT_EQ(CurveChangeStepName("Red", 2), "Red curve point 3 change");
  EXPECT_EQ(CurveChangeStepName("Cyan", -1), "Cyan curve change");
  EXPECT_EQ(CurveChangeStepName("Master", -1, 1), "Master curve point 2 removed");
  EXPECT_EQ(ByteToCurveX(200), 12850);
  EXPECT_EQ(ByteToCurveX(255), 16384);
}

class RGBCurvesPageTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication<QApplication>();
    ClearKeyStates();
    AppReady = true;
    Context = std::make_unique<TPageContextStandIn>();
    Context->Doc.CreateControllersArray();
    Context->Doc.CreatePreset();
    U = Context->Doc.Preset->RGBCurves;
    Page = std::make_unique<TRGBCurvesPage>(Context->Context());
    Page->BindUnit(*U);
    QObject::connect(Page.get(), &TRGBCurvesPage::CurvesPageSwitchSet, [this](bool on) { PageSwitch = on; });
    QObject::connect(Page.get(), &TRGBCurvesPage::ResetModelCurvesRequested, [this] { ++ModelResets; });
  }
  void TearDown() override {
    Page.reset();
    Context.reset();
    ClearKeyStates();
    AppReady = false;
  }
  TEnvelopeDots& Curve(TControlledParameterCurve* p) { return *p->Dots; }
  void ClickSwitch(int item) {
    // What a mouse click on the inner switch does.
    Page->CurvesMRGBRadioGroup->GetSwitchControl(item)->Click();
  }

  std::vector<std::string>& Steps() { return Context->Undo.Steps; }

  std::unique_ptr<TPageContextStandIn> Context;
  TRGBCurvesAdjustments* U = nullptr;
  std::unique_ptr<TRGBCurvesPage> Page;
  // What the page asked of the window.
  bool PageSwitch = false;
  int ModelResets = 0;
};

TEST_F(RGBCurvesPageTest, CtrlClickOnTheMasterSwitchResetsItAndLeavesItOff) {
  SetCurve(Curve(U->Master), {{0, 0}, {8000, 20000}, {16384, 32767}});
  U->MasterEnabled->SetBoolean(true);
  ASSERT_TRUE(Page->CurvesMRGBRadioGroup->GetButtonState(0)) << "the switch is bound";
  SetKeyDown(VK_CONTROL, true);
  ClickSwitch(0);
  EXPECT_TRUE(IsIdentityCurve(Curve(U->Master)));
  EXPECT_FALSE(U->MasterEnabled->GetBoolean());
  EXPECT_FALSE(Page->CurvesMRGBRadioGroup->GetButtonState(0));
  ASSERT_EQ(Steps(), std::vector<std::string>{"Reset Master curve"});
  // A plain click only toggles.
  SetKeyDown(VK_CONTROL, false);
  SetCurve(Curve(U->Master), {{0, 0}, {8000, 20000}, {16384, 32767}});
  ClickSwitch(0);
  EXPECT_TRUE(U->MasterEnabled->GetBoolean());
  EXPECT_EQ(Curve(U->Master).Count(), 3);
  EXPECT_EQ(Steps().back(), "Switch Master curve On");
  EXPECT_TRUE(PageSwitch);
}

TEST_F(RGBCurvesPageTest, MasterToRGBFoldsAThreePointIdentityMasterToo) {
  SetCurve(Curve(U->Master), {{0, 0}, {8192, 16383}, {16384, 32767}});
  SetCurve(Curve(U->Green), {{0, 0}, {8192, 12000}, {16384, 32767}});
  TEnvelopeDots green;
  green.CopyFrom(&Curve(U->Green));
  Page->CurvesMasterToRGBGlyphSwitchClick();
  EXPECT_TRUE(IsIdentityCurve(Curve(U->Master)));
  EXPECT_LT(MaxError(Curve(U->Green), [&](int32_t x) { return green.GetValue(x); }), 32767.0 / 255);
  EXPECT_EQ(Steps(), std::vector<std::string>{"Extract Master curve from RGB curves"});
  // With the master at identity it is extracted from the channel curves.
  Page->CurvesMasterToRGBGlyphSwitchClick();
  EXPECT_TRUE(U->MasterEnabled->GetBoolean());
  EXPECT_EQ(Steps().size(), 2u);
}

TEST_F(RGBCurvesPageTest, AutoWhiteMovesTheLastPointToTheBrightestBlock) {
  TImage32Holder image(64, 64);
  TImage32::Fill(image.I, 0xFF323232u);
  for (int32_t y = 16; y < 48; ++y)
    for (int32_t x = 16; x < 48; ++x) image.I.Data[y * 64 + x] = 0xFFC8C8C8u;
  // A lone bright pixel that the filter removes.
  image.I.Data[2 * 64 + 2] = 0xFFFFFFFFu;
  Page->AutoBlackWhite(image.I, true);
  for (TControlledParameterCurve* c : {U->Red, U->Green, U->Blue}) {
    ASSERT_EQ(Curve(c).Count(), 2);
    EXPECT_EQ(Curve(c).Point(1).X, 12850);
    EXPECT_EQ(Curve(c).Point(0).X, 0);
  }
  EXPECT_TRUE(U->RGBEnabled->GetBoolean());
  EXPECT_EQ(Steps(), std::vector<std::string>{"Curves Auto White"});
  Page->AutoBlackWhite(image.I, false);
  EXPECT_EQ(Curve(U->Red).Point(0).X, ByteToCurveX(0x32));
  // No image view: nothing.
  Page->CurvesAutoBlackButtonClick(true);
  EXPECT_EQ(Steps().size(), 2u);
}

TEST_F(RGBCurvesPageTest, DegradeBuildsCurvesThatTakeACastOff) {
  // A grey ramp whose red was halved: the curves that undo it lift red.
  TImage32Holder image(256, 8);
  for (int32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 256; ++x)
      image.I.Data[y * 256 + static_cast<int32_t>(x)] = 0xFF000000u | ((x / 2) << 16) | (x << 8) | x;
  U->CurveMode->SetValue(7);
  Page->DegradeCurves(image.I);
  ASSERT_EQ(Steps(), std::vector<std::string>{"Calculate Degrade curve"});
  EXPECT_EQ(U->CurveMode->Value, 0) << "wheel modes give way to curves";
  EXPECT_TRUE(U->RGBEnabled->GetBoolean());
  EXPECT_EQ(Page->CurvesMRGBRadioGroup->ItemIndex(), 1);
  const int32_t quarter = 4096;
  EXPECT_GT(Curve(U->Red).GetValue(quarter), Curve(U->Green).GetValue(quarter) + 4000);
  EXPECT_NEAR(Curve(U->Green).GetValue(quarter), 8192, 1500);
  // Nothing to extract from: no step.
  Page->CurvesRGBInvertGlyphSwitchClick();
  Page->DegradeCurves(TImage32{});
  EXPECT_EQ(Steps().size(), 1u);
}

TEST_F(RGBCurvesPageTest, ResetAllFromTheMenuKeepsTheModelCurvesAndThePageSwitchResetsThem) {
  SetCurve(Curve(U->Red), {{0, 0}, {8192, 12000}, {16384, 32767}});
  Page->CurvesRGBResetGlyphSwitchClick(false);
  EXPECT_EQ(ModelResets, 0);
  EXPECT_TRUE(IsIdentityCurve(Curve(U->Red)));
  EXPECT_EQ(Steps(), std::vector<std::string>{"Curves Reset"});
  Page->CurvesRGBResetGlyphSwitchClick(true);
  EXPECT_EQ(ModelResets, 1);
  EXPECT_EQ(Steps(), (std::vector<std::string>{"Curves Reset", "Curves Reset"}));
  // Inside another command's lock the outer command records.
  ++Context->Doc.UpdateLockCount;
  Page->CurvesRGBResetGlyphSwitchClick(false);
  --Context->Doc.UpdateLockCount;
  EXPECT_EQ(Steps().size(), 2u);
  EXPECT_EQ(Context->Doc.UpdateLockCount, 0);
}

TEST_F(RGBCurvesPageTest, AnEditInTheBoxNamesTheCurveAndItsPoint) {
  Page->CurvesMRGBRadioGroup->SetItemIndex(1);
  EXPECT_EQ(Page->CurvesMRGBGraphBox->CurrentEnvelope(), 1);
  SetCurve(Curve(U->Red), {{0, 0}, {4000, 5000}, {9000, 16000}, {16384, 32767}});
  Curve(U->Red).SelectedIndex = 2;
  Page->CurvesGraphBoxChangeEnd();
  EXPECT_EQ(Steps().back(), "Red curve point 3 change");
  EXPECT_TRUE(U->RGBEnabled->GetBoolean()) << "editing a channel curve switches the RGB curves on";
  U->CurveMode->SetValue(3);
  Curve(U->Red).SelectedIndex = -1;
  Page->CurvesGraphBoxChangeEnd();
  EXPECT_EQ(Steps().back(), "Cyan curve change");
}

TEST_F(RGBCurvesPageTest, LeavingAWheelModeForNormalTurnsTheWheelsIntoCurves) {
  Page->CurvesMasterModeGlyphSwitch->SetSelectorPosition(7);
  U->Gain->Point.X = 400;
  Page->CurvesMasterModeGlyphSwitch->SetSelectorPosition(0);
  Page->CurvesMasterModeGlyphSwitchClick();
  EXPECT_EQ(Curve(U->Red).Count(), 6);
  EXPECT_EQ(Steps(), std::vector<std::string>{"Switch curves mode"});
  // S/M/H to Color keeps the curves as they were.
  SetCurve(Curve(U->Red), {{0, 0}, {8192, 12000}, {16384, 32767}});
  Page->CurvesMasterModeGlyphSwitch->SetSelectorPosition(8);
  Page->CurvesMasterModeGlyphSwitch->SetSelectorPosition(2);
  Page->CurvesMasterModeGlyphSwitchClick();
  EXPECT_EQ(Curve(U->Red).Count(), 3);
  // Zero wheels leave the curves alone too.
  U->Gain->Point.X = 0;
  Page->CurvesMasterModeGlyphSwitch->SetSelectorPosition(7);
  Page->CurvesMasterModeGlyphSwitch->SetSelectorPosition(1);
  Page->CurvesMasterModeGlyphSwitchClick();
  EXPECT_EQ(Curve(U->Red).Count(), 3);
}

TEST_F(RGBCurvesPageTest, WheelModesHaveTwoItemsAndColoursFollowTheSelection) {
  Page->CurvesMRGBRadioGroup->SetItemIndex(3);
  U->CurveMode->SetValue(8);
  Page->UpdateRGBCurvesNamesAndColors();
  EXPECT_EQ(Page->CurvesMRGBRadioGroup->Items()[1], "[x14]Rings ");
  EXPECT_EQ(Page->CurvesMRGBRadioGroup->ItemIndex(), 1);
  // The new inner switches are bound again.
  U->RGBEnabled->SetBoolean(true);
  EXPECT_TRUE(Page->CurvesMRGBRadioGroup->GetButtonState(1));
  U->CurveMode->SetValue(0);
  Page->UpdateRGBCurvesNamesAndColors();
  Page->CurvesMRGBRadioGroup->SetItemIndex(0);
  EXPECT_EQ(Page->CurvesMRGBGraphBox->GetEnvelope(1)->LineColor, 0x00003F);
  Page->CurvesMRGBRadioGroup->SetItemIndex(2);
  EXPECT_EQ(Page->CurvesMRGBGraphBox->GetEnvelope(1)->LineColor, 0x0000FF);
  EXPECT_EQ(Page->CurvesMRGBGraphBox->GetEnvelope(0)->LineColor, 0x808080);
}

}  // namespace

namespace {

TEST_F(MainFormTest, RandomizeCurrentTabOnTheCurvesPageRandomizesTheRGBCurvesOnly) {
  auto form = StartedForm();
  TQelRadioGroup* pages = Parts(*form).Navigation()->PagesRadioGroup;
  ASSERT_NE(pages, nullptr);
  TEnvelopeDots& red = *form->Doc.Preset->RGBCurves->Red->Dots;
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  pages->SetItemIndex(piCLGrid);
  Parts(*form).Editing()->MenuRandomizeCurrentPageClick();
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps) << "the C/L page has nothing to randomize";
  pages->SetItemIndex(piCurves);
  Parts(*form).Editing()->MenuRandomizeCurrentPageClick();
  EXPECT_EQ(red.Count(), 3);
  EXPECT_FALSE(IsIdentityCurve(red));
  ASSERT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  EXPECT_EQ(form->Doc.ActiveUndoList->Caption(steps), "Randomize curves");
  EXPECT_TRUE(form->Doc.Preset->CurvesEnabled->GetBoolean()) << "the page switch is on";
  EXPECT_TRUE(pages->GetButtonState(piCurves));
  EXPECT_TRUE(form->Doc.Preset->RGBCurves->RGBEnabled->GetBoolean());
  form->close();
  RunPendingGuiCalls();
}

}  // namespace

namespace {

// The Curves page's tab through undo and redo, as a user meets it from the
// Edit menu: a drag of the master curve undone leaves the Master tab; a step
// that moved the tab to Red by itself ("Randomize current tab", Ctrl+R)
// takes the move back when undone and makes it again when redone; a curve
// the user chose afterwards stays chosen.
TEST_F(MainFormTest, UndoKeepsTheCurvesTabTheUserHad) {
  auto form = StartedForm();
  TMainFormPages* pages = Parts(*form).Navigation();
  pages->SelectPage(piCurves);
  pages->PagesRadioGroupChange(nullptr);
  SettleThreads(*form);
  QApplication::processEvents();
  TRGBCurvesPage* page = Parts(*form).RGBCurvesEditor();
  ASSERT_NE(page, nullptr);
  TQelRadioGroup* tabs = page->CurvesMRGBRadioGroup;
  TEnvelopeGraphBox* box = page->CurvesMRGBGraphBox;
  ASSERT_TRUE(box->isVisible());
  ASSERT_EQ(tabs->ItemIndex(), 0) << "the page starts on the Master curve";
  QAction* undo = MenuItem(*form, "Edit", "Undo");
  QAction* redo = MenuItem(*form, "Edit", "Redo");
  QAction* randomize = MenuItem(*form, "Edit", "Randomize current tab");
  ASSERT_TRUE(undo && redo && randomize);
  const auto run = [&](QAction* item) {
    item->trigger();
    SettleThreads(*form);
    QApplication::processEvents();
  };
  TEnvelopeDots& red = *form->Doc.Preset->RGBCurves->Red->Dots;
  TEnvelopeDots& master = *form->Doc.Preset->RGBCurves->Master->Dots;

  // A drag on the master curve, undone: the Master tab stays.
  const QPoint from(box->width() / 3, box->height() / 2 + 10), to = from + QPoint(0, -30);
  DragWithLeftButton(box, from, to);
  SettleThreads(*form);
  ASSERT_FALSE(IsIdentityCurve(master));
  run(undo);
  EXPECT_TRUE(IsIdentityCurve(master));
  EXPECT_EQ(tabs->ItemIndex(), 0);

  // Randomize shows the channel curves it made; its undo shows the Master
  // curve the user had, its redo the channels again.
  run(randomize);
  ASSERT_FALSE(IsIdentityCurve(red));
  EXPECT_EQ(tabs->ItemIndex(), 1);
  run(undo);
  EXPECT_TRUE(IsIdentityCurve(red));
  EXPECT_EQ(tabs->ItemIndex(), 0) << "undo switched the Curves page away from the Master tab";
  run(redo);
  EXPECT_FALSE(IsIdentityCurve(red));
  EXPECT_EQ(tabs->ItemIndex(), 1);
  run(undo);
  EXPECT_EQ(tabs->ItemIndex(), 0);

  // A curve chosen after the step is the user's: undo leaves it.
  run(randomize);
  tabs->SetItemIndex(2);
  run(undo);
  EXPECT_EQ(tabs->ItemIndex(), 2);
  form->close();
  RunPendingGuiCalls();
}

}  // namespace
