#include "controls/GlyphScrollBarWithCaption.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <limits>

#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "controls/GlyphScrollBar.h"
#include "controls/LabelBox.h"

namespace {

constexpr int kCaptionFontPixels = 11;

// Raises an update counter for a scope: the parts' events are ignored meanwhile.
class TUpdating {
public:
  explicit TUpdating(int32_t& counter) : FCounter(counter) { ++FCounter; }
  ~TUpdating() { --FCounter; }
  TUpdating(const TUpdating&) = delete;
  TUpdating& operator=(const TUpdating&) = delete;

private:
  int32_t& FCounter;
};

}  // namespace

TGlyphScrollBarWithCaption::TGlyphScrollBarWithCaption(QWidget* parent) : TControlWidget(parent) {
  FCaptionBox = new TLabelBox(this);
  FCaptionBox->ChangeDirection = cdHorizontal;
  FCaptionBox->Alignment = taLeftJustify;
  FCaptionBox->setCursor(Qt::SizeHorCursor);
  QFont captionFont = FCaptionBox->font();
  captionFont.setPixelSize(kCaptionFontPixels);
  FCaptionBox->setFont(captionFont);
  // The caption drags over the same range as the slider.
  FCaptionBox->SetMax(FMax);

  FSlider = new TGlyphScrollBar(this);
  FSlider->PopupEditorEnable = false;
  FSlider->SetMax(FMax);

  FEdit = new QLineEdit(this);
  FEdit->setFrame(false);
  FEdit->setCursor(Qt::IBeamCursor);
  FEdit->hide();
  FEdit->setEnabled(false);
  FEdit->installEventFilter(this);

  FValueBox = new TLabelBox(this);
  FValueBox->Alignment = taRightJustify;
  FValueBox->setCursor(Qt::IBeamCursor);

  FSlider->OnChange = [this](TController*) { SliderChange(); };
  FSlider->OnChangeEnd = [this](TController*) { SliderChangeEnd(); };
  FCaptionBox->OnChange = [this](TController*) { CaptionDrag(); };
  FCaptionBox->OnChangeEnd = [this](TController*) { CaptionDragEnd(); };
  FValueBox->OnClick = [this](TController*) { StartEditing(); };
  connect(FEdit, &QLineEdit::textChanged, this, [this] { EditChanged(); });
  Refresh();
  Layout();
}

TGlyphScrollBarWithCaption::~TGlyphScrollBarWithCaption() {
  // Losing the edit box's focus while the parts go must not end an edit.
  FEdit->removeEventFilter(this);
  FEditing = false;
  delete FSlider;
}

void TGlyphScrollBarWithCaption::SetOnChangeStart(const TControllerNotifyEvent& handler) {
  FSlider->OnChangeStart = handler;
}

std::string TGlyphScrollBarWithCaption::ValueText(int32_t value) const {
  const double scale = FValueScale;
  // A scale above 1 shows the scaled value as a whole number, so that what
  // is shown is what may be typed back.
  if (scale >= 1.0) return std::to_string(RoundHalfEven(value * scale));
  const auto scaled = static_cast<float>(value * scale);
  if (scale >= 0.1) return FloatToStrDec1(scaled);
  if (scale >= 0.00999) return FloatToStrDec2(scaled);
  return FloatToStrDec4(scaled);
}

int32_t TGlyphScrollBarWithCaption::Value() const { return FSlider->UserValue(); }
void TGlyphScrollBarWithCaption::SetValue(int32_t value) { FSlider->SetUserValue(value); }

void TGlyphScrollBarWithCaption::SetValueSilent(int32_t value) {
  FSlider->SetUserValueSilent(value);
  Refresh();
}

float TGlyphScrollBarWithCaption::SPosition() const { return FSlider->SPosition(); }
void TGlyphScrollBarWithCaption::SetSPosition(float value) { FSlider->SetSPosition(value); }

void TGlyphScrollBarWithCaption::SetMin(int32_t value) {
  FMin = value;
  FCaptionBox->SetMin(value);
  FSlider->SetMin(value);
}

void TGlyphScrollBarWithCaption::SetMax(int32_t value) {
  FMax = value;
  FSlider->SetMax(value);
  FCaptionBox->SetMax(value);
  Layout();
}

