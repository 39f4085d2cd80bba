// The chart panel on a started window: the type selector, the lattice over
// the image, the neutral label, sampling with the read-outs, the exposure
// from the chart, and Delta E while the calculator recomputes.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <QImage>

#include <QAction>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <fstream>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChartTestSupport.h"
#include "app/pages/TransformPage.h"
#include "app/commands/ChartCommands.h"
#include "app/document/ProgramFlags.h"
#include "app/commands/MainFormPages.h"
#include "controls/ImageWithZoom.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/ControlWidget.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphSwitch.h"
#include "matching/ChartReferenceFiles.h"
#include "matching/ChartTemplates.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "platform/GuiCalls.h"

using namespace vantorel::test;

namespace {

std::filesystem::path ArgyllChart(const char* name) { return std::filesystem::path("/usr/share/color/argyll/ref") / name; }

std::string Text(QLabel* l) { return l->text().toStdString(); }

// How many of ten points along a line (end points left out) have a white
// pixel within one pixel of them.
int WhiteAlong(const QImage& image, QPoint from, QPoint to) {
  int found = 0;
  for (int k = 1; k <= 10; ++k) {
    const QPoint at = from + (to - from) * k / 11;
    bool white = false;
    for (int dy = -1; dy <= 1 && !white; ++dy)
      for (int dx = -1; dx <= 1 && !white; ++dx) {
        const QPoint q = at + QPoint(dx, dy);
        white = image.rect().contains(q) && (image.pixel(q) & 0xFFFFFF) == 0xFFFFFF;
      }
    found += white;
  }
  return found;
}

// "Color Chart points": each sampled patch shows as a white line from its
// reference colour to where its sample lands, over the A/B and C/L boxes.
TEST_F(ChartWindowTest, ColorChartPointsDrawEachPatchsLineOverTheGridBoxes) {
  StartChart();
  // Every patch photographed grey: the samples sit in the middle of the
  // planes, the references where the card's colours are.
  PaintPatches(std::vector<TBGRAPixel128>(24, TBGRAPixel128{0.5f, 0.5f, 0.5f, 1}));
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->CalculateColorCheckerDeltaE();
  ASSERT_TRUE(panel->LinesAB.empty());
  ASSERT_NE(Parts(*form).CLGridEditor(), nullptr);
  TDisplacementGridBox* boxes[2] = {Parts(*form).Navigation()->Transform->DisplacementGridBox1,
                                    Parts(*form).CLGridEditor()->DisplacementGridBoxLA};
  for (TDisplacementGridBox* box : boxes) {
    ASSERT_NE(box, nullptr);
    if (box->width() < 100 || box->height() < 100) box->resize(300, 300);
  }
  const QImage offAB = boxes[0]->grab().toImage(), offCL = boxes[1]->grab().toImage();

  Parts(*form).Navigation()->ColorCheckerpoints1->setChecked(true);
  ASSERT_EQ(panel->LinesAB.size(), 24u);
  ASSERT_EQ(panel->LinesCL.size(), 24u);
  // The most saturated patch's line is the longest.
  const auto longest = [](const std::vector<TChartPatchLine>& lines) {
    return *std::max_element(lines.begin(), lines.end(), [](const TChartPatchLine& a, const TChartPatchLine& b) {
      return std::hypot(a.RefA - a.SampleA, a.RefB - a.SampleB) < std::hypot(b.RefA - b.SampleA, b.RefB - b.SampleB);
    });
  };
  const TChartPatchLine ab = longest(panel->LinesAB);
  EXPECT_NEAR(ab.SampleA, 0, 1);
  EXPECT_NEAR(ab.SampleB, 0, 1);
  const auto onPlane = [&](float a, float b) {
    return boxes[0]->Calibrate(int32_t(std::lround(a * 10)), int32_t(std::lround(b * 10)), true);
  };
  const QImage onAB = boxes[0]->grab().toImage();
  const QPoint from = onPlane(ab.RefA, ab.RefB), to = onPlane(ab.SampleA, ab.SampleB);
  EXPECT_GE(WhiteAlong(onAB, from, to), 9);
  EXPECT_LE(WhiteAlong(offAB, from, to), 3);

  const TChartPatchLine cl = longest(panel->LinesCL);
  const auto onCL = [&](float l, float a, float b) {
    int32_t x = 0, y = 0;
    Parts(*form).CLGridEditor()->Axis().ToGrid1(l, a, b, x, y);
    return boxes[1]->Calibrate(x, y, true);
  };
  const QImage onCLImage = boxes[1]->grab().toImage();
  const QPoint clFrom = onCL(cl.RefL, cl.RefA, cl.RefB), clTo = onCL(cl.SampleL, cl.SampleA, cl.SampleB);
  ASSERT_GT((clFrom - clTo).manhattanLength(), 20);
  EXPECT_GE(WhiteAlong(onCLImage, clFrom, clTo), 9);
  EXPECT_LE(WhiteAlong(offCL, clFrom, clTo), 3);

  Parts(*form).Navigation()->ColorCheckerpoints1->setChecked(false);
  EXPECT_TRUE(panel->LinesAB.empty());
  EXPECT_TRUE(panel->LinesCL.empty());
}

}  // namespace

