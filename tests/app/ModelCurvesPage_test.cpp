/*
 * Checks a curves page at three levels: the layout arithmetic, the free functions that work on
 * curves, grids and images, and the page object itself. The first two call functions with plain
 * values and compare numbers. The page tests share a fixture that builds a document with its
 * preset, binds a page to it and records the signals the page emits and the undo steps it leaves.
 * A test there usually bends a curve or grid, fires a click handler, then reads back the curve,
 * the enable flag, the undo list and the stale stages. Key states and the update lock count are
 * shared state, so tests set them just before the action that depends on them.
 */
#include "app/pages/ModelCurvesPage.h"

#include <gtest/gtest.h>
#include "pipeline/Controllers.h"
#include "pipeline/VantorelPreset.h"

#include <QApplication>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "app/pages/EditorPattern.h"
#include "app/document/ProgramFlags.h"
#include "base/Images64.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelRadioGroup.h"
#include "base/Images.h"
#include "lut/EnvelopeDots.h"
#include "lut/Lib1DLUT.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"
#include "app/pages/WindowLayout.h"
#include "app/PageContextStandIn.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "lut/Lib3DLUT.h"
#include "platform/PlatformKeys.h"
#include "support/QtApplicationForTests.h"

using namespace vantorel::test;

namespace {

// ---------------------------------------------------------------- layout

struct LayoutCase {
  // Page size in pixels, as passed to the layout function.
  int32_t Width, Height;
  bool Stacked;
};

class CurvesPageLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Checks one page size with both halves shown. Stacked halves keep nearly the full page width,
// while side by side they keep nearly the full height, so each branch tests the dimension that the
// arrangement leaves undivided.
TEST_P(CurvesPageLayoutTest, NarrowPagesStackTheHalvesWhateverTheirHeight) {
  const LayoutCase c = GetParam();
  const TCurvesPageLayout l = CurvesPageLayout(c.Width, c.Height, true, true);
  EXPECT_EQ(l.Stacked, c.Stacked);
  if (c.Stacked) {
    EXPECT_EQ(l.RGBArea.Left, 0);
    EXPECT_GT(l.RGBArea.Top, l.ModelBox.Top + l.ModelBox.Height) << "the RGB half starts below the model box";
    // The box gives up 87 pixels of width in total: a 719 wide page leaves 632.
    EXPECT_EQ(l.ModelBox.Width, c.Width - 20 - 67);
  } else {
    EXPECT_EQ(l.RGBArea.Top, 0);
    EXPECT_GT(l.RGBArea.Left, l.ModelBox.Left + l.ModelBox.Width) << "the RGB half starts right of the model box";
    // Side by side, 118 pixels of height go to what lies above and below the box: 600 leaves 482.
    EXPECT_EQ(l.ModelBox.Height, c.Height - 118);
  }
  // Both boxes must have the same size in either arrangement.
  EXPECT_EQ(l.RGBBox.Width, l.ModelBox.Width);
  EXPECT_EQ(l.RGBBox.Height, l.ModelBox.Height);
}

// The 719 and 720 wide cases bracket the width limit. From 720 up the proportions decide:
// 1000x1200, taller than wide, is stacked, while 1400x1300 is not.
INSTANTIATE_TEST_SUITE_P(Sizes, CurvesPageLayoutTest,
                         ::testing::Values(LayoutCase{719, 150, true}, LayoutCase{719, 600, true},
                                           LayoutCase{719, 3000, true}, LayoutCase{720, 600, false},
                                           LayoutCase{1000, 600, false}, LayoutCase{1000, 1200, true},
                                           LayoutCase{1400, 1300, false}));

// Pins exact pixels for one common size. Each half is 500 wide, so a box is 500 - 20 - 67 = 413
// wide and the RGB half repeats the model half's positions shifted by 500, as in 75 and 575.
TEST(CurvesPageLayout, SideBySideAtAThousandBySixHundred) {
  const TCurvesPageLayout l = CurvesPageLayout(1000, 600, true, true);
  EXPECT_EQ(l.RGBArea.Left, 500);
  EXPECT_EQ(l.ModelBox, (TLayoutRect{75, 29, 413, 482}));
  EXPECT_EQ(l.RGBBox, (TLayoutRect{575, 29, 413, 482}));
  EXPECT_EQ(l.ModeSwitch, (TLayoutRect{505, 29, 65, 22}));
  EXPECT_EQ(l.ModelMenuLeft, 473);
  EXPECT_EQ(l.RGBMenuLeft, 973);
  EXPECT_EQ(l.RGBSelectorLeft, 500 + CurvesSelectorLeft);
  // A wheel takes a third of the box width, 413 / 3 = 137 in whole pixels, and is 14 pixels taller
  // than wide, which gives 151.
  EXPECT_EQ(l.Wheels[0], (TLayoutRect{575, 29, 137, 151}));
  EXPECT_EQ(l.Wheels[1].Left, 575 + 137);
  // The multiplication comes before the division: 2 * 413 / 3 is 275, whereas twice the rounded
  // 137 would be 274. Rounding each wheel's offset on its own keeps the error from adding up.
  EXPECT_EQ(l.Wheels[2].Left, 575 + 2 * 413 / 3);
  EXPECT_EQ(l.Rings, (TLayoutRect{575, 137 + 14 + 34, 413, 25}));
  EXPECT_EQ(l.DepthTop, 3);
}

TEST(CurvesPageLayout, OneHalfTakesTheWholeWidth) {
  const TCurvesPageLayout rgb = CurvesPageLayout(1000, 600, false, true);
  EXPECT_EQ(rgb.RGBArea.Left, 0);
  // With one half hidden the other gets the whole page: 1000 - 87 = 913.
  EXPECT_EQ(rgb.RGBBox, (TLayoutRect{75, 29, 913, 482}));
  // Wheels no higher than the box.
  const TCurvesPageLayout low = CurvesPageLayout(1000, 300, false, true);
  // A third of 913 would be 304, but the box is only 300 - 118 = 182 high, so the height limits
  // the wheel.
  EXPECT_EQ(low.Wheels[0].Width, 182);
  const TCurvesPageLayout model = CurvesPageLayout(700, 500, true, false);
  // 700 is below the width that stacks two halves, but a single half has nothing to stack.
  EXPECT_FALSE(model.Stacked);
  EXPECT_EQ(model.ModelBox, (TLayoutRect{75, 29, 613, 382}));
}

// Compares each layout with command rows against the same page without them. The rows may only
// shorten the boxes; they must not flip the arrangement, or the halves would jump when buttons
// appear.
TEST(CurvesPageLayout, CommandRowsComeOutOfTheBoxesAndKeepTheHalvesWhereTheyWere) {
  const int32_t pitch = TWindowMetrics::CommandRowPitch;
  struct Case {
    int32_t Width, Height;
    bool Model;
    int32_t RGBBoxLoss;  // per row under the RGB box
  };
  // Stacked halves share the loss; side by side, and the RGB half alone,
  // the box gives up the whole row.
  for (const Case c : {Case{560, 560, true, pitch / 2}, Case{1000, 600, true, pitch}, Case{1000, 600, false, pitch}}) {
    const TCurvesPageLayout none = CurvesPageLayout(c.Width, c.Height, c.Model, true);
    // Distance from the RGB box to the page bottom without command rows. It serves as the baseline
    // that must grow by one pitch per row.
    const int32_t spaceUnder = c.Height - (none.RGBBox.Top + none.RGBBox.Height);
    for (const int32_t rows : {1, 3}) {
      const TCurvesPageLayout l = CurvesPageLayout(c.Width, c.Height, c.Model, true, rows);
      EXPECT_EQ(l.Stacked, none.Stacked) << c.Width << "x" << c.Height;
      EXPECT_EQ(l.RGBBox.Height, none.RGBBox.Height - rows * c.RGBBoxLoss) << c.Width << "x" << c.Height;
      EXPECT_EQ(l.ModelBox.Height, l.RGBBox.Height);
      // Holds for stacked halves too: each box loses half a pitch, so the RGB half moves up by one
      // half and its box shrinks by the other, which frees a full pitch at the bottom.
      EXPECT_EQ(c.Height - (l.RGBBox.Top + l.RGBBox.Height), spaceUnder + rows * pitch) << c.Width << "x" << c.Height;
    }
  }
  // Rows for the RGB half's buttons take nothing when that half is hidden.
  EXPECT_EQ(CurvesPageLayout(700, 500, true, false, 2).ModelBox, CurvesPageLayout(700, 500, true, false).ModelBox);
}

TEST(CurvesPageLayout, CommandShelvesLieUnderTheRGBBoxBesideItsToolsAndInsideThePage) {
  const int32_t height = 560;
  const TCurvesPageLayout l = CurvesPageLayout(560, height, true, true, 1);
  // Width already taken in the method row, so the first shelf has to start to the right of it.
  const int32_t methodRowUsed = 164;
  const std::vector<QRect> shelves = CurvesCommandShelves(l, methodRowUsed, height);
  const int32_t boxBottom = l.RGBBox.Top + l.RGBBox.Height;
  const int32_t boxRight = l.RGBBox.Left + l.RGBBox.Width;
  // Fatal on failure, because the lines below index the first two shelves directly and the loop
  // needs a third to check anything.
  ASSERT_GE(shelves.size(), 3u);
  // Right of the method and its switch, right of the target tools and their
  // companions, then whole rows of the box's width.
  EXPECT_EQ(shelves[0].left(), l.RGBBox.Left + methodRowUsed + TWindowMetrics::CommandButtonGap);
  EXPECT_EQ(shelves[0].top(), boxBottom + CurvesMethodRowOffset);
  // The right side is the left edge of the last companion, so the shelf must start strictly beyond
  // it.
  EXPECT_GT(shelves[1].left(), l.RGBBox.Left + CurvesTATWidth + (CurvesToolCompanions - 1) * CurvesToolCompanionPitch);
  EXPECT_EQ(shelves[1].top(), boxBottom + CurvesToolsRowOffset);
  for (size_t i = 2; i < shelves.size(); ++i) {
    EXPECT_EQ(shelves[i].left(), l.RGBBox.Left);
    EXPECT_EQ(shelves[i].top(), shelves[i - 1].top() + TWindowMetrics::CommandRowPitch);
  }
  for (const QRect& s : shelves) {
    // QRect counts its right and bottom edges as the last pixel inside, hence the minus one here
    // and in the check against the page height.
    EXPECT_EQ(s.right(), boxRight - 1);
    EXPECT_EQ(s.height(), TWindowMetrics::CommandButtonHeight);
    EXPECT_LE(s.bottom(), height - 1);
    EXPECT_GT(s.top(), boxBottom);
  }
  // One row more gives one shelf more.
  EXPECT_EQ(CurvesCommandShelves(CurvesPageLayout(560, height, true, true, 2), methodRowUsed, height).size(),
            shelves.size() + 1);
}

// ---------------------------------------------------------------- plain rules

TEST(ModelCurveRules, ResetStatesAndNames) {
  // Starts with an additional point, so the count of two proves that the reset drops points as
  // well as setting values.
  TEnvelopeDots c;
  c.AddPoint(8000, 3000, 100);
  ResetModelCurve(c, 1);
  ASSERT_EQ(c.Count(), 2);
  EXPECT_EQ(c.Point(0).Y, 16387);
  EXPECT_EQ(c.Point(1).Y, 16387);
  // The reset shape depends on the curve's index: curve 1 goes flat at 16387, while curve 3 ends
  // at the full 32767.
  ResetModelCurve(c, 3);
  EXPECT_EQ(c.Point(1).Y, 32767);
  // A bracketed prefix is cut off the item text; text without one comes back unchanged.
  EXPECT_EQ(ModelCurveNameOfItem("[x12]Sat/Luma"), "Sat/Luma");
  EXPECT_EQ(ModelCurveNameOfItem("Plain"), "Plain");
  EXPECT_EQ(WheelChangeStepName(7, 1), "Change Gamma ring");
  EXPECT_EQ(WheelChangeStepName(8, 0), "Change Shadows ring");
  EXPECT_EQ(WheelChangeStepName(8, 2), "Change Highlights ring");
}

// Replaces a curve's points by the given list. The count is set first because SetPoint writes by
// index, and Recalc runs once after the last point, still inside the edit scope. Callers pass the
// points in rising X.
void SetCurve(TEnvelopeDots& c, std::initializer_list<std::pair<int32_t, int32_t>> points) {
  const TEnvelopeDots::TEditScope edit(c);
  c.SetCount(static_cast<int32_t>(points.size()));
  int32_t i = 0;
  for (const auto& [x, y] : points) c.SetPoint(i++, x, y);
  c.Recalc();
}

// Puts a grid into the known starting state: 9x9 dots over -1000 to 1000. Tests also call it again
// on a changed grid to get the neutral radii back.
void NeutralGrid(T2DEnvelopeDots& g) {
  g.SetBounds(-1000, -1000, 1000, 1000);
  g.SetSize(9, 9);
  g.InitializeRectangular(true);
}

// Takes a snapshot of the dots' distances from the centre, row by row. Two snapshots can be
// compared index by index as long as the grid keeps its size.
std::vector<int32_t> Radii(const T2DEnvelopeDots& g) {
  std::vector<int32_t> r;
  for (const auto& row : g.Dots)
    for (const TDotPoint& d : row) r.push_back(d.Distance());
  return r;
}

TEST(ModelCurveRules, SaturationCurveSetsTheRadiusOfEveryDot) {
  T2DEnvelopeDots g;
  NeutralGrid(g);
  const std::vector<int32_t> start = Radii(g);
  TEnvelopeDots identity;
  identity.Reset(2);
  double chroma = 0;
  ASSERT_TRUE(ApplySaturationCurveToGrid(identity, g, chroma));
  EXPECT_EQ(Radii(g), start) << "the identity keeps every radius";

  TEnvelopeDots half;
  // Y runs to 32767 while X runs to 16384, so ending at 16384 means half the full output: the
  // curve halves saturation.
  SetCurve(half, {{0, 0}, {16384, 16384}});
  // The grid still has its starting radii here, since the identity just left them unchanged, so
  // the result can be compared with start.
  ASSERT_TRUE(ApplySaturationCurveToGrid(half, g, chroma));
  const std::vector<int32_t> after = Radii(g);
  for (size_t i = 0; i < start.size(); ++i) {
    const double expected = std::nearbyint(start[i] / 2.0);
    EXPECT_NEAR(after[i], expected, 1.0) << "dot " << i;
  }
  for (const auto& row : g.Dots)
    for (const TDotPoint& d : row) EXPECT_EQ(d.Pinned, 1);
}

// Extraction moves a grid's chroma change into a curve and rewrites the grids so that curve and
// grid together give the same result as before.
TEST(ModelCurveRules, ExtractedCurveAndRewrittenGridsKeepTheResult) {
  T2DEnvelopeDots first, second;
  NeutralGrid(first);
  NeutralGrid(second);
  // The first grid shrinks chroma to 80 %; the second, not measured, is neutral.
  for (auto& row : first.Dots)
    for (TDotPoint& d : row) d.Scale(0.8f);
  std::vector<int32_t> secondStart = Radii(second);
  TEnvelopeDots satSat;
  int32_t index = -1;
  // The first list holds the grids to measure, the second those to rewrite. The second grid is
  // only in the latter, so it must not influence the curve but still has to be compensated for it.
  ASSERT_TRUE(ExtractSaturationCurveFromGrids({&first}, {&first, &second}, satSat, index));
  ASSERT_EQ(satSat.Count(), 16);
  for (int32_t i = 0; i < satSat.Count(); ++i) {
    const TEnvelopePoint& p = satSat.Point(i);
    // X from 0 to 16384 stands for chroma 0 to 1300, so points above roughly 12603 lie past chroma
    // 1000.
    if (p.X * 1300.0 / 16384.0 > 1000) continue;  // outside the lattice
    // The factor 2 comes from the axes' different scales. At X 4096 the identity gives 8192 and
    // the 80 % curve about 6554.
    EXPECT_NEAR(p.Y, 0.8 * 2.0 * p.X, 200) << "point " << i;
  }
  // The first grid goes back to neutral radii, the second takes the inverse.
  const std::vector<int32_t> firstNow = Radii(first), secondNow = Radii(second);
  NeutralGrid(first);
  const std::vector<int32_t> neutral = Radii(first);
  for (size_t i = 0; i < neutral.size(); ++i) {
    // Input chroma 1000 maps to 800 on this curve, so the inverse is known only up to about there;
    // 780 stays inside.
    if (neutral[i] > 780) continue;  // the inverse leaves the curve's range there
    // A dot that started at 250 was shrunk to 200 and comes back to 250.
    EXPECT_NEAR(firstNow[i], neutral[i], 12) << "dot " << i;
    // A neutral 250 becomes 312.5, which the 80 % curve brings back to 250.
    EXPECT_NEAR(secondNow[i], secondStart[i] / 0.8, 14) << "dot " << i;
  }
}

TEST(ModelCurveRules, NeutralGridsGiveTheIdentitySaturationCurve) {
  T2DEnvelopeDots g;
  NeutralGrid(g);
  const std::vector<int32_t> start = Radii(g);
  TEnvelopeDots satSat;
  int32_t index = -1;
  ASSERT_TRUE(ExtractSaturationCurveFromGrids({&g}, {&g}, satSat, index));
  for (int32_t i = 0; i < satSat.Count(); ++i) {
    const TEnvelopePoint& p = satSat.Point(i);
    if (p.X * 1300.0 / 16384.0 > 1000) continue;
    EXPECT_NEAR(p.Y, std::min(2 * p.X, 32767), 3) << "point " << i;
  }
  const std::vector<int32_t> now = Radii(g);
  for (size_t i = 0; i < start.size(); ++i) {
    // Dots towards the corners lie farther out than 1000, up to about 1414, beyond the range
    // compared here.
    if (start[i] > 1000) continue;
    EXPECT_NEAR(now[i], start[i], 2) << "dot " << i;
  }
}

// A gradient of greys and colours, 16-bit, all pixels counted.
void Gradient(TImage64& image) {
  // A fatal assertion needs a void function and leaves only this helper, not the calling test. The
  // caller owns the image and has to dispose of it.
  ASSERT_TRUE(TImage64::Alloc(image, 64, 16));
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      // Spreads 64 columns over the full 16-bit range: column 0 gives 0 and column 63 gives 65535.
      const auto v = static_cast<uint16_t>(x * 65535 / 63);
      image.Data[y * 64 + x] = {v, static_cast<uint16_t>(v * (y + 1) / 16), static_cast<uint16_t>(v / 2), 65535};
    }
}

