/*
 * Checks TQelColorWatch, which shows two colours as plates and as numbers, and the simpler
 * TQelPanel. Tests set state through the setters or send mouse events to the watch's child boxes,
 * then read back captions, geometry, callbacks and painted pixels. Clicks on the text boxes change
 * the readout mode, clicks on the two marks change the status or remove the watch, and the plates
 * serve for editing and dragging. Colours are 0x00BBGGRR, so 0x0000FF is red.
 */
#include "controls/QelColorWatch.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <sstream>

#include "ControlsTestSupport.h"
#include "base/ImagesDrawing.h"
#include "colour/LcmsHandles.h"
#include "controls/ColorReadouts.h"
#include "controls/LabelBox.h"
#include "controls/QelColorPlate.h"

using namespace vantorel::test;

namespace {

// Gives "x,y,width,height", the form used in the case table, with the position relative to the
// widget's parent.
std::string Geometry(const QWidget* w) {
  std::ostringstream s;
  s << w->x() << "," << w->y() << "," << w->width() << "," << w->height();
  return s.str();
}

class ColorWatchTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    FWatch = std::make_unique<TQelColorWatch>();
    FWatch->resize(300, 40);
  }
  // The fixture owns the watch, so a test that gives it a parent must see it detached before that
  // parent is destroyed, or it would be deleted twice.
  std::unique_ptr<TQelColorWatch> FWatch;
};

// The plates stand where the layout puts them; the text boxes take what
// their words need in the watch's font, and what stands right of a text
// moves on rather than covering it.
TEST_F(ColorWatchTest, PlatesAndTextsTakeTheirPlaces) {
  struct Case {
    bool Together, Horizontal;
    const char* Title1;
    const char* Plates;  // "P1 ... P2 ..." where they do not follow the text
  };
  for (const Case& c : {
           // Plates that stand together overlap slightly. Side by side, plate 1 covers x 5 to 25
           // and plate 2 starts at 24, sharing two columns; stacked, plate 1 covers y 5 to 20 and
           // plate 2 starts at 20, sharing one row.
           Case{false, false, "", "P1 5,5,40,31"},
           Case{false, false, "Src:", "P1 5,5,40,31"},
           Case{true, false, "", "P1 5,5,21,30 P2 24,5,21,30"},
           Case{true, true, "", "P1 5,5,41,16 P2 5,20,41,16"},
       }) {
    // Names the failing case by its two flags and its title, for example "00Src:" for the second
    // one.
    SCOPED_TRACE(std::to_string(c.Together) + std::to_string(c.Horizontal) + c.Title1);
    // Each case gets a new watch, so no layout setting carries over from the one before.
    TQelColorWatch w;
    w.resize(300, 40);
    w.SetColorPlatesTogether(c.Together);
    w.SetHorizontalCompare(c.Horizontal);
    w.SetColor1Title(c.Title1);
    const std::string plates = "P1 " + Geometry(w.Plate1()) + (c.Together ? " P2 " + Geometry(w.Plate2()) : "");
    EXPECT_EQ(plates, c.Plates);
    // The label keeps this place in all four cases, however the plates are arranged.
    EXPECT_EQ(Geometry(w.Plate1Label()), "9,13,34,30");
    const QFontMetrics values(w.ValuesBox()->font());
    // The numbers' lines fit the values box, left of the second plate.
    EXPECT_GE(w.ValuesBox()->height(), values.height());
    EXPECT_GE(w.ValuesBox()->width(), TextLinesWidth(values, w.ValuesBox()->Caption()));
    EXPECT_GE(w.TitlesBox()->width(), QFontMetrics(w.TitlesBox()->font()).horizontalAdvance(c.Title1));
    // Untitled, the empty titles box may lie under the numbers.
    if (*c.Title1) {
      EXPECT_LT(w.TitlesBox()->geometry().right(), w.ValuesBox()->x());
    }
    if (!c.Together) {
      // 190 is the plate's place when the text leaves it alone. A wide font may push it further
      // right, so only a lower bound is checked.
      EXPECT_GE(w.Plate2()->x(), 190);
      EXPECT_LT(w.ValuesBox()->geometry().right(), w.Plate2()->x());
    }
    // The two marks hold their letters, right of the second plate.
    for (const TLabelBox* mark : {w.DeleteBox(), w.StatusBox()}) {
      const QFontMetrics m(mark->font());
      EXPECT_GE(mark->width(), m.horizontalAdvance(QString::fromStdString(mark->Caption())));
      // The font's own height is required only up to 12 pixels; a taller font asks for no more
      // than that.
      EXPECT_GE(mark->height(), std::min(m.height(), 12));
      if (!c.Together) {
        EXPECT_GT(mark->x(), w.Plate2()->geometry().right());
      }
    }
  }
}