TEST_F(ChartWindowTest, TemplatesResizeTheLatticeAndKeepTheSelectorHonest) {
  StartChart();
  T2DEnvelopeDots& l = panel->Lattice();
  EXPECT_EQ(l.Cols, 6);
  EXPECT_EQ(l.Rows, 4);
  EXPECT_FALSE(panel->ColorCheckerDisplacementGridBox->isHidden());
  EXPECT_FALSE(panel->isHidden());
  // A 3 x 2 lattice first, so that each card has something to change.
  inputAnswers = {std::string("3"), std::string("2")};
  SelectType(TypeCount() - 4);
  ASSERT_EQ(l.Cols, 3);
  SelectType(1);
  EXPECT_EQ(Parts(*form).ChartTable().Columns, 6);
  EXPECT_EQ(Parts(*form).ChartTable().Rows, 4);
  EXPECT_EQ(l.Cols, 6);
  EXPECT_EQ(l.Rows, 4);
  for (int32_t i = 0; i < Parts(*form).ChartTable().Count; ++i)
    ASSERT_EQ(bool(l.Dots[size_t(i % l.Cols)][size_t(i / l.Cols)].Enabled),
              !Parts(*form).ChartTable().Patches[size_t(i)].NoData)
        << i;
  // A card without reference data is refused: the table stays, and the
  // selector says "Custom" rather than naming a card it does not hold.
  const float firstL = Parts(*form).ChartTable().Patches[0].LabL;
  SelectType(3);
  EXPECT_EQ(Reported("no reference values for X-Rite Digital SG"), 1);
  EXPECT_EQ(Parts(*form).ChartTable().Columns, 6);
  EXPECT_EQ(Parts(*form).ChartTable().Patches[0].LabL, firstL);
  EXPECT_EQ(l.Cols, 6);
  EXPECT_EQ(panel->ColorCheckerTypeComboBox->currentIndex(), TypeCount() - 4);
}

// A card whose values come from a reference file of the system: the
// selector fills the table from it and the window says which file it read.
TEST_F(ChartWindowTest, ACardReadAtRunTimeNamesItsFile) {
  const std::filesystem::path refs = dir / "refs";
  std::filesystem::create_directories(refs);
  std::string text = "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n";
  for (char letter = 'A'; letter <= 'H'; ++letter)
    for (int n = 1; n <= 6; ++n) text += std::string(1, letter) + std::to_string(n) + " 50 1 2\n";
  vantorel::test::WriteFileBytes(refs / "SpyderChecker.cie", text + "END_DATA\n");
  const std::filesystem::path previous = SetChartReferenceFolder(refs);
  StartChart();
  int32_t spyder = -1;
  for (int32_t i = 0; i < TypeCount(); ++i)
    if (panel->ColorCheckerTypeComboBox->itemText(i) == "DataColor SpyderCheckr") spyder = i;
  ASSERT_GE(spyder, 0);
  SelectType(spyder);
  SetChartReferenceFolder(previous);
  EXPECT_EQ(Parts(*form).ChartTable().Columns, 8);
  EXPECT_EQ(Parts(*form).ChartTable().Rows, 6);
  EXPECT_EQ(panel->Lattice().Cols, 8);
  EXPECT_EQ(panel->ColorCheckerTypeComboBox->currentIndex(), spyder);
  EXPECT_EQ(LastNote(*form), "Reference values read from " + (refs / "SpyderChecker.cie").string());
  EXPECT_EQ(Reported(""), 0);
}

TEST_F(ChartWindowTest, CustomLatticeAsksColumnsThenRows) {
  StartChart();
  const int32_t custom = TypeCount() - 4;
  // Cancelled columns: back to the first card, nothing changed.
  SelectType(custom);
  EXPECT_EQ(inputs, (std::vector<std::string>{"Number of grid columns:"}));
  EXPECT_EQ(panel->ColorCheckerTypeComboBox->currentIndex(), 0);
  EXPECT_EQ(Parts(*form).ChartTable().Columns, 6);
  // Rows 0: nothing changes.
  inputs.clear();
  inputAnswers = {std::string("8"), std::string("0")};
  SelectType(custom);
  EXPECT_EQ(inputs, (std::vector<std::string>{"Number of grid columns:", "Number of grid rows:"}));
  EXPECT_EQ(Parts(*form).ChartTable().Columns, 6);
  EXPECT_EQ(Parts(*form).ChartTable().Count, 24);
  // Both answered: an 8 x 3 ramp.
  SelectType(0);
  inputAnswers = {std::string("8"), std::string("3")};
  SelectType(custom);
  EXPECT_EQ(Parts(*form).ChartTable().Columns, 8);
  EXPECT_EQ(Parts(*form).ChartTable().Rows, 3);
  EXPECT_EQ(panel->Lattice().Cols, 8);
  EXPECT_EQ(panel->Lattice().Rows, 3);
  EXPECT_LT(Parts(*form).ChartTable().Patches[0].LabL, Parts(*form).ChartTable().Patches[23].LabL);
}

