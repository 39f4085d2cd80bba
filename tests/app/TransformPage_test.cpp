#include "app/pages/TransformPage.h"
#include "app/pages/SignalPathPanel.h"
#include "app/commands/EditorCommands.h"
#include "app/commands/ImageToolCommands.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/pages/ABGridLogic.h"
#include "app/pages/CLGridPage.h"
#include "app/pages/EditorPattern.h"
#include "base/RandomGenerator.h"
#include "app/PagesTestSupport.h"
#include "app/commands/FileCommands.h"
#include "controls/GlyphScrollBar.h"
#include "controls/ImageWithZoom.h"
#include "controls/Knob.h"
#include "controls/LabelBox.h"
#include "controls/QelComboBox.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/units/LUTProcessingUnit.h"
#include "pipeline/units/LUTProcessing_Basic.h"

using namespace vantorel::test;

namespace {

// The dot of a lattice whose start lies at (X, Y); (-1, -1) when none.
std::pair<int32_t, int32_t> DotStartingAt(const T2DEnvelopeDots& l, int32_t x, int32_t y) {
  for (int32_t i = 0; i < l.Cols; ++i)
    for (int32_t j = 0; j < l.Rows; ++j)
      if (l.StartDots[i][j].X == x && l.StartDots[i][j].Y == y) return {i, j};
  return {-1, -1};
}

// The change handler of a knob or a slider; null for other controls.
const TControllerNotifyEvent* ChangeHandler(QWidget* control) {
  if (auto* k = dynamic_cast<TKnob*>(control)) return &k->OnChange;
  if (auto* b = dynamic_cast<TGlyphScrollBar*>(control)) return &b->OnChange;
  return nullptr;
}

class TransformPageTest : public PagesTest {
protected:
  // A 9 x 9 lattice (dots 250 apart) and the page switched on, so that
  // edits record only their own steps.
  void SetUp() override {
    PagesTest::SetUp();
    SetGrid(8, false);
    pages->SetPageSwitch(piTransform, true);
  }
  // The size selector at Size and the shape selector at Circular, then the
  // handler the selectors' clicks run.
  void SetGrid(int32_t size, bool circular) {
    page->ABGridShapeRadioGroup->SetItemIndex(circular ? 1 : 0);
    int32_t item = 0;
    while (ABGridSizes[item] != size) ++item;
    page->GridSizeRadioGroup->SetItemIndex(item);
    page->GridSizeRadioGroupClick();
  }
  void SetColorModel(int32_t id) {
    page->ColorModelComboBox->SetSelectorPosition(id);
    page->ColorModelRadioGroupClick(page->ColorModelComboBox);
  }
};

TEST_F(TransformPageTest, GridSizeGivesRingsAndRecordsTheSwitch) {
  for (int32_t size : {16, 20, 24, 32}) {
    SetGrid(size, true);
    EXPECT_EQ(page->HighlightsLattice()->Cols, size);
    EXPECT_EQ(page->HighlightsLattice()->Rows, 12) << size;
    EXPECT_EQ(page->ShadowsLattice()->Rows, 12) << size;
    EXPECT_TRUE(page->HighlightsLattice()->Circular);
    EXPECT_EQ(LastUndo(), "Switch grid size");
  }
  SetGrid(4, true);
  EXPECT_EQ(page->HighlightsLattice()->Cols, 4);
  EXPECT_EQ(page->HighlightsLattice()->Rows, 4);
  SetGrid(8, false);
  EXPECT_EQ(page->HighlightsLattice()->Cols, 9);
  EXPECT_FALSE(page->HighlightsLattice()->Circular);
  // The unit holds the lattice the page edits.
  EXPECT_EQ(form->Doc.Preset->ABGrid->Highlights->Lattice.get(), page->HighlightsLattice());
}

TEST_F(TransformPageTest, GridSizeKeepsAnEditedShapeAndRebuildsAnUntouchedOne) {
  SetGrid(8, false);
  T2DEnvelopeDots& l = *page->HighlightsLattice();
  // Push the whole right half outward: the resized lattice still bends there.
  for (int32_t i = 0; i < l.Cols; ++i)
    for (int32_t j = 0; j < l.Rows; ++j)
      if (l.StartDots[i][j].X > 0) l.Dots[i][j].X += 100;
  SetGrid(12, false);
  EXPECT_FALSE(page->HighlightsLattice()->IsAtStart());
  EXPECT_TRUE(page->ShadowsLattice()->IsAtStart());
  EXPECT_EQ(page->ShadowsLattice()->Cols, 13);
}

TEST_F(TransformPageTest, ColorModelChangesTheCircularRadius) {
  SetGrid(16, true);
  EXPECT_EQ(page->HighlightsLattice()->MaxX, 1170);
  SetColorModel(0);  // LAB
  EXPECT_EQ(page->HighlightsLattice()->MaxX, 1451);
  EXPECT_EQ(LastUndo(), "Set Color model to LAB");
  pages->SetPageSwitch(piTransform, false);
  const int32_t before = UndoCount();
  SetColorModel(10);  // HSPe
  // One step, and the page stays off.
  EXPECT_EQ(UndoCount(), before + 1);
  EXPECT_FALSE(pages->PageSwitch(piTransform));
  EXPECT_EQ(page->HighlightsLattice()->MaxX, 1170);
  EXPECT_EQ(page->ShadowsLattice()->MaxX, 1170);
  EXPECT_EQ(LastUndo(), "Set Color model to HSPe");
  // A fresh lattice is rebuilt at the new radius: its outer ring lies on it.
  const T2DEnvelopeDots& l = *page->HighlightsLattice();
  EXPECT_NEAR(std::hypot(l.Dots[0][l.Rows - 1].X, l.Dots[0][l.Rows - 1].Y), 1170, 1);
}

// Another working model: the effect chain's blocks that work in the model,
// and the blocks feeding them, must compute anew.
TEST_F(TransformPageTest, AnotherColourModelRecomputesTheChainBlocksThatWorkInIt) {
  // The window is up, so the model change reaches the chain.
  AppReady = true;
  struct TNotReadyAfter {
    ~TNotReadyAfter() { AppReady = false; }
  } notReadyAfter;
  TLUTEffectChain& chain = *form->Doc.Preset->Chain;
  const auto pause = form->Doc.PauseCalculator();
  // Held so that no pass recomputes the blocks before they are looked at.
  ++form->Doc.UpdateLockCount;
  SetColorModel(0);  // LAB first, so that HSPe is a change whatever the start
  for (TLUTEffectBlock& b : chain.Blocks) b.CacheValid = 1;
  SetColorModel(10);  // HSPe
  --form->Doc.UpdateLockCount;
  int32_t modelBlocks = 0;
  for (int32_t i = 0; i < chain.BlockCount(); ++i) {
    const TLUTProcessingUnit* u = chain.GetUnit(i);
    if (!u || u->ColorModel != lcsCustom) continue;
    ++modelBlocks;
    EXPECT_EQ(chain.Blocks[size_t(i)].CacheValid, 0) << u->ClassName();
    const int32_t input = chain.Blocks[size_t(i)].Input1;
    if (input > 0) {
      EXPECT_EQ(chain.Blocks[size_t(input)].CacheValid, 0) << "the block feeding " << u->ClassName();
    }
  }
  EXPECT_GE(modelBlocks, 4);  // A/B and C/L grids, model curves, model saturation
}

// A grid tool's press on the image acts on the box the picked colour's
// lightness belongs to: with Double on a dark colour goes to the shadows
// box, which takes the focus, and a light one to the highlights box.
TEST_F(TransformPageTest, DoubleSendsDarkColoursToTheShadowsGrid) {
  pages->SelectPage(piTransform);
  page->DoubleCheckBox->SetState(true);
  EXPECT_EQ(form->Doc.Preset->ABGrid->Double->Value, 1);
  page->ShadowsHighlightsBalanceScrollBar->SetUserValueSilent(0);
  Parts(*form).EditorTools().ToolQelRadioGroup->SetItemIndex(toolMoveOne);
  struct Case {
    uint32_t Color;
    bool Double, Shadows;
  };
  for (const Case c : {Case{0xFF202020u, true, true}, Case{0xFFE0E0E0u, true, false}, Case{0xFF202020u, false, false}}) {
    page->DoubleCheckBox->SetState(c.Double);
    page->DisplacementGridBox2->SetManualFocus(false);
    Parts(*form).OnImageTools()->ColorSourceMouseDown(c.Color, Qt::LeftButton, Qt::NoModifier, false, 10, 10,
                                                      QPoint(10, 10));
    Parts(*form).OnImageTools()->ColorSourceMouseUp(c.Color, Qt::NoModifier);
    EXPECT_EQ(Parts(*form).ActiveGridBox(), c.Shadows ? page->DisplacementGridBox2 : page->DisplacementGridBox1)
        << std::hex << c.Color << " double " << c.Double;
    EXPECT_EQ(page->DisplacementGridBox2->ManualFocus(), c.Shadows);
  }
}

TEST_F(TransformPageTest, DoubleShowsTheSecondBoxAndItsButtons) {
  page->ABPanel->resize(700, 400);
  page->DoubleCheckBox->Click();
  EXPECT_EQ(LastUndo(), "Switch Double Grid On");
  EXPECT_FALSE(page->DisplacementGridBox2->isHidden());
  EXPECT_FALSE(page->DoubleGridSwapGlyphSwitch->isHidden());
  EXPECT_EQ(page->DisplacementGridBox2->geometry(), QRect(5, 27, 319, 319));
  EXPECT_EQ(page->DisplacementGridBox1->geometry(), QRect(374, 27, 319, 319));
  page->DoubleCheckBox->Click();
  EXPECT_EQ(LastUndo(), "Switch Double Grid Off");
  EXPECT_TRUE(page->DisplacementGridBox2->isHidden());
  // Alone, the box is as large as the panel's height lets a square be.
  EXPECT_EQ(page->DisplacementGridBox1->geometry(), QRect(5, 27, 343, 343));
}

TEST_F(TransformPageTest, NeutralsSelectsBelowRadius150) {
  for (int32_t radius : {149, 150}) {
    T2DEnvelopeDots& l = *page->HighlightsLattice();
    l.SetBounds(-radius, -radius, radius, radius);
    l.SetSize(3, 3);
    l.InitializeRectangular(true);
    page->MenuEditSelectColorNeutralsClick(0);
    const auto [c, r] = DotStartingAt(l, radius, 0);
    ASSERT_GE(c, 0);
    EXPECT_EQ(l.Dots[c][r].Selected, radius == 149 ? 1 : 0) << radius;
    const auto [cc, cr] = DotStartingAt(l, 0, 0);
    EXPECT_EQ(l.Dots[cc][cr].Selected, 1);
  }
}

TEST_F(TransformPageTest, SaturationSelectionCopiesToTheShadowsGridInDoubleMode) {
  page->DoubleCheckBox->SetState(true);
  page->MenuEditSelectColorNeutralsClick(2);
  const T2DEnvelopeDots& h = *page->HighlightsLattice();
  const T2DEnvelopeDots& s = *page->ShadowsLattice();
  int32_t selected = 0;
  for (int32_t i = 0; i < h.Cols; ++i)
    for (int32_t j = 0; j < h.Rows; ++j) {
      EXPECT_EQ(s.Dots[i][j].Selected, h.Dots[i][j].Selected);
      selected += h.Dots[i][j].Selected;
    }
  EXPECT_GT(selected, 0);
  EXPECT_EQ(pages->PageIndex(), piTransform);
}

TEST_F(TransformPageTest, RedNeverSelectsTheCentre) {
  SetGrid(16, true);
  page->MenuEditSelectColorRedClick(0);
  const T2DEnvelopeDots& l = *page->HighlightsLattice();
  int32_t selected = 0;
  for (int32_t i = 0; i < l.Cols; ++i) {
    EXPECT_EQ(l.Dots[i][0].Selected, 0) << i;
    for (int32_t j = 0; j < l.Rows; ++j) selected += l.Dots[i][j].Selected;
  }
  // Spoke 2 of 16 points at hue 0: its eleven outer dots.
  EXPECT_EQ(selected, 11);
  // The shadows grid is not touched by hue selections.
  for (int32_t i = 0; i < page->ShadowsLattice()->Cols; ++i)
    for (int32_t j = 0; j < page->ShadowsLattice()->Rows; ++j)
      EXPECT_EQ(page->ShadowsLattice()->Dots[i][j].Selected, 0);
}

TEST_F(TransformPageTest, ReadoutsOfAnUnmovedDot) {
  T2DEnvelopeDots& l = *page->HighlightsLattice();
  const auto [c, r] = DotStartingAt(l, 0, 1000);
  ASSERT_GE(c, 0);
  Parts(*form).ActiveGridBox() = page->DisplacementGridBox1;
  l.EditCol = c;
  l.EditRow = r;
  page->UpdateHueSat();
  EXPECT_EQ(page->HueLabelBox->Caption(), "Hue 45.0->45.0");
  EXPECT_EQ(page->SatLabelBox->Caption(), "Sat 100.0->100.0");
  EXPECT_EQ(page->LumLabelBox->Caption(), "Lum  0");
  EXPECT_TRUE(page->HueLabelBox->isEnabled());
  // No current dot but a selection: the selected dot farthest out.
  l.EditCol = l.EditRow = -1;
  l.DeselectAll();
  const auto [c2, r2] = DotStartingAt(l, 500, 500);
  const auto [c3, r3] = DotStartingAt(l, 250, 0);
  l.Dots[c2][r2].Selected = 1;
  l.Dots[c3][r3].Selected = 1;
  page->UpdateHueSat();
  EXPECT_EQ(l.EditCol, c2);
  EXPECT_EQ(l.EditRow, r2);
  // Nothing current: dashes and disabled boxes.
  l.EditCol = l.EditRow = -1;
  l.DeselectAll();
  page->UpdateHueSat();
  EXPECT_EQ(page->HueLabelBox->Caption(), "Hue -");
  EXPECT_EQ(page->SatLabelBox->Caption(), "Sat -");
  EXPECT_FALSE(page->LumLabelBox->isEnabled());
  EXPECT_EQ(form->Doc.UpdateLockCount, 0);
}

TEST_F(TransformPageTest, TypedHueMovesSelectedDotsAndAnUnchangedOneRecordsNothing) {
  T2DEnvelopeDots& l = *page->HighlightsLattice();
  Parts(*form).ActiveGridBox() = page->DisplacementGridBox1;
  const auto [c, r] = DotStartingAt(l, 0, 1000);
  l.EditCol = c;
  l.EditRow = r;
  l.Dots[c][r].Selected = 1;
  page->UpdateHueSat();
  std::string answer;
  auto previous = TTransformPage::SetInputProc([&](const std::string& caption, const std::string&, std::string& v) {
    EXPECT_EQ(caption, "Enter Hue Value");
    if (answer.empty()) answer = v;  // the prefilled value, unchanged
    v = answer;
    return true;
  });
  const int32_t before = UndoCount();
  page->HueLabelBoxDblClick();
  EXPECT_EQ(answer, "45.00");
  EXPECT_EQ(UndoCount(), before);
  EXPECT_EQ(l.Dots[c][r].X, 0);
  answer = "135";
  page->HueLabelBoxDblClick();
  EXPECT_EQ(UndoCount(), before + 1);
  EXPECT_EQ(LastUndo(), "Set Hue to 135.00");
  EXPECT_EQ(l.Dots[c][r].X, -1000);
  EXPECT_EQ(l.Dots[c][r].Y, 0);
  EXPECT_EQ(l.Dots[c][r].Pinned, 1);
  // The read-out's default goes back to the dot's start.
  EXPECT_EQ(page->HueLabelBox->Caption(), "Hue 45.0->135.0");
  TTransformPage::SetInputProc(previous);
}

TEST_F(TransformPageTest, TypedSaturationAndLuminance) {
  T2DEnvelopeDots& l = *page->HighlightsLattice();
  Parts(*form).ActiveGridBox() = page->DisplacementGridBox1;
  const auto [c, r] = DotStartingAt(l, 500, 0);
  l.EditCol = c;
  l.EditRow = r;
  l.Dots[c][r].Selected = 1;
  page->UpdateHueSat();
  std::string answer = "20";
  auto previous = TTransformPage::SetInputProc([&](const std::string&, const std::string&, std::string& v) {
    v = answer;
    return true;
  });
  page->SatLabelBoxDblClick();
  EXPECT_EQ(l.Dots[c][r].X, 200);
  EXPECT_EQ(LastUndo(), "Set Saturation to 20.00");
  answer = "-7";
  page->LumLabelBoxDblClick();
  EXPECT_EQ(l.Dots[c][r].Z, -7);
  EXPECT_EQ(LastUndo(), "Set Points Luminance to -7");
  TTransformPage::SetInputProc(previous);
}

TEST_F(TransformPageTest, SaturationDragScalesOthersFromTheSnapshot) {
  T2DEnvelopeDots& l = *page->HighlightsLattice();
  Parts(*form).ActiveGridBox() = page->DisplacementGridBox1;
  const auto [c, r] = DotStartingAt(l, 0, 0);
  const auto [c2, r2] = DotStartingAt(l, 0, 500);
  // The current dot sits at the origin: the press value is 0, counted as 10.
  l.EditCol = c;
  l.EditRow = r;
  l.Dots[c][r].Selected = 1;
  l.Dots[c2][r2].Selected = 1;
  page->UpdateHueSat();
  EXPECT_EQ(page->SatLabelBox->Value(), 0);
  page->SatLabelBox->SetValue(20);
  // Twice the radius: 20 / 10.
  EXPECT_NEAR(std::hypot(l.Dots[c2][r2].X, l.Dots[c2][r2].Y), 1000, 1);
  page->SatLabelBoxChangeEnd();
  EXPECT_EQ(LastUndo(), "A/B Saturation scale");
  EXPECT_EQ(form->Doc.UpdateLockCount, 0);
}

TEST_F(TransformPageTest, HueDragTurnsSelectedDots) {
  T2DEnvelopeDots& l = *page->HighlightsLattice();
  Parts(*form).ActiveGridBox() = page->DisplacementGridBox1;
  const auto [c, r] = DotStartingAt(l, 0, 1000);
  l.EditCol = c;
  l.EditRow = r;
  l.Dots[c][r].Selected = 1;
  page->UpdateHueSat();
  page->HueLabelBox->SetValue(page->HueLabelBox->Value() + 900);
  EXPECT_NEAR(l.Dots[c][r].X, -1000, 1);
  EXPECT_NEAR(l.Dots[c][r].Y, 0, 1);
  page->HueLabelBoxChangeEnd();
  EXPECT_EQ(LastUndo(), "A/B Hue Rotate");
}

TEST_F(TransformPageTest, WhiteBalanceFromColorSetsTheSliders) {
  page->SetWhiteBalanceFromColor(false, false, 1, 1, 4, 0);
  EXPECT_NEAR(page->TransformWhiteBalanceKnob->ValueS(), 0.7174, 0.0006);
  EXPECT_NEAR(page->TransformTintKnob->ValueS(), 0.2917, 0.0006);
  page->SetWhiteBalanceFromColor(false, false, 0.5, 0.5, 0, 0);
  EXPECT_NEAR(page->TransformWhiteBalanceKnob->ValueS(), 0.5, 1e-6);
  EXPECT_NEAR(page->TransformTintKnob->ValueS(), 0.5, 1e-6);
  EXPECT_EQ(form->Doc.UpdateLockCount, 0);
}

TEST_F(TransformPageTest, ShiftClickOnAnAffectSwitchSmoothsAndKeepsTheSwitch) {
  page->DoubleCheckBox->SetState(true);
  T2DEnvelopeDots& s = *page->ShadowsLattice();
  s.Dots[4][4].X += 300;
  const int32_t moved = s.Dots[4][4].X;
  keysDown = {VK_SHIFT};
  page->AffectShadowsCheckBox->Click();
  EXPECT_TRUE(page->AffectShadowsCheckBox->State());
  EXPECT_EQ(LastUndo(), "Smooth Transform Shadows");
  EXPECT_LT(s.Dots[4][4].X, moved);
  keysDown = {VK_CONTROL};
  page->AffectHighlightsCheckBox->Click();
  EXPECT_TRUE(page->AffectHighlightsCheckBox->State());
  EXPECT_EQ(LastUndo(), "Reset Transform Highlights");
  keysDown.clear();
  page->AffectHighlightsCheckBox->Click();
  EXPECT_FALSE(page->AffectHighlightsCheckBox->State());
  EXPECT_EQ(LastUndo(), "Turn off Highlights");
}

TEST_F(TransformPageTest, CopyAndSwapOfTheTwoGrids) {
  page->HighlightsLattice()->Dots[2][3].X += 77;
  const int32_t x = page->HighlightsLattice()->Dots[2][3].X;
  page->DoubleGridCopyDownGlyphSwitchClick();
  EXPECT_EQ(page->ShadowsLattice()->Dots[2][3].X, x);
  EXPECT_EQ(LastUndo(), "Copy A/B grid down");
  page->ShadowsLattice()->Dots[2][3].X -= 20;
  page->DoubleGridSwapGlyphSwitchClick();
  EXPECT_EQ(page->HighlightsLattice()->Dots[2][3].X, x - 20);
  EXPECT_EQ(page->ShadowsLattice()->Dots[2][3].X, x);
  EXPECT_EQ(LastUndo(), "Swap transform grids");
}

TEST_F(TransformPageTest, ResetButtonRebuildsBothGridsAndTurnsThePageOff) {
  pages->SetPageSwitch(piTransform, true);
  page->HighlightsLattice()->Dots[2][3].X += 77;
  page->ResetGridButtonClick();
  EXPECT_TRUE(page->HighlightsLattice()->IsAtStart());
  EXPECT_FALSE(pages->PageSwitch(piTransform));
  EXPECT_EQ(LastUndo(), "Reset A/B grid");
}

TEST_F(TransformPageTest, LoadPresetNeedsTheABGridAsCurrentEffect) {
  auto previous = SetFileDialogRoutine([this](const TFileDialogRequest& request) {
    EXPECT_EQ(request.Filter, "*.lux|*.lux|*.*|*.*");
    TFileDialogAnswer a;
    a.Accepted = true;
    a.Names = {(dir / "grid.lux").string()};
    return a;
  });
  form->Doc.Preset->Chain->ActiveBlock = -1;
  page->LoadABgridpreset1Click();
  EXPECT_EQ(Shown("Error - AB is not current effect").size(), 1u);
  form->Doc.Preset->Chain->ActiveBlock = form->Doc.Preset->Chain->IndexOfUnit(form->Doc.Preset->ABGrid);
  const int32_t before = UndoCount();
  page->LoadABgridpreset1Click();
  EXPECT_EQ(Shown("Failed to load A/B Grid preset from").size(), 1u);
  EXPECT_EQ(UndoCount(), before);
  SetFileDialogRoutine(previous);
}

TEST_F(TransformPageTest, PageCommandsRecordTheirSteps) {
  page->HighlightsLattice()->Dots[2][3].Z = 40;
  page->ResetLumachanges1Click();
  EXPECT_EQ(page->HighlightsLattice()->Dots[2][3].Z, 0);
  EXPECT_EQ(LastUndo(), "Reset Luma changes on AB grid");
  page->PinAll1Click();
  EXPECT_TRUE(page->PinAllButton->State());
  EXPECT_EQ(LastUndo(), "Turn Pin All On");
  EXPECT_TRUE(page->HighlightsLattice()->PinAllMode);
  EXPECT_TRUE(page->PinAll1->isChecked());
  RandomSeed(7);
  page->RandomizeABgridClick();
  EXPECT_EQ(LastUndo(), "Randomize A/B grid");
  EXPECT_FALSE(page->HighlightsLattice()->IsAtStart());
  EXPECT_TRUE(pages->PageSwitch(piTransform));
  page->Resetalltransform1Click();
  EXPECT_TRUE(page->HighlightsLattice()->IsAtStart());
  EXPECT_EQ(LastUndo(), "Reset grid");
}

TEST_F(TransformPageTest, GradientStripFollowsThePicker) {
  page->ABPanel->resize(500, 400);
  page->ABGridTabSheetResize();
  ASSERT_EQ(page->ABGradientImage->Strip.Width, 22);
  ASSERT_EQ(page->ABGradientImage->Strip.Height, 296);
  // A neutral pick: both halves grey, light at the top and dark at the bottom.
  TEditorPatternState& picker = Parts(*form).EditorState();
  picker.PickerL = 50;
  picker.PickerA = picker.PickerB = 0;
  page->DrawABGradient();
  const TImage32& s = page->ABGradientImage->Strip;
  EXPECT_EQ(s.Data[0], s.Data[21]);
  EXPECT_GT(s.Data[0] & 0xFF, s.Data[295 * 22] & 0xFF);
}

}  // namespace

