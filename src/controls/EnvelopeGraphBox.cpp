/*
 * Shows and edits curves made of points, one per slot, where a slot holds either the box's own
 * curve or a linked one from outside that takes its place. Edits from mouse, keys, buttons and
 * value boxes act on the curve behind FCurrentDots, which SetCurrentEnvelope must renew whenever a
 * slot's content changes. An edit changes points, has the curve recalculated, repaints and fires
 * OnChange; OnChangeEnd marks a mouse edit as complete. A press takes snapshots of the curve that
 * the drag after it relies on. Painting builds the whole picture in FTmpBmp and then copies it to
 * the widget.
 */
#include "controls/EnvelopeGraphBox.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <exception>

#include "base/MiscPortable.h"
#include "controls/ControlWidget.h"
#include "controls/PlaneCalibration.h"
#include "pipeline/ControlledParameterKinds.h"
#include "platform/PlatformMessages.h"

namespace {

// Only the points count here; the selection and other curve settings may differ. Comparing the
// counts first keeps the index valid for both curves.
bool SamePoints(const TEnvelopeDots& a, const TEnvelopeDots& b) {
  if (a.Count() != b.Count()) return false;
  for (int32_t i = 0; i < a.Count(); ++i)
    if (!(a.Point(i) == b.Point(i))) return false;
  return true;
}

constexpr int kButtonColumn = 56;
constexpr int32_t kFullX = TEnvelopeDots::MaxX;
constexpr int32_t kFullY = TEnvelopeDots::MaxY;
// Doubling keeps to what a curve holds.
constexpr int32_t kMaxDoubled = TEnvelopeDots::MaxPoints / 2;
// The position in this table is also the command number that RunCommand switches on and the index
// into FButtons, so the three must keep the same order.
const char* const kButtonCaptions[6] = {"Reset", "Invert", "Reverse", "FadeIn", "FadeOut", "Double!"};

// TEnvelopeDots::Paint draws through this.
class TPainterCanvas : public TEnvelopeCanvas {
public:
  explicit TPainterCanvas(QPainter& painter) : FPainter(painter) {}
  void SetPen(int32_t color, int32_t width, bool dotted) override {
    FPainter.setPen(QPen(ColorToQColor(static_cast<uint32_t>(color)), width, dotted ? Qt::DotLine : Qt::SolidLine));
  }
  // QPainter has no current position for lines, so FAt holds it. LineTo moves it on, which lets a
  // row of LineTo calls form one connected line.
  void MoveTo(int32_t x, int32_t y) override { FAt = QPoint(x, y); }
  void LineTo(int32_t x, int32_t y) override {
    FPainter.drawLine(FAt, QPoint(x, y));
    FAt = QPoint(x, y);
  }
  void FillCircle(int32_t cx, int32_t cy, int32_t radius, int32_t color) override {
    // The pen is put back at the end, so line drawing can go on in its own colour and width after
    // a dot.
    const QPen pen = FPainter.pen();
    FPainter.setPen(ColorToQColor(static_cast<uint32_t>(color)));
    FPainter.setBrush(ColorToQColor(static_cast<uint32_t>(color)));
    FPainter.drawEllipse(QPoint(cx, cy), radius, radius);
    FPainter.setBrush(Qt::NoBrush);
    FPainter.setPen(pen);
  }
  void FrameRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    FPainter.setBrush(Qt::NoBrush);
    FPainter.drawRect(QRect(QPoint(left, top), QPoint(right, bottom)));
  }

private:
  QPainter& FPainter;
  QPoint FAt;
};

// The 0..255 units of the value boxes.
int32_t XToByte(int32_t x) { return static_cast<int32_t>((int64_t{x} * 255 + 8192) / 16384); }
// Adding half the divisor rounds to the nearest step: 16384 gives 4194303 / 32767, which is 128.
int32_t YToByte(int32_t y) { return static_cast<int32_t>((int64_t{y} * 255 + 16383) / 32767); }

}  // namespace

// ------------------------------------------------------------- value boxes

TCurveValueEdit::TCurveValueEdit(TEnvelopeGraphBox* owner, bool isY) : QLineEdit(owner), FOwner(owner), FIsY(isY) {}

// The graph box sees each key first, and ValueEditKey passes on what it doesn't use through
// DefaultKey.
void TCurveValueEdit::keyPressEvent(QKeyEvent* event) { FOwner->ValueEditKey(this, event); }

void TCurveValueEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  FOwner->ValueEditLostFocus(this);
}

void TEnvelopeGraphBox::ValueEditKey(TCurveValueEdit* edit, QKeyEvent* event) {
  const int key = event->key();
  // Plus and minus on the keypad step through the points, while the same signs from the main keys
  // are swallowed further down. Only this modifier tells them apart.
  const bool keypad = event->modifiers() & Qt::KeypadModifier;
  TEnvelopeDots& d = *FCurrentDots;
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    const int32_t v = std::clamp(StrToIntLoose(edit->text().toStdString()) + (key == Qt::Key_Up ? 1 : -1), 0, 255);
    // The new text sets off EditTextChanged, which moves the point, so nothing more is needed
    // here. At 255 another step up leaves the text as it is and changes nothing.
    edit->setText(QString::number(v));
  } else if ((key == Qt::Key_Plus || key == Qt::Key_Minus) && keypad) {
    // The inner max keeps the upper limit from falling below 0 on an empty curve, as std::clamp
    // requires. With nothing selected (-1), either key selects the first point.
    d.SelectedIndex = std::clamp(d.SelectedIndex + (key == Qt::Key_Plus ? 1 : -1), 0, std::max(d.Count() - 1, 0));
    UpdateEdits();
    update();
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    HideEdits();
    setFocus(Qt::OtherFocusReason);
  } else if (event->text() == "+" || event->text() == "-") {
    // Signs have no place in a 0..255 box.
  } else {
    edit->DefaultKey(event);
  }
}

