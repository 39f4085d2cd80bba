// The picture at the screen's own resolution, on the program as put
// together: on a screen drawn at a scale above 1 the image view shows the
// photo in device pixels (Zoom 1:1 is one photo pixel on one pixel of the
// screen, a fitted photo as sharp as the screen), and everything that maps
// the pointer onto the photo (the picker, the marquee) still lands on the
// photo pixel under it. ctest runs these at 1366x768, 1920x1080 and
// 3840x2160 (VANTOREL_TEST_SCREEN; the last at scale 2) as well as on the
// stand-in screen.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/MainFormTestSupport.h"
#include "app/commands/FileCommands.h"
#include "app/commands/MainFormPages.h"
#include "app/pages/EditorPattern.h"
#include "app/pages/OnImageTools.h"
#include "app/view/ImageViewFeed.h"
#include "controls/ImageWithZoom.h"
#include "controls/QelRadioGroup.h"
#include "controls/ViewZoom.h"
#include "platform/ScreenScaleRule.h"

using namespace vantorel::test;

namespace {

// The scale the test screen is drawn at: the program's rule for the screen
// VANTOREL_TEST_SCREEN names, 1 on the stand-in screen.
int ExpectedScale() {
  int w = 0, h = 0;
  const char* screen = std::getenv("VANTOREL_TEST_SCREEN");
  if (!screen || std::sscanf(screen, "%dx%d", &w, &h) != 2) return 1;
  return ScaleForScreenSize(QSize(w, h));
}

// A photo of random pixels: any two neighbours differ, so a picture drawn
// twice as coarse as the screen, or one pixel off, cannot match it.
QImage NoisePhoto(int w, int h) {
  QImage photo(w, h, QImage::Format_RGB32);
  std::mt19937 random(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) photo.setPixel(x, y, random() | 0xFF000000u);
  return photo;
}

// The largest difference of two colours' channels.
int Distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// A pane's picture within its clip, in the view's device pixels.
QRect DevicePicture(const TViewPane& pane) {
  const TRect r = ViewZoomImageRect(*pane.View);
  return QRect(r.Left + pane.Left, r.Top + pane.Top, r.Right - r.Left, r.Bottom - r.Top)
      .intersected(QRect(pane.ClipLeft, pane.ClipTop, pane.ClipRight - pane.ClipLeft, pane.ClipBottom - pane.ClipTop));
}

class PictureResolutionTest : public MainFormTest {
protected:
  void TearDown() override {
    CloseEdited(form);
    MainFormTest::TearDown();
  }
  // The program started with its window as large as the screen holds, on
  // Photo opened as the work image.
  void Start(const QImage& photo) {
    form = StartedForm();
    if (const QScreen* s = form->screen()) form->setGeometry(s->availableGeometry());
    Settle();
    view = Parts(*form).Navigation()->ImageWithZoom1;
    ASSERT_NE(view, nullptr);
    Open(photo);
  }
  void Open(const QImage& photo) {
    shown = photo;
    const std::filesystem::path file = dir / "photo.png";
    ASSERT_TRUE(photo.save(QString::fromStdString(file.string())));
    ASSERT_TRUE(Parts(*form).FileOpening()->LoadPicture(file.string(), false, true, false));
    Settle();
  }
  void Settle() {
    SettleThreads(*form);
    HandleGuiEventsFor(50);
    SettleThreads(*form);
  }
  void Command(const QKeySequence& keys) {
    QAction* item = ItemWithKey(*form, keys);
    ASSERT_NE(item, nullptr) << keys.toString().toStdString();
    item->trigger();
    Settle();
  }
  // The photo pixel a device pixel of the main pane shows at Zoom 1:1.
  QPoint PhotoPixelAt(QPoint device) const {
    return device - QPoint(view->Pane1.Left, view->Pane1.Top) + QPoint(view->MainView.Left, view->MainView.Top);
  }
  // The control point whose first device pixel shows the photo pixel
  // nearest Fraction of the way across the picture shown, at Zoom 1:1.
  QPoint PointOver(double fx, double fy) const {
    const QRect r = view->PictureShownRect();
    return {r.left() + int(fx * (r.width() - 1)), r.top() + int(fy * (r.height() - 1))};
  }
  QPoint FirstDevicePixel(QPoint control) const { return control * scale; }

