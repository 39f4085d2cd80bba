/*
 * Drives the tip window, triangle, popup notifier, message box, What's New form, menu stripping,
 * message output and cursor table through GoogleTest, without a user or a real clock. Fades
 * advance by direct calls to FadeTick, and a substitute runner answers the modal box where its own
 * loop would wait for a click. Tests that build widgets or cursors call EnsureWidgetApplication
 * first, since Qt needs an application object before either. The dialog runner and the message
 * output outlive a single call, so a test that sets one replaces it again before it ends.
 */
#include "controls/QelTips.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include "ControlsTestSupport.h"
#include "base/UniversalMessage.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelCursors.h"
#include "platform/PlatformMessages.h"

using namespace vantorel::test;

namespace {

// Runs the tip's fade timer by hand for the given time.
void Ticks(TQuickStartTipWindow& tip, int milliseconds) {
  // Rounds up to whole ticks: a time that is no multiple of TickMilliseconds runs one tick past
  // it, so the times passed here should be multiples.
  for (int t = 0; t < milliseconds; t += TQuickStartTipWindow::TickMilliseconds) tip.FadeTick();
}

TEST(QuickStartTipTest, FadesOverTheLastSecondAndHides) {
  EnsureWidgetApplication();
  TQuickStartTipWindow tip;
  tip.SetTipCaption("Hello");
  tip.ShowTip(2000);
  EXPECT_TRUE(tip.isVisible());
  EXPECT_TRUE(tip.FadeRunning());
  Ticks(tip, 1000);
  // With 1000 of the 2000 ms left the tip is still opaque; the fade only starts below that.
  EXPECT_EQ(tip.Alpha(), 255);
  EXPECT_DOUBLE_EQ(tip.windowOpacity(), 1.0);
  Ticks(tip, 500);
  // 500 ms left give 500 * 255 / 1000 = 127.5, cut to 127.
  EXPECT_EQ(tip.Alpha(), 127);
  EXPECT_TRUE(tip.isVisible());
  Ticks(tip, 450);
  EXPECT_TRUE(tip.isVisible());
  Ticks(tip, 50);
  EXPECT_FALSE(tip.isVisible());
  EXPECT_FALSE(tip.FadeRunning());
}

TEST(QuickStartTipTest, MouseOverTheTipRestartsTheFade) {
  EnsureWidgetApplication();
  TQuickStartTipWindow tip;
  tip.SetTipCaption("Hello");
  tip.ShowTip(2000);
  // Leaves 100 ms, well inside the fade. The move over the label must then bring back the full
  // 2000, or the next 1950 ms would hide the tip.
  Ticks(tip, 1900);
  Move(tip.TipLabel(), {3, 3});
  EXPECT_EQ(tip.FadeLeft(), 2000);
  Ticks(tip, 1950);
  EXPECT_TRUE(tip.isVisible());
  // The window itself takes the mouse here, where the label did above; the margins around the
  // label belong to the window.
  Move(&tip, {2, 2});
  Ticks(tip, 2000);
  EXPECT_FALSE(tip.isVisible());
}

TEST(QuickStartTipTest, ZeroDurationStaysUntilClosed) {
  EnsureWidgetApplication();
  TQuickStartTipWindow tip;
  tip.SetTipCaption("Hello");
  tip.ShowTip(0);
  EXPECT_FALSE(tip.FadeRunning());
  // A restart goes back to the tip's own duration, which is 0 here, so the mouse must not set a
  // fade going.
  Move(&tip, {2, 2});
  EXPECT_EQ(tip.FadeLeft(), 0);
  EXPECT_TRUE(tip.isVisible());
  // The close switch closes at once.
  Press(tip.CloseSwitch(), {5, 5});
  Release(tip.CloseSwitch(), {5, 5});
  EXPECT_FALSE(tip.isVisible());
}

TEST(QuickStartTipTest, HeightFollowsTheLinesAndPartsTheirPlaces) {
  EnsureWidgetApplication();
  TQuickStartTipWindow tip;
  tip.SetTipCaption("one\ntwo\nthree");
  tip.ShowTip(0);
  EXPECT_EQ(tip.height(), 95);
  EXPECT_EQ(tip.width(), 500);
  EXPECT_EQ(tip.TipLabel()->pos(), QPoint(15, 15));
  // The label starts at 15 and ends at 15 + 455 = 470, exactly where the close switch begins; the
  // switch ends at 490, 10 short of the tip's width.
  EXPECT_EQ(tip.TipLabel()->width(), 455);
  EXPECT_EQ(tip.CloseSwitch()->geometry(), QRect(470, 10, 20, 20));
  // isVisibleTo asks about the pointer's own hidden state, whether or not the tip is on screen.
  EXPECT_FALSE(tip.PointerShape()->isVisibleTo(&tip));
  EXPECT_TRUE(tip.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(tip.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(tip.windowFlags() & Qt::FramelessWindowHint);
}

TEST(TriangleShapeTest, PointsUpOrDown) {
  EnsureWidgetApplication();
  QWidget host;
  host.resize(40, 20);
  // Without this the host would not paint its palette colour, and the pixels outside the triangle
  // could not be told by their white.
  host.setAutoFillBackground(true);
  QPalette palette = host.palette();
  palette.setColor(QPalette::Window, Qt::white);
  host.setPalette(palette);
  auto* shape = new TTriangleShape(&host);
  shape->setGeometry(0, 0, 30, 15);
  shape->SetFillColor(0x0000FF);
  shape->SetDirection(tdUp);
  const QImage up = Face(&host);
  // Up: the apex at the top centre, the base along the bottom.
  EXPECT_EQ(Bgr(up.pixel(15, 2)), 0x0000FFu);
  EXPECT_EQ(Bgr(up.pixel(2, 2)), 0xFFFFFFu);
  EXPECT_EQ(Bgr(up.pixel(3, 12)), 0x0000FFu);
  shape->SetDirection(tdDown);
  const QImage down = Face(&host);
  // In a 30 x 15 shape each row widens or narrows by one pixel a side. Pointing down, row 12 spans
  // only about 12 to 18, so x = 3 is background; pointing up, the same row reaches from about 3 to
  // 27.
  EXPECT_EQ(Bgr(down.pixel(2, 1)), 0x0000FFu);
  EXPECT_EQ(Bgr(down.pixel(15, 11)), 0x0000FFu);
  EXPECT_EQ(Bgr(down.pixel(3, 12)), 0xFFFFFFu);
}

TEST(PopupNotifierTest, WidthsFollowTheTextWithinTheLimits) {
  EnsureWidgetApplication();
  // Declared before the notifier so that it is destroyed after it; the notifier holds a plain
  // pointer to it.
  QWidget owner;
  TPopupNotifier notifier;
  notifier.Owner = &owner;
  const int desktop = QGuiApplication::primaryScreen()->geometry().width();
  notifier.Popup(800, 100, "Short", desktop, 600);
  TQuickStartTipWindow* tip = notifier.TipWindow();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->width(), 600);
  // With a largest and a smallest width given, the x passed in is the tip's centre: 800 - 600 / 2
  // = 500.
  EXPECT_EQ(tip->x(), 800 - 300);
  EXPECT_EQ(tip->y(), 100);
  EXPECT_EQ(tip->FadeTotal(), 2000);
  notifier.Popup(800, 100, std::string(400, 'W'), desktop, 600);
  EXPECT_EQ(notifier.TipWindow(), tip);  // kept for later calls
  EXPECT_EQ(tip->width(), desktop);
  // With a single width, that width is taken as it is and x is the left edge, not the centre.
  notifier.Popup(10, 20, "Matched", 333);
  EXPECT_EQ(tip->geometry().topLeft(), QPoint(10, 20));
  EXPECT_EQ(tip->width(), 333);
  EXPECT_EQ(tip->TipText(), "Matched");
}

TEST(MessageDlgWithSuppressTest, ReturnsTheTickWhicheverButtonClosed) {
  EnsureWidgetApplication();
  struct Case {
    bool Tick;
    QMessageBox::StandardButton Button;
  };
  for (const Case& c : {Case{true, QMessageBox::No}, Case{true, QMessageBox::Yes}, Case{false, QMessageBox::Yes},
                        Case{false, QMessageBox::No}}) {
    std::string title;
    bool hasYesNo = false;
    // The lambda stands in for the box's modal loop: it reads the box, sets the tick and returns
    // the button's code as the dialog's result.
    const TModalDialogRunner previous = SetModalDialogRunner([&](QDialog& dialog) {
      auto& box = static_cast<QMessageBox&>(dialog);
      title = box.windowTitle().toStdString();
      hasYesNo = box.button(QMessageBox::Yes) && box.button(QMessageBox::No);
      box.checkBox()->setChecked(c.Tick);
      return int(c.Button);
    });
    // Starts as the opposite of the expected answer, so a call that left the flag untouched would
    // fail.
    bool yes = !(c.Button == QMessageBox::Yes);
    EXPECT_EQ(MessageDlgWithSuppress("Replace the curve?", mtConfirmation, yes), c.Tick);
    EXPECT_EQ(yes, c.Button == QMessageBox::Yes);
    // The runner refers to this pass's title, hasYesNo and case, so it must be out of use before
    // they go.
    SetModalDialogRunner(previous);
    // The program's title, as every other box of it has.
    EXPECT_EQ(title, "Vantorel Pro");
    EXPECT_TRUE(hasYesNo);
  }
}

TEST(WhatsNewFormTest, ReadOnlyTextAndCloseButton) {
  EnsureWidgetApplication();
  TVantorelWhatsNewForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("What's New"));
  EXPECT_EQ(form.size(), QSize(450, 514));
  EXPECT_TRUE(form.Memo1()->isReadOnly());
  EXPECT_EQ(form.CloseButton()->text(), QStringLiteral("Close"));
  // 500 lines overflow the memo, which gives the scroll bar a range; otherwise the 200 would be
  // held at 0 and the return to the top on show would prove nothing.
  form.Memo1()->setPlainText(QString("line\n").repeated(500));
  form.Memo1()->verticalScrollBar()->setValue(200);
  form.show();
  EXPECT_EQ(form.Memo1()->verticalScrollBar()->value(), 0);
  EXPECT_EQ(form.CloseButton()->y(), form.frameGeometry().height() - 30);
  form.CloseButton()->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

// '&File' and '&Edit' leave 'File' and 'Edit'; a doubled '&&' (one shown
// ampersand) stays, so stripping twice changes nothing more; a sub-menu's
// entries keep their markers; a menu bar is stripped like a menu.
TEST(StripMenuHotkeysTest, DirectEntriesLoseTheirMarkersSubMenusKeepThem) {
  EnsureWidgetApplication();
  QMenu menu;
  QMenu* file = menu.addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&Open"));
  menu.addAction(QStringLiteral("&Edit"));
  menu.addAction(QStringLiteral("Save && &Quit"));
  menu.addAction(QStringLiteral("Plain"));
  const QStringList stripped = {QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("Save && Quit"),
                                QStringLiteral("Plain")};
  // The second pass meets "Save && Quit" with its lone marker already gone and must leave the pair
  // alone.
  for (int pass = 0; pass < 2; ++pass) {
    StripMenuHotkeys(&menu);
    QStringList captions;
    for (QAction* a : menu.actions()) captions << a->text();
    EXPECT_EQ(captions, stripped) << "pass " << pass;
  }
  EXPECT_EQ(file->actions()[0]->text(), QStringLiteral("&Open"));
  QMenuBar bar;
  bar.addMenu(QStringLiteral("&View"));
  StripMenuHotkeys(&bar);
  EXPECT_EQ(bar.actions()[0]->text(), QStringLiteral("View"));
  StripMenuHotkeys(nullptr);
}

TEST(UniversalMessageOutputTest, TextsGoToTheMessageBox) {
  ScopedRecordingSink sink;
  InstallUniversalMessageOutput();
  UniversalMessage("Log file is locked");
  // Replaces the output installed above before the check, so that later tests do not inherit it.
  SetUniversalMessageProc(nullptr);
  EXPECT_EQ(sink->Texts(), std::vector<std::string>{"Log file is locked"});
}

TEST(CursorTableTest, All29LoadByNumberWithTheirPictures) {
  EnsureWidgetApplication();
  ScopedRecordingSink sink;
  EXPECT_EQ(LoadCursors(), ProgramCursorCount);
  EXPECT_EQ(sink->Count(), 0u);
  for (int n = 1; n <= ProgramCursorCount; ++n) {
    // Cursors count from 1 but their names from 0, so cursor n is named by entry n - 1: cursor 2
    // is "CURZOOMIN".
    ASSERT_TRUE(ProgramCursorLoaded(n)) << n;
    const QCursor cursor = ProgramCursor(n);
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << ProgramCursorNames[n - 1];
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32)) << ProgramCursorNames[n - 1];
  }
  // 0 and 30 lie just outside 1 to 29; both fall back to the arrow.
  EXPECT_EQ(ProgramCursor(0).shape(), Qt::ArrowCursor);
  EXPECT_EQ(ProgramCursor(30).shape(), Qt::ArrowCursor);
  EXPECT_STREQ(ProgramCursorNames[1], "CURZOOMIN");
  EXPECT_STREQ(ProgramCursorNames[28], "CURALPHAMARQUEEMINUS");
  // Each picture is its own.
  for (int a = 1; a <= ProgramCursorCount; ++a)
    for (int b = a + 1; b <= ProgramCursorCount; ++b)
      EXPECT_NE(ProgramCursor(a).pixmap().toImage(), ProgramCursor(b).pixmap().toImage())
          << ProgramCursorNames[a - 1] << " " << ProgramCursorNames[b - 1];
}

}  // namespace