namespace {

// The started window with a picture of two flat blocks loaded: a light
// orange on the left and a dark blue on the right, so that they lie on
// different dots of the A/B plane and, with Double on, in different grids.
class TransformPickerTest : public TransformPageTest {
protected:
  static constexpr uint32_t Orange = 0xE69646u, Blue = 0x283C6Eu;

  void SetUp() override {
    TransformPageTest::SetUp();
    // The test hand remembers a button an earlier test pressed and never
    // released; with it held every move is a drag, and a drag keeps the
    // pointer in the picture it started on.
    QTestPrivate::qtestMouseButtons = Qt::NoButton;
    const std::filesystem::path photo = dir.Path() / "blocks.png";
    ASSERT_TRUE(Blocks(Orange, Blue).save(QString::fromStdString(photo.string())));
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(photo.string(), true, true, false));
    Settle();
    view = pages->ImageWithZoom1;
    // View "A/B and C/L color change arrow" off: its lines would cross the
    // frames.
    ASSERT_TRUE(pages->ColorChangeArrow1->isChecked());
    pages->ColorChangeArrow1->trigger();
  }
  static QImage Blocks(uint32_t left, uint32_t right) {
    QImage image(240, 120, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, 0xFF000000u | (x < 120 ? left : right));
    return image;
  }
  // A point of the image view whose pane (the work image or the reference)
  // shows Color (0xRRGGBB, within rounding); (-1, -1) when none does.
  QPoint PointShowing(uint32_t color, bool reference = false) const {
    const auto near = [](uint32_t a, uint32_t b) {
      for (int shift : {0, 8, 16})
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 3) return false;
      return true;
    };
    for (int y = view->height() / 4; y < view->height() * 3 / 4; y += 9)
      for (int x = 4; x < view->width() - 4; x += 5) {
        bool onReference = false;
        if (near(view->PixelAt(x, y, onReference, 0), color) && onReference == reference) return {x, y};
      }
    return {-1, -1};
  }
  // The pointer moves to At of Widget as the user moves it: the move comes
  // to the window from the platform, which finds the widget under it (and
  // tells the one it left). The window may reach past the test screen, so
  // the move is not made through the screen's cursor.
  void MoveTo(QWidget* widget, QPoint at) {
    QTest::mouseMove(widget->window()->windowHandle(), widget->mapTo(widget->window(), at));
    Settle();
  }
  // The dot of Box's lattice (at its start) framed by the picker's square in
  // the box as drawn now.
  static bool Framed(TDisplacementGridBox* box, int32_t c, int32_t r) {
    const QImage shot = box->grab().toImage();
    const QPoint at = box->CalibrateDot(box->Lattice()->Dots[c][r], true);
    const QColor frame(208, 208, 208);
    // A point on each side of the square; a dot on the plane's edge has part
    // of its frame outside the box, so only the sides inside are read.
    int inside = 0;
    for (const QPoint side : {QPoint(-7, 3), QPoint(7, -3), QPoint(3, 7), QPoint(-3, -7)}) {
      const QPoint p = at + side;
      if (!shot.rect().contains(p)) continue;
      if (QColor(shot.pixel(p)) != frame) return false;
      ++inside;
    }
    return inside >= 2;
  }
  // The marker's plane point (10 x the working model's A and B).
  static QPointF MarkerOnPlane(const TEditorPatternState& s) { return {s.PickerA * 10, s.PickerB * 10}; }
  // The working model's (A, B) of Color x 10.
  static QPointF ColourOnPlane(uint32_t color) {
    float l = 0, a = 0, b = 0;
    SelectedColorModel().Forward(l, a, b, (color >> 16 & 0xFF) / 255.0f, (color >> 8 & 0xFF) / 255.0f,
                                 (color & 0xFF) / 255.0f);
    return {a * 10.0, b * 10.0};
  }

  TImageWithZoom* view = nullptr;
};