TEST(ModelCurveRules, LuminanceCurveIsTheIdentityWhenNothingChangedLightness) {
  TImage64 before{}, after{};
  Gradient(before);
  Gradient(after);
  TEnvelopeDots curve;
  MakeLuminanceCurveFromImages(before, after, curve);
  // Samples the whole input range. The allowed error, about 128, is one step of an 8-bit scale in
  // the curve's Y units.
  for (int32_t x = 0; x <= 16384; x += 256)
    EXPECT_NEAR(curve.GetValueS(float(x)), x * 32767.0 / 16384.0, 32768.0 / 255.0) << "x " << x;
  EXPECT_EQ(curve.Bipolar, 0);
  TImage64::Dispose(before);
  TImage64::Dispose(after);
}

// With every colour channel cut to 60 %, the curve has to lift the midtones: at input 8192 it must
// exceed the identity's 16384 by more than 2000.
TEST(ModelCurveRules, LuminanceCurveBrightensWhatTheStagesDarkened) {
  TImage64 before{}, after{};
  Gradient(before);
  Gradient(after);
  for (int64_t i = 0; i < after.Size; ++i) {
    TRGBAPixel64& p = after.Data[i];
    p.R = static_cast<uint16_t>(p.R * 0.6);
    p.G = static_cast<uint16_t>(p.G * 0.6);
    p.B = static_cast<uint16_t>(p.B * 0.6);
  }
  // Transparent pixels do not count: make them say the opposite.
  before.Data[0].A = 0;
  TEnvelopeDots curve;
  MakeLuminanceCurveFromImages(before, after, curve);
  EXPECT_GT(curve.GetValueS(8192.0f), 16384.0f + 2000.0f);
  TImage64::Dispose(before);
  TImage64::Dispose(after);
}

