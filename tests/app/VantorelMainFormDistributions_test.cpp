// The overlays in the started window: the A/B plot under its boxes, the
// View items that ask for redraws, and the 2D curves page on its sheet.

#include <QAction>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/pages/Curves2DPage.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/view/DistributionOverlays.h"
#include "app/pages/ChartPanel.h"
#include "app/MainFormTestSupport.h"
#include "app/pages/TransformPage.h"
#include "app/commands/MainFormPages.h"
#include "app/view/DistributionView.h"
#include "colour/LibColorModels.h"
#include "controls/DisplacementGridBox.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelRadioGroup.h"
#include "pipeline/UndoRedoList.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "platform/PlatformKeys.h"
#include "platform/TBitmap.h"

using namespace vantorel::test;

namespace {

// Checks how the started main window redraws its distribution plots over a known image. A plot is
// marked stale by a flag in the document's calculator and the drawing code lowers that flag, so
// the tests set flags by hand, ask for a redraw, then read the flags and the box backgrounds. The
// fixture's image holds a single colour, which keeps densities and histograms down to a few pixels
// or one bin. Redraws depend on the page shown, so a test selects its page first. Key states
// outlive a window, so they are cleared before and after each test.
class OverlaysWindowTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    ClearKeyStates();
    // The colour model is chosen before the window is constructed, so the form and its first plots
    // are built on the default model.
    SelectColorModel(DefaultColorModelId);
    form = std::make_unique<TVantorelMainForm>();
    form->resize(1200, 800);
    form->show();
    // The start finishes once the window is shown: the renderer and the
    // first plots come then.
    SettleThreads(*form);
    // A failed assertion here skips the test body but not TearDown, so TearDown has to cope with a
    // half-finished start.
    ASSERT_NE(Parts(*form).Navigation(), nullptr);
    // A small processing image of one saturated colour.
    PutProcessingImage(*form, 40, 30, [](int32_t, int32_t) { return 0xFFD03020u; });
  }
  void TearDown() override {
    // The form is null when SetUp stopped before building it. Otherwise both workers are paused
    // and released while the document still exists, and the form is destroyed before the base
    // class tears down.
    if (form) {
      if (form->Doc.LutCalculator) form->Doc.LutCalculator->Pause(), form->Doc.LutCalculator->Unpause();
      if (form->Doc.LutRenderer) form->Doc.LutRenderer->Pause(), form->Doc.LutRenderer->Unpause();
      form->close();
      form.reset();
    }
    ClearKeyStates();
    MainFormTest::TearDown();
  }
  // Returns its own copy of the pixels, so a picture taken before a redraw can be compared with
  // one taken after it. An empty bitmap skips the copy, and a null Data with Size 0 then gives an
  // empty vector.
  std::vector<uint32_t> Background(TDisplacementGridBox* box) {
    TBitmap b = box->Background();
    TImage32Holder image(b.Width(), b.Height());
    if (image->Data) TImage32::CopyFrom(*image, b);
    return std::vector<uint32_t>(image->Data, image->Data + image->Size);
  }
  std::unique_ptr<TVantorelMainForm> form;
};

}  // namespace