void TEnvelopeGraphBox::ValueEditLostFocus(TCurveValueEdit* edit) {
  if (FEditUpdate > 0 || !edit->isVisible()) return;
  QWidget* next = QApplication::focusWidget();
  // Going from one value box to the other keeps both open. Focus that goes anywhere else closes
  // them and returns to the graph.
  if (next == FEditX || next == FEditY) return;
  HideEdits();
  setFocus(Qt::OtherFocusReason);
}

void TEnvelopeGraphBox::HideEdits() {
  FEditX->hide();
  FEditY->hide();
}

void TEnvelopeGraphBox::EditTextChanged(TCurveValueEdit* edit) {
  // A nonzero FEditUpdate means UpdateEdits is writing the text, not the user. Without this test,
  // showing a point would move it: an X of 100 is shown as 2, and 2 written back becomes 129.
  if (FEditUpdate != 0 || !HasSelectedPoint()) return;
  TEnvelopeDots& d = *FCurrentDots;
  // Text beyond the range is limited before scaling, and the 127 added below rounds to the nearest
  // unit. A 128 typed for Y is stored as 16448, which YToByte shows as 128 again.
  const int64_t v = std::clamp(StrToIntLoose(edit->text().toStdString()), 0, 255);
  TEnvelopePoint& p = d.Point(d.SelectedIndex);
  if (edit->IsY())
    p.Y = static_cast<int32_t>((v * 32767 + 127) / 255);
  else
    p.X = static_cast<int32_t>((v * 16384 + 127) / 255);
  d.Recalc();
  update();
  Fire(OnChange);
}

void TEnvelopeGraphBox::UpdateEdits() {
  // Keeps EditTextChanged quiet while the texts are set; both branches pass the decrement at the
  // end.
  ++FEditUpdate;
  if (!HasSelectedPoint()) {
    FEditX->clear();
    FEditY->clear();
    FEditX->setEnabled(false);
    FEditY->setEnabled(false);
  } else {
    const TEnvelopePoint& p = FCurrentDots->Point(FCurrentDots->SelectedIndex);
    FEditX->setText(QString::number(XToByte(p.X)));
    FEditY->setText(QString::number(YToByte(p.Y)));
    FEditX->setEnabled(true);
    FEditY->setEnabled(true);
  }
  --FEditUpdate;
}

// -------------------------------------------------------------- creation

TEnvelopeGraphBox::TEnvelopeGraphBox(QWidget* parent) : QWidget(parent) {
  // Holds because paintEvent copies a bitmap of the full widget size, so no pixel depends on an
  // erased background.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  // A drag started by a picker tool follows the pointer with no button held.
  setMouseTracking(true);
  // Each slot gets its own curve and a backup at once, so GetEnvelope has something to return for
  // an unlinked slot and Press always finds a place for its snapshot.
  for (int32_t i = 0; i < kSlots; ++i) {
    auto& own = FOwn[static_cast<size_t>(i)];
    own = std::make_unique<TEnvelopeDots>();
    TEnvelopeDots* curve = own.get();
    curve->Box = this;
    curve->OnChange = [this, curve](TEnvelopeGraphBoxLink*) { EnvelopeChanged(curve); };
    curve->Bipolar = 1;
    curve->ResetFlat(0, 2);
    FBackup[static_cast<size_t>(i)] = std::make_unique<TEnvelopeDots>();
  }
  FCurrentDots = FOwn[0].get();
  FAmplitudeBar = new QScrollBar(Qt::Vertical, this);
  FAmplitudeBar->setGeometry(7, 150, 16, 100);
  FAmplitudeBar->setRange(0, 256);
  FAmplitudeBar->setValue(0);
  FAmplitudeBar->hide();
  connect(FAmplitudeBar, &QScrollBar::valueChanged, this, [this](int v) {
    // Reads FCurrentDots when the bar moves, so the value goes to the curve being edited then, not
    // to the one that was current when the signal was connected.
    FCurrentDots->AmplitudeReduction = v;
    FCurrentDots->Changed();
    Fire(OnChange);
  });
  FEditX = new TCurveValueEdit(this, false);
  FEditY = new TCurveValueEdit(this, true);
  FEditX->setGeometry(5, 5, 40, 21);
  FEditY->setGeometry(50, 5, 40, 21);
  for (TCurveValueEdit* edit : {FEditX, FEditY}) {
    edit->hide();
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { EditTextChanged(edit); });
  }
  SetNumberOfButtons(6);
  BoxOnResize();
}

TEnvelopeGraphBox::~TEnvelopeGraphBox() {
  try {
    // Linked curves outlive the box: they must not call it any more.
    for (int32_t i = 0; i < kSlots; ++i)
      if (TControlledParameterCurve* p = FLinks[static_cast<size_t>(i)]) {
        p->Dots->Box = nullptr;
        p->Dots->OnChange = nullptr;
        p->OnChange = nullptr;
      }
    // The box's own curves are destroyed after this body has run, so their callbacks are cut first
    // and can't call into a box that is half gone.
    for (auto& own : FOwn) {
      own->Box = nullptr;
      own->OnChange = nullptr;
    }
  } catch (const std::exception&) {
    // An exception that leaves a destructor ends the program, so it is reported here instead.
    PlainMessageBox("TEnvelopeGraphBox: Exception in Destroy");
  }
}