// Reads pixels in one column from both halves of the picture, so both stem from the same grey and
// differ only by the table applied to the lower one.
TEST(ModelCurveRules, RailShowsTheGradeInItsLowerHalfOnly) {
  T1DLut lut;
  ASSERT_TRUE(lut.SetSize(25));
  lut.SetDefault();
  for (int32_t i = 0; i < lut.NumLevels; ++i) lut.R[i] *= 0.5f;  // red halved
  TImage32 picture{};
  ASSERT_TRUE(TImage32::Alloc(picture, 60, 20));
  MakeRingsRailPicture(lut, picture);
  const auto at = [&](int32_t x, int32_t y) { return picture.Data[y * 60 + x]; };
  EXPECT_EQ(at(0, 5), 0xFF606060u) << "frame";
  EXPECT_EQ(at(59, 15), 0xFF606060u) << "frame";
  // Row 5 lies in the upper half of the 20 rows, row 15 in the lower.
  const uint32_t plain = at(40, 5), graded = at(40, 15);
  EXPECT_EQ(plain >> 24, 0xFFu);
  EXPECT_EQ(graded >> 24, 0xFFu);
  // Pixels hold alpha in the top byte, then red, green and blue. Equal red and blue are taken as
  // grey here.
  EXPECT_EQ(plain & 0xFF, (plain >> 16) & 0xFF) << "upper half: grey";
  EXPECT_NEAR(double((graded >> 16) & 0xFF), ((plain >> 16) & 0xFF) / 2.0, 2.0) << "lower half: red halved";
  // The low 16 bits are green and blue, which the halved red must leave alone.
  EXPECT_EQ(graded & 0xFFFF, plain & 0xFFFF);
  EXPECT_GT(at(50, 5) & 0xFF, at(10, 5) & 0xFF) << "a gradient from left to right";
  TImage32::Dispose(picture);
}