// The start lattice has its dots 250 apart from -1000 to 1000: the dot
// nearest a plane point, and the corner of the cell that holds it.
int32_t NearestStart(double v) { return int32_t(std::lround(v / 250)) * 250; }
int32_t CellStart(double v) { return int32_t(std::floor(v / 250)) * 250; }

// Moving the pointer over the picture frames on the A/B box the dots the
// on-image tool would take there: the nearest dot for the single-point tool,
// the four corners of the marker's cell for the four-point tool; the frame
// follows the pointer from block to block and goes when it leaves the
// picture.
TEST_F(TransformPickerTest, MovesOverThePictureFrameTheDotsTheToolWouldTake) {
  TDisplacementGridBox* box = page->DisplacementGridBox1;
  const T2DEnvelopeDots& l = *page->HighlightsLattice();
  TEditorPatternState& picker = Parts(*form).EditorState();
  struct TCase {
    int32_t Tool;
    uint32_t Color;
  };
  for (const TCase c : {TCase{0, Orange}, TCase{0, Blue}, TCase{1, Orange}, TCase{1, Blue}}) {
    SCOPED_TRACE(testing::Message() << "tool " << c.Tool << " colour " << std::hex << c.Color);
    Parts(*form).EditorTools().ToolQelRadioGroup->SetItemIndex(c.Tool);
    const QPoint at = PointShowing(c.Color);
    ASSERT_GE(at.x(), 0) << "the picture is not on view";
    MoveTo(view, at);
    EXPECT_TRUE(picker.PickerLive);
    EXPECT_EQ(Parts(*form).ActiveGridBox(), box);
    // The marker is the colour under the pointer (the stages before the grid
    // are at rest).
    const QPointF marker = MarkerOnPlane(picker), colour = ColourOnPlane(c.Color);
    EXPECT_NEAR(marker.x(), colour.x(), 15);
    EXPECT_NEAR(marker.y(), colour.y(), 15);
    std::vector<std::pair<int32_t, int32_t>> dots;
    if (c.Tool == 0) {
      dots.push_back(DotStartingAt(l, NearestStart(marker.x()), NearestStart(marker.y())));
    } else {
      for (int32_t dx : {0, 250})
        for (int32_t dy : {0, 250})
          dots.push_back(DotStartingAt(l, CellStart(marker.x()) + dx, CellStart(marker.y()) + dy));
    }
    for (const auto& [col, row] : dots) {
      ASSERT_GE(col, 0);
      EXPECT_TRUE(Framed(box, col, row)) << "dot " << col << "," << row;
    }
    // The other block's dot is not framed.
    const QPointF other = ColourOnPlane(c.Color == Orange ? Blue : Orange);
    const auto [oc, orow] = DotStartingAt(l, NearestStart(other.x()), NearestStart(other.y()));
    ASSERT_GE(oc, 0);
    EXPECT_FALSE(Framed(box, oc, orow));
    // Off the picture, onto the page: the frames go.
    MoveTo(page->ABPanel, QPoint(2, 2));
    EXPECT_FALSE(picker.PickerLive);
    for (const auto& [col, row] : dots) EXPECT_FALSE(Framed(box, col, row)) << "dot " << col << "," << row;
  }
}