// ------------------------------------------------------------------ slots

TEnvelopeDots* TEnvelopeGraphBox::GetEnvelope(int32_t i) const {
  // An index outside the slots is moved to the nearest one instead of failing.
  i = std::clamp(i, 0, kSlots - 1);
  // A linked curve only covers the slot's own one, which keeps its points and shows again after
  // the link is removed.
  if (TControlledParameterCurve* p = FLinks[static_cast<size_t>(i)]) return p->Dots.get();
  return FOwn[static_cast<size_t>(i)].get();
}

void TEnvelopeGraphBox::SetNumberOfEnvelopes(int32_t n) {
  FNumberOfEnvelopes = std::clamp(n, 1, kSlots);
  // A lower count can leave the selected slot out of range; selecting again moves it to the last
  // slot in use and renews FCurrentDots.
  SetCurrentEnvelope(FCurrentEnvelope);
}

void TEnvelopeGraphBox::SetCurrentEnvelope(int32_t i) {
  FCurrentEnvelope = std::clamp(i, 0, FNumberOfEnvelopes - 1);
  // A raw pointer into a slot or a linked curve. It goes stale when that slot changes hands, which
  // is why the link methods end with a call to this one.
  FCurrentDots = GetEnvelope(FCurrentEnvelope);
  update();
}

void TEnvelopeGraphBox::LinkParameterCurve(int32_t i, TControlledParameterCurve* parameter) {
  if (i < 0 || i >= kSlots) return;
  // The old curve is let go before the new one is hooked up. In this order, linking the same curve
  // to its slot again still leaves it with working callbacks.
  if (TControlledParameterCurve* old = FLinks[static_cast<size_t>(i)]) {
    old->Controller = nullptr;
    old->OnChange = nullptr;
    old->Dots->Box = nullptr;
    old->Dots->OnChange = nullptr;
  }
  FLinks[static_cast<size_t>(i)] = parameter;
  if (parameter != nullptr) {
    parameter->Dots->Box = this;
    // A linked curve that changes on its own only repaints the box. OnChange is fired for it just
    // when the edit is made through the box.
    parameter->Dots->OnChange = [this](TEnvelopeGraphBoxLink*) { update(); };
    parameter->OnChange = [this](TControlledParameter*) { update(); };
    parameter->Controller = nullptr;
  }
  SetCurrentEnvelope(FCurrentEnvelope);
}

void TEnvelopeGraphBox::UnlinkParameterCurve(TControlledParameter* curveParameter) {
  for (int32_t i = 0; i < FNumberOfEnvelopes; ++i) {
    // A reference to the slot's pointer, so setting it to null empties the slot. The loop goes on
    // after a match because one curve may be linked to several slots.
    TControlledParameterCurve*& link = FLinks[static_cast<size_t>(i)];
    if (link == nullptr || link != curveParameter) continue;
    link->OnChange = nullptr;
    link->Dots->OnChange = nullptr;
    link->Dots->Box = nullptr;
    link = nullptr;
  }
  // The freed curve must not stay the edited one: the slot's own envelope
  // takes its place at once.
  SetCurrentEnvelope(FCurrentEnvelope);
}

void TEnvelopeGraphBox::EnvelopeChanged(TEnvelopeDots* curve) {
  update();
  // A locked curve is still repainted, but OnChange is held back while its LockCount isn't zero.
  if (curve->LockCount == 0) Fire(OnChange);
}

// ------------------------------------------------------------- properties

void TEnvelopeGraphBox::SetBipolar(bool value) {
  for (int32_t i = 0; i < kSlots; ++i) GetEnvelope(i)->Bipolar = value ? 1 : 0;
  FCurrentDots->Bipolar = value ? 1 : 0;
  // The flag goes to the curves in all slots, but only the edited curve loses its points here.
  ResetEnvelope();
  // The buttons are built anew because Invert exists only for a bipolar curve.
  SetNumberOfButtons(FNumberOfButtons);
}

void TEnvelopeGraphBox::SetLineColor(int32_t color) {
  GetEnvelope(0)->LineColor = color;
  update();
}

uint32_t TEnvelopeGraphBox::Color() const {
  // Until SetColor is called the box takes its parent's colour on each query, so a later change of
  // the parent shows at the next paint.
  if (FColorSet || parentWidget() == nullptr) return FColor;
  return WidgetColor(parentWidget());
}

void TEnvelopeGraphBox::SetColor(uint32_t color) {
  FColor = color;
  FColorSet = true;
  update();
}

void TEnvelopeGraphBox::SetMargin(int32_t v) {
  FMargin = v;
  BoxOnResize();
}

void TEnvelopeGraphBox::SetShowDiagonal(bool v) {
  FShowDiagonal = v;
  update();
}

void TEnvelopeGraphBox::SetBoldLines(bool v) {
  FBoldLines = v;
  update();
}

void TEnvelopeGraphBox::SetAmplitudeScrollBarVisible(bool v) {
  FAmplitudeVisible = v;
  FAmplitudeBar->setVisible(v);
}

void TEnvelopeGraphBox::SetIsolate(bool v) {
  FIsolate = v;
  FCurrentDots->Isolate = v ? 1 : 0;
}

