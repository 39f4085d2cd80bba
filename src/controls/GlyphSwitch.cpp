#include "controls/GlyphSwitch.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "controls/StyleGui.h"
#include "pipeline/ControlledParameters.h"

namespace {

bool Usable(const TBitmap& picture) { return picture.Width() >= 2; }

}  // namespace

TGlyphSwitch::TGlyphSwitch(QWidget* parent) : TControlWidget(parent) {
  // Hover follows the pointer; every move repaints.
  setMouseTracking(true);
}

TGlyphSwitch::~TGlyphSwitch() { SetSkinner(nullptr); }

void TGlyphSwitch::SetKind(TSwitchKind kind) {
  FKind = kind;
  UpdateAccessibleName();
  update();
}

void TGlyphSwitch::SetCaption(const std::string& caption) {
  FCaption = caption;
  FOffGlyph = TBitmap();
  FOnGlyph = TBitmap();
  UpdateAccessibleName();
  update();
}

void TGlyphSwitch::UpdateAccessibleName() {
  std::string text = FKind == skSelector ? ExtractFieldSemicolonW(FCaption, FSelectorPosition) : FCaption;
  const size_t tilde = text.find('~');
  if (tilde != std::string::npos) text.erase(tilde);
  // An icon says nothing in words; a leading ">" only marks a corner.
  if (!text.empty() && text[0] == '#') text.clear();
  if (text.size() > 3 && text[0] == '>') text.erase(0, 1);
  const size_t first = text.find_first_not_of(' ');
  text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') + 1 - first);
  setAccessibleName(QString::fromStdString(text));
}

void TGlyphSwitch::resizeEvent(QResizeEvent* event) {
  TControlWidget::resizeEvent(event);
  if (FSkinner && event->size() != event->oldSize()) {
    FOffGlyph = TBitmap();
    FOnGlyph = TBitmap();
  }
}

void TGlyphSwitch::AssignGlyph(TBitmap& glyph, const TBitmap& picture) {
  glyph = picture;
  update();
}

void TGlyphSwitch::SetGlyphList(const TImageList* list) {
  FGlyphList = list;
  update();
}

void TGlyphSwitch::SetFullSizeBackgroundList(const TBitmapsArray* list) {
  FFullSizeBackgroundList = list;
  update();
}

void TGlyphSwitch::SetState(bool value) {
  if (value == FState) return;
  FState = value;
  update();
  WriteParameter();
  Fire(OnChange);
}

void TGlyphSwitch::SetStateSilent(bool value) {
  if (value == FState) return;
  FState = value;
  update();
}

void TGlyphSwitch::SetSelectorPosition(int32_t value) {
  try {
    // The position before a change made outside the parameter's own call back.
    if (ChangeLock == 0) FPreviousItemIndex = FSelectorPosition;
    value = std::max(value, 0);
    if (value == FSelectorPosition) return;
    FSelectorPosition = value;
    UpdateAccessibleName();
    WriteParameter();
    if (!LoadingForm()) {
      update();
      Fire(OnChange);
    }
  } catch (...) {
    ShowMessageProc("Exception in TGlyphSwitch.SetSelectorPosition " + Name);
  }
}

void TGlyphSwitch::SetPositionSilent(int32_t value) {
  value = std::max(value, 0);
  if (value == FSelectorPosition) return;
  FSelectorPosition = value;
  UpdateAccessibleName();
  Fire(OnSilentChange);
  update();
}

void TGlyphSwitch::SetSkinner(TGUISkinner* skinner) {
  if (skinner == FSkinner) return;
  if (TGUISkinner* previous = FSkinner) {
    FSkinner = nullptr;
    previous->Unsubscribe(this);
  }
  FSkinner = skinner;
  if (skinner) skinner->Subscribe(this);
}

void TGlyphSwitch::SetHasSwitch(bool value) {
  if (value == HasSwitch()) return;
  if (!value) {
    delete FInnerSwitch;
    FInnerSwitch = nullptr;
    return;
  }
  FInnerSwitch = new TGlyphSwitch(this);
  FInnerSwitch->SetKind(skTumbler);
  FInnerSwitch->setGeometry(2, 5, 15, 10);
  FInnerSwitch->Tag = Tag;
  FInnerSwitch->ControllerNumber = FSwitchControllerNumber;
  FInnerSwitch->SetControllersArray(ControllersArray);
  FInnerSwitch->OnClick = FOnSwitchClick;
  FInnerSwitch->OnChange = FOnSwitchChange;
  FInnerSwitch->show();
}

