// The grand master group, the LOG selectors and the rules behind them: the
// plain rules first, then the handlers on a started window with its pages.

#include "app/pages/MasterPage.h"
#include "app/commands/EditorCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <QColor>
#include <QColorDialog>
#include <QTest>

#include "app/PagesTestSupport.h"
#include "base/Images.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/Knob.h"
#include "controls/QelColorPlate.h"
#include "controls/QelComboBox.h"
#include "controls/QelFileDialogs.h"
#include "matching/ChartOverlay.h"
#include "matching/ChartTable.h"
#include "matching/ChartTemplates.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_LogDecoder.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Master.h"

namespace vantorel::test {
namespace {

// ---------------------------------------------------------------- plain rules

TEST(MasterPageRules, ChangeEndCaptionsNameTheSliderOrTheController) {
  // Qt needs an application object before any widget is made, and this test does not use the
  // window fixture that would start one.
  EnsureApplication<QApplication>();
  TGlyphScrollBarWithCaption slider;
  slider.SetMin(-200);
  slider.SetMax(200);
  slider.SetCaption("Blend");
  slider.SetValueSilent(40);
  // The number's text is taken from the slider itself, so the test fixes the wording of the
  // caption but not the number format.
  EXPECT_EQ(ChangeEndCaption(&slider), "Change Blend to " + slider.ValueText(40));
  // A control that is not a captioned slider has its controller number to go by.
  TGlyphSwitch other;
  other.SetControllerNumber(57);
  EXPECT_EQ(ChangeEndCaption(&other), "Set controller 57");
}

TEST(MasterPageRules, CustomColoursComeFromTheGlobalSwatchesInOrder) {
  // Names run on from ColorA, and values are padded to six hex digits, so 0x0000FF keeps its
  // leading zeros.
  EXPECT_EQ(ColorDialogCustomColors({0x0000FF, 0x123456}), (std::vector<std::string>{"ColorA=0000FF", "ColorB=123456"}));
  EXPECT_TRUE(ColorDialogCustomColors({}).empty());
  // Twenty swatches are cut to sixteen, the number of custom colours the list holds.
  EXPECT_EQ(ColorDialogCustomColors(std::vector<uint32_t>(20, 1)).size(), 16u);
}

TEST(MasterPageRules, ClippingColourIgnoresLoneHotPixelsAndTakesTheBrightestArea) {
  TImage32 image{};
  TImage32::Alloc(image, 24, 24);
  for (int64_t i = 0; i < image.Size; ++i) image.Data[i] = 0xFF404040u;
  // A solid block of 10 x 10 pixels is the brightest real area. The two white pixels set after it
  // are brighter but stand alone, so an estimate that took the plain maximum would return white.
  for (int y = 10; y < 20; ++y)
    for (int x = 10; x < 20; ++x) image.Data[y * 24 + x] = 0xFFC0A080u;
  image.Data[2 * 24 + 2] = 0xFFFFFFFFu;  // a hot pixel
  image.Data[5 * 24 + 3] = 0xFFFFFFFFu;
  // Pixels are 0xAARRGGBB while the result has red in the low byte, so 0xFFC0A080 comes back as
  // 0x80A0C0.
  EXPECT_EQ(EstimateLogMaximumColor(image), 0x80A0C0u);
  TImage32::Dispose(image);
  TImage32 empty{};
  // With no pixels to judge by, the answer is white.
  EXPECT_EQ(EstimateLogMaximumColor(empty), 0xFFFFFFu);
}

TEST(MasterPageRules, NeutralLabelTogglesTheCurrentPatchOrSetsTheSelectionAfterTheFirst) {
  TTessellonTable table;
  ASSERT_TRUE(SetChartFromTemplate(table, 0));
  T2DEnvelopeDots lattice;
  lattice.MinX = 0, lattice.MaxX = 600, lattice.MinY = 0, lattice.MaxY = 400;
  // Six columns by four rows, to match the 24 patches of the template's card; patch numbers run
  // along the rows.
  lattice.SetNumberOfDotsCol(6);
  lattice.SetNumberOfDotsRow(4);
  lattice.SetSize(6, 4);
  ResetChartGrid(lattice);
  // Patch 0 coloured, patch 18 neutral: both take the inverse of patch 0's flag.
  table.Patches[0].Neutral = false;
  table.Patches[18].Neutral = true;
  lattice.DeselectAll();
  // Dots are indexed by column, then row. Column 0 of row 3 is patch 3 * 6 + 0 = 18, the same
  // patch that EditCol and EditRow name below.
  lattice.Dots[0][0].Selected = 1;
  lattice.Dots[0][3].Selected = 1;
  lattice.EditCol = 0, lattice.EditRow = 3;
  EXPECT_EQ(CurrentChartPatch(lattice), 18);
  ChartNeutralLabelClick(table, lattice);
  // Patch 0 was not neutral, so both become neutral. Had each patch been inverted on its own,
  // patch 18 would have turned off here.
  EXPECT_TRUE(table.Patches[0].Neutral);
  EXPECT_TRUE(table.Patches[18].Neutral);
  ChartNeutralLabelClick(table, lattice);
  EXPECT_FALSE(table.Patches[0].Neutral);
  EXPECT_FALSE(table.Patches[18].Neutral);
  // One patch: the current one is inverted.
  lattice.DeselectAll();
  lattice.EditCol = 1, lattice.EditRow = 0;
  const bool before = table.Patches[1].Neutral;
  ChartNeutralLabelClick(table, lattice);
  EXPECT_EQ(table.Patches[1].Neutral, !before);
}

// ---------------------------------------------------------------- the window

class MasterTest : public PagesTest {
protected:
  void SetUp() override {
    PagesTest::SetUp();
    // The started window's own groups.
    master = Parts(*form).GrandMasterPage();
    ASSERT_NE(master, nullptr);
    ASSERT_NE(Parts(*form).LogGroup(), nullptr);
    // The editing part may be absent, so it is checked first. The controls are bound to the preset
    // before any test moves them, as the tests read the results from the preset.
    if (Parts(*form).Editing()) Parts(*form).Editing()->BindPresetControls();
    Settle();
  }
  TGlyphScrollBarWithCaption* Slider(int k) const {
    // Blend, luminance, hue, saturation: the tests rely on index 0 being the blend. The index is
    // not checked and must be 0 to 3.
    TGlyphScrollBarWithCaption* s[4] = {master->GrandMasterOpacityScrollBar, master->MasterLuminanceScrollBar,
                                        master->MasterHueScrollBar, master->MasterSaturationScrollBar};
    return s[k];
  }
  // Looked up through the document at each call rather than kept, so it follows whichever preset
  // the document holds at that moment.
  TMasterAdjustments& Unit() const { return *form->Doc.Preset->Master; }
  TQelComboBoxController* Input() const { return Parts(*form).LogGroup()->InputLogComboBox; }

