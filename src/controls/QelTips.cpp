/*
 * Shows short messages in a fading tip window, asks Yes/No questions with a suppress box, and
 * presents the version text. TPopupNotifier fills one tip window that it keeps, places it and
 * calls ShowTip, which sizes it by its line count and starts a countdown; FadeTick counts down and
 * the mouse over the tip sets the count back. Questions go through a replaceable runner, whose
 * default looks for an unattended answer before it opens the dialog.
 */
#include "controls/QelTips.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPolygon>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <utility>

#include "base/UniversalMessage.h"
#include "controls/ControlWidget.h"
#include "controls/GlyphSwitch.h"
#include "controls/QelImage.h"
#include "controls/ReplaceableRoutine.h"
#include "controls/StyleGui.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformThreads.h"
#include "platform/RunAttendance.h"

// ---------------------------------------------------------------------------
// TTriangleShape

TTriangleShape::TTriangleShape(QWidget* parent) : QWidget(parent) {}

void TTriangleShape::SetDirection(TTriangleDirection direction) {
  FDirection = direction;
  update();
}

void TTriangleShape::SetFillColor(uint32_t color) {
  FFill = color;
  update();
}

// Only tdUp puts the tip of the triangle at the top; every other direction, tdOff included, draws
// it pointing down. At 30 by 15 the upward corners are (0,13), (15,0) and (30,13).
void TTriangleShape::paintEvent(QPaintEvent*) {
  const int W = width(), H = height();
  QPolygon corners;
  if (FDirection == tdUp)
    corners << QPoint(0, H - 2) << QPoint(W / 2, 0) << QPoint(W, H - 2);
  else
    corners << QPoint(0, 0) << QPoint(W / 2, H - 2) << QPoint(W, 0);
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ColorToQColor(FFill));
  painter.drawPolygon(corners);
}

// ---------------------------------------------------------------------------
// TQuickStartTipWindow

namespace {
constexpr int kTipWidth = 500;
constexpr int kLineHeight = 15;
}  // namespace

TQuickStartTipWindow::TQuickStartTipWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
  // A tip must never take the activation from the window the user works in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Without tracking, moves arrive only while a button is held, and hovering could not restart the
  // fade. The label covers most of the window and receives its own moves, so it needs tracking and
  // an event filter as well.
  setMouseTracking(true);
  // Qt holds back the resize event of a window not yet shown, so PlaceParts does not run here,
  // before the parts exist.
  resize(kTipWidth, kLineHeight + 50);

  FFrame = new TQelBevel(this);
  FFrame->SetShape(bsBox);
  FTipLabel = new QLabel(this);
  // Plain text keeps markup characters in a message literal.
  FTipLabel->setTextFormat(Qt::PlainText);
  FTipLabel->setMouseTracking(true);
  FTipLabel->installEventFilter(this);
  FPointer = new TTriangleShape(this);
  FPointer->SetFillColor(0x404040);
  FPointer->resize(30, 15);
  FPointer->hide();
  FCloseSwitch = new TGlyphSwitch(this);
  FCloseSwitch->SetKind(skButton);
  FCloseSwitch->SetCaption("X");
  FCloseSwitch->OnClick = [this](TController*) {
    // Stopped along with hiding, so that no countdown runs on for a closed tip.
    FFadeTimer.stop();
    hide();
  };
  FSkin = new TStyleGui(this);
  FSkin->SetStyleType(stBlack);
  FFadeTimer.setInterval(TickMilliseconds);
  connect(&FFadeTimer, &QTimer::timeout, this, [this] { FadeTick(); });
  // Called directly, because the resize event above is delivered only when the window is shown.
  PlaceParts();
}

TQuickStartTipWindow::~TQuickStartTipWindow() = default;

// At the width of 500 the label runs from 15 to 470, exactly where the close switch begins.
// Changing one margin means changing the other.
void TQuickStartTipWindow::PlaceParts() {
  FFrame->setGeometry(rect());
  FTipLabel->move(15, 15);
  FTipLabel->resize(width() - 15 - 30, std::max(1, height() - 30));
  FCloseSwitch->setGeometry(width() - 30, 10, 20, 20);
  // Keeps the switch above the frame, which spans the whole window and would otherwise compete for
  // its clicks.
  FCloseSwitch->raise();
}

void TQuickStartTipWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceParts();
}