void TGlyphScrollBarWithCaption::SetDefaultValue(int32_t V) {
  DefaultValue = V;
  FSlider->SetDefaultValue(V);
  FCaptionBox->SetDefaultValue(V);
}

void TGlyphScrollBarWithCaption::SetDefaultValue2(int32_t V) {
  DefaultValue2 = V;
  FSlider->SetDefaultValue2(V);
  FCaptionBox->SetDefaultValue2(V);
}

void TGlyphScrollBarWithCaption::SetValueScale(float scale) {
  FValueScale = scale;
  TUpdating updating(FUpdating);
  ShowValue(FCaptionBox->Value());
  FSlider->SetUserValue(FCaptionBox->Value());
}

void TGlyphScrollBarWithCaption::SetChangeSpeed(int32_t speed) {
  FChangeSpeed = speed;
  FCaptionBox->ChangeSpeed = speed;
}

void TGlyphScrollBarWithCaption::SetUnitsStr(const std::string& units) {
  FUnitsStr = units;
  Refresh();
}

std::string TGlyphScrollBarWithCaption::Caption() const { return FCaptionBox->Caption(); }
void TGlyphScrollBarWithCaption::SetCaption(const std::string& caption) {
  FCaptionBox->SetCaption(caption);
  UpdateAccessibleName();
}

void TGlyphScrollBarWithCaption::UpdateAccessibleName() {
  // The caption and the value, as the face shows them.
  setAccessibleName(QString::fromStdString(FCaptionBox->Caption() + " " + FValueBox->Caption()));
}

void TGlyphScrollBarWithCaption::SetLabelBoxWidth(int32_t width) {
  FLabelBoxWidth = width;
  Layout();
}

void TGlyphScrollBarWithCaption::SetEditWidth(int32_t width) {
  FEditWidth = width;
  Layout();
}

void TGlyphScrollBarWithCaption::SetGradientColors(uint32_t colour1, uint32_t colour2) {
  FSlider->GradientColor1 = colour1;
  FSlider->GradientColor2 = colour2;
  FSlider->update();
}

// ---------------------------------------------------------------------------
// Value operations

int32_t TGlyphScrollBarWithCaption::GetControllerValue() { return FSlider->UserValue(); }

void TGlyphScrollBarWithCaption::SetControllerValue(int32_t V) {
  TController::SetControllerValue(V);
  FSlider->SetUserValue(V);
}

float TGlyphScrollBarWithCaption::GetControllerValueS() { return FSlider->SPosition(); }

void TGlyphScrollBarWithCaption::SetControllerValueS(float V) {
  try {
    TController::SetControllerValueS(V);
    FSlider->SetControllerValueS(V);
  } catch (...) {
    ShowMessageProc("Exception in TGlyphScrollBarWithCaption.SetControllerValueS " + Name);
  }
}

void TGlyphScrollBarWithCaption::SetControllerValueSSilent(float V) {
  FSlider->SetControllerValueSSilent(V);
  Refresh();
}

// ---------------------------------------------------------------------------
// Parts

void TGlyphScrollBarWithCaption::ShowValue(int32_t value) {
  TUpdating updating(FUpdating);
  const std::string text = ValueText(value);
  FEdit->setText(QString::fromStdString(text));
  FValueBox->SetCaption(text + FUnitsStr);
  UpdateAccessibleName();
}

void TGlyphScrollBarWithCaption::Layout() {
  const int w = width(), h = height();
  FCaptionWidth = FLabelBoxWidth > 0 ? FLabelBoxWidth : (w > 250 ? 85 : 75);
  FValueWidth = FEditWidth > 0 ? FEditWidth : (FMax >= 10000 ? 50 : 35);
  const int sliderWidth = std::max(2, w - FCaptionWidth - FValueWidth);
  FCaptionBox->setGeometry(0, 0, FCaptionWidth, h);
  FSlider->setVisible(sliderWidth > 10);
  FSlider->setGeometry(FCaptionWidth, 0, sliderWidth, h);
  FEdit->setGeometry(w - FValueWidth, 0, FValueWidth, h);
  FValueBox->setGeometry(w - FValueWidth, 0, std::max(FValueWidth - 1, 0), h);
  FSlider->update();
}

