#include "controls/StyleGui.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <set>
#include <utility>

#include "ControlsTestSupport.h"
#include "controls/GlyphScrollBar.h"
#include "controls/GlyphScrollBarWithCaption.h"
#include "controls/GlyphSwitch.h"
#include "controls/LabelBox.h"
#include "platform/PlatformMessages.h"

using namespace vantorel::test;

namespace {

class SkinTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    Skin = new TStyleGui(&Form);
    Skin->SetStyleType(stBlack);
  }

  TGlyphSwitch* AddSwitch(TSwitchKind kind, const std::string& caption, int width = 40, int height = 20) {
    auto* glyphSwitch = new TGlyphSwitch(&Form);
    glyphSwitch->SetKind(kind);
    glyphSwitch->SetCaption(caption);
    glyphSwitch->resize(width, height);
    return glyphSwitch;
  }

  QWidget Form;
  TStyleGui* Skin = nullptr;
};

// The six state glyphs of a switch, in state order (off, on, down off,
// down on, hover off, hover on).
std::vector<QImage> StateGlyphs(const TGlyphSwitch& s) {
  return {Whole(s.OffGlyph()),    Whole(s.OnGlyph()),       Whole(s.DownOffGlyph()),
          Whole(s.DownOnGlyph()), Whole(s.GlyphHoverOff()), Whole(s.GlyphHoverOn())};
}

std::string HexDigits(int count, char digit = '5') { return std::string(static_cast<size_t>(count), digit); }

struct PaletteCase {
  TStyleType Style;
  uint32_t Values[14];  // background, then the palette in declaration order
};

const PaletteCase kPaletteCases[] = {
    {stBlack,
     {0x0B0B0B, 0x505050, 0x404040, 0x202020, 0xFF000000, 0xFF606060, 0xFF484848, 0xFF202020, 0x404040, 0xFF484848,
      0xFFFFFF, 0xA8A8A8, 0xA8A8A8, 0x282828}},
    {stWhite,
     {0xF8F8F8, 0xFFFFFF, 0xF8F8F8, 0xE0E0E0, 0x00000000, 0xFFFFFFFF, 0xFFA0A0A0, 0xFFFFFFFF, 0xA0A0A0, 0xFF484848,
      0x000000, 0x888888, 0x303030, 0xD0D0D0}},
    {stGray,
     {0x808080, 0xB0B0B0, 0xA0A0A0, 0x808080, 0xFF808080, 0x3FFFFFFF, 0xFFD0D0D0, 0xFFA0A0A0, 0xC0C0C0, 0xFF484848,
      0xFFFFFF, 0xC8C8C8, 0xFFFFFF, 0xA0A0A0}},
    // The blue style's tick colour is a choice of ours: a grey-blue lighter than its background.
    {stBlue,
     {0x381818, 0x602828, 0x502020, 0x401010, 0xFF000000, 0xFF803030, 0xFF484848, 0xFF202020, 0x704040, 0xFF484848,
      0xFFFFFF, 0xA8A8A8, 0xF0F0F0, 0x602020}},
};

