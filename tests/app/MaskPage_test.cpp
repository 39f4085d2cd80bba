/*
 * Checks the mask page twice over: its rules as free functions on plain data, then the same rules
 * through a started window. The first half feeds layouts, 3D mask commands, random curves,
 * reference colours and scale strips with small inputs worked out by hand. The second half picks a
 * page in the window, drives its controls or calls their handlers, and reads the outcome from the
 * preset in the document, from the widgets and from the caption of the last undo step. Window
 * tests share one fixture, which starts the form before it fetches the mask editor. Random draws
 * come from a seeded source, so each run sees the same numbers.
 */
#include "app/pages/MaskPage.h"
#include "app/commands/EditorCommands.h"
#include "app/view/ImageViewFeed.h"
#include "app/commands/FileCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <vector>
#include <functional>
#include <random>
#include <utility>

#include "app/PagesTestSupport.h"
#include "base/ImageHolder.h"
#include "colour/ColorModelsHSP.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/ImageWithZoom.h"
#include "io/Images_FreeImage.h"
#include "platform/TBitmap.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelColorPlate.h"
#include "controls/QelComboBox.h"
#include "controls/QelRadioGroup.h"
#include "lut/EnvelopeDots.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/units/LUTProcessing_Mask.h"

using namespace vantorel::test;

