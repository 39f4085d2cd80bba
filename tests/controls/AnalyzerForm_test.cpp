#include "controls/AnalyzerForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QScrollArea>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "ControlsTestSupport.h"
#include "FakeAnalyzerHost.h"
#include "ScopeTestImages.h"
#include "controls/GlyphSwitch.h"
#include "controls/ImageStatistics.h"
#include "controls/QelRadioGroup.h"
#include "controls/ScopeDrawing.h"
#include "controls/StyleGui.h"
#include "base/Images64Drawing.h"

using namespace vantorel::test;

namespace {

class Analyzer : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    for (TAnalyzerPicture p : {TAnalyzerPicture::BaseCircle, TAnalyzerPicture::LevelCircle})
      TImage32::Alloc(Host.Pictures[p].I, 16, 16);
    Form = std::make_unique<TVantorelAnalyzerForm>(&Host, nullptr);
    Form->DesktopHeight = 4000;
    Host.Swatches = &Form->Swatches();
    // Shown, so that a resize reaches the window as it happens.
    Form->show();
  }
  // The layout counts columns by the window's outer width.
  void ResizeOuter(int width, int height) {
    Form->resize(width - (Form->frameGeometry().width() - Form->width()), height);
  }
  void Show(std::initializer_list<TAnalyzerPanel> panels) {
    Host.View.fill(false);
    for (TAnalyzerPanel p : panels) Host.View[static_cast<size_t>(p)] = true;
  }
  FakeAnalyzerHost Host;
  std::unique_ptr<TVantorelAnalyzerForm> Form;
};

TEST_F(Analyzer, ColumnsFollowTheWindowWidth) {
  Show({TAnalyzerPanel::Histogram, TAnalyzerPanel::Waveform, TAnalyzerPanel::Vectorscope, TAnalyzerPanel::Averages,
        TAnalyzerPanel::LutCurves, TAnalyzerPanel::ColorCircle});
  for (auto [width, columns] : {std::pair{768, 1}, std::pair{769, 2}, std::pair{1044, 2}, std::pair{1045, 3}}) {
    ResizeOuter(width, 900);
    Form->ArrangePanels();
    const std::set<int> lefts = {Form->HistogramImage()->x(), Form->WaveformImage()->x(), Form->VectorscopeImage()->x(),
                                 Form->CurvesImage()->x()};
    EXPECT_EQ(static_cast<int>(lefts.size()), columns) << width;
  }
  // Three columns: the vectorscope opens the second, the curves the third.
  const int client = Form->width();
  EXPECT_EQ(Form->VectorscopeImage()->x(), 512);
  EXPECT_EQ(Form->VectorscopeImage()->width(), (client - 512) / 2);
  EXPECT_EQ(Form->CurvesImage()->x(), 512 + (client - 512) / 2);
}

TEST_F(Analyzer, SwitchesTakeTwoRowsUpTo641Pixels) {
  for (auto [width, top, row] : {std::tuple{641, 51, 26}, std::tuple{642, 26, 3}}) {
    ResizeOuter(width, 600);
    EXPECT_EQ(Form->PanelsTop, top) << width;
    EXPECT_EQ(Form->PanelSwitch(TAnalyzerPanel::Histogram)->y(), row) << width;
    EXPECT_EQ(Form->PanelSwitch(TAnalyzerPanel::GradientAnalyzer)->x(), width > 641 ? 276 + 8 * 36 : 1 + 8 * 36);
    EXPECT_EQ(Form->PanelSwitch(TAnalyzerPanel::ColorSwatches)->pos(), QPoint(240, 3));
  }
}

