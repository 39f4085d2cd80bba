#include "app/pages/ChannelsPage.h"
#include "app/commands/EditorCommands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include <QMenu>

#include "app/PageContextStandIn.h"
#include "app/PagesTestSupport.h"
#include "app/commands/MainFormPages.h"
#include "colour/ColorModelPreferences.h"
#include "controls/Knob.h"
#include "controls/LabelBox.h"
#include "controls/QelComboBox.h"
#include "controls/QelFileDialogs.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/ChannelMixerGrid.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"

using namespace vantorel::test;

namespace {

TMixerMatrix Matrix(std::initializer_list<double> v) {
  TMixerMatrix m;
  int i = 0;
  for (double x : v) m.At(i / 3, i % 3) = x, ++i;
  return m;
}

void ExpectNear(const TMixerMatrix& a, const TMixerMatrix& b, double tol) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.At(r, c), b.At(r, c), tol) << r << "," << c;
}

TUniformSource Seeded(uint32_t seed) {
  auto engine = std::make_shared<std::mt19937>(seed);
  return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

// ---- read-outs and the typed row ----

struct RowCase {
  const char* Text;
  double R, G, B;
};

class ParseRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(ParseRowTest, TypedRowsBecomeCoefficients) {
  double row[3] = {9, 9, 9};
  ASSERT_TRUE(ParseChannelMixerRow(GetParam().Text, row)) << GetParam().Text;
  EXPECT_NEAR(row[0], GetParam().R, 1e-6);
  EXPECT_NEAR(row[1], GetParam().G, 1e-6);
  EXPECT_NEAR(row[2], GetParam().B, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Forms, ParseRowTest,
                         ::testing::Values(RowCase{"1, 0, 0", 1, 0, 0},  // fractions: magnitudes add up below 5
                                           RowCase{"100, 0, 0", 1, 0, 0},
                                           RowCase{"0.5; 0.25; 0.25", 0.5, 0.25, 0.25},
                                           RowCase{"R: 80.0%  G: 30.0%  B: -10.0%", 0.8, 0.3, -0.1},
                                           RowCase{"2 -2 0.5", 2, -2, 0.5},  // magnitudes 4.5: fractions
                                           RowCase{"3 1 1", 0.03, 0.01, 0.01}));

TEST(ChannelsPageRules, UnparsableRowsLeaveTheRowAlone) {
  for (const char* text : {"", "abc", "1, 2", "R: 1"}) {
    double row[3] = {7, 8, 9};
    EXPECT_FALSE(ParseChannelMixerRow(text, row)) << text;
    EXPECT_EQ(row[0], 7);
    EXPECT_EQ(row[2], 9);
  }
}

TEST(ChannelsPageRules, ReadoutOffersItsRowBackAsTyped) {
  const TMixerMatrix m = Matrix({0.8, 0.3, -0.1, 0.05, 0.9, 0.05, -0.2, 0.1, 1.1});
  for (int r = 0; r < 3; ++r) {
    const std::string shown = ChannelMixerRowText(m, r);
    const std::string offered = ChannelMixerEntryText(shown);
    EXPECT_EQ(offered.rfind("R:", 0), 0u) << offered;
    EXPECT_EQ(offered.find('\t'), std::string::npos) << offered;
    EXPECT_NE(offered.back(), ' ');
    double row[3];
    ASSERT_TRUE(ParseChannelMixerRow(offered, row)) << offered;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(row[c], m.At(r, c), 0.0006);
  }
  EXPECT_EQ(ChannelMixerTotalText(m, 0), "Total: 100.0%");
  EXPECT_EQ(ChannelMixerTotalText(m, 2), "Total: 100.0%");
  EXPECT_EQ(ChannelMixerTotalText(Matrix({0.5, 0.25, 0, 0, 0, 0, 0, 0, 0}), 0), "Total: 75.0%");
}

// ---- matrix commands ----

TEST(ChannelsPageRules, HuePlusThenMinusRestoresTheMatrix) {
  const TMixerMatrix start = Matrix({0.9, 0.2, -0.1, 0.1, 0.7, 0.2, 0.0, 0.3, 0.8});
  for (bool input : {false, true}) {
    TMixerMatrix m = start;
    RotateChannelMixerHue(m, true, input);
    double moved = 0;
    for (int k = 0; k < 9; ++k) moved = std::max(moved, std::fabs(m.At(k / 3, k % 3) - start.At(k / 3, k % 3)));
    EXPECT_GT(moved, 0.01) << "the step rotates";
    RotateChannelMixerHue(m, false, input);
    ExpectNear(m, start, 0.01);
  }
}

TEST(ChannelsPageRules, ResetExposureDividesByTheMeanRowSum) {
  TMixerMatrix m = Matrix({2, 0, 0, 0, 2, 0, 0, 0, 2});
  ASSERT_TRUE(ResetChannelMixerExposure(m));
  ExpectNear(m, Matrix({1, 0, 0, 0, 1, 0, 0, 0, 1}), 1e-12);
  TMixerMatrix tiny = Matrix({0.01, 0, 0, 0, 0.01, 0, 0, 0, 0.01});
  EXPECT_FALSE(ResetChannelMixerExposure(tiny));
  EXPECT_EQ(tiny.m00, 0.01);
}

TEST(ChannelsPageRules, WhiteBalanceActsOnlyWithPositiveGains) {
  TMixerMatrix m = Matrix({1.2, 0.1, 0, 0, 0.9, 0.1, 0.1, 0, 0.6});
  float gains[3] = {-7, -7, -7};
  ASSERT_TRUE(ResetChannelMixerWhiteBalance(m, gains));
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(m.At(r, 0) + m.At(r, 1) + m.At(r, 2), 1.0, 1e-9);
  for (float g : gains) EXPECT_GT(g, 0);

  // Declined: the balance leaves its gains unwritten (mean row sum below
  // 0.01, singular), or a gain would come out negative.
  for (TMixerMatrix bad : {Matrix({0.001, 0, 0, 0, 0.001, 0, 0, 0, 0.001}),
                           Matrix({1, 1, 0, 1, 1, 0, 0, 0, 1}), Matrix({1, 0, 0, 0, 1, 0, 0, 0, -1})}) {
    const TMixerMatrix before = bad;
    float g[3] = {-7, -7, -7};
    EXPECT_FALSE(ResetChannelMixerWhiteBalance(bad, g));
    ExpectNear(bad, before, 0);
    EXPECT_EQ(g[0], -7);
  }
}

TEST(ChannelsPageRules, InvertLeavesSingularMatricesAlone) {
  TMixerMatrix m = Matrix({1, 0.2, 0, 0, 1, 0.3, 0.1, 0, 1});
  const TMixerMatrix start = m;
  ASSERT_TRUE(InvertChannelMixer(m));
  TMixerMatrix product = start;
  PremultiplyMatrix(product, m);
  ExpectNear(product, Matrix({1, 0, 0, 0, 1, 0, 0, 0, 1}), 1e-6);
  TMixerMatrix singular = Matrix({1, 2, 3, 2, 4, 6, 0, 1, 1});
  const TMixerMatrix before = singular;
  EXPECT_FALSE(InvertChannelMixer(singular));
  ExpectNear(singular, before, 0);
}

// ---- the lattice ----

class ChannelsLatticeTest : public ::testing::Test {
protected:
  void SetUp() override {
    l.SetBounds(-2000, -1732, 2000, 2000);
    l.SetSize(3, 1);
  }
  T2DEnvelopeDots l;
};

TEST_F(ChannelsLatticeTest, ResetReturnsTheDotsOrATenthOfTheWay) {
  ResetChannelMixerLattice(l, false);
  l.Dots[0][0].X = 1000;  // start 0
  l.Dots[2][0].Y = 500;   // start -500
  ResetChannelMixerLattice(l, true);
  EXPECT_EQ(l.Dots[0][0].X, 900);
  EXPECT_EQ(l.Dots[2][0].Y, 400);
  ResetChannelMixerLattice(l, false);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(l.Dots[c][0].X, ChannelMixerStartX[c]);
    EXPECT_EQ(l.Dots[c][0].Y, ChannelMixerStartY[c]);
  }
}

TEST_F(ChannelsLatticeTest, RandomizeIsRepeatableAndBiasedOnShift) {
  ResetChannelMixerLattice(l, false);
  const int32_t choice = RandomizeChannelMixerLattice(l, false, Seeded(7));
  EXPECT_GE(choice, 0);
  EXPECT_LE(choice, 2);
  int32_t plain[3][2];
  for (int c = 0; c < 3; ++c) {
    plain[c][0] = l.Dots[c][0].X, plain[c][1] = l.Dots[c][0].Y;
    EXPECT_LT(std::hypot(plain[c][0], plain[c][1]), 1300.5);
  }
  EXPECT_EQ(RandomizeChannelMixerLattice(l, true, Seeded(7)), choice);
  const int32_t bias[3][2] = {{0, 500}, {-300, 200}, {-300, -200}};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(l.Dots[c][0].X, plain[c][0] + bias[c][0]);
    EXPECT_EQ(l.Dots[c][0].Y, plain[c][1] + bias[c][1]);
  }
}