TEST_F(OverlaysWindowTest, UncheckedDistributionLeavesThePlaneAndTheFlagRaised) {
  ASSERT_NE(Parts(*form).DistributionView()->ColordistributiononABandCLCheckBox, nullptr);
  ASSERT_TRUE(Parts(*form).DistributionView()->ColordistributiononABandCLCheckBox->isChecked());
  TDisplacementGridBox* box = Parts(*form).Navigation()->Transform->DisplacementGridBox1;
  ASSERT_GT(box->width(), 2);
  using D = TVantorelDistributionCalculator;

  Parts(*form).DistributionView()->ColordistributiononABandCLCheckBox->setChecked(false);
  // The flag is raised by hand so that finding it still up after the draw means something: with
  // the item unchecked nothing is counted, and the plot stays stale.
  form->Doc.DistributionCalculator->Set(D::dfABPage, true);
  Parts(*form).DistributionView()->DrawABDistribution(true);
  EXPECT_TRUE(form->Doc.DistributionCalculator->Get(D::dfABPage));
  const std::vector<uint32_t> plain = Background(box);
  // The expected picture is the bare plane drawn directly at the box's size. The comparison masks
  // with 0xFFFFFF, so a difference in the alpha byte alone does not count.
  TImage32Holder plane(box->width(), box->height());
  DrawABPlaneBackground(*plane, false, 40);
  ASSERT_EQ(plain.size(), size_t(plane->Size));
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(plain[i] & 0xFFFFFFu, plane->Data[i] & 0xFFFFFFu) << i;

  Parts(*form).DistributionView()->ColordistributiononABandCLCheckBox->setChecked(true);
  // The draw is called directly, so the check does not depend on what the item's own handler does
  // when its state changes.
  Parts(*form).DistributionView()->DrawABDistribution(true);
  EXPECT_FALSE(form->Doc.DistributionCalculator->Get(D::dfABPage));
  const std::vector<uint32_t> dense = Background(box);
  size_t changed = 0;
  for (size_t i = 0; i < dense.size(); ++i) changed += (dense[i] & 0xFFFFFFu) != (plain[i] & 0xFFFFFFu);
  EXPECT_GT(changed, 0u);
  EXPECT_LT(changed, 20u);  // one colour: a pixel or two of density
}

TEST_F(OverlaysWindowTest, UpdateHistogramsRaisesTheActivePagesFlags) {
  using D = TVantorelDistributionCalculator;
  D& d = *form->Doc.DistributionCalculator;
  Parts(*form).Navigation()->SelectPage(piMask);
  // Lowered after the page is selected, so whatever the page change did to the flags is wiped out
  // and the values read below come from the trigger alone.
  for (auto& f : d.NeedsRedraw) f = false;
  Parts(*form).DistributionView()->Updatehistograms1->trigger();
  // The Tools page takes the mask histograms and the signal path only.
  EXPECT_FALSE(d.Get(D::dfABPage));
  EXPECT_FALSE(d.Get(D::dfCurves2D));
  Parts(*form).Navigation()->SelectPage(piCurves2D);
  for (auto& f : d.NeedsRedraw) f = false;
  Parts(*form).DistributionView()->Updatehistograms1->trigger();
  EXPECT_FALSE(d.Get(D::dfABPage));
  EXPECT_FALSE(d.Get(D::dfCurves2D));  // raised, then redrawn by the page change
}

TEST_F(OverlaysWindowTest, TheDistributionItemRaisesBothPlanesAndRedrawsTheShownOne) {
  using D = TVantorelDistributionCalculator;
  D& d = *form->Doc.DistributionCalculator;
  // Triggering a checkable action flips its check and runs its handler, so two triggers take it
  // from checked to unchecked and back.
  QAction* item = Parts(*form).DistributionView()->ColordistributiononABandCLCheckBox;
  Parts(*form).Navigation()->SelectPage(piTransform);
  for (auto& f : d.NeedsRedraw) f = false;
  item->trigger();  // off: the A/B page redraws its bare plane, its flag stays up
  ASSERT_FALSE(item->isChecked());
  EXPECT_TRUE(d.Get(D::dfABPage));
  EXPECT_TRUE(d.Get(D::dfCLPage));
  item->trigger();  // on again: the shown A/B plot is counted, the C/L one waits for its page
  EXPECT_FALSE(d.Get(D::dfABPage));
  EXPECT_TRUE(d.Get(D::dfCLPage));
}

TEST_F(OverlaysWindowTest, TheToolsPageReadsTheExtLutBeforeItsFlagFallsAndDrawsThePathAfter) {
  using D = TVantorelDistributionCalculator;
  D& d = *form->Doc.DistributionCalculator;
  Parts(*form).Navigation()->SelectPage(piMask);
  // Each entry pairs a signal with the flag's value at the moment it was heard. The order of the
  // entries gives the order of the signals, and the two values show that the flag fell between
  // them.
  std::vector<std::pair<std::string, bool>> heard;
  QObject::connect(Parts(*form).DistributionView(), &TDistributionView::ExtLutInfoStale, form.get(),
                   [&] { heard.emplace_back("ext", d.Get(D::dfToolsPage)); });
  QObject::connect(Parts(*form).DistributionView(), &TDistributionView::SignalPathStale, form.get(),
                   [&] { heard.emplace_back("path", d.Get(D::dfToolsPage)); });
  d.Set(D::dfToolsPage, false);
  Parts(*form).DistributionView()->UpdateCurrentHistogram();
  EXPECT_TRUE(heard.empty()) << "nothing stale, nothing asked";
  d.Set(D::dfToolsPage, true);
  Parts(*form).DistributionView()->UpdateCurrentHistogram();
  const std::vector<std::pair<std::string, bool>> expected{{"ext", true}, {"path", false}};
  EXPECT_EQ(heard, expected);
}

