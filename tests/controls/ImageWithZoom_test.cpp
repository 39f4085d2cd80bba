#include "controls/ImageWithZoom.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QtTest/QTest>

#include <functional>
#include <memory>

#include "ControlsTestSupport.h"
#include "platform/PlatformKeys.h"

using namespace vantorel::test;

namespace {

constexpr uint32_t Grey = 0x808080;

void FillBitmap(TBitmap& bitmap, uint32_t bgr) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      row[3 * x] = uint8_t(bgr >> 16);
      row[3 * x + 1] = uint8_t(bgr >> 8);
      row[3 * x + 2] = uint8_t(bgr);
    }
  }
}

// Records the mouse events a dragged control receives.
class DropTarget : public QWidget {
public:
  std::vector<std::pair<QEvent::Type, QPointF>> Events;

protected:
  void mouseMoveEvent(QMouseEvent* e) override { Events.emplace_back(e->type(), e->globalPosition()); }
  void mouseReleaseEvent(QMouseEvent* e) override { Events.emplace_back(e->type(), e->globalPosition()); }
};

class ImageWithZoomTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    ClearKeyStates();
    Viewer = std::make_unique<TImageWithZoom>();
    Viewer->OnChange = [this](TImageWithZoom*) { Events.push_back("Change"); };
    Viewer->OnSelection = [this](TImageWithZoom*) { Events.push_back("Selection"); };
    Viewer->OnMouseDown = [this](TImageWithZoom*, Qt::MouseButton, Qt::KeyboardModifiers, QPointF) {
      Events.push_back("Down");
    };
    Viewer->OnMouseUp = [this](TImageWithZoom*, Qt::MouseButton, Qt::KeyboardModifiers, QPointF) {
      Events.push_back("Up");
    };
    Viewer->OnMouseMove = [this](TImageWithZoom*, Qt::MouseButton, Qt::KeyboardModifiers, QPointF) {
      Events.push_back("Move");
    };
  }
  void TearDown() override { ClearKeyStates(); }

  // A uniform 16-bit source of the colour (0x00BBGGRR), fitted into the view.
  void LoadSource(int w, int h, uint32_t bgr) {
    Viewer->Source.Realloc(w, h, true);
    TImage64::Fill(Viewer->Source.Image64, MakeRGBA64(uint16_t((bgr & 0xFF) * 257), uint16_t(((bgr >> 8) & 0xFF) * 257),
                                                      uint16_t(((bgr >> 16) & 0xFF) * 257), 0xFFFF));
    Viewer->UpdateImageSize();
    Viewer->Changed();
  }
  void Show(int w, int h) {
    Viewer->resize(w, h);
    Viewer->show();
    Viewer->ArrangePanes();
  }
  // The renderer's frame of one colour, published as the display step does.
  void Publish(uint32_t bgr) {
    Viewer->PublishMainFrame([bgr](TBitmap& b) { FillBitmap(b, bgr); });
  }
  uint32_t Painted(int x, int y) {
    Viewer->PaintBackBuffer();
    return Bgr(Viewer->BackBuffer().pixel(x, y));
  }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button) {
    SendMouse(Viewer.get(), type, at, Qt::NoModifier, button);
  }

  std::vector<std::string> Events;
  std::unique_ptr<TImageWithZoom> Viewer;
};

