#include "app/pages/Curves2DPage.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/PageContextStandIn.h"
#include "app/pages/EditorPattern.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "lut/Lib3DLUT.h"
#include "controls/GlyphSwitch.h"
#include "pipeline/Envelope2DDots.h"
#include "platform/PlatformKeys.h"
#include "support/QtApplicationForTests.h"

using namespace vantorel::test;

namespace {

// A 3 x 3 lattice over 0..1000 (regular positions 0, 500, 1000).
void ThreeByThree(T2DEnvelopeDots& l) {
  l.SetBounds(0, 0, 1000, 1000);
  l.SetSize(3, 3);
  l.InitializeRectangular(true);
}

class Curves2DPageTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication<QApplication>();
    ClearKeyStates();
    context = std::make_unique<TPageContextStandIn>();
    context->Doc.CreateDistributionCalculator();
    page = std::make_unique<TCurves2DPage>(context->Context());
    pages = std::make_unique<TQelRadioGroup>();
    toolSelector = std::make_unique<TQelRadioGroup>();
    // The window's page selector with this page in front, and its tools.
    pages->SetItems({"Channels", "Volume", "A/B", "C/L", "Curves", "2D curves", "Mask"});
    pages->SetItemIndex(piCurves2D);
    toolSelector->SetItems({"Move", "Move all", "Pull in", "Push out"});
    toolSelector->SetItemIndex(0);
    tools.ToolQelRadioGroup = toolSelector.get();
    page->SetPageSelector(pages.get());
    page->SetEditorState(&tools, &picker);
    QObject::connect(&context->Doc, &TVantorelDocument::UndoStepAdded,
                     [this](const std::string&, bool notify) { notes.push_back(notify); });
    QObject::connect(page.get(), &TCurves2DPage::PageSwitchSet, [this](bool on) { pageSwitch = on; });
    QObject::connect(page.get(), &TCurves2DPage::DistributionsStale,
                     [this](bool recompute) { draws.push_back(recompute); });
    QObject::connect(page.get(), &TCurves2DPage::ColorSourcePressed,
                     [this](quint32 color) { pressed.push_back(color); });
  }
  void TearDown() override {
    page.reset();
    context.reset();
    ClearKeyStates();
  }
  T2DEnvelopeDots& Lattice(int32_t k) { return *page->Boxes()[static_cast<size_t>(k)]->Lattice(); }
  std::vector<std::string>& steps() { return context->Undo.Steps; }
  bool Raised2D() { return context->Doc.DistributionCalculator->TakeFlag(TVantorelDistributionCalculator::dfCurves2D); }

  std::unique_ptr<TPageContextStandIn> context;
  // Made once the application exists.
  std::unique_ptr<TQelRadioGroup> pages, toolSelector;
  TEditorToolControls tools;
  TEditorPatternState picker;
  std::unique_ptr<TCurves2DPage> page;
  // What the page asked of the window.
  bool pageSwitch = false;
  std::vector<bool> notes;
  std::vector<bool> draws;
  std::vector<uint32_t> pressed;
};

}  // namespace

TEST(Curves2DRules, LayoutFollowsThePageSize) {
  const TCurves2DLayout l = Curves2DPageLayout(1000, 600);
  EXPECT_EQ(l.Side, 262);
  EXPECT_EQ(l.RB, QRect(8, 46, 262, 262));
  EXPECT_EQ(l.RG, QRect(278, 46, 262, 262));
  EXPECT_EQ(l.GB, QRect(143, 330, 262, 262));
  EXPECT_EQ(l.RBSwitch, QPoint(171, 28));
  EXPECT_EQ(l.RGSwitch, QPoint(441, 28));
  EXPECT_EQ(l.GBSwitch, QPoint(308, 312));
  EXPECT_EQ(l.ButtonsPanelTop, 320);
  // Each switch stands above its box, clear of it.
  const QSize switchSize(24, 16);
  EXPECT_FALSE(QRect(l.RBSwitch, switchSize).intersects(l.RB));
  EXPECT_FALSE(QRect(l.RGSwitch, switchSize).intersects(l.RG));
  EXPECT_FALSE(QRect(l.GBSwitch, switchSize).intersects(l.GB));
  EXPECT_FALSE(QRect(l.GBSwitch, switchSize).intersects(l.RB));
  EXPECT_FALSE(QRect(l.GBSwitch, switchSize).intersects(l.RG));
  EXPECT_LE(l.GB.bottom(), 600);
  // A narrow page: the width decides.
  EXPECT_EQ(Curves2DPageLayout(330, 900).Side, 150);
}

