#include "app/pages/EditorPattern.h"
#include "app/commands/MainFormPages.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/CommandTableTestSupport.h"
#include "app/MainFormTestSupport.h"
#include "app/commands/EditorCommands.h"
#include "app/pages/TransformPage.h"
#include "controls/ImageWithZoom.h"
#include "base/ImageHolder.h"
#include "base/ShowMessageUniversal.h"
#include "colour/LibColorModels.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/Knob.h"
#include "controls/QelRadioGroup.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "platform/GuiCalls.h"
#include "platform/PlatformKeys.h"

using namespace vantorel::test;

namespace {

// ---------------------------------------------------------------- cursors

struct TCursorCase {
  const char* Name;
  TCursorInputs In;
  int32_t Image;  // the image view's cursor
  int32_t Grid;   // the grid boxes' cursor
};

TCursorInputs Tool(int32_t tool, int32_t page, bool alt = false, bool shift = false) {
  TCursorInputs in;
  in.Tool = tool;
  in.Page = page;
  in.Alt = alt;
  in.Shift = shift;
  return in;
}

class CursorTable : public ::testing::TestWithParam<TCursorCase> {};

TEST_P(CursorTable, FollowsToolPageAndKeys) {
  const TCursorCase& c = GetParam();
  const TToolCursors out = ChooseToolCursors(c.In);
  EXPECT_EQ(out.ImageWithZoom1, c.Image) << c.Name;
  EXPECT_EQ(out.GridBoxes, c.Grid) << c.Name;
}

TCursorInputs With(TCursorInputs in, void (*change)(TCursorInputs&)) {
  change(in);
  return in;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CursorTable,
    ::testing::Values(
        TCursorCase{"move", Tool(toolMoveOne, 2), 1, CursorDefault},
        TCursorCase{"pull in on 2D curves", Tool(toolPullIn, 5), 12, 12},
        TCursorCase{"pull in on 2D curves, Shift", Tool(toolPullIn, 5, false, true), 13, 13},
        TCursorCase{"pull in on C/L, Shift", Tool(toolPullIn, 3, false, true), 12, 12},
        TCursorCase{"pull in on A/B, Shift", Tool(toolPullIn, 2, false, true), 11, 11},
        TCursorCase{"push out on 2D curves", Tool(toolPushOut, 5), 9, 9},
        TCursorCase{"push out on C/L, Shift", Tool(toolPushOut, 3, false, true), 9, 9},
        TCursorCase{"push out with Alt is the picker", Tool(toolPushOut, 2, true), 5, 5},
        TCursorCase{"marquee", Tool(toolMarquee, 2), 13, 13},
        TCursorCase{"swatch", Tool(toolAddSwatch, 2), 6, CursorDefault},
        TCursorCase{"swatch with Alt", Tool(toolAddSwatch, 2, true), 5, CursorDefault},
        TCursorCase{"zoom in", Tool(toolZoomIn, 2), 2, CursorDefault},
        TCursorCase{"zoom in with Alt", Tool(toolZoomIn, 2, true), 3, CursorDefault},
        TCursorCase{"zoom out with Alt", Tool(toolZoomOut, 2, true), 2, CursorDefault},
        TCursorCase{"zoom window", Tool(toolZoomWindow, 2), 4, CursorDefault},
        TCursorCase{"alpha", Tool(toolAlphaMarquee, 2), 27, CursorDefault},
        TCursorCase{"alpha with Shift", Tool(toolAlphaMarquee, 2, false, true), 28, CursorDefault},
        TCursorCase{"alpha with Alt", Tool(toolAlphaMarquee, 2, true, true), 29, CursorDefault},
        TCursorCase{"parked tool", Tool(-3, 2), CursorArrow, CursorDefault},
        TCursorCase{"space bar", With(Tool(toolMoveOne, 2), [](TCursorInputs& i) { i.SpaceHeld = true; }), 14,
                    CursorDefault},
        TCursorCase{"replace Luminance on A/B",
                    With(Tool(-1, 2), [](TCursorInputs& i) { i.ReplaceTool = 3; }), 23, CursorDefault},
        TCursorCase{"replace tool ignored off the A/B page",
                    With(Tool(toolMoveOne, 3), [](TCursorInputs& i) { i.ReplaceTool = 3; }), 1, CursorDefault},
        TCursorCase{"curve target Hue with Shift",
                    With(Tool(-1, 4, false, true), [](TCursorInputs& i) { i.CurveTargetTool = 3; }), 24,
                    CursorDefault},
        TCursorCase{"curve drag", With(Tool(-1, 4), [](TCursorInputs& i) {
                      i.CurveTargetTool = 1;
                      i.CurveToolDrag = true;
                    }),
                    17, CursorDefault},
        TCursorCase{"white balance picker",
                    With(Tool(toolPullIn, 2), [](TCursorInputs& i) { i.WhiteBalancePickerOn = true; }), 5, 10},
        TCursorCase{"Tools page, luminance channel",
                    With(Tool(toolMarquee, 6), [](TCursorInputs& i) { i.MaskChannel = 8; }), 5, 13},
        TCursorCase{"Tools page, luminance channel, zoom",
                    With(Tool(toolZoomIn, 6), [](TCursorInputs& i) { i.MaskChannel = 8; }), 2, CursorDefault},
        TCursorCase{"Tools page, 3D HSL", Tool(toolMarquee, 6), 13, 13}),
    [](const ::testing::TestParamInfo<TCursorCase>& info) { return "Case" + std::to_string(info.index); });

TEST(ToolRules, MarqueeModeAndPreviewStepsByPage) {
  EXPECT_TRUE(ImageMarqueeMode(toolMarquee, 2));
  EXPECT_TRUE(ImageMarqueeMode(toolMarquee, 6));
  EXPECT_FALSE(ImageMarqueeMode(toolMarquee, 4));
  EXPECT_TRUE(ImageMarqueeMode(toolZoomWindow, 4));
  EXPECT_TRUE(ImageMarqueeMode(toolAlphaMarquee, 0));
  EXPECT_EQ(ImagePressPreviewStep(2, toolMoveOne, true, false, false), psTransformImage);
  EXPECT_EQ(ImagePressPreviewStep(5, toolPushOut, true, false, false), psCurves2DImage);
  EXPECT_EQ(ImagePressPreviewStep(3, toolPullIn, true, false, true), psCLImageLB);
  EXPECT_EQ(ImagePressPreviewStep(3, toolPullIn, true, false, false), psCLImageLA);
  EXPECT_EQ(ImagePressPreviewStep(2, toolMoveOne, true, true, false), psNone) << "Shift cancels the preview";
  EXPECT_EQ(ImagePressPreviewStep(2, toolZoomIn, true, false, false), psNone);
  EXPECT_EQ(ImagePressPreviewStep(4, toolMoveOne, true, false, false), psNone);
  EXPECT_EQ(ParkedItem(2), -3);
  EXPECT_EQ(ParkedItem(-3), -3) << "parking twice keeps the item";
  EXPECT_EQ(RestoredItem(-3), 2);
  EXPECT_EQ(RestoredItem(-1), 0);
}

// ---------------------------------------------------------------- marquee

TEST(Marquee, SmallZoomWindowsResetAndTinyAlphaMarqueesTakeTheWholeImage) {
  EXPECT_TRUE(ZoomMarqueeResets(7, 7));
  EXPECT_FALSE(ZoomMarqueeResets(8, 7));
  TImage64Holder image(10, 6);
  for (int64_t i = 0; i < image.I.Size; ++i) image.I.Data[i].A = 1234;
  // Width plus height 4: every pixel, the old alpha cleared first.
  ApplyAlphaMarquee(image.I, 3, 3, 5, 5, false, false);
  for (int64_t i = 0; i < image.I.Size; ++i) ASSERT_EQ(image.I.Data[i].A, 65535) << i;
  // A real marquee with Alt takes its rectangle out; the rest stays.
  ApplyAlphaMarquee(image.I, 8, 4, 2, 1, false, true);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x <= 8 && y >= 1 && y <= 4;
      ASSERT_EQ(image.I.Data[y * 10 + x].A, inside ? 0 : 65535) << x << "," << y;
    }
  // Without Shift or Alt the outside is cleared; a rectangle past the edge is clamped.
  ApplyAlphaMarquee(image.I, -5, -5, 1, 20, false, false);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(image.I.Data[y * 10 + x].A, x <= 1 ? 65535 : 0) << x << "," << y;
}