namespace {

// The engine sits behind a shared pointer so that copies of the returned callable go on with one
// sequence instead of each replaying it from the seed. The distribution yields values from 0 up to
// but not including 1.
TUniformSource Seeded(uint32_t seed) {
  auto engine = std::make_shared<std::mt19937>(seed);
  return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

// ---- layout ----

struct LayoutCase {
  // Channel and Destination are the input; the fields after them are the layout expected for that
  // pair, in the order the test compares them. The cases are filled by position, so a field moved
  // here changes the meaning of every row below.
  int32_t Channel, Destination;
  bool Method, Curve1, Cyclic;
  int32_t Height;
  bool Curves23, Reference, Panel3D;
};

class MaskLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MaskLayoutTest, ChannelAndDestinationChooseTheControls) {
  const LayoutCase& c = GetParam();
  const TMaskPageLayout l = MaskPageLayout(c.Channel, c.Destination);
  EXPECT_EQ(l.MethodVisible, c.Method);
  EXPECT_EQ(l.Curve1Visible, c.Curve1);
  EXPECT_EQ(l.Curve1Cyclic, c.Cyclic);
  EXPECT_EQ(l.Curve1Height, c.Height);
  EXPECT_EQ(l.Curves23Visible, c.Curves23);
  EXPECT_EQ(l.ReferenceVisible, c.Reference);
  EXPECT_EQ(l.Panel3DVisible, c.Panel3D);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, MaskLayoutTest,
    ::testing::Values(LayoutCase{0, 0, true, true, false, 230, false, false, false},     // Red
                      LayoutCase{9, 0, true, true, true, 230, false, false, false},      // Hue
                      LayoutCase{11, 0, true, true, false, 230, false, false, false},    // Warmth
                      LayoutCase{12, 0, true, true, false, 230, false, true, false},     // LAB AB distance
                      LayoutCase{17, 0, true, true, false, 230, false, true, false},     // RGB distance
                      LayoutCase{18, 0, true, true, false, 230, false, false, false},    // Difference
                      LayoutCase{20, 0, true, true, true, 80, true, false, false},       // HSP
                      LayoutCase{21, 5, true, true, true, 80, true, false, false},       // LCH
                      LayoutCase{22, 0, true, false, false, 230, false, false, true},    // 3D HSL
                      LayoutCase{8, 7, false, true, false, 230, false, false, false},     // To Image Input
                      LayoutCase{8, 8, false, true, false, 230, false, false, false}));  // To Image Output

// ---- 3D mask commands ----

class Mask3DTest : public ::testing::Test {
protected:
  // Clearing after the sizing gives each test a mask of zeros, so a node that a test does not set
  // can serve as its untouched background.
  void SetUp() override {
    ASSERT_TRUE(lut.SetSize3(144, 10, 16));
    lut.Clear();
  }
  // Hue runs fastest, then saturation, then lightness. Node (5, 5, 5) is 5 + 144 * (5 + 10 * 5) =
  // 7925 of 23040 nodes. The indices are not checked: h must stay below 144, s below 10 and l
  // below 16, and a hue of -1 does not wrap here.
  float& At(int32_t h, int32_t s, int32_t l) { return lut.R[h + 144 * (s + 10 * l)]; }
  T3DLut lut;
};

TEST_F(Mask3DTest, SharpenDoublesAroundAHalfAndClamps) {
  // The three nodes cover the middle and both limits. 0.5 rises to 0.9, so it is not a fixed point
  // of the command, while 0.02 and 0.9 are pushed past the ends and land on exactly 0 and 1, which
  // is why those two are compared without a tolerance.
  At(5, 5, 5) = 0.5f;
  At(6, 5, 5) = 0.02f;
  At(7, 5, 5) = 0.9f;
  ApplyMask3DCommand(lut, TMask3DCommand::Sharpen);
  EXPECT_NEAR(At(5, 5, 5), 0.9f, 1e-6);
  EXPECT_EQ(At(6, 5, 5), 0.0f);
  EXPECT_EQ(At(7, 5, 5), 1.0f);
}

TEST_F(Mask3DTest, ExpandMarksTheNeighboursAcrossTheHueSeam) {
  // Hue 0 is chosen because one of its neighbours lies at the other end of the axis: 0 - 1 wraps
  // to 143. Saturation and lightness are probed one step away from the same node.
  At(0, 4, 8) = 1;
  ApplyMask3DCommand(lut, TMask3DCommand::Expand);
  EXPECT_GT(At(1, 4, 8), 0);
  EXPECT_GT(At(143, 4, 8), 0) << "the hue axis wraps";
  EXPECT_GT(At(0, 5, 8), 0);
  EXPECT_GT(At(0, 4, 7), 0);
  // A pass that read nodes it had just written would carry the mark along the axis, and this node
  // two steps away would show it.
  EXPECT_EQ(At(2, 4, 8), 0) << "only the neighbours";
  EXPECT_EQ(At(72, 4, 8), 0);
  ApplyMask3DCommand(lut, TMask3DCommand::Contract);
  EXPECT_LT(At(143, 4, 8), 0.5f) << "contract takes the neighbours back down";
}

TEST_F(Mask3DTest, InvertFillAndClear) {
  // The steps build on each other. Inverting turns 0.25 into 0.75 and the untouched zeros into 1,
  // which gives Clear something to remove at (4, 3, 3). Fill is then probed at the last saturation
  // and lightness index, near the end of the data.
  At(3, 3, 3) = 0.25f;
  ApplyMask3DCommand(lut, TMask3DCommand::Invert);
  EXPECT_FLOAT_EQ(At(3, 3, 3), 0.75f);
  EXPECT_FLOAT_EQ(At(4, 3, 3), 1.0f);
  ApplyMask3DCommand(lut, TMask3DCommand::Clear);
  EXPECT_EQ(At(4, 3, 3), 0.0f);
  ApplyMask3DCommand(lut, TMask3DCommand::Fill);
  EXPECT_EQ(At(100, 9, 15), 1.0f);
  EXPECT_EQ(Mask3DCommandCaption(TMask3DCommand::Expand), "Expand 3D Mask");
  EXPECT_EQ(Mask3DCommandCaption(TMask3DCommand::Sharpen), "Sharpen 3D Mask");
}

// ---- randomize ----

TEST(MaskPageRules, RandomCurveStaysInsideTheOccupiedBins) {
  // First and last occupied bin of a histogram. The single bins in the middle and at both ends are
  // the tight cases, as the curve has little room there.
  const int32_t ranges[][2] = {{128, 128}, {0, 0}, {255, 255}, {40, 90}, {0, 255}};
  for (const auto& r : ranges)
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      TEnvelopeDots curve;
      RandomizeMaskCurve(curve, r[0], r[1], Seeded(seed));
      ASSERT_EQ(curve.Count(), 2);
      // A bin is 64 curve units wide, and the upper limit is the far edge of the last bin, hence
      // the + 1. Bin 128 alone gives 8192 to 8256, and bin 255 alone ends at 16384.
      const int32_t lo = r[0] * 64, hi = (r[1] + 1) * 64;
      for (int32_t i = 0; i < 2; ++i) {
        EXPECT_GE(curve.Point(i).X, lo) << r[0] << ".." << r[1] << " seed " << seed;
        EXPECT_LE(curve.Point(i).X, hi) << r[0] << ".." << r[1] << " seed " << seed;
      }
      // Equal positions are allowed; only a reversed order fails.
      EXPECT_LE(curve.Point(0).X, curve.Point(1).X);
      const int32_t y0 = curve.Point(0).Y, y1 = curve.Point(1).Y;
      // One point sits at the bottom and the other at the top, so the ramp may rise or fall but is
      // never flat.
      EXPECT_TRUE((y0 == 0 && y1 == 32767) || (y0 == 32767 && y1 == 0)) << y0 << " " << y1;
    }
}