TEST_F(OverlaysWindowTest, TheTwoDPageSitsOnItsSheetBoundToTheUnit) {
  ASSERT_NE(Parts(*form).Curves2DEditor(), nullptr);
  TCurves2DPage& page = *Parts(*form).Curves2DEditor();
  T2DCurvesAdjustments& unit = *form->Doc.Preset->Curves2D;
  // The pointers are compared, not the contents: the box must work on the unit's own lattice,
  // since edits to a copy would never reach the preset.
  EXPECT_EQ(page.CurvesRGDisplacementGridBox->Lattice(), unit.RG->Lattice.get());
  EXPECT_EQ(page.CurvesGBDisplacementGridBox->Lattice(), unit.GB->Lattice.get());
  // Ctrl+click on the page selector's switch runs the page's reset.
  unit.RB->Lattice->Dots[2][2].X += 77;
  const int32_t before = form->Doc.ActiveUndoList->Count();
  // The hook reports Ctrl as held and any other key as up. It is emptied right after the click so
  // that later key queries do not still see Ctrl.
  SetKeyStateHook([](int vk) { return vk == VK_CONTROL; });
  Parts(*form).Navigation()->PagesRadioGroupSwitchClick(
      Parts(*form).Navigation()->PagesRadioGroup->GetSwitchControl(piCurves2D));
  SetKeyStateHook({});
  // The dot was moved 77 away from its place, so it can match StartDots only if the reset ran. The
  // undo count then shows that the reset can be taken back.
  EXPECT_EQ(unit.RB->Lattice->Dots[2][2].X, unit.RB->Lattice->StartDots[2][2].X);
  EXPECT_GT(form->Doc.ActiveUndoList->Count(), before);
}

TEST_F(OverlaysWindowTest, ChartPatchesAreMarkedOnlyWhileChartPointsIsChecked) {
  // One measured patch, as the chart's Delta E computation leaves it.
  TImage128& sampled = Parts(*form).ChartBar()->Pairs.Source.I;
  TImage128::Realloc(sampled, 1, 1);
  sampled.Data[0].R = 0.8f;
  sampled.Data[0].G = 0.3f;
  sampled.Data[0].B = 0.2f;
  sampled.Data[0].A = 1;
  Parts(*form).ChartBar()->ExposureShift = 0;
  TDisplacementGridBox* box = Parts(*form).Navigation()->Transform->DisplacementGridBox1;
  // With the density off, the chart marks are the one thing that differs between the two draws.
  Parts(*form).DistributionView()->ColordistributiononABandCLCheckBox->setChecked(false);
  Parts(*form).Navigation()->ColorCheckerpoints1->setChecked(false);
  Parts(*form).DistributionView()->DrawABDistribution(true);
  const std::vector<uint32_t> without = Background(box);
  Parts(*form).Navigation()->ColorCheckerpoints1->setChecked(true);
  Parts(*form).DistributionView()->DrawABDistribution(true);
  const std::vector<uint32_t> with = Background(box);
  ASSERT_EQ(with.size(), without.size());
  size_t black = 0;
  // Counts pixels that both changed and became black, so dark pixels already in the plane are not
  // taken for the mark.
  for (size_t i = 0; i < with.size(); ++i)
    if (with[i] != without[i]) black += (with[i] & 0xFFFFFFu) == 0;
  EXPECT_GE(black, 9u);  // the cross's arms
}

