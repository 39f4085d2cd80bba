/*
 * Tests the signal path panel of the main form in its two shapes: the fixed picture of a Mode 1
 * preset and the editable block diagram of a Mode 2 one. Most tests call the panel's mouse and
 * menu handlers directly, then check what followed in the pages, the chain, the undo list and the
 * bound controls; the last one draws the fixed picture into its own bitmap and reads the pixels. A
 * click needs coordinates, which BlockCentre takes from a chain that has been laid out. The
 * calculator thread runs beside the tests, so ConvertToV2 is called under PauseCalculator, and a
 * stage LUT is read after SettleThreads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

#include <QAction>
#include <QFont>
#include <QImage>
#include <QMenu>

#include "app/FormsTestSupport.h"
#include "app/pages/SignalPathPanel.h"
#include "app/view/EffectStages.h"
#include "app/commands/EditorCommands.h"
#include "app/commands/ExtLutCommands.h"
#include "app/pages/MaskPage.h"
#include "app/pages/MasterPage.h"
#include "app/pages/TransformPage.h"
#include "app/commands/MainFormPages.h"
#include "controls/DisplacementGridBox.h"
#include "pipeline/units/LUTProcessing_ABGrid.h"
#include "controls/GlyphScrollBar.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/LUTEffectChainDiagram.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_ExternalLUT.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "pipeline/units/LUTProcessing_Master.h"

using namespace vantorel::test;

namespace {

// The centre of the first drawn block of Type; false when none is drawn.
bool BlockCentre(const TLUTEffectChain& chain, int32_t type, int32_t& index, int& x, int& y) {
  // The first match in chain order wins, so with two blocks of one type the later one is not
  // reachable through here. On a false return index, x and y keep the caller's values, which is
  // why callers assert the result before clicking.
  for (int32_t i = 0; i < chain.BlockCount(); ++i) {
    const TLUTEffectBlock& b = chain.Blocks[size_t(i)];
    // A block without a layout has no usable rectangle, so it is passed over even when its type
    // fits.
    if (b.EffectType != type || !b.LaidOut) continue;
    const TRect r = b.GetRect();
    index = i;
    x = (r.Left + r.Right) / 2;
    y = (r.Top + r.Bottom) / 2;
    return true;
  }
  return false;
}

// BlockDiagramMode is program-wide state, not part of the form. It is cleared after each test
// here, also after one that ended early on a failed ASSERT, so the next form does not start in
// diagram mode.
class SignalPathTest : public MainFormTest {
protected:
  void TearDown() override {
    BlockDiagramMode = false;
    MainFormTest::TearDown();
  }
};

}  // namespace

TEST_F(SignalPathTest, FixedPictureIsDrawnAtTheControlsSize) {
  auto form = StartedForm();
  if (Parts(*form).SignalPathPanel()) Parts(*form).SignalPathPanel()->Draw();
  ASSERT_NE(Parts(*form).SignalPathPanel()->PictureWidget(), nullptr);
  // As wide as the tools panel lets it be, 88 high.
  EXPECT_EQ(Parts(*form).SignalPathPanel()->Bitmap.Width(), Parts(*form).SignalPathPanel()->PictureWidget()->width());
  EXPECT_EQ(Parts(*form).SignalPathPanel()->Bitmap.Height(), 88);
  EXPECT_EQ(Parts(*form).SignalPathPanel()->PictureWidget()->height(), 88);
  EXPECT_TRUE(Shown("DrawSignalPath").empty());
  // The inputs follow the preset.
  EXPECT_FALSE(Parts(*form).SignalPathPanel()->Inputs().WhiteBalance);
  // Inputs() is read before and after the grading with no Draw call by the test in between, so the
  // change seen has to come from the edit itself.
  GradePreset(*form);
  EXPECT_TRUE(Parts(*form).SignalPathPanel()->Inputs().WhiteBalance);
  CloseAndWait(*form);
}

// Two separate refusals are covered: the panel's own editing switch, and a preset whose order is
// fixed. Each refused command shows a message and leaves the preset as it was.
TEST_F(SignalPathTest, EditsNeedEditingEnabled) {
  auto form = StartedForm();
  Parts(*form).SignalPathPanel()->BlockEditingEnabled = false;
  Parts(*form).SignalPathPanel()->MenuAddEffectClick(5);
  Parts(*form).SignalPathPanel()->BlockMenuDeleteEffectClick();
  // One message for the refused add and one for the refused delete.
  EXPECT_EQ(Shown("Sorry, you can't change the block diagram").size(), 2u);
  Parts(*form).SignalPathPanel()->BlockEditingEnabled = true;
  Parts(*form).SignalPathPanel()->MenuAddEffectClick(5);  // a fixed-order preset outside the experimental mode
  EXPECT_EQ(Shown("for Version 1 Preset").size(), 1u);
  // The refusal must not convert the preset on the quiet: Mode 1 is the fixed order, Mode 2 the
  // block diagram.
  EXPECT_EQ(form->Doc.Preset->Mode, 1);
  CloseAndWait(*form);
}

TEST_F(SignalPathTest, ReleaseOnThePressedBlockShowsItsPageAndShiftSwitchesIt) {
  auto form = StartedForm();
  BlockDiagramMode = true;
  {
    // The pause lasts as long as this variable, so the braces end it right after the conversion
    // and the calculator can run again before the clicks.
    auto pause = form->Doc.PauseCalculator();
    form->Doc.Preset->ConvertToV2();
  }
  // Drawn after the conversion and before BlockCentre, which finds nothing in a chain that has not
  // been laid out.
  if (Parts(*form).SignalPathPanel()) Parts(*form).SignalPathPanel()->Draw();
  int32_t index = -1;
  int x = 0, y = 0;
  ASSERT_TRUE(BlockCentre(*form->Doc.Preset->Chain, 7, index, x, y));
  // Starting from another page makes the later piTransform check prove that the click changed the
  // page.
  Parts(*form).Navigation()->SelectPage(piChannels);
  Parts(*form).SignalPathPanel()->SignalPathImageMouseDown(Qt::LeftButton, Qt::NoModifier, x, y);
  Parts(*form).SignalPathPanel()->SignalPathImageMouseUp(Qt::LeftButton, Qt::NoModifier, x, y);
  // The A/B page shows the block's own unit.
  EXPECT_EQ(Parts(*form).Navigation()->PageIndex(), piTransform);
  auto* grid = dynamic_cast<TABGridAdjustments*>(form->Doc.Preset->Chain->GetUnit(index));
  ASSERT_NE(grid, nullptr);
  // Comparing lattice addresses, not values, shows that the page edits this very unit and not an
  // equal one.
  EXPECT_EQ(Parts(*form).Navigation()->Transform->DisplacementGridBox1->Lattice(), grid->Highlights->Lattice.get());
  EXPECT_EQ(form->Doc.Preset->Chain->ActiveBlock, index);
  EXPECT_EQ(Parts(*form).SignalPathPanel()->SelectedEffectType(), 7);

  TLUTProcessingUnit* unit = form->Doc.Preset->Chain->GetUnit(index);
  const bool wasOn = unit->IsActive();
  // The count before the click is also the index of the step to come: with 4 steps there, the new
  // one is Caption(4) and the count becomes 5.
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  Parts(*form).Navigation()->SelectPage(piChannels);
  Parts(*form).SignalPathPanel()->SignalPathImageMouseDown(Qt::LeftButton, Qt::NoModifier, x, y);
  // A move that stays on the pressed point must not turn the click into a drag; the DragSource
  // check below expects -1, no drag left pending.
  Parts(*form).SignalPathPanel()->SignalPathImageMouseMove(x, y);
  // Shift is given at the release alone, the press had no modifier, so it is the release that
  // decides between showing the page and switching the block.
  Parts(*form).SignalPathPanel()->SignalPathImageMouseUp(Qt::LeftButton, Qt::ShiftModifier, x, y);
  EXPECT_NE(unit->IsActive(), wasOn);
  // An ASSERT, because the caption at index steps exists only if the step was added.
  ASSERT_EQ(form->Doc.ActiveUndoList->Count(), steps + 1);
  EXPECT_NE(form->Doc.ActiveUndoList->Caption(steps).find("Switch"), std::string::npos);
  EXPECT_EQ(Parts(*form).Navigation()->PageIndex(), piChannels)
      << "a Shift release switches the block, its page stays hidden";
  EXPECT_EQ(form->Doc.Preset->Chain->DragSource, -1);
  // The right button opens the block menu instead.
  Parts(*form).SignalPathPanel()->SignalPathImageMouseDown(Qt::RightButton, Qt::NoModifier, x, y);
  Parts(*form).SignalPathPanel()->SignalPathImageMouseUp(Qt::RightButton, Qt::NoModifier, x, y);
  ASSERT_NE(Parts(*form).SignalPathPanel()->BlockMenu(), nullptr);
  EXPECT_TRUE(Parts(*form).SignalPathPanel()->BlockMenu()->isVisible());
  EXPECT_EQ(Parts(*form).SignalPathPanel()->BlockMenu()->actions().size(), 2);
  Parts(*form).SignalPathPanel()->BlockMenu()->hide();
  EXPECT_EQ(Parts(*form).Navigation()->PageIndex(), piChannels);
  CloseAndWait(*form);
}

// In the block diagram the editors show the input of the selected block: the
// output of the block feeding its input 1, as the last calculation left it.
// With a warm white balance upstream, the A/B grid's input is warm at grey;
// the input block, which nothing feeds, gives the editors no stage.
TEST_F(SignalPathTest, TheEditorsSeeTheOutputOfTheBlockFeedingTheSelectedOne) {
  auto form = StartedForm();
  BlockDiagramMode = true;
  {
    auto pause = form->Doc.PauseCalculator();
    form->Doc.Preset->ConvertToV2();
  }
  GradePreset(*form);
  if (Parts(*form).SignalPathPanel()) Parts(*form).SignalPathPanel()->Draw();
  int32_t index = -1;
  int x = 0, y = 0;
  ASSERT_TRUE(BlockCentre(*form->Doc.Preset->Chain, 7, index, x, y));
  Parts(*form).SignalPathPanel()->SignalPathImageMouseDown(Qt::LeftButton, Qt::NoModifier, x, y);
  Parts(*form).SignalPathPanel()->SignalPathImageMouseUp(Qt::LeftButton, Qt::NoModifier, x, y);
  ASSERT_EQ(form->Doc.Preset->Chain->ActiveBlock, index);
  // This only asks for a calculation. SettleThreads has to follow, since the editors' stage
  // changes when the GUI thread takes the finished result.
  form->Doc.UpdateImage(true, false);
  SettleThreads(*form);
  const T3DLut* stage = Parts(*form).Stages().GetEffectStageLut(nullptr);
  ASSERT_NE(stage, nullptr);
  ASSERT_GT(stage->NumLevels, 2);
  const int32_t n = stage->NumLevels, mid = n / 2;
  // The node with all three coordinates at mid, so the order of the axes does not matter. For n =
  // 9, mid is 4 and the index 4 + 9 * (4 + 9 * 4) = 364, the middle of nodes 0 to 728. An even n
  // has no exact middle, but the node still lies on the grey diagonal.
  const int64_t grey = mid + int64_t(n) * (mid + int64_t(n) * mid);
  EXPECT_GT(stage->R[grey], stage->B[grey]) << "the white balance before the grid warms its input";
  {
    auto pause = form->Doc.PauseCalculator();
    // Block 0 is the input block. With no feeder there is no stage, so the editors must get null
    // and not the stage of the earlier selection.
    form->Doc.Preset->Chain->ActiveBlock = 0;
  }
  form->Doc.UpdateImage(true, false);
  SettleThreads(*form);
  EXPECT_EQ(Parts(*form).Stages().GetEffectStageLut(nullptr), nullptr);
  CloseAndWait(*form);
}

TEST_F(SignalPathTest, AddingRecordsNoStepDeletingDoesAndIsSafeWhileCalculating) {
  auto form = StartedForm();
  BlockDiagramMode = true;
  Parts(*form).SignalPathPanel()->BlockEditingEnabled = true;
  {
    auto pause = form->Doc.PauseCalculator();
    form->Doc.Preset->ConvertToV2();
  }
  TLUTEffectChain& chain = *form->Doc.Preset->Chain;
  const int32_t blocks = chain.BlockCount();
  const int32_t steps = form->Doc.ActiveUndoList->Count();
  // Type 13 is added so that the loop below has at least one block it may delete.
  Parts(*form).SignalPathPanel()->MenuAddEffectClick(13);
  EXPECT_EQ(chain.BlockCount(), blocks + 1);
  EXPECT_EQ(form->Doc.ActiveUndoList->Count(), steps);

  // Calculations keep running on the calculator thread while blocks go.
  for (int round = 0; round < 5 && chain.BlockCount() > 3; ++round) {
    // Asked for anew in each round, so that a deletion can fall into a running calculation;
    // waiting here would take away what the loop is meant to exercise.
    form->Doc.UpdateImage(true, false);  // starts a calculation, not waited for
    int32_t victim = -1;
    // Starts at 1 to spare the input block, and the output block is skipped too. The last match
    // wins, so the block with the highest index goes first.
    for (int32_t i = 1; i < chain.BlockCount(); ++i)
      if (i != chain.OutputBlockIndex && chain.Blocks[size_t(i)].EffectType == 13) victim = i;
    if (victim < 0) break;
    // The delete command takes no argument and acts on the pressed block, so setting PressedId
    // stands in for the right click that would open the menu.
    chain.PressedId = victim;
    Parts(*form).SignalPathPanel()->BlockMenuDeleteEffectClick();
  }
  EXPECT_LT(chain.BlockCount(), blocks + 1);
  // Must hold before the next line, which reads the caption at Count() - 1.
  ASSERT_GT(form->Doc.ActiveUndoList->Count(), steps);
  EXPECT_NE(form->Doc.ActiveUndoList->Caption(form->Doc.ActiveUndoList->Count() - 1).find("Delete"), std::string::npos);
  form->Doc.UpdateImage(true, true);
  CloseAndWait(*form);
}

TEST_F(SignalPathTest, TheBlockDiagramLayoutShowsThePlusSwitchWhoseMenuInsertsItsEffectType) {
  auto form = StartedForm();
  BlockDiagramMode = true;
  Parts(*form).SignalPathPanel()->BlockEditingEnabled = true;
  // No ConvertToV2 call here: switching the layout has to bring the preset to Mode 2 itself.
  Parts(*form).SignalPathPanel()->SwitchToBlockDiagramLayout();
  EXPECT_EQ(Parts(*form).SignalPathMargin(), 10);
  EXPECT_EQ(form->Doc.Preset->Mode, 2) << "the preset is in block-diagram form";
  ASSERT_NE(Parts(*form).SignalPathPanel()->AddEffectSwitch(), nullptr);
  EXPECT_TRUE(Parts(*form).SignalPathPanel()->AddEffectSwitch()->isVisible());
  Parts(*form).SignalPathPanel()->AddEffectGlyphSwitchClick();
  ASSERT_NE(Parts(*form).SignalPathPanel()->AddEffectMenu(), nullptr);
  std::vector<int> types;
  // Each menu action carries the effect type it inserts as its data, so the list checks both the
  // choice and its order.
  for (QAction* a : Parts(*form).SignalPathPanel()->AddEffectMenu()->actions()) types.push_back(a->data().toInt());
  EXPECT_EQ(types, (std::vector<int>{5, 7, 9, 13, 16, 17}));
  Parts(*form).SignalPathPanel()->AddEffectMenu()->hide();
  TLUTEffectChain& chain = *form->Doc.Preset->Chain;
  const int32_t blocks = chain.BlockCount();
  // Index 3 is the action for type 13 in the list checked above. Hiding the menu leaves its
  // actions in place, so it can still be triggered.
  Parts(*form).SignalPathPanel()->AddEffectMenu()->actions()[3]->trigger();
  ASSERT_EQ(chain.BlockCount(), blocks + 1);
  int32_t rgbCurves = 0;
  for (const TLUTEffectBlock& b : chain.Blocks) rgbCurves += b.EffectType == 13;
  EXPECT_GE(rgbCurves, 1);
  CloseAndWait(*form);
}

// A block of the free graph shows on its page even when it is a second unit
// of its kind: the page's controls edit that block's unit, the preset keeps
// naming its own, and binding the preset brings the controls back to it.
TEST_F(SignalPathTest, ABlockOfASecondUnitOfItsKindShowsThatUnitOnItsPage) {
  auto form = StartedForm();
  BlockDiagramMode = true;
  Parts(*form).SignalPathPanel()->BlockEditingEnabled = true;
  {
    auto pause = form->Doc.PauseCalculator();
    form->Doc.Preset->ConvertToV2();
  }
  SettleThreads(*form);
  TVantorelPreset& preset = *form->Doc.Preset;
  TVantorelMainForm& f = *form;
  // One row per kind of unit. Own gives the unit the preset names, Parameter picks one parameter
  // out of a given unit, and Shown gives the parameter the page's control is bound to. Equal
  // pointers from Shown and Parameter mean that the control edits that unit.
  struct TCase {
    const char* Name;
    TLUTProcessingUnit* (*Own)(TVantorelPreset&);
    TControlledParameter* (*Parameter)(TLUTProcessingUnit&);
    TControlledParameter* (*Shown)(TVantorelMainForm&);
  };
  const TCase cases[] = {
      {"mask", [](TVantorelPreset& p) -> TLUTProcessingUnit* { return p.Mask; },
       [](TLUTProcessingUnit& u) -> TControlledParameter* { return dynamic_cast<TMaskAdjustments&>(u).Invert; },
       [](TVantorelMainForm& w) { return Parts(w).MaskEditor()->MaskInvertGlyphSwitch->Parameter; }},
      {"master", [](TVantorelPreset& p) -> TLUTProcessingUnit* { return p.Master; },
       [](TLUTProcessingUnit& u) -> TControlledParameter* { return dynamic_cast<TMasterAdjustments&>(u).Blend; },
       [](TVantorelMainForm& w) { return Parts(w).GrandMasterPage()->GrandMasterOpacityScrollBar->Parameter; }},
      {"external LUT", [](TVantorelPreset& p) -> TLUTProcessingUnit* { return p.ExternalLUT; },
       [](TLUTProcessingUnit& u) -> TControlledParameter* { return dynamic_cast<TExternalLUT&>(u).Blend; },
       [](TVantorelMainForm& w) { return Parts(w).ExternalLutPanel()->ExtLutBlendScrollBar->Parameter; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLUTEffectChain& chain = *preset.Chain;
    // The effect type is looked up through the block that holds the preset's own unit, so the
    // table needs no type numbers. Blocks without a unit are skipped, or a null unit could match a
    // null Own.
    int32_t type = -1;
    for (int32_t i = 0; i < chain.BlockCount(); ++i)
      if (chain.GetUnit(i) && chain.GetUnit(i) == c.Own(preset)) type = chain.Blocks[size_t(i)].EffectType;
    ASSERT_GE(type, 0);
    // Counted anew for each case, because the blocks added by the earlier cases stay in the chain.
    const int32_t blocks = preset.Chain->BlockCount();
    Parts(f).SignalPathPanel()->MenuAddEffectClick(type);
    SettleThreads(f);
    ASSERT_EQ(preset.Chain->BlockCount(), blocks + 1) << type;
    TLUTProcessingUnit* own = c.Own(preset);
    ASSERT_NE(own, nullptr);
    // The second unit is the one of the same type that is not the preset's own; the type alone
    // would match both blocks.
    int32_t second = -1;
    for (int32_t i = 0; i < chain.BlockCount(); ++i)
      if (chain.Blocks[size_t(i)].EffectType == type && chain.GetUnit(i) && chain.GetUnit(i) != own) second = i;
    ASSERT_GE(second, 0);
    TLUTProcessingUnit& unit = *chain.GetUnit(second);
    // Called directly in place of a click, so no layout or coordinates are needed for the new
    // block.
    Parts(f).SignalPathPanel()->BindSelectedBlockPage(second);
    EXPECT_EQ(c.Shown(f), c.Parameter(unit));
    EXPECT_EQ(c.Own(preset), own) << "the preset still names its own unit";
    // Besides being checked, this puts the controls back on the preset's own unit before the next
    // case.
    if (Parts(f).Editing()) Parts(f).Editing()->BindPresetControls();
    EXPECT_EQ(c.Shown(f), c.Parameter(*own));
  }
  CloseAndWait(*form);
}

namespace {

// The label of each block of the fixed picture stays inside its box: in the
// gaps between the boxes, around the labels' rows, only the background and
// the links' lines are drawn, whatever the window's font.
TEST_F(SignalPathTest, EveryBlockLabelStaysInsideItsBox) {
  auto form = StartedForm();
  ASSERT_NE(Parts(*form).SignalPathPanel(), nullptr);
  // Every block the fixed picture can show, log curves and the Ext. LUT too.
  TSignalPathInputs in;
  in.ExtLutOn = true;
  in.ExtLutPosition = 1;
  in.InputLog = in.OutputLog = in.WhiteBalance = true;
  in.Channels = in.Volume = in.AB = in.CL = in.Curves = in.AnyCurve = in.Curves2D = in.Mask = in.Master = true;
  const TSignalPathLayout layout = LayoutFixedSignalPath(in);
  // The window's font and a large bold one: the wider text of the second is the harder case for a
  // label that has to fit its box.
  for (QFont font : {form->font(), QFont("DejaVu Sans", 14, QFont::Bold)}) {
    TBitmap bitmap(1200, 88, pf24bit);
    DrawFixedSignalPath(bitmap, layout, font);
    const QImage& image = bitmap.Image();
    // The drawing colours keep red in the lowest byte, while QRgb keeps it in the third: 0x0000FF
    // becomes QColor(255, 0, 0), which is 0xFFFF0000. Without the swap the link colours could not
    // be compared with the pixels.
    const auto colour = [](uint32_t c) { return QColor(int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255)).rgb(); };
    const std::set<QRgb> allowed = {colour(0x303030), colour(diagram::LinkColor),
                                    colour(diagram::DimmedLinkColor(diagram::LinkColor))};
    // Takes the same layout, width and font as the drawing call, as the boxes are only found where
    // they were drawn if all three agree.
    const TFixedSignalPathGeometry g = FixedSignalPathGeometry(layout, bitmap.Width(), font);
    for (const TSignalPathBlock& b : layout.Blocks) {
      // Tall blocks and those outside row 1 are left out, so the gaps are probed around row 1
      // alone.
      if (b.Tall || b.Row != 1) continue;
      const QRectF box = g.BlockBox(b);
      // Rounded outwards, so a pixel column the box covers in part counts as box and not as gap.
      const int left = int(std::floor(box.left())), right = int(std::ceil(box.right()));
      const int cy = diagram::CellY(b.Col, b.Row);
      // The gaps left and right of the box (36 pixels wide in a 45-pixel
      // cell, both widened alike).
      for (int x : {left - 7, left - 4, left - 2, right + 1, right + 4, right + 7})
        for (int y = cy - 7; y <= cy + 7; ++y) {
          // The outermost boxes can have probe columns beyond the picture's edge, where there is
          // no pixel to read.
          if (x < 0 || x >= image.width()) continue;
          // The alpha byte is replaced by 255 so that only the colour is compared, since the
          // allowed values are opaque.
          EXPECT_TRUE(allowed.count((image.pixel(x, y) & 0xFFFFFFu) | 0xFF000000u))
              << b.Label << " spills at " << x << "," << y << " in " << font.family().toStdString() << " "
              << font.pointSize();
        }
    }
  }
  CloseAndWait(*form);
}

}  // namespace
