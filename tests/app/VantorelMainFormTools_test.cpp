// The window's on-image tools: presses, drags and releases on the colour
// sources, the white balance pick and the C/L axis pick, on a started window
// with its pages.

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <tuple>

#include "app/commands/ImageToolCommands.h"
#include "app/commands/EditorCommands.h"
#include "app/pages/OnImageTools.h"
#include "app/pages/MasterPage.h"
#include "app/PagesTestSupport.h"
#include "app/VantorelSettings.h"
#include "colour/ColorModelPreferences.h"
#include "controls/AnalyzerForm.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/ColorReadouts.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageWithZoom.h"
#include "controls/Knob.h"
#include "controls/QelColorWatch.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"
#include "pipeline/units/LUTProcessing_ChannelMixer.h"
#include "pipeline/units/LUTProcessing_Master.h"
#include <QAction>

namespace vantorel::test {
namespace {

// Packs the channels as 0xAARRGGBB with alpha 255, so Bgra(200, 120, 40) is 0xFFC87828. Nothing is
// masked: a channel outside 0 to 255 would spill into its neighbours.
uint32_t Bgra(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Starts from the window that PagesTest prepares and keeps raw pointers to the controls the tests
// steer. They belong to the window, so they are good only between SetUp and TearDown.
class ToolsTest : public PagesTest {
protected:
  void SetUp() override {
    PagesTest::SetUp();
    // The program reports through its message boxes, as it does once started.
    previousReport = SetShowMessageProc(&ShowMessageLogged);
    // The window's own tool selector and replace-target watch.
    tools = Parts(*form).EditorTools().ToolQelRadioGroup;
    // Gives each test the same starting tool. The index is not negative, which means a general
    // tool is chosen and the replace selector is out of play.
    tools->SetItemIndex(toolMoveOne);
    brush = Parts(*form).ToolControls().BrushColor;
    analyzer = Parts(*form).AnalyzerForm();
    Settle();
  }
  void TearDown() override {
    // The base goes first, so that a message raised while it tears down still reaches the logging
    // procedure. Restoring the old procedure earlier would let such a message through to it.
    PagesTest::TearDown();
    SetShowMessageProc(previousReport);
  }
  void SelectPage(int32_t item) { pages->PagesRadioGroup->SetItemIndex(item); }
  // Sends a left press straight to the tools, without a mouse event. With target set, the press
  // counts as one on the reference side. If the window has no on-image tools nothing happens, so a
  // test has to check an effect and not just the lack of a crash.
  void Press(uint32_t color, Qt::KeyboardModifiers keys = Qt::NoModifier, bool target = false, int x = 10,
             int y = 10) {
    if (Parts(*form).OnImageTools())
      Parts(*form).OnImageTools()->ColorSourceMouseDown(color, Qt::LeftButton, keys, target, x, y, QPoint(x, y));
  }

  TShowMessageProc previousReport = nullptr;
  TQelRadioGroup* tools = nullptr;
  TQelColorWatch* brush = nullptr;
  TVantorelAnalyzerForm* analyzer = nullptr;
};

TEST_F(ToolsTest, SwatchPressesAddAColourAndNeverChangeTheDocument) {
  struct TCase {
    int32_t Tool;
    Qt::KeyboardModifiers Keys;
    bool Target;
    std::string Status;
  };
  // Shift+Alt adds a swatch whatever tool is chosen, as the last two rows show. The status is "L"
  // for a plain press and turns to "G" when Control is held or the press is on the target.
  const TCase cases[] = {
      {toolAddSwatch, Qt::NoModifier, false, "L"},
      {toolAddSwatch, Qt::ControlModifier, false, "G"},
      {toolAddSwatch, Qt::NoModifier, true, "G"},
      {toolMoveOne, Qt::ShiftModifier | Qt::AltModifier, false, "L"},
      {toolPullIn, Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier, false, "G"},
  };
  for (int32_t pageItem : {piTransform, piChannels, piCLGrid}) {
    SelectPage(pageItem);
    for (const TCase& c : cases) {
      tools->SetItemIndex(c.Tool);
      // Taken after the tool is chosen, so that a change made by the selector itself cannot be
      // mistaken for one made by the press.
      const std::string before = form->Doc.PresetSnapshot(true);
      const int32_t steps = UndoCount();
      const size_t swatches = Parts(*form).AnalyzerSwatchList()->Swatches().size();
      Press(Bgra(200, 120, 40), c.Keys, c.Target);
      EXPECT_EQ(form->Doc.PresetSnapshot(true), before) << pageItem << " " << c.Tool;
      EXPECT_EQ(UndoCount(), steps);
      // An assertion and not an expectation, because the next line calls back() on the list, which
      // is undefined when the list is empty.
      ASSERT_EQ(Parts(*form).AnalyzerSwatchList()->Swatches().size(), swatches + 1);
      EXPECT_EQ(Parts(*form).AnalyzerSwatchList()->Swatches().back()->Status(), c.Status);
      // This matters on the channels page with toolMoveOne: there a press without modifiers starts
      // a mixer drag, so the swatch modifiers have to be looked at first.
      EXPECT_FALSE(Parts(*form).ToolState().MixerDrag);
    }
  }
}

TEST_F(ToolsTest, WhiteBalancePickRefusesDarkAndSaturatedPointsAndChangesNothing) {
  SelectPage(piTransform);
  page->WhiteBalancePickerGlyphSwitch->SetState(true);
  struct TCase {
    uint32_t Color;
    std::string Message;
  };
  const std::string head = "Can't calculate white balance for this point: color is too ";
  // The first point has 4, 4 and 200, a wide spread between channels, and is refused as saturated.
  // The second is grey but has just 3 in each channel, and its message carries the three values,
  // padded.
  const TCase cases[] = {
      {Bgra(4, 4, 200), head + "saturated for white balance"},
      {Bgra(3, 3, 3), head + "dark for white balance: R:   3  G:   3  B:   3"},
  };
  for (const TCase& c : cases) {
    const std::string before = form->Doc.PresetSnapshot(true);
    const int32_t steps = UndoCount();
    // Messages pile up during the test, so the check is on the growth of the count and not on its
    // absolute value.
    const size_t shown = Shown(c.Message).size();
    Press(c.Color);
    EXPECT_EQ(Shown(c.Message).size(), shown + 1) << c.Message;
    EXPECT_EQ(form->Doc.PresetSnapshot(true), before);
    EXPECT_EQ(UndoCount(), steps);
  }
}

TEST_F(ToolsTest, WhiteBalancePickMakesThePointNeutralThroughTheInputStage) {
  SelectPage(piTransform);
  page->WhiteBalancePickerGlyphSwitch->SetState(true);
  const uint32_t color = Bgra(200, 150, 100);
  const int32_t steps = UndoCount();
  Press(color);
  ASSERT_EQ(UndoCount(), steps + 1);
  EXPECT_EQ(LastUndo(), "White balance pick");
  EXPECT_NE(form->Doc.Preset->Basic->Temperature->Value, 0.5f);
  // The pick changes the preset alone as far as this test relies on it. The stage table has to be
  // calculated again and settled before a colour is sent through it, or the old balance would be
  // measured.
  form->Doc.UpdateImage(true, false);
  Settle();
  ASSERT_TRUE(form->Doc.PresetCalculator->StepLuts[0].Computed);
  const uint32_t out = Parts(*form).OnImageTools()->ThroughStageLut(color, 1);
  const int r = (out >> 16) & 0xFF, g = (out >> 8) & 0xFF, b = out & 0xFF;
  // The picked colour has steps of 50 between its channels, 200 to 150 to 100. At most 3 may be
  // left, which leaves room for rounding and for interpolation in the table.
  EXPECT_LE(std::abs(r - g), 3) << std::hex << out;
  EXPECT_LE(std::abs(g - b), 3) << std::hex << out;
  // The pick keeps the basic unit's exposure and its run-time fields.
  EXPECT_EQ(form->Doc.Preset->Basic->Exposure->Value, 0.5f);
}

TEST_F(ToolsTest, ReplacePressesFollowTheReplaceSelector) {
  SelectPage(piTransform);
  // The page is on already, so that a replace press records its own step only.
  if (Parts(*form).Editing()) Parts(*form).Editing()->SetPageSwitch(piTransform, true);
  // The watch holds blue in the high byte and red in the low one, so 0x2080C0 is red 192, green
  // 128, blue 32. It gives the replace tools a known target.
  brush->SetColor1(0x2080C0);
  struct TCase {
    int32_t Replace;
    std::string Step;  // empty: "No tool selected" and no step
  };
  // Both -1 and ~1, which is -2, are negative and mean that no replace tool is chosen; the second
  // is the form of a selector that was parked on item 1. Items 2 and 0 name the mode in the undo
  // caption.
  const TCase cases[] = {{-1, ""}, {~1, ""}, {2, "Color Replace in Hue mode"}, {0, "Color Replace in Exact mode"}};
  for (const TCase& c : cases) {
    // A negative index parks the general selector. CurrentToolCode is then negative, and the press
    // is decided by the replace selector set on the next line.
    tools->SetItemIndex(~toolMoveOne);
    page->ABGridTATTypeRadioGroup->SetItemIndex(c.Replace);
    ASSERT_LT(Parts(*form).OnImageTools()->CurrentToolCode(), 0);
    const int32_t steps = UndoCount();
    const std::string before = form->Doc.PresetSnapshot(true);
    const size_t shown = Shown("No tool selected").size();
    Press(Bgra(200, 90, 60));
    if (c.Step.empty()) {
      EXPECT_EQ(Shown("No tool selected").size(), shown + 1) << c.Replace;
      EXPECT_EQ(UndoCount(), steps);
      EXPECT_EQ(form->Doc.PresetSnapshot(true), before);
    } else {
      EXPECT_EQ(Shown("No tool selected").size(), shown);
      ASSERT_EQ(UndoCount(), steps + 1);
      EXPECT_EQ(LastUndo(), c.Step);
    }
  }
}

TEST_F(ToolsTest, AReferencePressOnlySetsTheReplaceTarget) {
  SelectPage(piTransform);
  page->ABGridTATTypeRadioGroup->SetItemIndex(1);
  const std::string before = form->Doc.PresetSnapshot(true);
  Press(Bgra(10, 200, 30), Qt::NoModifier, true);
  // The press gives red 10, green 200, blue 30, which are 0x0A, 0xC8 and 0x1E. The watch keeps
  // them in the opposite order to Bgra, hence 0x1EC80A.
  EXPECT_EQ(brush->Color1(), 0x1EC80Au);
  EXPECT_EQ(form->Doc.PresetSnapshot(true), before);
}

TEST_F(ToolsTest, CLAxisPickSetsTheAngleOfThePickedHue) {
  // The test makes its own picker switch and puts it into the tool set, where the press looks for
  // it. The window is its parent and deletes it.
  auto* picker = new TGlyphSwitch(form.get());
  Parts(*form).EditorTools().CLGridRotationPickerGSwitch = picker;
  SelectPage(piCLGrid);
  // Choosing a page switches the pickers off; the picker goes on after it.
  picker->SetState(true);
  Settle();
  for (uint32_t color : {Bgra(40, 120, 200), Bgra(220, 60, 30), Bgra(90, 200, 60)}) {
    const int32_t steps = UndoCount();
    Press(color);
    // Repeats the pick's calculation from outside: the colour goes through the stage table, its
    // channels are scaled to 0..1, and the chosen colour model turns them into a and b, from which
    // the axis angle comes.
    const uint32_t staged = Parts(*form).OnImageTools()->ThroughStageLut(color, 3);
    float l = 0, a = 0, b = 0;
    SelectedColorModel().Forward(l, a, b, ((staged >> 16) & 0xFF) / 255.0f, ((staged >> 8) & 0xFF) / 255.0f,
                                 (staged & 0xFF) / 255.0f);
    const int32_t angle = CLPickAxisAngle(a, b);
    // The parameter holds the angle in half turns with 0.5 as the middle: 0 degrees is 0.5 and 45
    // degrees is 0.75.
    EXPECT_NEAR(form->Doc.Preset->CLGrid->GridRotation->Value, angle / 180.0 + 0.5, 1e-6) << std::hex << color;
    EXPECT_EQ(UndoCount(), steps + 1);
    // Lets the calculation that the pick set off finish before the next colour is pressed.
    Settle();
  }
}

TEST_F(ToolsTest, MixerDragUpwardsDoublesTheSaturationAndStopsThere) {
  SelectPage(piChannels);
  tools->SetItemIndex(toolMoveOne);
  TChannelMixerAdjustments& unit = *form->Doc.Preset->ChannelMixer;
  Press(Bgra(200, 120, 60), Qt::NoModifier, false, 100, 400);
  ASSERT_TRUE(Parts(*form).ToolState().MixerDrag);
  // A copy of the state at the press: the matrix M0 and the colour C. Later moves change the unit,
  // while this copy stays as the yardstick for the whole drag.
  const TMixerDragStart start = Parts(*form).ToolState().Mixer;
  TBGRAPixel128 p0;
  ApplyMatrixToPixel(start.M0, start.C, p0);
  // Moves the drag to height y at a fixed x, reads the matrix the unit now has, and returns the
  // spread between the largest and smallest channel of the start colour under it. That spread
  // stands for the saturation.
  const auto spreadAfterDragTo = [&](int y) {
    if (Parts(*form).OnImageTools())
      Parts(*form).OnImageTools()->ColorSourceMouseMove(Bgra(200, 120, 60), Qt::NoModifier, false, 100, y);
    TMixerMatrix m;
    unit.GetMatrix(m);
    TBGRAPixel128 p;
    ApplyMatrixToPixel(m, start.C, p);
    return std::max({p.R, p.G, p.B}) - std::min({p.R, p.G, p.B});
  };
  const double s0 = std::max({p0.R, p0.G, p0.B}) - std::min({p0.R, p0.G, p0.B});
  // The press was at y = 400, so this is 300 pixels up, which doubles the spread. Going on to -400
  // is 800 pixels up and must add nothing. Coming back to 250 is 150 pixels up and gives 1 +
  // 150/300 = 1.5, so a move is worked out from the start of the drag and does not build on the
  // previous move.
  const double doubled = spreadAfterDragTo(100);
  EXPECT_NEAR(doubled, 2 * s0, 0.02);
  EXPECT_NEAR(spreadAfterDragTo(-400), doubled, 1e-6);
  EXPECT_NEAR(spreadAfterDragTo(250), 1.5 * s0, 0.02);
  // Counted after the moves and before the release, so the one step that follows belongs to the
  // release.
  const int32_t steps = UndoCount();
  if (Parts(*form).OnImageTools()) Parts(*form).OnImageTools()->ColorSourceMouseUp(Bgra(200, 120, 60), Qt::NoModifier);
  ASSERT_EQ(UndoCount(), steps + 1);
  EXPECT_EQ(LastUndo(), "Change color hue/saturation with Channel Mixer");
  EXPECT_FALSE(Parts(*form).ToolState().MixerDrag);
  // A release without a drag records nothing.
  if (Parts(*form).OnImageTools()) Parts(*form).OnImageTools()->ColorSourceMouseUp(Bgra(200, 120, 60), Qt::NoModifier);
  EXPECT_EQ(UndoCount(), steps + 1);
}

TEST_F(ToolsTest, InputStagesBesideACalculationLeaveTheBasicUnitAsItIs) {
  TBasicAdjustments& basic = *form->Doc.Preset->Basic;
  // Moves the temperature off its middle, so that the input stages have a balance to apply.
  basic.Temperature->SetValue(0.7f);
  // The offsets and the two Off fields are compared beside the saved stream, so that a change to
  // one of them shows up even if the stream stays the same.
  const auto state = [&] {
    std::stringstream s;
    basic.SaveToStream(s);
    return std::make_tuple(s.str(), basic.OffsetR, basic.OffsetG, basic.OffsetB, basic.WhiteBalanceOff,
                           basic.ExposureOff);
  };
  const auto before = state();
  std::atomic<bool> stop{false};
  std::atomic<int> runs{0};
  TLogDecoderAdjustments* decoder = form->Doc.Preset->LogDecoder;
  // The preferences are copied before the thread starts, so the thread does not read them from the
  // document while the window works on it.
  const TColorModelPreferences prefs = form->Doc.ColorSpaceContext;
  std::thread picker([&] {
    while (!stop.load()) {
      // Red goes in at 200 and blue at 100, so their order must hold in each result. A
      // half-written set of offsets could upset it.
      const std::array<float, 3> rgb = ApplyInputStagesToColor(Bgra(200, 150, 100), true, decoder, &basic, prefs);
      EXPECT_GT(rgb[0], rgb[2]);
      ++runs;
    }
  });
  for (int k = 0; k < 6; ++k) {
    {
      // The pause lasts to the end of this block. Stages are marked invalid while the calculator
      // stands still, and it must be free again before UpdateImage asks for the new calculation.
      const TVantorelDocument::TCalculatorPause pause = form->Doc.PauseCalculator();
      form->Doc.InvalidateLutStages(StageMaskKey);
    }
    form->Doc.UpdateImage(true, false);
    Settle();
  }
  while (runs.load() < 3) std::this_thread::yield();
  // Set after at least three runs, so the test cannot pass without the thread having worked. The
  // join must come before the state is read again and before the captured locals go out of scope.
  stop = true;
  picker.join();
  EXPECT_EQ(state(), before);
}

class ToolsHooksTest : public MainFormTest {};

TEST_F(ToolsHooksTest, TheHooksMakeTheControlsBindThemAndCycleThePickerFormat) {
  SelectColorModel(DefaultColorModelId);
  auto form = StartedForm();
  TGlyphScrollBarWithCaption* blend =
      Parts(*form).GrandMasterPage() ? Parts(*form).GrandMasterPage()->GrandMasterOpacityScrollBar : nullptr;
  ASSERT_NE(blend, nullptr);
  ASSERT_NE(Parts(*form).ToolControls().BrushColor, nullptr);
  ASSERT_NE(Parts(*form).ToolControls().PickerColorWatch, nullptr);
  // Switched off first, to show that moving the opacity bar turns the master unit on as well as
  // setting the blend.
  form->Doc.Preset->Master->MasterSwitch->SetBoolean(false);
  blend->SetValue(-100);
  EXPECT_FLOAT_EQ(form->Doc.Preset->Master->Blend->Value, 0.25f);
  EXPECT_TRUE(form->Doc.Preset->Master->MasterSwitch->GetBoolean());
  QAction* item = Parts(*form).ToolControls().Switchpickerformat1;
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_M));
  std::vector<int32_t> modes;
  // Nine triggers go once round the eight formats and one further: the mode starts at 0, passes 7,
  // wraps to 0 and ends at 1.
  for (int k = 0; k < 9; ++k) {
    item->trigger();
    modes.push_back(Parts(*form).ToolState().PickerMode);
  }
  EXPECT_EQ(modes, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 0, 1}));
  EXPECT_EQ(Parts(*form).ToolControls().PickerColorWatch->ReadoutMode(), 1);
  // The format is kept with the settings.
  form->SaveSettingsToRegistry();
  EXPECT_EQ(MainSettings().PickerMode, 1);
  CloseAndWait(*form);
}