void TEnvelopeGraphBox::SetBackground(const TBitmap& picture) {
  FBackground = picture;
  update();
}

void TEnvelopeGraphBox::SetNumberOfButtons(int32_t n) {
  for (QPushButton*& button : FButtons) {
    delete button;
    button = nullptr;
  }
  FNumberOfButtons = n;
  // A button that is left out keeps its place free, since the position depends on k. With n = 3 on
  // a unipolar curve, Reset sits at y 8 and Reverse at 56, with the gap of Invert at 32.
  const bool exists[6] = {n >= 1, n > 1 && Bipolar(), n > 2, n > 3, n > 4, n >= 6};
  const int firstSlot = n < 1 ? 1 : 0;
  for (int k = 0; k < 6; ++k) {
    if (!exists[k]) continue;
    auto* button = new QPushButton(QString::fromLatin1(kButtonCaptions[k]), this);
    button->setGeometry(7, 8 + 24 * (k - firstSlot), 52, 20);
    // A click on a button leaves the keyboard focus with the graph, so the arrow keys go on moving
    // the selected point.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, [this, k] { RunCommand(k); });
    // A child made after its parent is on screen stays hidden until it is shown explicitly.
    button->show();
    FButtons[static_cast<size_t>(k)] = button;
  }
  // The drawing area gives up a column only while there are buttons, so the layout depends on the
  // number just set.
  BoxOnResize();
}

// ---------------------------------------------------------------- commands

void TEnvelopeGraphBox::ResetEnvelope() {
  FCurrentDots->ResetFlat(0, 2);
  update();
  Fire(OnChange);
}

void TEnvelopeGraphBox::RunCommand(int index) {
  switch (index) {
    case 0:
      ResetEnvelope();
      // ResetEnvelope has already repainted and fired OnChange; a break would fire it a second
      // time.
      return;
    case 1:
      InvertEnvelope();
      break;
    case 2:
      ReverseEnvelope();
      break;
    case 3:
      FadeEnvelope(true);
      break;
    case 4:
      FadeEnvelope(false);
      break;
    default:
      DoubleEnvelope();
      break;
  }
  update();
  Fire(OnChange);
}

void TEnvelopeGraphBox::InvertEnvelope() {
  TEnvelopeDots& d = *FCurrentDots;
  for (int32_t i = 0; i < d.Count(); ++i) d.Point(i).Y = -d.Point(i).Y;
  d.Recalc();
}

void TEnvelopeGraphBox::ReverseEnvelope() {
  TEnvelopeDots& d = *FCurrentDots;
  const int32_t n = d.Count();
  // For 4 points the pairs are 0-3 and 1-2; for 5 the middle point is swapped with itself.
  for (int32_t b = 0; b <= (n - 1) / 2; ++b) std::swap(d.Point(b), d.Point(n - 1 - b));
  // After the swap the X values fall from left to right. Mirroring them makes them rise again, an
  // order that dragging and the segment search in Press depend on.
  for (int32_t i = 0; i < n; ++i) d.Point(i).X = kFullX - d.Point(i).X;
  d.Recalc();
}

void TEnvelopeGraphBox::FadeEnvelope(bool in) {
  TEnvelopeDots& d = *FCurrentDots;
  for (int32_t i = 0; i < d.Count(); ++i) {
    TEnvelopePoint& p = d.Point(i);
    // Scales each Y by how far along the curve its point lies. A Y of 20000 at a quarter of the
    // width becomes 5000 when fading in and 15000 when fading out. Only existing points are
    // scaled; none are added.
    p.Y = static_cast<int32_t>(int64_t{p.Y} * (in ? p.X : kFullX - p.X) / kFullX);
  }
  d.Recalc();
}

void TEnvelopeGraphBox::DoubleEnvelope() {
  TEnvelopeDots& d = *FCurrentDots;
  const int32_t n = d.Count();
  if (n > kMaxDoubled) return;
  const TEnvelopeDots::TEditScope edit(d);
  for (int32_t i = 0; i < n; ++i) {
    TEnvelopePoint& p = d.Point(i);
    // The copy for the second half is written before the original is halved, and above the present
    // count, so SetCount has to follow. An X of 4096 ends up as 2048 and 10240.
    d.Point(i + n) = {p.X / 2 + 8192, p.Y, p.Attr};
    p.X /= 2;
  }
  d.SetCount(2 * n);
  d.Recalc();
}

// ------------------------------------------------------- geometry, painting

void TEnvelopeGraphBox::BoxOnResize() {
  const int b = FNumberOfButtons > 0 ? kButtonColumn : 0;
  // At least 1 in both directions, because the mouse code divides by these sizes even when the
  // widget is smaller than its margins.
  FDrawWidth = std::max(1, width() - 2 * FMargin - b);
  FDrawHeight = std::max(1, height() - 2 * FMargin);
  FDrawLeft = b + FMargin;
  FDrawTop = FMargin;
  if (FAmplitudeBar) FAmplitudeBar->resize(16, std::max(1, height() - FMargin - 150));
  const QSize size(std::max(width(), 1), std::max(height(), 1));
  // The bitmap keeps exactly the widget's size and is allocated again only when that changes.
  if (FTmpBmp.size() != size) FTmpBmp = QImage(size, QImage::Format_RGB32);
  update();
}

void TEnvelopeGraphBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  BoxOnResize();
}