// With Double on, the colour under the pointer picks the grid of its
// lightness: the light orange is framed on the highlights box, the dark blue
// on the shadows box, and the strip beside them shows the picked colour.
TEST_F(TransformPickerTest, WithDoubleOnTheFrameGoesToTheGridOfTheColoursLightness) {
  page->DoubleCheckBox->Click();
  ASSERT_TRUE(page->DoubleOn());
  Settle();
  const T2DEnvelopeDots& l = *page->HighlightsLattice();
  TEditorPatternState& picker = Parts(*form).EditorState();
  struct TCase {
    uint32_t Color;
    TDisplacementGridBox* Grid;
    TDisplacementGridBox* Other;
  };
  for (const TCase c : {TCase{Orange, page->DisplacementGridBox1, page->DisplacementGridBox2},
                        TCase{Blue, page->DisplacementGridBox2, page->DisplacementGridBox1},
                        TCase{Orange, page->DisplacementGridBox1, page->DisplacementGridBox2}}) {
    SCOPED_TRACE(testing::Message() << "colour " << std::hex << c.Color);
    MoveTo(view, PointShowing(c.Color));
    EXPECT_EQ(Parts(*form).ActiveGridBox(), c.Grid);
    const QPointF marker = MarkerOnPlane(picker);
    const auto [col, row] = DotStartingAt(l, NearestStart(marker.x()), NearestStart(marker.y()));
    ASSERT_GE(col, 0);
    EXPECT_TRUE(Framed(c.Grid, col, row));
    EXPECT_FALSE(Framed(c.Other, col, row));
    // The strip's left half at the marker's lightness is the picked colour's
    // hue, not the grey of a pick at the plane's centre.
    const TImage32& s = page->ABGradientImage->Strip;
    const int32_t y = int32_t(std::lround((1 - picker.PickerL / 100) * (s.Height - 1)));
    const uint32_t left = s.Data[size_t(y) * size_t(s.Width)];
    const int red = int(left >> 16 & 0xFF), blue = int(left & 0xFF);
    if (c.Color == Orange)
      EXPECT_GT(red, blue + 40) << std::hex << left;
    else
      EXPECT_GT(blue, red + 40) << std::hex << left;
  }
}