TEST_F(ImageWithZoomTest, SideBySidePanesMeetAtTheSeparator) {
  Viewer->Compare = true;
  // The host converts the unprocessed view when the viewer asks for it.
  Viewer->OnRenderBefore = [this](TImageWithZoom*) { FillBitmap(*Viewer->BeforeView.Bitmap, 0x0000FF); };
  Show(1000, 600);
  EXPECT_EQ(Viewer->Pane2.Left, 0);
  EXPECT_EQ(Viewer->Pane2.Width, 501);
  EXPECT_EQ(Viewer->Pane2.Height, 600);
  EXPECT_EQ(Viewer->Pane1.Left, 501);
  EXPECT_EQ(Viewer->Pane1.Width, 501);
  EXPECT_EQ(Viewer->Pane1.View, &Viewer->MainView);
  EXPECT_EQ(Viewer->Pane2.View, &Viewer->BeforeView);
  LoadSource(400, 240, 0x0000FF);
  Publish(0x00FF00);
  EXPECT_EQ(Painted(498, 300), 0x0000FFu);  // the before view on the left
  EXPECT_EQ(Painted(499, 300), Grey);
  EXPECT_EQ(Painted(500, 300), Grey);
  EXPECT_EQ(Painted(700, 300), 0x00FF00u);
}

TEST_F(ImageWithZoomTest, StackedPanesLeaveTwoSeparatorRows) {
  Viewer->Compare = true;
  Viewer->CompareVertical = true;
  Show(1000, 600);
  EXPECT_EQ(Viewer->Pane2.Top, 0);
  EXPECT_EQ(Viewer->Pane2.Height, 299);
  EXPECT_EQ(Viewer->Pane1.Top, 301);
  EXPECT_EQ(Viewer->Pane1.Height, 299);
  LoadSource(400, 240, 0x0000FF);
  Publish(0x00FF00);
  EXPECT_EQ(Painted(500, 299), Grey);
  EXPECT_EQ(Painted(500, 300), Grey);
  EXPECT_NE(Painted(500, 298), Grey);
  EXPECT_NE(Painted(500, 301), Grey);
}

TEST_F(ImageWithZoomTest, SplitCompareClipsEachPaneToOneHalf) {
  Viewer->Compare = true;
  Viewer->SplitCompare = true;
  Show(1000, 600);
  EXPECT_EQ(Viewer->Pane1.Left, 0);
  EXPECT_EQ(Viewer->Pane2.Width, 1000);
  EXPECT_EQ(Viewer->Pane1.ClipLeft, 500);
  EXPECT_EQ(Viewer->Pane2.ClipRight, 500);
  Viewer->SetCompareSwap(true);
  EXPECT_EQ(Viewer->Pane2.View, &Viewer->MainView);
  EXPECT_EQ(Viewer->Pane1.View, &Viewer->BeforeView);
}

TEST_F(ImageWithZoomTest, MiddleButtonPansWithoutMouseDownAndWaitsForTheNextFrame) {
  Show(400, 300);
  LoadSource(800, 600, 0xFF0000);
  Viewer->ZoomAt(-1, -1, 2.0f);  // (200, 150, 600, 450): one image pixel a pane pixel
  Publish(0x00FF00);
  ASSERT_EQ(Painted(200, 150), 0x00FF00u);
  const TViewZoom before = Viewer->MainView;
  Events.clear();
  Send(QEvent::MouseButtonPress, QPoint(200, 150), Qt::MiddleButton);
  Send(QEvent::MouseMove, QPoint(150, 100), Qt::MiddleButton);
  EXPECT_TRUE(Viewer->Panning());
  // The quick preview stretches the whole source, not the processed frame.
  EXPECT_EQ(Painted(200, 150), 0xFF0000u);
  Send(QEvent::MouseButtonRelease, QPoint(150, 100), Qt::MiddleButton);
  const int shift = static_cast<int>(50 * before.Scale);
  EXPECT_EQ(Viewer->MainView.Left, before.Left + shift);
  EXPECT_EQ(Viewer->MainView.Top, before.Top + shift);
  EXPECT_EQ(Viewer->BeforeView.Left, Viewer->MainView.Left);
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "Down"), 0);
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "Up"), 1);
  EXPECT_GE(std::count(Events.begin(), Events.end(), "Move"), 1);
  EXPECT_FALSE(Viewer->ReadyToPaint);
  const QImage held = Viewer->BackBuffer().copy();
  Viewer->PaintBackBuffer();
  EXPECT_EQ(Viewer->BackBuffer(), held);  // nothing new until the frame
  Publish(0x0000FF);
  EXPECT_EQ(Painted(200, 150), 0x0000FFu);
}