TEST_F(ChartWindowTest, LoadingAChartFileUpdatesTheOverlayAndTheNeutralLabel) {
  const std::filesystem::path file = ArgyllChart("ColorChecker.cie");
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "argyll-ref is not installed (ColorChecker.cie)";
  StartChart();
  inputAnswers = {std::string("14"), std::string("10")};  // a 14 x 10 lattice first
  SelectType(TypeCount() - 4);
  ASSERT_EQ(panel->Lattice().Cols, 14);
  SetFileDialogRoutine([&](const TFileDialogRequest& r) {
    TFileDialogAnswer a;
    EXPECT_EQ(r.Filter, "Color chart files (*.cie;*.txt)|*.cie;*.txt|*.*|*.*");
    a.Accepted = true;
    a.Names = {file.string()};
    return a;
  });
  SelectType(TypeCount() - 3);
  EXPECT_EQ(panel->ColorCheckerTypeComboBox->currentIndex(), TypeCount() - 4);  // shows "Custom"
  EXPECT_EQ(Parts(*form).ChartTable().Columns, 6);
  EXPECT_EQ(Parts(*form).ChartTable().Rows, 4);
  EXPECT_EQ(Parts(*form).ChartTable().Patches[0].Name, "A01");
  EXPECT_EQ(panel->Lattice().Cols, 6);
  EXPECT_EQ(panel->Lattice().Rows, 4);
  // The neutral label follows the selection: the file marks its greys.
  T2DEnvelopeDots& l = panel->Lattice();
  l.DeselectAll();
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->UpdatePatchNeutralLabel();
  EXPECT_EQ(Text(panel->TessellonPatchNeutralLabel), "No selection");
  auto select = [&](int32_t patch, bool current) {
    TDotPoint& d = l.Dots[size_t(patch % l.Cols)][size_t(patch / l.Cols)];
    d.Selected = 1;
    if (current) l.EditCol = patch % l.Cols, l.EditRow = patch / l.Cols;
  };
  int32_t grey = -1, colour = -1;
  for (int32_t i = 0; i < Parts(*form).ChartTable().Count; ++i)
    (Parts(*form).ChartTable().Patches[size_t(i)].Neutral ? grey : colour) = i;
  ASSERT_GE(grey, 0);
  ASSERT_GE(colour, 0);
  select(grey, true);
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->UpdatePatchNeutralLabel();
  EXPECT_EQ(Text(panel->TessellonPatchNeutralLabel), "Neutral");
  l.DeselectAll();
  select(colour, true);
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->UpdatePatchNeutralLabel();
  EXPECT_EQ(Text(panel->TessellonPatchNeutralLabel), "Colored");
  select(grey, false);
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->UpdatePatchNeutralLabel();
  EXPECT_EQ(Text(panel->TessellonPatchNeutralLabel), "Various");
}

TEST_F(ChartWindowTest, AFileThatCannotBeReadKeepsTheTable) {
  StartChart();
  const std::filesystem::path bad = dir / "bad.cie";
  {
    std::ofstream f(bad);
    f << "NUMBER_OF_SETS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n";
  }
  inputAnswers = {std::string("14"), std::string("10")};
  SelectType(TypeCount() - 4);
  EXPECT_FALSE(Parts(*form).ColorChart()->LoadTessellonFile(bad));
  EXPECT_EQ(Parts(*form).ChartTable().Columns, 14);
  EXPECT_EQ(panel->Lattice().Cols, 14);
  EXPECT_EQ(Reported("Parsing error #0"), 1);
}

TEST_F(ChartWindowTest, SpaceBarHidesTheOverlayAndSwatchesHideIt) {
  StartChart();
  EXPECT_FALSE(panel->ColorCheckerDisplacementGridBox->isHidden());
  SpaceHeld = true;
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->UpdateChartOverlayControls();
  EXPECT_TRUE(panel->ColorCheckerDisplacementGridBox->isHidden());
  SpaceHeld = false;
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->UpdateChartOverlayControls();
  EXPECT_FALSE(panel->ColorCheckerDisplacementGridBox->isHidden());
  SelectType(TypeCount() - 1);
  EXPECT_TRUE(panel->ColorCheckerDisplacementGridBox->isHidden());
  // Leaving the tool hides the panel unless it is pinned.
  SelectType(0);
  Parts(*form).EditorTools().ToolQelRadioGroup->SetItemIndex(0);
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->UpdateChartOverlayControls();
  EXPECT_TRUE(panel->isHidden());
  panel->ColorCheckerPanelPinGlyphSwitch->setChecked(true);
  EXPECT_FALSE(panel->isHidden());
  EXPECT_TRUE(panel->ColorCheckerDisplacementGridBox->isHidden());
}