TEST(Curves2DRules, LumaResetMovesDotsAlongTheirDirection) {
  struct Case {
    int32_t x, y;
    double factor;
    int32_t ex, ey;
  };
  for (const Case c : {Case{600, 700, 1.0, 462, 538}, Case{600, 700, 0.1, 586, 684}, Case{300, 300, 1.0, 500, 500},
                       Case{500, 500, 1.0, 500, 500}}) {
    T2DEnvelopeDots l;
    ThreeByThree(l);
    l.Dots[1][1].X = c.x;
    l.Dots[1][1].Y = c.y;
    ResetDisplacementGridLuma(l, c.factor);
    EXPECT_EQ(l.Dots[1][1].X, c.ex) << c.x << "," << c.y << " by " << c.factor;
    EXPECT_EQ(l.Dots[1][1].Y, c.ey) << c.x << "," << c.y << " by " << c.factor;
  }
  // A dot at the origin (coordinate sum 0) moves toward its regular place.
  T2DEnvelopeDots l;
  ThreeByThree(l);
  l.Dots[2][0].X = 0;
  l.Dots[2][0].Y = 0;
  ResetDisplacementGridLuma(l, 1.0);
  EXPECT_EQ(l.Dots[2][0].X, 1000);
  EXPECT_EQ(l.Dots[2][0].Y, 0);
}

TEST_F(Curves2DPageTest, SwitchClicksResetOrRestoreTheLattice) {
  T2DEnvelopeDots& rg = Lattice(c2RG);
  rg.Dots[3][3].X += 200;
  rg.Dots[3][3].Z = 40;
  const int32_t startX = rg.StartDots[3][3].X;
  TGlyphSwitch* sw = page->Curves2DRGGlyphSwitch;

  // Ctrl+Shift: a tenth of the way back, and the switch on.
  sw->SetState(false);
  page->Curves2DRBGlyphSwitchClick(sw, true, true);
  EXPECT_EQ(rg.Dots[3][3].X, startX + 180);
  EXPECT_EQ(rg.Dots[3][3].Z, 36);
  EXPECT_TRUE(sw->State());
  EXPECT_EQ(steps().back(), "Partial restore of RG 2D curve");

  // Ctrl: the lattice back at its start, and the switch off.
  page->Curves2DRBGlyphSwitchClick(sw, true, false);
  EXPECT_EQ(rg.Dots[3][3].X, startX);
  EXPECT_EQ(rg.Dots[3][3].Z, 0);
  EXPECT_FALSE(sw->State());
  EXPECT_EQ(steps().back(), "Reset RG 2D curve");
  EXPECT_TRUE(pageSwitch);
  EXPECT_TRUE(page->UpdateDistributionsShown());

  // A plain click: the switch turns and the step names the new state.
  sw->Click();
  EXPECT_TRUE(sw->State());
  EXPECT_EQ(steps().back(), "Switch RG 2D Curve On");
  sw->Click();
  EXPECT_EQ(steps().back(), "Switch RG 2D Curve Off");
}

TEST_F(Curves2DPageTest, NeutralCommandsUseTheRGColumnCount) {
  Lattice(c2RG).SetNumberOfDotsCol(5);
  Lattice(c2RG).SetNumberOfDotsRow(5);
  page->CurvesRGDisplacementGridBox->CreateGrid();
  for (int32_t k : {c2RB, c2GB}) {
    T2DEnvelopeDots& l = Lattice(k);
    l.UnPinAll();
    for (int32_t i = 0; i < l.Cols; ++i) l.Dots[i][i].X += 30;
  }
  Lattice(c2RG).UnPinAll();
  page->Curves2DPinNeutralsGlyphSwitch->Click();
  EXPECT_EQ(steps().back(), "Pin 2D Curves neutrals");
  for (int32_t k : {c2RB, c2GB}) {
    const T2DEnvelopeDots& l = Lattice(k);
    ASSERT_EQ(l.Cols, 7);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(l.Dots[i][i].Pinned, i < 5 ? 1 : 0) << k << " " << i;
  }
  page->Curves2DResetNeutralsGlyphSwitchClick();
  EXPECT_EQ(steps().back(), "Reset 2D curves Neutral points");
  for (int32_t k : {c2RB, c2GB}) {
    const T2DEnvelopeDots& l = Lattice(k);
    for (int32_t i = 0; i < 7; ++i)
      EXPECT_EQ(l.Dots[i][i].X, l.StartDots[i][i].X + (i < 5 ? 0 : 30)) << k << " " << i;
  }
}