// The switch rows at every width the window may take, down to its least
// (docked under the picture of a narrow main window): each switch and
// radio group whole inside the window, none over another, all above the
// panels, and every caption drawn at a size that is read.
TEST_F(Analyzer, SwitchesWrapOntoRowsAndStayWholeAndReadableAtEveryWidth) {
  ASSERT_LE(Form->minimumWidth(), 147) << "too wide to stand under the picture of a narrow window";
  for (const int width : {Form->minimumWidth(), 160, 200, 260, 301, 302, 341, 342, 641, 642, 900}) {
    ResizeOuter(width, 600);
    ASSERT_EQ(Form->width(), std::max(Form->minimumWidth(), width - (Form->frameGeometry().width() - Form->width())));
    std::vector<QWidget*> controls = {Form->ModeRadioGroup(), Form->SourceRadioGroup(), Form->PopupMenuSwitch()};
    for (int k = 0; k < AnalyzerPanelCount; ++k) controls.push_back(Form->PanelSwitch(static_cast<TAnalyzerPanel>(k)));
    const QRect window(0, 0, Form->width(), Form->PanelsTop);
    for (size_t i = 0; i < controls.size(); ++i) {
      const QRect a = controls[i]->geometry();
      EXPECT_TRUE(window.contains(a)) << width << ": " << i << " at " << a.x() << "," << a.y() << " " << a.width()
                                      << "x" << a.height() << " is not whole above the panels";
      for (size_t j = i + 1; j < controls.size(); ++j)
        EXPECT_FALSE(a.intersects(controls[j]->geometry())) << width << ": " << i << " lies over " << j;
    }
    std::vector<TGlyphSwitch*> captioned;
    for (TQelRadioGroup* group : {Form->ModeRadioGroup(), Form->SourceRadioGroup()})
      for (int b = 0; b < group->ButtonCount(); ++b) captioned.push_back(qobject_cast<TGlyphSwitch*>(group->Button(b)));
    for (int k = 0; k < AnalyzerPanelCount; ++k) captioned.push_back(Form->PanelSwitch(static_cast<TAnalyzerPanel>(k)));
    for (const TGlyphSwitch* s : captioned) {
      ASSERT_NE(s, nullptr);
      const std::string caption = s->Caption();
      const QFont font = ImageTextFont(SwitchCaptionHeight(caption, s->width(), s->height(), false, {}), {});
      EXPECT_LE(QFontMetrics(font).horizontalAdvance(QString::fromStdString(caption)),
                SwitchCaptionRoom(s->width(), false))
          << width << ": \"" << caption << "\" is cut in a switch " << s->width() << " wide";
    }
  }
  // Back at a wide window the rows are those of a wide window again.
  ResizeOuter(700, 600);
  EXPECT_EQ(Form->PanelsTop, 26);
  EXPECT_EQ(Form->ModeRadioGroup()->geometry(), QRect(1, 3, 153, 22));
}

// At its least width and a little more, with every panel on: each panel
// lies within the window's width, the graphs shrunk to it, and a pick on a
// shrunk picture reads the picture's pixel under the pointer.
TEST_F(Analyzer, ANarrowWindowShrinksItsGraphsToItsWidth) {
  Host.View.fill(true);
  TImage32Holder& gradient = Host.Pictures[TAnalyzerPicture::GradientAnalyzer];
  TImage32::Alloc(gradient.I, 256, 120);
  for (int64_t i = 0; i < gradient.I.Size; ++i) gradient.I.Data[i] = uint32_t(i % 256);
  for (const int width : {Form->minimumWidth(), 200, 250}) {
    Form->resize(width, 3000);
    Form->ArrangePanels();
    // The panels' scrolled content: the window less its scroll bar.
    const int column = Form->HistogramImage()->parentWidget()->width();
    ASSERT_LE(column, Form->width()) << width;
    const QWidget* panels[] = {Form->HistogramImage(), Form->WaveformImage(),      Form->VectorscopeImage(),
                               Form->CurvesImage(),    Form->ColorCircleImage(),   Form->AveragesPanel(),
                               Form->ColorSortImage(), Form->LutStatisticsPanel(), Form->GradientAnalyzerPanel(),
                               Form->SwatchesBox()};
    for (const QWidget* panel : panels) {
      EXPECT_TRUE(panel->isVisible()) << width << ": " << panel->metaObject()->className();
      EXPECT_LE(panel->geometry().right(), column - 1) << width << ": " << panel->metaObject()->className() << " at "
                                                       << panel->x() << " is " << panel->width() << " wide";
    }
    // The read-outs, and what shows of them, within the panel.
    for (int k = 0; k < 3; ++k) {
      const TQelColorWatch* watch = Form->ColorWatch(k);
      EXPECT_LE(watch->geometry().right(), Form->AveragesPanel()->width() - 1) << width;
      for (const QWidget* part : watch->findChildren<QWidget*>()) {
        if (!part->isVisibleTo(watch)) continue;
        EXPECT_TRUE(QRect(QPoint(), watch->size()).contains(part->geometry()))
            << width << ": " << part->metaObject()->className() << " of a watch " << watch->width() << " wide at "
            << part->x() << ", " << part->width() << " wide";
      }
    }
    for (int k = 0; k < 6; ++k) {
      const QWidget* label = Form->GradientLabel(k);
      EXPECT_TRUE(QRect(QPoint(), Form->GradientAnalyzerPanel()->size()).contains(label->geometry())) << width;
      EXPECT_FALSE(label->geometry().intersects(Form->GradientAnalyzerImage()->geometry())) << width;
    }
    // The curves keep their shape as they shrink.
    EXPECT_NEAR(Form->CurvesImage()->height() * 256.0 / Form->CurvesImage()->width(), 276.0, 2.0) << width;
    TAnalyzerImage* picture = Form->GradientAnalyzerImage();
    ASSERT_LT(picture->width(), 256) << width;
    Host.PickedColors.clear();
    for (const int x : {0, picture->width() / 2, picture->width() - 1}) Press(picture, {x, 1});
    const double shrink = picture->width() / 256.0;
    EXPECT_EQ(Host.PickedColors, (std::vector<uint32_t>{0u, uint32_t(std::floor((picture->width() / 2) / shrink)),
                                                        uint32_t(std::floor((picture->width() - 1) / shrink))}))
        << width;
    EXPECT_GE(Host.PickedColors.back(), 254u) << width << ": the picture's right edge is out of reach";
  }
}