TEST(ChannelsPageRules, RandomBelowStaysInRange) {
  EXPECT_EQ(RandomBelow([] { return 0.999999; }, 1), 0);
  EXPECT_EQ(RandomBelow([] { return 0.5; }, 0), 0);
  EXPECT_EQ(RandomBelow([] { return 1.0; }, 10), 9);
  EXPECT_EQ(RandomBelow([] { return 0.0; }, 10), 0);
}

// The mode switch moves the dots but not the transform.
TEST(ChannelsPageRules, SwitchingTheMatrixFormKeepsTheCompiledLut) {
  for (int32_t luma : {0, 1}) {
    TChannelMixerAdjustments unit(nullptr, nullptr);
    unit.Enabled->SetValue(1);
    unit.AutoGamma->SetValue(0);
    unit.LumaMode->SetValue(luma);
    unit.SetMatrix(Matrix({0.9, 0.2, -0.1, 0.1, 0.8, 0.1, -0.05, 0.25, 0.8}));
    T3DLut in, before, after;
    ASSERT_TRUE(in.SetSize(9) && before.SetSize(9) && after.SetSize(9));
    in.SetDefault();
    const TColorModelPreferences prefs{};
    unit.Process(&in, &before, &prefs);
    T2DEnvelopeDots& l = *unit.ChannelMixerGrid->Lattice;
    const int32_t x0 = l.Dots[0][0].X;
    SwitchChannelMixerForm(l, luma == 1, false, true);
    unit.CameraCalibration->SetValue(1);
    EXPECT_NE(l.Dots[0][0].X, x0) << "the dots move";
    unit.Process(&in, &after, &prefs);
    for (int32_t i = 0; i < in.NodeCount; ++i) {
      EXPECT_NEAR(after.R[i], before.R[i], 2.0 / 255) << i;
      EXPECT_NEAR(after.G[i], before.G[i], 2.0 / 255) << i;
      EXPECT_NEAR(after.B[i], before.B[i], 2.0 / 255) << i;
    }
  }
}