// ---- reference colour ----

float HueOf(uint32_t c) {
  float h = 0, s = 0, p = 0;
  // The colour holds red in its low byte and blue in the third, so 0x96BEE6 is R 0xE6, G 0xBE, B
  // 0x96. The three results come back through the first arguments.
  RGBtoHSP2Single(h, s, p, (c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f);
  return h;
}

TEST(MaskPageRules, HueNudgesMoveTheReferenceByAStep) {
  const uint32_t start = 0x96BEE6;
  uint32_t c = start;
  // Each nudge starts from the rounded 8-bit result of the one before, so rounding can add up. The
  // tolerance of 0.003 leaves room for that and is still smaller than a step: after the first
  // nudge the hue must have moved by 0.002 to 0.008, and a nudge that did nothing would fail.
  for (int k = 1; k <= 4; ++k) {
    c = NudgeMaskReferenceColor(c, TReferenceNudge::HuePlus);
    EXPECT_NEAR(HueOf(c) - HueOf(start), 0.005 * k, 0.003) << k;
  }
  for (int k = 0; k < 4; ++k) c = NudgeMaskReferenceColor(c, TReferenceNudge::HueMinus);
  EXPECT_NEAR(HueOf(c), HueOf(start), 0.003);
  // Saturation stops at grey.
  uint32_t grey = 0x808080;
  // Red and blue must stay equal when a grey is desaturated further; a saturation that went below
  // zero would tint it.
  EXPECT_EQ(NudgeMaskReferenceColor(grey, TReferenceNudge::SatMinus) & 0xFF,
            (NudgeMaskReferenceColor(grey, TReferenceNudge::SatMinus) >> 16) & 0xFF);
}

// ---- strips ----

struct StripCase {
  // H and V are fractions across and down the strip and must be 0, 0.5 or 1 to hit a pixel of the
  // 3 x 3 image. Pixel is 0xAARRGGBB, with red and blue the other way round from the reference
  // colour.
  int32_t Kind;
  double H, V;
  uint32_t Pixel;
};

class MaskStripTest : public ::testing::TestWithParam<StripCase> {};

// A 3 x 3 strip holds the colours at fractions 0, 0.5 and 1 each way.
TEST_P(MaskStripTest, PixelIsHalfTheColourOverDarkGrey) {
  const StripCase& c = GetParam();
  TImage32Holder strip(3, 3);
  GenerateMaskScaleImage(strip.I, c.Kind, 0x96BEE6);
  // Twice the fraction is the pixel index: H 1 and V 0.5 give row 1, column 2, which is element 5.
  const uint32_t pixel = strip->Data[static_cast<int32_t>(c.V * 2) * 3 + static_cast<int32_t>(c.H * 2)];
  EXPECT_EQ(pixel, c.Pixel) << "kind " << c.Kind << " h " << c.H << " got " << std::hex << pixel;
}

// Each channel is halved and raised by 0x40, so 0 becomes 0x40 and 255 becomes 0x7F + 0x40 = 0xBF.
// A full red therefore appears as 0xFFBF4040.
INSTANTIATE_TEST_SUITE_P(Kinds, MaskStripTest,
                         ::testing::Values(StripCase{0, 0, 0, 0xFF404040}, StripCase{0, 1, 0, 0xFFBF4040},
                                           StripCase{2, 1, 0.5, 0xFF4040BF}, StripCase{3, 1, 0, 0xFF40BFBF},
                                           StripCase{5, 0, 0, 0xFFBFBFBF}, StripCase{6, 0, 0, 0xFFBFBFBF},
                                           StripCase{6, 1, 0, 0xFF404040}, StripCase{7, 1, 0, 0xFFBFBFBF},
                                           StripCase{9, 0, 0, 0xFFBF4040}, StripCase{11, 0, 0, 0xFF4080BF},
                                           StripCase{19, 1, 1, 0xFFBFBFBF}, StripCase{23, 0, 0, 0xFFBF40BF}));

TEST(MaskPageRules, StripImageRunsAcrossItsColumns) {
  TImage32 image{};
  // This image is allocated without a holder, so the test has to dispose of it itself at the end.
  ASSERT_TRUE(TImage32::Alloc(image, 64, 4));
  GenerateMaskScaleImage(image, 6, 0x96BEE6);
  EXPECT_EQ(image.Data[0], 0xFFBFBFBFu);
  EXPECT_EQ(image.Data[63], 0xFF404040u);
  // Element 255 is the last pixel of the last row. It equals the end of the first row, so this
  // kind changes with the column and not with the row.
  EXPECT_EQ(image.Data[3 * 64 + 63], 0xFF404040u);
  GenerateMaskScaleImage(image, 12, 0x96BEE6);
  // At h = 0 the reference colour itself (R 0xE6, G 0xBE, B 0x96), halved.
  EXPECT_EQ(image.Data[0], 0xFF000000u | ((0x73u + 0x40) << 16) | ((0x5Fu + 0x40) << 8) | (0x4Bu + 0x40));
  TImage32::Dispose(image);
}

// ---- on the window ----

class MaskPageTest : public PagesTest {
protected:
  void SetUp() override {
    // The base has to run first, since it provides the form and the pages used below.
    PagesTest::SetUp();
    mask = Parts(*form).MaskEditor();
    ASSERT_NE(mask, nullptr);
    pages->SelectPage(piMask);
  }
  TMaskPage* mask = nullptr;
};

// "Show mask preview" ("/"): the painted view shows the mask in grey, an
// edit of the mask shows at once, and turning it off brings the colours back.
TEST_F(MaskPageTest, TheMaskPreviewIsPaintedAndFollowsTheMask) {
  const std::filesystem::path file = dir / "ramp.tif";
  {
    TImage64Holder ramp(64, 48);
    // The largest values are 63 * 1000 = 63000 and 47 * 1300 = 61100, so both ramps fit 16 bits.
    // With blue held at 40000 the picture is clearly coloured, which the first grey check relies
    // on.
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x)
        ramp->Data[y * 64 + x] = {uint16_t(x * 1000), uint16_t(y * 1300), 40000, 65535};
    ASSERT_TRUE(SaveImage64ToFile(ramp.I, file, TICCProfileBlob{}));
  }
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(file.string(), false, true, true));
  // Settles the window before copying the frame, so that pending work is reflected in it, then
  // samples every seventh pixel each way. The samples are copied out because the frame ends with
  // the call.
  const auto painted = [&] {
    Settle();
    const TBitmap frame = Parts(*form).ViewFeed()->ImageView()->MainFrameCopy();
    std::vector<std::array<uint8_t, 3>> pixels;
    for (int y = 0; y < frame.Height(); y += 7)
      for (int x = 0; x < frame.Width(); x += 7) {
        const uint8_t* p = frame.ScanLine(y) + 3 * x;
        pixels.push_back({p[0], p[1], p[2]});
      }
    return pixels;
  };
  // An empty list counts as grey, since all_of is true on nothing. That is why the first capture
  // is asserted to hold pixels before any grey check is believed.
  const auto grey = [](const std::vector<std::array<uint8_t, 3>>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [](const auto& p) { return p[0] == p[1] && p[1] == p[2]; });
  };
  const auto colours = painted();
  ASSERT_FALSE(colours.empty());
  EXPECT_FALSE(grey(colours));

  Parts(*form).MaskEditor()->ToggleShowMaskPreview();
  EXPECT_TRUE(form->Doc.Preset->Mask->Preview->GetBoolean());
  EXPECT_TRUE(mask->ShowMaskPreview1->isChecked());
  EXPECT_EQ(LastUndo(), "Toggle Mask Preview");
  EXPECT_EQ(Parts(*form).ViewFeed()->ImageView()->windowTitle().toStdString(), "Mask");
  const auto preview = painted();
  EXPECT_TRUE(grey(preview));

  // The state is flipped before the handler is called, so the handler finds the switch as a click
  // would have left it.
  mask->MaskInvertGlyphSwitch->SetState(!mask->MaskInvertGlyphSwitch->State());
  mask->MaskInvertGlyphSwitch->OnClick(mask->MaskInvertGlyphSwitch);
  const auto inverted = painted();
  EXPECT_TRUE(grey(inverted));
  EXPECT_NE(inverted, preview);

  Parts(*form).MaskEditor()->ToggleShowMaskPreview();
  EXPECT_FALSE(form->Doc.Preset->Mask->Preview->GetBoolean());
  EXPECT_FALSE(grey(painted()));
}