TEST_F(Curves2DPageTest, ChangeEndShowsUpdateDistributionsExceptForGB) {
  struct Case {
    int32_t box;
    bool shown;
    const char* step;
  };
  for (const Case c : {Case{c2GB, false, "Move G/B 2D curves"}, Case{c2RG, true, "Move R/G 2D curves"},
                       Case{c2RB, true, "Move R/B 2D curves"}}) {
    page->SetUpdateDistributionsVisible(false);
    page->CurvesRGDisplacementGridBoxChangeEnd(page->Boxes()[static_cast<size_t>(c.box)]);
    EXPECT_EQ(page->UpdateDistributionsShown(), c.shown) << c.step;
    EXPECT_EQ(steps().back(), c.step);
  }
  page->UpdateDistributionsGlyphSwitchClick();
  EXPECT_EQ(draws.back(), true);
}

TEST_F(Curves2DPageTest, ResetKeepsPositionsWithShiftAndTurnsThePageOff) {
  T2DEnvelopeDots& rb = Lattice(c2RB);
  rb.Dots[2][3].X += 100;
  rb.Dots[2][3].Z = 50;
  rb.Dots[2][3].Pinned = 1;  // as a drag leaves it
  pageSwitch = true;
  page->Curves2DResetGlyphSwitchClick(true);
  EXPECT_EQ(rb.Dots[2][3].X, rb.StartDots[2][3].X + 100);
  EXPECT_EQ(rb.Dots[2][3].Z, 0);
  EXPECT_FALSE(pageSwitch);
  EXPECT_EQ(steps().back(), "Reset 2D curves Brightness");
  pageSwitch = true;
  page->Curves2DResetGlyphSwitchClick(false);
  EXPECT_EQ(rb.Dots[2][3].X, rb.StartDots[2][3].X);
  EXPECT_FALSE(pageSwitch);
  EXPECT_EQ(steps().back(), "Reset 2D curves");
  // The reset's own box changes did not turn the lattices' switches on.
  EXPECT_EQ(context->Doc.UpdateLockCount.load(), 0);
}

TEST_F(Curves2DPageTest, RandomizeTurnsThePageOnAndNotesTheStep) {
  pageSwitch = false;
  page->Curves2DRandomizeGlyphSwitchClick(false, false);
  EXPECT_TRUE(pageSwitch);
  EXPECT_EQ(steps().back(), "Randomize 2D curves");
  EXPECT_TRUE(notes.back());
}

TEST_F(Curves2DPageTest, AltPressPreviewsTheBoxAndStillRunsThePullTool) {
  page->resize(1000, 600);
  toolSelector->SetItemIndex(toolPullIn);
  picker.PickerSourceColor = 0x102030;
  TDisplacementGridBox* rg = page->CurvesRGDisplacementGridBox;
  const QPoint at = rg->CalibrateDot(rg->Lattice()->Dots[2][3], true);
  page->CurvesRBDisplacementGridBoxMouseDown(rg, true, false, at.x(), at.y());
  EXPECT_EQ(context->Doc.PreviewStep, 10);
  context->Doc.PreviewStep = 0;
  EXPECT_EQ(rg->Lattice()->EditCol, 2);
  EXPECT_EQ(rg->Lattice()->EditRow, 3);
  EXPECT_EQ(pressed, std::vector<uint32_t>{0x102030});
  // Shift, another page or another tool: neither.
  toolSelector->SetItemIndex(0);
  page->CurvesRBDisplacementGridBoxMouseDown(rg, true, true, at.x(), at.y());
  pages->SetItemIndex(piCurves);
  page->CurvesRBDisplacementGridBoxMouseDown(rg, true, false, at.x(), at.y());
  EXPECT_EQ(context->Doc.PreviewStep, 0);
  EXPECT_EQ(pressed.size(), 1u);
  context->Doc.PreviewStep = 10;
  page->CurvesRBDisplacementGridBoxMouseUp(rg);
  EXPECT_EQ(context->Doc.PreviewStep, 0);
}

