// The main window's swatches, palette and palette LUT, with an analyzer
// window of its own.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/pages/MasterPage.h"
#include "controls/Knob.h"
#include "controls/QelColorPlate.h"
#include "controls/QelComboBox.h"
#include "platform/PlatformKeys.h"
#include "base/ImageHolder.h"
#include "controls/AnalyzerForm.h"
#include "controls/AnalyzerSwatches.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/LUTCalculator.h"
#include "pipeline/LutRenderer.h"

using namespace vantorel::test;

namespace {

// Channels are 8-bit values from 0 to 255. Pixels is how many pixels of the colour an image gets;
// the colour comparison ignores it.
struct TFlat {
  int R, G, B;
  int64_t Pixels;
};

// Lays the colours one after another, row by row, in a 16-bit image 512 pixels wide. The height is
// rounded up: 5000 pixels need (5000 + 511) / 512 = 10 rows, or 5120 pixels. An empty list gives a
// height of 0 and writes no pixel.
void LoadFlatImage(TVantorelMainForm& form, const std::vector<TFlat>& colours) {
  int64_t total = 0;
  for (const TFlat& c : colours) total += c.Pixels;
  const int32_t width = 512;
  const int32_t height = int32_t((total + width - 1) / width);
  form.Doc.SourceImage.Realloc(width, height, true);
  TRGBAPixel64* p = form.Doc.SourceImage.Image64.Data;
  int64_t at = 0;
  for (const TFlat& c : colours)
    for (int64_t i = 0; i < c.Pixels; ++i) p[at++] = {uint16_t(c.R * 257), uint16_t(c.G * 257), uint16_t(c.B * 257), 65535};
  // The rest of the last row repeats the last colour, since leftover memory could add a colour the
  // test did not ask for. A non-empty image has at least one pixel written by now, so p[at - 1]
  // exists.
  for (; at < int64_t(width) * height; ++at) p[at] = p[at - 1];
}

// Each test gets a freshly started window, and the helpers work on its own controls, so no swatch
// or pair is carried over from the test before.
class PaletteTest : public MainFormTest {
protected:
  void SetUp() override {
    MainFormTest::SetUp();
    form = StartedForm();
    analyzer = Parts(*form).AnalyzerForm();
  }
  // The window goes before the base class clean-up, in the reverse order of SetUp. The document is
  // marked unchanged before close() is called.
  void TearDown() override {
    form->Doc.DocumentUnchanged = true;
    form->close();
    form.reset();
    MainFormTest::TearDown();
  }
  // A pair of the "Discrete Colors" page as the user sets it: the two
  // colours (0x00BBGGRR), the target shown, the lightness range.
  void SetPair(size_t i, uint32_t source, uint32_t target, int32_t lumRange) {
    TMasterControls& m = Parts(*form).MasterControls();
    m.SourceShapes[i]->SetColor(source);
    m.TargetShapes[i]->SetColor(target);
    m.TargetShapes[i]->setVisible(true);
    // The knobs lie in one list, three to a pair, with the lightness range last: pair 2 has knobs
    // 6 to 8, and its range is knob 8.
    m.DiscreteColorKnobs[i * 3 + 2]->SetValue(lumRange);
  }
  // Swatch colours as 0x00BBGGRR.
  std::vector<uint32_t> SwatchColours() const {
    std::vector<uint32_t> c;
    for (const TAnalyzerSwatch* s : Parts(*form).AnalyzerSwatchList()->Swatches()) c.push_back(s->Color1());
    return c;
  }
  // Red is the lowest byte, so 0x804020 is read as R 0x20, G 0x40, B 0x80. The tolerance holds for
  // each channel separately and includes its limit.
  static bool Near(uint32_t color, const TFlat& c, int tolerance) {
    return std::abs(int(color & 255) - c.R) <= tolerance && std::abs(int((color >> 8) & 255) - c.G) <= tolerance &&
           std::abs(int((color >> 16) & 255) - c.B) <= tolerance;
  }

  std::unique_ptr<TVantorelMainForm> form;
  // Borrowed from the window and not owned here, so it must not be used after form is reset.
  TVantorelAnalyzerForm* analyzer = nullptr;
};

}  // namespace