class PaletteTest : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteTest, EachStyleSetsTheWholePaletteWhateverCameBefore) {
  EnsureWidgetApplication();
  for (TStyleType before : {stBlack, stWhite, stGray, stBlue}) {
    TStyleGui skin;
    skin.SetStyleType(before);
    skin.SetStyleType(GetParam().Style);
    const uint32_t got[14] = {skin.BackgroundColor, skin.FaceHoverColor,    skin.FaceColor,      skin.FaceShadeColor,
                              skin.GlowColor,       skin.GlowActiveColor,   skin.BevelColor1,    skin.BevelColor2,
                              skin.TickColor,       skin.ThumbOutlineColor, skin.CaptionOnColor, skin.CaptionOffColor,
                              skin.FontColor,       skin.PanelColor};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(got[i], GetParam().Values[i]) << "entry " << i << " after style " << before;
    EXPECT_EQ(skin.StyleType(), GetParam().Style);
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, PaletteTest, ::testing::ValuesIn(kPaletteCases));

TEST_F(SkinTest, ChoosingAStyleReskinsTheOwnerFormUnlessItIsLoading) {
  TGlyphSwitch* glyphSwitch = AddSwitch(skTumbler, "On");
  {
    TFormLoadingScope loading(&Form);
    Skin->SetStyleType(stWhite);
  }
  EXPECT_TRUE(glyphSwitch->OnGlyph().Image().isNull());
  Skin->SetStyleType(stGray);
  EXPECT_FALSE(glyphSwitch->OnGlyph().Image().isNull());
  EXPECT_EQ(glyphSwitch->GetColor(), 0x808080u);
  EXPECT_EQ(WidgetColor(&Form), 0x808080u);
}

// A 100 x 20 rail: T = 16, so tick i lies at x = 8 + i * 84 div 10; ticks
// 0, 5 and 10 reach up to row 0, the others start at row 1; rows 0..2 are
// background everywhere else.
TEST_F(SkinTest, HorizontalRailHasElevenTicksInTheTickColour) {
  for (TStyleType style : {stBlack, stBlue}) {
    Skin->SetStyleType(style);
    TGlyphScrollBar bar(&Form);
    bar.resize(100, 20);
    Skin->DrawGlyphScrollBar(&bar);
    EXPECT_FALSE(bar.HasButtons);
    ASSERT_EQ(bar.Pic_Rail().Width(), 100);
    ASSERT_EQ(bar.Pic_Rail().Height(), 20);
    EXPECT_EQ(bar.Pic_Thumb().Width(), 16);
    EXPECT_EQ(bar.Pic_Thumb().Height(), 20);
    const int ticks[11] = {8, 16, 24, 33, 41, 50, 58, 66, 75, 83, 92};
    for (int x = 0; x < 100; ++x) {
      const int* found = std::find(std::begin(ticks), std::end(ticks), x);
      const int index = found == std::end(ticks) ? -1 : static_cast<int>(found - ticks);
      for (int y = 0; y <= 2; ++y) {
        const bool tick = index >= 0 && (y > 0 || index % 5 == 0);
        EXPECT_EQ(PixelOf(bar.Pic_Rail(), x, y), tick ? Skin->TickColor : Skin->BackgroundColor)
            << "x=" << x << " y=" << y;
      }
    }
    EXPECT_EQ(bar.Pic_Rail().Image().pixel(50, 10) >> 24, 0xFFu) << "the rail is opaque";
  }
}

TEST_F(SkinTest, ThumbIsARingedDiscOnBlack) {
  TGlyphScrollBar bar(&Form);
  bar.resize(100, 20);
  Skin->DrawGlyphScrollBar(&bar);
  const TBitmap& thumb = bar.Pic_Thumb();
  // Radius 16 * 5 div 12 = 6 around (8, 10); the ring lies just outside.
  EXPECT_EQ(PixelOf(thumb, 0, 19), 0u);
  EXPECT_GT(PixelOf(thumb, 8, 10) & 0xFF, 0xC0u);
  EXPECT_EQ(PixelOf(thumb, 8, 4), Skin->ThumbOutlineColor & 0xFFFFFF);
  EXPECT_EQ(PixelOf(thumb, 2, 10), Skin->ThumbOutlineColor & 0xFFFFFF);
}

struct HexCase {
  std::string Text;
  int Width, Height;  // 0 x 0: no bitmap
};

class HexGlyphTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexGlyphTest, SizeIsOneRowLessThanTheTextHolds) {
  EnsureWidgetApplication();
  const auto bitmap = HexGlyphToBitmap(GetParam().Text);
  if (GetParam().Width == 0) {
    EXPECT_EQ(bitmap, nullptr);
    return;
  }
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width(), GetParam().Width);
  EXPECT_EQ(bitmap->Height(), GetParam().Height);
  EXPECT_EQ(bitmap->PixelFormat(), pf32bit);
}

INSTANTIATE_TEST_SUITE_P(Texts, HexGlyphTest,
                         ::testing::Values(HexCase{"#" + HexDigits(128), 16, 15},
                                           HexCase{"# " + HexDigits(64) + " " + HexDigits(64), 16, 15},
                                           HexCase{"##" + HexDigits(512), 32, 31},
                                           HexCase{"###" + HexDigits(24 * 48), 48, 47},
                                           HexCase{"#" + HexDigits(15), 16, 1},
                                           // Too short for one row: 4 to 15 characters of a 16-pixel glyph.
                                           HexCase{"#" + HexDigits(14), 0, 0}, HexCase{"#012", 0, 0},
                                           HexCase{"#" + HexDigits(7), 0, 0}, HexCase{"#AB", 0, 0}, HexCase{"", 0, 0},
                                           HexCase{"5" + HexDigits(128), 0, 0}));