// An 8-bit image with noise, a transparent patch and hard edges.
void FillTestImage(TImage32& image, uint32_t seed) {
  uint32_t s = seed;
  for (int64_t i = 0; i < image.Size; ++i) {
    s = s * 1664525u + 1013904223u;
    const uint32_t c = (s >> 8) & 0x3F3F3Fu;
    const int64_t x = i % image.Width, y = i / image.Width;
    const uint32_t alpha = (x >= 3 && x < 9 && y >= 2 && y < 7) ? 0x40u : 0xFFu;
    image.Data[i] = (alpha << 24) | (x < image.Width / 2 ? c : (c | 0x808080u));
  }
}

class MarqueeColors : public ::testing::TestWithParam<int32_t> {};

// The running sums must read exactly what the picker reads pixel by pixel,
// at the borders, around transparent pixels and with every worker count.
TEST_P(MarqueeColors, MatchThePickerPixelByPixel) {
  const int32_t radius = GetParam();
  TImageVBPP image;
  TImage32::Alloc(image.Image32, 23, 17);
  FillTestImage(image.Image32, 7u + static_cast<uint32_t>(radius));
  for (const TPixelRect rect : {TPixelRect{0, 0, 22, 16}, TPixelRect{4, 1, 11, 9}, TPixelRect{20, 15, 22, 16}}) {
    std::set<uint32_t> expected;
    for (int32_t y = rect.Top; y <= rect.Bottom; ++y)
      for (int32_t x = rect.Left; x <= rect.Right; ++x) expected.insert(image.GetPixel32(x, y, radius) & 0xFFFFFFu);
    const std::vector<uint32_t> want(expected.begin(), expected.end());
    for (int32_t threads : {1, 3, 8}) EXPECT_EQ(CollectMarqueeColors(image, rect, radius, threads), want) << threads;
  }
  TImage32::Dispose(image.Image32);
}