TEST_F(ColorWatchTest, ANarrowWatchShowsAPlateAndNoText) {
  FWatch->resize(26, 26);
  FWatch->SetColor1(0x0080FF);
  // The watch has to be shown first, since Qt reports a child as not visible while its window is
  // hidden, and the check on plate 1 would then fail.
  FWatch->show();
  EXPECT_TRUE(FWatch->Plate1()->isVisible());
  EXPECT_FALSE(FWatch->Plate2()->isVisible());
  EXPECT_FALSE(FWatch->ValuesBox()->isVisible());
  EXPECT_EQ(FWatch->ValuesBox()->Caption().find("R:"), std::string::npos);
  EXPECT_EQ(FWatch->Plate1()->FillColor(), 0x0080FFu);
}

TEST_F(ColorWatchTest, ValuesShowBothColoursOrTheirDifference) {
  FWatch->SetColor1Title("Src:");
  FWatch->SetColor2Title("Res:");
  FWatch->SetColor1(0x0080FF);  // R 255, G 128, B 0
  FWatch->SetColor2(0x0080FF);
  // Each number is padded to three characters, tabs part the channels and a line break parts the
  // colours.
  EXPECT_EQ(FWatch->ValuesBox()->Caption(), "R: 255\tG: 128\tB:   0\nR: 255\tG: 128\tB:   0");
  EXPECT_EQ(FWatch->TitlesBox()->Caption(), "Src:\nRes:");
  FWatch->SetShowDeltas(true);
  // The second line now holds signed differences, padded to the same three characters, so equal
  // colours read " +0" in each channel.
  EXPECT_EQ(FWatch->ValuesBox()->Caption(), "R: 255\tG: 128\tB:   0\nR:  +0\tG:  +0\tB:  +0");
  FWatch->SetShowSecondNumbers(false);
  // Without second numbers the difference line goes as well, although deltas are still switched
  // on.
  EXPECT_EQ(FWatch->ValuesBox()->Caption(), "R: 255\tG: 128\tB:   0");
}

TEST_F(ColorWatchTest, TitleWaitsForTheNextTextUpdate) {
  FWatch->SetColor1(0x000000);
  const std::string before = FWatch->ValuesBox()->Caption();
  FWatch->SetTitle("Average");
  EXPECT_EQ(FWatch->ValuesBox()->Caption(), before);
  // Mode 0 is already in force, as the unchanged numbers after the title show, so this call
  // rebuilds the text even when the mode stays the same.
  FWatch->SetReadoutMode(0);
  EXPECT_EQ(FWatch->ValuesBox()->Caption(), "Average\n" + before);
}