// ---------------------------------------------------------------- the page

class ModelCurvesPageTest : public ::testing::Test {
protected:
  // The application must exist before any widget is made, and the document needs its preset before
  // the page can bind to it. Key states are cleared so that no modifier from an earlier test
  // changes a click.
  void SetUp() override {
    EnsureApplication<QApplication>();
    ClearKeyStates();
    AppReady = true;
    Context = std::make_unique<TPageContextStandIn>();
    TVantorelDocument& doc = Context->Doc;
    doc.CreateControllersArray();
    doc.CreatePreset();
    doc.CreateDistributionCalculator();
    Unit = doc.Preset->ModelCurves;
    RGB = doc.Preset->RGBCurves;
    NeutralGrid(Grid(0));
    NeutralGrid(Grid(1));
    Page = std::make_unique<TModelCurvesPage>(Context->Context());
    Page->Bind(*doc.Preset);
    // The signals are connected after Bind, so whatever the page emits while being built and bound
    // does not reach the recorded values.
    QObject::connect(Page.get(), &TModelCurvesPage::CurvesPageSwitchSet, [this](bool on) { PageSwitch = on; });
    QObject::connect(Page.get(), &TModelCurvesPage::ABPageSwitchSet, [this](bool on) { ABSwitch = on; });
    QObject::connect(Page.get(), &TModelCurvesPage::TargetToolChanged, [this](int item) { Tools.push_back(item); });
  }
  void TearDown() override {
    // The page goes first because it was built on the context and bound to the preset inside it.
    Page.reset();
    Context.reset();
    ClearKeyStates();
    AppReady = false;
  }
  TEnvelopeDots& Curve(int i) { return *Page->Curve(i); }
  // Clicks the real switch control, so the page's own handling of modifier keys takes part.
  void ClickSwitch(int item) { Page->SatLumRadioGroup->GetSwitchControl(item)->Click(); }
  // The A/B page's lattices: 0 highlights, 1 shadows.
  T2DEnvelopeDots& Grid(int i) {
    TABGridAdjustments& ab = *Context->Doc.Preset->ABGrid;
    return *(i == 0 ? ab.Highlights : ab.Shadows)->Lattice;
  }
  std::vector<std::string>& Steps() { return Context->Undo.Steps; }
  // Every stage as a finished calculation leaves it, so that what the page
  // makes stale shows.
  void MarkStagesComputed() {
    TVantorelPresetCalculator& c = *Context->Doc.PresetCalculator;
    for (T3DLut& lut : c.StepLuts) lut.Computed = 1;
    c.MaskSourceLut.Computed = 1;
  }