TEST_F(Analyzer, AveragesAndSortStripShareARowInAWideColumn) {
  Form->resize(700, 600);
  Show({});
  Form->ArrangePanels();
  const int empty = Form->ContentHeight;
  Show({TAnalyzerPanel::Averages, TAnalyzerPanel::ColorSort});
  Form->ArrangePanels();
  EXPECT_EQ(Form->ContentHeight, empty + 100);
  EXPECT_EQ(Form->ColorSortImage()->pos(), Form->AveragesPanel()->pos() + QPoint(256, 0));
  // In a narrow column the strip goes below.
  Form->resize(500, 600);
  Form->ArrangePanels();
  EXPECT_EQ(Form->ColorSortImage()->pos(), Form->AveragesPanel()->pos() + QPoint(0, 100));
  EXPECT_EQ(Form->ContentHeight, Form->PanelsTop + 150);
}

TEST_F(Analyzer, CurvesAndCircleShareARowInAWideColumn) {
  Form->resize(700, 600);
  Show({TAnalyzerPanel::LutCurves, TAnalyzerPanel::ColorCircle});
  Form->ArrangePanels();
  EXPECT_EQ(Form->ColorCircleImage()->pos(), Form->CurvesImage()->pos() + QPoint(256, -2));
  EXPECT_EQ(Form->ContentHeight, Form->PanelsTop + 281);
}

TEST_F(Analyzer, SwatchesAddTheirRowsAndATextWhenEmpty) {
  Form->resize(700, 600);
  Show({TAnalyzerPanel::ColorSwatches});
  Form->ArrangePanels();
  EXPECT_EQ(Form->SwatchesBoxText(), "No color swatches");
  EXPECT_EQ(Form->ContentHeight, Form->PanelsTop + 25);
  Form->Swatches().AddColorSwatch("L", 1);
  Form->Swatches().AddColorSwatch("L", 2);
  Form->ArrangePanels();
  EXPECT_EQ(Form->SwatchesBoxText(), "");
  EXPECT_EQ(Form->ContentHeight, Form->PanelsTop + 68 + 10);
}

TEST_F(Analyzer, ContentHeightIsCappedBelowTheDesktop) {
  Form->resize(700, 600);
  Show({TAnalyzerPanel::Histogram, TAnalyzerPanel::Waveform, TAnalyzerPanel::Vectorscope, TAnalyzerPanel::Averages});
  Form->DesktopHeight = 700;
  Form->ArrangePanels();
  EXPECT_EQ(Form->ContentHeight, 620);
  EXPECT_EQ(Form->WantedHeight(), 625);
  // However low its room, the switch rows and a strip of the panels show;
  // the rest scrolls.
  EXPECT_EQ(Form->minimumHeight(), Form->PanelsTop + 105);
}