TEST_F(MaskPageTest, HSPShowsThreeCurvesAndRedOne) {
  mask->Mask1ChannelComboBoxController->SetSelectorPosition(20);
  EXPECT_EQ(form->Doc.Preset->Mask->MaskType->Value, 20);
  EXPECT_EQ(LastUndo(), "Switch Mask channel");
  // isVisibleTo tells whether the box would show if the page did, so the result does not hang on
  // the window being on screen.
  EXPECT_TRUE(mask->MaskCurveEnvelopeGraphBoxes[1]->isVisibleTo(mask));
  EXPECT_TRUE(mask->MaskCurveEnvelopeGraphBoxes[2]->isVisibleTo(mask));
  EXPECT_EQ(mask->MaskCurveEnvelopeGraphBoxes[0]->height(), 80);
  EXPECT_TRUE(form->Doc.Preset->Mask->Curve1->Dots->Cyclic());
  // Going back to a plain channel proves that the height and the cyclic flag are undone, not only
  // set.
  mask->Mask1ChannelComboBoxController->SetSelectorPosition(0);
  EXPECT_FALSE(mask->MaskCurveEnvelopeGraphBoxes[1]->isVisibleTo(mask));
  EXPECT_EQ(mask->MaskCurveEnvelopeGraphBoxes[0]->height(), 230);
  EXPECT_FALSE(form->Doc.Preset->Mask->Curve1->Dots->Cyclic());
}