// ---- on the window ----

class ChannelsPageTest : public PagesTest {
protected:
  void SetUp() override {
    PagesTest::SetUp();
    ch = Parts(*form).ChannelsEditor();
    ASSERT_NE(ch, nullptr);
    // Switched on, so that edits record only their own steps.
    pages->SetPageSwitch(piChannels, true);
    previousInput = TTransformPage::SetInputProc([this](const std::string&, const std::string&, std::string& v) {
      offered.push_back(v);
      v = typed;
      return true;
    });
  }
  void TearDown() override {
    TTransformPage::SetInputProc(previousInput);
    SetFileDialogRoutine({});
    PagesTest::TearDown();
  }
  TMixerMatrix Current() {
    TMixerMatrix m;
    form->Doc.Preset->ChannelMixer->GetMatrix(m);
    return m;
  }
  void Answer(const std::string& file) {
    SetFileDialogRoutine([file](const TFileDialogRequest&) {
      TFileDialogAnswer a;
      a.Accepted = true;
      a.Names = {file};
      return a;
    });
  }

  TChannelsPage* ch = nullptr;
  std::string typed;
  std::vector<std::string> offered;
  TTransformPage::TInputProc previousInput;
};

TEST_F(ChannelsPageTest, TypedRedRowBecomesTheFirstRow) {
  for (const char* text : {"1, 0, 0", "100, 0, 0"}) {
    form->Doc.Preset->ChannelMixer->SetMatrix(Matrix({0.7, 0.2, 0.1, 0, 1, 0, 0, 0, 1}));
    typed = text;
    const int32_t before = UndoCount();
    ch->ChannelMixerRedLabelBoxDblClick(ch->ChannelMixerRedLabelBox);
    const TMixerMatrix m = Current();
    EXPECT_NEAR(m.m00, 1, 0.01) << text;
    EXPECT_NEAR(m.m01, 0, 0.01) << text;
    EXPECT_NEAR(m.m02, 0, 0.01) << text;
    EXPECT_NEAR(m.m11, 1, 0.01) << "other rows stay";
    EXPECT_EQ(UndoCount(), before + 1);
    EXPECT_EQ(LastUndo(), "Change Channel mixer numeric values");
    EXPECT_EQ(ch->ChannelMixerRedLabelBox->Caption(), ChannelMixerRowText(m, 0));
  }
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(offered.back().rfind("R:", 0), 0u);
}