  std::unique_ptr<TPageContextStandIn> Context;
  // Unit and RGB point into the preset owned by the context's document, so they are valid only
  // while Context lives.
  TModelCurvesAdjustments* Unit = nullptr;
  TRGBCurvesAdjustments* RGB = nullptr;
  std::unique_ptr<TModelCurvesPage> Page;
  // What the page asked of the window.
  bool PageSwitch = false, ABSwitch = false;
  std::vector<int> Tools;
};

TEST_F(ModelCurvesPageTest, CtrlClickOnTheSatLumaSwitchResetsItFlat) {
  SetCurve(Curve(1), {{0, 9000}, {8000, 20000}, {16384, 3000}});
  Unit->SatLumaCurveEnabled->SetBoolean(true);
  // The key stays down to the end of the test; TearDown clears it.
  SetKeyDown(VK_CONTROL, true);
  ClickSwitch(1);
  ASSERT_EQ(Curve(1).Count(), 2);
  EXPECT_EQ(Curve(1).Point(0).Y, 16387);
  EXPECT_EQ(Curve(1).Point(1).Y, 16387);
  EXPECT_FALSE(Unit->SatLumaCurveEnabled->GetBoolean());
  ASSERT_EQ(Steps().size(), 1u);
  EXPECT_EQ(Steps()[0], "Reset Sat/Luma curve");
}