QPoint TEnvelopeGraphBox::PointToPixel(const TEnvelopePoint& p) const {
  // Y grows upward in the curve and downward on screen, so it is subtracted from the zero line at
  // Half(). DragTo does the reverse calculation, and the two must change together.
  return {static_cast<int>(FDrawLeft + int64_t{p.X} * FDrawWidth / 16384),
          static_cast<int>(FDrawTop + Half() - int64_t{p.Y} * FDrawHeight / Range())};
}

// The value boxes count as part of the graph, so the focus frame and the selected point stay
// visible while a number is typed.
bool TEnvelopeGraphBox::Focused() const { return hasFocus() || FEditX->hasFocus() || FEditY->hasFocus(); }

bool TEnvelopeGraphBox::HasSelectedPoint() const {
  // SelectedIndex is -1 for no selection and may lie past the end after points are removed, so
  // both ends are checked before it is used.
  return FCurrentDots->SelectedIndex >= 0 && FCurrentDots->SelectedIndex < FCurrentDots->Count();
}

void TEnvelopeGraphBox::paintEvent(QPaintEvent*) {
  PaintToBitmap();
  QPainter painter(this);
  painter.drawImage(0, 0, FTmpBmp);
}

void TEnvelopeGraphBox::PaintToBitmap() {
  if (FDrawWidth < 1 || FDrawHeight < 1 || FTmpBmp.isNull()) return;
  try {
    TEnvelopeDots& current = *FCurrentDots;
    // A curve with too many points, fewer than two, or no width is replaced by a flat one before
    // drawing. This also fires OnChange from inside a paint. The reference stays valid, since the
    // same object is reset.
    if (current.Count() > TEnvelopeDots::MaxPoints || current.Count() < 2 ||
        current.Point(current.Count() - 1).X < 1)
      ResetEnvelope();
    const bool focused = Focused();
    const int W = width(), H = height();
    const int32_t half = Half(), range = Range();
    const QColor face = ColorToQColor(Color());
    FTmpBmp.fill(face);
    QPainter painter(&FTmpBmp);
    if (focused) {
      painter.setPen(ColorToQColor(0x707070));
      painter.drawRect(QRect(QPoint(2, 2), QPoint(W - 2, H - 2)));
    }
    const QRect area(FDrawLeft, FDrawTop, FDrawWidth, FDrawHeight);
    if (FBackground.Image().isNull()) {
      painter.setPen(ColorToQColor(0x393939));
      painter.setBrush(face);
      painter.drawRect(area);
      painter.setBrush(Qt::NoBrush);
    } else {
      // The picture is drawn at its own size, not stretched to the drawing area, and the frame
      // follows the picture.
      painter.drawImage(FDrawLeft, FDrawTop, FBackground.Image());
      painter.setPen(ColorToQColor(BackgroundFrameColor));
      painter.drawRect(QRect(FDrawLeft, FDrawTop, FBackground.Width(), FBackground.Height()));
    }
    painter.setPen(QPen(ColorToQColor(RulerColor), 1));
    if (FShowDiagonal)
      painter.drawLine(FDrawLeft + 1, FDrawTop + FDrawHeight, FDrawLeft + FDrawWidth - 1, FDrawTop + 1);
    for (const int k : {2, 1, 3}) {
      const int y = FDrawTop + 1 + FDrawHeight * k / 4;
      painter.drawLine(FDrawLeft + 1, y, FDrawLeft + FDrawWidth - 1, y);
    }
    for (int k = 1; k <= 7; ++k) {
      const int x = FDrawLeft + FDrawWidth * k / 8;
      painter.drawLine(x, FDrawTop + 1, x, FDrawTop + FDrawHeight + 1);
    }
    // This text stands in for the value boxes, so it is left out while they are open.
    if (focused && HasSelectedPoint() && ShowCurveValues && !FEditX->isVisible()) {
      const TEnvelopePoint& p = current.Point(current.SelectedIndex);
      painter.setPen(ColorToQColor(0xD0D0D0));
      painter.drawText(QRect(FDrawLeft + 2, FDrawTop + 2, 200, 16), Qt::AlignLeft | Qt::AlignTop,
                       QString("%1 / %2").arg(XToByte(p.X)).arg(YToByte(p.Y)));
    }
    TPainterCanvas canvas(painter);
    const auto paintCurve = [&](TEnvelopeDots& curve, bool isCurrent) {
      curve.Paint(canvas, FDrawLeft, FBoldLines, !isCurrent, isCurrent && focused, FDrawTop + half, FDrawHeight, range,
                  FDrawWidth);
    };
    // The other curves come first so that the edited one lies on top of them.
    for (int32_t i = 0; i < FNumberOfEnvelopes; ++i)
      if (GetEnvelope(i) != FCurrentDots) paintCurve(*GetEnvelope(i), false);
    paintCurve(current, true);
    painter.setBrush(Qt::NoBrush);
    for (int32_t i = 0; i < FNumberOfEnvelopes; ++i) {
      TEnvelopeDots& curve = *GetEnvelope(i);
      // A negative MarkerX means the curve has no marker.
      if (curve.MarkerX < 0) continue;
      // Each colour channel is quartered and raised by 0x54, giving a muted shade of the line
      // colour. The mask removes bits shifted in from the next channel: 0xFF8000 becomes 0x3F2000
      // and then 0x937454.
      const uint32_t color = ((static_cast<uint32_t>(curve.LineColor) >> 2) & 0x3F3F3F) + 0x545454;
      const bool isCurrent = &curve == FCurrentDots;
      painter.setPen(
          QPen(ColorToQColor(color), isCurrent ? 2 : 1, isCurrent ? Qt::SolidLine : Qt::DotLine));
      const int x = static_cast<int>(FDrawLeft + int64_t{curve.MarkerX} * FDrawWidth / 16384);
      painter.drawLine(x, FDrawTop + 1, x, FDrawTop + FDrawHeight);
      // The second line of the cross lies at the height of the curve at its marker.
      const int y =
          static_cast<int>(FDrawTop + half - int64_t{curve.GetValue(curve.MarkerX)} * FDrawHeight / range + 1);
      painter.drawLine(FDrawLeft, y, FDrawLeft + FDrawWidth, y);
    }
  } catch (const std::exception&) {
    // Qt does not support exceptions passing through its event handling, so they end here.
    PlainMessageBox("TEnvelopeGraphBox: Exception in Paint");
  }
}