bool TGlyphSwitch::SwitchState() const { return FInnerSwitch && FInnerSwitch->State(); }

void TGlyphSwitch::SetSwitchState(bool value) {
  if (FInnerSwitch) FInnerSwitch->SetState(value);
}

void TGlyphSwitch::SetSwitchControllerNumber(int32_t number) {
  FSwitchControllerNumber = number;
  if (FInnerSwitch) FInnerSwitch->SetControllerNumber(number);
}

void TGlyphSwitch::SetOnSwitchClick(const TControllerNotifyEvent& handler) {
  FOnSwitchClick = handler;
  if (FInnerSwitch) FInnerSwitch->OnClick = handler;
}

void TGlyphSwitch::SetOnSwitchChange(const TControllerNotifyEvent& handler) {
  FOnSwitchChange = handler;
  if (FInnerSwitch) FInnerSwitch->OnChange = handler;
}

void TGlyphSwitch::Click() {
  if (!ControllersArray) {
    if (auto* owner = dynamic_cast<TController*>(parentWidget())) ControllersArray = owner->ControllersArray;
  }
  if (FKind == skSelector) {
    SelectorModesCount = std::max(SelectorModesCount, 2);
    SetSelectorPosition((FSelectorPosition + 1) % SelectorModesCount);
    update();
    Fire(OnClick);
  } else if ((FKind == skTumbler || FKind == skTumblerWithoutButton) && !Hold) {
    SetState(!FState);
    update();
    Fire(OnClick);
  } else {
    if (FKind == skButton) SetState(false);
    Fire(OnClick);
    Fire(OnChange);
  }
}

void TGlyphSwitch::WriteParameter() {
  auto* parameter = dynamic_cast<TControlledParameterInteger*>(Parameter);
  if (!parameter) return;
  ++ChangeLock;
  parameter->SetValue(FKind == skSelector ? FSelectorPosition : (FState ? 1 : 0));
  --ChangeLock;
}

void TGlyphSwitch::WriteBack() {
  if (ChangeLock == 0) WriteParameter();
}

void TGlyphSwitch::ConnectToParameter(TControlledParameter* P, bool FromParameter) {
  if (P && !dynamic_cast<TControlledParameterInteger*>(P)) {
    ShowMessageProc("TGlyphSwitch.ConnectToParameter error connecting to " + P->Name);
    return;
  }
  TController::ConnectToParameter(P, FromParameter);
}

int32_t TGlyphSwitch::GetControllerValue() {
  if (FKind == skSelector) return FSelectorPosition;
  return FState ? 1 : 0;
}

void TGlyphSwitch::SetControllerValue(int32_t V) {
  if (FKind == skSelector) {
    SetSelectorPosition(V);
    WriteBack();
  } else if ((V == 1) != FState) {
    SetState(V == 1);
  }
}

void TGlyphSwitch::SetControllerValueSilent(int32_t V) {
  if (FKind == skSelector)
    SetPositionSilent(V);
  else
    SetStateSilent(V > 0);
}

float TGlyphSwitch::GetControllerValueS() {
  if (FKind != skSelector) return FState ? 1.0f : 0.0f;
  // One position has no span to spread over.
  if (SelectorModesCount <= 1) return 0.0f;
  return static_cast<float>(FSelectorPosition) / static_cast<float>(SelectorModesCount - 1);
}

void TGlyphSwitch::SetControllerValueS(float V) {
  if (FKind == skSelector) {
    SetSelectorPosition(static_cast<int32_t>(TruncTowardZero((SelectorModesCount - 1) * double{V} + 0.5)));
    WriteBack();
    return;
  }
  if ((V > 0.5f) == FState) return;
  SetState(V > 0.5f);
  WriteBack();
}

void TGlyphSwitch::SetControllerValueSSilent(float V) {
  if (FKind == skSelector) {
    SetPositionSilent(static_cast<int32_t>(TruncTowardZero((SelectorModesCount - 1) * double{V} + 0.5)));
  } else if ((V > 0.5f) != FState) {
    Fire(OnSilentChange);
    SetStateSilent(V > 0.5f);
  }
}

// ---------------------------------------------------------------------------
// Painting

bool TGlyphSwitch::PaintFromBackgroundList() {
  const TBitmapsArray* list = FFullSizeBackgroundList;
  if (!list || list->Count <= 1) return false;
  const int s = (FState && isEnabled()) ? 1 : 0, pressed = FPressed ? 1 : 0;
  int index = StateOrder == 0 ? pressed + 2 * s : 2 * pressed + s;
  // A list shorter than the index shows its first picture.
  if (index >= std::min(list->Count, 4)) index = 0;
  FBackBuffer.fill(ColorToQColor(FColor));
  if (const TBitmap* picture = list->Bitmaps[index]) DrawBitmapInto(FBackBuffer, -x(), -y(), *picture, false);
  return true;
}