// The room it asks for: one column while the panels stand in the room's
// height, more columns where they would not and the room is wide enough;
// as high as its panels, never lower than its least.
TEST_F(Analyzer, AsksForTheRoomItsPanelsNeed) {
  Show({TAnalyzerPanel::Averages});
  const QSize averages = Form->ContentSizeFor(QSize(1920, 1000));
  EXPECT_EQ(averages.width(), 642);
  EXPECT_EQ(averages.height(), Form->WantedHeight());
  // In a narrow room its switches take two rows.
  const QSize narrow = Form->ContentSizeFor(QSize(400, 1000));
  EXPECT_EQ(narrow.width(), 400);
  EXPECT_EQ(narrow.height(), averages.height() + 25);
  // Never narrower than its switches' two rows, never lower than its least
  // height (narrower still only where a window docking it has no more room).
  const QSize least = Form->ContentSizeFor(QSize(1, 1));
  EXPECT_EQ(least, QSize(342, Form->minimumHeight()));
  EXPECT_LT(Form->minimumWidth(), least.width());
  Show({TAnalyzerPanel::Histogram, TAnalyzerPanel::Waveform, TAnalyzerPanel::Vectorscope, TAnalyzerPanel::Averages});
  const QSize one = Form->ContentSizeFor(QSize(900, 4000));
  EXPECT_EQ(one.width(), 642);
  // Too high for a room 700 high: a wider room gives it two columns, lower.
  const QSize two = Form->ContentSizeFor(QSize(1200, 700));
  EXPECT_EQ(two.width(), 1024);
  EXPECT_LT(two.height(), one.height());
  // A room it cannot stand in whole: as high as the room, the rest scrolls.
  EXPECT_EQ(Form->ContentSizeFor(QSize(700, 300)).height(), 300);
}

TEST_F(Analyzer, ChoosingAHistogramWithThePanelOffSwitchesItOn) {
  Show({});
  Host.Calls.clear();
  Form->HistogramItem(4)->trigger();
  EXPECT_TRUE(Form->HistogramItem(4)->isChecked());
  EXPECT_EQ(Form->HistogramKind(), 4);
  EXPECT_TRUE(Form->PanelSwitch(TAnalyzerPanel::Histogram)->State());
  EXPECT_TRUE(Host.ViewPanel(TAnalyzerPanel::Histogram));
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"CalcAnalyzer(0)", "MenuViewAveragesClick", "UpdateAnalyzerWindow"}));
  // With the panel on, no second switch.
  Host.Calls.clear();
  Form->HistogramItem(0)->trigger();
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"CalcAnalyzer(0)", "UpdateAnalyzerWindow"}));
}

TEST_F(Analyzer, ColourCircleLevelDragIsHeldTo0To255) {
  TAnalyzerImage* circle = Form->ColorCircleImage();
  SendMouse(circle, QEvent::MouseButtonPress, {10, 150}, Qt::NoModifier, Qt::RightButton);
  EXPECT_TRUE(Form->CircleDragging);
  Move(circle, {10, -150});
  EXPECT_EQ(Form->CircleLevel, 255);
  SendMouse(circle, QEvent::MouseButtonRelease, {10, -150}, Qt::NoModifier, Qt::RightButton);
  EXPECT_FALSE(Form->CircleDragging);
  SendMouse(circle, QEvent::MouseButtonPress, {10, 0}, Qt::NoModifier, Qt::RightButton);
  Move(circle, {10, 100});
  EXPECT_EQ(Form->CircleLevel, 155);
  Move(circle, {10, 300});
  EXPECT_EQ(Form->CircleLevel, 0);
  // A move without a drag only forwards the colour.
  SendMouse(circle, QEvent::MouseButtonRelease, {10, 300}, Qt::NoModifier, Qt::RightButton);
  Move(circle, {10, 0});
  EXPECT_EQ(Form->CircleLevel, 0);
}

TEST_F(Analyzer, InCubeModeALeftClickKeepsTheZoomAndARightClickLeaves) {
  TAnalyzerImage* scope = Form->VectorscopeImage();
  Press(scope, {20, 20});
  Release(scope, {20, 20});
  EXPECT_EQ(Form->VectorscopeZoom, 1);
  Form->VectorscopeCube = true;
  Host.Calls.clear();
  Press(scope, {20, 20});
  EXPECT_EQ(Form->VectorscopeZoom, 1);
  EXPECT_TRUE(Form->VectorscopeCube);
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"CalcAnalyzer(1)", "UpdateAnalyzerWindow"}));
  SendMouse(scope, QEvent::MouseButtonPress, {20, 20}, Qt::NoModifier, Qt::RightButton);
  EXPECT_FALSE(Form->VectorscopeCube);
  // A left drag turns the cube.
  const int before = scope->DragX;
  Press(scope, {20, 20});
  SendMouse(scope, QEvent::MouseMove, {50, 20}, Qt::NoModifier, Qt::LeftButton);
  EXPECT_EQ(scope->DragX, before + 30);
}