TEST_F(ColorWatchTest, ClicksOnTheValuesCycleTheMode) {
  int switches = 0;
  FWatch->OnModeSwitch = [&switches](TQelColorWatch*) { ++switches; };
  // Alt steps backwards and wraps from mode 0 to 14, the highest. The plain presses then step
  // forwards, from 14 round to 0 and on to 1, and the titles box cycles just as the values box
  // does.
  Press(FWatch->ValuesBox(), {5, 5}, Qt::AltModifier);
  EXPECT_EQ(FWatch->ReadoutMode(), 14);
  Press(FWatch->ValuesBox(), {5, 5});
  EXPECT_EQ(FWatch->ReadoutMode(), 0);
  Press(FWatch->TitlesBox(), {5, 5});
  EXPECT_EQ(FWatch->ReadoutMode(), 1);
  EXPECT_EQ(switches, 3);
  // Ctrl opens the menu instead, with the current mode ticked.
  Press(FWatch->ValuesBox(), {5, 5}, Qt::ControlModifier);
  EXPECT_EQ(FWatch->ReadoutMode(), 1);
  EXPECT_TRUE(FWatch->ModeMenu()->isVisible());
  // A mode's number is also the index of its menu entry, so mode 1 is looked up at position 1.
  EXPECT_TRUE(FWatch->ModeMenu()->actions()[1]->isChecked());
  FWatch->ModeMenu()->hide();
}

TEST_F(ColorWatchTest, MenuHoldsTheModesASeparatorAndShowDeltas) {
  const QList<QAction*> entries = FWatch->ModeMenu()->actions();
  // Fifteen modes at 0 to 14, the separator at 15 and Show Deltas at 16 make 17. This is an ASSERT
  // because the lines below index the list.
  ASSERT_EQ(entries.size(), 17);
  EXPECT_EQ(entries[7]->text().toStdString(), ColorReadoutNames[7]);
  EXPECT_TRUE(entries[15]->isSeparator());
  EXPECT_EQ(entries[16]->text(), QStringLiteral("Show Deltas"));
  int switches = 0;
  FWatch->OnModeSwitch = [&switches](TQelColorWatch*) { ++switches; };
  entries[6]->trigger();
  EXPECT_EQ(FWatch->ReadoutMode(), 6);
  entries[16]->trigger();
  EXPECT_TRUE(FWatch->ShowDeltas());
  EXPECT_EQ(FWatch->ReadoutMode(), 6);
  // Switching the deltas notifies through OnModeSwitch too, although the mode stays 6, hence two
  // calls.
  EXPECT_EQ(switches, 2);
}

TEST_F(ColorWatchTest, DoubleClickOnEitherPlateEditsColourOne) {
  std::vector<uint32_t> offered;
  const TColorDialogRoutine previous = SetColorDialogRoutine([&offered](QWidget*, uint32_t& color) {
    offered.push_back(color);
    color = 0x123456;
    return true;
  });
  FWatch->SetColor1(0x0000FF);
  FWatch->SetColor2(0x00FF00);
  // The click lands on plate 2, yet the dialog is offered colour one, red, and the answer goes
  // back into colour one.
  DoubleClick(FWatch->Plate2(), {3, 3});
  // The routine refers to the local vector, so it has to be replaced before the test returns.
  SetColorDialogRoutine(previous);
  EXPECT_EQ(offered, std::vector<uint32_t>{0x0000FF});
  EXPECT_EQ(FWatch->Color1(), 0x123456u);
  EXPECT_EQ(FWatch->Color2(), 0x00FF00u);
}

TEST_F(ColorWatchTest, StatusLetterTogglesAndAnyOtherLetterBecomesG) {
  std::vector<std::string> seen;
  FWatch->OnStatusChange = [&seen](TQelColorWatch* w) { seen.push_back(w->Status()); };
  EXPECT_EQ(FWatch->Status(), "L");
  Release(FWatch->StatusBox(), {2, 2});
  Release(FWatch->StatusBox(), {2, 2});
  // Setting the letter from code adds nothing to seen, which ends with three entries for three
  // releases. "Q" is not "G", so the next release turns it into "G" instead of "L".
  FWatch->SetStatus("Q");
  Release(FWatch->StatusBox(), {2, 2});
  EXPECT_EQ(seen, (std::vector<std::string>{"G", "L", "G"}));
}

// Records what the drag target receives.
class TargetWidget : public QWidget {
public:
  std::vector<std::string> Log;

protected:
  void mouseMoveEvent(QMouseEvent* e) override {
    // The global position does not depend on which widget receives the event, so it can be
    // compared with the plate's own mapToGlobal below.
    Log.push_back("move " + std::to_string(int(e->globalPosition().x())));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    Log.push_back(std::string("up ") + (e->button() == Qt::LeftButton ? "left" : "other"));
  }
};