// The clicks build on each other: the Shift click smooths curve 3 and leaves it on, so the plain
// click that follows turns it off.
TEST_F(ModelCurvesPageTest, SwitchClicksSmoothOrTurnTheCurve) {
  SetCurve(Curve(3), {{0, 0}, {4000, 20000}, {8000, 4000}, {12000, 28000}, {16384, 32767}});
  const std::string zigzag = Curve(3).AsText();
  SetKeyDown(VK_SHIFT, true);
  ClickSwitch(3);
  EXPECT_EQ(Steps().back(), "Smooth Sat/Sat curve");
  EXPECT_TRUE(Unit->SaturationCurveEnabled->GetBoolean());
  EXPECT_NE(Curve(3).AsText(), zigzag) << "smoothed";
  // Without the release the next click would smooth again.
  SetKeyDown(VK_SHIFT, false);
  ClickSwitch(3);
  EXPECT_EQ(Steps().back(), "Turn off Sat/Sat curve");
  EXPECT_FALSE(Unit->SaturationCurveEnabled->GetBoolean());
  ClickSwitch(2);
  EXPECT_EQ(Steps().back(), "Turn on Luma/Sat curve");
  EXPECT_TRUE(Unit->LumaSatCurveEnabled->GetBoolean());
  EXPECT_TRUE(PageSwitch);
}