// Without an image the command stops at a single message and leaves the swatch list empty.
TEST_F(PaletteTest, PaletteNeedsAnImage) {
  Parts(*form).AnalyzerHost().MenuEditCreateColorPaletteFromImageClick();
  EXPECT_EQ(Shown("To use this function, please load the image first.").size(), 1u);
  EXPECT_EQ(Parts(*form).AnalyzerSwatchList()->SwatchCount(), 0);
}

TEST_F(PaletteTest, PaletteOfFlatColoursBecomesSwatches) {
  std::vector<TFlat> colours;
  const int levels[3] = {20, 128, 235};
  for (int r : levels)
    for (int g : levels)
      for (int b : levels)
        if (colours.size() < 21) colours.push_back({r, g, b, 65536});
  LoadFlatImage(*form, colours);
  Parts(*form).AnalyzerHost().MenuEditCreateColorPaletteFromImageClick();
  std::vector<uint32_t> found = SwatchColours();
  ASSERT_EQ(found.size(), 21u);
  for (const TFlat& c : colours)
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](uint32_t s) { return Near(s, c, 3); }))
        << c.R << "," << c.G << "," << c.B;
  // A second run replaces them.
  Parts(*form).AnalyzerHost().MenuEditCreateColorPaletteFromImageClick();
  EXPECT_EQ(Parts(*form).AnalyzerSwatchList()->SwatchCount(), 21);

  // Very unequal shares must not hide a colour: the 77 grey pixels get their swatch beside
  // thousands of others. The 5729 pixels are padded to 12 rows, or 6144 pixels, and the extra 415
  // go to the last colour, so there are still five colours.
  LoadFlatImage(*form, {{250, 20, 20, 300}, {20, 250, 20, 256}, {20, 20, 250, 1000}, {128, 128, 128, 77},
                        {240, 200, 40, 4096}});
  Parts(*form).AnalyzerHost().MenuEditCreateColorPaletteFromImageClick();
  EXPECT_EQ(Parts(*form).AnalyzerSwatchList()->SwatchCount(), 5);

  // With a single colour in the image the palette must shrink to one swatch, not be filled up with
  // near copies.
  LoadFlatImage(*form, {{255, 255, 255, 5000}});
  Parts(*form).AnalyzerHost().MenuEditCreateColorPaletteFromImageClick();
  found = SwatchColours();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(Near(found[0], {255, 255, 255, 0}, 3));
}

TEST_F(PaletteTest, SwatchesStandARowApartAndListsSplitByStatus) {
  Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0x0000FF, false);
  Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0x00FF00, false);
  Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0x804020, false);
  const std::vector<TAnalyzerSwatch*> s = Parts(*form).AnalyzerSwatchList()->Swatches();
  ASSERT_EQ(s.size(), 3u);
  // The distance between tops is the row height, so the swatches stack in the order they were
  // added.
  EXPECT_EQ(s[1]->y() - s[0]->y(), 34);
  EXPECT_EQ(s[2]->y() - s[1]->y(), 34);
  EXPECT_TRUE(Parts(*form).AnalyzerHost().ViewPanel(TAnalyzerPanel::ColorSwatches));
  EXPECT_TRUE(Parts(*form).AnalyzerHost().ViewAnalyzerWindow());
  // The second colour is the first through the current LUT (the identity).
  EXPECT_EQ(s[2]->Color2(), 0x804020u);

  TImage128Holder l1, l2;
  // Swatches added with false go to the first gradient and those added with true, the references,
  // to the second. Bytes become floats by division by 255, with red taken from the lowest byte and
  // alpha set to 1.
  BuildGradientFromSwatches(Parts(*form).AnalyzerSwatchList(), *l1, *l2);
  EXPECT_EQ(l1->Size, 3);
  EXPECT_EQ(l2->Size, 0);
  EXPECT_FLOAT_EQ(l1->Data[2].R, 0x20 / 255.0f);
  EXPECT_FLOAT_EQ(l1->Data[2].G, 0x40 / 255.0f);
  EXPECT_FLOAT_EQ(l1->Data[2].B, 0x80 / 255.0f);
  EXPECT_FLOAT_EQ(l1->Data[2].A, 1.0f);

  Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0x123456, true);
  BuildGradientFromSwatches(Parts(*form).AnalyzerSwatchList(), *l1, *l2);
  // Still 3 and not 6: each call builds both gradients afresh, so the holders can be used again.
  EXPECT_EQ(l1->Size, 3);
  ASSERT_EQ(l2->Size, 1);
  EXPECT_FLOAT_EQ(l2->Data[0].R, 0x56 / 255.0f);

  Parts(*form).AnalyzerHost().Clearcolorwatches1Click();
  EXPECT_EQ(Parts(*form).AnalyzerSwatchList()->SwatchCount(), 0);
}