TEST(HexGlyph, CoveredPixelsDarkenByCoverageOverTransparentWhite) {
  EnsureWidgetApplication();
  // Row 0: coverages 3, 2, 1, 0, then empty; row 1 empty.
  const auto bitmap = HexGlyphToBitmap("#E4000000" + HexDigits(8, '0') + HexDigits(8, '0'));
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->Height(), 2);
  const QImage& image = bitmap->Image();
  EXPECT_EQ(qRed(image.pixel(0, 0)), 0);
  EXPECT_EQ(qRed(image.pixel(1, 0)), 0x55);
  EXPECT_EQ(qRed(image.pixel(2, 0)), 0xAA);
  EXPECT_EQ(qRed(image.pixel(3, 0)), 0xFF);
  EXPECT_EQ(qRed(image.pixel(5, 1)), 0xFF);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(qAlpha(image.pixel(x, 0)), 0) << x;
}

TEST_F(SkinTest, SelectorGlyphsHaveOneFrameACaptionFieldWhateverTheModeCount) {
  TGlyphSwitch* selector = AddSwitch(skSelector, "Lin;Log;Raw");
  selector->SelectorModesCount = 5;
  TGlyphSwitch* fields[3] = {AddSwitch(skTumbler, "Lin"), AddSwitch(skTumbler, "Log"), AddSwitch(skTumbler, "Raw")};
  Skin->UpdateGui(&Form, false, SkinDefaultColor);
  for (const QImage& glyph : StateGlyphs(*selector)) {
    EXPECT_EQ(glyph.width(), 40);
    EXPECT_EQ(glyph.height(), 60);
  }
  // Off states draw the same face and caption colour for both kinds.
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(Rows(selector->OffGlyph(), 20 * j, 20), Whole(fields[j]->OffGlyph())) << "frame " << j;
    EXPECT_EQ(Rows(selector->GlyphHoverOff(), 20 * j, 20), Whole(fields[j]->GlyphHoverOff())) << "frame " << j;
  }
  EXPECT_NE(Whole(fields[0]->OffGlyph()), Whole(fields[1]->OffGlyph()));
}

TEST_F(SkinTest, EverythingFromTheFirstTildeOnIsNotDrawn) {
  TGlyphSwitch* withMore = AddSwitch(skButton, "Compare~with reference", 90, 22);
  TGlyphSwitch* plain = AddSwitch(skButton, "Compare", 90, 22);
  TGlyphSwitch* other = AddSwitch(skButton, "Contrast", 90, 22);
  Skin->UpdateGui(&Form, false, SkinDefaultColor);
  EXPECT_EQ(StateGlyphs(*withMore), StateGlyphs(*plain));
  EXPECT_NE(Whole(plain->OnGlyph()), Whole(other->OnGlyph()));
}

// No caption and no icon: a bar in the caption colour, over the upper half
// in the "on" states and six rows from the middle in the "off" states.
TEST_F(SkinTest, EmptyCaptionDrawsABar) {
  TGlyphSwitch* glyphSwitch = AddSwitch(skTumbler, "", 40, 20);
  Skin->DrawGlyphSwitch(glyphSwitch, false, false);
  // Inside the two bevel frames: columns 2..37, rows 2..17.
  for (int y = 2; y <= 17; ++y) {
    for (int x = 2; x <= 37; ++x) {
      const bool onBar = y <= 10, offBar = y >= 10 && y <= 15;
      EXPECT_EQ(Near(PixelOf(glyphSwitch->OnGlyph(), x, y), Skin->CaptionOnColor, 2), onBar) << x << "," << y;
      EXPECT_EQ(Near(PixelOf(glyphSwitch->OffGlyph(), x, y), Skin->CaptionOffColor, 2), offBar) << x << "," << y;
    }
  }
}

// A 16-pixel hex glyph ("#" and 128 digits) on a 19-pixel switch hangs
// from row (19 - 16 - 1) div 2 = 1, centred on x = W div 2.
TEST_F(SkinTest, HexCaptionStartsAtRowOneOnANineteenPixelSwitch) {
  const std::string firstRowFull = "#" + HexDigits(8, 'F') + HexDigits(120, '0');
  TGlyphSwitch* glyphSwitch = AddSwitch(skTumblerWithoutButton, firstRowFull, 30, 19);
  glyphSwitch->SetColor(0x000000);
  Skin->DrawGlyphSwitch(glyphSwitch, false, false);
  const TBitmap& off = glyphSwitch->OffGlyph();
  for (int x = 0; x < 30; ++x) {
    const bool covered = x >= 15 - 8 && x < 15 + 8;
    EXPECT_EQ(Near(PixelOf(off, x, 1), Skin->CaptionOffColor, 1), covered) << x;
    EXPECT_EQ(PixelOf(off, x, 0), 0u) << x;
    EXPECT_EQ(PixelOf(off, x, 2), 0u) << x;
  }
}