TEST_F(ChannelsPageTest, UnparsableEntryChangesNothing) {
  const TMixerMatrix start = Current();
  const int32_t before = UndoCount();
  typed = "not numbers";
  ch->ChannelMixerRedLabelBoxDblClick(ch->ChannelMixerGreenLabelBox);
  ExpectNear(Current(), start, 0);
  EXPECT_EQ(UndoCount(), before);
  EXPECT_EQ(Shown("Can not find Red, Green and Blue values in your input").size(), 1u);
}

TEST_F(ChannelsPageTest, ShiftedOffsetMovesTheOtherTwoInOneStep) {
  keysDown.insert(VK_SHIFT);
  const int32_t before = UndoCount();
  ch->ChannelMixerRedOffsetLabelBox->SetValue(3000);
  ch->ChannelMixerOffsetChangeEnd(ch->ChannelMixerRedOffsetLabelBox);
  EXPECT_EQ(ch->ChannelMixerGreenOffsetLabelBox->Value(), 3000);
  EXPECT_EQ(ch->ChannelMixerBlueOffsetLabelBox->Value(), 3000);
  TChannelMixerAdjustments& u = *form->Doc.Preset->ChannelMixer;
  EXPECT_FLOAT_EQ(u.OffsetR->Value, 0.65f);
  EXPECT_FLOAT_EQ(u.OffsetB->Value, 0.65f);
  EXPECT_EQ(UndoCount(), before + 1);
  EXPECT_EQ(LastUndo(), "Channel Mixer Red offset change");
  keysDown.clear();
  ch->ChannelMixerGreenOffsetLabelBox->SetValue(-1000);
  EXPECT_EQ(ch->ChannelMixerRedOffsetLabelBox->Value(), 3000) << "without Shift the others stay";
}

TEST_F(ChannelsPageTest, ResetExposureTurnsTwiceIdentityIntoIdentity) {
  form->Doc.Preset->ChannelMixer->SetMatrix(Matrix({2, 0, 0, 0, 2, 0, 0, 0, 2}));
  ch->ResetExposure1->trigger();
  ExpectNear(Current(), Matrix({1, 0, 0, 0, 1, 0, 0, 0, 1}), 0.01);
  EXPECT_EQ(LastUndo(), "Reset channel mixer exposure");
  EXPECT_TRUE(Parts(*form).Editing()->PageSwitch(piChannels));
}

TEST_F(ChannelsPageTest, InvertingTwiceComesBackAndHueStepsUndoEachOther) {
  const TMixerMatrix start = Matrix({0.9, 0.15, -0.05, 0.05, 0.85, 0.1, 0.0, 0.2, 0.8});
  form->Doc.Preset->ChannelMixer->SetMatrix(start);
  const TMixerMatrix written = Current();
  ch->InvertMatrix1->trigger();
  EXPECT_EQ(LastUndo(), "Invert channel mixer matrix");
  TMixerMatrix product = written;
  PremultiplyMatrix(product, Current());
  ExpectNear(product, Matrix({1, 0, 0, 0, 1, 0, 0, 0, 1}), 0.02);
  ch->InvertMatrix1->trigger();
  ExpectNear(Current(), written, 0.02);
  ch->ChannelMixerHueGlyphSwitchClick(true);
  EXPECT_EQ(LastUndo(), "Channel mixer hue rotate");
  ch->ChannelMixerHueGlyphSwitchClick(false);
  ExpectNear(Current(), written, 0.02);
}

