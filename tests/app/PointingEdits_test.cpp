// Editing by pointing, on the program as put together: a colourist chooses
// a tool and a page by their keys and presses, drags and releases on the
// picture itself (the image view's own widget, real mouse events), or on the
// signal path's picture under the pages; the tests check what the user
// sees: the grade, the dots, the swatches, the zoom, the page shown and the
// undo steps. ctest also runs them on a 3840x2160 screen (scale 2).

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/pages/CLGridPage.h"
#include "app/pages/Curves2DPage.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelColorWatch.h"
#include "app/commands/FileCommands.h"
#include "app/commands/MainFormPages.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/OnImageTools.h"
#include "app/pages/TransformPage.h"
#include "controls/DisplacementGridBox.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelRadioGroup.h"
#include "controls/ViewZoom.h"
#include "pipeline/Envelope2DDots.h"
#include "pipeline/UndoRedoList.h"
#include "platform/PlatformKeys.h"
#include "platform/widgets/FixAltKeyForm.h"

using namespace vantorel::test;

namespace {

// A photo of many colours: the hue turns across it, the saturation grows
// down it, so every press lands on a colour of its own.
QImage ColourField(int w, int h) {
  QImage photo(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      photo.setPixel(x, y, QColor::fromHsvF(double(x) / w, 0.25 + 0.6 * y / h, 0.8).rgb());
  return photo;
}

struct TPointingCase;

class PointingTest : public MainFormTest {
public:
  void TearDown() override {
    ClearKeyStates();
    CloseEdited(form);
    MainFormTest::TearDown();
  }
  void Start() {
    // The keyboard as the program reads it: the application records the
    // modifier keys.
    static const bool fed = [] {
      InstallKeyStateFeeder();
      return true;
    }();
    (void)fed;
    form = StartedForm();
    if (const QScreen* s = form->screen()) form->setGeometry(s->availableGeometry());
    Settle();
    view = Parts(*form).Navigation()->ImageWithZoom1;
    ASSERT_NE(view, nullptr);
    const std::filesystem::path file = dir / "field.png";
    ASSERT_TRUE(ColourField(900, 300).save(QString::fromStdString(file.string())));
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(file.string(), false, true, false));
    Settle();
    ASSERT_FALSE(view->PictureShownRect().isEmpty());
  }
  void Settle() {
    SettleThreads(*form);
    HandleGuiEventsFor(50);
    SettleThreads(*form);
  }
  // A key as the user presses it on the window.
  void Key(Qt::Key key, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyClick(target, key, keys);
    Settle();
  }
  // The control point Fraction of the way across the picture as it was
  // shown when the case began.
  QPointF Over(double fx, double fy) const {
    const QRect r = shownBefore.isEmpty() ? view->PictureShownRect() : shownBefore;
    return {r.left() + fx * (r.width() - 1), r.top() + fy * (r.height() - 1)};
  }
  // A press, moves with the button held, and a release on the view, as a
  // hand makes them (the pointer first comes over the picture).
  void Drag(QPointF from, QPointF to, Qt::KeyboardModifiers keys = Qt::NoModifier, int steps = 4) {
    Hold(keys, true);
    Send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton, keys);
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, keys);
    for (int k = 1; k <= steps; ++k) Send(QEvent::MouseMove, from + (to - from) * k / steps, Qt::NoButton, Qt::LeftButton, keys);
    Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, keys);
    // The pointer's own events are taken before the keys are let go, as a
    // hand lets go of the button first.
    Settle();
    Hold(keys, false);
    Settle();
  }
  // The modifier keys pressed (or let go) on the window, as a hand does
  // before it clicks.
  void Hold(Qt::KeyboardModifiers keys, bool down) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    for (const auto& [flag, key] : {std::pair{Qt::ShiftModifier, Qt::Key_Shift}, std::pair{Qt::ControlModifier, Qt::Key_Control},
                                    std::pair{Qt::AltModifier, Qt::Key_Alt}}) {
      if (!keys.testFlag(flag)) continue;
      if (down)
        QTest::keyPress(target, key, keys);
      else
        QTest::keyRelease(target, key, Qt::NoModifier);
    }
  }
  void Click(QPointF at, Qt::KeyboardModifiers keys = Qt::NoModifier) { Drag(at, at, keys, 0); }
  void Send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers keys) {
    QCursor::setPos(view->mapToGlobal(at).toPoint());
    QMouseEvent e(type, at, view->mapToGlobal(at), button, buttons, keys);
    QApplication::sendEvent(view, &e);
  }
  QImage Shot() const { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // How many pixels of the picture differ between two shots.
  static int64_t Changed(const QImage& a, const QImage& b) {
    int64_t n = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
      for (int x = 0; x < std::min(a.width(), b.width()); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
  }
  int32_t Steps() const { return form->Doc.ActiveUndoList->Count(); }
  int32_t Swatches() const { return Parts(*form).AnalyzerSwatchList()->SwatchCount(); }
  TTransformPage* Transform() const { return Parts(*form).Navigation()->Transform; }
  // The photo pixel under a point of the view.
  QPoint PhotoAt(QPointF at) const {
    int32_t x = -1, y = -1;
    view->PaneAt(at.x(), at.y(), x, y);
    return {x, y};
  }
  // The view zoomed in (or out) from where it was about the photo column
  // under At (the photo is wider than the view's shape, so the zoom keeps
  // its column under the pointer; its rows stay centred while it is lower
  // than the view).
  bool ZoomedAbout(QPointF at, bool in) const {
    const int32_t was = zoomBefore.Right - zoomBefore.Left, now = view->MainView.Right - view->MainView.Left;
    if (in ? now >= was : now <= was) return false;
    TViewPane pane = view->Pane1;
    TViewZoom old = zoomBefore;
    pane.View = &old;
    const int32_t column = ViewZoomScreenToImageX(pane, view->ToDevice(at).x());
    // Within a device pixel's worth of photo pixels, before or after.
    const double slack = 1 + std::max(double(was), double(now)) / std::max(1, view->Pane1.Width);
    return std::abs(PhotoAt(at).x() - column) <= slack;
  }  std::string LastStep() const { return Steps() > 0 ? form->Doc.ActiveUndoList->Caption(Steps() - 1) : ""; }

  void RunCase(const TPointingCase& c);

  std::unique_ptr<TVantorelMainForm> form;
  TImageWithZoom* view = nullptr;
  int32_t swatchesBefore = 0;
  TViewZoom zoomBefore;
  QRect shownBefore;
};

// The document's whole grade as the undo list keeps it.
std::string GradeOf(TVantorelMainForm& form) {
  std::ostringstream out;
  form.Doc.SavePresetToStream(out, true);
  return out.str();
}

int32_t SelectedDots(const TDisplacementGridBox* box) { return box ? box->Lattice()->SelectedCount() : 0; }

// What a case does and what the user then sees.
struct TPointingCase {
  const char* Name;
  // The page (its key, 1..7) and the tool (keys, clicks) as a user chooses
  // them.
  Qt::Key Page;
  std::function<void(PointingTest&)> Choose;
  // On the picture.
  std::function<void(PointingTest&)> Act;
  // The undo step the edit records; null: the grade stays as it was.
  const char* Step;
  // What else the user sees change (a swatch, the zoom, selected dots).
  std::function<bool(PointingTest&)> Seen = nullptr;
  // Without a step: the grade stays, or only its dots' selection changes.
  bool KeepsGrade = true;
  // With a step: the picture shows the edit (a mask only shows what the
  // grade does differently inside and outside it).
  bool Regrades = true;
};

void PointingTest::RunCase(const TPointingCase& c) {
  shownBefore = QRect();
  Start();
  Key(c.Page);
  c.Choose(*this);
  Settle();
  const std::string grade = GradeOf(*form);
  const int32_t steps = Steps();
  swatchesBefore = Swatches();
  zoomBefore = view->MainView;
  shownBefore = view->PictureShownRect();
  const QImage before = Shot();
  c.Act(*this);
  if (c.Step) {
    EXPECT_TRUE(GradeOf(*form) != grade) << "the grade is as it was";
    if (c.Regrades) {
      EXPECT_GT(Changed(before, Shot()), 100) << "the picture is as it was";
    }
    ASSERT_EQ(Steps(), steps + 1) << LastStep();
    EXPECT_EQ(LastStep().rfind(c.Step, 0), 0u) << LastStep();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(GradeOf(*form) == grade) << "Ctrl+Z leaves another grade";
  } else {
    if (c.KeepsGrade) {
      EXPECT_TRUE(GradeOf(*form) == grade) << "the grade changed";
    }
    EXPECT_EQ(Steps(), steps) << LastStep();
  }
  if (c.Seen) {
    EXPECT_TRUE(c.Seen(*this));
  }
}

}  // namespace