// Runs the reset once on its own and once inside an outer update lock. The values must change both
// times, but only the outermost operation may leave an undo step.
TEST_F(ModelCurvesPageTest, ResetAllPutsTheDepthBackAndRecordsOnlyAsOutermost) {
  for (const int32_t outerLocks : {0, 1}) {
    SCOPED_TRACE(outerLocks);
    Steps().clear();
    // Clears the flag first, so finding it set afterwards proves that this reset raised it.
    Context->Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfCLPage, false);
    RGB->RGBDepth->SetValue(0.8f);
    SetCurve(Curve(0), {{0, 0}, {8000, 20000}, {16384, 32767}});
    Unit->LuminanceCurveEnabled->SetBoolean(true);
    // The lock is held only around the click, so the preparation above runs unlocked and the next
    // pass starts from zero.
    Context->Doc.UpdateLockCount = outerLocks;
    Page->ResetLabCurvesMenuItemClick();
    Context->Doc.UpdateLockCount = 0;
    EXPECT_EQ(RGB->RGBDepth->Value, 0.5f) << "depth 100";
    EXPECT_EQ(Curve(0).Count(), 2);
    EXPECT_FALSE(Unit->LuminanceCurveEnabled->GetBoolean());
    EXPECT_TRUE(Context->Doc.DistributionCalculator->TakeFlag(TVantorelDistributionCalculator::dfCLPage))
        << "the A/B and C/L distributions follow";
    EXPECT_EQ(Steps(), outerLocks ? std::vector<std::string>{} : std::vector<std::string>{"Model Curves Reset"});
  }
}

TEST_F(ModelCurvesPageTest, ApplyingTheSaturationCurveMovesItIntoBothGrids) {
  // Ends at half the full output, so each dot's radius should halve.
  SetCurve(Curve(3), {{0, 0}, {16384, 16384}});
  Unit->SaturationCurveEnabled->SetBoolean(true);
  // Grid 1 is the shadows lattice; checking it shows that the change reaches more than the first
  // grid.
  const std::vector<int32_t> start = Radii(Grid(1));
  Page->CurvesMenuApplySaturationcurvetoABgridClick();
  const std::vector<int32_t> now = Radii(Grid(1));
  for (size_t i = 0; i < start.size(); ++i) EXPECT_NEAR(now[i], std::nearbyint(start[i] / 2.0), 1.0);
  EXPECT_FALSE(Unit->SaturationCurveEnabled->GetBoolean()) << "the curve's effect lives in the grids";
  EXPECT_TRUE(ABSwitch);
  EXPECT_EQ(Steps(), std::vector<std::string>{"Apply Saturation curve to A/B grid"});
}

TEST_F(ModelCurvesPageTest, ExtractMeasuresTheSecondGridOnlyWhenDoubleIsOn) {
  // Halves only the second grid. Had it been measured, the curve would fall well below the
  // identity value of 8192 at 4096.
  for (auto& row : Grid(1).Dots)
    for (TDotPoint& d : row) d.Scale(0.5f);
  Page->ExtractSaturationcurvefromABgrid1Click();
  EXPECT_EQ(Page->SatLumRadioGroup->ItemIndex(), 3);
  EXPECT_NEAR(Curve(3).GetValueS(4096.0f), 8192.0f, 300.0f) << "the shrunk second grid was not measured";
  EXPECT_EQ(Steps().back(), "Extract Saturation curve from A/B grid");
  // Both grids were rewritten (pinned), the second one included.
  EXPECT_EQ(Grid(1).Dots[2][2].Pinned, 1);

  // The first extraction rewrote both grids, so they are made neutral again before the second
  // case.
  NeutralGrid(Grid(0));
  NeutralGrid(Grid(1));
  for (auto& row : Grid(1).Dots)
    for (TDotPoint& d : row) d.Scale(1.5f);
  Context->Doc.Preset->ABGrid->Double->SetBoolean(true);
  Page->ExtractSaturationcurvefromABgrid1Click();
  // The limit is about 10650. The neutral first grid alone gives 8192, and even a plain average of
  // 1 and 1.5 would reach only 10240.
  EXPECT_GT(Curve(3).GetValueS(4096.0f), 8192.0f * 1.3f) << "the widened second grid counts now";
}