void TGlyphScrollBarWithCaption::Refresh() {
  TUpdating updating(FUpdating);
  FCaptionBox->SetValue(FSlider->UserValue());
  ShowValue(FCaptionBox->Value());
}

void TGlyphScrollBarWithCaption::SliderChange() {
  if (FUpdating > 0) return;
  Refresh();
  if (!LoadingForm()) {
    TUpdating updating(FUpdating);
    SetControllerValueS(FSlider->SPosition());
    Fire(OnChange);
  }
  FChanged = true;
}

void TGlyphScrollBarWithCaption::SliderChangeEnd() {
  if (FUpdating == 0) Fire(OnChangeEnd);
}

void TGlyphScrollBarWithCaption::CaptionDrag() {
  if (FUpdating > 0) return;
  {
    TUpdating updating(FUpdating);
    ShowValue(FCaptionBox->Value());
    FSlider->SetUserValue(FCaptionBox->Value());
  }
  SetControllerValueS(FSlider->SPosition());
  if (!LoadingForm()) Fire(OnChange);
}

void TGlyphScrollBarWithCaption::CaptionDragEnd() {
  FChanged = false;
  if (FUpdating == 0) Fire(OnChangeEnd);
}

void TGlyphScrollBarWithCaption::StartEditing() {
  if (FEditing) return;
  FValueBox->hide();
  FValueBeforeEditing = Value();
  // Only what is typed now counts as this edit's change.
  FChanged = false;
  FEditing = true;
  FEdit->show();
  FEdit->setEnabled(true);
  FEdit->setFocus(Qt::OtherFocusReason);
  FEdit->deselect();
}

void TGlyphScrollBarWithCaption::EditChanged() {
  if (FUpdating > 0) return;
  std::string text = FEdit->text().toStdString();
  std::replace(text.begin(), text.end(), ',', '.');
  double typed = 0.0;
  if (!TryParseNumber(text, typed)) return;
  {
    TUpdating updating(FUpdating);
    const int64_t value = RoundHalfEven(typed / double{FValueScale});
    FSlider->SetUserValue(static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
    FCaptionBox->SetValue(FSlider->UserValue());
    FValueBox->SetCaption(ValueText(FCaptionBox->Value()) + FUnitsStr);
    UpdateAccessibleName();
    FChanged = true;
    SetControllerValueS(FSlider->SPosition());
  }
  if (!LoadingForm()) Fire(OnChange);
}

void TGlyphScrollBarWithCaption::EndEditing() {
  if (!FEditing) return;
  FEditing = false;
  FEdit->hide();
  FEdit->setEnabled(false);
  ShowValue(FCaptionBox->Value());
  FValueBox->show();
  if (!FSlider->isHidden())
    FSlider->setFocus(Qt::OtherFocusReason);
  else
    FValueBox->setFocus(Qt::OtherFocusReason);
  if (FUpdating == 0) {
    if (FChanged) Fire(OnChangeEnd);
    FChanged = false;
  }
}

bool TGlyphScrollBarWithCaption::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FEdit) return TControlWidget::eventFilter(watched, event);
  if (event->type() == QEvent::FocusOut) {
    EndEditing();
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const int step = (key->modifiers() & Qt::ControlModifier) ? 10 : 1;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
      EndEditing();
      return true;
    case Qt::Key_Escape:
      SetValue(FValueBeforeEditing);
      EndEditing();
      return true;
    case Qt::Key_Down:
      FSlider->SetPosition(FSlider->Position() - step);
      return true;
    case Qt::Key_Up:
      FSlider->SetPosition(FSlider->Position() + step);
      return true;
    default:
      return false;
  }
}

void TGlyphScrollBarWithCaption::paintEvent(QPaintEvent*) {
  if (!SizeBackBuffer()) return;
  FBackBuffer.fill(ColorToQColor(FColor));
  PresentBackBuffer();
}

void TGlyphScrollBarWithCaption::resizeEvent(QResizeEvent* event) {
  Layout();
  TControlWidget::resizeEvent(event);
}