// Drags dot (C, R) of the chart overlay with the mouse by Offset pixels of the
// overlay, in a few steps, and returns the overlay as drawn then.
QImage DragOverlayDot(TChartPanel& panel, int32_t c, int32_t r, QPoint offset) {
  TDisplacementGridBox* box = panel.ColorCheckerDisplacementGridBox;
  const QPoint from = box->CalibrateDot(panel.Lattice().Dots[size_t(c)][size_t(r)], true);
  const QPoint to = from + offset;
  DragWithLeftButton(box, from, to);
  return box->grab().toImage();
}

int32_t TypeNamed(QComboBox* types, const char* name) {
  for (int32_t i = 0; i < types->count(); ++i)
    if (types->itemText(i) == name) return i;
  return -1;
}

// A card that states where its patches sit (the ColorChecker Passport's
// photo side, from the system's reference files): with a corner dragged,
// the dots between sit at the card's own places along each line, not spread
// evenly between the corners.
TEST_F(ChartWindowTest, ADraggedCornerTakesTheDotsToTheCardsPatchPlaces) {
  if (!std::filesystem::exists(ArgyllChart("ColorCheckerPassport.cie")) ||
      !std::filesystem::exists(ArgyllChart("ColorCheckerPassport.cht")))
    GTEST_SKIP() << "no reference files of the ColorChecker Passport";
  StartChart(900, 700);
  const int32_t passport = TypeNamed(panel->ColorCheckerTypeComboBox, "X-Rite Passport Photo (50)");
  ASSERT_GE(passport, 0);
  SelectType(passport);
  const TTessellonTable& table = Parts(*form).ChartTable();
  T2DEnvelopeDots& l = panel->Lattice();
  ASSERT_EQ(l.Cols, 8);
  ASSERT_EQ(l.Rows, 9);
  EXPECT_TRUE(l.PatternMode);
  // The top right patch goes right and down: the card now lies askew.
  ASSERT_TRUE(l.Dots[7][0].Enabled);
  const TDotPoint before = l.Dots[7][0];
  const QImage drawn = DragOverlayDot(*panel, 7, 0, QPoint(40, 30));
  ASSERT_NE(l.Dots[7][0].X, before.X);
  ASSERT_NE(l.Dots[7][0].Y, before.Y);

  // The corners span the card; each line between them is laid out by the
  // card's fractions (a patch without a place takes its even one).
  const auto place = [&](int32_t c, int32_t r) {
    const TTessellonPatch& p = table.Patches[size_t(r * 8 + c)];
    return p.HasPosition() ? std::pair<double, double>(p.X, p.Y) : std::pair<double, double>(c / 7.0, r / 8.0);
  };
  const auto at = [&](int32_t c, int32_t r) { return QPointF(l.Dots[size_t(c)][size_t(r)].X, l.Dots[size_t(c)][size_t(r)].Y); };
  const QPointF topLeft = at(0, 0), topRight = at(7, 0), bottomLeft = at(0, 8), bottomRight = at(7, 8);
  const auto expected = [&](int32_t c, int32_t r, bool even) {
    const double u = even ? c / 7.0 : place(c, r).first;
    const double vLeft = even ? r / 8.0 : place(0, r).second, vRight = even ? r / 8.0 : place(7, r).second;
    const QPointF left = topLeft + (bottomLeft - topLeft) * vLeft, right = topRight + (bottomRight - topRight) * vRight;
    return left + (right - left) * u;
  };
  double farthestFromEven = 0;
  QPointF farthest, farthestEven;
  uint32_t farthestColour = 0;
  int32_t shown = 0;
  for (int32_t r = 0; r < 9; ++r)
    for (int32_t c = 0; c < 8; ++c) {
      if (!l.Dots[size_t(c)][size_t(r)].Enabled) continue;
      ++shown;
      const QPointF want = expected(c, r, false), got = at(c, r);
      EXPECT_NEAR(got.x(), want.x(), 1.5) << c << "," << r;
      EXPECT_NEAR(got.y(), want.y(), 1.5) << c << "," << r;
      const QPointF even = expected(c, r, true);
      if (std::hypot(got.x() - even.x(), got.y() - even.y()) > farthestFromEven) {
        farthestFromEven = std::hypot(got.x() - even.x(), got.y() - even.y());
        farthest = got, farthestEven = even;
        farthestColour = uint32_t(l.Dots[size_t(c)][size_t(r)].Color);
      }
    }
  EXPECT_EQ(shown, 50);
  // The 24-patch half's columns sit well off the even spread.
  EXPECT_GT(farthestFromEven, 20.0);
  // The overlay draws that patch's marker at its place on the card.
  TDisplacementGridBox* box = panel->ColorCheckerDisplacementGridBox;
  const auto pixel = [&](QPointF p) {
    const QPoint at = box->Calibrate(int32_t(std::lround(p.x())), int32_t(std::lround(p.y())), true) + QPoint(2, 2);
    return drawn.rect().contains(at) ? QColor(drawn.pixel(at)) : QColor();
  };
  const QColor marker = ColorToQColor(farthestColour);
  EXPECT_EQ(pixel(farthest), marker);
  EXPECT_NE(pixel(farthestEven), marker);
  // The gap between the card's halves is no patch and none of its dots shows.
  for (int32_t c = 0; c < 8; ++c) EXPECT_FALSE(l.Dots[size_t(c)][4].Enabled) << c;
}