void TEnvelopeGraphBox::ShowCurveDebugWindow(const TEnvelopeDots* curve) {
  if (curve == nullptr) return;
  auto form = std::make_unique<QDialog>();
  form->resize(1100, 800);
  auto* box = new TEnvelopeGraphBox(form.get());
  box->setGeometry(10, 10, 1000, 700);
  // The dialog works on a copy, so edits made in it don't reach the caller's curve.
  box->CurrentDots()->CopyFrom(curve);
  box->CurrentDots()->Bipolar = curve->Bipolar;
  box->CurrentDots()->LineColor = curve->LineColor;
  form->exec();
}

bool TEnvelopeGraphBox::ValueHintShown() const { return FHintWindow && FHintWindow->isVisible(); }

const TPressHintWindow* TEnvelopeGraphBox::ValueHint() const { return ValueHintShown() ? FHintWindow.get() : nullptr; }

// ------------------------------------------------------------------ mouse

int32_t TEnvelopeGraphBox::PointAtPixel(int x, int y) const {
  int32_t result = -1;
  int best = 11;
  for (int32_t i = 0; i < FCurrentDots->Count(); ++i) {
    const QPoint p = PointToPixel(FCurrentDots->Point(i));
    const int d = std::abs(p.x() - x) + std::abs(p.y() - y);
    // A point up to 11 pixels away counts, measured across plus down. On a tie the later point
    // wins, so of two points on the same spot the one with the higher index is picked.
    if (d <= best) {
      result = i;
      best = d;
    }
  }
  return result;
}

void TEnvelopeGraphBox::EndChange(int32_t removed) {
  // FRemovedPoint is valid only while the OnChangeEnd handlers run, and is -1 again afterwards.
  FRemovedPoint = removed;
  Fire(OnChangeEnd);
  FRemovedPoint = -1;
}

void TEnvelopeGraphBox::Reshaped(bool withEnd, int32_t removed) {
  // The curve is recalculated before anyone is told, so handlers read the new shape. OnChange
  // comes before OnChangeEnd.
  FCurrentDots->Recalc();
  update();
  Fire(OnChange);
  if (withEnd) EndChange(removed);
}

void TEnvelopeGraphBox::mousePressEvent(QMouseEvent* event) { Press(event); }

// The second press of a double click is one more press.
void TEnvelopeGraphBox::mouseDoubleClickEvent(QMouseEvent* event) { Press(event); }

void TEnvelopeGraphBox::Press(QMouseEvent* event) {
  if (FDrawWidth <= 0) return;
  TEnvelopeDots& d = *FCurrentDots;
  const QPoint at = event->position().toPoint();
  const Qt::KeyboardModifiers keys = event->modifiers();
  const bool shift = keys & Qt::ShiftModifier, ctrl = keys & Qt::ControlModifier;
  // Clears what SelectPointAndMoveCursor may have left, or this drag would run beside the pointer.
  FDragOffset = QPoint();
  setFocus(Qt::MouseFocusReason);
  if (shift && ctrl) {
    d.NaturalSpline = d.NaturalSpline ? 0 : 1;
    Reshaped(true);
    return;
  }
  if (shift) {
    // The first point right of the click ends the segment under it, and the segment's flag sits in
    // the point that starts it. With points at pixels 10, 50 and 90, a click at 60 toggles point
    // 1. A click right of all points falls through to the ordinary press.
    for (int32_t i = 1; i < d.Count(); ++i)
      if (PointToPixel(d.Point(i)).x() > at.x()) {
        d.Point(i - 1).Attr ^= 1;
        Reshaped(true);
        return;
      }
  }
  if (event->button() == Qt::RightButton) {
    d.SelectedIndex = PointAtPixel(at.x(), at.y());
    const int32_t i = d.SelectedIndex;
    if (i >= 0) {
      int32_t removed = -1;
      // A curve needs two points, so below three the one that was hit is reset instead of deleted.
      if (d.Count() > 2) {
        d.DeletePoint(i);
        d.ClearSelectionAndRepaint();
        removed = i;
      } else {
        // An end of a two-point curve goes back to where its kind starts or ends.
        TEnvelopePoint& p = d.Point(i);
        const bool first = i == 0;
        p.X = first ? 0 : kFullX;
        switch (d.Kind) {
          case 0:
            p.Y = first ? 0 : kFullY;
            break;
          case 1:
            p.Y = 0;
            break;
          case 2:
            p.Y = 16387;
            break;
          case 3:
            p.Y = kFullY;
            break;
          default:
            break;
        }
      }
      Reshaped(true, removed);
    }
    // A right press that hits nothing has cleared the selection, so the value boxes need renewing
    // in that case too.
    UpdateEdits();
    return;
  }
  // Turns pixels into curve units: 128 pixels into a width of 512 gives 4096.
  const int32_t xv = static_cast<int32_t>(int64_t{at.x() - FDrawLeft} * 16384 / FDrawWidth);
  // Must come before a point is added. DragTo compares with this copy to learn whether pulling the
  // point off again restored the curve.
  FBeforeDrag->CopyFrom(&d);
  d.SelectedIndex = PointAtPixel(at.x(), at.y());
  TEnvelopeDots& backup = *FBackup[static_cast<size_t>(FCurrentEnvelope)];
  if (d.SelectedIndex >= 0) {
    // Unlike FBeforeDrag, this copy is taken with the selection made, and below with the new point
    // in it, so its indexes match the curve that DragTo hands it to.
    backup.CopyFrom(&d);
    FDragging = true;
    // The point jumps to the pointer at once, so OnMouseMove and OnChange fire before OnMouseDown.
    DragTo(at, keys);
    FireMouse(OnMouseDown, keys, at);
    return;
  }
  if (d.Count() >= TEnvelopeDots::MaxPoints) return;
  // The new point takes the value the curve already has at this X, not the height of the click, so
  // it may land far from the pointer.
  d.SelectedIndex = d.AddPoint(xv, d.GetValue(xv), 100);
  backup.CopyFrom(&d);
  // The drag starts only if the new point is within reach of the pointer. Otherwise the edit is
  // already complete and ends here.
  if (PointAtPixel(at.x(), at.y()) == d.SelectedIndex && d.SelectedIndex >= 0)
    FDragging = true;
  else
    Fire(OnChangeEnd);
  UpdateEdits();
  FireMouse(OnMouseDown, keys, at);
  update();
}

