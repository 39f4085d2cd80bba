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
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/MainFormTestSupport.h"
#include "app/pages/CLGridPage.h"
#include "app/pages/Curves2DPage.h"
#include "app/pages/MaskPage.h"
#include "app/pages/SignalPathPanel.h"
#include "app/document/Texts.h"
#include "pipeline/units/LUTProcessing_2DCurves.h"
#include "pipeline/VantorelPreset.h"
#include "pipeline/LUTEffectChain.h"
#include "app/document/ProgramFlags.h"
#include "controls/QelComboBox.h"
#include "controls/AnalyzerSwatches.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelColorWatch.h"
#include "app/commands/FileCommands.h"
#include "app/commands/MainFormPages.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/OnImageTools.h"
#include "app/pages/TransformPage.h"
#include "app/view/DistributionView.h"
#include "controls/DisplacementGridBox.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelRadioGroup.h"
#include "controls/ViewZoom.h"
#include "colour/LibColorModels.h"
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
    BlockDiagramMode = false;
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
  // A stroke whose events all reach the program together, as a quick hand
  // or a busy machine hands them over: they wait in the window's queue
  // behind each other, the pointer long since where the stroke ended, and
  // only then does the program take them, one after the other. With
  // Release false the button is still held.
  void PostStroke(QPointF from, QPointF to, Qt::KeyboardModifiers keys, int steps, bool release = true) {
    const auto post = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
      QCoreApplication::postEvent(view, new QMouseEvent(type, at, view->mapToGlobal(at), button, buttons, keys));
    };
    post(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    post(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int k = 1; k <= steps; ++k) post(QEvent::MouseMove, from + (to - from) * k / steps, Qt::NoButton, Qt::LeftButton);
    if (release) post(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
  void QueuedDrag(QPointF from, QPointF to, Qt::KeyboardModifiers keys = Qt::NoModifier, int steps = 4) {
    // The pointer is at the stroke's end before the program takes its press.
    QCursor::setPos(view->mapToGlobal(to).toPoint());
    Settle();
    PostStroke(from, to, keys, steps);
    Settle();
  }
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
  // A flat reference picture of Colour, opened as a user does.
  void OpenReference(QColor colour) {
    const std::filesystem::path file = dir / "reference.png";
    QImage reference(300, 200, QImage::Format_RGB32);
    reference.fill(colour);
    ASSERT_TRUE(reference.save(QString::fromStdString(file.string())));
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadReferencePicture(file.string()));
    Settle();
  }
  int32_t Swatches() const { return Parts(*form).AnalyzerSwatchList()->SwatchCount(); }
  TTransformPage* Transform() const { return Parts(*form).Navigation()->Transform; }
  // The A/B page's current dot (column, row).
  QPoint CurrentABDot() const {
    const T2DEnvelopeDots& l = *Transform()->DisplacementGridBox1->Lattice();
    return {l.EditCol, l.EditRow};
  }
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
  QImage shotBefore;
  QPoint abDotBefore;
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
  shotBefore = before;
  abDotBefore = CurrentABDot();
  const std::shared_ptr<const T3DLut> lutBefore = form->Doc.CurrentLut();
  c.Act(*this);
  if (c.Step) {
    EXPECT_TRUE(GradeOf(*form) != grade) << "the grade is as it was";
    if (c.Regrades) {
      EXPECT_GT(Changed(before, Shot()), 100)
          << "the picture is as it was; a new LUT " << (form->Doc.CurrentLut() != lutBefore) << ", a frame to paint "
          << view->ReadyToPaint;
    }
    ASSERT_EQ(Steps(), steps + 1) << LastStep();
    EXPECT_EQ(LastStep().rfind(c.Step, 0), 0u) << LastStep();
    if (c.Seen) {
      EXPECT_TRUE(c.Seen(*this));
    }
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(GradeOf(*form) == grade) << "Ctrl+Z leaves another grade";
  } else {
    if (c.KeepsGrade) {
      EXPECT_TRUE(GradeOf(*form) == grade) << "the grade changed";
    }
    EXPECT_EQ(Steps(), steps) << LastStep();
    if (c.Seen) {
      EXPECT_TRUE(c.Seen(*this));
    }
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
  // Keys one after the other, all but the first with Modifiers (Shift
  // steps on to the selected tool's next sub-tool).
  const auto keys = [](std::vector<Qt::Key> ks, Qt::KeyboardModifiers m) {
    return [ks, m](PointingTest& t) {
      for (size_t i = 0; i < ks.size(); ++i) t.Key(ks[i], i > 0 ? m : Qt::NoModifier);
    };
  };
  const auto drag = [](double x0, double y0, double x1, double y1, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return [=](PointingTest& t) { t.Drag(t.Over(x0, y0), t.Over(x1, y1), m); };
  };
  const auto click = [](double x, double y, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return [=](PointingTest& t) { t.Click(t.Over(x, y), m); };
  };
  const auto swatchAdded = [](PointingTest& t) { return t.Swatches() == t.swatchesBefore + 1; };
  // The Mask page's channel, then a tool by its key.
  const auto maskChannel = [](int32_t channel, Qt::Key tool) {
    return [channel, tool](PointingTest& t) {
      Parts(*t.form).MaskEditor()->Mask1ChannelComboBoxController->SetSelectorPosition(channel);
      t.Key(tool);
    };
  };
  const std::vector<TPointingCase> cases = {
      {"A/B, Move: the dot follows the drag", Qt::Key_3, key(Qt::Key_Q), drag(0.3, 0.8, 0.45, 0.6),
       "A/B Grid: move point "},
      {"A/B, Move: a drag that leaves the picture still ends as one step", Qt::Key_3, key(Qt::Key_Q),
       drag(0.3, 0.8, -0.4, 0.5), "A/B Grid: move point "},
      {"A/B, Alt-press: the colour's dot becomes the current one, the picture comes back at the release", Qt::Key_3,
       key(Qt::Key_Q), click(0.6, 0.7, Qt::AltModifier), nullptr,
       [](PointingTest& t) {
         return t.CurrentABDot() != t.abDotBefore && Changed(t.shotBefore, t.Shot()) == 0;
       },
       false},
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
      {"A/B, the reference pane: a press takes its colour as the replace target", Qt::Key_3,
       [](PointingTest& t) {
         t.OpenReference(QColor(60, 160, 90));
         t.Key(Qt::Key_Equal);
       },
       click(0.5, 0.5), nullptr,
       [](PointingTest& t) {
         const uint32_t c = Parts(*t.form).ToolControls().BrushColor->Color1();  // 0x00BBGGRR
         return std::abs(int(c & 0xFF) - 60) <= 1 && std::abs(int((c >> 8) & 0xFF) - 160) <= 1 &&
                std::abs(int((c >> 16) & 0xFF) - 90) <= 1;
       }},
      {"A/B, Zoom window: the marquee becomes the view", Qt::Key_3,
       keys({Qt::Key_Y, Qt::Key_Y, Qt::Key_Y}, Qt::ShiftModifier), drag(0.2, 0.2, 0.5, 0.6), nullptr,
       [](PointingTest& t) {
         // The picture shows the marquee's part of the photo: from about its
         // first corner's photo pixel.
         const int32_t was = t.zoomBefore.Right - t.zoomBefore.Left;
         return t.view->MainView.Right - t.view->MainView.Left < was / 2;
       }},
      {"C/L, Move", Qt::Key_4, key(Qt::Key_Q), drag(0.3, 0.8, 0.35, 0.4), "Transform AL Grid Move"},
      {"C/L, Pull", Qt::Key_4, key(Qt::Key_E), click(0.6, 0.7), "Pull In tool"},
      {"C/L, Push", Qt::Key_4, keys({Qt::Key_E, Qt::Key_E}, Qt::ShiftModifier), click(0.6, 0.7), "Push Out tool"},
      {"C/L, Four", Qt::Key_4, key(Qt::Key_W), drag(0.3, 0.8, 0.35, 0.4), "Transform AL Grid Move"},
      {"C/L, Marquee: the dots of the colours inside are selected", Qt::Key_4, key(Qt::Key_R),
       drag(0.2, 0.5, 0.4, 0.8), nullptr,
       [](PointingTest& t) { return SelectedDots(Parts(*t.form).CLGridEditor()->DisplacementGridBoxLA) > 0; },
       false},
      {"2D curves, Move", Qt::Key_6, key(Qt::Key_Q), drag(0.3, 0.8, 0.4, 0.5), "Move R/B 2D curves"},
      // The pull moves the dots a little way: its box's own curve is
      // switched on, so that it shows.
      {"2D curves, Pull", Qt::Key_6, key(Qt::Key_E), click(0.6, 0.7), "Pull in 2D curves",
       [](PointingTest& t) { return Parts(*t.form).Curves2DEditor()->Curves2DRBGlyphSwitch->State(); }, true, false},
      {"Curves: the press picks the luminance curve's point, the drag moves it", Qt::Key_5, key(Qt::Key_Q),
       drag(0.5, 0.5, 0.5, 0.2), "Luminance curve point "},
      {"Curves, the Hue target tool: the drag turns the colour's hue in the RGB curves", Qt::Key_5,
       [](PointingTest& t) {
         QTest::mouseClick(Parts(*t.form).EditorTools().CurvesTATTypeRadioGroup->SwitchButton(3), Qt::LeftButton);
         t.Settle();
       },
       drag(0.5, 0.5, 0.5, 0.2), "Change RGB curves "},
      {"Curves, Shift with the Hue target tool: the drag turns the picked colour's hue", Qt::Key_5,
       [](PointingTest& t) {
         QTest::mouseClick(Parts(*t.form).EditorTools().CurvesTATTypeRadioGroup->SwitchButton(3), Qt::LeftButton);
         t.Settle();
       },
       drag(0.5, 0.5, 0.5, 0.1, Qt::ShiftModifier), "Change RGB curves "},
      {"Mask: the press picks the mask curve's point, the drag moves it", Qt::Key_7, key(Qt::Key_Q),
       drag(0.5, 0.5, 0.5, 0.2), "Mask curve change", nullptr, true, false},
      {"Mask, 3D HSL: the press marks the colour's region", Qt::Key_7,
       maskChannel(MaskChannel3DHSL, Qt::Key_Q),
       click(0.5, 0.5), "Change 3D Mask", nullptr, true, false},
      {"Mask, 3D HSL: a press on the margin around the photo changes nothing and records nothing", Qt::Key_7,
       maskChannel(MaskChannel3DHSL, Qt::Key_Q),
       click(0.5, -0.1), nullptr},
      {"Mask, HSP: the press sets the mask's ranges round the colour", Qt::Key_7,
       maskChannel(MaskChannelHSP, Qt::Key_Q),
       click(0.5, 0.5), "Change HSL Mask", nullptr, true, false},
      {"Mask, HSP: a press on the margin around the photo changes nothing and records nothing", Qt::Key_7,
       maskChannel(MaskChannelHSP, Qt::Key_Q),
       click(0.5, -0.1), nullptr},
      {"Mask, 3D HSL, Marquee: the colours inside join the mask", Qt::Key_7,
       maskChannel(MaskChannel3DHSL, Qt::Key_R),
       drag(0.2, 0.5, 0.4, 0.8), "Change 3D Mask", nullptr, true, false},
      {"Channel mixer, Move: the drag turns the colour", Qt::Key_1, key(Qt::Key_Q), drag(0.5, 0.5, 0.4, 0.2),
       "Change color hue/saturation with Channel Mixer"},
      {"Channel mixer, Four", Qt::Key_1, key(Qt::Key_W), click(0.5, 0.5), "Channel mixer hue rotate"},
      {"Channel mixer, Pull", Qt::Key_1, key(Qt::Key_E), click(0.5, 0.5), "Channel mixer hue rotate"},
      {"Swatch", Qt::Key_3, key(Qt::Key_T), click(0.5, 0.5), nullptr, swatchAdded},
      {"Swatch: a press on the margin around the photo adds none", Qt::Key_3, key(Qt::Key_T), click(0.5, -0.1),
       nullptr, [](PointingTest& t) { return t.Swatches() == t.swatchesBefore; }},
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

// At Zoom 1:1 (Ctrl+1) the pointer reads the photo pixel drawn under it at
// the screen's own pixels, whatever the screen's scale: the window system
// gives the pointer's place in control pixels, a screen pixel's corner
// divided by the scale (thirds at 1.5, quarters at 1.25 and 1.75), and each
// of eight neighbouring screen pixels reads the photo pixel the screen shows
// there. ctest runs this at scales 1, 1.25, 1.5, 1.75 and 2.
TEST_F(PointingTest, AtZoomOneToOneNeighbouringScreenPixelsReadNeighbouringPhotoPixels) {
  VantorelPreferences().SetItemIndex("PickerAreaComboBox", 0);  // one pixel
  Start();
  // Red counts the columns, green the rows.
  QImage ramp(1600, 1000, QImage::Format_RGB32);
  for (int y = 0; y < ramp.height(); ++y)
    for (int x = 0; x < ramp.width(); ++x) ramp.setPixel(x, y, qRgb(x % 256, y % 256, 128));
  const std::filesystem::path file = dir / "ramp.png";
  ASSERT_TRUE(ramp.save(QString::fromStdString(file.string())));
  ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(file.string(), false, true, false));
  Settle();
  Key(Qt::Key_1, Qt::ControlModifier);
  Settle();
  QWidget* window = view->window();
  const double scale = window->devicePixelRatioF();
  // What the screen shows, in its own pixels.
  const QImage screen = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(screen.size(), (QSizeF(window->size()) * scale).toSize()) << "not the screen's own pixels";
  const QPointF corner = view->mapTo(window, QPointF(0, 0));
  const QRect shown = view->PictureShownRect();
  // A screen pixel a third of the way into the picture.
  const QPoint first = ((corner + QPointF(shown.left() + shown.width() / 3, shown.top() + shown.height() / 3)) * scale)
                           .toPoint();
  const TEditorPatternState& picker = Parts(*form).EditorState();
  std::vector<int> reds, greens;
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(testing::Message() << "screen pixel " << k);
    const QPoint device = first + QPoint(k, k);
    const QRgb drawn = screen.pixel(device);
    Send(QEvent::MouseMove, QPointF(device) / scale - corner, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    ASSERT_TRUE(picker.PickerLive);
    const int red = int((picker.PickerSourceColor >> 16) & 0xFF), green = int((picker.PickerSourceColor >> 8) & 0xFF);
    EXPECT_EQ(red, qRed(drawn)) << "column";
    EXPECT_EQ(green, qGreen(drawn)) << "row";
    reds.push_back(red);
    greens.push_back(green);
  }
  // One photo pixel to one screen pixel.
  for (size_t k = 1; k < reds.size(); ++k) {
    EXPECT_EQ((reds[k] - reds[0] + 256) % 256, int(k)) << "column read at step " << k;
    EXPECT_EQ((greens[k] - greens[0] + 256) % 256, int(k)) << "row read at step " << k;
  }
}

// The replace tools on the A/B page, as a colourist uses them: the target
// is Alt+clicked on the picture (or clicked on the reference pane), then a
// click on the red patch moves the red by the tool's parts of the move.
// Each case says what the red patch then shows: the hue and chroma tools
// keep its lightness; the Luminance and Exact tools bring its lightness to
// the target's (as far as the grid's bend reaches: black lies beyond it,
// so red goes well towards it and never away).
TEST_F(PointingTest, TheReplaceToolsMoveTheClickedColourToTheTarget) {
  const QColor red(200, 40, 40), black(0, 0, 0), white(255, 255, 255), yellow(230, 210, 40), grey(60, 60, 60);
  // Model lightness and chroma of a colour as the grid sees it.
  const auto model = [](QColor c) {
    float l = 0, a = 0, b = 0;
    SelectedColorModel().Forward(l, a, b, float(c.redF()), float(c.greenF()), float(c.blueF()));
    return std::array<double, 3>{l, a, b};
  };
  enum TWhere { OnThePicture, OnTheReference };
  const struct {
    const char* Name;
    int32_t Tool;  // 0 Exact, 1 Color, 2 Hue, 3 Luminance
    QColor Target;
    TWhere From;
    // How near the red's lightness comes to the target's: 0..1 of the way
    // at least, and whether its chroma takes the target's.
    double LightnessWay;
    bool TakesChroma;
  } cases[] = {
      {"Luminance, black target: red goes darker", 3, black, OnThePicture, 0.6, false},
      {"Luminance, white target: red goes lighter", 3, white, OnThePicture, 0.6, false},
      {"Luminance, dark grey target: red takes its lightness", 3, grey, OnThePicture, 0.9, false},
      {"Exact, yellow target from the picture: red becomes yellow", 0, yellow, OnThePicture, 0.9, true},
      {"Exact, yellow target from the reference: red becomes yellow", 0, yellow, OnTheReference, 0.9, true},
      {"Color, yellow target: red takes its colour, keeps its lightness", 1, yellow, OnThePicture, 0.0, true},
  };
  // The grid's two shapes, as its buttons choose them: a circle of spokes
  // and a square lattice.
  for (const int32_t shape : {1, 0})
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SCOPED_TRACE(shape == 1 ? "circular grid" : "square grid");
    VantorelPreferences().SetItemIndex("PickerAreaComboBox", 0);  // one pixel
    Start();
    // The target's patch on the left, the red one on the right.
    QImage patches(600, 300, QImage::Format_RGB32);
    patches.fill(red);
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 300; ++x) patches.setPixelColor(x, y, c.Target);
    const std::filesystem::path file = dir / "patches.png";
    ASSERT_TRUE(patches.save(QString::fromStdString(file.string())));
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(file.string(), false, true, false));
    Settle();
    Key(Qt::Key_3);
    QTest::mouseClick(Transform()->ABGridShapeRadioGroup->SwitchButton(shape), Qt::LeftButton);
    Settle();
    ASSERT_EQ(Transform()->DisplacementGridBox1->Lattice()->Circular, shape == 1);
    QTest::mouseClick(Transform()->ABGridTATTypeRadioGroup->SwitchButton(c.Tool), Qt::LeftButton);
    Settle();
    const QPointF targetAt = Over(0.25, 0.5), redAt = Over(0.75, 0.5);
    if (c.From == OnTheReference) {
      OpenReference(c.Target);
      Key(Qt::Key_Equal);
      Click(Over(0.5, 0.5));
      Key(Qt::Key_Equal);
    } else {
      Click(targetAt, Qt::AltModifier);
    }
    const int32_t steps = Steps();
    Click(redAt);
    ASSERT_EQ(Steps(), steps + 1) << LastStep();
    const QImage after = Shot();
    const QColor shown = after.pixelColor((redAt * after.devicePixelRatio()).toPoint());
    const auto source = model(red), target = model(c.Target), result = model(shown);
    SCOPED_TRACE(testing::Message() << "red shows " << shown.red() << "," << shown.green() << "," << shown.blue()
                                    << "; lightness " << source[0] << " -> " << result[0] << ", target " << target[0]);
    const double before = std::abs(source[0] - target[0]), now = std::abs(result[0] - target[0]);
    if (c.LightnessWay > 0) {
      EXPECT_LE(now, (1 - c.LightnessWay) * before + 1.5) << "the lightness stays away from the target's";
      EXPECT_TRUE((result[0] - source[0]) * (target[0] - source[0]) > 0) << "the lightness moved away";
    } else {
      EXPECT_NEAR(result[0], source[0], 3) << "the lightness changed";
    }
    if (c.TakesChroma) {
      EXPECT_NEAR(result[1], target[1], 3) << "chroma a";
      EXPECT_NEAR(result[2], target[2], 3) << "chroma b";
    } else {
      EXPECT_LT(std::hypot(result[1] - source[1], result[2] - source[2]), 0.5 * std::hypot(source[1], source[2]))
          << "the chroma changed";
    }
    CloseEdited(form);
  }
}