  int scale = ExpectedScale();
  std::unique_ptr<TVantorelMainForm> form;
  TImageWithZoom* view = nullptr;
  QImage shown;
};

// The offscreen screen is drawn at the scale the program gives such a
// screen, the view lays its panes out at it, and what it cuts, renders and
// paints is as many device pixels as the control covers.
TEST_F(PictureResolutionTest, TheViewWorksInTheScreensDevicePixels) {
  Start(NoisePhoto(300, 200));
  ASSERT_EQ(form->devicePixelRatioF(), scale);
  EXPECT_EQ(view->DeviceScale(), scale);
  const QSize device = view->size() * scale;
  EXPECT_EQ(QSize(view->Pane1.Width, view->Pane1.Height), device);
  EXPECT_EQ(QSize(view->VisiblePart.Width, view->VisiblePart.Height), device);
  EXPECT_EQ(QSize(form->Doc.ProcessingImage().GetWidth(), form->Doc.ProcessingImage().GetHeight()), device);
  view->PaintBackBuffer();
  EXPECT_EQ(view->BackBuffer().size(), device);
  EXPECT_EQ(view->BackBuffer().devicePixelRatio(), scale);
  const QImage grabbed = view->grab().toImage();
  EXPECT_EQ(grabbed.size(), device);
}

// Zoom 1:1 (Ctrl+1) shows one photo pixel on one device pixel: every pixel
// of the picture as the screen gets it is the photo's pixel at its place.
TEST_F(PictureResolutionTest, ZoomOneToOneShowsOnePhotoPixelOnEachDevicePixel) {
  Start(NoisePhoto(1500, 900));
  Command(QKeySequence(Qt::CTRL | Qt::Key_1));
  ASSERT_TRUE(view->Pane1Visible);
  EXPECT_EQ(view->MainView.Right - view->MainView.Left, view->Pane1.Width);
  EXPECT_EQ(view->MainView.Bottom - view->MainView.Top, view->Pane1.Height);
  const QImage screen = view->grab().toImage();
  ASSERT_EQ(screen.size(), view->size() * scale);
  const QRect picture = DevicePicture(view->Pane1);
  ASSERT_GT(picture.width(), 100);
  // The pane's caption stands on its plate over the picture.
  const QRect plate = view->CaptionRect(view->Pane1);
  const QRect caption(plate.topLeft() * scale, plate.size() * scale);
  int compared = 0, wrong = 0, worst = 0;
  for (int y = picture.top(); y <= picture.bottom(); y += 3)
    for (int x = picture.left(); x <= picture.right(); ++x) {
      if (caption.contains(x, y)) continue;
      const QPoint at = PhotoPixelAt({x, y});
      ASSERT_TRUE(shown.rect().contains(at)) << x << "," << y;
      ++compared;
      // The default grade moves some colours by a few steps, far less than
      // a random neighbour differs: each pixel is its own photo pixel's
      // colour, nearer it than the photo pixels beside it.
      const QRgb got = screen.pixel(x, y);
      const int own = Distance(got, shown.pixel(at));
      worst = std::max(worst, own);
      bool nearest = own <= 24;
      for (const QPoint side : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
        if (shown.rect().contains(at + side)) nearest = nearest && own < Distance(got, shown.pixel(at + side));
      wrong += !nearest;
    }
  EXPECT_EQ(wrong, 0) << "of " << compared << "; the largest difference from the photo pixel " << worst;
}

// A fitted photo (Ctrl+0) takes in device pixels the scale times the
// control pixels the view reports for it, and shows the detail the screen
// holds: a photo larger than the pane is drawn without pixels doubled.
// Photos wider and taller than the view, and one smaller than it.
TEST_F(PictureResolutionTest, AFittedPhotoTakesTheScaleTimesItsControlRectangle) {
  const struct {
    const char* Name;
    int Width, Height;
    bool Larger;
  } cases[] = {{"wide", 4000, 1200, true}, {"tall", 1200, 4000, true}, {"small", 120, 90, false}};
  Start(NoisePhoto(64, 64));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(NoisePhoto(c.Width, c.Height));
    Command(QKeySequence(Qt::CTRL | Qt::Key_0));
    const QRect control = view->PictureShownRect();
    const QRect device = DevicePicture(view->Pane1);
    ASSERT_FALSE(control.isEmpty());
    EXPECT_NEAR(device.left(), control.left() * scale, scale);
    EXPECT_NEAR(device.top(), control.top() * scale, scale);
    EXPECT_NEAR(device.width(), control.width() * scale, scale);
    EXPECT_NEAR(device.height(), control.height() * scale, scale);
    // The fitted picture touches the pane's sides along one axis.
    EXPECT_TRUE(device.width() >= view->Pane1.Width - 1 || device.height() >= view->Pane1.Height - 1);
    if (!c.Larger) continue;
    const QImage screen = view->grab().toImage();
    int pairs = 0, same = 0;
    for (int y = device.top(); y <= device.bottom(); y += 7)
      for (int x = device.left(); x < device.right(); ++x) {
        ++pairs;
        same += screen.pixel(x, y) == screen.pixel(x + 1, y);
      }
    EXPECT_LT(same, pairs / 10) << "neighbouring device pixels repeat each other";
  }
}

// The picker reads, under the pointer, the photo pixel the screen shows
// there; and a marquee dragged with the alpha tool marks the photo's
// rectangle from the pixel under its first corner to the one under its
// last. At Zoom 1:1 the photo pixel under a control point is the one on its
// first device pixel.
TEST_F(PictureResolutionTest, ThePickerAndTheMarqueeLandOnThePhotoPixelsUnderThePointer) {
  VantorelPreferences().SetItemIndex("PickerAreaComboBox", 0);  // one pixel
  Start(NoisePhoto(1500, 900));
  Command(QKeySequence(Qt::CTRL | Qt::Key_1));
  const TEditorPatternState& picker = Parts(*form).EditorState();
  for (const QPointF f : {QPointF(0.2, 0.3), QPointF(0.5, 0.5), QPointF(0.9, 0.8)}) {
    const QPoint at = PointOver(f.x(), f.y());
    SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
    QTest::mouseMove(form->windowHandle(), view->mapTo(form.get(), at));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    Settle();
    const QPoint photo = PhotoPixelAt(FirstDevicePixel(at));
    ASSERT_TRUE(picker.PickerLive);
    EXPECT_EQ(picker.PickerSourceColor & 0xFFFFFFu, shown.pixel(photo) & 0xFFFFFFu);
  }
  Parts(*form).EditorState().UseAlphaChannel = true;
  view->UseAlphaChannel = true;
  Parts(*form).EditorTools().ToolQelRadioGroup->SetItemIndex(toolAlphaMarquee);
  ASSERT_TRUE(view->SelectionMode);
  const QPoint from = PointOver(0.25, 0.3), to = PointOver(0.6, 0.7);
  DragWithLeftButton(view, from, to);
  Settle();
  const QPoint first = PhotoPixelAt(FirstDevicePixel(from)), last = PhotoPixelAt(FirstDevicePixel(to));
  const QRect marked(first, last);
  const TImage64& image = form->Doc.SourceImage.Image64;
  ASSERT_NE(image.Data, nullptr);
  ASSERT_EQ(image.Width, shown.width());
  int wrong = 0;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x)
      wrong += (image.Data[int64_t(y) * image.Width + x].A == 65535) != marked.contains(x, y);
  EXPECT_EQ(wrong, 0) << "the marked rectangle is not " << first.x() << "," << first.y() << " to " << last.x() << ","
                      << last.y();
}

}  // namespace