  TMasterPage* master = nullptr;
};

TEST_F(MasterTest, MovingAnySliderSwitchesMasterOn) {
  for (int k = 0; k < 4; ++k) {
    Unit().MasterSwitch->SetBoolean(false);
    ASSERT_NE(Slider(k), nullptr);
    Slider(k)->SetValue(-40);
    EXPECT_TRUE(Unit().MasterSwitch->GetBoolean()) << k;
  }
  // The blend slider still stands at -40. Both this 0.4 and the 0.75 expected for 100 in the
  // Ctrl+click test fit (value + 200) / 400.
  EXPECT_FLOAT_EQ(Unit().Blend->Value, 0.4f);
  // Under the update lock the switch stays as it is.
  Unit().MasterSwitch->SetBoolean(false);
  // The lock is a counter, so the rise and the fall must pair up, or the document would stay
  // locked for the rest of the test. The value 20 differs from the -40 left by the loop, so the
  // slider really moves.
  ++form->Doc.UpdateLockCount;
  Slider(0)->SetValue(20);
  --form->Doc.UpdateLockCount;
  EXPECT_FALSE(Unit().MasterSwitch->GetBoolean());
}

TEST_F(MasterTest, BlendModeChangeRecordsOnlyWithoutTheLock) {
  TQelComboBoxController* mode = master->LutModeComboBox;
  ASSERT_NE(mode, nullptr);
  Unit().MasterSwitch->SetBoolean(false);
  const int32_t steps = UndoCount();
  ++form->Doc.UpdateLockCount;
  mode->SetSelectorPosition(3);
  --form->Doc.UpdateLockCount;
  EXPECT_EQ(UndoCount(), steps);
  EXPECT_FALSE(Unit().MasterSwitch->GetBoolean());
  // A different mode from the one set under the lock, so this is a true change and must record one
  // step.
  mode->SetSelectorPosition(5);
  ASSERT_EQ(UndoCount(), steps + 1);
  EXPECT_EQ(LastUndo(), "Switch Grand Master mode");
  EXPECT_TRUE(Unit().MasterSwitch->GetBoolean());
  EXPECT_EQ(Unit().BlendingMode->Value, 5);
}

TEST_F(MasterTest, CtrlClickOnMasterResetsTheSlidersAndSwitchesTheExternalLutOff) {
  for (bool ctrl : {false, true}) {
    // None of these is 100, so a slider that the reset missed shows up. The external LUT is
    // switched on again in each round for the same reason.
    const int values[4] = {10, -50, 150, 0};
    for (int k = 0; k < 4; ++k) Slider(k)->SetValue(values[k]);
    form->Doc.Preset->ExternalLUT->ExtLUTSwitch->SetBoolean(true);
    keysDown.clear();
    // The fixture's set of held keys stands for the keyboard; it is emptied in each round and
    // after the loop so that Ctrl does not leak into later steps.
    if (ctrl) keysDown.insert(VK_CONTROL);
    master->MasterGlyphSwitchClick(master->MasterGlyphSwitch);
    EXPECT_EQ(LastUndo(), "Switch Master");
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Slider(k)->Value(), ctrl ? 100 : values[k]) << ctrl << k;
    EXPECT_EQ(form->Doc.Preset->ExternalLUT->ExtLUTSwitch->GetBoolean(), !ctrl);
    if (ctrl) {
      EXPECT_FLOAT_EQ(Unit().Blend->Value, 0.75f);
    }
  }
  keysDown.clear();
}

TEST_F(MasterTest, ResetRecordsTheDocumentAsTheWindowShowsIt) {
  // Sliders, blend mode and the mask's switch are all moved away from their reset values first.
  // The mask belongs to another unit of the preset, yet this reset is expected to turn it back on.
  for (int k = 0; k < 4; ++k) Slider(k)->SetValue(-100);
  master->LutModeComboBox->SetSelectorPosition(4);
  form->Doc.Preset->Mask->Enabled->SetBoolean(false);
  master->MasterResetButtonChange(Parts(*form).MasterControls().MasterResetButton);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Slider(k)->Value(), 100);
  EXPECT_EQ(Unit().BlendingMode->Value, bmNormal);
  EXPECT_TRUE(form->Doc.Preset->Mask->Enabled->GetBoolean());
  const TUndoRedoList& list = *form->Doc.ActiveUndoList;
  ASSERT_EQ(LastUndo(), "Reset Master adjustments");
  // The newest undo entry must equal a snapshot taken now. If the step were recorded before all
  // the controls had been reset, the entry would hold an in-between state and differ.
  EXPECT_EQ(list.Data(list.Count() - 1), form->Doc.PresetSnapshot(true));
}

