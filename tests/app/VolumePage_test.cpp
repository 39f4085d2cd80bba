#include "app/pages/VolumePage.h"
#include "app/commands/EditorCommands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <fstream>
#include <sstream>

#include "app/pages/ChannelsPage.h"
#include "app/pages/MaskPage.h"
#include "app/PageContextStandIn.h"
#include "app/PagesTestSupport.h"
#include "controls/DisplacementGridBox.h"
#include "controls/GlyphScrollBar.h"
#include "controls/LabelBox.h"
#include "controls/QelComboBox.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/ControlledParameterGrid.h"
#include "pipeline/ControlledParameters.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Volume.h"

using namespace vantorel::test;

namespace {

TDotPoint Dot(int32_t x, int32_t y, int32_t z) {
  TDotPoint d;
  d.X = x, d.Y = y, d.Z = z;
  return d;
}

// ---- read-out and typed entry ----

TEST(VolumePageRules, CentreDotReadsAThirdPerChannelTimesItsBrightness) {
  EXPECT_EQ(VolumeReadoutText(Dot(0, 0, 0)), "Red:   33%\t\tGreen: 33%\t\tBlue:  33%");
  EXPECT_EQ(VolumeReadoutText(Dot(0, 0, 128)), "Red:   37%\t\tGreen: 37%\t\tBlue:  37%");
}

TEST(VolumePageRules, EntryWritesTheBrightnessOnTheReadoutsScale) {
  TDotPoint d = Dot(500, 500, -3);
  ASSERT_TRUE(VolumeEntryToDot("37, 37, 37", d));
  EXPECT_EQ(d.X, 0);
  EXPECT_EQ(d.Y, 0);
  EXPECT_EQ(d.Z, 140);
}

// What the read-out shows, typed back, lands where the dot was, to the
// resolution of whole percentages: three channels each rounded by up to half
// a percent move the brightness by up to 128 log1.1(1 + 0.015 / sum), about
// 20 units at the sums used here (a wrong scale would miss by a hundred).
TEST(VolumePageRules, ReadoutTypedBackKeepsTheDot) {
  for (const TDotPoint& start : {Dot(0, 0, 128), Dot(300, -200, 0), Dot(-450, 100, -200), Dot(0, 600, 300)}) {
    TDotPoint d;
    ASSERT_TRUE(VolumeEntryToDot(VolumeEntryText(VolumeReadoutText(start)), d));
    EXPECT_NEAR(d.X, start.X, 30) << start.X << "," << start.Y;
    EXPECT_NEAR(d.Y, start.Y, 30) << start.X << "," << start.Y;
    EXPECT_NEAR(d.Z, start.Z, 20) << start.Z;
  }
}

TEST(VolumePageRules, UnusableEntriesLeaveTheDot) {
  for (const char* text : {"", "red", "1, 2", "0, 0, 0", "-5, 2, 2"}) {
    TDotPoint d = Dot(11, 22, 33);
    EXPECT_FALSE(VolumeEntryToDot(text, d)) << text;
    EXPECT_EQ(d.X, 11);
    EXPECT_EQ(d.Z, 33);
  }
}

// ---- modes and reset ----

struct ModeCase {
  int32_t Mode;
  bool SecondEnabled;
  const char* Label0;
  const char* Label1;
};

class VolumeModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(VolumeModeTest, ModeSetsTheSecondDotAndTheLabels) {
  T2DEnvelopeDots l;
  l.SetBounds(-2000, -1732, 2000, 2000);
  l.SetSize(1, 1);
  l.Dots[0][0].X = 250;
  ApplyVolumeMode(l, vmShadowsHighlights);
  ApplyVolumeMode(l, GetParam().Mode);
  ASSERT_EQ(l.Cols, 2);
  EXPECT_EQ(l.Dots[0][0].X, 250) << "dot 0 keeps its place";
  EXPECT_EQ(l.Dots[1][0].Enabled != 0, GetParam().SecondEnabled);
  EXPECT_EQ(l.Labels[0][0], GetParam().Label0);
  EXPECT_EQ(l.Labels[1][0], GetParam().Label1);
}

INSTANTIATE_TEST_SUITE_P(Modes, VolumeModeTest,
                         ::testing::Values(ModeCase{vmSingle, false, "", ""},
                                           ModeCase{vmShadowsHighlights, true, "Highlights", "Shadows"},
                                           ModeCase{vmDarkest, true, "", ""}, ModeCase{vmLightest, true, "", ""}));

TEST(VolumePageRules, ResetKeepsTheSecondDotOnExceptInSingle) {
  for (int32_t mode : {vmSingle, vmDarkest}) {
    T2DEnvelopeDots l;
    l.SetBounds(-2000, -1732, 2000, 2000);
    ApplyVolumeMode(l, mode);
    l.Dots[0][0].X = 400, l.Dots[0][0].Enabled = 0;
    l.Dots[1][0].Y = -300;
    ResetVolumeLattice(l, mode);
    EXPECT_EQ(l.Dots[0][0].X, l.StartDots[0][0].X);
    EXPECT_EQ(l.Dots[1][0].Y, l.StartDots[1][0].Y);
    EXPECT_EQ(l.Dots[0][0].Enabled, 1);
    EXPECT_EQ(l.Dots[1][0].Enabled, mode == vmSingle ? 0 : 1) << mode;
    EXPECT_EQ(l.Dots[1][0].Pinned, 1);
  }
}

// ---- on the window ----

class VolumePageTest : public PagesTest {
protected:
  void SetUp() override {
    PagesTest::SetUp();
    vol = Parts(*form).VolumeEditor();
    ASSERT_NE(vol, nullptr);
    previousInput = TTransformPage::SetInputProc([this](const std::string&, const std::string&, std::string& v) {
      v = typed;
      return true;
    });
  }
  void TearDown() override {
    TTransformPage::SetInputProc(previousInput);
    SetFileDialogRoutine({});
    PagesTest::TearDown();
  }
  T2DEnvelopeDots& Lattice() { return *form->Doc.Preset->Volume->VolumeGrid->Lattice; }