TEST_F(ImageWithZoomTest, SpaceWithTheLeftButtonPansToo) {
  Show(400, 300);
  LoadSource(800, 600, 0xFF0000);
  Viewer->ZoomAt(-1, -1, 2.0f);
  const int left = Viewer->MainView.Left;
  SetKeyDown(VK_SPACE, true);
  Events.clear();
  Send(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton);
  Send(QEvent::MouseMove, QPoint(80, 100), Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, QPoint(80, 100), Qt::LeftButton);
  EXPECT_GT(Viewer->MainView.Left, left);
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "Down"), 0);
}

TEST_F(ImageWithZoomTest, SelectionFiresOnSelectionAndNoMouseUp) {
  Show(400, 300);
  LoadSource(800, 600, 0xFF0000);
  Viewer->SelectionMode = true;
  Events.clear();
  Send(QEvent::MouseButtonPress, QPoint(10, 20), Qt::LeftButton);
  EXPECT_TRUE(Viewer->Selecting);
  Send(QEvent::MouseMove, QPoint(50, 60), Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, QPoint(70, 80), Qt::LeftButton);
  EXPECT_EQ(Events, (std::vector<std::string>{"Selection"}));
  EXPECT_FALSE(Viewer->Selecting);
  EXPECT_EQ(Viewer->SelX1, 10);
  EXPECT_EQ(Viewer->SelY1, 20);
  EXPECT_EQ(Viewer->SelX2, 70);
  EXPECT_EQ(Viewer->SelY2, 80);
  EXPECT_EQ(Viewer->DragPane, &Viewer->Pane1);
}

TEST_F(ImageWithZoomTest, AnyClickSwitchesShowBeforeOffFirst) {
  Show(400, 300);
  Viewer->SetShowBefore(true);
  EXPECT_EQ(Viewer->Pane1.View, &Viewer->BeforeView);
  Events.clear();
  Send(QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
  EXPECT_FALSE(Viewer->ShowBefore());
  EXPECT_EQ(Viewer->Pane1.View, &Viewer->MainView);
  EXPECT_EQ(Events, (std::vector<std::string>{"Down"}));
}

TEST_F(ImageWithZoomTest, DragTargetGetsMovesAndTheReleaseAtTheScreenPoint) {
  Show(400, 300);
  DropTarget target;
  target.resize(50, 50);
  target.move(600, 100);
  target.show();
  Viewer->DragTarget = &target;
  Send(QEvent::MouseMove, QPoint(10, 20), Qt::NoButton);
  Send(QEvent::MouseButtonRelease, QPoint(30, 40), Qt::LeftButton);
  ASSERT_EQ(target.Events.size(), 2u);
  EXPECT_EQ(target.Events[0].first, QEvent::MouseMove);
  EXPECT_EQ(target.Events[0].second, Viewer->mapToGlobal(QPointF(10, 20)));
  EXPECT_EQ(target.Events[1].first, QEvent::MouseButtonRelease);
  EXPECT_EQ(target.Events[1].second, Viewer->mapToGlobal(QPointF(30, 40)));
  EXPECT_EQ(Viewer->DragTarget, nullptr);
}

TEST_F(ImageWithZoomTest, ZoomKeepsBeforeAndMainTogetherAndCutsTheVisiblePart) {
  Show(400, 300);
  LoadSource(800, 600, 0x123456);
  EXPECT_EQ(Viewer->MainView.Right - Viewer->MainView.Left, 800);
  EXPECT_FLOAT_EQ(Viewer->MainView.Scale, 2.0f);
  EXPECT_EQ(Viewer->VisiblePart.Width, 400);
  EXPECT_EQ(Viewer->VisiblePart.Height, 300);
  Events.clear();
  Viewer->ZoomAt(100, 75, 2.0f);  // image point (200, 150)
  EXPECT_EQ(Viewer->MainView.Left, 100);
  EXPECT_EQ(Viewer->MainView.Top, 75);
  EXPECT_EQ(Viewer->MainView.Right, 500);
  EXPECT_EQ(Viewer->BeforeView.Left, Viewer->MainView.Left);
  EXPECT_EQ(Viewer->BeforeView.Right, Viewer->MainView.Right);
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "Change"), 1);
  bool reference = true;
  EXPECT_EQ(Viewer->PixelAt(200, 150, reference, 2), 0xFF563412u);  // 0xAARRGGBB of the source
  EXPECT_FALSE(reference);
  Viewer->Changed();
  ASSERT_FLOAT_EQ(Viewer->MainView.Scale, 2.0f);
  Viewer->Zoom100();
  EXPECT_EQ(Viewer->MainView.Left, 200);
  EXPECT_EQ(Viewer->MainView.Right, 600);
  EXPECT_FLOAT_EQ(Viewer->MainView.Scale, 1.0f);
}

