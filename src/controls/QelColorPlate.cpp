#include "controls/QelColorPlate.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

#include "pipeline/ControlledParameters.h"

namespace {

bool PlatformColorDialog(QWidget* owner, uint32_t& color) {
  const QColor chosen = QColorDialog::getColor(ColorToQColor(color), owner);
  if (!chosen.isValid()) return false;
  color = QColorToColor(chosen);
  return true;
}

TColorDialogRoutine& ColorDialogRoutine() {
  static TColorDialogRoutine routine = PlatformColorDialog;
  return routine;
}

}  // namespace

TColorDialogRoutine SetColorDialogRoutine(TColorDialogRoutine routine) {
  TColorDialogRoutine previous = ColorDialogRoutine();
  ColorDialogRoutine() = routine ? std::move(routine) : TColorDialogRoutine(PlatformColorDialog);
  return previous;
}

bool RunColorDialog(QWidget* owner, uint32_t& color) { return ColorDialogRoutine()(owner, color); }

TQelColorPlate::TQelColorPlate(QWidget* parent) : TControlWidget(parent) {}

void TQelColorPlate::SetBevel(int32_t value) {
  FBevel = value;
  update();
}

void TQelColorPlate::SetColor(uint color) {
  if (Isolate) return;
  FColor = color;
  if (auto* integer = dynamic_cast<TControlledParameterInteger*>(Parameter)) {
    ++ChangeLock;
    integer->SetValue(static_cast<int32_t>(color));
    --ChangeLock;
  }
  if (!LoadingForm()) {
    Fire(OnChange);
    Fire(OnChangeEnd);
  }
  update();
}

int32_t TQelColorPlate::GetControllerValue() { return static_cast<int32_t>(FColor); }

void TQelColorPlate::SetControllerValue(int32_t V) {
  SetColor(static_cast<uint>(V));
  update();
}

void TQelColorPlate::SetControllerValueSilent(int32_t V) {
  FColor = static_cast<uint>(V);
  update();
}

void TQelColorPlate::paintEvent(QPaintEvent*) {
  if (!SizeBackBuffer()) return;
  const int W = width(), H = height(), b = FBevel;
  FBackBuffer.fill(ColorToQColor(FColor));
  if (b > 0) {
    QPainter painter(&FBackBuffer);
    const QColor bevel = ColorToQColor(BevelColor);
    for (const QRect& band : {QRect(0, 0, W, b), QRect(0, 0, b, H), QRect(W - b, 0, b, H), QRect(0, H - b, W, b)})
      painter.fillRect(band, bevel);
  }
  PresentBackBuffer();
  Fire(OnPaint);
}

void TQelColorPlate::mousePressEvent(QMouseEvent*) { Fire(OnMouseDown); }

void TQelColorPlate::mouseReleaseEvent(QMouseEvent* event) {
  Fire(OnMouseUp);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Fire(OnClick);
}

void TQelColorPlate::mouseMoveEvent(QMouseEvent*) { Fire(OnMouseMove); }

void TQelColorPlate::mouseDoubleClickEvent(QMouseEvent*) {
  // A colour picked here is taken even by an isolated plate, and is not
  // written to a bound parameter: the owner decides from the events.
  uint32_t color = FColor;
  if (!RunColorDialog(this, color)) return;
  FColor = color;
  update();
  Fire(OnChange);
  Fire(OnChangeEnd);
}