void TEnvelopeGraphBox::mouseMoveEvent(QMouseEvent* event) {
  if (!isVisible() || !isEnabled() || focusPolicy() == Qt::NoFocus) return;
  // FDragOffset is zero after an ordinary press. After SelectPointAndMoveCursor it carries the
  // distance from the pressed spot to the point.
  DragTo(event->position().toPoint() + FDragOffset, event->modifiers());
}

void TEnvelopeGraphBox::DragTo(QPoint at, Qt::KeyboardModifiers keys) {
  TEnvelopeDots& d = *FCurrentDots;
  if (!FDragging || !HasSelectedPoint()) return;
  const int32_t i = d.SelectedIndex;
  const int32_t n = d.Count();
  int32_t xv = static_cast<int32_t>(int64_t{at.x() - FDrawLeft} * 16384 / FDrawWidth);
  int32_t yv = static_cast<int32_t>(int64_t{Half() - (at.y() - FDrawTop)} * Range() / FDrawHeight);
  // Pulling an inner point far outside deletes it. Sideways the limit is half a width: with 512
  // pixels, more than 256 beyond either edge. The end points are exempt, so two points always
  // remain.
  if ((yv > 50000 || yv < -50000 || xv > 24576 || xv < -8192) && i != 0 && i != n - 1) {
    d.DeletePoint(i);
    // A point the press added and the drag took off again leaves the curve
    // as it was: nothing to record.
    const bool asBefore = SamePoints(d, *FBeforeDrag);
    d.ClearSelectionAndRepaint();
    Fire(OnChange);
    if (asBefore)
      Fire(OnChangeUndone);
    else
      EndChange(i);
    return;
  }
  // Keeps the point at least one unit from its neighbours, so the order by X holds and its index
  // stays valid: with the next point at 5000 it stops at 4999.
  if (i + 1 < n && xv >= d.Point(i + 1).X) xv = d.Point(i + 1).X - 1;
  if (i > 0 && xv <= d.Point(i - 1).X) xv = d.Point(i - 1).X + 1;
  xv = std::clamp(xv, 0, kFullX);
  yv = std::clamp(yv, d.Bipolar ? -kFullY : 0, kFullY);
  if (ShowValues) ShowValueHint(FHintWindow, this, PlaneValueHintText(yv));
  d.Point(i).X = xv;
  d.Point(i).Y = yv;
  // FitToRange gets the curve as it stood at the press, not as the previous move left it, so
  // changes don't pile up during the drag.
  if (keys & Qt::AltModifier) d.FitToRange(*FBackup[static_cast<size_t>(FCurrentEnvelope)], i);
  d.Recalc();
  // Paints at once instead of queuing, so the point keeps up with the pointer and is on screen
  // before the handlers run.
  repaint();
  UpdateEdits();
  FireMouse(OnMouseMove, keys, at);
  Fire(OnChange);
}

void TEnvelopeGraphBox::mouseReleaseEvent(QMouseEvent* event) {
  TEnvelopeDots& d = *FCurrentDots;
  if (FDragging && HasSelectedPoint()) {
    // The zero line catches a point released within a few pixels of it.
    TEnvelopePoint& p = d.Point(d.SelectedIndex);
    // The limit is in curve units and shrinks as the box grows: at a height of 256 it is 512, so a
    // Y of 400 becomes 0 and a Y of 512 stays.
    if (std::abs(p.Y) < 131072 / FDrawHeight) p.Y = 0;
    // Cleared before Reshaped, so the handlers it calls find the drag over.
    FDragging = false;
    Reshaped(true);
  }
  // Needed again for a drag whose point was deleted on the way, which skips the block above.
  FDragging = false;
  FHintWindow.reset();
  FireMouse(OnMouseUp, event->modifiers(), event->position().toPoint());
}