// The 24-patch card states no places: its dots follow a dragged corner just
// as an even lattice does, and the read-outs stay as they were.
TEST_F(ChartWindowTest, TheColorCheckerFollowsADraggedCornerEvenly) {
  StartChart(900, 700);
  T2DEnvelopeDots& l = panel->Lattice();
  ASSERT_EQ(l.Cols, 6);
  ASSERT_EQ(l.Rows, 4);
  EXPECT_TRUE(l.PatternMode);
  DragOverlayDot(*panel, 5, 3, QPoint(-35, 25));
  DragOverlayDot(*panel, 0, 0, QPoint(20, -15));
  T2DEnvelopeDots even;
  even.Assign(l);
  even.PatternMode = false;
  even.InterpolateUntouchedDots();
  for (int32_t c = 0; c < 6; ++c)
    for (int32_t r = 0; r < 4; ++r) {
      EXPECT_EQ(l.Dots[size_t(c)][size_t(r)].X, even.Dots[size_t(c)][size_t(r)].X) << c << "," << r;
      EXPECT_EQ(l.Dots[size_t(c)][size_t(r)].Y, even.Dots[size_t(c)][size_t(r)].Y) << c << "," << r;
    }
  // The card photographed where the dots now sit: the samples are its
  // references, and the read-outs are those of the even lattice.
  PaintPatches(References());
  Parts(*form).ColorChart()->CalculateColorCheckerDeltaE();
  const std::string mean = Text(panel->DeltaELabel), largest = Text(panel->MaxDeltaELabel);
  EXPECT_EQ(mean.substr(0, 9), "AvgDE76: ");
  EXPECT_LT(std::stod(mean.substr(9)), 0.5);
  l.Assign(even);
  Parts(*form).ColorChart()->CalculateColorCheckerDeltaE();
  EXPECT_EQ(Text(panel->DeltaELabel), mean);
  EXPECT_EQ(Text(panel->MaxDeltaELabel), largest);
}

TEST_F(ChartWindowTest, TheLatticeLiesOverTheWorkImage) {
  StartChart(600, 400);
  const T2DEnvelopeDots& l = panel->Lattice();
  for (int32_t c = 0; c < l.Cols; ++c)
    for (int32_t r = 0; r < l.Rows; ++r) {
      const TDotPoint& d = l.Dots[size_t(c)][size_t(r)];
      EXPECT_GT(d.X, 0);
      EXPECT_LT(d.X, 600);
      EXPECT_GT(d.Y, 0);
      EXPECT_LT(d.Y, 400);
    }
  // Columns go left to right, rows top to bottom of the picture.
  EXPECT_LT(l.Dots[0][0].X, l.Dots[5][0].X);
  EXPECT_LT(l.Dots[0][0].Y, l.Dots[0][3].Y);
}

TEST_F(ChartWindowTest, SampledReferencesGiveZeroDeltaEAndTheRotationMovesThePatches) {
  StartChart();
  const std::vector<TBGRAPixel128> refs = References();
  PaintPatches(refs);
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->CalculateColorCheckerDeltaE();
  ASSERT_TRUE(panel->Readout.Computed);
  auto value = [&](QLabel* label) { return std::stod(Text(label).substr(Text(label).find(':') + 1)); };
  // The default preset's LUT passes colours nearly unchanged.
  EXPECT_EQ(Text(panel->DeltaELabel).substr(0, 9), "AvgDE76: ");
  EXPECT_LT(value(panel->DeltaELabel), 0.5);
  EXPECT_EQ(panel->Pairs.Source.I.Size, 24);
  EXPECT_EQ(Text(panel->ColorCheckerNoiseLabel), "Noise: 0.0%");
  // The formula steps on with a click, the display with Shift.
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->DeltaELabelClick(false);
  EXPECT_EQ(Text(panel->DeltaELabel).substr(0, 7), "AvgDE94");
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->DeltaELabelClick(true);
  EXPECT_EQ(Text(panel->DeltaELabel).substr(0, 7), "ColDE94");
  EXPECT_EQ(Text(panel->MaxDeltaELabel).substr(0, 8), "GreyDE94");
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->DeltaELabelClick(true);
  // Turned by a quarter, the dots no longer sit on their patches.
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->ColorCheckerRotateClick(1);
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->CalculateColorCheckerDeltaE();
  EXPECT_EQ(Text(panel->DeltaELabel).substr(0, 9), "AvgDE94: ");
  EXPECT_GT(value(panel->DeltaELabel), 5.0);
}