INSTANTIATE_TEST_SUITE_P(Radii, MarqueeColors, ::testing::Values(0, 1, 2, 5));

TEST(Marquee, SixteenBitImagesReadTheirPickerColoursToo) {
  TImageVBPP image;
  TImage64::Alloc(image.Image64, 9, 5);
  for (int64_t i = 0; i < image.Image64.Size; ++i)
    image.Image64.Data[i] = TRGBAPixel64{static_cast<uint16_t>(i * 1000), 20000, 40000, 65535};
  const TPixelRect rect{0, 0, 8, 4};
  std::set<uint32_t> expected;
  for (int32_t y = 0; y <= 4; ++y)
    for (int32_t x = 0; x <= 8; ++x) expected.insert(image.GetPixel32(x, y, 1) & 0xFFFFFFu);
  EXPECT_EQ(CollectMarqueeColors(image, rect, 1, 4), std::vector<uint32_t>(expected.begin(), expected.end()));
  TImage64::Dispose(image.Image64);
}

TEST(Marquee, AGreyImageSelectsTheCentreDotOfTheHighlightsGridOnly) {
  SelectColorModel(10);
  TImageVBPP image;
  TImage32::Alloc(image.Image32, 8, 8);
  TImage32::Fill(image.Image32, 0xFF808080u);
  T2DEnvelopeDots highlights, shadows;
  for (T2DEnvelopeDots* d : {&highlights, &shadows}) {
    d->SetBounds(-1000, -1000, 1000, 1000);
    d->SetSize(7, 7);
    d->InitializeRectangular(true);
  }
  TMarqueeSelection sel;
  sel.TransformPage = true;
  sel.Highlights = &highlights;
  sel.Shadows = &shadows;
  EXPECT_EQ(SelectGridDotsInMarqueeCore(image, TPixelRect{0, 0, 7, 7}, 1, sel, 4), 1);
  EXPECT_EQ(highlights.SelectedCount(), 1);
  EXPECT_EQ(highlights.Dots[3][3].Selected, 1);
  EXPECT_EQ(shadows.SelectedCount(), 0);
  EXPECT_FALSE(ColorInShadowsGrid(sel.DoubleOn, sel.Threshold, sel.LastLightness));
  // With Double on and the threshold at the top every grey is a shadow.
  sel.DoubleOn = true;
  sel.Threshold = 100;
  highlights.DeselectAll();
  SelectGridDotsInMarqueeCore(image, TPixelRect{0, 0, 7, 7}, 1, sel, 2);
  EXPECT_EQ(highlights.SelectedCount(), 0);
  EXPECT_EQ(shadows.SelectedCount(), 1);
  EXPECT_TRUE(ColorInShadowsGrid(sel.DoubleOn, sel.Threshold, sel.LastLightness));
  TImage32::Dispose(image.Image32);
}