TEST_F(Analyzer, ASwitchClickSetsItsViewItemAndRecomputes) {
  Show({});
  Host.Calls.clear();
  Form->PanelSwitch(TAnalyzerPanel::Vectorscope)->Click();
  EXPECT_TRUE(Host.ViewPanel(TAnalyzerPanel::Vectorscope));
  EXPECT_EQ(Host.Calls, std::vector<std::string>{"MenuViewAveragesClick"});
}

TEST_F(Analyzer, ParadeDoublingHeightAndUpdateUIComeThroughTheHost) {
  Host.Calls.clear();
  Form->WaveformX2Item()->trigger();
  EXPECT_EQ(Form->WaveformImage()->height(), 513);
  Host.Lock = 1;
  Form->WaveformX2Item()->trigger();
  EXPECT_EQ(Form->WaveformImage()->height(), 201);
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"CalcAnalyzer(0)", "UpdateAnalyzerWindow"}));
  Host.Calls.clear();
  Form->PostUpdateUI();
  EXPECT_TRUE(Host.Calls.empty()) << "queued, not run at once";
  QCoreApplication::processEvents();
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"UpdateGradientAnalyzer", "UpdateAnalyzerWindow"}));
}

TEST_F(Analyzer, PicksOnTheSortStripReadItsSecondRowAndARightPressResorts) {
  TImage32Holder& strip = Host.Pictures[TAnalyzerPicture::ColorSort];
  TImage32::Alloc(strip.I, 4, 3);
  for (int64_t i = 0; i < strip.I.Size; ++i) strip.I.Data[i] = 0x100 * uint32_t(i);
  Host.Calls.clear();
  Press(Form->ColorSortImage(), {2, 0});
  Press(Form->ColorSortImage(), {40, 0});  // held to the last column
  EXPECT_EQ(Host.PickedColors, (std::vector<uint32_t>{0x100 * 6, 0x100 * 7}));
  EXPECT_FALSE(Host.PickedReference);
  SendMouse(Form->ColorSortImage(), QEvent::MouseButtonPress, {2, 0}, Qt::NoModifier, Qt::RightButton);
  EXPECT_TRUE(Host.HueSort);
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"ColorSourceMouseDown", "ColorSourceMouseDown", "CalcAnalyzer(0)",
                                                  "UpdateAnalyzerWindow"}));
  // On the gradient analyzer the press says whether the reference is analysed.
  TImage32::Alloc(Host.Pictures[TAnalyzerPicture::GradientAnalyzer].I, 8, 8);
  Host.Calls.clear();
  static_cast<TGlyphSwitch*>(Form->SourceRadioGroup()->Button(1))->Click();
  EXPECT_EQ(Form->SourceRadioGroup()->ItemIndex(), 1);
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"CalcAnalyzer(0)", "UpdateAnalyzerWindow"}));
  Press(Form->GradientAnalyzerImage(), {1, 1});
  EXPECT_TRUE(Host.PickedReference);
}

class FakeGradient : public TGradientAnalyzerView {
public:
  void Forward(float r, float, float, float& hue, float& second, float& third) const override {
    hue = r, second = 0.5f, third = 0.5f;
  }
  int32_t HueToX(int32_t, float) const override { return 10; }
  int32_t SaturationToX(int32_t, float) const override { return 20; }
};

TEST(AnalyzerGradient, OverlayMarksThePickedColoursPlaces) {
  EnsureWidgetApplication();
  FakeAnalyzerHost host;
  FakeGradient gradient;
  TVantorelAnalyzerForm form(&host, &gradient);
  TAnalyzerImage* image = form.GradientAnalyzerImage();
  const QImage face = Face(image);
  const auto whiteIn = [&](int x0, int y0, int dx, int dy, int n) {
    int count = 0;
    for (int k = 0; k < n; ++k) count += Bgr(face.pixel(x0 + k * dx, y0 + k * dy)) == 0xFFFFFF;
    return count;
  };
  // A dotted vertical at round(0.5 * 255) = 128 and horizontals at 10 and 20.
  EXPECT_GT(whiteIn(128, 0, 0, 1, 120), 20);
  EXPECT_GT(whiteIn(0, 10, 1, 0, 120), 20);
  EXPECT_GT(whiteIn(0, 20, 1, 0, 120), 20);
  EXPECT_EQ(whiteIn(0, 30, 1, 0, 120), 0);
  EXPECT_EQ(whiteIn(100, 0, 0, 1, 120), 0);
}

}  // namespace

