/*
 * Gives the controls their drawing buffer, press hint, colour conversion and form-loading flag. A
 * derived control paints by calling SizeBackBuffer, drawing into FBackBuffer and then calling
 * PresentBackBuffer inside its paint event; pictures reach the buffer through DrawPictureInto.
 * TFormLoadingScope sets a dynamic property on a form, and IsFormLoading reads it back from a
 * control's top-level window.
 */
#include "controls/ControlWidget.h"

#include <QColor>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>
#include <QPainter>
#include <QPalette>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

constexpr const char* kLoadingProperty = "vantorelFormLoading";
constexpr int kHintWidth = 300;

}  // namespace

// Red sits in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255. Bits above the third
// byte are masked off by the shifts.
QColor ColorToQColor(uint32_t color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

uint32_t QColorToColor(const QColor& color) {
  return static_cast<uint32_t>(color.red()) | static_cast<uint32_t>(color.green()) << 8 |
         static_cast<uint32_t>(color.blue()) << 16;
}

// Both roles are set because plain widgets fill themselves from Window while entry fields and
// lists fill from Base. Without the auto-fill flag a plain child widget would go on showing its
// parent's background.
void SetWidgetColor(QWidget* widget, uint32_t color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ColorToQColor(color));
  palette.setColor(QPalette::Base, ColorToQColor(color));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

void SetWidgetFontColor(QWidget* widget, uint32_t color) {
  QPalette palette = widget->palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(role, ColorToQColor(color));
  widget->setPalette(palette);
}

// The dynamic lookup by name lets a control that paints itself answer with its own Color; its
// palette says nothing about its face. Widgets without such a property fall back to the palette.
uint32_t WidgetColor(const QWidget* widget) {
  const QVariant published = widget->property("Color");
  if (published.isValid()) return published.toUInt();
  return QColorToColor(widget->palette().color(QPalette::Window));
}

TFormLoadingScope::TFormLoadingScope(QWidget* form) : FForm(form) {
  if (!form) return;
  // The earlier state is kept so that scopes can nest: when an inner scope ends it puts back true,
  // and the form counts as loading until the outermost one ends.
  FWasLoading = form->property(kLoadingProperty).toBool();
  form->setProperty(kLoadingProperty, true);
}

TFormLoadingScope::~TFormLoadingScope() {
  // FForm is a QPointer, so it reads null if the form was destroyed while the scope was alive.
  if (FForm) FForm->setProperty(kLoadingProperty, FWasLoading);
}

// The flag is looked up on control->window(), so a scope takes effect only when it holds the
// top-level window of the controls being built.
bool IsFormLoading(const QWidget* control) {
  return control != nullptr && control->window()->property(kLoadingProperty).toBool();
}

// Leaves value untouched on failure, so a caller may keep its old number there. Parsing does not
// depend on the locale.
bool TryParseNumber(const std::string& text, double& value) {
  size_t first = 0, last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  if (first == last) return false;
  // from_chars takes no "+"; a typed "+5" is still a number.
  if (text[first] == '+') ++first;
  double parsed = 0.0;
  const auto result = std::from_chars(text.data() + first, text.data() + last, parsed);
  // The end pointer must reach the last non-blank character, which rejects "12px" although its
  // start parses. A number too large for a double, such as 1e999, fails through ec.
  if (result.ec != std::errc() || result.ptr != text.data() + last) return false;
  value = parsed;
  return true;
}

QImage OpaqueView(const QImage& picture) {
  if (picture.format() != QImage::Format_ARGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied)
    return picture;
  // This image does not own its pixels: the picture passed in must outlive the view and stay
  // unmodified while the view is in use.
  return QImage(picture.constBits(), picture.width(), picture.height(), picture.bytesPerLine(),
                QImage::Format_RGB32);
}

void DrawBitmapInto(QImage& buffer, int x, int y, const TBitmap& bitmap, bool transparent) {
  DrawPictureInto(buffer, x, y, bitmap.Image(), transparent);
}

void DrawPictureInto(QImage& buffer, int x, int y, const QImage& picture, bool transparent) {
  if (picture.isNull() || buffer.isNull()) return;
  const QImage source = OpaqueView(picture).convertToFormat(QImage::Format_RGB32);
  if (!transparent) {
    QPainter painter(&buffer);
    painter.drawImage(x, y, source);
    return;
  }
  const QRgb key = source.pixel(0, source.height() - 1);
  const int rows = source.height(), cols = source.width();
  for (int r = 0; r < rows; ++r) {
    const int ty = y + r;
    // Rows and columns outside the buffer are skipped, as setPixel accepts only valid coordinates.
    // With y = -3 the first three source rows fall away.
    if (ty < 0 || ty >= buffer.height()) continue;
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(r));
    for (int c = 0; c < cols; ++c) {
      const int tx = x + c;
      if (tx < 0 || tx >= buffer.width() || in[c] == key) continue;
      buffer.setPixel(tx, ty, in[c]);
    }
  }
}