// The Delta E formula, stepped on by clicks on the read-out, is the one the
// next window started from the same settings computes the chart's figure
// with.
TEST_F(ChartWindowTest, TheDeltaEFormulaComesBackAtTheNextStart) {
  std::vector<TBGRAPixel128> off = References();
  for (TBGRAPixel128& p : off) {
    p.R *= 0.8f;
    p.B = std::min(1.0f, p.B * 1.1f + 0.05f);
  }
  auto value = [](QLabel* label) { return std::stod(Text(label).substr(Text(label).find(':') + 1)); };
  const auto figure = [&] {
    StartChart();
    PaintPatches(off);
    Parts(*form).ColorChart()->CalculateColorCheckerDeltaE();
  };
  figure();
  ASSERT_EQ(Text(panel->DeltaELabel).substr(0, 9), "AvgDE76: ");
  const double de76 = value(panel->DeltaELabel);
  QTest::mouseClick(panel->DeltaELabel, Qt::LeftButton);
  QTest::mouseClick(panel->DeltaELabel, Qt::LeftButton);
  ASSERT_EQ(Text(panel->DeltaELabel).substr(0, 9), "AvgDE00: ");
  const double de00 = value(panel->DeltaELabel);
  ASSERT_GT(std::abs(de00 - de76), 0.5) << "the two formulas must tell apart on these patches";

  form->Doc.DocumentUnchanged = true;
  form->close();
  form.reset();
  form = StartedForm();
  panel = Parts(*form).ChartBar();
  ASSERT_NE(panel, nullptr);
  Parts(*form).EditorTools().ToolQelRadioGroup->SetItemIndex(ChartToolItem);
  figure();
  EXPECT_EQ(Text(panel->DeltaELabel).substr(0, 9), "AvgDE00: ");
  EXPECT_NEAR(value(panel->DeltaELabel), de00, 0.011);
  // The next click goes on from there: back to the first formula.
  QTest::mouseClick(panel->DeltaELabel, Qt::LeftButton);
  EXPECT_EQ(Text(panel->DeltaELabel).substr(0, 9), "AvgDE76: ");
  EXPECT_NEAR(value(panel->DeltaELabel), de76, 0.011);
}

TEST_F(ChartWindowTest, ExposureFromTheChartGoesToTheKnobOrToTheReference) {
  StartChart();
  panel->ColorCheckerExposureLabel->setText("Exposure: 0.7 (+0.1..+1.2)");
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->SetExposureFromChart(true);
  EXPECT_DOUBLE_EQ(panel->ExposureShift, 0.7);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), 1);

  panel->ExposureShift = 0;
  const float before = form->Doc.Preset->Basic->Exposure->Value;
  // CalculateColorCheckerDeltaE rewrites the label; the test sets it again.
  panel->ColorCheckerExposureLabel->setText("Exposure: -1.0 (-1.5..-0.5)");
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->SetExposureFromChart(false);
  // Ten stops over the parameter: one stop brighter is a tenth more.
  EXPECT_NEAR(form->Doc.Preset->Basic->Exposure->Value - before, 0.1, 1e-6);
  EXPECT_EQ(LastCaption(), "Set Exposure from color checker");
  EXPECT_DOUBLE_EQ(panel->ExposureShift, 0);
}

TEST_F(ChartWindowTest, ExposureShiftOfThePopupScalesTheReferences) {
  StartChart();
  PaintPatches(References());
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->TessellonPopupMenuGlyphSwitchClick();
  EXPECT_EQ(panel->TessellonExposureCompensationMenuItem->text().toStdString(), "Reference exposure shift: 0.00 ...");
  panel->TessellonPopupMenu->hide();
  inputAnswers = {std::string("1")};
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->TessellonExposureCompensationMenuItemClick();
  EXPECT_EQ(inputs.back(), "Enter color chart exposure shift");
  EXPECT_DOUBLE_EQ(panel->ExposureShift, 1.0);
  // The references are now a stop brighter than the painted patches.
  const float refGreen = panel->Pairs.Target.I.Data[21].G, sampledGreen = panel->Pairs.Source.I.Data[21].G;
  EXPECT_GT(refGreen, sampledGreen * 1.2f);
  // A cancelled answer keeps the shift.
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->TessellonExposureCompensationMenuItemClick();
  EXPECT_DOUBLE_EQ(panel->ExposureShift, 1.0);
}