TEST_F(MaskPageTest, ImageOutputDestinationHidesTheMethod) {
  mask->MaskDestinationComboBox->SetSelectorPosition(MaskDestinationToImageOutput);
  EXPECT_FALSE(mask->MaskMethodComboBox->isVisibleTo(mask));
  mask->MaskDestinationComboBox->SetSelectorPosition(0);
  EXPECT_TRUE(mask->MaskMethodComboBox->isVisibleTo(mask));
}

TEST_F(MaskPageTest, EachHuePlusMovesTheReferenceAndRecordsIt) {
  mask->Mask1ChannelComboBoxController->SetSelectorPosition(12);
  const uint32_t start = static_cast<uint32_t>(form->Doc.Preset->Mask->ReferenceColor->Value);
  // Read after the channel switch, which records a step of its own. Two clicks must then add
  // exactly two steps, so nudges in a row are not merged into one.
  const int32_t before = UndoCount();
  for (int k = 1; k <= 2; ++k) {
    mask->MaskHuePlusGlyphSwitch->OnClick(mask->MaskHuePlusGlyphSwitch);
    const uint32_t now = static_cast<uint32_t>(form->Doc.Preset->Mask->ReferenceColor->Value);
    EXPECT_NEAR(HueOf(now) - HueOf(start), 0.005 * k, 0.003);
    EXPECT_EQ(LastUndo(), "Change Mask Reference color");
  }
  EXPECT_EQ(UndoCount(), before + 2);
}