// ">" and three or more characters draw a corner mark of three short lines
// at the bottom right and the text without the ">"; ">" alone is text.
TEST_F(SkinTest, CornerMarkForCaptionsOpeningSomethingMore) {
  TGlyphSwitch* marked = AddSwitch(skTumbler, ">abc", 60, 24);
  TGlyphSwitch* plain = AddSwitch(skTumbler, "abc", 60, 24);
  TGlyphSwitch* arrow = AddSwitch(skTumbler, ">", 60, 24);
  Skin->UpdateGui(&Form, false, SkinDefaultColor);
  const std::set<std::pair<int, int>> mark = {{52, 20}, {53, 20}, {54, 20}, {55, 20}, {55, 17},
                                              {55, 18}, {55, 19}, {54, 18}, {53, 19}};
  std::set<std::pair<int, int>> differing;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 60; ++x) {
      if (PixelOf(marked->OffGlyph(), x, y) != PixelOf(plain->OffGlyph(), x, y)) differing.insert({x, y});
      if (mark.count({x, y}) != 0) {
        EXPECT_TRUE(Near(PixelOf(marked->OffGlyph(), x, y), CornerMarkColor & 0xFFFFFF, 2)) << x << "," << y;
        EXPECT_FALSE(Near(PixelOf(arrow->OffGlyph(), x, y), CornerMarkColor & 0xFFFFFF, 2)) << x << "," << y;
      }
    }
  EXPECT_EQ(differing, mark);
  EXPECT_NE(Whole(arrow->OffGlyph()), Whole(plain->OffGlyph()));
}

TEST_F(SkinTest, KeepExistingLeavesDrawnGlyphsAndOnlyRecolours) {
  TGlyphSwitch* drawn = AddSwitch(skTumbler, "A");
  TGlyphSwitch* fresh = AddSwitch(skTumbler, "B");
  TBitmap red(40, 20, pf24bit);
  const_cast<QImage&>(red.Image()).fill(QColor(255, 0, 0));
  drawn->SetOnGlyph(red);
  drawn->SetColor(0x123456);
  Skin->SetStyleType(stGray);
  Skin->UpdateGui(&Form, true, SkinDefaultColor);
  EXPECT_EQ(Whole(drawn->OnGlyph()), Whole(red));
  EXPECT_TRUE(drawn->OffGlyph().Image().isNull());
  EXPECT_EQ(drawn->GetColor(), 0x808080u);
  EXPECT_FALSE(fresh->OnGlyph().Image().isNull()) << "a switch without glyphs gets them";
  const QImage freshGlyph = Whole(fresh->OnGlyph());
  Skin->SetStyleType(stWhite);
  Skin->UpdateGui(&Form, true, SkinDefaultColor);
  EXPECT_EQ(Whole(fresh->OnGlyph()), freshGlyph);
  Skin->UpdateGui(&Form, false, SkinDefaultColor);
  EXPECT_NE(Whole(drawn->OnGlyph()), Whole(red));
  EXPECT_NE(Whole(fresh->OnGlyph()), freshGlyph);
}