TEST_F(ChartWindowTest, MatchingProgressWritesTheDeltaELabel) {
  StartChart();
  // A Delta E readout still on its way from the first pass would otherwise
  // land between the two progress steps.
  SettleThreads(*form);
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->ShowMatchingProgress(37);
  EXPECT_EQ(Text(panel->DeltaELabel), "Matching: 37%");
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->ShowMatchingProgress(38);
  EXPECT_EQ(Text(panel->DeltaELabel), "Matching: 38%");
}

// The window recomputes on the calculator thread while the GUI thread
// samples the chart and computes Delta E from what was last published.
TEST_F(ChartWindowTest, DeltaEWhileTheCalculatorRecomputes) {
  StartChart(300, 200);
  PaintPatches(References());
  panel->ChartMenuAutopreserveexposure->setChecked(true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  int32_t rounds = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      const auto pause = form->Doc.PauseCalculator();
      form->Doc.Preset->Basic->Exposure->SetValue(0.5f + 0.01f * float(rounds % 7));
      form->Doc.InvalidateLutStages(0);
    }
    form->Doc.UpdateImage(false, false);
    if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->CalculateColorCheckerDeltaE();
    RunPendingGuiCalls();
    ++rounds;
  }
  if (form->Doc.LutCalculator) {
    form->Doc.LutCalculator->Pause();
    form->Doc.LutCalculator->Unpause();
  }
  RunPendingGuiCalls();
  if (Parts(*form).ColorChart()) Parts(*form).ColorChart()->CalculateColorCheckerDeltaE();
  EXPECT_TRUE(panel->Readout.Computed);
  EXPECT_GT(rounds, 1);
  EXPECT_NE(form->Doc.PublishedStage1(), nullptr);
}

// "Save..." writes the sampled colours as the chart's references: a chart
// file that reads back to the same table, or a picture of one pixel a patch
// under the name chosen.
TEST_F(ChartWindowTest, SaveWritesTheSampledChart) {
  StartChart();
  std::vector<TBGRAPixel128> shot = References();
  for (TBGRAPixel128& p : shot) p.R *= 0.8f;  // a cooler camera
  PaintPatches(shot);
  std::string chosen;
  SetFileDialogRoutine([&](const TFileDialogRequest& r) {
    TFileDialogAnswer a;
    EXPECT_EQ(r.Kind, TFileDialogKind::Save);
    a.Accepted = true;
    a.Names = {chosen};
    a.FilterIndex = 1;
    return a;
  });
  chosen = (dir / "shot.cie").string();
  const float referenceL = Parts(*form).ChartTable().Patches[1].LabL;
  SelectType(TypeCount() - 2);
  EXPECT_EQ(panel->ColorCheckerTypeComboBox->currentIndex(), TypeCount() - 4);
  ASSERT_TRUE(std::filesystem::exists(chosen));
  // The table now holds what the camera saw, and the file says the same.
  EXPECT_NE(Parts(*form).ChartTable().Patches[1].LabL, referenceL);
  TTessellonTable reread;
  ASSERT_TRUE(reread.LoadTessellon(chosen));
  ASSERT_EQ(reread.Count, 24);
  for (int32_t i = 0; i < 24; ++i)
    EXPECT_NEAR(reread.Patches[size_t(i)].LabL, Parts(*form).ChartTable().Patches[size_t(i)].LabL, 0.001) << i;
  // The measured colour stays with the table (the file's reader takes only
  // the references).
  EXPECT_NEAR(Parts(*form).ChartTable().Patches[1].R, shot[1].R, 0.02);

  chosen = (dir / "shot.PNG").string();
  SelectType(TypeCount() - 2);
  EXPECT_TRUE(std::filesystem::exists(dir / "shot.PNG"));
  // A lattice that does not fit the table is refused.
  panel->Lattice().SetSize(3, 3);
  chosen = (dir / "other.cie").string();
  SelectType(TypeCount() - 2);
  EXPECT_EQ(Shown("Save color chart: number of samples mismatch").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir / "other.cie"));
}

// The measurement export's patches: every patch with a reference, in order.
TEST_F(ChartWindowTest, MeasurementsListThePatchesWithReferences) {
  StartChart();
  PaintPatches(References());
  panel->Lattice().Dots[2][0].Mark = 1;  // patch 2 left out by the user
  std::vector<TChartMeasurement> patches;
  double exposure = -1;
  ASSERT_TRUE(Parts(*form).ColorChart()->ChartMeasurements(patches, exposure));
  EXPECT_EQ(exposure, 0);  // no camera data
  ASSERT_EQ(patches.size(), 23u);
  EXPECT_DOUBLE_EQ(patches[0].Reference, Parts(*form).ChartTable().Patches[0].LabL);
  EXPECT_DOUBLE_EQ(patches[2].Reference, Parts(*form).ChartTable().Patches[3].LabL);
  // White is bright and black dark in linear light.
  EXPECT_GT(patches[17].SampledLinear, 0.7);
  EXPECT_LT(patches[22].SampledLinear, 0.05);
}