namespace {

// A small stand-in for a photograph: a blue sky fading to the horizon over
// green and brown ground, a red subject in the middle and a little grain.
TImage32Holder PhotoLikeImage() {
  constexpr int W = 160, H = 120;
  TImage32Holder image(W, H);
  uint32_t seed = 12345;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = static_cast<int>(seed >> 28) - 8;
      int r, g, b;
      if (y < H / 2) {
        r = 90 + y * 2, g = 140 + y, b = 230 - y / 2;
      } else {
        r = 110 - (y - H / 2) + x / 8, g = 120 - (y - H / 2) / 2, b = 50;
      }
      if (std::abs(x - W / 2) < 20 && std::abs(y - H / 2) < 25) r = 200, g = 40 + x / 10, b = 30;
      auto clip = [grain](int v) { return std::clamp(v + grain, 0, 255); };
      image.I.Data[y * W + x] = Px(clip(r), clip(g), clip(b));
    }
  return image;
}

struct ScopeCase {
  const char* Name;
  TAnalyzerImage* (TVantorelAnalyzerForm::*Panel)() const;
  // Draws the scope of the photo into the picture as the analysis does.
  void (*Draw)(const TImage32& photo, TImage32& picture);
};

void PrintTo(const ScopeCase& c, std::ostream* out) { *out << c.Name; }

const ScopeCase kScopes[] = {
    {"histogram", &TVantorelAnalyzerForm::HistogramImage,
     [](const TImage32& photo, TImage32& picture) {
       TSample32Holder red(256), green(256), blue(256);
       CalcHistograms(photo, nullptr, red.I, green.I, blue.I, 0);
       TImage32::Realloc(picture, 256, 200);
       DrawRGBHistogram(red.I, green.I, blue.I, picture, true, -1, -1, -1);
     }},
    {"waveform", &TVantorelAnalyzerForm::WaveformImage,
     [](const TImage32& photo, TImage32& picture) {
       TImage32::Realloc(picture, 256, 201);
       BuildWaveform(photo, picture, true);
     }},
    {"parade", &TVantorelAnalyzerForm::WaveformImage,
     [](const TImage32& photo, TImage32& picture) {
       TImage32::Realloc(picture, 256, 201);
       BuildWaveform2(photo, picture, true);
     }},
    {"vectorscope", &TVantorelAnalyzerForm::VectorscopeImage,
     [](const TImage32& photo, TImage32& picture) {
       TImage32::Realloc(picture, 256, 256);
       BuildVectorscope(photo, picture, false, false, 0.0f, 1.0f);
     }},
};

class AnalyzerScope : public Analyzer, public ::testing::WithParamInterface<ScopeCase> {};

// The scopes leave the alpha byte of the pixels they draw at 0: the panel
// must show them all the same, not the window's colour behind them.
TEST_P(AnalyzerScope, ShowsThePhotosScopeNotAFlatPanel) {
  Show({TAnalyzerPanel::Histogram, TAnalyzerPanel::Waveform, TAnalyzerPanel::Vectorscope});
  Form->ArrangePanels();
  const TImage32Holder photo = PhotoLikeImage();
  TImage32Holder picture(1, 1);
  GetParam().Draw(photo.I, picture.I);
  TAnalyzerImage* panel = (Form.get()->*GetParam().Panel)();
  panel->SetPictureSize(picture.I.Width, picture.I.Height);
  panel->SetPicture(picture.I);
  const int b = panel->Bevel();
  const QImage shown = panel->grab(QRect(b, b, picture.I.Width, picture.I.Height)).toImage();
  std::set<QRgb> colours;
  int64_t lit = 0, same = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb p = shown.pixel(x, y);
      colours.insert(p);
      if (qRed(p) + qGreen(p) + qBlue(p) > 60) ++lit;
      if ((p & 0xFFFFFFu) == (picture.I.Data[y * picture.I.Width + x] & 0xFFFFFFu)) ++same;
    }
  const int64_t area = int64_t(shown.width()) * shown.height();
  EXPECT_GT(colours.size(), 20u);
  // Traces, bars or points cover a visible part of the picture.
  EXPECT_GT(lit, area / 100);
  // What is shown is the picture itself (overlays aside).
  EXPECT_GT(same, area * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Scopes, AnalyzerScope, ::testing::ValuesIn(kScopes),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