TEST_F(MasterTest, LoadCustomCurveGivesTheDecoderTheFileAndCancelStaysOnCustom) {
  const std::filesystem::path file = std::filesystem::path(VANTOREL_SHARED_DATA) / "colour/iridas_cube/ACES_Proxy_10_to_ACES.cube";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no " << file;
  TQelComboBoxController* input = Input();
  ASSERT_NE(input, nullptr);
  // The last item loads a file and the one before it is "Custom", where the selector has to end up
  // in every case.
  const int32_t last = input->ItemsCount() - 1;
  TLogDecoderAdjustments& decoder = *form->Doc.Preset->LogDecoder;
  struct TCase {
    bool Accept;
    int32_t Levels;
  };
  const int32_t before = decoder.CustomCurve.NumLevels;
  // The file brings 32 levels, so the decoder must not start with 32, or the accepted case could
  // not be told from the cancelled one.
  ASSERT_NE(before, 32);
  // The order matters, as the decoder carries over from case to case: cancelling first leaves the
  // original curve, accepting loads 32 levels, and cancelling again keeps those 32.
  const TCase cases[] = {{false, before}, {true, 32}, {false, 32}};
  for (const TCase& c : cases) {
    auto previous = SetFileDialogRoutine([&](const TFileDialogRequest& r) {
      EXPECT_EQ(r.Filter, "CUBE 1D LUT (*.cube)|*.cube|*.*|*.*");
      TFileDialogAnswer a;
      a.Accepted = c.Accept;
      if (c.Accept) a.Names = {file.string()};
      return a;
    });
    input->SetSelectorPosition(last);
    Parts(*form).LogGroup()->InputLogComboBoxClick(input);
    // The replacement captures the loop's variables by reference, so the earlier routine is put
    // back before they go out of scope.
    SetFileDialogRoutine(previous);
    EXPECT_EQ(decoder.CustomCurve.NumLevels, c.Levels) << c.Accept;
    EXPECT_EQ(input->SelectorPosition(), last - 1);
    EXPECT_EQ(input->GetItemText(input->SelectorPosition()), "Custom");
  }
}