void TEnvelopeGraphBox::wheelEvent(QWheelEvent* event) {
  const QPoint at = event->position().toPoint();
  TEnvelopeDots& d = *FCurrentDots;
  // The wheel acts on the point under the pointer, which need not be the selected one, and leaves
  // the selection alone.
  const int32_t i = PointAtPixel(at.x(), at.y());
  if (i >= 0) {
    TEnvelopePoint& p = d.Point(i);
    p.Y = std::clamp(p.Y + event->angleDelta().y(), -kFullY, kFullY);
    d.Recalc();
    update();
    Fire(OnChange);
  }
  event->accept();
}

// --------------------------------------------------------------- keyboard

bool TEnvelopeGraphBox::event(QEvent* event) {
  return ClaimEditingKeys(event, false, true) || QWidget::event(event);
}

void TEnvelopeGraphBox::MovePointBy(int32_t dx, int32_t dy) {
  if (!HasSelectedPoint()) return;
  TEnvelopeDots& d = *FCurrentDots;
  const int32_t i = d.SelectedIndex, n = d.Count();
  TEnvelopePoint& p = d.Point(i);
  int32_t x = p.X + dx;
  // Arrow keys keep 10 units between neighbours, more than a drag does. With the next point at
  // 1000, a step of 50 from 960 stops at 990.
  if (i + 1 < n) x = std::min(x, d.Point(i + 1).X - 10);
  if (i > 0) x = std::max(x, d.Point(i - 1).X + 10);
  p.X = std::clamp(x, 0, kFullX);
  p.Y = std::clamp(p.Y + dy, 0, kFullY);
  d.Recalc();
  repaint();
  Fire(OnChange);
}

void TEnvelopeGraphBox::keyPressEvent(QKeyEvent* event) {
  TEnvelopeDots& d = *FCurrentDots;
  const bool keypad = event->modifiers() & Qt::KeypadModifier;
  switch (event->key()) {
    case Qt::Key_Up:
      MovePointBy(0, 50);
      return;
    case Qt::Key_Down:
      MovePointBy(0, -50);
      return;
    case Qt::Key_Left:
      MovePointBy(-50, 0);
      return;
    case Qt::Key_Right:
      MovePointBy(50, 0);
      return;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
      if (keypad) {
        const int32_t step = event->key() == Qt::Key_Plus ? 1 : -1;
        d.SelectedIndex = std::clamp(d.SelectedIndex + step, 0, std::max(d.Count() - 1, 0));
        update();
        return;
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // The boxes need a point to show, so the first one is taken when none is selected. Pressing
      // the key again closes them.
      if (d.SelectedIndex < 0) d.SelectedIndex = 0;
      UpdateEdits();
      // Showing the boxes moves the focus, and both focusOutEvent and ValueEditLostFocus would
      // hide them again if the counter were 0.
      ++FEditUpdate;
      const bool show = !FEditX->isVisible();
      for (TCurveValueEdit* edit : {FEditX, FEditY}) {
        edit->setVisible(show);
        edit->setEnabled(show);
      }
      if (show) FEditX->setFocus(Qt::OtherFocusReason);
      --FEditUpdate;
      return;
    }
    default:
      break;
  }
  // Keys handled above have returned already, so OnKeyDown hears only of the rest, while OnKeyUp
  // is called for each release.
  if (OnKeyDown) OnKeyDown(this, event->key(), event->modifiers());
  QWidget::keyPressEvent(event);
}

void TEnvelopeGraphBox::keyReleaseEvent(QKeyEvent* event) {
  if (OnKeyUp) OnKeyUp(this, event->key(), event->modifiers());
  QWidget::keyReleaseEvent(event);
}

void TEnvelopeGraphBox::focusOutEvent(QFocusEvent* event) {
  update();
  // Focus that moved into a value box, or a switch made by keyPressEvent, leaves the boxes open.
  if (FEditUpdate == 0 && !FEditX->hasFocus() && !FEditY->hasFocus()) HideEdits();
  QWidget::focusOutEvent(event);
}

// Starts a drag on behalf of other code, for a point that may lie away from the pointer. The
// pointer itself isn't moved: the given position is returned, and the gap is kept for the moves
// that follow.
QPoint TEnvelopeGraphBox::SelectPointAndMoveCursor(int32_t index, QPoint pressedAt, bool added) {
  if (FDrawWidth <= 0 || FDrawHeight <= 0) return {};
  TEnvelopeDots& d = *FCurrentDots;
  FDragging = true;
  d.SelectedIndex = std::clamp(index, 0, std::max(d.Count() - 1, 0));
  FBeforeDrag->CopyFrom(&d);
  // The snapshot must show the curve without the new point, so that dragging it off again counts
  // as undone.
  if (added) FBeforeDrag->DeletePoint(d.SelectedIndex);
  // From where the pointer went down, not where it is now: moves and the
  // release may already be queued behind the press.
  const QPoint p = PointToPixel(d.Point(d.SelectedIndex));
  // With the point at (300, 200) and the press at (310, 195) the offset is (-10, 5), so a move at
  // the pressed spot leaves the point in place.
  FDragOffset = mapToGlobal(p) - pressedAt;
  return pressedAt;
}