TEST_F(PaletteTest, ASwatchAddedUnderTheLockRefreshesNothing) {
  // The window is shown by the first swatch; no render pass refreshes it
  // meanwhile.
  Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0xFF0000, false);
  // Events left over from showing the window are handled now, before the first set of transforms
  // is noted below, or they could pass for a refresh.
  QCoreApplication::processEvents();
  form->Doc.LutRenderer->Pause();
  // Each refresh of the analyzer window takes the transforms it shows anew.
  auto refreshed = [&, last = Parts(*form).AnalyzerHost().TransformsInUse()]() mutable {
    const bool changed = Parts(*form).AnalyzerHost().TransformsInUse() != last;
    last = Parts(*form).AnalyzerHost().TransformsInUse();
    return changed;
  };
  // The lock is a count, so each increase needs its decrease, and nested locks add up.
  ++form->Doc.UpdateLockCount;
  Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0x0000FF, false);
  --form->Doc.UpdateLockCount;
  // Asked after the count is back down, so it also shows that releasing the lock does not catch up
  // on the skipped refresh.
  EXPECT_FALSE(refreshed());
  Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0x00FF00, false);
  EXPECT_TRUE(refreshed());
  form->Doc.LutRenderer->Unpause();
  // The lock holds back the refresh, not the swatch: the one added under it is in the list like
  // the other two.
  EXPECT_EQ(Parts(*form).AnalyzerSwatchList()->SwatchCount(), 3);
}