void TQuickStartTipWindow::SetTipCaption(const std::string& text) {
  try {
    FTipText = text;
    FTipLabel->setText(QString::fromStdString(text));
  } catch (...) {
    PlainMessageBox("Exception in TQuickStartTipWindow.SetCaption");
  }
}

void TQuickStartTipWindow::ShowTip(int32_t milliseconds) {
  // Counts line breaks only, so a text of three lines gives a height of 3 * 15 + 50 = 95; a line
  // that is merely too wide adds nothing.
  const int lines = 1 + static_cast<int>(std::count(FTipText.begin(), FTipText.end(), '\n'));
  resize(width(), lines * kLineHeight + 50);
  PlaceParts();
  // An earlier fade may have left the window transparent, so the opacity is restored before it is
  // shown again.
  FAlpha = 255;
  setWindowOpacity(1.0);
  show();
  if (milliseconds > 0) {
    FFadeTotal = milliseconds;
    FFadeLeft = milliseconds;
    FFadeTimer.start();
  }
}

void TQuickStartTipWindow::FadeTick() {
  // The step equals the timer's interval, so FFadeLeft counts in milliseconds; the two must change
  // together.
  FFadeLeft -= TickMilliseconds;
  // Opaque until the last second, then linearly transparent.
  FAlpha = static_cast<int>(std::min<int64_t>(255, int64_t(FFadeLeft) * 255 / 1000));
  // A duration that is no multiple of 50 ends below zero (120 gives 70, 20, -30), hence the lower
  // bound.
  setWindowOpacity(std::max(0, FAlpha) / 255.0);
  if (FFadeLeft <= 0) {
    FFadeTimer.stop();
    hide();
  }
}

void TQuickStartTipWindow::RestartFade() {
  // Only the count is reset; a half-faded tip turns opaque again at the next tick. A tip shown
  // without a duration has no running timer and is left alone.
  if (FFadeTimer.isActive()) FFadeLeft = FFadeTotal;
}

void TQuickStartTipWindow::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  RestartFade();
}

void TQuickStartTipWindow::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  RestartFade();
}

