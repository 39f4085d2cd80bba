
/*
 * Exercises the C/L grid page inside a started form: its two lattices, the axis slider, the
 * buttons and popup items, undo captions and preset binding. Tests usually displace a dot or set a
 * parameter directly, call the page's handler, then compare the lattice with its StartDots and
 * read the last undo caption. The page shares state with the preset's CLGrid unit, with the
 * document's CLAxisScale and with the A/B page, whose pins and lattice some C/L popup items
 * change, so several tests also check which side stayed untouched.
 */
#include <gtest/gtest.h>

#include <QAction>

#include <array>
#include <utility>

#include <cmath>
#include <numbers>

#include "app/pages/CLGridPage.h"
#include "app/pages/CLPlaneGeometry.h"
#include "app/pages/OnImageTools.h"
#include "app/PagesTestSupport.h"
#include "app/pages/TransformPage.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/QelComboBox.h"
#include "controls/QelImage.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/ControlledParameters.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/units/LUTProcessing_CLGrid.h"

using namespace vantorel::test;

namespace {

// Also passed to the model combo box as selector positions, so the tests rely on position and
// model id being the same number.
constexpr TColorModelId kLab = 0;
constexpr TColorModelId kHSPe = 10;

class CLPageTest : public PagesTest {
protected:
  void SetUp() override {
    PagesTest::SetUp();
    clPage = Parts(*form).CLGridEditor();
    ASSERT_NE(clPage, nullptr);
    // Non-owning pointers to the lattices the boxes edit; tests change dots through them without
    // going through the mouse.
    la = clPage->DisplacementGridBoxLA->Lattice();
    lb = clPage->DisplacementGridBoxLB->Lattice();
    pages->SetPageSwitch(piCLGrid, true);
    pages->SetPageSwitch(piTransform, true);
  }
  // Writes the parameter first and then runs the slider's change handler by hand, because the
  // handler takes no position of its own.
  void SetAxis(double position) {
    form->Doc.Preset->CLGrid->GridRotation->SetValue(float(position));
    clPage->CLGridRotationGlyphScrollBarChange();
  }
  // Lists a column only if all its rows are pinned, so a partly pinned column is left out. Dots
  // are indexed column first, then row.
  std::vector<int32_t> PinnedColumns(const T2DEnvelopeDots& l) const {
    std::vector<int32_t> cols;
    for (int32_t c = 0; c < l.Cols; ++c) {
      bool all = true;
      for (int32_t r = 0; r < l.Rows; ++r) all = all && l.Dots[c][r].Pinned;
      if (all) cols.push_back(c);
    }
    return cols;
  }
  TCLGridPage* clPage = nullptr;
  T2DEnvelopeDots* la = nullptr;
  T2DEnvelopeDots* lb = nullptr;
};

TEST_F(CLPageTest, BoxesEditTheUnitsLattices) {
  EXPECT_EQ(la, form->Doc.Preset->CLGrid->AL->Lattice.get());
  EXPECT_EQ(lb, form->Doc.Preset->CLGrid->BL->Lattice.get());
  EXPECT_EQ(la->Cols, 9);
  EXPECT_EQ(la->MinY, 0);
  EXPECT_EQ(la->MaxX, 1000);
}

TEST_F(CLPageTest, AxisStateFollowsTheSliderAndTheModel) {
  struct Case {
    double position;
    TColorModelId model;
    // The rows fit angle = (position - 0.5) * pi: 0.75 gives pi/4 and 0.25 gives -pi/4. At those
    // angles Lab shrinks chroma by 1/sqrt(2), about 0.70711, while HSPe keeps 1.
    double angle, scale;
  } cases[] = {{0.5, kLab, 0, 1.0},
               {0.75, kLab, std::numbers::pi / 4, 0.70711},
               {0.25, kLab, -std::numbers::pi / 4, 0.70711},
               {0.75, kHSPe, std::numbers::pi / 4, 1.0},
               {0.5, kHSPe, 0, 1.0}};
  for (const Case& c : cases) {
    SelectColorModel(c.model);
    SetAxis(c.position);
    // The slider positions used are exact in binary, so storing them as float loses nothing and
    // the page can be compared with this geometry at double precision. The rounded literals above
    // need a tolerance.
    const TCLPlaneGeometry g = TCLPlaneGeometry::FromSlider(c.position, c.model);
    EXPECT_NEAR(clPage->Axis().Angle, c.angle, 1e-6) << c.position;
    EXPECT_NEAR(clPage->Axis().Scale, c.scale, 1e-5) << c.position << " model " << int(c.model);
    EXPECT_DOUBLE_EQ(clPage->Axis().Scale, g.Scale);
    EXPECT_DOUBLE_EQ(clPage->Axis().Sin, g.Sin);
    EXPECT_DOUBLE_EQ(clPage->Axis().Cos, g.Cos);
    // The calculation takes the same scale.
    EXPECT_FLOAT_EQ(form->Doc.CLAxisScale, float(g.Scale));
  }
}

TEST_F(CLPageTest, ColourModelSwitchRecomputesTheChromaScale) {
  SelectColorModel(kLab);
  SetAxis(0.75);
  ASSERT_NEAR(clPage->Axis().Scale, 0.70711, 1e-5);
  // The slider is not touched from here on, so a changed scale can come only from the model
  // switch.
  page->ColorModelComboBox->SetSelectorPosition(kHSPe);
  page->ColorModelRadioGroupClick(page->ColorModelComboBox);
  EXPECT_DOUBLE_EQ(clPage->Axis().Scale, 1.0);
  page->ColorModelComboBox->SetSelectorPosition(kLab);
  page->ColorModelRadioGroupClick(page->ColorModelComboBox);
  EXPECT_NEAR(clPage->Axis().Scale, 0.70711, 1e-5);
  EXPECT_FLOAT_EQ(form->Doc.CLAxisScale, float(clPage->Axis().Scale));
}

TEST_F(CLPageTest, PinNeutralFollowsTheGridSize) {
  clPage->GridCLPinNeutralsButtonClick();
  // The neutral column is the middle one, (Cols - 1) / 2: index 4 of 9 columns, and index 2 of 5
  // after the size switch.
  EXPECT_EQ(PinnedColumns(*la), std::vector<int32_t>{4});
  EXPECT_EQ(PinnedColumns(*lb), std::vector<int32_t>{4});
  EXPECT_EQ(LastUndo(), "C/L Pin Neutrals");
  clPage->GridCLSizeComboBox->SetSelectorPosition(0);
  clPage->GridCLSizeComboBoxClick();
  EXPECT_EQ(LastUndo(), "Switch C/L grid size");
  // Read through the pointer taken in SetUp, so a size change must resize the lattice in place and
  // not replace it.
  ASSERT_EQ(la->Cols, 5);
  clPage->GridCLPinNeutralsButtonClick();
  EXPECT_EQ(PinnedColumns(*la), std::vector<int32_t>{2});
  EXPECT_EQ(PinnedColumns(*lb), std::vector<int32_t>{2});
}

TEST_F(CLPageTest, ShiftResetLumaMovesATenthBack) {
  for (T2DEnvelopeDots* l : {la, lb}) l->Dots[3][4].Y += 200;
  const int32_t start = la->StartDots[3][4].Y;
  keysDown.insert(VK_SHIFT);
  clPage->TransformLCResetLGlyphSwitchClick();
  // With Shift held a tenth of the 200 offset is taken back: 200 - 20 = 180. Without Shift the
  // next click returns the dot fully to its start. Both lattices are measured from la's start,
  // which assumes they begin alike.
  EXPECT_EQ(la->Dots[3][4].Y, start + 180);
  EXPECT_EQ(lb->Dots[3][4].Y, start + 180);
  EXPECT_EQ(LastUndo(), "Reset C/L luminance");
  keysDown.clear();
  clPage->TransformLCResetLGlyphSwitchClick();
  EXPECT_EQ(la->Dots[3][4].Y, start);
}

TEST_F(CLPageTest, SmoothWithoutAnActiveBoxSmoothsBothGridsWhole) {
  for (T2DEnvelopeDots* l : {la, lb}) l->Dots[3][4].X += 300;
  // With no active box there is no grid to single out, so the click must smooth both. A lone
  // displaced dot is pulled towards its neighbours, hence the strict less-than.
  Parts(*form).ActiveGridBox() = nullptr;
  clPage->TransformLCSmoothGlyphSwitchClick();
  EXPECT_LT(la->Dots[3][4].X, la->StartDots[3][4].X + 300);
  EXPECT_LT(lb->Dots[3][4].X, lb->StartDots[3][4].X + 300);
  EXPECT_EQ(LastUndo(), "Smooth C/L transform grid");
  for (T2DEnvelopeDots* l : {la, lb}) l->Dots[3][4].Y += 300;
  clPage->TransformLCSmoothLGlyphSwitchClick();
  EXPECT_LT(la->Dots[3][4].Y, la->StartDots[3][4].Y + 300);
  EXPECT_EQ(LastUndo(), "Smooth C/L transform grid luminance");
}

TEST_F(CLPageTest, PopupRemoveOverlappingsUncrossesTheABGrids) {
  T2DEnvelopeDots& ab = *page->HighlightsLattice();
  // Column 3 is pushed 150 past column 5, which crosses the grid. The dot is pinned too, so the
  // command has to move it in spite of the pin.
  ab.Dots[3][4].X = ab.Dots[5][4].X + 150;
  ab.Dots[3][4].Pinned = 1;
  const int32_t crossed = ab.Dots[3][4].X;
  // The same crossing on the C/L lattice must survive, since this popup item works on the A/B
  // grid.
  la->Dots[3][4].X = la->Dots[5][4].X + 150;
  const int32_t clCrossed = la->Dots[3][4].X;
  clPage->CLPopupRemoveOverlappings->trigger();
  EXPECT_NE(ab.Dots[3][4].X, crossed);
  EXPECT_EQ(la->Dots[3][4].X, clCrossed);
  EXPECT_EQ(LastUndo(), "Remove overlappings on A/B grid");
}

TEST_F(CLPageTest, PopupPinAllTogglesTheABPinAll) {
  const bool before = page->PinAllButton->State();
  clPage->CLPopupPinAll->trigger();
  EXPECT_NE(page->PinAllButton->State(), before);
  EXPECT_FALSE(clPage->GridCLPinAllButton->State());
}

TEST_F(CLPageTest, PopupResetsRecordTheirSteps) {
  struct Case {
    // Index of the popup item, then which lattice it must change: item 0 changes both, 1 and 2
    // only AL, 5 and 7 only BL.
    int32_t index;
    bool laReset, lbReset;
  } cases[] = {{0, true, true}, {1, true, false}, {5, false, true}, {2, true, false}, {7, false, true}};
  for (const Case& c : cases) {
    for (T2DEnvelopeDots* l : {la, lb}) {
      l->Dots[3][4].X += 100;
      l->Dots[3][4].Y += 100;
    }
    // Taken just before the trigger because the cases run on without a fresh start: item 1 leaves
    // BL displaced, and the next round adds another 100 to it.
    const int32_t laX = la->Dots[3][4].X, laY = la->Dots[3][4].Y, lbX = lb->Dots[3][4].X, lbY = lb->Dots[3][4].Y;
    clPage->CLPopupResetItems[size_t(c.index)]->trigger();
    EXPECT_EQ(LastUndo(), CLMenuResetItem(c.index).UndoCaption);
    // Either coordinate counts, so an item that resets just one of them is still seen as a change.
    const bool laChanged = la->Dots[3][4].X != laX || la->Dots[3][4].Y != laY;
    const bool lbChanged = lb->Dots[3][4].X != lbX || lb->Dots[3][4].Y != lbY;
    EXPECT_EQ(laChanged, c.laReset) << c.index;
    EXPECT_EQ(lbChanged, c.lbReset) << c.index;
  }
}

TEST_F(CLPageTest, ResetButtonKinds) {
  la->Dots[3][4].X += 100;
  la->Dots[3][4].Z = 40;
  keysDown.insert(VK_SHIFT);
  clPage->TransformLCResetGlyphSwitchClick();
  // Shift narrows the reset to Z: the 40 goes back to 0 while the X displacement stays.
  EXPECT_EQ(la->Dots[3][4].Z, 0);
  EXPECT_NE(la->Dots[3][4].X, la->StartDots[3][4].X);
  EXPECT_EQ(LastUndo(), "Reset C/L shifts");
  keysDown.clear();
  // With Pin All on, the full reset restores the positions and must still end with each column
  // pinned.
  clPage->GridCLPinAllButton->SetState(true);
  clPage->TransformLCResetGlyphSwitchClick();
  EXPECT_EQ(la->Dots[3][4].X, la->StartDots[3][4].X);
  EXPECT_EQ(PinnedColumns(*la).size(), size_t(la->Cols));
  EXPECT_EQ(LastUndo(), "Reset C/L grid");
}

TEST_F(CLPageTest, GridBoxChangeEndsRecordTheirGrid) {
  clPage->CLGridBoxChangeEnd(clPage->DisplacementGridBoxLA);
  EXPECT_EQ(LastUndo(), "Transform AL Grid Move");
  clPage->CLGridBoxChangeEnd(clPage->DisplacementGridBoxLB);
  EXPECT_EQ(LastUndo(), "Transform BL Grid Move");
}

// The rows the page binds a preset by and the unit of an effect-chain
// block must be the same three parameters, and binding stays silent: no
// undo step, but the axis state takes the bound angle.
TEST_F(CLPageTest, BindingAPresetOrABlockUnitTakesTheSameParametersSilently) {
  TVantorelPreset& preset = *form->Doc.Preset;
  TCLGridAdjustments* unit = preset.CLGrid;
  const std::vector<TControlledParameter*> expected{unit->AL, unit->BL, unit->GridRotation};
  // Collects the parameters in row order, so comparing with the expected list checks both the set
  // and its order, and the three nulls after Unbind also fix the number of rows.
  const auto bound = [&] {
    std::vector<TControlledParameter*> found;
    for (const TBinding& row : clPage->Bindings()) found.push_back(BoundParameter(row.Control));
    return found;
  };
  clPage->Unbind();
  ASSERT_EQ(bound(), std::vector<TControlledParameter*>(3, nullptr));
  clPage->BindUnit(unit);
  EXPECT_EQ(bound(), expected);
  // Without a unit the lattices let go, as with a preset that lacks the
  // unit; the slider keeps what it has.
  clPage->BindUnit(nullptr);
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(bound(), (std::vector<TControlledParameter*>{nullptr, nullptr, unit->GridRotation}));
  clPage->BindUnit(unit);

  clPage->Unbind();
  // Changed while the page is unbound, so the new angle has to be picked up by Bind itself. The
  // undo count is taken afterwards, leaving Bind alone answerable for a difference.
  unit->GridRotation->SetValue(0.75f);
  const int32_t steps = UndoCount();
  clPage->Bind(preset);
  EXPECT_EQ(bound(), expected);
  EXPECT_EQ(UndoCount(), steps);
  EXPECT_NEAR(clPage->Axis().Angle, std::numbers::pi / 4, 1e-6);
  EXPECT_FLOAT_EQ(form->Doc.CLAxisScale, float(clPage->Axis().Scale));
  unit->GridRotation->SetValue(0.5f);
}

// The window's keys and page switch reach the page: Ctrl+F is the C/L
// menu's "Pin All" (the A/B page's), and Ctrl-clicking the page's switch
// runs the page's reset.
TEST_F(CLPageTest, TheWindowsKeysAndPageSwitchReachThePage) {
  // The shortcut is given to the page set, so the C/L page must be the selected one for its menu
  // to answer Ctrl+F.
  pages->SelectPage(piCLGrid);
  const bool abPinAll = page->PinAllButton->State();
  EXPECT_TRUE(pages->IsShortCut({Qt::Key_F, Qt::ControlModifier}));
  EXPECT_NE(page->PinAllButton->State(), abPinAll);
  EXPECT_FALSE(clPage->GridCLPinAllButton->State());

  la->Dots[3][4].X += 100;
  // The click handler is handed just the switch control, so Ctrl has to come from the simulated
  // key state, unlike the shortcut above, which carries its modifier.
  keysDown = {VK_CONTROL};
  pages->PagesRadioGroupSwitchClick(pages->PagesRadioGroup->GetSwitchControl(piCLGrid));
  keysDown.clear();
  EXPECT_EQ(la->Dots[3][4].X, la->StartDots[3][4].X);
  // The reset's step, then the switch's own.
  EXPECT_EQ(form->Doc.ActiveUndoList->Caption(UndoCount() - 2), "Reset C/L grid");
  EXPECT_EQ(LastUndo(), "Turn off C/L tab");
  // The switch still does its normal work after the reset: SetUp left the page on, so the click
  // turns it off.
  EXPECT_FALSE(pages->PageSwitch(piCLGrid));
}

// The axis picture: the picker's mark sits where the overlay geometry puts
// the picker's colour for the slider's angle, and follows the picker.
TEST_F(CLPageTest, AxisPictureMarksThePickersColour) {
  const TBitmap& picture = clPage->CLAxisPositionImage->Background();
  for (const double position : {0.5, 0.8})
    for (const auto& [a, b] : {std::pair{-40.0, 20.0}, std::pair{30.0, -25.0}}) {
      SetAxis(position);
      Parts(*form).EditorState().PickerA = a;
      Parts(*form).EditorState().PickerB = b;
      // The picker's values are written straight into the editor state, so the picture is redrawn
      // by hand before it is read.
      clPage->DrawCLAxisPosition();
      ASSERT_GT(picture.Width(), 10);
      const TCLAxisOverlay o = CLAxisOverlayGeometry(picture.Width(), picture.Height(), CLAxisAngleOf(position), a, b);
      ASSERT_GE(o.Cross[1], 0);
      ASSERT_LT(o.Cross[1], picture.Height());
      // Pixels take four bytes, so the byte offset is 4 times the column: column 12 starts at byte
      // 48.
      const uint8_t* px = picture.ScanLine(o.Cross[1]) + 4 * o.Cross[0];
      // B, G, R in memory: the mark is pure blue.
      EXPECT_EQ((std::array<int, 3>{px[0], px[1], px[2]}), (std::array<int, 3>{255, 0, 0}))
          << "position " << position << " a " << a << " b " << b;
    }
}

}  // namespace