// The clipping colour's plate: a left click picks its colour in the dialog
// and records it; a cancelled dialog and a right click leave it alone.
TEST_F(MasterTest, TheClippingPlateTakesTheDialogsColourOnALeftClickOnly) {
  TQelColorPlate* plate = Parts(*form).LogGroup()->LogMaximumColorShape;
  ASSERT_NE(plate, nullptr);
  TLogDecoderAdjustments& decoder = *form->Doc.Preset->LogDecoder;
  struct TCase {
    Qt::MouseButton Button;
    bool Accept;
    uint32_t Answer;
    bool Asked, Taken;
  };
  // Each case answers with its own colour, so a value taken by mistake can be traced to its case.
  // The right click would be accepted if it asked, which makes sure that it is the button and not
  // the answer that keeps the colour.
  const TCase cases[] = {
      {Qt::LeftButton, true, 0x3060C0, true, true},
      {Qt::LeftButton, false, 0x102030, true, false},
      {Qt::RightButton, true, 0x405060, false, false},
  };
  for (const TCase& c : cases) {
    bool asked = false;
    const TColorDialogRoutine previous = SetColorDialogRoutine([&](QWidget* owner, uint32_t& colour) {
      asked = true;
      // The dialog belongs to the window, as every other dialog of it.
      EXPECT_EQ(owner, form.get());
      colour = c.Answer;
      return c.Accept;
    });
    const uint32_t before = plate->GetColor();
    const int32_t steps = UndoCount();
    QTest::mouseClick(plate, c.Button);
    SetColorDialogRoutine(previous);
    EXPECT_EQ(asked, c.Asked) << c.Answer;
    EXPECT_EQ(plate->GetColor(), c.Taken ? c.Answer : before) << c.Answer;
    // Plate and decoder must agree in every case, also when nothing was taken.
    EXPECT_EQ(static_cast<uint32_t>(decoder.MaxColor->Value), plate->GetColor()) << c.Answer;
    EXPECT_EQ(UndoCount(), steps + (c.Taken ? 1 : 0)) << c.Answer;
    if (c.Taken) {
      EXPECT_EQ(LastUndo(), "Set LOG clipping color");
    }
  }
}

// The colour dialog a plate opens offers the analyzer's "G" swatches as its
// custom colours, in order; other swatches stay out.
TEST_F(MasterTest, ThePlatesColourDialogOffersTheGlobalSwatches) {
  ASSERT_NE(Parts(*form).AnalyzerSwatchList(), nullptr);
  Parts(*form).AnalyzerSwatchList()->AddColorSwatch("G", 0x0000FF);
  // Put between the two "G" swatches, so that a wrong filter would shift the second slot.
  Parts(*form).AnalyzerSwatchList()->AddColorSwatch("S", 0x00FF00);
  Parts(*form).AnalyzerSwatchList()->AddColorSwatch("G", 0x102030);
  // Qt keeps the custom colours for the whole application, so leftovers of an earlier dialog could
  // pass for the result. Black in both slots rules that out.
  for (int i = 0; i < 2; ++i) QColorDialog::setCustomColor(i, QColor(Qt::black));
  std::vector<QColor> offered;
  // The slots are read inside the routine, at the moment the dialog would open. Returning false
  // cancels it, so the plate's colour is not changed.
  const TColorDialogRoutine previous = SetColorDialogRoutine([&](QWidget*, uint32_t&) {
    for (int i = 0; i < 2; ++i) offered.push_back(QColorDialog::customColor(i));
    return false;
  });
  QTest::mouseClick(Parts(*form).LogGroup()->LogMaximumColorShape, Qt::LeftButton);
  SetColorDialogRoutine(previous);
  // The swatches hold red in the low byte: 0x0000FF is pure red, and 0x102030 is R 0x30, G 0x20, B
  // 0x10.
  EXPECT_EQ(offered, (std::vector<QColor>{QColor(0xFF, 0, 0), QColor(0x30, 0x20, 0x10)}));
}

TEST_F(MasterTest, InputLogOffShowsBrightnessAndAnyCurveShowsExposure) {
  TQelComboBoxController* input = Input();
  ASSERT_NE(input, nullptr);
  // Item 0 is "Off". Going there twice, from two different curves, checks the change in both
  // directions and leaves a switch to "Off" as the last recorded step.
  for (int32_t item : {3, 0, 7, 0}) {
    input->SetSelectorPosition(item);
    // isHidden reads the widget's own hide flag, so one knob must be hidden and the other not,
    // even if the page itself is not on screen.
    EXPECT_EQ(page->TransformBrightnessKnob->isHidden(), item != 0) << item;
    EXPECT_EQ(page->TransformExposureKnob->isHidden(), item == 0) << item;
  }
  // The switch back to "Off" after start-up records its step.
  EXPECT_EQ(LastUndo(), "Switch Log decoding");
}

}  // namespace
}  // namespace vantorel::test