bool TQuickStartTipWindow::eventFilter(QObject* watched, QEvent* event) {
  // The move is only observed, not consumed: it still goes on to the label.
  if (watched == FTipLabel && event->type() == QEvent::MouseMove) RestartFade();
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// TPopupNotifier

TQuickStartTipWindow* TPopupNotifier::PrepareTip(const std::string& text) {
  // The window has no parent widget, so the unique_ptr is its sole owner.
  if (!FTipWindow) FTipWindow = std::make_unique<TQuickStartTipWindow>();
  QLabel* label = FTipWindow->TipLabel();
  label->setAlignment(Qt::AlignCenter);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(20);
  label->setFont(font);
  FTipWindow->SetTipCaption(text);
  return FTipWindow.get();
}

void TPopupNotifier::Finish() {
  FTipWindow->ShowTip(2000);
  // Owner is a QPointer and turns null when its widget is destroyed, so a message may outlive the
  // widget it belongs to.
  if (Owner) Owner->setFocus(Qt::OtherFocusReason);
}

void TPopupNotifier::Popup(int x, int y, const std::string& text, int width) {
  try {
    TQuickStartTipWindow* tip = PrepareTip(text);
    // The height is provisional: ShowTip, called by Finish, sets it from the number of lines and
    // keeps this width.
    tip->setGeometry(x, y, width, tip->height());
    Finish();
  } catch (...) {
    PlainMessageBox("Exception in PopupNotifier.Popup");
  }
}

void TPopupNotifier::Popup(int centreX, int y, const std::string& text, int maxWidth, int minWidth) {
  try {
    TQuickStartTipWindow* tip = PrepareTip(text);
    QLabel* label = tip->TipLabel();
    // Shrunk first, so that the label takes the width of its text.
    label->resize(10, label->height());
    label->adjustSize();
    // With limits of 200 and 400, a text 250 wide gives 300, one of 120 gives 200 and one of 500
    // gives 400. The 50 added covers the 45 that PlaceParts takes from the label's width. Should
    // the limits cross, minWidth wins.
    const int width = std::max(minWidth, std::min(maxWidth, label->width() + 50));
    tip->setGeometry(centreX - width / 2, y, width, tip->height());
    Finish();
  } catch (...) {
    PlainMessageBox("Exception in PopupNotifier.Popup");
  }
}

// ---------------------------------------------------------------------------
// MessageDlgWithSuppress

namespace {

// The user's answer, or the one of a run nobody attends.
int ExecDialog(QDialog& dialog) {
  // A dialog that is no message box has no text to offer, so the unattended answer is then sought
  // by its title alone.
  const auto* box = qobject_cast<QMessageBox*>(&dialog);
  const std::string text = box ? box->text().toStdString() : "";
  if (const auto yes = UnattendedAnswer(dialog.windowTitle().toStdString(), text, TYesDoes::Change))
    return *yes ? QMessageBox::Yes : QMessageBox::No;
  return dialog.exec();
}

// One runner for the process, made on first use with ExecDialog as its default.
TReplaceableRoutine<int(QDialog&)>& Runner() {
  static TReplaceableRoutine<int(QDialog&)> runner(ExecDialog);
  return runner;
}

QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return QMessageBox::Warning;
    case mtError:
      return QMessageBox::Critical;
    case mtInformation:
      return QMessageBox::Information;
    case mtConfirmation:
      return QMessageBox::Question;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

TModalDialogRunner SetModalDialogRunner(TModalDialogRunner runner) {
  return Runner().Replace(std::move(runner));
}

bool MessageDlgWithSuppress(const std::string& text, TMsgDlgType type, bool& yes) {
  // Set before the thread check, so the caller's variable is defined on the early return too.
  yes = false;
  // A worker never waits for the user: "not ticked" changes nothing.
  if (!IsMainThread()) return false;
  QMessageBox box(IconOf(type), QString::fromStdString(ApplicationTitle()), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No);
  auto* check = new QCheckBox(QStringLiteral("Don't show me again."), &box);
  box.setCheckBox(check);
  box.setMinimumHeight(169);
  check->setGeometry(8, 121, 200, check->sizeHint().height());
  const int result = Runner()(box);
  // Yes is recognised by the returned code or by the button clicked, so a runner that clicks the
  // button but returns another code still counts.
  yes = result == QMessageBox::Yes ||
        (box.clickedButton() != nullptr && box.clickedButton() == box.button(QMessageBox::Yes));
  // Read apart from the answer: a ticked box counts with "No" as well.
  return check->isChecked();
}

// ---------------------------------------------------------------------------
// TVantorelWhatsNewForm

TVantorelWhatsNewForm::TVantorelWhatsNewForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("What's New"));
  setFixedSize(450, 514);
  FMemo = new QPlainTextEdit(this);
  FMemo->setReadOnly(true);
  FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemo->setGeometry(0, 0, 450, 473);
  QFont font = FMemo->font();
  font.setPixelSize(13);
  FMemo->setFont(font);
  FCloseButton = new QPushButton(QStringLiteral("Close"), this);
  FCloseButton->setGeometry(187, 482, 75, 25);
  connect(FCloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TVantorelWhatsNewForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The newest version's lines are at the top: start there.
  FMemo->verticalScrollBar()->setValue(FMemo->verticalScrollBar()->minimum());
  FCloseButton->move(FCloseButton->x(), frameGeometry().height() - 30);
  if (QScreen* screen = this->screen()) move(screen->geometry().center() - rect().center());
}

// ---------------------------------------------------------------------------

void StripMenuHotkeys(QWidget* menu) {
  // A null menu is accepted and ignored.
  if (!menu) return;
  for (QAction* entry : menu->actions()) {
    const QString caption = entry->text();
    QString stripped;
    // "&File" becomes "File" and "Save && E&xit" becomes "Save && Exit". Pairs are matched from
    // the left, so "&&&File" gives "&&File", and a single "&" at the very end is dropped.
    for (qsizetype i = 0; i < caption.size(); ++i) {
      if (caption[i] != QLatin1Char('&')) {
        stripped += caption[i];
      } else if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
        // The toolkit shows "&&" as one ampersand: kept, so that stripping
        // a caption twice changes nothing more.
        stripped += QStringLiteral("&&");
        // Steps over the second ampersand of the pair, which would otherwise be judged again as a
        // marker of its own.
        ++i;
      }
    }
    // Unchanged captions are not set again, which spares the action a needless change.
    if (stripped != caption) entry->setText(stripped);
  }
}

namespace {
// Receives the texts once InstallUniversalMessageOutput has registered it.
void StandardMessageOutput(const std::string& text) { PlainMessageBox(text); }
}  // namespace

void InstallUniversalMessageOutput() { SetUniversalMessageProc(StandardMessageOutput); }