// Whatever the zoom, a point of the view names the photo pixel the view
// draws there: every pixel of the visible part along a row shows the photo
// pixel PaneAt finds under it, also where one photo pixel covers several
// of the view's (the right half of a magnified pixel too), and a point on
// the margin beside the picture finds none.
TEST_F(ImageWithZoomTest, EveryPixelOfTheViewNamesThePhotoPixelItDraws) {
  // The host cuts the visible part anew whenever the view changed.
  Viewer->OnChange = [](TImageWithZoom* view) {
    view->ZoomBy(true, false);
    view->MakeVisibleBitmaps();
  };
  Show(1000, 600);
  // Red counts the columns, green the rows.
  Viewer->Source.Realloc(240, 160, true);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 240; ++x)
      Viewer->Source.Image64.Data[y * 240 + x] = MakeRGBA64(uint16_t(x * 257), uint16_t(y * 257), 0, 0xFFFF);
  Viewer->UpdateImageSize();
  Viewer->Changed();
  struct TZoom {
    const char* Name;
    std::function<void()> Apply;
  };
  const TZoom zooms[] = {
      {"fitted, magnified", [] {}},
      {"zoomed in about a point", [this] { Viewer->ZoomAt(613, 287, 2.7f); }},
      {"one to one", [this] { Viewer->Zoom100(); }},
  };
  for (const TZoom& zoom : zooms) {
    SCOPED_TRACE(zoom.Name);
    zoom.Apply();
    const TViewPane& pane = Viewer->Pane1;
    int onPhoto = 0, beside = 0;
    for (int x = 0; x < Viewer->width(); ++x) {
      int ix = -1, iy = -1;
      ASSERT_EQ(Viewer->PaneAt(x, 300, ix, iy), &Viewer->Pane1);
      const TRGBAPixel64& drawn = Viewer->VisiblePart.Data[(300 - pane.Top) * Viewer->VisiblePart.Width + x - pane.Left];
      if (ix < 0 || ix >= 240 || iy < 0 || iy >= 160) {
        ++beside;
        continue;
      }
      ++onPhoto;
      EXPECT_EQ(drawn.R / 257, ix) << "view pixel " << x;
      EXPECT_EQ(drawn.G / 257, iy) << "view pixel " << x;
    }
    EXPECT_GT(onPhoto, 0);
    if (&zoom == &zooms[0]) {
      EXPECT_GT(beside, 0) << "the fitted picture leaves a margin";
    }
  }
}