TEST(Marquee, TheShadowsGridTakesLightnessUpToHalfTheThresholdAboveMinus100) {
  EXPECT_TRUE(ColorInShadowsGrid(true, 0, 50.0));
  EXPECT_FALSE(ColorInShadowsGrid(true, 0, 50.5));
  EXPECT_FALSE(ColorInShadowsGrid(false, 0, 10.0));
  EXPECT_TRUE(ColorInShadowsGrid(true, -1, 49.0)) << "(-1 + 100) div 2 is 49";
  EXPECT_FALSE(ColorInShadowsGrid(true, -1, 49.5));
  // (p + 100) div 2 truncates: p = -99 gives 0.
  EXPECT_TRUE(ColorInShadowsGrid(true, -99, 0.0));
  EXPECT_FALSE(ColorInShadowsGrid(true, -99, 0.5));
  EXPECT_TRUE(ColorInShadowsGrid(true, 100, 100.0));
}

// ---------------------------------------------------------------- auto offset

TEST(AutoOffset, AveragesTheDarkestOpaquePixelsByImageSize) {
  EXPECT_EQ(AutoOffsetSampleCount(2000000), 20);
  EXPECT_EQ(AutoOffsetSampleCount(2000001), 5250);
  for (const auto& [w, h, n] : {std::tuple{2000, 1000, 20}, std::tuple{2000, 1500, 5250}}) {
    TImageVBPP image;
    ASSERT_TRUE(TImage64::Alloc(image.Image64, w, h));
    for (int64_t i = 0; i < image.Image64.Size; ++i) image.Image64.Data[i] = TRGBAPixel64{30000, 30000, 30000, 65535};
    // n dark pixels of two kinds, then one darker but transparent, then
    // one just above them that must stay out.
    for (int32_t k = 0; k < n; ++k)
      image.Image64.Data[k * 37] = k % 2 ? TRGBAPixel64{1000, 2000, 3000, 65535} : TRGBAPixel64{3000, 2000, 1000, 65535};
    image.Image64.Data[5] = TRGBAPixel64{0, 0, 0, 100};
    image.Image64.Data[7] = TRGBAPixel64{3100, 2100, 1000, 65535};
    double rgb[3];
    MeasureAutoOffset(image, rgb);
    EXPECT_NEAR(rgb[0] * 65535, 2000, 1e-6) << n;
    EXPECT_NEAR(rgb[1] * 65535, 2000, 1e-6) << n;
    EXPECT_NEAR(rgb[2] * 65535, 2000, 1e-6) << n;
    TImage64::Dispose(image.Image64);
  }
  TImageVBPP eight;
  TImage32::Alloc(eight.Image32, 4, 4);
  TImage32::Fill(eight.Image32, 0xFF000000u);
  double rgb[3] = {1, 1, 1};
  MeasureAutoOffset(eight, rgb);
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0.0);
  TImage32::Dispose(eight.Image32);
  EXPECT_EQ(AutoOffsetPosition(0.0), 0.5);
  EXPECT_EQ(AutoOffsetPosition(0.2), 0.4);
}

TEST(AutoOffset, TheInputStagesRunOnCopiesThatLeaveTheUnitsAlone) {
  TLogDecoderAdjustments decoder(nullptr, nullptr);
  TBasicAdjustments basic(nullptr, nullptr);
  decoder.InputLog->SetValue(1);
  basic.Exposure->SetValue(0.8f);
  basic.OffsetR = 0.25f;
  TColorModelPreferences prefs;
  prefs.Init();
  double rgb[3] = {0.1, 0.1, 0.1};
  LineariseThroughInputStages(&decoder, &basic, prefs, rgb);
  EXPECT_EQ(basic.OffsetR, 0.25f);
  EXPECT_EQ(basic.ExposureOff, 0);
  EXPECT_EQ(basic.WhiteBalanceOff, 0);
  EXPECT_EQ(basic.Exposure->Value, 0.8f);
  // Exposure is taken out: the result is the decoded level alone, the same
  // for the three equal channels and different from the encoded one.
  EXPECT_NEAR(rgb[0], rgb[1], 1e-6);
  EXPECT_NEAR(rgb[1], rgb[2], 1e-6);
  EXPECT_NE(rgb[0], 0.1);
  TBasicAdjustments neutral(nullptr, nullptr);
  double same[3] = {0.1, 0.1, 0.1};
  LineariseThroughInputStages(&decoder, &neutral, prefs, same);
  EXPECT_NEAR(same[0], rgb[0], 1e-5);
}

