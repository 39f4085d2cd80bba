/*
 * Checks the painted picture control, its draggable variant, the bevel and the scroll box.
 * Painting tests render a widget into an image and compare single pixels at the edges of each
 * area, where an error of one pixel would show. Input tests send mouse, wheel and key events to
 * the widget and then compare its state with what its callbacks recorded. Widgets are set up
 * before the callbacks that count events are attached, so that set-up does not enter the counts.
 */
#include "controls/QelImage.h"

#include <QApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "ControlsTestSupport.h"

using namespace vantorel::test;

namespace {

// Writes each row as 32-bit values, which fits because the bitmap is created as pf32bit. The top
// byte is forced to FF so that the pixels are opaque. The colour here is in QRgb order, red high,
// the opposite of the control colours.
TBitmap SolidBitmap(int w, int h, QRgb rgb) {
  TBitmap bitmap(w, h, pf32bit);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bitmap.ScanLine(y));
    for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | rgb;
  }
  return bitmap;
}

TEST(QelImageTest, PictureSitsInsideTheBevelAndTheRestTakesTheColour) {
  EnsureWidgetApplication();
  TQelImage image;
  image.resize(40, 30);
  image.SetColor(0x00FF00);       // green (0x00BBGGRR)
  image.SetBevelColor(0x0000FF);  // red
  image.SetBevel(3);
  // The same number means two colours: 0x0000FF is blue as a pixel here but red as the bevel
  // colour above. Bgr gives pixels in the control order, so this blue is expected as 0xFF0000.
  image.SetBackground(SolidBitmap(10, 8, 0x0000FF));  // blue pixels
  int painted = 0;
  image.OnPaint = [&painted](TQelImage*) { ++painted; };
  const QImage face = Face(&image);
  EXPECT_GT(painted, 0);
  // The picture: (3, 3) to (12, 10).
  EXPECT_EQ(Bgr(face.pixel(3, 3)), 0xFF0000u);
  // The picture starts after the 3-pixel bevel, so its last pixel is 3 + 10 - 1 = 12 across and 3
  // + 8 - 1 = 10 down.
  EXPECT_EQ(Bgr(face.pixel(12, 10)), 0xFF0000u);
  // Right of and below the picture: the control's colour.
  EXPECT_EQ(Bgr(face.pixel(13, 3)), 0x00FF00u);
  EXPECT_EQ(Bgr(face.pixel(3, 11)), 0x00FF00u);
  // The last pixel inside the frame: 40 - 3 - 1 = 36 and 30 - 3 - 1 = 26.
  EXPECT_EQ(Bgr(face.pixel(36, 26)), 0x00FF00u);
  // A 3-pixel frame on every side.
  for (QPoint p : {QPoint(0, 0), QPoint(2, 15), QPoint(20, 2), QPoint(37, 15), QPoint(39, 29), QPoint(20, 27)})
    EXPECT_EQ(Bgr(face.pixel(p)), 0x0000FFu) << p.x() << "," << p.y();
  EXPECT_EQ(Bgr(face.pixel(3, 20)), 0x00FF00u);
}

TEST(QelImageTest, EnteringAndLeavingAreReported) {
  EnsureWidgetApplication();
  TQelImage image;
  std::vector<std::string> log;
  image.OnMouseEnter = [&log](TQelImage*) { log.push_back("enter"); };
  image.OnMouseLeave = [&log](TQelImage*) { log.push_back("leave"); };
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&image, &enter);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&image, &leave);
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "leave"}));
}

struct DragLog {
  int Fired = 0;
  std::vector<int> Shifts;
};

TEST(QelImageDraggableTest, VerticalOffsetIsClampedOnEveryMove) {
  EnsureWidgetApplication();
  TQelImageDraggable image;
  image.resize(100, 100);
  DragLog log;
  // The callback type passes the base class, so the handler casts down. That holds because it is
  // attached to a draggable image.
  image.OnDragged = [&log](TQelImage* sender) {
    ++log.Fired;
    log.Shifts.push_back(static_cast<TQelImageDraggable*>(sender)->YShift());
  };
  Press(&image, {10, 10});
  Move(&image, {30, 160});  // 150 down
  Release(&image, {30, 160});
  // The offset stays between 0 and 100 here: 0 + 150 is cut to 100, and the second drag's 100 -
  // 150 is cut to 0.
  EXPECT_EQ(image.YShift(), 100);
  EXPECT_EQ(image.DragX(), 20);
  Press(&image, {30, 160});
  Move(&image, {25, 10});  // 150 up: the overshoot is not remembered
  Release(&image, {25, 10});
  EXPECT_EQ(image.YShift(), 0);
  // The horizontal distance adds up over drags: 20 from the first, then 25 - 30 = -5, giving 15.
  EXPECT_EQ(image.DragX(), 15);
  EXPECT_FALSE(image.Dragging());
  EXPECT_EQ(log.Fired, 6);  // press, move, release twice
}