TEST_F(ImageWithZoomTest, PaneAtFindsTheVisiblePaneUnderThePoint) {
  Viewer->Compare = true;
  Show(1000, 600);
  LoadSource(1000, 600, 0);
  int ix, iy;
  EXPECT_EQ(Viewer->PaneAt(700, 10, ix, iy), &Viewer->Pane1);
  EXPECT_EQ(ix, Viewer->PaneToImageX(700, &Viewer->Pane1));
  EXPECT_EQ(Viewer->PaneAt(10, 10, ix, iy), &Viewer->Pane2);
  EXPECT_EQ(Viewer->PaneAt(-1, -1, ix, iy), &Viewer->Pane1);
  EXPECT_EQ(ix, -1);
  EXPECT_EQ(Viewer->PaneAt(10, 700, ix, iy), nullptr);
  EXPECT_EQ(Viewer->PaneToImageX(33, nullptr), 33);
}

TEST_F(ImageWithZoomTest, EmptyMainBitmapPaintsTheBackground) {
  Viewer->SetBackgroundColor(0x203040);
  Show(100, 80);
  Viewer->ReadyToPaint = true;
  EXPECT_EQ(Painted(50, 40), 0x203040u);
}

// ---- the view on a screen of any scale ----
// These hold at every devicePixelRatio; ctest runs them on the stand-in
// screen (scale 1) and on a 3840x2160 one (scale 2, VANTOREL_TEST_SCREEN).

class ImageWithZoomScaleTest : public ImageWithZoomTest {
protected:
  // A 16-bit source whose every pixel tells where it is: red the column,
  // green the row.
  void LoadPositions(int w, int h) {
    Viewer->Source.Realloc(w, h, true);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        Viewer->Source.Image64.Data[int64_t(y) * w + x] = MakeRGBA64(uint16_t(x), uint16_t(y), 0, 0xFFFF);
    Viewer->UpdateImageSize();
    Viewer->Changed();
  }
  // The image pixel a control point's picked colour comes from.
  QPoint PickedAt(QPoint control) {
    bool reference = true;
    const TRGBAPixel64 c = Viewer->PixelAt64(control.x(), control.y(), reference, 0);
    return {c.R, c.G};
  }
  int Scale() const { return static_cast<int>(Viewer->devicePixelRatioF()); }
};

// Panes, the visible part and the frame the host renders are the control's
// size times the screen's scale; the back buffer carries the scale, so
// Qt lays one of its pixels on one pixel of the screen.
TEST_F(ImageWithZoomScaleTest, PanesPartsAndBuffersAreInDevicePixels) {
  Show(400, 300);
  LoadPositions(800, 600);
  const int s = Scale();
  EXPECT_EQ(Viewer->DeviceScale(), s);
  EXPECT_EQ(QSize(Viewer->Pane1.Width, Viewer->Pane1.Height), QSize(400, 300) * s);
  EXPECT_EQ(QSize(Viewer->VisiblePart.Width, Viewer->VisiblePart.Height), QSize(400, 300) * s);
  EXPECT_EQ(QSize(Viewer->MainView.Bitmap->Width(), Viewer->MainView.Bitmap->Height()), QSize(400, 300) * s);
  Publish(0x00FF00);
  Viewer->PaintBackBuffer();
  EXPECT_EQ(Viewer->BackBuffer().size(), QSize(400, 300) * s);
  EXPECT_EQ(Viewer->BackBuffer().devicePixelRatio(), s);
  // Fitted, the 800 x 600 image fills the view: the control's own rectangle.
  EXPECT_EQ(Viewer->PictureShownRect(), QRect(0, 0, 400, 300));
}