TEST_F(ModelCurvesPageTest, MakeLuminanceCurveGivesTheIdentityForNeutralStages) {
  TImage64 before{}, after{};
  Gradient(before);
  Gradient(after);
  // Neutral stages: the processing image leaves them as it came.
  Context->Doc.ProcessingImage().CopyFromImage64(before);
  // Bends the curve beforehand, so an identity found afterwards must come from the calculation and
  // not from the starting state.
  SetCurve(Curve(0), {{0, 0}, {8000, 25000}, {16384, 32767}});
  Page->MakeLightnessCurveGlyphSwitchClick();
  for (int32_t x = 0; x <= 16384; x += 512)
    EXPECT_NEAR(Curve(0).GetValueS(float(x)), x * 32767.0 / 16384.0, 32768.0 / 255.0) << "x " << x;
  EXPECT_EQ(Steps(), std::vector<std::string>{"Make Luminance curve"});
  EXPECT_TRUE(PageSwitch);
  TImage64::Dispose(before);
  TImage64::Dispose(after);
}

// The mouse handler takes Alt first and Shift second. The test follows one preview that ends by
// releasing the key and one that ends by releasing the mouse, because only the latter makes stages
// stale.
TEST_F(ModelCurvesPageTest, AltPreviewShowsTheStageAndInvalidatesOnRelease) {
  Curve(0).AddAndSelectPoint(8192, 16384);
  Page->CurvesSaturationLuminanceGraphBox->SetCurrentEnvelope(0);
  // Stages have to count as computed first, or the checks for staleness could not tell what the
  // page invalidated.
  MarkStagesComputed();
  Page->GraphBoxMouseDown(true, true);
  EXPECT_EQ(Context->Doc.PreviewStep, 0) << "Alt with Shift is no preview";
  Page->GraphBoxMouseDown(true, false);
  EXPECT_EQ(Context->Doc.PreviewStep, psModelCurves);
  // The selected point's X as a percentage of the range: 8192 of 16384 is 50.
  EXPECT_EQ(Context->Doc.PreviewPosition, 50);
  // Alt released without a drag: the preview ends without stale stages.
  Page->GraphBoxKeyChange(false, false);
  EXPECT_EQ(Context->Doc.PreviewStep, 0);
  EXPECT_FALSE(Context->Doc.StageStale(StageInput));
  Page->GraphBoxMouseDown(true, false);
  Page->GraphBoxMouseUp();
  EXPECT_EQ(Context->Doc.PreviewStep, 0);
  EXPECT_TRUE(Context->Doc.StageStale(StageInput));
  EXPECT_FALSE(Context->Doc.StageStale(StageMaskKey)) << "the stages from the input on only";
}

TEST_F(ModelCurvesPageTest, ModelTargetToolsParkTheOthersOrGiveTheToolBack) {
  // Tools collects the emitted values in order, so the final comparison covers both the two
  // signals expected and the silence for -3.
  Page->ModelCurvesTATTypeRadioGroup->SetItemIndex(2);
  Page->ModelCurvesTATTypeRadioGroup->SetItemIndex(-1);
  // A parked selector (below -1) tells nothing.
  Page->ModelCurvesTATTypeRadioGroup->SetItemIndex(-3);
  EXPECT_EQ(Tools, (std::vector<int>{2, -1}));
}

TEST_F(ModelCurvesPageTest, FilmCurveRecordsOnlyWithoutALock) {
  MarkStagesComputed();
  Page->FilmCurveComboBoxControllerChange(1);
  EXPECT_TRUE(Context->Doc.StageStale(1));
  EXPECT_FALSE(Context->Doc.StageStale(StageMaskKey)) << "the film curve feeds stage 1 on";
  EXPECT_EQ(Steps(), std::vector<std::string>{"Switch Film Curve"});
  // With a lock held, the change counts as part of a larger operation, so the list must stay at
  // the one step recorded above.
  Context->Doc.UpdateLockCount = 1;
  Page->FilmCurveComboBoxControllerChange(1);
  Context->Doc.UpdateLockCount = 0;
  EXPECT_EQ(Steps().size(), 1u);
}

}  // namespace