TEST_F(ColorWatchTest, PlateDragFeedsTheDragTargetUntilTheButtonComesUp) {
  TargetWidget target;
  std::vector<std::string> log;
  FWatch->OnColorMouseDown = [&](TQelColorWatch* w, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
    // The target is chosen inside the press handler, so the moves that follow are already passed
    // on to it.
    w->DragTarget = &target;
  };
  FWatch->OnColorMouseUp = [&](TQelColorWatch*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    log.push_back("up");
  };
  QWidget* plate = FWatch->Plate1();
  Press(plate, {2, 3});
  Move(plate, {10, 3});
  Move(plate, {20, 3});
  Release(plate, {20, 3});
  Move(plate, {25, 3});  // after the drag: the target hears nothing more
  // Positions are reported in the watch's coordinates: the press at 2,3 on a plate standing at 5,5
  // arrives as 7,8.
  EXPECT_EQ(log, (std::vector<std::string>{"down 7,8", "up"}));
  const int x0 = int(plate->mapToGlobal(QPoint(10, 3)).x()), x1 = int(plate->mapToGlobal(QPoint(20, 3)).x());
  EXPECT_EQ(target.Log, (std::vector<std::string>{"move " + std::to_string(x0), "move " + std::to_string(x1),
                                                  "up left"}));
  // The release clears the pointer, so the watch does not keep the address of a local widget after
  // the test.
  EXPECT_EQ(FWatch->DragTarget, nullptr);
}

TEST_F(ColorWatchTest, DeleteBoxAsksTheOwnerAndLeavesTheParent) {
  QWidget grand;
  auto* parent = new QWidget(&grand);
  FWatch->setParent(parent);
  int asked = 0;
  FWatch->OnDeleteColorWatch = [&asked](TQelColorWatch*) { ++asked; };
  // The release calls the owner's handler once and also takes the watch out of its parent, which
  // leaves the fixture as its only owner when the local widgets are destroyed.
  Release(FWatch->DeleteBox(), {2, 2});
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(FWatch->parentWidget(), nullptr);
  QApplication::processEvents();
}

TEST_F(ColorWatchTest, SwappingExchangesColoursModeAndStatus) {
  TQelColorWatch other;
  // The two watches differ in every value compared, with this one keeping its initial status "L",
  // so a copy in one direction only would be noticed.
  FWatch->SetColor1(1);
  FWatch->SetColor2(2);
  FWatch->SetReadoutMode(3);
  other.SetColor1(10);
  other.SetColor2(20);
  other.SetReadoutMode(6);
  other.SetStatus("G");
  SwapColorWatches(FWatch.get(), &other);
  EXPECT_EQ(FWatch->Color1(), 10u);
  EXPECT_EQ(FWatch->Color2(), 20u);
  EXPECT_EQ(FWatch->ReadoutMode(), 6);
  EXPECT_EQ(FWatch->Status(), "G");
  EXPECT_EQ(other.Color1(), 1u);
  EXPECT_EQ(other.ReadoutMode(), 3);
  EXPECT_EQ(other.Status(), "L");
}