// The chart is placed on the work image: choosing its tool takes the view
// off the reference and out of the comparison.
TEST_F(ChartWindowTest, ChoosingTheChartToolLeavesTheReferenceAndTheComparison) {
  StartChart();
  Parts(*form).EditorTools().ToolQelRadioGroup->SetItemIndex(0);
  TMainFormPages& pages = *Parts(*form).Navigation();
  pages.ShowReference1->setChecked(true);
  pages.CompareCheckBox->SetStateSilent(true);
  pages.Compare1->setChecked(true);
  pages.UpdateShowModeMenus();
  ASSERT_TRUE(pages.ImageWithZoom1->Compare);
  Parts(*form).EditorTools().ToolQelRadioGroup->SetItemIndex(ChartToolItem);
  EXPECT_FALSE(pages.ShowReference1->isChecked());
  EXPECT_TRUE(pages.ShowResult1->isChecked());
  EXPECT_FALSE(pages.Compare1->isChecked());
  EXPECT_FALSE(pages.CompareCheckBox->State());
  EXPECT_FALSE(pages.ImageWithZoom1->Compare);
}

// The white point items tick their white, make it the chart's and have the
// Lab read-outs' transforms made again for it.
TEST_F(ChartWindowTest, WhitePointItemsTickTheirWhiteAndRebuildTheLabTransforms) {
  const std::shared_ptr<const TLabTransforms> labD50 = LabTransformsNow();
  ASSERT_NE(labD50, nullptr);
  panel->ChartWhitePointD65->trigger();
  EXPECT_TRUE(panel->ChartWhitePointD65->isChecked());
  EXPECT_FALSE(panel->ChartWhitePointD50->isChecked());
  EXPECT_EQ(panel->WhitePoint, TChartWhitePoint::D65);
  EXPECT_NEAR(DisplayColor().ChartWhitePoint.x, 0.3127, 1e-3);
  const std::shared_ptr<const TLabTransforms> labD65 = LabTransformsNow();
  EXPECT_NE(labD65, labD50);
  panel->ChartWhitePointD50->trigger();
  EXPECT_TRUE(panel->ChartWhitePointD50->isChecked());
  EXPECT_FALSE(panel->ChartWhitePointD65->isChecked());
  EXPECT_NEAR(DisplayColor().ChartWhitePoint.x, 0.3457, 1e-3);
  EXPECT_NE(LabTransformsNow(), labD65);
}

// "Add colors to watches": each patch gives the analyzer its sampled colour
// and its reference; a list already filled is cleared, kept or left alone
// as the question is answered.
TEST_F(ChartWindowTest, AddingTheChartToTheWatchesGivesEachPatchsPair) {
  StartChart();
  const std::vector<TBGRAPixel128> refs = References();
  PaintPatches(refs);
  TAnalyzerSwatches* swatches = Parts(*form).AnalyzerHost().Swatches();
  ASSERT_NE(swatches, nullptr);
  swatches->Clear();
  std::vector<int> answers;
  struct TRestore {
    TChartYesNoCancelProc Previous;
    ~TRestore() { SetChartYesNoCancelProc(std::move(Previous)); }
  } restore{SetChartYesNoCancelProc([&](const std::string&, const std::string&) {
    const int a = answers.empty() ? -1 : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return a;
  })};
  panel->TessellonMenuAddcolorstowatches->trigger();
  const std::vector<TAnalyzerSwatch*> added = swatches->Swatches();
  ASSERT_EQ(added.size(), 2 * refs.size());
  auto channel = [](uint32_t c, int shift) { return int((c >> shift) & 0xFF); };
  for (size_t i = 0; i < refs.size(); ++i) {
    const TAnalyzerSwatch& sampled = *added[2 * i];
    const TAnalyzerSwatch& reference = *added[2 * i + 1];
    EXPECT_FALSE(sampled.IsGlobal()) << i;
    EXPECT_TRUE(reference.IsGlobal()) << i;
    // The patches were painted in their references.
    for (int shift : {0, 8, 16}) EXPECT_NEAR(channel(sampled.Color1(), shift), channel(reference.Color1(), shift), 2);
  }
  EXPECT_NEAR(channel(added[1]->Color1(), 0), std::lround(std::clamp(refs[0].R, 0.0f, 1.0f) * 255.0f), 1);
  // Cancel leaves the list; No adds to it; Yes starts it anew.
  answers = {-1, 0, 1};
  panel->TessellonMenuAddcolorstowatches->trigger();
  EXPECT_EQ(swatches->Swatches().size(), 2 * refs.size());
  panel->TessellonMenuAddcolorstowatches->trigger();
  EXPECT_EQ(swatches->Swatches().size(), 4 * refs.size());
  panel->TessellonMenuAddcolorstowatches->trigger();
  EXPECT_EQ(swatches->Swatches().size(), 2 * refs.size());
}