// A colour of the reference pane is a target: the read-out shows no result
// apart from it, and the lattice does not move it, so the strip's right half
// (the colour through the grid) is its left half; a colour of the work
// image goes through the grid.
TEST_F(TransformPickerTest, AReferenceColourIsATargetTheGridDoesNotMove) {
  const std::filesystem::path reference = dir.Path() / "reference.png";
  ASSERT_TRUE(Blocks(Orange, Orange).save(QString::fromStdString(reference.string())));
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadReferencePicture(reference.string()));
  pages->CompareCheckBox->Click();
  if (!pages->ShowReference1->isChecked()) pages->ShowReference1->trigger();
  Settle();
  // Every dot of the highlights grid moved by 300 along A.
  T2DEnvelopeDots& l = *page->HighlightsLattice();
  for (int32_t c = 0; c < l.Cols; ++c)
    for (int32_t r = 0; r < l.Rows; ++r) l.Dots[c][r].X += 300;
  const TEditorPatternState& picker = Parts(*form).EditorState();
  const TImage32& s = page->ABGradientImage->Strip;
  const auto halvesDiffer = [&s] {
    int differing = 0;
    for (int32_t y = 0; y < s.Height; ++y)
      differing += s.Data[size_t(y) * size_t(s.Width) + 2] != s.Data[size_t(y) * size_t(s.Width) + 18];
    return differing > s.Height / 2;
  };
  const QPoint work = PointShowing(Orange, false), onReference = PointShowing(Orange, true);
  ASSERT_GE(work.x(), 0) << "the work image is not on view";
  ASSERT_GE(onReference.x(), 0) << "the reference is not on view";
  MoveTo(view, work);
  EXPECT_TRUE(halvesDiffer());
  MoveTo(view, onReference);
  EXPECT_TRUE(picker.PickerLive);
  EXPECT_EQ(picker.PickerResultColor & 0xFFFFFFu, picker.PickerSourceColor & 0xFFFFFFu);
  EXPECT_FALSE(halvesDiffer());
  MoveTo(view, work);
  EXPECT_TRUE(halvesDiffer());
}