TEST_F(ColorWatchTest, PlatesPaintTheirColoursWithAnOutlineOnlyWhenApart) {
  FWatch->SetColor1(0x0000FF);  // red, 0x00BBGGRR
  FWatch->SetColor2(0xFF0000);  // blue
  const QImage apart = Face(FWatch.get());
  // Plate 1 at (5, 5, 40, 31), plate 2 at (190, 5, 40, 30).
  EXPECT_EQ(Bgr(apart.pixel(5, 5)), 0x000000u);
  // While the plates are apart the outline takes the outermost pixel, so the fill begins one pixel
  // in, at 6,6.
  EXPECT_EQ(Bgr(apart.pixel(6, 6)), 0x0000FFu);
  EXPECT_EQ(Bgr(apart.pixel(25, 20)), 0x0000FFu);
  EXPECT_EQ(Bgr(apart.pixel(210, 20)), 0xFF0000u);
  FWatch->SetColorPlatesTogether(true);
  const QImage together = Face(FWatch.get());
  // Side by side without outlines: (5, 5, 21, 30) and (24, 5, 21, 30).
  EXPECT_EQ(Bgr(together.pixel(5, 5)), 0x0000FFu);
  EXPECT_EQ(Bgr(together.pixel(10, 20)), 0x0000FFu);
  // Plate 2 covers x 24 to 44 here, so 40 lies well clear of the columns it shares with plate 1.
  EXPECT_EQ(Bgr(together.pixel(40, 20)), 0xFF0000u);
}

TEST_F(ColorWatchTest, PlatesShowTheirColoursThroughTheDisplayTransform) {
  // sRGB to a linear RGB with the same primaries: mid grey 128 becomes
  // about 55 (0.2158 of 255), pure red stays red.
  TProfileHolder srgb(cmsCreate_sRGBProfile());
  cmsCIExyY d65;
  cmsWhitePointFromTemp(&d65, 6504);
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  TToneCurveHolder linear(cmsBuildGamma(nullptr, 1.0));
  // One curve serves all three channels; a gamma of 1.0 leaves values unchanged, which is what
  // makes this profile linear.
  cmsToneCurve* curves[3] = {linear.get(), linear.get(), linear.get()};
  TProfileHolder linearProfile(cmsCreateRGBProfile(&d65, &primaries, curves));
  TTransformHolder toLinear(cmsCreateTransform(srgb.get(), TYPE_BGR_8, linearProfile.get(), TYPE_BGR_8,
                                               INTENT_RELATIVE_COLORIMETRIC, 0));
  ASSERT_NE(toLinear, nullptr);
  FWatch->DisplayTransform = toLinear.get();
  FWatch->SetColor1(0x808080);
  FWatch->SetColor2(0x0000FF);
  // 0x37 is 55, the linear value of 128 in each channel; the tolerance of 2 allows for rounding in
  // the conversion.
  EXPECT_TRUE(Near(FWatch->Plate1()->FillColor(), 0x373737, 2)) << std::hex << FWatch->Plate1()->FillColor();
  EXPECT_TRUE(Near(FWatch->Plate2()->FillColor(), 0x0000FF, 2)) << std::hex << FWatch->Plate2()->FillColor();
  // The values still read the colour itself.
  EXPECT_EQ(FWatch->ValuesBox()->Caption().substr(0, 6), "R: 128");
  // The transform is freed when the test body ends, before the fixture destroys the watch, so the
  // raw pointer is cleared first.
  FWatch->DisplayTransform = nullptr;
}

TEST(QelPanelTest, TwoBevelsFrameTheColour) {
  EnsureWidgetApplication();
  TQelPanel panel;
  panel.resize(10, 10);
  panel.SetBevelColor1(0xFF0000FF);  // a marker in the top byte is ignored
  panel.SetBevelColor2(0x00FF00);
  panel.SetColor(0xFF0000);
  const QImage face = Face(&panel);
  // Each bevel is one pixel wide: on this 10 by 10 panel the outer one takes rows and columns 0
  // and 9, the inner one 1 and 8, and the fill runs from 2 to 7.
  EXPECT_EQ(Bgr(face.pixel(0, 5)), 0x0000FFu);
  EXPECT_EQ(Bgr(face.pixel(9, 9)), 0x0000FFu);
  EXPECT_EQ(Bgr(face.pixel(1, 5)), 0x00FF00u);
  EXPECT_EQ(Bgr(face.pixel(8, 8)), 0x00FF00u);
  EXPECT_EQ(Bgr(face.pixel(2, 2)), 0xFF0000u);
  EXPECT_EQ(Bgr(face.pixel(7, 7)), 0xFF0000u);
}

}  // namespace