// A drag on the picture whose release never comes back to it (the page
// is switched by its key while the button is held, the right button opens
// the picture's menu, which takes the release, or another window takes the
// focus) ends there: the edit it made so far is one undo step that Ctrl+Z
// takes back, and the pointer moving on over the picture afterwards, with
// no button held, changes the grade no more.
TEST_F(PointingTest, ADragWhoseReleaseGoesElsewhereEndsWithItsUndoStep) {
  enum TCut { PageKey, RightButton, OtherWindow };
  const auto curveTool = [](PointingTest& t) {
    QTest::mouseClick(Parts(*t.form).EditorTools().CurvesTATTypeRadioGroup->SwitchButton(3), Qt::LeftButton);
    t.Settle();
  };
  const auto key = [](Qt::Key k) { return [k](PointingTest& t) { t.Key(k); }; };
  const struct {
    const char* Name;
    Qt::Key Page;
    std::function<void(PointingTest&)> Choose;
    TCut Cut;
    const char* Step;
  } cases[] = {
      {"Curves, Hue target tool, the page switched", Qt::Key_5, curveTool, PageKey, "Change RGB curves "},
      {"Curves, Hue target tool, the right button", Qt::Key_5, curveTool, RightButton, "Change RGB curves "},
      {"Curves, Hue target tool, another window", Qt::Key_5, curveTool, OtherWindow, "Change RGB curves "},
      {"Channel mixer, Move, the page switched", Qt::Key_1, key(Qt::Key_Q), PageKey,
       "Change color hue/saturation with Channel Mixer"},
      {"A/B, Move, the page switched", Qt::Key_3, key(Qt::Key_Q), PageKey, "A/B Grid: move point "},
      {"A/B, Move, the right button", Qt::Key_3, key(Qt::Key_Q), RightButton, "A/B Grid: move point "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Start();
    // The program's window is the one the user works in.
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    Key(c.Page);
    c.Choose(*this);
    Settle();
    ASSERT_TRUE(view->isActiveWindow());
    shownBefore = view->PictureShownRect();
    const std::string grade = GradeOf(*form);
    const int32_t steps = Steps();
    const QPointF from = Over(0.5, 0.5), to = Over(0.45, 0.25);
    Send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    for (int k = 1; k <= 4; ++k)
      Send(QEvent::MouseMove, from + (to - from) * k / 4, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    Settle();
    ASSERT_TRUE(GradeOf(*form) != grade) << "the drag edits nothing";
    std::unique_ptr<QWidget> other;
    switch (c.Cut) {
      case PageKey:
        // The release still comes to the picture, on another page.
        Key(c.Page == Qt::Key_3 ? Qt::Key_5 : Qt::Key_3);
        Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        break;
      case RightButton:
        // The menu takes the release; Escape closes it.
        Send(QEvent::MouseButtonPress, to, Qt::RightButton, Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
        Settle();
        if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
        break;
      case OtherWindow:
        other = std::make_unique<QWidget>();
        other->resize(200, 100);
        other->show();
        other->activateWindow();
        QApplication::setActiveWindow(other.get());
        break;
    }
    Settle();
    EXPECT_EQ(Steps(), steps + 1) << LastStep();
    EXPECT_EQ(LastStep().rfind(c.Step, 0), 0u) << LastStep();
    const std::string ended = GradeOf(*form);
    if (other) {
      other.reset();
      form->activateWindow();
      QApplication::setActiveWindow(form.get());
      Settle();
    }
    // The pointer goes on over the picture with no button held.
    for (int k = 0; k <= 4; ++k)
      Send(QEvent::MouseMove, Over(0.2 + 0.15 * k, 0.8 - 0.1 * k), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    Settle();
    EXPECT_TRUE(GradeOf(*form) == ended) << "a move without a button changed the grade";
    EXPECT_EQ(Steps(), steps + 1) << LastStep();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(GradeOf(*form) == grade) << "Ctrl+Z leaves another grade";
    CloseEdited(form);
  }
}

// The signal path under the pages, as the mouse finds it: the block under
// the pointer is marked, a click shows its page, a double-click switches its
// effect off or on as one undo step, and a second one switches it back.
TEST_F(PointingTest, TheSignalPathsBlocksAnswerTheMouse) {
  Start();
  TSignalPathPanel* panel = Parts(*form).SignalPathPanel();
  ASSERT_NE(panel, nullptr);
  QWidget* picture = panel->PictureWidget();
  ASSERT_NE(picture, nullptr);
  ASSERT_TRUE(picture->isVisible());
  const TSignalPathLayout layout = LayoutFixedSignalPath(panel->Inputs(), [](const std::string& t) { return Tr(t); });
  const TFixedSignalPathGeometry g = FixedSignalPathGeometry(layout, picture->width(), form->font());
  const auto centre = [&](const std::string& label) {
    const TSignalPathBlock* b = layout.Find(Tr(label));
    return b ? g.BlockBox(*b).center() : QPointF(-1, -1);
  };
  const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, picture->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(picture, &e);
  };
  const auto pictureNow = [&] { return picture->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  const struct {
    const char* Label;
    int32_t Page;  // -1: the block's unit has no page of its own
  } blocks[] = {{"WB", -1},           {"CM", piChannels}, {"Volume", piVolume}, {"A/B", piTransform},
                {"C/L", piCLGrid},   {"Curves", piCurves}, {"2DCur", piCurves2D}, {"Mask", piMask},
                {"Master", piMask}};
  for (const auto& b : blocks) {
    SCOPED_TRACE(b.Label);
    const QPointF at = centre(b.Label);
    ASSERT_GE(at.x(), 0);
    // Hovering marks the block.
    send(QEvent::MouseMove, QPointF(2, 2), Qt::NoButton, Qt::NoButton);
    const QImage unmarked = pictureNow();
    send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    EXPECT_GT(Changed(unmarked, pictureNow()), 20) << "no mark under the pointer";
    // A click shows its page; from another page first.
    Key(b.Page == piTransform ? Qt::Key_1 : Qt::Key_3);
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    Settle();
    if (b.Page >= 0) {
      EXPECT_EQ(Parts(*form).Navigation()->PageIndex(), b.Page);
    }
  }
  // A double-click switches the effect; a second one switches it back.
  for (const char* label : {"CM", "A/B", "Curves", "Mask", "Master"}) {
    SCOPED_TRACE(label);
    const QPointF at = centre(label);
    const std::string grade = GradeOf(*form);
    const int32_t steps = Steps();
    send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    const QImage before = pictureNow();
    QTest::mouseDClick(picture, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    Settle();
    ASSERT_EQ(Steps(), steps + 1) << LastStep();
    EXPECT_EQ(LastStep().rfind("Switch ", 0), 0u) << LastStep();
    EXPECT_TRUE(GradeOf(*form) != grade);
    EXPECT_GT(Changed(before, pictureNow()), 20) << "the block is drawn as it was";
    QTest::mouseDClick(picture, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    Settle();
    EXPECT_EQ(Steps(), steps + 2) << LastStep();
    EXPECT_TRUE(GradeOf(*form) == grade) << "switched twice, the grade is not as it was";
  }
}

// A click on the Mask or the Master block of the signal path shows the
// Tools page with that block's panel alone; choosing the page by its key
// then shows both panels again.
TEST_F(PointingTest, TheMaskAndMasterBlocksShowTheirOwnPanel) {
  Start();
  TSignalPathPanel* panel = Parts(*form).SignalPathPanel();
  QWidget* picture = panel->PictureWidget();
  const TSignalPathLayout layout = LayoutFixedSignalPath(panel->Inputs(), [](const std::string& t) { return Tr(t); });
  const TFixedSignalPathGeometry g = FixedSignalPathGeometry(layout, picture->width(), form->font());
  QWidget* mask = Parts(*form).MaskEditor();
  QWidget* master = Parts(*form).GrandMasterPage();
  ASSERT_NE(mask, nullptr);
  ASSERT_NE(master, nullptr);
  const auto clickBlock = [&](const char* label) {
    const TSignalPathBlock* b = layout.Find(Tr(label));
    ASSERT_NE(b, nullptr) << label;
    const QPointF at = g.BlockBox(*b).center();
    for (const auto& [type, button, buttons] :
         {std::tuple{QEvent::MouseMove, Qt::NoButton, Qt::MouseButtons(Qt::NoButton)},
          std::tuple{QEvent::MouseButtonPress, Qt::LeftButton, Qt::MouseButtons(Qt::LeftButton)},
          std::tuple{QEvent::MouseButtonRelease, Qt::LeftButton, Qt::MouseButtons(Qt::NoButton)}}) {
      QMouseEvent e(type, at, picture->mapToGlobal(at), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(picture, &e);
    }
    Settle();
  };
  // Seen: shown and not pushed off the page's bottom.
  const auto seen = [&](QWidget* w) {
    QWidget* sheet = w->parentWidget();
    return w->isVisible() && sheet && w->geometry().bottom() <= sheet->height();
  };
  const struct {
    const char* Block;
    bool Mask, Master;
  } cases[] = {{"Mask", true, false}, {"Master", false, true}, {"Mask", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Block);
    Key(Qt::Key_3);
    clickBlock(c.Block);
    EXPECT_EQ(Parts(*form).Navigation()->PageIndex(), piMask);
    EXPECT_EQ(mask->isVisible(), c.Mask);
    EXPECT_EQ(master->isVisible(), c.Master);
    EXPECT_TRUE(seen(c.Mask ? mask : master));
  }
  // The page's key, on the page itself and from another page, shows it
  // whole.
  clickBlock("Master");
  Key(Qt::Key_7);
  EXPECT_TRUE(mask->isVisible() && master->isVisible()) << "on the page itself";
  clickBlock("Mask");
  Key(Qt::Key_3);
  Key(Qt::Key_7);
  EXPECT_TRUE(mask->isVisible() && master->isVisible()) << "from another page";
}

// The block diagram, reached as a user does (Ctrl+Shift+Q twice lets the
// diagram be edited, Ctrl+Shift+N twice shows it): a click on a block shows
// its page with its unit, a double-click switches the block's effect, and a
// block dragged onto another moves there as one undo step.
TEST_F(PointingTest, TheBlockDiagramAnswersTheMouse) {
  Start();
  for (int k = 0; k < 2; ++k) Key(Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
  for (int k = 0; k < 2; ++k) Key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(BlockDiagramMode);
  ASSERT_EQ(form->Doc.Preset->Mode, 2);
  TSignalPathPanel* panel = Parts(*form).SignalPathPanel();
  QWidget* picture = panel->PictureWidget();
  ASSERT_NE(picture, nullptr);
  TLUTEffectChain& chain = *form->Doc.Preset->Chain;
  // The centre of the first drawn block of an effect type, and its index.
  const auto block = [&](int32_t type, int32_t& index) {
    for (int32_t i = 0; i < chain.BlockCount(); ++i) {
      const TLUTEffectBlock& b = chain.Blocks[size_t(i)];
      if (b.EffectType != type || !b.LaidOut || b.NotDrawn) continue;
      const TRect r = b.GetRect();
      index = i;
      return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    index = -1;
    return QPoint(-1, -1);
  };
  const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, picture->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(picture, &e);
  };
  int32_t ab = -1, mixer = -1;
  const QPoint abAt = block(7, ab), mixerAt = block(5, mixer);
  ASSERT_GE(ab, 0);
  ASSERT_GE(mixer, 0);
  // A click shows the block's page with its own unit.
  Key(Qt::Key_1);
  send(QEvent::MouseMove, abAt, Qt::NoButton, Qt::NoButton);
  send(QEvent::MouseButtonPress, abAt, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, abAt, Qt::LeftButton, Qt::NoButton);
  Settle();
  EXPECT_EQ(Parts(*form).Navigation()->PageIndex(), piTransform);
  EXPECT_EQ(chain.ActiveBlock, ab);
  // A double-click switches its effect.
  TLUTProcessingUnit* unit = chain.GetUnit(ab);
  const bool wasOn = unit->IsActive();
  int32_t steps = Steps();
  QTest::mouseDClick(picture, Qt::LeftButton, Qt::NoModifier, abAt);
  Settle();
  EXPECT_NE(unit->IsActive(), wasOn);
  ASSERT_EQ(Steps(), steps + 1);
  EXPECT_EQ(LastStep().rfind("Switch ", 0), 0u) << LastStep();
  // A block dragged onto another moves there.
  steps = Steps();
  const std::vector<TLUTEffectBlockLayout> before(chain.Blocks.begin(), chain.Blocks.end());
  send(QEvent::MouseMove, mixerAt, Qt::NoButton, Qt::NoButton);
  send(QEvent::MouseButtonPress, mixerAt, Qt::LeftButton, Qt::LeftButton);
  for (int k = 1; k <= 4; ++k)
    send(QEvent::MouseMove, mixerAt + (abAt - mixerAt) * k / 4, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, abAt, Qt::LeftButton, Qt::NoButton);
  Settle();
  ASSERT_EQ(Steps(), steps + 1) << LastStep();
  EXPECT_EQ(LastStep().rfind("Move ", 0), 0u) << LastStep();
  std::vector<int32_t> inputsBefore, inputsAfter;
  for (const TLUTEffectBlockLayout& b : before) inputsBefore.insert(inputsBefore.end(), {b.Input1, b.Input2, b.Input3});
  for (const TLUTEffectBlock& b : chain.Blocks) inputsAfter.insert(inputsAfter.end(), {b.Input1, b.Input2, b.Input3});
  EXPECT_NE(inputsAfter, inputsBefore) << "the chain is wired as it was";
}

// The colour spread behind the A/B grid is there as the program opens a
// photo from its command line, also when the window draws the grid before
// the first calculation has handed over its stages (a busy machine, a small
// screen): the spread then follows once the calculation is done. A Move on
// the picture keeps it. The calculation is held back here until the window
// is shown, so the draw comes first every time.
TEST_F(PointingTest, TheABGridShowsTheColourSpreadFromTheStart) {
  const std::filesystem::path file = dir / "field.png";
  ASSERT_TRUE(ColourField(900, 300).save(QString::fromStdString(file.string())));
  SetCommandLineArguments(std::vector<std::string>{"vantorel", file.string()});
  form = std::make_unique<TVantorelMainForm>();
  {
    const TVantorelDocument::TCalculatorPause held = form->Doc.PauseCalculator();
    form->show();
    HandleGuiEventsFor(50);
  }
  view = Parts(*form).Navigation()->ImageWithZoom1;
  Settle();
  Settle();
  TDisplacementGridBox* box = Transform()->DisplacementGridBox1;
  // What the box draws behind its lattice.
  const auto behind = [box] { return box->Background().Image().convertToFormat(QImage::Format_RGB32); };
  const QImage shown = behind();
  Parts(*form).DistributionView()->DrawABDistribution(true);
  const QImage spread = behind();
  EXPECT_EQ(Changed(shown, spread), 0) << "the spread is missing";
  // The plane without the spread is another picture: there is a spread to
  // see.
  QAction* distribution = MenuItem(*form, "View", "A/B and C/L color distribution");
  ASSERT_NE(distribution, nullptr);
  distribution->trigger();
  Parts(*form).DistributionView()->DrawABDistribution(true);
  EXPECT_GT(Changed(behind(), spread), 200) << "no spread to see";
  distribution->trigger();
  Parts(*form).DistributionView()->DrawABDistribution(true);
  Settle();
  // A Move on the picture leaves it there.
  Key(Qt::Key_Q);
  shownBefore = view->PictureShownRect();
  Drag(Over(0.3, 0.8), Over(0.45, 0.6));
  EXPECT_EQ(Changed(behind(), spread), 0) << "the spread is gone after a Move";
}

// The replace tools' target colour shows with the replace tools from the
// start: on the A/B page as the window opens, and it shows the colour an
// Alt+click on the picture picks; on the Curves page too, and not on pages
// without replace tools.
TEST_F(PointingTest, TheReplaceTargetColourShowsWithTheReplaceTools) {
  Start();
  ASSERT_EQ(Parts(*form).Navigation()->PageIndex(), piTransform);
  QWidget* brush = Parts(*form).ToolControls().BrushColor;
  ASSERT_NE(brush, nullptr);
  const auto seen = [&] {
    const QRect on(brush->mapTo(form.get(), QPoint(0, 0)), brush->size());
    return brush->isVisible() && QRect(QPoint(0, 0), form->size()).contains(on);
  };
  EXPECT_TRUE(seen()) << "not shown as the window opens";
  EXPECT_TRUE(Transform()->ABGridTATTypeRadioGroup->isVisible());
  QTest::mouseClick(Transform()->ABGridTATTypeRadioGroup->SwitchButton(0), Qt::LeftButton);
  Settle();
  Click(Over(0.2, 0.5), Qt::AltModifier);
  const QImage plate = brush->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QColor picked = plate.pixelColor(plate.width() / 2, plate.height() / 2);
  const uint32_t c = Parts(*form).ToolControls().BrushColor->Color1();  // 0x00BBGGRR
  EXPECT_EQ(picked, QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)))
      << "the watch shows another colour";
  EXPECT_NE(picked, QColor(Qt::white)) << "the target was not picked";
  const std::pair<Qt::Key, bool> pages[] = {{Qt::Key_5, true}, {Qt::Key_7, false}, {Qt::Key_1, false}, {Qt::Key_3, true}};
  for (const auto& [page, shown] : pages) {
    Key(page);
    EXPECT_EQ(seen(), shown) << "page key " << page;
  }
}

// A stroke is the same edit however its events reach the program: a press,
// moves and a release taken one by one as the hand makes them, or all
// waiting together in the queue (a quick flick, a busy machine), the
// pointer long since at the stroke's end. Each event acts where it
// happened and with the keys it carries (no key is held here while the
// queued stroke is taken).
TEST_F(PointingTest, AStrokeIsTheSameEditHoweverItsEventsArrive) {
  const auto key = [](Qt::Key k) { return [k](PointingTest& t) { t.Key(k); }; };
  const struct {
    const char* Name;
    Qt::Key Page;
    std::function<void(PointingTest&)> Choose;
    QPointF From, To;
    Qt::KeyboardModifiers Keys;
  } cases[] = {
      {"A/B, Move", Qt::Key_3, key(Qt::Key_Q), {0.3, 0.5}, {0.15, 0.5}, Qt::NoModifier},
      {"A/B, Move with Shift: the dot's brightness", Qt::Key_3, key(Qt::Key_Q), {0.3, 0.5}, {0.3, 0.2},
       Qt::ShiftModifier},
      {"A/B, Four", Qt::Key_3, key(Qt::Key_W), {0.3, 0.8}, {0.45, 0.6}, Qt::NoModifier},
      {"C/L, Move", Qt::Key_4, key(Qt::Key_Q), {0.3, 0.8}, {0.35, 0.4}, Qt::NoModifier},
      {"2D curves, Move", Qt::Key_6, key(Qt::Key_Q), {0.3, 0.8}, {0.4, 0.5}, Qt::NoModifier},
      {"Curves, the picked point", Qt::Key_5, key(Qt::Key_Q), {0.5, 0.5}, {0.35, 0.5}, Qt::NoModifier},
      {"Curves, Shift with the Hue target tool", Qt::Key_5,
       [](PointingTest& t) {
         QTest::mouseClick(Parts(*t.form).EditorTools().CurvesTATTypeRadioGroup->SwitchButton(3), Qt::LeftButton);
         t.Settle();
       },
       {0.5, 0.5}, {0.5, 0.1}, Qt::ShiftModifier},
      {"Mask, the picked curve point", Qt::Key_7, key(Qt::Key_Q), {0.5, 0.5}, {0.5, 0.2}, Qt::NoModifier},
      {"Channel mixer, Move", Qt::Key_1, key(Qt::Key_Q), {0.5, 0.5}, {0.4, 0.2}, Qt::NoModifier},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Start();
    Key(c.Page);
    c.Choose(*this);
    Settle();
    shownBefore = view->PictureShownRect();
    const std::string grade = GradeOf(*form);
    const int32_t steps = Steps();
    const QPointF from = Over(c.From.x(), c.From.y()), to = Over(c.To.x(), c.To.y());
    Drag(from, to, c.Keys);
    const std::string handDrag = GradeOf(*form);
    ASSERT_TRUE(handDrag != grade) << "the drag edits nothing";
    ASSERT_EQ(Steps(), steps + 1) << LastStep();
    const std::string step = LastStep();
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(GradeOf(*form) == grade) << "Ctrl+Z leaves another grade";
    const int32_t undone = Steps();
    QueuedDrag(from, to, c.Keys);
    EXPECT_TRUE(GradeOf(*form) == handDrag) << "the queued stroke made another edit";
    EXPECT_EQ(Steps(), undone) << "one step for the stroke, in place of the one undone";
    EXPECT_EQ(LastStep(), step);
    CloseEdited(form);
  }
}

namespace {

// A photo large enough that opening it takes the program a while: smooth
// light with a fine grain over it, the kind of picture a camera makes.
std::filesystem::path LargePhoto(const std::filesystem::path& dir, int w, int h) {
  QImage photo(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int grain = int((x * 7919u + y * 104729u) % 23u) - 11;
      row[x] = qRgb(std::clamp(40 + 180 * x / w + grain, 0, 255), std::clamp(60 + 150 * y / h + grain, 0, 255),
                    std::clamp(120 + grain, 0, 255));
    }
  }
  const std::filesystem::path file = dir / "large.png";
  photo.save(QString::fromStdString(file.string()));
  return file;
}

// What the window shows while a photo opens, looked at each time its event
// loop takes a turn: whether it said that it was opening, with the busy
// cursor, and painted the picture's place meanwhile.
class TOpeningWatch : public QObject {
public:
  explicit TOpeningWatch(TImageWithZoom& view) : FView(view) {
    view.installEventFilter(this);
    FTick.setInterval(0);
    QObject::connect(&FTick, &QTimer::timeout, [this] { Look(); });
    FTick.start();
  }
  bool SaidOpening = false, BusyCursor = false, PaintedMeanwhile = false;
  std::string Note;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !FView.Note().isEmpty()) PaintedMeanwhile = true;
    return false;
  }

private:
  void Look() {
    if (FView.Note().isEmpty()) return;
    SaidOpening = true;
    Note = FView.Note().toStdString();
    const QCursor* cursor = QApplication::overrideCursor();
    if (cursor && cursor->shape() == Qt::WaitCursor) BusyCursor = true;
  }
  TImageWithZoom& FView;
  QTimer FTick;
};

}  // namespace

// A drag begun while a large photo opens (File > Open, and the hand goes on
// to the picture at once) is no edit: the window says that it is opening
// the photo, shows the busy cursor and goes on painting meanwhile, takes
// neither the press nor the moves, records no step, and once the photo is
// in, a release that comes late records none either.
TEST_F(PointingTest, ADragWhileAPhotoOpensIsNoEdit) {
  const std::filesystem::path large = LargePhoto(dir.Path(), 3000, 2000);
  for (const bool releaseLate : {false, true}) {
    SCOPED_TRACE(releaseLate ? "released after the photo is in" : "released while it opens");
    Start();
    Key(Qt::Key_3);
    Key(Qt::Key_Q);
    shownBefore = view->PictureShownRect();
    const std::string grade = GradeOf(*form);
    const int32_t steps = Steps();
    const QPointF from = Over(0.3, 0.5), to = Over(0.15, 0.5);
    QCursor::setPos(view->mapToGlobal(to).toPoint());
    Settle();
    // The press, the moves (and the release) wait behind the key that
    // opens the photo.
    PostStroke(from, to, Qt::NoModifier, 4, !releaseLate);
    TOpeningWatch watch(*view);
    {
      const ScopedDialogAnswer answer(large.string());
      Key(Qt::Key_O, Qt::ControlModifier);
    }
    ASSERT_EQ(form->Doc.SourceImage.GetWidth(), 3000) << "the photo did not open";
    if (releaseLate) {
      Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      Settle();
    }
    EXPECT_EQ(Steps(), steps) << LastStep();
    EXPECT_TRUE(GradeOf(*form) == grade) << "the grade changed";
    EXPECT_TRUE(watch.SaidOpening) << "the window did not say it was opening the photo";
    EXPECT_EQ(watch.Note, "Opening large.png...");
    EXPECT_TRUE(watch.BusyCursor);
    EXPECT_TRUE(watch.PaintedMeanwhile) << "the picture's place was not painted while the photo opened";
    EXPECT_TRUE(view->Note().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The picture answers the hand again.
    shownBefore = view->PictureShownRect();
    Drag(Over(0.3, 0.5), Over(0.15, 0.5));
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(LastStep().rfind("A/B Grid: move point ", 0), 0u) << LastStep();
    CloseEdited(form);
  }
}

// A photo named on the command line opens in a window that is already on
// the screen: it says it is opening the photo and paints meanwhile, where
// it used to stay away (or black) until the photo was in.
TEST_F(PointingTest, APhotoFromTheCommandLineOpensInAShownWindow) {
  const std::filesystem::path large = LargePhoto(dir.Path(), 3000, 2000);
  SetCommandLineArguments(std::vector<std::string>{"vantorel", large.string()});
  form = std::make_unique<TVantorelMainForm>();
  view = Parts(*form).Navigation()->ImageWithZoom1;
  ASSERT_NE(view, nullptr);
  TOpeningWatch watch(*view);
  form->show();
  Settle();
  ASSERT_EQ(form->Doc.SourceImage.GetWidth(), 3000) << "the photo did not open";
  EXPECT_TRUE(watch.SaidOpening) << "the window did not say it was opening the photo";
  EXPECT_TRUE(watch.PaintedMeanwhile) << "the window did not paint while the photo opened";
  EXPECT_TRUE(view->Note().isEmpty());
  EXPECT_FALSE(view->PictureShownRect().isEmpty());
}

// A Curves drag on the picture that ends far outside the window takes the
// point it dragged off the curve. A point the press added is simply gone
// again: the curve is as it was and no step says otherwise. A point the
// curve had before is removed as one step that says so, and Ctrl+Z brings
// it back.
TEST_F(PointingTest, ACurvesDragReleasedOutsideRecordsOnlyWhatItRemoved) {
  Start();
  Key(Qt::Key_5);
  Key(Qt::Key_Q);
  shownBefore = view->PictureShownRect();
  const QPointF at = Over(0.5, 0.5);
  // Far right of the window and below it: the point leaves its box.
  const QPointF outside(view->width() + 900, view->height() + 700);
  const std::string grade = GradeOf(*form);
  const int32_t steps = Steps();
  Drag(at, outside);
  EXPECT_EQ(Steps(), steps) << LastStep();
  EXPECT_TRUE(GradeOf(*form) == grade) << "a point the press added is still there";
  // The colour's point, made by a drag that stays on the picture.
  Drag(at, Over(0.5, 0.3));
  ASSERT_EQ(Steps(), steps + 1) << LastStep();
  const std::string withPoint = GradeOf(*form);
  ASSERT_TRUE(withPoint != grade);
  Drag(at, outside);
  ASSERT_EQ(Steps(), steps + 2) << LastStep();
  EXPECT_NE(LastStep().find(" curve point "), std::string::npos) << LastStep();
  EXPECT_NE(LastStep().find(" removed"), std::string::npos) << LastStep();
  EXPECT_TRUE(GradeOf(*form) != withPoint) << "the point is still there";
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(GradeOf(*form) == withPoint) << "Ctrl+Z does not bring the point back";
}

// With a picker of one pixel, the read-out is the pixel the view draws under
// the pointer also where the photo is fitted into the view: shrunk, where a
// screen pixel shows the mean of the photo pixels under it, and magnified,
// where a photo pixel covers several screen pixels and the pointer names
// the photo pixel drawn there. ctest runs this at scales 1, 1.5 and 2.
TEST_F(PointingTest, AtAFittedZoomTheReadOutIsThePixelDrawnUnderThePointer) {
  VantorelPreferences().SetItemIndex("PickerAreaComboBox", 0);  // one pixel
  Start();
  const struct {
    const char* Name;
    int Width, Height;
  } photos[] = {{"shrunk", 1600, 1000}, {"magnified", 300, 190}};
  for (const auto& photo : photos) {
    SCOPED_TRACE(photo.Name);
    // Red counts the columns, green the rows.
    QImage stripes(photo.Width, photo.Height, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
      for (int x = 0; x < stripes.width(); ++x) stripes.setPixel(x, y, qRgb(x % 256, y % 256, 128));
    const std::filesystem::path file = dir / (std::string(photo.Name) + ".png");
    ASSERT_TRUE(stripes.save(QString::fromStdString(file.string())));
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(file.string(), false, true, false));
    Settle();
    QWidget* window = view->window();
    const double scale = window->devicePixelRatioF();
    const QImage screen = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPointF corner = view->mapTo(window, QPointF(0, 0));
    const QRect shown = view->PictureShownRect();
    ASSERT_FALSE(shown.isEmpty());
    const TEditorPatternState& picker = Parts(*form).EditorState();
    // Forty-eight screen pixels spread over a row of the picture.
    const QPoint left = ((corner + QPointF(shown.left() + 2, shown.top() + shown.height() / 2)) * scale).toPoint();
    const int span = int((shown.width() - 4) * scale);
    for (int k = 0; k < 48; ++k) {
      const QPoint device = left + QPoint(span * k / 47, k % 3);
      SCOPED_TRACE(testing::Message() << "screen pixel " << device.x() << "," << device.y());
      const QRgb drawn = screen.pixel(device);
      const QPointF at = QPointF(device) / scale - corner;
      Send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      ASSERT_TRUE(picker.PickerLive);
      EXPECT_EQ(int((picker.PickerSourceColor >> 16) & 0xFF), qRed(drawn)) << "column";
      EXPECT_EQ(int((picker.PickerSourceColor >> 8) & 0xFF), qGreen(drawn)) << "row";
      if (photo.Width < view->width()) {
        const QPoint pixel = PhotoAt(at);
        EXPECT_EQ(pixel.x() % 256, qRed(drawn)) << "the photo column pointed at is not the one drawn";
        EXPECT_EQ(pixel.y() % 256, qGreen(drawn)) << "the photo row pointed at is not the one drawn";
      }
    }
  }
}