TPressHintWindow::TPressHintWindow() : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
  setWordWrap(true);
  setMargin(2);
  // Keeps activation, and with it the keyboard focus, with the window of the control being
  // pressed.
  setAttribute(Qt::WA_ShowWithoutActivating);
}

void TPressHintWindow::ShowUnder(const QWidget* control, const std::string& text) {
  setText(QString::fromStdString(text));
  // Measures the wrapped text first, since the window must have its final width before it can be
  // centred. A text 120 pixels wide gives a window of 120 + 4 + 2 = 126; under a control 60 wide
  // it starts (60 - 126) / 2 = 33 pixels left of the control.
  const QRect needed =
      QFontMetrics(font()).boundingRect(QRect(0, 0, kHintWidth, 10000), Qt::TextWordWrap, this->text());
  resize(needed.width() + 2 * margin() + 2, needed.height() + 2 * margin() + 2);
  const QPoint bottomLeft = control->mapToGlobal(QPoint(0, control->height()));
  move(bottomLeft.x() + (control->width() - width()) / 2, bottomLeft.y());
  show();
  update();
}

TControlWidget::TControlWidget(QWidget* parent) : QWidget(parent) {
  // The whole face comes from the back buffer: nothing is erased before.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

void TControlWidget::SetName(const std::string& name) {
  Name = name;
  setObjectName(QString::fromStdString(name));
}

void TControlWidget::SetColor(uint color) {
  if (FColor == color) return;
  FColor = color;
  update();
}

namespace {

// Walks depth first in Qt's child order. Recursion goes on only through widgets that are not
// controls, so a control's own children are not added.
void AddNearestControls(const QWidget& widget, std::vector<TControlNode*>& nodes) {
  for (QWidget* child : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (auto* node = dynamic_cast<TControlNode*>(child))
      nodes.push_back(node);
    else
      AddNearestControls(*child, nodes);
  }
}

}  // namespace

std::vector<TControlNode*> NearestControls(const QWidget& root) {
  std::vector<TControlNode*> nodes;
  AddNearestControls(root, nodes);
  return nodes;
}

std::vector<TControlNode*> TControlWidget::ChildControls() const { return NearestControls(*this); }

bool TControlWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && !Hint.empty()) {
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), QString::fromStdString(Hint), this);
    return true;
  }
  return QWidget::event(event);
}

void TControlWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

void TControlWidget::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void TControlWidget::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

bool TControlWidget::PressHintShown() const { return FPressHint && FPressHint->isVisible(); }

std::string TControlWidget::PressHintText() const {
  return FPressHint ? FPressHint->text().toStdString() : std::string();
}

bool TControlWidget::SizeBackBuffer() {
  // At least 1 by 1, because a QImage without area is null. A newly made buffer holds undefined
  // pixels, so the painting code has to cover all of it; with an unchanged size the old picture
  // stays.
  const QSize size(std::max(width(), 1), std::max(height(), 1));
  if (FBackBuffer.size() != size) FBackBuffer = QImage(size, QImage::Format_RGB32);
  return !FBackBuffer.isNull();
}

void TControlWidget::PresentBackBuffer() {
  // A painter may be opened on a widget only during its paint event, so call this from there.
  QPainter painter(this);
  painter.drawImage(0, 0, FBackBuffer);
}

void TControlWidget::ShowPressHint(const std::string& text) {
  // A new hint window every press: the old one may still show an old text.
  FPressHint = std::make_unique<TPressHintWindow>();
  FPressHint->ShowUnder(this, text);
}

void TControlWidget::RetextPressHint(const std::string& text) {
  // Goes through ShowUnder again so that the window is measured and centred anew for the new text.
  // Without a visible hint nothing happens.
  if (PressHintShown()) FPressHint->ShowUnder(this, text);
}

void TControlWidget::FreePressHint() { FPressHint.reset(); }