// ---------------------------------------------------------------- the window

class EditorPatternForm : public MainFormTest {
protected:
  void TearDown() override {
    ClearKeyStates();
    MainFormTest::TearDown();
  }
};

TEST_F(EditorPatternForm, ATag3KnobKeepsTheMaskKeyAndStagesOneAndTwo) {
  auto form = StartedForm();
  auto& calc = *form->Doc.PresetCalculator;
  {
    // The pause ends before the window (and its calculator) goes.
    const TVantorelDocument::TCalculatorPause pause = form->Doc.PauseCalculator();
    for (auto& l : calc.StepLuts) l.Computed = 1;
    calc.MaskSourceLut.Computed = calc.MaskWorkLut.Computed = calc.MaskStepLut.Computed = 1;
    for (auto& f : form->Doc.DistributionCalculator->NeedsRedraw) f = false;
    // The saturation knob's row makes stage 3 stale.
    TKnob& knob = *Parts(*form).Navigation()->Transform->TransformSaturationKnob;
    ++form->Doc.UpdateLockCount;
    knob.SetValue(knob.Value() + 7);
    --form->Doc.UpdateLockCount;
    EXPECT_EQ(calc.MaskSourceLut.Computed, 1);
    EXPECT_EQ(calc.StepLuts[0].Computed, 1);
    EXPECT_EQ(calc.StepLuts[1].Computed, 1);
    for (int k = 2; k < 6; ++k) EXPECT_EQ(calc.StepLuts[static_cast<size_t>(k)].Computed, 0) << k;
    using D = TVantorelDistributionCalculator;
    EXPECT_TRUE(form->Doc.DistributionCalculator->Get(D::dfABPage));
    EXPECT_TRUE(form->Doc.DistributionCalculator->Get(D::dfCLPage));
    // 999 changes nothing.
    for (auto& l : calc.StepLuts) l.Computed = 1;
    ++form->Doc.UpdateLockCount;
    form->Doc.ParameterEdited(knob.Parameter, StageNone);
    --form->Doc.UpdateLockCount;
    for (auto& l : calc.StepLuts) EXPECT_EQ(l.Computed, 1);
  }
  CloseAndWait(*form);
}