// At Zoom 1:1 one image pixel lies on one device pixel: a control point
// picks the image pixel on its first device pixel, its neighbour one Scale
// pixels on; a zoom about a point keeps that image pixel under it; a pan
// moves the picture by the pointer's travel in device pixels.
TEST_F(ImageWithZoomScaleTest, ControlPointsLandOnTheImagePixelUnderThem) {
  Show(400, 300);
  LoadPositions(2000, 1500);
  Viewer->Zoom100();
  const int s = Scale();
  EXPECT_EQ(Viewer->MainView.Right - Viewer->MainView.Left, 400 * s);
  const QPoint origin(Viewer->MainView.Left, Viewer->MainView.Top);
  for (const QPoint at : {QPoint(0, 0), QPoint(37, 91), QPoint(399, 299)}) {
    SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
    EXPECT_EQ(PickedAt(at), origin + at * s);
    int ix = -1, iy = -1;
    EXPECT_EQ(Viewer->PaneAt(at.x(), at.y(), ix, iy), &Viewer->Pane1);
    EXPECT_EQ(QPoint(ix, iy), origin + at * s);
    EXPECT_EQ(QPoint(Viewer->PaneToImageX(at.x(), &Viewer->Pane1), Viewer->PaneToImageY(at.y(), &Viewer->Pane1)),
              origin + at * s);
  }
  // Between two control pixels each device pixel is a point of its own: the
  // pointer's fraction picks the image pixel under it, and a press hands the
  // fraction on.
  for (int k = 0; k < s; ++k) {
    const QPointF at(37 + double(k) / s, 91 + double(k) / s);
    bool reference = true;
    const TRGBAPixel64 c = Viewer->PixelAt64(at.x(), at.y(), reference, 0);
    EXPECT_EQ(QPoint(c.R, c.G), origin + QPoint(37, 91) * s + QPoint(k, k)) << k;
  }
  QPointF pressed(-1, -1);
  Viewer->OnMouseDown = [&pressed](TImageWithZoom*, Qt::MouseButton, Qt::KeyboardModifiers, QPointF at) {
    pressed = at;
  };
  QMouseEvent half(QEvent::MouseButtonPress, QPointF(37.5, 91.5), Viewer->mapToGlobal(QPointF(37.5, 91.5)),
                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Viewer.get(), &half);
  EXPECT_EQ(pressed, QPointF(37.5, 91.5));
  const QPoint under = PickedAt({100, 80});
  Viewer->ZoomAt(100, 80, 2.0f);
  Viewer->MakeVisibleBitmaps();
  EXPECT_LE((PickedAt({100, 80}) - under).manhattanLength(), 2);
  Viewer->Zoom100();
  const QPoint before(Viewer->MainView.Left, Viewer->MainView.Top);
  Send(QEvent::MouseButtonPress, QPoint(200, 150), Qt::MiddleButton);
  Send(QEvent::MouseMove, QPoint(170, 130), Qt::MiddleButton);
  Send(QEvent::MouseButtonRelease, QPoint(170, 130), Qt::MiddleButton);
  EXPECT_EQ(QPoint(Viewer->MainView.Left, Viewer->MainView.Top), before + QPoint(30, 20) * s);
}

// Side by side the separator stands in the middle of the control, each
// pane paints its own half, and each caption's plate lies in its pane's
// half in control pixels, at the control's text size.
TEST_F(ImageWithZoomScaleTest, SeparatorAndCaptionsStandWhereTheControlShowsThem) {
  Viewer->Compare = true;
  Viewer->OnRenderBefore = [this](TImageWithZoom*) { FillBitmap(*Viewer->BeforeView.Bitmap, 0x0000FF); };
  Show(1000, 600);
  LoadPositions(400, 240);
  Publish(0x00FF00);
  const int s = Scale();
  EXPECT_EQ(Painted(250 * s, 300 * s), 0x0000FFu);
  EXPECT_EQ(Painted(500 * s - 1, 300 * s), Grey);
  EXPECT_EQ(Painted(750 * s, 300 * s), 0x00FF00u);
  const QRect left = Viewer->CaptionRect(Viewer->Pane2), right = Viewer->CaptionRect(Viewer->Pane1);
  EXPECT_TRUE(QRect(0, 0, 500, 600).contains(left));
  EXPECT_TRUE(QRect(500, 0, 500, 600).contains(right));
  EXPECT_EQ(left.height(), QFontMetrics(Viewer->CaptionFont()).height() + 2);
}

}  // namespace