// A move over a grid box's plane takes the picker there: the marker stands
// on the pointer's plane point (also where the point lies outside the
// colours RGB can hold), the picker leaves the picture, and the read-out
// shows the point's colour. On the C/L page's LA box the plane's vertical
// axis is the lightness.
TEST_F(TransformPickerTest, AMoveOverAPlaneTakesTheMarkerToThePointer) {
  TEditorPatternState& picker = Parts(*form).EditorState();
  MoveTo(view, PointShowing(Orange));
  ASSERT_TRUE(picker.PickerLive);
  const uint32_t orange = picker.PickerSourceColor;
  TDisplacementGridBox* ab = page->DisplacementGridBox1;
  for (const QPoint plane : {QPoint(-200, 300), QPoint(900, -900)}) {
    SCOPED_TRACE(testing::Message() << plane.x() << "," << plane.y());
    const QPoint at = ab->Calibrate(plane.x(), plane.y(), true);
    MoveTo(ab, at);
    const QPoint expected = ab->Calibrate(at.x(), at.y(), false);
    EXPECT_FALSE(picker.PickerLive);
    EXPECT_DOUBLE_EQ(picker.PickerL, 50);
    EXPECT_DOUBLE_EQ(picker.PickerA * 10, expected.x());
    EXPECT_DOUBLE_EQ(picker.PickerB * 10, expected.y());
    EXPECT_NE(picker.PickerSourceColor, orange);
  }
  // A point of the plane gives its colour: towards -A and +B in the model.
  MoveTo(ab, ab->Calibrate(-600, 600, true));
  const QPointF colour = ColourOnPlane(picker.PickerSourceColor);
  EXPECT_LT(colour.x(), -100);
  EXPECT_GT(colour.y(), 100);

  pages->SelectPage(piCLGrid);
  Settle();
  TDisplacementGridBox* la = Parts(*form).CLGridEditor()->DisplacementGridBoxLA;
  ASSERT_TRUE(la->isVisible());
  MoveTo(view, PointShowing(Blue));
  ASSERT_TRUE(picker.PickerLive);
  const QPoint at = la->Calibrate(0, 800, true);
  MoveTo(la, at);
  EXPECT_FALSE(picker.PickerLive);
  EXPECT_NEAR(picker.PickerL, la->Calibrate(at.x(), at.y(), false).y() / 10.0, 1e-9);
}

}  // namespace