TEST_F(ChannelsPageTest, RandomizeIsOneNotedStepWithLightenAndDarkenChosen) {
  ch->Uniform = Seeded(11);
  const int32_t before = UndoCount();
  ch->ChannelMixerRandomizeButtonClick();
  EXPECT_EQ(UndoCount(), before + 1);
  EXPECT_EQ(LastUndo(), "Randomize Channel Mixer");
  const TChannelMixerAdjustments& u = *form->Doc.Preset->ChannelMixer;
  const float l = u.Lighten->Value, d = u.Darken->Value;
  EXPECT_TRUE((l == 0.5f && d == 0.5f) || (l == 0.5f && d == 0.0f) || (l == 0.0f && d == 0.5f)) << l << " " << d;
  // The same seed draws the same dots.
  const int32_t x = ch->Lattice()->Dots[1][0].X;
  ch->Uniform = Seeded(11);
  ch->ChannelMixerRandomizeButtonClick();
  EXPECT_EQ(ch->Lattice()->Dots[1][0].X, x);
}

TEST_F(ChannelsPageTest, WhiteBalanceWithoutABalanceChangesNothing) {
  form->Doc.Preset->ChannelMixer->SetMatrix(Matrix({1, 0, 0, 0, 1, 0, 0, 0, -1}));
  const TMixerMatrix start = Current();
  const int32_t before = UndoCount();
  const int32_t temperature = pages->Transform->TransformWhiteBalanceKnob->Value();
  ch->ResetWhiteBalance1->trigger();
  ExpectNear(Current(), start, 0);
  EXPECT_EQ(UndoCount(), before);
  EXPECT_EQ(pages->Transform->TransformWhiteBalanceKnob->Value(), temperature);
}

// The gains the balance takes out of the rows go to the A/B page's white
// balance, in one step.
TEST_F(ChannelsPageTest, WhiteBalanceMakesEveryRowSumToOneAndMovesTheABWhiteBalance) {
  form->Doc.Preset->ChannelMixer->SetMatrix(Matrix({1.3, 0, 0, 0, 1, 0, 0, 0, 0.7}));
  const int32_t before = UndoCount();
  const int32_t temperature = pages->Transform->TransformWhiteBalanceKnob->Value();
  const int32_t tint = pages->Transform->TransformTintKnob->Value();
  ch->ResetWhiteBalance1->trigger();
  const TMixerMatrix m = Current();
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(m.At(r, 0) + m.At(r, 1) + m.At(r, 2), 1.0, 0.01) << r;
  EXPECT_TRUE(pages->Transform->TransformWhiteBalanceKnob->Value() != temperature ||
              pages->Transform->TransformTintKnob->Value() != tint);
  EXPECT_EQ(UndoCount(), before + 1);
  EXPECT_EQ(LastUndo(), "Reset channel mixer white balance");
}

// The .cha items stand in the window's File menu before its last item; a
// save from there says so and joins the recent list.
TEST_F(ChannelsPageTest, SaveFromTheFileMenuNotesItAndJoinsTheRecentList) {
  QMenu* file = Parts(*form).MenuFile();
  ASSERT_NE(file, nullptr);
  const QList<QAction*> items = file->actions();
  const qsizetype save = items.indexOf(ch->SaveChannelMixerSettings1);
  ASSERT_GE(save, 0);
  EXPECT_LT(save, items.indexOf(Parts(*form).MenuExit()));
  EXPECT_EQ(items.at(save - 1), ch->LoadChannelMixerSettings1);
  const std::filesystem::path cha = dir / "saved.cha";
  Answer(cha.string());
  ch->SaveChannelMixerSettings1->trigger();
  EXPECT_TRUE(std::filesystem::exists(cha));
  EXPECT_EQ(LastNote(*form), "Channel Mixer preset is saved.");
  EXPECT_EQ(Parts(*form).RecentLists()[TVantorelMainForm::RecentChannelMixerPresets]->Count(), 1);
}

TEST_F(ChannelsPageTest, ResetWithShiftMovesATenthAndKeepsThePageOn) {
  T2DEnvelopeDots& l = *ch->Lattice();
  l.Dots[0][0].X = 1000;
  if (Parts(*form).Editing()) Parts(*form).Editing()->SetPageSwitch(piChannels, true);
  keysDown.insert(VK_SHIFT);
  ch->ChannelMixerResetGlyphSwitchClick();
  EXPECT_EQ(l.Dots[0][0].X, 900);
  EXPECT_TRUE(Parts(*form).Editing()->PageSwitch(piChannels));
  EXPECT_EQ(LastUndo(), "Channel mixer partial reset");
  keysDown.clear();
  ch->ChannelMixerResetGlyphSwitchClick();
  EXPECT_EQ(l.Dots[0][0].X, 0);
  EXPECT_FALSE(Parts(*form).Editing()->PageSwitch(piChannels));
  EXPECT_EQ(LastUndo(), "Channel mixer reset");
}