TEST_F(MaskPageTest, SharpenFromThePanelRecordsItsStep) {
  T3DLut& lut = form->Doc.Preset->Mask->Mask3D;
  lut.R[10] = 0.5f;
  // The command's enum value is the index of its switch, so the two orders have to stay in line.
  // The handler is called with a null sender and must not depend on it.
  mask->Mask3DSwitches[static_cast<size_t>(TMask3DCommand::Sharpen)]->OnClick(nullptr);
  EXPECT_NEAR(lut.R[10], 0.9f, 1e-6);
  EXPECT_EQ(LastUndo(), "Sharpen 3D Mask");
  EXPECT_TRUE(Parts(*form).Editing()->PageSwitch(piMask));
}

TEST_F(MaskPageTest, RandomizeGivesTwoPointsAndAChannelOfTheFirstEight) {
  // The seeded source has to be in place before the click, which draws from it.
  mask->Uniform = Seeded(3);
  mask->MaskRandomizeGlyphSwitchClick();
  EXPECT_LT(form->Doc.Preset->Mask->MaskType->Value, 8);
  EXPECT_EQ(form->Doc.Preset->Mask->Curve1->Dots->Count(), 2);
  EXPECT_EQ(LastUndo(), "Randomize mask");
}

TEST_F(MaskPageTest, SelectionInAlphaBecomesThe3DMask) {
  TImageVBPP& source = form->Doc.SourceImage;
  // Both pixel buffers are released before the small 16-bit picture is put in, so no 8-bit copy of
  // the earlier picture is left beside it.
  TImage32::Dispose(source.Image32);
  TImage64::Dispose(source.Image64);
  ASSERT_TRUE(TImage64::Alloc(source.Image64, 8, 8));
  // The picture is 8 pixels wide, so i % 8 is the column, and columns 0 to 3 carry full alpha.
  for (int32_t i = 0; i < source.Image64.Size; ++i) {
    // A saturated red, marked in the alpha on the left half only.
    source.Image64.Data[i] = {65535, 0, 0, uint16_t((i % 8) < 4 ? 65535 : 0)};
  }
  T3DLut& lut = form->Doc.Preset->Mask->Mask3D;
  // Starting from zeros, whatever the search below finds was marked by the command.
  lut.Clear();
  mask->Create3DHSLMaskfromAlphaSelection1->trigger();
  EXPECT_EQ(form->Doc.Preset->Mask->MaskType->Value, 22);
  float marked = 0;
  for (int32_t i = 0; i < lut.NodeCount; ++i) marked = std::max(marked, lut.R[i]);
  EXPECT_GT(marked, 0.5f);
  EXPECT_EQ(LastUndo(), "Create 3DHSL Mask from Alpha Selection");
  EXPECT_TRUE(mask->Mask3DPanel->isVisibleTo(mask));
}

TEST_F(MaskPageTest, ResizingCurveOneAsksForTheMaskHistogram) {
  // The flag is lowered first, so that only the resize can raise it again. The width has to
  // change, because Qt sends no resize event for an unchanged size.
  form->Doc.DistributionCalculator->Set(TVantorelDistributionCalculator::dfToolsPageMaskCurves, false);
  TEnvelopeGraphBox* box = mask->MaskCurveEnvelopeGraphBoxes[0];
  box->resize(box->width() + 10, box->height());
  EXPECT_TRUE(form->Doc.DistributionCalculator->NeedsRedraw[TVantorelDistributionCalculator::dfToolsPageMaskCurves]);
}

TEST_F(MaskPageTest, TheMenuSwitchKeepsToTheRightEdgeAndItsMenuResetsTheMask) {
  // The switch's left edge is expected 27 pixels from the right side, so a width of 400 puts it at
  // 373.
  mask->resize(400, 300);
  ASSERT_NE(mask->MasksPopupMenuGlyphSwitch, nullptr);
  EXPECT_EQ(mask->MasksPopupMenuGlyphSwitch->x(), 400 - 27);
  ASSERT_EQ(mask->MaskMenu->actions().front(), mask->ResetTab1);
  T3DLut& lut = form->Doc.Preset->Mask->Mask3D;
  lut.R[0] = 1.0f;
  mask->ResetTab1->trigger();
  EXPECT_EQ(lut.R[0], 0.0f);
  EXPECT_EQ(LastUndo(), "Reset Mask");
}