TEST_F(SkinTest, UpdateGuiGivesEachKindOfWidgetItsColours) {
  Skin->SetStyleType(stGray);
  auto* label = new QLabel("text", &Form);
  auto* edit = new QLineEdit(&Form);
  auto* check = new QCheckBox("check", &Form);
  auto* panel = new QFrame(&Form);
  auto* inner = new QLabel("inner", panel);
  auto* pages = new QTabWidget(&Form);
  auto* box = new TLabelBox(&Form);
  auto* bar = new TGlyphScrollBar(&Form);
  bar->resize(80, 16);
  auto* slider = new TGlyphScrollBarWithCaption(&Form);
  slider->resize(300, 20);
  Skin->UpdateGui(&Form, false, 0x00336699);
  auto textColour = [](QWidget* w) { return QColorToColor(w->palette().color(QPalette::WindowText)); };
  EXPECT_EQ(WidgetColor(&Form), 0x808080u);
  EXPECT_EQ(textColour(label), 0xFFFFFFu);
  EXPECT_EQ(textColour(inner), 0xFFFFFFu);
  EXPECT_EQ(textColour(check), 0xFFFFFFu);
  // An edit stands out as a field on the panel's colour of the style.
  EXPECT_EQ(WidgetColor(edit), Skin->PanelColor & 0xFFFFFFu);
  EXPECT_EQ(QColorToColor(edit->palette().color(QPalette::Text)), 0xFFFFFFu);
  EXPECT_EQ(WidgetColor(panel), 0x808080u);
  EXPECT_TRUE(pages->documentMode());
  EXPECT_EQ(box->FontColor(), 0xFFFFFFu);
  EXPECT_EQ(box->GetColor(), 0x336699u);
  EXPECT_FALSE(bar->Pic_Rail().Image().isNull());
  EXPECT_EQ(slider->GetColor(), 0x336699u);
  EXPECT_EQ(slider->Slider()->GetColor(), 0x336699u);
  EXPECT_FALSE(slider->Slider()->Pic_Rail().Image().isNull()) << "the walk reaches the slider's parts";
  EXPECT_EQ(slider->ValueBox()->FontColor(), 0xFFFFFFu);
  // A slider's rail takes the colour of the slider it sits in.
  EXPECT_EQ(PixelOf(slider->Slider()->Pic_Rail(), 0, 10), 0x336699u);
}

TEST_F(SkinTest, SubscriptionFollowsTheSwitchBetweenSkins) {
  TGlyphSwitch* glyphSwitch = AddSwitch(skTumbler, "S");
  glyphSwitch->SetName("Flag");
  TStyleGui other(&Form);
  glyphSwitch->SetSkinner(Skin);
  EXPECT_EQ(Skin->Subscribed(), std::vector<TGlyphSwitch*>{glyphSwitch});
  other.Subscribe(glyphSwitch);
  EXPECT_EQ(glyphSwitch->Skinner(), &other);
  EXPECT_TRUE(Skin->Subscribed().empty());
  EXPECT_EQ(other.Subscribed(), std::vector<TGlyphSwitch*>{glyphSwitch});
  ScopedRecordingSink boxes;
  Skin->Unsubscribe(glyphSwitch);
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"TStyleGUI.Unsubscribe error, can't find component: Flag"});
  delete glyphSwitch;
  EXPECT_TRUE(other.Subscribed().empty());
}

TEST_F(SkinTest, ASubscribedSwitchWithoutGlyphsAsksForThemWhenItPaints) {
  TGlyphSwitch* glyphSwitch = AddSwitch(skTumbler, "Go");
  glyphSwitch->SetSkinner(Skin);
  const QImage face = Face(glyphSwitch);
  ASSERT_FALSE(glyphSwitch->OffGlyph().Image().isNull());
  EXPECT_EQ(face, Whole(glyphSwitch->OffGlyph()));
}

TEST(SkinLifetime, DestroyingTheSkinUnsubscribesItsSwitches) {
  EnsureWidgetApplication();
  QWidget form;
  auto* skin = new TStyleGui(&form);
  TGlyphSwitch a(&form), b(&form);
  a.SetSkinner(skin);
  b.SetSkinner(skin);
  delete skin;
  EXPECT_EQ(a.Skinner(), nullptr);
  EXPECT_EQ(b.Skinner(), nullptr);
}

TEST(TwoColorFrame, TopAndLeftInTheFirstColourBottomAndRightInTheSecond) {
  QImage canvas(6, 5, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  DrawTwoColorFrame(canvas, TRect{1, 1, 5, 4}, 0x0000FF, 0x00FF00);
  const char* expected[5] = {"......", ".1111.", ".1..2.", ".2222.", "......"};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint32_t p = Bgr(canvas.pixel(x, y));
      const char got = p == 0x0000FF ? '1' : (p == 0x00FF00 ? '2' : '.');
      EXPECT_EQ(got, expected[y][x]) << x << "," << y;
    }
  QImage untouched = canvas;
  DrawTwoColorFrame(canvas, TRect{4, 0, 3, 4}, 0xFFFFFF, 0xFFFFFF);
  EXPECT_EQ(canvas, untouched);
}

}  // namespace