TEST_F(OverlaysWindowTest, LightnessPicksTheABBoxOnlyOnTheABPage) {
  TTransformPage& t = *Parts(*form).Navigation()->Transform;
  t.DoubleCheckBox->SetStateSilent(true);  // threshold 0 shown: the split is at lightness 50
  Parts(*form).Navigation()->SelectPage(piTransform);
  struct Case {
    double l;
    bool shadows;
  };
  // Lightness 50 itself still belongs to the shadows and picks the second box, while 50.5 already
  // picks the first.
  for (const Case c : {Case{50, true}, Case{50.5, false}, Case{10, true}, Case{90, false}}) {
    // Cleared on each round, so a box left from the previous case cannot pass for a new choice.
    Parts(*form).ActiveGridBox() = nullptr;
    Parts(*form).Navigation()->SelectABGridBoxByLightness(false, c.l);
    EXPECT_EQ(Parts(*form).ActiveGridBox(), c.shadows ? t.DisplacementGridBox2 : t.DisplacementGridBox1) << c.l;
  }
  // With true as the first argument the picked box also gets the manual focus; lightness 20 lies
  // below the split, so that is the second box.
  Parts(*form).Navigation()->SelectABGridBoxByLightness(true, 20);
  EXPECT_TRUE(t.DisplacementGridBox2->ManualFocus());
  Parts(*form).Navigation()->SelectPage(piCurves2D);
  Parts(*form).ActiveGridBox() = nullptr;
  Parts(*form).Navigation()->SelectABGridBoxByLightness(true, 20);
  EXPECT_EQ(Parts(*form).ActiveGridBox(), nullptr);
}

TEST_F(OverlaysWindowTest, AKeyOnTheImageNudgesTheDotOfThePickedColour) {
  TTransformPage& t = *Parts(*form).Navigation()->Transform;
  Parts(*form).Navigation()->SelectPage(piTransform);
  Parts(*form).ActiveGridBox() = t.DisplacementGridBox1;
  T2DEnvelopeDots& l = *t.DisplacementGridBox1->Lattice();
  // All dots start selected, so a count of 1 after the key proves that the selection was narrowed
  // to the picked dot.
  l.SelectAll();
  // The picker's colour lies nearest the dot at the A/B position (500, -500).
  Parts(*form).EditorState().PickerA = 49;
  Parts(*form).EditorState().PickerB = -52;
  int32_t col = -1, row = -1;
  // Lattice positions are ten times the picker's values: 49 becomes 490 and -52 becomes -520. The
  // test finds the dot the same way the key press is expected to, and col stays -1 if none is
  // found, which must be ruled out before indexing Dots.
  l.NearestIndexAt(490, -520, col, row);
  ASSERT_GE(col, 0);
  const int32_t x = l.Dots[col][row].X;
  EXPECT_TRUE(Parts(*form).Navigation()->ImageViewKeyDown(Qt::Key_Right, Qt::NoModifier));
  EXPECT_EQ(l.EditCol, col);
  EXPECT_EQ(l.EditRow, row);
  EXPECT_GT(l.Dots[col][row].X, x);
  EXPECT_EQ(l.SelectedCount(), 1);
  EXPECT_EQ(l.Dots[col][row].Selected, 1);
  // Shift pressed by itself is not taken by the window, so the caller can pass it on.
  EXPECT_FALSE(Parts(*form).Navigation()->ImageViewKeyDown(Qt::Key_Shift, Qt::ShiftModifier));
}

TEST_F(OverlaysWindowTest, TheTwoDFlagRedrawsThePlanesAndHidesUpdateDistributions) {
  using D = TVantorelDistributionCalculator;
  TCurves2DPage& page = *Parts(*form).Curves2DEditor();
  Parts(*form).Navigation()->SelectPage(piCurves2D);
  // Lets pending layout and resize events run, so the boxes have their real size before the width
  // is checked.
  QApplication::processEvents();
  ASSERT_GT(page.CurvesRGDisplacementGridBox->width(), 2);
  // Shown first, so that the redraw has something to hide.
  page.SetUpdateDistributionsVisible(true);
  form->Doc.DistributionCalculator->Set(D::dfCurves2D, true);
  // A re-stretch (a resize) leaves the flag for the next redraw.
  Parts(*form).DistributionView()->Draw2DCurvesDistribution(false);
  EXPECT_TRUE(form->Doc.DistributionCalculator->Get(D::dfCurves2D));
  Parts(*form).DistributionView()->UpdateCurrentHistogram();
  EXPECT_FALSE(form->Doc.DistributionCalculator->Get(D::dfCurves2D));
  EXPECT_FALSE(page.UpdateDistributionsShown());
  for (TDisplacementGridBox* box : page.Boxes()) {
    EXPECT_EQ(box->Background().Width(), box->width());
    EXPECT_EQ(box->Background().Height(), box->height());
  }
  // Without its flag the page leaves the planes as they are.
  page.SetUpdateDistributionsVisible(true);
  Parts(*form).DistributionView()->UpdateCurrentHistogram();
  EXPECT_TRUE(page.UpdateDistributionsShown());
}