namespace {

TEST_F(TransformPageTest, SelectionCommandsOfTheActiveBox) {
  T2DEnvelopeDots& l = *page->HighlightsLattice();
  Parts(*form).ActiveGridBox() = nullptr;
  page->SelectAll1Click();
  // The Transform page is shown: the highlights box became active.
  EXPECT_EQ(Parts(*form).ActiveGridBox(), page->DisplacementGridBox1);
  EXPECT_EQ(l.SelectedCount(), l.Cols * l.Rows);
  page->MenuEditInverseSelectionClick();
  EXPECT_EQ(l.SelectedCount(), 0);
  // A drag pins the dot it moves.
  l.Dots[3][3].X += 40;
  l.Dots[3][3].Pinned = 1;
  l.Dots[5][5].X += 1;  // within a unit of its start: not moved
  l.Dots[5][5].Pinned = 1;
  page->Selectallmoveddots1Click();
  EXPECT_EQ(l.SelectedCount(), 1);
  EXPECT_EQ(l.Dots[3][3].Selected, 1);
  l.Dots[3][3].Pinned = 0;
  page->Pinallselecteddots1Click();
  EXPECT_EQ(l.Dots[3][3].Pinned, 1);
  EXPECT_EQ(LastUndo(), "Pin all selected dots");
  page->Saveselection1Click();
  page->Deselect1Click();
  EXPECT_EQ(l.SelectedCount(), 0);
  page->Restoreselection1Click();
  EXPECT_EQ(l.Dots[3][3].Selected, 1);
  EXPECT_EQ(l.SelectedCount(), 1);
}

// ---------------------------------------------------------------- the binding table

// Each value control's change makes stale the stages from the one its row
// names on and keeps the ones before it, so the table and the handlers
// cannot tell two stories.
TEST_F(TransformPageTest, EachValueControlRecomputesFromItsRowsStage) {
  auto& calc = *form->Doc.PresetCalculator;
  std::set<std::string> checked;
  for (const TBinding& row : page->Bindings()) {
    QWidget* widget = BoundWidget(row.Control);
    const TControllerNotifyEvent* onChange = ChangeHandler(widget);
    if (row.Stage == StageNone || !onChange || !*onChange) continue;
    SCOPED_TRACE(row.Parameter);
    const TVantorelDocument::TCalculatorPause pause = form->Doc.PauseCalculator();
    for (auto& l : calc.StepLuts) l.Computed = 1;
    ++form->Doc.UpdateLockCount;
    (*onChange)(dynamic_cast<TController*>(widget));
    --form->Doc.UpdateLockCount;
    for (int32_t k = 1; k <= 6; ++k)
      EXPECT_EQ(calc.StepLuts[static_cast<size_t>(k - 1)].Computed == 0, k >= row.Stage) << k;
    checked.insert(row.Parameter);
  }
  for (const char* name : {"Temperature", "Blacks", "Brightness", "Saturation", "Pivot", "HueTwist"})
    EXPECT_TRUE(checked.count(name)) << name;
}

// A block of the chain shows its own A/B grid unit on the page while the
// other rows stay with the preset; binding the preset brings the page back.
// A preset without the unit takes only the grids' lattices from the boxes.
TEST_F(TransformPageTest, ABlockShowsItsOwnGridUnitAndAMissingUnitTakesOnlyTheGrids) {
  TVantorelPreset& preset = *form->Doc.Preset;
  TControllersArray array;
  TVantorelPreset other(&array);
  TABGridAdjustments& block = *other.ABGrid;
  const std::set<TControlledParameter*> ofBlock{block.Highlights,       block.Shadows,       block.HSThreshold,
                                                block.AffectHighlights, block.AffectShadows, block.Double,
                                                block.LumaMode,         block.Brightness};
  Parts(*form).SignalPathPanel()->BindBlockPage(&block);
  EXPECT_EQ(pages->PageIndex(), piTransform);
  std::set<TControlledParameter*> shownOfBlock;
  for (const TBinding& row : page->Bindings()) {
    SCOPED_TRACE(row.Parameter);
    TControlledParameter* shown = BoundParameter(row.Control);
    if (ofBlock.count(row.Find(other))) {
      EXPECT_EQ(shown, row.Find(other));
      shownOfBlock.insert(shown);
    } else {
      EXPECT_EQ(shown, row.Find(preset));
    }
  }
  EXPECT_EQ(shownOfBlock, ofBlock);
  EXPECT_EQ(page->HighlightsLattice(), block.Highlights->Lattice.get());

  if (Parts(*form).Editing()) Parts(*form).Editing()->BindPresetControls();
  for (const TBinding& row : page->Bindings()) EXPECT_EQ(BoundParameter(row.Control), row.Find(preset));

  other.ABGrid = nullptr;
  page->Bind(other);
  other.ABGrid = &block;
  EXPECT_EQ(page->DisplacementGridBox1->GridParameter(), nullptr);
  EXPECT_EQ(page->DisplacementGridBox2->GridParameter(), nullptr);
  EXPECT_EQ(page->TransformBrightnessKnob->Parameter, preset.ABGrid->Brightness);
  EXPECT_EQ(page->TransformWhiteBalanceKnob->Parameter, other.Basic->Temperature);
  // Nothing of the page may keep a parameter of the preset that ends here.
  if (Parts(*form).Editing()) Parts(*form).Editing()->BindPresetControls();
}

// ---------------------------------------------------------------- what the window does for the page

// The page's commands on the other pages' grid boxes: deselecting clears
// them as well, and the start points show on them too.
TEST_F(TransformPageTest, DeselectAndStartPointsReachTheOtherPagesBoxes) {
  TDisplacementGridBox* cl = Parts(*form).CLGridEditor()->DisplacementGridBoxLA;
  cl->Lattice()->SelectAll();
  page->Deselect1Click();
  EXPECT_EQ(cl->Lattice()->SelectedCount(), 0);
  for (bool show : {true, false}) {
    page->Showstartpoints1Click(show);
    EXPECT_EQ(page->DisplacementGridBox1->ShowStartDotsPos(), show);
    EXPECT_EQ(cl->ShowStartDotsPos(), show);
  }
}

// A colour selection of the Edit menu shows the A/B page, except from the
// Curves page, which makes it without leaving.
TEST_F(TransformPageTest, AColourSelectionShowsThePageExceptFromTheCurvesPage) {
  struct TCase {
    int32_t From;
    int32_t Shown;
  };
  for (const TCase c : {TCase{piChannels, piTransform}, TCase{piCLGrid, piTransform}, TCase{piCurves, piCurves}}) {
    pages->SelectPage(c.From);
    pages->PagesRadioGroupChange(nullptr);
    ASSERT_EQ(pages->PageIndex(), c.From);
    page->MenuEditSelectColorNeutralsClick(0);
    EXPECT_EQ(pages->PageIndex(), c.Shown) << "from page " << c.From;
  }
}

// A press over a grid box of the A/B or the C/L page with Pull In or Push
// Out (the window's tool selector) draws the lattice's dots toward or away
// from the pressed point and records the page's step; the moving tool
// leaves the lattice to the box.
TEST_F(TransformPageTest, PullInAndPushOutActOnTheBoxPressed) {
  page->ABPanel->resize(500, 400);
  page->ABGridTabSheetResize();
  Parts(*form).CLGridEditor()->PlaceControls(QSize(560, 600));
  TQelRadioGroup* tools = Parts(*form).EditorTools().ToolQelRadioGroup;
  ASSERT_NE(tools, nullptr);
  TCLGridPage* cl = Parts(*form).CLGridEditor();
  struct TCase {
    TDisplacementGridBox* Box;
    int32_t Tool;
    const char* Step;  // empty: none
    int Direction;     // -1 toward the press, +1 away, 0 unmoved
  };
  const TCase cases[] = {
      {page->DisplacementGridBox1, toolPullIn, "AB Grid Pull In", -1},
      {page->DisplacementGridBox1, toolPushOut, "AB Grid Push Out", +1},
      {page->DisplacementGridBox1, toolMoveFour, "", 0},
      {cl->DisplacementGridBoxLA, toolPullIn, "CL Grid Pull In", -1},
      {cl->DisplacementGridBoxLB, toolPushOut, "CL Grid Push Out", +1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Tool) + " " + c.Box->objectName().toStdString());
    tools->SetItemIndex(c.Tool % 32);
    if (TQelRadioGroup* sub = tools->SubGroup(c.Tool % 32)) sub->SetItemIndex(c.Tool / 32);
    ASSERT_EQ(tools->ItemIndexWithSubtools(), c.Tool);
    const bool onCL = c.Box == cl->DisplacementGridBoxLA || c.Box == cl->DisplacementGridBoxLB;
    pages->SelectPage(onCL ? piCLGrid : piTransform);
    pages->PagesRadioGroupChange(nullptr);
    T2DEnvelopeDots& l = *c.Box->Lattice();
    l.DeselectAll();
    l.UnPinAll();
    for (int32_t i = 0; i < l.Cols; ++i)
      for (int32_t j = 0; j < l.Rows; ++j) l.Dots[i][j] = l.StartDots[i][j];
    // A point between dots, off the centre.
    const QPoint at(c.Box->width() / 2 + 23, c.Box->height() / 2 - 17);
    const QPoint plane = c.Box->Calibrate(at.x(), at.y(), false);
    const auto spread = [&] {
      double sum = 0;
      for (int32_t i = 0; i < l.Cols; ++i)
        for (int32_t j = 0; j < l.Rows; ++j) sum += std::hypot(l.Dots[i][j].X - plane.x(), l.Dots[i][j].Y - plane.y());
      return sum;
    };
    const double before = spread();
    const int32_t steps = UndoCount();
    QTest::mousePress(c.Box, Qt::LeftButton, Qt::NoModifier, at);
    const double after = spread();
    const int32_t added = UndoCount() - steps;
    const std::string last = LastUndo();
    QTest::mouseRelease(c.Box, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(Parts(*form).ActiveGridBox(), c.Box);
    if (c.Direction == 0) {
      EXPECT_EQ(added, 0);
      EXPECT_DOUBLE_EQ(after, before);
      continue;
    }
    EXPECT_EQ(added, 1);
    EXPECT_EQ(last, c.Step);
    EXPECT_EQ(after < before, c.Direction < 0) << before << " -> " << after;
    EXPECT_NE(after, before);
  }
  tools->SetItemIndex(toolMoveOne);
}

}  // namespace