TEST(QelImageDraggableTest, ButtonChoiceDecidesWhatDrags) {
  EnsureWidgetApplication();
  struct Case {
    bool RightClick, Both;
    Qt::MouseButton Button;
    int ExpectedShift;
  };
  // DragBothButtons overrides DragRightClick. Without it, DragRightClick lets the right button
  // drag and shuts out the left. A drag from y 10 to 50 gives the shift of 40.
  for (const Case& c : {Case{true, false, Qt::LeftButton, 0}, Case{true, false, Qt::RightButton, 40},
                        Case{false, false, Qt::RightButton, 0}, Case{false, true, Qt::RightButton, 40},
                        Case{true, true, Qt::LeftButton, 40}}) {
    // A new image for each case, as the shift would otherwise carry over from the case before.
    TQelImageDraggable image;
    image.resize(100, 100);
    image.DragRightClick = c.RightClick;
    image.DragBothButtons = c.Both;
    int fired = 0;
    image.OnDragged = [&fired](TQelImage*) { ++fired; };
    SendMouse(&image, QEvent::MouseButtonPress, {10, 10}, Qt::NoModifier, c.Button);
    SendMouse(&image, QEvent::MouseMove, {10, 50}, Qt::NoModifier, c.Button);
    SendMouse(&image, QEvent::MouseButtonRelease, {10, 50}, Qt::NoModifier, c.Button);
    EXPECT_EQ(image.YShift(), c.ExpectedShift) << c.RightClick << c.Both << c.Button;
    // Press and release always fire; the move only while dragging.
    EXPECT_EQ(fired, c.ExpectedShift ? 3 : 2);
  }
}

TEST(QelBevelTest, FlatBoxDrawsAllFourSidesInTheFirstColour) {
  EnsureWidgetApplication();
  QWidget host;
  host.resize(30, 20);
  host.setAutoFillBackground(true);
  // The host owns the bevel and deletes it. It lies at (0, 0), so pixels of the host's image can
  // be read with the bevel's own coordinates.
  auto& bevel = *new TQelBevel(&host);
  QPalette palette = bevel.palette();
  palette.setColor(QPalette::Dark, QColor(10, 20, 30));
  palette.setColor(QPalette::Light, QColor(200, 210, 220));
  bevel.setPalette(palette);
  bevel.resize(20, 10);
  // Color1 comes from the palette's Dark role and Color2 from Light; the two are set far apart so
  // that a swap is visible.
  const uint32_t c1 = Bgr(QColor(10, 20, 30).rgb()), c2 = Bgr(QColor(200, 210, 220).rgb());
  ASSERT_EQ(bevel.Color1(), c1);
  const QImage flat = Face(&host);
  for (QPoint p : {QPoint(0, 5), QPoint(10, 0), QPoint(19, 5), QPoint(10, 9)})
    EXPECT_EQ(Bgr(flat.pixel(p)), c1) << p.x() << "," << p.y();
  bevel.SetFlat(false);
  const QImage raised = Face(&host);
  // When not flat, the left side takes the first colour and the right and bottom sides the second.
  EXPECT_EQ(Bgr(raised.pixel(0, 5)), c1);
  EXPECT_EQ(Bgr(raised.pixel(19, 5)), c2);
  EXPECT_EQ(Bgr(raised.pixel(10, 9)), c2);
  // Raised swaps the colours.
  bevel.SetStyle(bsRaised);
  EXPECT_EQ(bevel.Color1(), c2);
  EXPECT_EQ(Bgr(Face(&host).pixel(0, 5)), c2);
}

TEST(QelScrollBoxTest, WheelScrollsOnlyWithoutKeysOrButtons) {
  EnsureWidgetApplication();
  TQelScrollBox box;
  box.resize(100, 100);
  auto* content = new QLabel;
  content->setFixedSize(80, 2000);
  box.setWidget(content);
  box.show();
  box.verticalScrollBar()->setValue(500);
  int scrolled = 0;
  box.OnScrollVert = [&scrolled](TQelScrollBox*) { ++scrolled; };
  // Sends one wheel step of 120 to the viewport. Moving the bar from 500 to 380 shows that the
  // step is applied as 120 pixels.
  auto wheel = [&box](Qt::KeyboardModifiers keys) {
    QWheelEvent event(QPointF(10, 10), box.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      keys, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box.viewport(), &event);
  };
  wheel(Qt::ControlModifier);
  EXPECT_EQ(box.verticalScrollBar()->value(), 500);
  EXPECT_EQ(scrolled, 0);
  wheel(Qt::NoModifier);
  EXPECT_EQ(box.verticalScrollBar()->value(), 380);
  EXPECT_EQ(scrolled, 1);
}

TEST(QelScrollBoxTest, OwnerSeesKeysAndBothScrollDirections) {
  EnsureWidgetApplication();
  TQelScrollBox box;
  box.resize(100, 100);
  auto* content = new QLabel;
  content->setFixedSize(2000, 2000);
  box.setWidget(content);
  std::vector<std::string> log;
  box.OnKeyDown = [&log](TQelScrollBox*, int key, Qt::KeyboardModifiers keys) {
    log.push_back("key " + std::to_string(key) + (keys & Qt::ShiftModifier ? " shift" : ""));
  };
  box.OnScrollHorz = [&log](TQelScrollBox*) { log.push_back("horz"); };
  box.OnScrollVert = [&log](TQelScrollBox*) { log.push_back("vert"); };
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
  QApplication::sendEvent(&box, &down);
  box.horizontalScrollBar()->setValue(30);
  // The order matters: the owner hears of the key before the scrolling it causes. The later
  // horizontal entry comes from setting the bar directly, so scrolling from code is reported as
  // well.
  EXPECT_EQ(log, (std::vector<std::string>{"key " + std::to_string(Qt::Key_Down) + " shift", "vert", "horz"}));
}

}  // namespace