  TVolumePage* vol = nullptr;
  std::string typed;
  TTransformPage::TInputProc previousInput;
};

// Without a volume unit the grid box lets go of a lattice that may go with
// the unit, while the sliders keep their last binding; a volume block of the
// chain takes every control of the page, and the user's changes then write
// the block, not the preset's unit.
TEST_F(VolumePageTest, AMissingUnitFreesOnlyTheGridAndABlockTakesEveryControl) {
  TVantorelPreset& preset = *form->Doc.Preset;
  TVolumeAdjustments* own = preset.Volume;
  ASSERT_EQ(vol->VolumeDisplacementGridBox->GridParameter(), own->VolumeGrid);
  {
    const TVantorelDocument::TCalculatorPause pause = form->Doc.PauseCalculator();
    preset.Volume = nullptr;
    vol->Bind(preset);
    preset.Volume = own;
  }
  EXPECT_EQ(vol->VolumeDisplacementGridBox->GridParameter(), nullptr);
  EXPECT_EQ(vol->VolumeLightenGlyphScrollBar->Parameter, own->Lighten);

  TVolumeAdjustments block(nullptr, nullptr);
  block.Lighten->SetValue(0.25f);
  vol->BindUnit(&block);
  EXPECT_EQ(vol->VolumeDisplacementGridBox->GridParameter(), block.VolumeGrid);
  EXPECT_EQ(vol->VolumeModeComboBox->Parameter, block.Mode);
  EXPECT_EQ(vol->VolumeLightenGlyphScrollBar->UserValue(), 50) << "bound silently with the block's value";
  const float ownLighten = own->Lighten->Value;
  vol->VolumeLightenGlyphScrollBar->SetUserValue(150);
  EXPECT_NEAR(block.Lighten->Value, 0.75f, 1e-3f);
  EXPECT_EQ(own->Lighten->Value, ownLighten);
  if (Parts(*form).Editing()) Parts(*form).Editing()->BindPresetControls();
  EXPECT_EQ(vol->VolumeLightenGlyphScrollBar->Parameter, own->Lighten);
  EXPECT_EQ(vol->VolumeDisplacementGridBox->GridParameter(), own->VolumeGrid);
}

// A drag of the dot with the mouse is one edit: it turns the page on and
// records one undo step, named by the move.
TEST_F(VolumePageTest, OneDragOfTheDotIsOneUndoStep) {
  pages->SelectPage(piVolume);
  pages->PagesRadioGroupChange(nullptr);
  Settle();
  TDisplacementGridBox* box = vol->VolumeDisplacementGridBox;
  ASSERT_TRUE(box->isVisible());
  ASSERT_FALSE(pages->PageSwitch(piVolume));
  const QPoint from = box->CalibrateDot(Lattice().Dots[0][0], true);
  const QPoint to = from + QPoint(box->width() / 8, -box->height() / 10);
  const int32_t before = UndoCount();
  DragWithLeftButton(box, from, to);
  Settle();
  EXPECT_NE(Lattice().Dots[0][0].X, Lattice().StartDots[0][0].X) << "the dot moved";
  EXPECT_TRUE(pages->PageSwitch(piVolume));
  EXPECT_EQ(UndoCount() - before, 1);
  EXPECT_EQ(LastUndo(), "Volume move");
}

TEST_F(VolumePageTest, ModeSelectorLabelsTwoDotsOnlyInShadowsHighlights) {
  vol->VolumeModeComboBox->SetSelectorPosition(vmShadowsHighlights);
  EXPECT_EQ(form->Doc.Preset->Volume->Mode->Value, vmShadowsHighlights);
  EXPECT_EQ(Lattice().Labels[0][0], "Highlights");
  EXPECT_EQ(Lattice().Labels[1][0], "Shadows");
  EXPECT_EQ(LastUndo(), "Change Volume mode");
  vol->VolumeModeComboBox->SetSelectorPosition(vmSingle);
  EXPECT_EQ(Lattice().Cols, 2);
  EXPECT_EQ(Lattice().Dots[1][0].Enabled, 0);
  EXPECT_TRUE(Lattice().Labels[1][0].empty());
}

TEST_F(VolumePageTest, ResetInDarkestKeepsDotOneAndSwitchesThePageOff) {
  vol->VolumeModeComboBox->SetSelectorPosition(vmDarkest);
  Lattice().Dots[1][0].X = 700;
  if (Parts(*form).Editing()) Parts(*form).Editing()->SetPageSwitch(piVolume, true);
  vol->VolumeResetGlyphSwitchClick();
  EXPECT_EQ(Lattice().Dots[1][0].Enabled, 1);
  EXPECT_EQ(Lattice().Dots[1][0].X, Lattice().StartDots[1][0].X);
  EXPECT_FALSE(Parts(*form).Editing()->PageSwitch(piVolume));
  EXPECT_EQ(LastUndo(), "Volume Reset");
}

// One picture of the chroma circle, at the volume box's size, behind both
// mixer boxes.
TEST_F(VolumePageTest, BackgroundIsSharedWithTheMixerBoxAtEachBoxsSize) {
  TChannelsPage* ch = Parts(*form).ChannelsEditor();
  ASSERT_NE(ch, nullptr);
  TDisplacementGridBox* mixer = ch->ChannelMixerDisplacementGridBox;
  // The same size: the very same circle behind both.
  vol->VolumeDisplacementGridBox->resize(200, 160);
  mixer->resize(200, 160);
  vol->DrawVolumeBackground();
  const TBitmap& mine = vol->VolumeDisplacementGridBox->Background();
  EXPECT_EQ(mine.Width(), 200);
  EXPECT_EQ(mine.Height(), 160);
  EXPECT_EQ(mixer->Background().Image(), mine.Image());
  // Laid out at another size, the mixer's circle fits its own box: a
  // picture of the other size would be drawn skewed.
  mixer->resize(120, 100);
  vol->DrawVolumeBackground();
  EXPECT_EQ(mixer->Background().Width(), 120);
  EXPECT_EQ(mixer->Background().Height(), 100);
  EXPECT_EQ(vol->VolumeDisplacementGridBox->Background().Width(), 200);
}

TEST_F(VolumePageTest, CtrlClickOnThePageSwitchResetsTheVolume) {
  Lattice().Dots[0][0].X = 600;
  if (Parts(*form).Editing()) Parts(*form).Editing()->SetPageSwitch(piVolume, true);
  keysDown.insert(VK_CONTROL);
  pages->PagesRadioGroupSwitchClick(pages->PagesRadioGroup->GetSwitchControl(piVolume));
  EXPECT_EQ(Lattice().Dots[0][0].X, Lattice().StartDots[0][0].X);
  EXPECT_FALSE(pages->PageSwitch(piVolume));
  EXPECT_EQ(LastUndo(), "Volume Reset");
}

TEST_F(VolumePageTest, TypedSplitMovesDotZeroAndTheReadoutFollows) {
  typed = "37, 37, 37";
  vol->VolumeLabelBoxDblClick();
  EXPECT_EQ(Lattice().Dots[0][0].Z, 140);
  EXPECT_EQ(vol->VolumeLabelBox->Caption(), "Red:   37%\t\tGreen: 37%\t\tBlue:  37%");
  EXPECT_EQ(LastUndo(), "Change Volume numeric values");
  const int32_t before = UndoCount();
  typed = "three numbers";
  vol->VolumeLabelBoxDblClick();
  EXPECT_EQ(Lattice().Dots[0][0].Z, 140);
  EXPECT_EQ(UndoCount(), before);
  EXPECT_EQ(Shown("Can not find Red, Green and Blue values in your input").size(), 1u);
}

// The press goes through the grid box as the mouse gives it; the preview
// lasts until the release.
TEST_F(VolumePageTest, AltPressPreviewsTheVolumeStageUntilRelease) {
  pages->SelectPage(piVolume);
  TDisplacementGridBox* box = vol->VolumeDisplacementGridBox;
  const QPoint at(box->width() / 3, box->height() / 3);
  keysDown.insert(VK_MENU);
  QTest::mousePress(box, Qt::LeftButton, Qt::AltModifier, at);
  EXPECT_EQ(form->Doc.PreviewStep, psVolumeGrid);
  QTest::mouseRelease(box, Qt::LeftButton, Qt::AltModifier, at);
  EXPECT_EQ(form->Doc.PreviewStep, psNone);
  keysDown.insert(VK_SHIFT);
  QTest::mousePress(box, Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, at);
  EXPECT_EQ(form->Doc.PreviewStep, psNone);
  QTest::mouseRelease(box, Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, at);
}

TEST_F(VolumePageTest, MaskPagePresetWritesOnlyTheMaskUnit) {
  TMaskPage* mask = Parts(*form).MaskEditor();
  ASSERT_NE(mask, nullptr);
  const std::filesystem::path file = dir / "mask.lux";
  SetFileDialogRoutine([file](const TFileDialogRequest&) {
    TFileDialogAnswer a;
    a.Accepted = true;
    a.Names = {file.string()};
    return a;
  });
  mask->MenuMaskSavePagePresetToFile->trigger();
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  ASSERT_FALSE(xml.empty());
  EXPECT_NE(xml.find("MaskType"), std::string::npos) << xml.substr(0, 400);
  for (const char* other : {"VolumeGrid", "ChannelMixerGrid", "Highlights", "CurvesEnabled"})
    EXPECT_EQ(xml.find(other), std::string::npos) << other;
  // Written through a temporary beside it: nothing else is left in the folder.
  int32_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    if (e.path().extension() == ".lux" || e.path().filename().string().find("mask") != std::string::npos) ++files;
  EXPECT_EQ(files, 1);
  EXPECT_TRUE(Shown("Failed to save Tab preset").empty());
}

// "Make Luminance curve" of the page's menu is the Curves page's command.
TEST_F(VolumePageTest, MakeLuminanceCurveFromTheMenuIsTheCurvesPagesStep) {
  const int32_t before = UndoCount();
  vol->MakeLuminanceCurve1->trigger();
  EXPECT_EQ(UndoCount(), before + 1);
  EXPECT_EQ(LastUndo(), "Make Luminance curve");
}

TEST_F(VolumePageTest, PagePresetReportsAFileThatCannotBeMade) {
  EXPECT_FALSE(SavePagePreset(form->Doc, TPagePresetKind::Volume, dir / "missing" / "v.lux"));
  EXPECT_EQ(Shown("Failed to save Tab preset to ").size(), 1u);
}

// What a page tells the window reaches it once the window has connected the
// page: the page switch (the selector and the unit), the note, and the grid
// box the on-image tools must let go of when the page goes.
TEST_F(VolumePageTest, AConnectedPagesSwitchNoteAndGridBoxReachTheWindow) {
  auto* other = new TVolumePage(Parts(*form).PageContext(), nullptr);
  Parts(*form).ConnectPage(*other, other->VolumeDisplacementGridBox);
  if (Parts(*form).Editing()) Parts(*form).Editing()->SetPageSwitch(piVolume, false);
  emit other->PageSwitchRequested(piVolume, true);
  EXPECT_TRUE(Parts(*form).Editing()->PageSwitch(piVolume));
  EXPECT_TRUE(pages->PagesRadioGroup->GetButtonState(piVolume));
  emit other->NotificationRequested("Tab preset is saved.");
  EXPECT_EQ(LastNote(*form), "Tab preset is saved.");
  Parts(*form).ActiveGridBox() = other->VolumeDisplacementGridBox;
  delete other;
  EXPECT_EQ(Parts(*form).ActiveGridBox(), nullptr);
}

// Without a window: the channel mixer's box the page was handed may go
// first; the page then paints only its own box.
TEST(VolumePageAlone, AMixerBoxThatWentIsNotPaintedAgain) {
  EnsureApplication<QApplication>();
  TPageContextStandIn stand;
  TVolumePage page(stand.Context(), nullptr);
  auto* mixer = new TDisplacementGridBox(nullptr);
  mixer->resize(120, 100);
  page.VolumeDisplacementGridBox->resize(200, 160);
  page.SetMixerBox(mixer);
  page.DrawVolumeBackground();
  EXPECT_EQ(mixer->Background().Width(), 120);
  delete mixer;
  page.VolumeDisplacementGridBox->resize(150, 140);
  page.DrawVolumeBackground();
  EXPECT_EQ(page.VolumeDisplacementGridBox->Background().Width(), 150);
  EXPECT_EQ(page.VolumeDisplacementGridBox->Background().Height(), 140);
}

}  // namespace