bool TGlyphSwitch::PaintFromGlyphList() {
  if (!FGlyphList) return false;
  const auto count = static_cast<int>(FGlyphList->size());
  const bool pressed = FPressed && FHover;
  int index = 0;
  if (FKind == skSelector) {
    index = 2 * FSelectorPosition + (FPressed ? 1 : 0);
    if (index >= count) index = 0;
  } else if (FKind == skButton) {
    index = pressed ? 1 : 0;
  } else {
    const bool s = FState && isEnabled();
    // Pictures for released off, released on, pressed on, pressed off.
    static constexpr int kTwo[4] = {0, 1, 0, 1}, kThree[4] = {0, 2, 1, 1}, kFour[4] = {0, 2, 1, 3};
    const int* map = count >= 4 ? kFour : (count == 3 ? kThree : kTwo);
    index = pressed ? (s ? map[2] : map[3]) : (s ? map[1] : map[0]);
  }
  FBackBuffer.fill(ColorToQColor(FColor));
  if (index < count) DrawBitmapInto(FBackBuffer, 0, 0, (*FGlyphList)[static_cast<size_t>(index)], Transparent);
  return true;
}

void TGlyphSwitch::PaintGenerated() {
  // A switch made after its window was skinned joins the window's skin.
  if (FOffGlyph.Image().isNull() && !FSkinner)
    if (TStyleGui* skin = WindowSkin(this)) skin->Subscribe(this);
  if (FOffGlyph.Image().isNull() && FSkinner) {
    try {
      // The colour it was skinned with: a switch on a panel keeps the panel's.
      FSkinner->ApplyStyle(this, true, FColor);
    } catch (...) {
      ShowMessageProc("Exception calling Skinner for GSwitch " + Name);
    }
  }
  const auto fields = static_cast<int32_t>(CountFieldsSemicolon(FCaption));
  if (FSelectorPosition >= fields) FSelectorPosition = fields - 1;
  const int32_t offset = FKind == skSelector ? -FSelectorPosition * height() : 0;
  int index = 0;
  const TBitmap* picture = &FOffGlyph;
  if (!isEnabled()) {
    picture = &FOffGlyph;
  } else if (FPressed && FHover && Usable(FDownOnGlyph)) {
    // The picture of the state that releasing will produce.
    index = FState ? 2 : 3;
    picture = FState ? &FDownOffGlyph : &FDownOnGlyph;
  } else if (FState || FKind == skButton) {
    const bool hover = FHover && Usable(FGlyphHoverOn);
    index = hover ? 5 : 1;
    picture = hover ? &FGlyphHoverOn : &FOnGlyph;
  } else if (FHover && Usable(FGlyphHoverOff)) {
    index = 4;
    picture = &FGlyphHoverOff;
  }
  try {
    FBackBuffer.fill(ColorToQColor(FColor));
    DrawBitmapInto(FBackBuffer, 0, offset, *picture, Transparent);
  } catch (...) {
    ShowMessageProc("Exception in TGlyphSwitch.Paint, " + Name + ", Index = " + std::to_string(index) +
                    ", Y = " + std::to_string(offset));
  }
}

void TGlyphSwitch::paintEvent(QPaintEvent*) {
  if (!SizeBackBuffer()) return;
  if (!PaintFromBackgroundList() && !PaintFromGlyphList()) PaintGenerated();
  PresentBackBuffer();
}

// ---------------------------------------------------------------------------
// Mouse and keys

void TGlyphSwitch::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    FPressed = true;
    FHover = true;
  }
  update();
  Fire(OnMouseDown);
}

void TGlyphSwitch::mouseReleaseEvent(QMouseEvent* event) {
  const bool clicked = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  FPressed = false;
  update();
  if (clicked) Click();
  Fire(OnMouseUp);
}

void TGlyphSwitch::mouseMoveEvent(QMouseEvent*) {
  update();
  Fire(OnMouseMove);
}

void TGlyphSwitch::enterEvent(QEnterEvent*) {
  FHover = true;
  update();
}

void TGlyphSwitch::leaveEvent(QEvent*) {
  FHover = false;
  update();
}

void TGlyphSwitch::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    Click();
    return;
  }
  TControlWidget::keyPressEvent(event);
}