TEST_F(ToolsHooksTest, TheStartedWindowWiresItsToolSelectorsAndImageView) {
  SelectColorModel(DefaultColorModelId);
  auto form = StartedForm();
  ASSERT_NE(Parts(*form).Navigation(), nullptr);
  TEditorToolControls& t = Parts(*form).EditorTools();
  ASSERT_NE(t.ToolQelRadioGroup, nullptr);
  EXPECT_EQ(t.ToolQelRadioGroup->Items().size(), 8u);
  // The tool set must point at the very controls of the navigation page. Separate copies would
  // leave the visible ones without effect.
  EXPECT_EQ(t.ImageWithZoom1, Parts(*form).Navigation()->ImageWithZoom1);
  ASSERT_EQ(t.ABGridTATTypeRadioGroup, Parts(*form).Navigation()->Transform->ABGridTATTypeRadioGroup);
  EXPECT_EQ(t.WhiteBalancePickerGlyphSwitch, Parts(*form).Navigation()->Transform->WhiteBalancePickerGlyphSwitch);
  TImageWithZoom* view = Parts(*form).Navigation()->ImageWithZoom1;
  EXPECT_TRUE(view->OnMouseDown && view->OnMouseMove && view->OnMouseUp && view->OnSelection);
  // On the A/B page the marquee tool turns the view's marquee on; a replace
  // tool parks the general selector and turns it off again.
  ASSERT_EQ(Parts(*form).Editing()->CurrentPageItem(), piTransform);
  t.ToolQelRadioGroup->SetItemIndex(toolMarquee);
  EXPECT_TRUE(view->SelectionMode);
  t.ABGridTATTypeRadioGroup->SetItemIndex(2);
  // Parking stores the complement of the index: the value is negative, so no general tool is
  // active, yet applying ~ again gives back which tool it was.
  EXPECT_EQ(t.ToolQelRadioGroup->ItemIndex(), ~toolMarquee);
  EXPECT_FALSE(view->SelectionMode);
  t.ToolQelRadioGroup->SetItemIndex(toolMoveOne);
  EXPECT_LT(t.ABGridTATTypeRadioGroup->ItemIndex(), 0) << "choosing a tool clears the replace selector";
  CloseAndWait(*form);
}

}  // namespace
}  // namespace vantorel::test