// Every on-image tool acts from the picture on every page where it acts: an
// edit regrades the picture, is one undo step with its name, and Ctrl+Z
// takes the grade back; a tool that does not edit leaves the grade and the
// steps alone and shows what it does.
TEST_F(PointingTest, EveryToolActsFromThePictureOnItsPages) {
  const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return [k, m](PointingTest& t) { t.Key(k, m); };
  };
  // Keys one after the other, the last with Modifiers (Shift steps on to
  // the selected tool's next sub-tool).
  const auto keys = [](std::vector<Qt::Key> ks, Qt::KeyboardModifiers m) {
    return [ks, m](PointingTest& t) {
      for (size_t i = 0; i < ks.size(); ++i) t.Key(ks[i], i + 1 == ks.size() ? m : Qt::NoModifier);
    };
  };
  const auto drag = [](double x0, double y0, double x1, double y1, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return [=](PointingTest& t) { t.Drag(t.Over(x0, y0), t.Over(x1, y1), m); };
  };
  const auto click = [](double x, double y, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return [=](PointingTest& t) { t.Click(t.Over(x, y), m); };
  };
  const auto swatchAdded = [](PointingTest& t) { return t.Swatches() == t.swatchesBefore + 1; };
  const std::vector<TPointingCase> cases = {
      {"A/B, Move: the dot follows the drag", Qt::Key_3, key(Qt::Key_Q), drag(0.3, 0.8, 0.45, 0.6),
       "A/B Grid: move point "},
      {"A/B, Four: the cell follows the drag", Qt::Key_3, key(Qt::Key_W), drag(0.3, 0.8, 0.45, 0.6),
       "A/B Grid: move point "},
      {"A/B, Pull", Qt::Key_3, key(Qt::Key_E), click(0.6, 0.7), "Pull In tool"},
      {"A/B, Push", Qt::Key_3, keys({Qt::Key_E, Qt::Key_E}, Qt::ShiftModifier), click(0.6, 0.7), "Push Out tool"},
      {"A/B, Exact replace: Alt picks the target, a press moves the colour to it", Qt::Key_3,
       [](PointingTest& t) {
         QTest::mouseClick(t.Transform()->ABGridTATTypeRadioGroup->SwitchButton(0), Qt::LeftButton);
         t.Settle();
       },
       [](PointingTest& t) {
         t.Click(t.Over(0.1, 0.9), Qt::AltModifier);
         t.Click(t.Over(0.6, 0.9));
       },
       "Color Replace in Exact mode"},
      {"A/B, white balance picker", Qt::Key_3,
       [](PointingTest& t) {
         QTest::mouseClick(t.Transform()->WhiteBalancePickerGlyphSwitch, Qt::LeftButton);
         t.Settle();
       },
       click(0.55, 0.2), "White balance pick"},
      {"A/B, Marquee: the dots of the colours inside are selected", Qt::Key_3, key(Qt::Key_R),
       drag(0.2, 0.5, 0.4, 0.8), nullptr,
       [](PointingTest& t) { return SelectedDots(t.Transform()->DisplacementGridBox1) > 0; }, false},
      {"C/L, Move", Qt::Key_4, key(Qt::Key_Q), drag(0.3, 0.8, 0.35, 0.4), "Transform AL Grid Move"},
      {"C/L, Pull", Qt::Key_4, key(Qt::Key_E), click(0.6, 0.7), "Pull In tool"},
      {"2D curves, Move", Qt::Key_6, key(Qt::Key_Q), drag(0.3, 0.8, 0.4, 0.5), "Move R/B 2D curves"},
      {"2D curves, Pull", Qt::Key_6, key(Qt::Key_E), click(0.6, 0.7), "Pull in 2D curves"},
      {"Curves: the press picks the luminance curve's point, the drag moves it", Qt::Key_5, key(Qt::Key_Q),
       drag(0.5, 0.5, 0.5, 0.2), "Luminance curve point "},
      {"Mask: the press picks the mask curve's point, the drag moves it", Qt::Key_7, key(Qt::Key_Q),
       drag(0.5, 0.5, 0.5, 0.2), "Mask curve change", nullptr, true, false},
      {"Channel mixer, Move: the drag turns the colour", Qt::Key_1, key(Qt::Key_Q), drag(0.5, 0.5, 0.4, 0.2),
       "Change color hue/saturation with Channel Mixer"},
      {"Channel mixer, Four", Qt::Key_1, key(Qt::Key_W), click(0.5, 0.5), "Channel mixer hue rotate"},
      {"Swatch", Qt::Key_3, key(Qt::Key_T), click(0.5, 0.5), nullptr, swatchAdded},
      {"Shift+Alt with Move adds a swatch too", Qt::Key_3, key(Qt::Key_Q),
       click(0.5, 0.5, Qt::ShiftModifier | Qt::AltModifier), nullptr, swatchAdded},
      {"Zoom in, about the point", Qt::Key_3, key(Qt::Key_Y), click(0.25, 0.25), nullptr,
       [](PointingTest& t) { return t.ZoomedAbout(t.Over(0.25, 0.25), true); }},
      {"Zoom out, about the point (zoomed in first, so the photo overflows the view)", Qt::Key_3,
       [](PointingTest& t) {
         t.Key(Qt::Key_Equal, Qt::ControlModifier);
         t.Key(Qt::Key_Equal, Qt::ControlModifier);
         t.Key(Qt::Key_Y);
         t.Key(Qt::Key_Y, Qt::ShiftModifier);
       },
       click(0.25, 0.25), nullptr,
       [](PointingTest& t) { return t.ZoomedAbout(t.Over(0.25, 0.25), false); }},
  };
  for (const TPointingCase& c : cases) {
    SCOPED_TRACE(c.Name);
    RunCase(c);
    CloseEdited(form);
  }
}