TEST_F(Curves2DPageTest, MovesSetThePickerFromTheBoxAxes) {
  page->resize(1000, 600);
  struct Case {
    int32_t box;
    int xShift, yShift;  // where the across and upward channels sit in 0x00RRGGBB
  };
  for (const Case c : {Case{c2RG, 16, 8}, Case{c2RB, 0, 16}, Case{c2GB, 0, 8}}) {
    TDisplacementGridBox* box = page->Boxes()[static_cast<size_t>(c.box)];
    const QPoint at = box->Calibrate(500, 250, true);
    // The plane point under that pixel (within a unit of 500, 250).
    const QPoint p = box->Calibrate(at.x(), at.y(), false);
    ASSERT_LE(std::abs(p.x() - 500) + std::abs(p.y() - 250), 2) << c.box;
    page->CurvesRGDisplacementGridBoxMouseMove(box, at.x(), at.y());
    // Source channels truncated, result channels rounded; the third 0.
    const uint32_t sx = uint32_t(p.x() * 255 / 1000), sy = uint32_t(p.y() * 255 / 1000);
    const uint32_t rx = uint32_t(std::lround(p.x() * 255 / 1000.0)), ry = uint32_t(std::lround(p.y() * 255 / 1000.0));
    EXPECT_EQ(picker.PickerSourceColor, sx << c.xShift | sy << c.yShift) << c.box;
    EXPECT_EQ(picker.PickerResultColor, rx << c.xShift | ry << c.yShift) << c.box;
    EXPECT_NE(picker.PickerSourceColor, picker.PickerResultColor) << c.box;
  }
}

TEST_F(Curves2DPageTest, TheCrossFollowsTheColourEnteringTheUnit) {
  int32_t x = 0, y = 0;
  EXPECT_FALSE(page->CrossPoint(c2RG, x, y));  // no stage LUT: no cross
  // The calculator's stage before the unit: red and blue exchanged.
  context->Doc.CreateControllersArray();
  context->Doc.CreatePreset();
  T3DLut& swap = context->Doc.PresetCalculator->StepLuts[4];
  ASSERT_TRUE(swap.SetSize(5));
  for (int b = 0; b < 5; ++b)
    for (int g = 0; g < 5; ++g)
      for (int r = 0; r < 5; ++r) {
        const int i = r + 5 * (g + 5 * b);
        swap.R[i] = b / 4.0f, swap.G[i] = g / 4.0f, swap.B[i] = r / 4.0f;
      }
  picker.PickerSourceColor = 0xFF8000;  // red 255, green 128, blue 0
  ASSERT_TRUE(page->CrossPoint(c2RG, x, y));
  EXPECT_EQ(x, 0);    // red after the stage: 0
  EXPECT_EQ(y, 501);  // green 128 * 1000 / 255
  ASSERT_TRUE(page->CrossPoint(c2RB, x, y));
  EXPECT_EQ(x, 1000);  // blue after the stage: 255
  EXPECT_EQ(y, 0);
}

TEST_F(Curves2DPageTest, BlendRaisesFlagsAndRecomputesOnlyWhenFree) {
  context->Doc.UpdateLockCount = 1;
  page->Curves2DDepthScrollBarChange(page->Curves2DDepthScrollBar);
  EXPECT_TRUE(Raised2D());
  EXPECT_FALSE(pageSwitch);
  context->Doc.UpdateLockCount = 0;
  page->Curves2DDepthScrollBarChange(page->Curves2DDepthScrollBar);
  EXPECT_TRUE(Raised2D());
  EXPECT_TRUE(pageSwitch);
  page->Curves2DDepthScrollBarChangeEnd();
  EXPECT_EQ(steps().back(), "Change Blend to " + page->Curves2DDepthScrollBar->ValueText(100));
}

TEST_F(Curves2DPageTest, PinAllCoversSmallerLatticesWithoutOverrun) {
  Lattice(c2RB).SetNumberOfDotsCol(4);
  Lattice(c2RB).SetNumberOfDotsRow(4);
  page->CurvesRBDisplacementGridBox->CreateGrid();
  page->Curves2DPinAllGlyphSwitch->Click();
  EXPECT_EQ(steps().back(), "2D curves Pin All");
  for (int32_t k : {c2RB, c2RG, c2GB}) {
    const T2DEnvelopeDots& l = Lattice(k);
    for (int32_t i = 0; i < l.Cols; ++i)
      for (int32_t j = 0; j < l.Rows; ++j) EXPECT_EQ(l.Dots[i][j].Pinned, 1) << k << " " << i << "," << j;
  }
  page->Curves2DPinAllGlyphSwitch->Click();
  EXPECT_EQ(steps().back(), "2D curves Unpin All");
}