TEST_F(OverlaysWindowTest, TheCurvesPageFlagsPaintBothCurveBoxesHistograms) {
  using D = TVantorelDistributionCalculator;
  D& d = *form->Doc.DistributionCalculator;
  Parts(*form).Navigation()->SelectPage(piCurves);
  QApplication::processEvents();
  ASSERT_NE(Parts(*form).ModelCurvesEditor(), nullptr);
  ASSERT_NE(Parts(*form).RGBCurvesEditor(), nullptr);
  const std::array<TEnvelopeGraphBox*, 2> boxes{Parts(*form).ModelCurvesEditor()->CurvesSaturationLuminanceGraphBox,
                                                Parts(*form).RGBCurvesEditor()->CurvesMRGBGraphBox};
  for (TEnvelopeGraphBox* box : boxes) {
    ASSERT_GT(box->width(), 3);
    // A background of 1 by 1 stands in as a marker: the size checks below can hold only if the
    // redraw replaced it in both boxes.
    box->SetBackground(TBitmap(1, 1, pf32bit));
  }
  d.Set(D::dfModelCurves, true);
  d.Set(D::dfRGBCurves, true);
  Parts(*form).DistributionView()->UpdateCurrentHistogram();
  EXPECT_FALSE(d.Get(D::dfModelCurves));
  EXPECT_FALSE(d.Get(D::dfRGBCurves));
  for (TEnvelopeGraphBox* box : boxes) {
    TBitmap b = box->Background();
    ASSERT_EQ(b.Width(), box->width());
    ASSERT_EQ(b.Height(), box->height());
    TImage32Holder image(b.Width(), b.Height());
    TImage32::CopyFrom(*image, b);
    // One colour in the image: the histogram is a bar or two over the dark ground.
    size_t bar = 0;
    // Counts the pixels in the bar's grey, 0x505050, ignoring alpha. At least one must be there,
    // yet fewer than a quarter of the box, which a wholly filled background would exceed.
    for (int64_t i = 0; i < image->Size; ++i) bar += (image->Data[i] & 0xFFFFFFu) == 0x505050u;
    EXPECT_GT(bar, 0u);
    EXPECT_LT(bar, size_t(image->Size) / 4);
  }
}

TEST_F(OverlaysWindowTest, MaskHistogramsRunOnlyOnTheToolsPage) {
  using D = TVantorelDistributionCalculator;
  // Starting from -1 shows that the call itself wrote the bounds. Before any mask count they span
  // the full range, 0 to 255.
  int32_t first = -1, last = -1;
  Parts(*form).DistributionView()->MaskHistogramBounds(first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 255);
  form->Doc.DistributionCalculator->Set(D::dfToolsPageMaskCurves, true);
  Parts(*form).Navigation()->SelectPage(piTransform);
  // On another page the call returns with the flag still up, so the work is left for when the
  // Tools page is shown.
  Parts(*form).DistributionView()->UpdateMaskHistograms();
  EXPECT_TRUE(form->Doc.DistributionCalculator->Get(D::dfToolsPageMaskCurves));
  Parts(*form).Navigation()->SelectPage(piMask);
  Parts(*form).DistributionView()->UpdateMaskHistograms();
  EXPECT_FALSE(form->Doc.DistributionCalculator->Get(D::dfToolsPageMaskCurves));
  // One colour in the image: one filled bin.
  Parts(*form).DistributionView()->MaskHistogramBounds(first, last);
  EXPECT_EQ(first, last);
}