TEST_F(PaletteTest, PaletteLutPreviewIsAMaskOfOneColour) {
  SetPair(2, 0x0000FF, 0x00FF00, 50);  // red to green
  SetPair(0, 0xFF0000, 0xFF0000, 50);
  // An index from 0 up asks for the mask of that pair alone, while -1 asks for the full palette
  // LUT. Pair 0 has blue as its source, so the zero at the blue corner below shows that the other
  // pair is left out of the mask.
  Parts(*form).AnalyzerHost().CalcLutKuler(PaletteLutSettingsFrom(Parts(*form).MasterControls()), 2);
  const auto lut = form->Doc.CurrentLut();
  ASSERT_TRUE(lut);
  EXPECT_EQ(lut->NumLevels, form->Doc.LutSize);
  const int32_t n = lut->NumLevels;
  // Red runs fastest in a plane, then green, then blue. With n levels, pure red is entry n - 1,
  // pure green n * (n - 1) and pure blue n * n * (n - 1).
  auto at = [&](const float* plane, int r, int g, int b) { return plane[r + n * (g + n * b)]; };
  EXPECT_FLOAT_EQ(at(lut->R.get(), n - 1, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(at(lut->B.get(), 0, 0, n - 1), 0.0f);
  EXPECT_FLOAT_EQ(at(lut->G.get(), 0, n - 1, 0), 0.0f);
  // The full LUT moves red towards green.
  Parts(*form).MasterControls().SmoothingComboBox->SetSelectorPosition(0);
  // The calculation the selector asked for ends first, or it would publish
  // its LUT over the palette's.
  SettleThreads(*form);
  Parts(*form).AnalyzerHost().CalcLutKuler(PaletteLutSettingsFrom(Parts(*form).MasterControls()), -1);
  const auto full = form->Doc.CurrentLut();
  // Entry n - 1 is pure red, whose green would be 0 in an identity LUT; anything above 0.35 has to
  // come from the pair.
  EXPECT_GT(full->G[size_t(n - 1)], 0.35f);
}

// The "Discrete Colors" page as the user works it: a right click on a
// source shape brings its pair in, the colour dialog sets both colours,
// and turning a knob of the pair with Alt held previews that colour's mask.
TEST_F(PaletteTest, TheDiscreteColorsControlsDriveThePaletteLut) {
  TMasterControls& m = Parts(*form).MasterControls();
  ASSERT_NE(m.SourceShapes[1], nullptr);
  // The dialog routine captures this by reference, so setting it before a click decides which
  // colour that click receives.
  uint32_t answer = 0;
  const TColorDialogRoutine previous = SetColorDialogRoutine([&](QWidget*, uint32_t& c) {
    c = answer;
    return true;
  });
  QTest::mouseClick(m.SourceShapes[1], Qt::RightButton);
  answer = 0x0000FF;  // red
  QTest::mouseClick(m.SourceShapes[1], Qt::LeftButton);
  answer = 0x00FF00;  // green
  QTest::mouseClick(m.TargetShapes[1], Qt::LeftButton);
  SetColorDialogRoutine(previous);
  // The third knob of pair 1, that is knob 5.
  m.DiscreteColorKnobs[1 * 3 + 2]->SetValue(50);

  const TPaletteLutSettings s = PaletteLutSettingsFrom(m);
  EXPECT_TRUE(s.Colours[1].Visible);
  // Pair 0 was never brought in, so it stays out of the settings. The variation limit of 50,
  // smoothing item 2 and Total off are the values the page starts with, as nothing here has set
  // them yet.
  EXPECT_FALSE(s.Colours[0].Visible);
  EXPECT_EQ(s.Colours[1].Source, 0x0000FFu);
  EXPECT_EQ(s.Colours[1].Target, 0x00FF00u);
  EXPECT_EQ(s.Colours[1].LumRange, 50);
  EXPECT_EQ(s.VariationLimit, 50);
  EXPECT_EQ(s.SmoothItem, 2);
  EXPECT_FALSE(s.Total);
  m.ModeTotalRadioButton->SetState(true);
  m.VariationLimitKnob->SetValue(80);
  EXPECT_TRUE(PaletteLutSettingsFrom(m).Total);
  EXPECT_EQ(PaletteLutSettingsFrom(m).VariationLimit, 80);
  m.ModeTotalRadioButton->SetState(false);
  // The calculations the Total switch asked for end before the preview, or
  // one of them would publish its LUT over it.
  SettleThreads(*form);

  // The hook answers for the keyboard: only Alt is reported as held, without any real key press.
  // It has to be in place before the knob moves and is cleared straight after, so that later code
  // does not see Alt as still down.
  SetKeyStateHook([](int vk) { return vk == VK_MENU; });
  // SetValue is the only trigger here: no LUT is asked for directly, so the preview below comes
  // from the knob's own change handling.
  m.DiscreteColorKnobs[1 * 3]->SetValue(10);
  SetKeyStateHook({});
  const auto lut = form->Doc.CurrentLut();
  ASSERT_TRUE(lut);
  const int32_t n = lut->NumLevels;
  auto at = [&](const float* plane, int r, int g, int b) { return plane[r + n * (g + n * b)]; };
  // Red lies inside the pair's reach, blue far outside it.
  EXPECT_GT(at(lut->R.get(), n - 1, 0, 0), 0.9f);
  EXPECT_FLOAT_EQ(at(lut->B.get(), 0, 0, n - 1), 0.0f);
}

// Previews published while the renderer applies the current LUT (run under
// ThreadSanitizer too).
TEST_F(PaletteTest, PreviewsWhileTheRendererRuns) {
  // The renderer is blocked while its input and result buffers are reallocated, as it could
  // otherwise work on memory that is being replaced. Only if this call did the blocking is the
  // renderer created again.
  const bool blocked = form->Doc.RendererBlock();
  form->Doc.ProcessingImage().Realloc(64, 48, false);
  TImage32::Fill(form->Doc.ProcessingImage().Image32, 0x336699);
  TImage32::Realloc(form->Doc.ResultImage(), 64, 48);
  if (blocked) form->Doc.RendererCreate();
  SetPair(0, 0x0000FF, 0x00FF00, 50);
  Parts(*form).MasterControls().SmoothingComboBox->SetSelectorPosition(0);
  // Even rounds publish the full LUT and odd ones the mask of pair 0, so neighbouring rounds
  // differ. Each is followed at once by a new image pass, to make publishing and rendering
  // overlap.
  for (int i = 0; i < 20; ++i) {
    Parts(*form).AnalyzerHost().CalcLutKuler(PaletteLutSettingsFrom(Parts(*form).MasterControls()),
                                             i % 2 == 0 ? -1 : 0);
    form->Doc.ProcessImageStart();
  }
  form->Doc.LutRenderer->Pause();
  form->Doc.LutRenderer->Unpause();
  ASSERT_TRUE(form->Doc.CurrentLut());
  EXPECT_EQ(form->Doc.CurrentLut()->NumLevels, form->Doc.LutSize);
}

// Both swatches have the same colour and differ only in the reference flag, so the flag alone must
// decide whether the second plate and numbers appear.
TEST_F(PaletteTest, ReferenceSwatchesShowNoSecondColour) {
  Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0x2040C0, false);
  Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(0x2040C0, true);
  const std::vector<TAnalyzerSwatch*> s = Parts(*form).AnalyzerSwatchList()->Swatches();
  ASSERT_EQ(s.size(), 2u);
  Parts(*form).AnalyzerHost().SetSwatchDisplay(*s[0]);
  Parts(*form).AnalyzerHost().SetSwatchDisplay(*s[1]);
  EXPECT_TRUE(s[0]->ShowSecondColorPlate());
  EXPECT_TRUE(s[0]->ShowSecondNumbers());
  EXPECT_FALSE(s[1]->ShowSecondColorPlate());
  EXPECT_FALSE(s[1]->ShowSecondNumbers());
}

TEST_F(PaletteTest, GradientViewFollowsTheSwatches) {
  const TGradientAnalyzerView& view = Parts(*form).AnalyzerHost().GradientAnalyzerView();
  Parts(*form).AnalyzerHost().UpdateGradientAnalyzer();
  // With no swatches there is no hue range to map, and -1 marks that no position exists.
  EXPECT_EQ(view.HueToX(200, 0.1f), -1);
  Parts(*form).AnalyzerHost().SetViewPanel(TAnalyzerPanel::GradientAnalyzer, true);
  // The picture gets a size of its own here, so that the drawing has pixels to fill and the count
  // at the end has something to read.
  TImage32::Realloc(Parts(*form).AnalyzerHost().Picture(TAnalyzerPicture::GradientAnalyzer), 256, 120);
  // An orange gradient and a redder reference.
  for (const uint32_t c : {0x103060u, 0x2060B0u, 0x4090F0u}) Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(c, false);
  for (const uint32_t c : {0x102070u, 0x2040C0u, 0x3060F8u}) Parts(*form).AnalyzerHost().ShowAnalyzerSwatch(c, true);
  Parts(*form).AnalyzerHost().UpdateGradientAnalyzer();
  const TDoubleGradientAnalyzer& g = Parts(*form).AnalyzerHost().GradientAnalyzer;
  EXPECT_GT(g.Source.LevelHigh, g.Source.LevelLow);
  EXPECT_GT(g.Reference.LevelHigh, g.Reference.LevelLow);
  // The shared hue range must enclose the source's own range, or some source hues would fall
  // outside the view.
  EXPECT_LE(g.HueMin, g.Source.HueMin);
  EXPECT_GE(g.HueMax, g.Source.HueMax);
  // A source colour maps into the view's left half.
  float h, s2, l;
  // These are the bytes of the first source swatch, 0x103060, given red first and scaled to 0..1.
  view.Forward(0x60 / 255.0f, 0x30 / 255.0f, 0x10 / 255.0f, h, s2, l);
  const int32_t x = view.HueToX(200, h);
  // In a view 200 wide the left half is 0 to 99, so a position of 100 or more would lie on the
  // other side.
  EXPECT_GE(x, 0);
  EXPECT_LT(x, 100);
  // Something was drawn.
  const TImage32& picture = Parts(*form).AnalyzerHost().Picture(TAnalyzerPicture::GradientAnalyzer);
  int drawn = 0;
  // The mask drops alpha, so an opaque black background does not count. More than 256 coloured
  // pixels is more than a single row of the picture can hold.
  for (int64_t i = 0; i < picture.Size; ++i) drawn += (picture.Data[i] & 0xFFFFFF) != 0;
  EXPECT_GT(drawn, 256);
}