// The reference picker holds the image while it is on; when it goes off,
// the tool selector gets back the tool it had set aside.
TEST_F(MaskPageTest, TheReferencePickerGivesTheToolSelectorItsToolBack) {
  TQelRadioGroup* tools = Parts(*form).EditorTools().ToolQelRadioGroup;
  ASSERT_NE(tools, nullptr);
  mask->Mask1ChannelComboBoxController->SetSelectorPosition(12);
  ASSERT_TRUE(mask->ToolsMask1ColorPickerButton->isVisibleTo(mask));
  tools->SetItemIndex(2);
  // Here the tool is already set aside when the picker goes on, and it must come back all the
  // same.
  tools->SetItemIndex(ParkedItem(2));
  mask->ToolsMask1ColorPickerButton->SetState(true);
  EXPECT_TRUE(mask->ToolsMask1ColorPickerButton->State());
  // A negative index means no tool is active, though the selector still knows which one it set
  // aside.
  EXPECT_LT(tools->ItemIndex(), 0);
  mask->ToolsMask1ColorPickerButton->SetState(false);
  EXPECT_EQ(tools->ItemIndex(), 2);
}

// With a tool chosen (not parked), switching the reference picker on parks
// the tool selector and the picker stays on; switching it off gives the tool
// back.
TEST_F(MaskPageTest, TheReferencePickerStaysOnWhenAToolWasChosen) {
  TQelRadioGroup* tools = Parts(*form).EditorTools().ToolQelRadioGroup;
  ASSERT_NE(tools, nullptr);
  mask->Mask1ChannelComboBoxController->SetSelectorPosition(12);
  tools->SetItemIndex(2);
  ASSERT_EQ(tools->ItemIndex(), 2);
  mask->ToolsMask1ColorPickerButton->SetState(true);
  EXPECT_TRUE(mask->ToolsMask1ColorPickerButton->State());
  EXPECT_LT(tools->ItemIndex(), 0);
  mask->ToolsMask1ColorPickerButton->SetState(false);
  EXPECT_EQ(tools->ItemIndex(), 2);
}

// The page's curve reset and its menu's reset both flatten the curves and
// clear the 3D mask; each records its own step.
TEST_F(MaskPageTest, BothResetsFlattenTheCurvesUnderTheirOwnCaptions) {
  TMaskAdjustments& unit = *form->Doc.Preset->Mask;
  const std::pair<std::function<void()>, const char*> resets[] = {
      {[&] { mask->MaskCurveResetGlyphSwitch->OnClick(mask->MaskCurveResetGlyphSwitch); }, "Reset Mask curve"},
      {[&] { mask->ResetTab1->trigger(); }, "Reset Mask"},
  };
  for (const auto& [reset, caption] : resets) {
    // Both rounds spoil the same things first: the curve's first point is pulled down to 0 and one
    // mask node is set to 1. Without this the second round would find everything already reset and
    // prove nothing.
    unit.Curve1->Dots->ResetFlat(0, 2);
    unit.Curve1->Dots->SetPoint(0, 0, 0);
    unit.Curve1->Dots->Recalc();
    unit.Mask3D.R[5] = 1.0f;
    // Counted after the spoiling, so the difference of one belongs to the reset alone.
    const int32_t before = UndoCount();
    reset();
    EXPECT_EQ(unit.Mask3D.R[5], 0.0f) << caption;
    EXPECT_EQ(unit.Curve1->Dots->Count(), 2) << caption;
    EXPECT_EQ(unit.Curve1->Dots->Point(0).Y, unit.Curve1->Dots->MaxY) << caption;
    EXPECT_EQ(UndoCount(), before + 1) << caption;
    EXPECT_EQ(LastUndo(), caption);
  }
}

}  // namespace