TEST_F(ChannelsPageTest, ModeSwitchMovesTheDotsAndRecordsOneStep) {
  form->Doc.Preset->ChannelMixer->SetMatrix(Matrix({0.9, 0.2, -0.1, 0.1, 0.8, 0.1, -0.05, 0.25, 0.8}));
  const TMixerMatrix start = Current();
  const int32_t before = UndoCount();
  ch->ChannelMixerModeComboBox->SetSelectorPosition(1);
  EXPECT_EQ(form->Doc.Preset->ChannelMixer->CameraCalibration->Value, 1);
  ExpectNear(Current(), start, 0.01);
  EXPECT_EQ(UndoCount(), before + 1);
  EXPECT_EQ(LastUndo(), "Switch Channel Mixer mode");
}

TEST_F(ChannelsPageTest, TruncatedPresetFileChangesNothingAndIsReported) {
  const std::filesystem::path file = dir / "short.cha";
  {
    std::ofstream f(file, std::ios::binary);
    f << std::string(20, '\x01');
  }
  const std::string dots = form->Doc.PresetSnapshot(true);
  const int32_t before = UndoCount();
  const bool wasOn = Parts(*form).Editing()->PageSwitch(piChannels);
  Answer(file.string());
  ch->LoadChannelMixerSettings1Click();
  EXPECT_EQ(form->Doc.PresetSnapshot(true), dots);
  EXPECT_EQ(UndoCount(), before);
  EXPECT_EQ(Parts(*form).Editing()->PageSwitch(piChannels), wasOn);
  EXPECT_EQ(Shown("Failed to load channel mixer preset from ").size(), 1u);
  EXPECT_EQ(Parts(*form).RecentLists()[TVantorelMainForm::RecentChannelMixerPresets]->Count(), 0);

  // A whole file loads, records its step and joins the recent list.
  const std::filesystem::path good = dir / "warm.cha";
  {
    std::ofstream f(good, std::ios::binary);
    f << ChannelMixerPresetBytes(Matrix({1.1, -0.1, 0, 0, 1, 0, 0, 0.1, 0.9}));
  }
  Answer(good.string());
  ch->LoadChannelMixerSettings1Click();
  EXPECT_NEAR(Current().m00, 1.1, 0.02);
  EXPECT_EQ(LastUndo(), "Load channel mixer preset from " + good.string());
  EXPECT_EQ(Parts(*form).RecentLists()[TVantorelMainForm::RecentChannelMixerPresets]->Count(), 1);
}

}  // namespace

// Without a window: the .cha items join the File menu the page is handed,
// before the item it is handed, and the recent list it is handed fills their
// sub-menu; a page handed no File menu makes no .cha items.
TEST(ChannelsPageAlone, FillsTheFileMenuAndRecentListItIsHanded) {
  EnsureApplication<QApplication>();
  TPageContextStandIn stand;
  QMenu file;
  QAction* first = file.addAction("Open");
  QAction* exit = file.addAction("Exit");
  TRecentFiles recent;
  recent.Add("one.cha");
  recent.Add("two.cha");
  TChannelsPage page(stand.Context(), TChannelsPageSetup{&file, exit, &recent}, nullptr);
  const QList<QAction*> items = file.actions();
  ASSERT_EQ(items.size(), 5);
  EXPECT_EQ(items[0], first);
  EXPECT_EQ(items[1], page.LoadChannelMixerSettings1);
  EXPECT_EQ(items[2], page.SaveChannelMixerSettings1);
  EXPECT_EQ(items[3], page.RecentChannelMixerPresets1->menuAction());
  EXPECT_EQ(items[4], exit);
  EXPECT_EQ(page.RecentChannelMixerPresets1->actions().size(), 2);

  TChannelsPage bare(stand.Context(), TChannelsPageSetup{}, nullptr);
  EXPECT_EQ(bare.LoadChannelMixerSettings1, nullptr);
  EXPECT_EQ(bare.RecentChannelMixerPresets1, nullptr);
  EXPECT_EQ(file.actions().size(), 5);
}
