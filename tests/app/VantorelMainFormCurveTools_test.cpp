/*
 * Exercises the curve pages of the main form: layout, resets, presses on the picture, the tool
 * selectors, the wheels and the curves made from an image. Tests take the fixture's Form, set a
 * selector or a preset value, call the handler directly, then read back geometry, curve points,
 * press flags or preset switches. Undo is checked by taking the list's count before the action and
 * comparing the steps named since then. Curve X runs to 16384 and Y to about 32768, so a channel
 * value of 0 to 255 is scaled to 16384 before it is looked up on a curve.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <cmath>

#include "app/commands/EditorCommands.h"
#include "app/commands/ImageToolCommands.h"
#include "app/view/ImageViewFeed.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/pages/ModelCurvesPage.h"
#include "app/commands/FileCommands.h"
#include "app/pages/CurveTargetTools.h"
#include "app/CurvesWindowTestSupport.h"
#include "app/pages/WindowLayout.h"
#include "base/ImagesVariableBits.h"
#include "colour/LibColorModels.h"
#include "controls/EnvelopeGraphBox.h"
#include "controls/GlyphScrollBar.h"
#include "controls/ColorWheelController.h"
#include "controls/GlyphSwitch.h"
#include "base/Images.h"
#include "pipeline/units/LUTProcessing_Mask.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelColorWatch.h"
#include "controls/QelRadioGroup.h"
#include "lut/EnvelopeDots.h"
#include "pipeline/ControlledParameterKinds.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/units/LUTProcessing_Basic.h"
#include "pipeline/units/LUTProcessing_ModelCurves.h"
#include "pipeline/units/LUTProcessing_RGBCurves.h"

using namespace vantorel::test;

namespace {

TEST_F(CurvesWindowTest, TheSheetLaysOutBothHalvesFromItsSize) {
  if (Parts(*Form).OnImageTools()) Parts(*Form).OnImageTools()->CurvesTabSheetResize();
  // Side by side, each half 413 wide: the command buttons need one row more
  // under the RGB box than the page leaves, and both boxes give it up.
  const QRect box(75, 29, 413, 482 - TWindowMetrics::CommandRowPitch);
  EXPECT_EQ(Parts(*Form).ModelCurvesEditor()->CurvesSaturationLuminanceGraphBox->geometry(), box);
  EXPECT_EQ(Parts(*Form).RGBCurvesEditor()->pos(), QPoint(500, 0));
  // Qt gives geometry relative to the parent, so both boxes can have the same rectangle although
  // the RGB page itself starts at x = 500.
  EXPECT_EQ(Parts(*Form).RGBCurvesEditor()->CurvesMRGBGraphBox->geometry(), box);
  // An empty list would let the loop below pass without checking a single button.
  ASSERT_FALSE(Parts(*Form).CurvesCommandButtons().empty());
  for (const TGlyphSwitch* b : Parts(*Form).CurvesCommandButtons()) {
    EXPECT_FALSE(b->isHidden()) << b->objectName().toStdString();
    EXPECT_GT(b->y(), box.bottom()) << b->objectName().toStdString();
    // QRect::bottom() is y + height - 1, so the last row that still lies inside the page is height
    // - 1.
    EXPECT_LE(b->geometry().bottom(), Parts(*Form).RGBCurvesEditor()->height() - 1) << b->objectName().toStdString();
  }
  // At 719 wide the halves no longer go side by side: the RGB page returns to x = 0 and starts
  // below the model box. The large height leaves room for both.
  Sheet->resize(719, 2000);  // the resize itself lays the page out again
  EXPECT_EQ(Parts(*Form).RGBCurvesEditor()->x(), 0);
  EXPECT_GT(Parts(*Form).RGBCurvesEditor()->y(),
            Parts(*Form).ModelCurvesEditor()->CurvesSaturationLuminanceGraphBox->geometry().bottom());
}

TEST_F(CurvesWindowTest, ResetAllPutsTheDepthSliderBackAndRaisesTheGridFlags) {
  TVantorelDistributionCalculator& flags = *Form->Doc.DistributionCalculator;
  Form->Doc.Preset->RGBCurves->RGBDepth->SetValue(0.8f);
  // The slider must have left 100 first, otherwise finding it at 100 after the reset would prove
  // nothing. The two flags are lowered below for the same reason.
  ASSERT_NE(Parts(*Form).RGBCurvesEditor()->CurvesRGBDepthGlyphScrollBar->Position(), 100);
  flags.Set(TVantorelDistributionCalculator::dfABPage, false);
  flags.Set(TVantorelDistributionCalculator::dfCLPage, false);
  const int32_t steps = Form->Doc.ActiveUndoList->Count();
  Parts(*Form).ModelCurvesEditor()->ResetLabCurvesMenuItemClick();
  EXPECT_EQ(Parts(*Form).RGBCurvesEditor()->CurvesRGBDepthGlyphScrollBar->Position(), 100);
  EXPECT_TRUE(flags.Get(TVantorelDistributionCalculator::dfABPage));
  EXPECT_TRUE(flags.Get(TVantorelDistributionCalculator::dfCLPage));
  EXPECT_EQ(StepsFrom(steps), std::vector<std::string>{"Model Curves Reset"});
}

// Pressed colours: 0x00RRGGBB.
constexpr uint32_t Pressed = 0xCC6633;

TEST_F(CurvesWindowTest, GreyPressSetsEachChannelToTheNeutralOfTheCorrectedSource) {
  Parts(*Form).EditorTools().CurvesTATTypeRadioGroup->SetItemIndex(ttGrey);
  TRGBCurvesAdjustments& u = *Form->Doc.Preset->RGBCurves;
  // The curves start switched off, so the check further down shows that the press itself turned
  // them on.
  ASSERT_FALSE(u.RGBEnabled->GetBoolean());
  Parts(*Form).OnImageTools()->CurvesMouseDown(Pressed, Pressed, false, Qt::NoModifier);
  const TCurveToolColor c = CurveToolColorOfRGB(Pressed);
  // Identity snapshots: the corrected source is each channel through y = 32767/32768 x.
  const double r = c.R * 32767.0 / 32768.0, g = c.G * 32767.0 / 32768.0, b = c.B * 32767.0 / 32768.0;
  // The weights add up to 1, so a neutral colour keeps its own level. With channels of 0.8, 0.4
  // and 0.2 the weighted sum of squares is about 0.2675, its root about 0.5172, and grey comes to
  // 16948. All three curves get this same Y, which is what makes the pressed colour neutral.
  const auto grey = static_cast<int32_t>(std::nearbyint(std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b) * 32768.0));
  for (TControlledParameterCurve* curve : {u.Red, u.Green, u.Blue}) {
    const TEnvelopeDots& d = *curve->Dots;
    // An untouched curve has two end points. The press adds one between them, so it is found at
    // index 1.
    ASSERT_EQ(d.Count(), 3);
    EXPECT_EQ(d.Point(1).Y, grey);
  }
  EXPECT_NEAR(Parts(*Form).CurveTools().CorrectedSource.R, r, 1e-4);
  EXPECT_TRUE(u.RGBEnabled->GetBoolean());
  EXPECT_EQ(Parts(*Form).CurveTools().ToolPress, 1);
  EXPECT_EQ(Parts(*Form).CurveTools().ShiftToolPress, 0);
}

TEST_F(CurvesWindowTest, WheelModePressSetsNoPointButSwitchesTheCurvesOn) {
  TRGBCurvesAdjustments& u = *Form->Doc.Preset->RGBCurves;
  u.CurveMode->SetValue(7);
  Parts(*Form).EditorTools().CurvesTATTypeRadioGroup->SetItemIndex(ttExact);
  Parts(*Form).OnImageTools()->CurvesMouseDown(Pressed, Pressed, false, Qt::NoModifier);
  // Two points are just the ends, so none of the four curves received a point, although the
  // switches checked next did go on.
  for (TControlledParameterCurve* curve : {u.Master, u.Red, u.Green, u.Blue}) EXPECT_EQ(curve->Dots->Count(), 2);
  EXPECT_TRUE(u.RGBEnabled->GetBoolean());
  EXPECT_TRUE(Parts(*Form).Editing()->PageSwitch(piCurves));
}

TEST_F(CurvesWindowTest, ShiftOnlyMattersToHueAndSaturation) {
  struct Case {
    int32_t Tool;
    uint8_t ShiftPress, Press;
  } const cases[] = {{ttGrey, 0, 1}, {ttExact, 0, 1}, {ttColor, 0, 1}, {ttHue, 1, 0}, {ttSaturation, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Tool);
    // The form is shared by all the cases, so a flag left by one would spoil the next: ToolPress
    // from the colour case would still be 1 when hue expects 0.
    Parts(*Form).CurveTools().ClearFlags();
    Parts(*Form).EditorTools().CurvesTATTypeRadioGroup->SetItemIndex(c.Tool);
    Parts(*Form).OnImageTools()->CurvesMouseDown(Pressed, Pressed, false, Qt::ShiftModifier);
    EXPECT_EQ(Parts(*Form).CurveTools().ShiftToolPress, c.ShiftPress);
    EXPECT_EQ(Parts(*Form).CurveTools().ToolPress, c.Press);
  }
}

TEST_F(CurvesWindowTest, PressWithoutAToolPicksOnTheSaturationLuminanceBox) {
  TEnvelopeGraphBox* box = Parts(*Form).ModelCurvesEditor()->CurvesSaturationLuminanceGraphBox;
  // The two stages differ so that a pick taken from the wrong one shows. The expected X is worked
  // out from stage2, whose channels 0x40, 0x80 and 0xC0 are passed to Forward below as fractions.
  const uint32_t stage2 = 0x4080C0, stage3 = 0x102030;
  float l = 0, a = 0, b = 0;
  SelectedColorModel().Forward(l, a, b, 0x40 / 255.0f, 0x80 / 255.0f, 0xC0 / 255.0f);
  for (const int32_t envelope : {0, 1, 2, 3}) {
    SCOPED_TRACE(envelope);
    Parts(*Form).ModelCurvesEditor()->SatLumRadioGroup->SetItemIndex(envelope);
    Parts(*Form).OnImageTools()->ActiveCurveBox = box;
    box->setFocus();
    Parts(*Form).CurveTools().ClearFlags();
    Parts(*Form).OnImageTools()->CurvesMouseDown(stage2, stage3, false, Qt::NoModifier);
    const TEnvelopeDots& curve = *box->GetEnvelope(envelope);
    // The selected index is used to fetch the point on the next check, so the test must stop here
    // if nothing was selected.
    ASSERT_GE(curve.SelectedIndex, 0);
    // By lightness for Luminance and Sat/Luma, by chroma for the other two, of the colour after stage LUT 3.
    EXPECT_EQ(curve.Point(curve.SelectedIndex).X, ModelCurvePickX(envelope, l, a, b));
    EXPECT_EQ(Parts(*Form).CurveTools().CurvePointPicked, 1);
    EXPECT_EQ(Parts(*Form).OnImageTools()->ActiveCurveBox, box);
  }
}

TEST_F(CurvesWindowTest, ShiftCtrlPressAnchorsTheChannelsWithoutChangingThem) {
  TRGBCurvesAdjustments& u = *Form->Doc.Preset->RGBCurves;
  TEnvelopeDots& red = *u.Red->Dots;
  // Bends red away from a straight line, so that keeping its value at the anchor is a real test
  // and not just the identity.
  red.AddPoint(4000, 12000, 100);
  // Red is 204, and 204 * 16384 / 255 gives 13107 in integer arithmetic. The curve is read there
  // before the press and again after it.
  const float before = red.GetValueS(float(0xCC * 16384 / 255));
  const int32_t steps = Form->Doc.ActiveUndoList->Count();
  Parts(*Form).OnImageTools()->CurvesMouseDown(Pressed, Pressed, true, Qt::ShiftModifier | Qt::ControlModifier);
  // Red has its two ends, the point added above and the new anchor; green, checked below, has only
  // its ends and the anchor.
  EXPECT_EQ(red.Count(), 4);
  EXPECT_GE(red.FindNearestPoint(0xCC * 16384 / 255, 0), 0);
  EXPECT_NEAR(red.GetValueS(float(0xCC * 16384 / 255)), before, 1.0f);
  EXPECT_EQ(u.Green->Dots->Count(), 3);
  EXPECT_EQ(Form->Doc.ActiveUndoList->Count(), steps) << "the release records the step";
}

TEST_F(CurvesWindowTest, PickerSwitchParksTheToolAndGivesOnlyAParkedOneBack) {
  TQelRadioGroup* tat = Parts(*Form).EditorTools().CurvesTATTypeRadioGroup;
  TGlyphSwitch* p = Parts(*Form).EditorTools().CurvesColorPickerGlyphSwitch;
  tat->SetItemIndex(2);
  p->SetState(true);
  Parts(*Form).OnImageTools()->CurvesColorPickerGlyphSwitchChange();
  // The bitwise complement keeps the choice inside a negative index: ~2 is -3, which selects
  // nothing, and complementing it again gives 2 back.
  EXPECT_EQ(tat->ItemIndex(), ~2);
  p->SetState(false);
  Parts(*Form).OnImageTools()->CurvesColorPickerGlyphSwitchChange();
  EXPECT_EQ(tat->ItemIndex(), 2);
  // -1 means that no tool is chosen. Its complement is 0, a real index, so parking and restoring
  // must not turn it into a selection.
  tat->SetItemIndex(-1);
  p->SetState(true);
  Parts(*Form).OnImageTools()->CurvesColorPickerGlyphSwitchChange();
  p->SetState(false);
  Parts(*Form).OnImageTools()->CurvesColorPickerGlyphSwitchChange();
  EXPECT_EQ(tat->ItemIndex(), -1) << "no tool was chosen, none comes back";

  // Another page's picker parks the selectors the same way.
  tat->SetItemIndex(3);
  if (Parts(*Form).OnImageTools()) Parts(*Form).OnImageTools()->ParkToolSelectors();
  EXPECT_EQ(tat->ItemIndex(), ~3);
  // Complementing -4 a second time would give 3 and select the tool again, so an index that is
  // already parked has to be left alone.
  if (Parts(*Form).OnImageTools()) Parts(*Form).OnImageTools()->ParkToolSelectors();
  EXPECT_EQ(tat->ItemIndex(), ~3) << "parking twice keeps the remembered tool";
}

TEST_F(CurvesWindowTest, ChoosingATargetToolLeavesTheMasterCurve) {
  Parts(*Form).RGBCurvesEditor()->CurvesMRGBRadioGroup->SetItemIndex(0);
  // A model curves tool is chosen first, so that the later choice of an RGB tool has something to
  // clear. The order matters: the last selector used keeps its tool, and the other falls back to
  // -1.
  Parts(*Form).ModelCurvesEditor()->ModelCurvesTATTypeRadioGroup->SetItemIndex(1);
  Parts(*Form).EditorTools().CurvesTATTypeRadioGroup->SetItemIndex(ttHue);
  EXPECT_EQ(Parts(*Form).RGBCurvesEditor()->CurvesMRGBRadioGroup->ItemIndex(), 1);
  EXPECT_EQ(Parts(*Form).ModelCurvesEditor()->ModelCurvesTATTypeRadioGroup->ItemIndex(), -1);
}

}  // namespace

namespace {

TEST_F(CurvesWindowTest, WheelModesShowTheWheelsWithTheirPictureAndNameTheirSteps) {
  TRGBCurvesPage& r = *Parts(*Form).RGBCurvesEditor();
  Form->Doc.Preset->RGBCurves->CurveMode->SetValue(8);
  r.CurvesMasterModeGlyphSwitchChange();
  r.CurvesMRGBRadioGroup->SetItemIndex(1);
  if (Parts(*Form).OnImageTools()) Parts(*Form).OnImageTools()->CurvesTabSheetResize();
  ASSERT_TRUE(r.ColorWheelOffset->isVisibleTo(&r));
  EXPECT_FALSE(r.CurvesMRGBGraphBox->isVisibleTo(&r));
  EXPECT_EQ(r.ColorWheelGain->Background().Width(), r.ColorWheelOffset->width());
  // The picture is 15 pixels shorter than the wheel control but just as wide. Comparing Gain's
  // picture with Offset's size also requires the two controls to match.
  EXPECT_EQ(r.ColorWheelGain->Background().Height(), r.ColorWheelOffset->height() - 15);
  // The RGB half hidden: no wheels either.
  r.UpdateWheelsVisibility(false);
  EXPECT_FALSE(r.ColorWheelOffset->isVisibleTo(&r));
  const int32_t steps = Form->Doc.ActiveUndoList->Count();
  // One handler serves several wheels and names the step from the wheel passed in, not from its
  // own name: Gain gives the Highlights step in mode 8, Gamma the Gamma step in mode 7.
  r.ColorWheelOffsetChangeEnd(r.ColorWheelGain);
  Form->Doc.Preset->RGBCurves->CurveMode->SetValue(7);
  r.ColorWheelOffsetChangeEnd(r.ColorWheelGamma);
  EXPECT_EQ(StepsFrom(steps), (std::vector<std::string>{"Change Highlights ring", "Change Gamma ring"}));
}

TEST_F(CurvesWindowTest, TheCurvesPageResetAlsoResetsTheModelCurves) {
  TModelCurvesAdjustments& m = *Form->Doc.Preset->ModelCurves;
  // The extra point and the two raised switches give the reset something to undo. Afterwards only
  // the two end points may remain.
  m.SatLuma->Dots->AddPoint(8000, 3000, 100);
  m.SatLumaCurveEnabled->SetBoolean(true);
  m.LuminanceCurveEnabled->SetBoolean(true);
  Parts(*Form).RGBCurvesEditor()->CurvesRGBResetGlyphSwitchClick(true);
  EXPECT_EQ(m.SatLuma->Dots->Count(), 2);
  EXPECT_EQ(m.SatLuma->Dots->Point(0).Y, 16387);
  EXPECT_FALSE(m.LuminanceCurveEnabled->GetBoolean());
  EXPECT_FALSE(m.SatLumaCurveEnabled->GetBoolean());
}

}  // namespace

namespace {

TEST_F(CurvesWindowTest, AltPressOnTheModelBoxPreviewsAtThePointsLightness) {
  TEnvelopeDots& luminance = *Form->Doc.Preset->ModelCurves->Luminance->Dots;
  // The preview position is the selected point's X as a percentage of the curve's width: 4096 of
  // 16384 is 25. The point must therefore be selected before the mouse goes down.
  luminance.AddAndSelectPoint(4096, 12000);
  Parts(*Form).ModelCurvesEditor()->SatLumRadioGroup->SetItemIndex(0);
  Parts(*Form).ModelCurvesEditor()->GraphBoxMouseDown(true, false);
  EXPECT_EQ(Form->Doc.PreviewStep, psModelCurves);
  EXPECT_EQ(Form->Doc.PreviewPosition, 25);
  Parts(*Form).ModelCurvesEditor()->GraphBoxMouseUp();
  EXPECT_EQ(Form->Doc.PreviewStep, 0);
}

}  // namespace

namespace {

TEST_F(CurvesWindowTest, MakeLuminanceCurveWithNeutralStagesIsTheIdentity) {
  QImage picture(64, 16, QImage::Format_RGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) {
      const int v = x * 255 / 63;
      // Red climbs from 0 to 255 across the width, green is scaled from 1/16 to the full value
      // down the rows, and blue is half of red. This spreads the pixels over many lightness
      // levels.
      picture.setPixel(x, y, qRgb(v, v * (y + 1) / 16, v / 2));
    }
  const std::string file = (dir / "gradient.png").string();
  ASSERT_TRUE(picture.save(QString::fromStdString(file)));
  ASSERT_TRUE(Parts(*Form).FileOpening()->LoadPicture(file, true, true, false));
  ASSERT_GT(Form->Doc.ProcessingImage().GetWidth(), 0);
  TEnvelopeDots& luminance = *Form->Doc.Preset->ModelCurves->Luminance->Dots;
  // Puts the curve far from the identity, 26000 where about 16384 is expected, so the result below
  // can only come from a rebuilt curve.
  luminance.AddPoint(8192, 26000, 100);
  const int32_t steps = Form->Doc.ActiveUndoList->Count();
  if (Parts(*Form).ModelCurvesEditor()) Parts(*Form).ModelCurvesEditor()->MakeLightnessCurveGlyphSwitchClick();
  // Samples both ends and every 512 between. The tolerance of 32768 / 255, about 128.5, is one
  // 8-bit level.
  for (int32_t x = 0; x <= 16384; x += 512)
    EXPECT_NEAR(luminance.GetValueS(float(x)), x * 32767.0 / 16384.0, 32768.0 / 255.0) << "x " << x;
  EXPECT_EQ(StepsFrom(steps), std::vector<std::string>{"Make Luminance curve"});
  EXPECT_TRUE(Parts(*Form).Editing()->PageSwitch(piCurves));

  // The stages before the curves change lightness: the curve undoes it.
  Form->Doc.Preset->Basic->Blacks->SetValue(0.9f);
  if (Parts(*Form).ModelCurvesEditor()) Parts(*Form).ModelCurvesEditor()->MakeLightnessCurveGlyphSwitchClick();
  double largest = 0;
  // The ends are left out and only the largest deviation counts. The 500 asked for is almost four
  // times the tolerance used for the identity above, so rounding alone cannot reach it.
  for (int32_t x = 1024; x <= 15360; x += 1024)
    largest = std::max(largest, std::abs(luminance.GetValueS(float(x)) - x * 32767.0 / 16384.0));
  EXPECT_GT(largest, 500.0) << "made from the image, not just reset";
}

TEST_F(CurvesWindowTest, MaskedDegradeCountsOnlyPixelsInsideTheMask) {
  // A grey ramp whose red was halved, as the work image.
  TImageVBPP::Dispose(&Form->Doc.SourceImage);
  Form->Doc.SourceImage.Realloc(256, 8, false);
  TImage32& image = Form->Doc.SourceImage.Image32;
  for (int32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 256; ++x)
      image.Data[y * 256 + static_cast<int32_t>(x)] = 0xFF000000u | ((x / 2) << 16) | (x << 8) | x;
  // The pixels were written straight into the buffer, so the view feed has to be told before the
  // page works from them.
  Parts(*Form).ViewFeed()->SourceImageChanged();
  TRGBCurvesPage& page = *Parts(*Form).RGBCurvesEditor();
  const TRGBCurvesAdjustments& u = *Form->Doc.Preset->RGBCurves;
  // Sets the switch, runs the command and returns red and green at a quarter of the curve's width.
  // A gap between the two values is the correction for the halved red.
  const auto degrade = [&](bool masked) {
    page.DegradeMaskedSwitch->SetState(masked);
    page.CurvesRGBInvertGlyphSwitchClick();
    return std::array<int32_t, 2>{u.Red->Dots->GetValue(4096), u.Green->Dots->GetValue(4096)};
  };
  const std::array<int32_t, 2> plain = degrade(false);
  ASSERT_GT(plain[0], plain[1] + 2000) << "the cast is found without a mask";
  // An empty 3D HSL mask: no pixel lies inside, so no cast is found.
  TMaskAdjustments& mask = *Form->Doc.Preset->Mask;
  // The mask has to be enabled as well as empty; the switch on the page then decides whether it is
  // taken into account.
  mask.Enabled->SetBoolean(true);
  mask.MaskType->SetValue(22);
  mask.Mask3D.Clear();
  const std::array<int32_t, 2> outside = degrade(true);
  EXPECT_EQ(outside[0], outside[1]);
  // The switch off again: the whole view counts as before.
  EXPECT_EQ(degrade(false), plain);
}

}  // namespace