// A knob step goes straight to the document: while a calculation runs it
// neither pauses the calculator nor waits for it; the stage is marked for
// the next calculation, whose request waits, and that calculation follows.
TEST_F(EditorPatternForm, AKnobStepDuringACalculationNeitherPausesNorWaitsForIt) {
  auto form = StartedForm();
  TVantorelDocument& doc = form->Doc;
  TLUTCalculator& calc = *doc.LutCalculator;
  TKnob& knob = *Parts(*form).Navigation()->Transform->TransformContrastKnob;
  std::atomic<bool> hold{true}, sawPause{false};
  std::atomic<int> started{0};
  doc.CalculationStartedProbe = [&] {
    ++started;
    WakeGuiCallWaiters();
    while (hold) {
      if (calc.Paused()) sawPause = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  const uint64_t before = calc.Calculations();
  knob.SetValue(knob.Value() + 5);
  ASSERT_TRUE(
      RunGuiCallsUntil([&] { return started >= 1; }, std::chrono::steady_clock::now() + std::chrono::seconds(20)));
  knob.SetValue(knob.Value() + 5);
  // The step came back while the calculation was still held.
  EXPECT_TRUE(calc.Busy());
  EXPECT_TRUE(calc.RequestPending());
  EXPECT_FALSE(sawPause) << "the knob step paused the calculator";
  EXPECT_TRUE(doc.StageStale(StageTransform));
  hold = false;
  SettleThreads(*form);
  doc.CalculationStartedProbe = nullptr;
  EXPECT_EQ(calc.Calculations(), before + 2);
  EXPECT_FALSE(sawPause);
  CloseAndWait(*form);
}

TEST_F(EditorPatternForm, AReplaceToolParksTheToolSelectorAndLeavingThePageRestoresIt) {
  auto form = StartedForm();
  TQelRadioGroup* pages = Parts(*form).Navigation()->PagesRadioGroup;
  pages->SetItemIndex(2);
  TQelRadioGroup* tools = Parts(*form).EditorTools().ToolQelRadioGroup;
  TQelRadioGroup* replace = Parts(*form).EditorTools().ABGridTATTypeRadioGroup;
  ASSERT_EQ(replace->Items().size(), 4u) << "Exact, Color, Hue, Luminance";
  tools->SetItemIndex(toolMarquee);
  replace->SetItemIndex(3);
  EXPECT_EQ(tools->ItemIndex(), ~toolMarquee);
  EXPECT_EQ(replace->ItemIndex(), 3);
  EXPECT_EQ(Parts(*form).EditorState().Cursors.ImageWithZoom1, 23);
  // Another page: the replace tool is parked, the tool comes back.
  pages->SetItemIndex(3);
  if (Parts(*form).Editing()) Parts(*form).Editing()->SelectToolForPage();
  EXPECT_EQ(replace->ItemIndex(), ~3);
  EXPECT_EQ(tools->ItemIndex(), toolMarquee);
  EXPECT_EQ(Parts(*form).EditorState().Cursors.ImageWithZoom1, 13);
  // Choosing a tool parks a replace tool selected meanwhile.
  pages->SetItemIndex(2);
  replace->SetItemIndex(1);
  EXPECT_LT(tools->ItemIndex(), 0);
  tools->SetItemIndex(0);
  EXPECT_EQ(replace->ItemIndex(), ~1);
  CloseAndWait(*form);
}

TEST_F(EditorPatternForm, ResetMaskEndsWithTheSwitchOnInTheDocumentAndInItsStep) {
  auto form = StartedForm();
  // The page switches are controls of the window's controllers array:
  // snapshots keep their states.
  TQelRadioGroup* pages = Parts(*form).Navigation()->PagesRadioGroup;
  pages->SetItemIndex(piMask);
  EXPECT_EQ(form->Doc.ControllersArray->Slot(37), static_cast<TController*>(pages->GetSwitchControl(piMask)));
  EXPECT_EQ(form->Doc.ControllersArray->Slot(21), static_cast<TController*>(pages->GetSwitchControl(piChannels)));
  EXPECT_TRUE(Shown("TController:").empty()) << Shown("TController:").front();
  TMaskAdjustments& mask = *form->Doc.Preset->Mask;
  mask.Enabled->SetBoolean(false);
  EXPECT_FALSE(pages->GetButtonState(piMask));
  mask.Curve2->Dots->Reset(3);
  Parts(*form).Editing()->ResetTab1Click();
  EXPECT_TRUE(pages->GetButtonState(piMask));
  EXPECT_TRUE(mask.Enabled->GetBoolean());
  EXPECT_EQ(mask.Curve2->Dots->Count(), 2);
  EXPECT_EQ(mask.Curve2->Dots->Point(0).Y, 32767);
  const TUndoRedoList& list = *form->Doc.ActiveUndoList;
  ASSERT_EQ(list.Caption(list.Count() - 1), "Reset Mask");
  EXPECT_EQ(list.Data(list.Count() - 1), form->Doc.PresetSnapshot(true));
  // The step read back holds the switch on.
  mask.Enabled->SetBoolean(false);
  ASSERT_TRUE(Parts(*form).PresetSession()->LoadPresetSnapshot(list.Data(list.Count() - 1), "back"));
  EXPECT_TRUE(form->Doc.Preset->Mask->Enabled->GetBoolean());
  CloseAndWait(*form);
}

TEST_F(EditorPatternForm, AutoOffsetOnAnEightBitImageWithLogOffIsNeutral) {
  auto form = StartedForm();
  TChannelMixerAdjustments& cm = *form->Doc.Preset->ChannelMixer;
  cm.OffsetR->SetValue(0.1f);
  TImage32::Alloc(form->Doc.SourceImage.Image32, 4, 4);
  TImage32::Fill(form->Doc.SourceImage.Image32, 0xFF101010u);
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  Parts(*form).Editing()->Autooffset1Click();
  EXPECT_EQ(cm.OffsetR->Value, 0.5f);
  EXPECT_EQ(cm.OffsetG->Value, 0.5f);
  EXPECT_EQ(cm.OffsetB->Value, 0.5f);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  EXPECT_EQ(form->Doc.ActiveUndoList->Caption(steps), "Channel Mixer Auto Offset");
  TImage32::Dispose(form->Doc.SourceImage.Image32);
  CloseAndWait(*form);
}

// The alpha marquee edits the work image's alpha; while alpha usage is off
// it is switched on, the View item follows and the user is told.
TEST_F(EditorPatternForm, AnAlphaMarqueeSetsTheWorkImagesAlphaAndSwitchesAlphaUsageOn) {
  static std::vector<std::string> reports;
  reports.clear();
  const TShowMessageProc previous = SetShowMessageProc([](const std::string& t) { reports.push_back(t); });
  auto told = [] {
    return std::count_if(reports.begin(), reports.end(), [](const std::string& t) {
      return t.find("alpha channel usage is disabled") != std::string::npos;
    });
  };
  auto form = StartedForm();
  MakeWorkImage(*form, 8, 6);
  TImageWithZoom* view = Parts(*form).EditorTools().ImageWithZoom1;
  QAction* item = Parts(*form).Navigation()->MenuImageUseAlphaChannel;
  if (!view || !item) SetShowMessageProc(previous);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(item, nullptr);
  item->setChecked(false);
  Parts(*form).EditorState().UseAlphaChannel = false;
  Parts(*form).EditorTools().ToolQelRadioGroup->SetItemIndex(toolAlphaMarquee);
  // A marquee of a few pixels takes the whole image.
  view->SelX1 = view->SelX2 = 2;
  view->SelY1 = view->SelY2 = 1;
  Parts(*form).Editing()->ImageWithZoom1Selection(view);
  const TImage64& image = form->Doc.SourceImage.Image64;
  EXPECT_TRUE(std::all_of(image.Data, image.Data + image.Width * image.Height,
                          [](const TRGBAPixel64& p) { return p.A == 65535; }));
  EXPECT_EQ(told(), 1);
  EXPECT_TRUE(Parts(*form).EditorState().UseAlphaChannel);
  EXPECT_TRUE(view->UseAlphaChannel);
  EXPECT_TRUE(item->isChecked());
  // Once it is on, a second marquee tells nothing more.
  Parts(*form).Editing()->ImageWithZoom1Selection(view);
  EXPECT_EQ(told(), 1);
  SettleThreads(*form);
  CloseAndWait(*form);
  SetShowMessageProc(previous);
}

TEST_F(EditorPatternForm, TurningTheCurrentPageAndMaskEditsFollowTheUpdateLock) {
  auto form = StartedForm();
  TMaskAdjustments& mask = *form->Doc.Preset->Mask;
  mask.Enabled->SetBoolean(false);
  ++form->Doc.UpdateLockCount;
  if (Parts(*form).Editing()) Parts(*form).Editing()->InvalidateMaskStage();
  EXPECT_FALSE(mask.Enabled->GetBoolean()) << "inside a lock the switch stays";
  --form->Doc.UpdateLockCount;
  // "Difference" keeps the second mask LUT.
  mask.MaskType->SetValue(MaskTypeDifference);
  {
    const TVantorelDocument::TCalculatorPause pause = form->Doc.PauseCalculator();
    form->Doc.PresetCalculator->MaskStepLut.Computed = 1;
  }
  ++form->Doc.UpdateLockCount;
  if (Parts(*form).Editing()) Parts(*form).Editing()->InvalidateMaskStage();
  EXPECT_EQ(form->Doc.PresetCalculator->MaskStepLut.Computed, 1);
  mask.MaskType->SetValue(8);
  if (Parts(*form).Editing()) Parts(*form).Editing()->InvalidateMaskStage();
  EXPECT_EQ(form->Doc.PresetCalculator->MaskStepLut.Computed, 0);
  --form->Doc.UpdateLockCount;
  // Without a page selector the A/B page is current.
  const bool before = form->Doc.Preset->ABGrid->Enabled->GetBoolean();
  Parts(*form).Editing()->Turncurrenttabonoff1Click();
  EXPECT_NE(form->Doc.Preset->ABGrid->Enabled->GetBoolean(), before);
  CloseAndWait(*form);
}

}  // namespace
