#include "controls/QelColorWatch.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

#include "base/ImagesDrawing.h"
#include "colour/LibColorSpaces.h"
#include "controls/ColorReadouts.h"
#include "controls/ControlWidget.h"
#include "controls/LabelBox.h"
#include "controls/QelColorPlate.h"
#include "controls/QelCursors.h"
#include "platform/PlatformMessages.h"

// ---------------------------------------------------------------------------
// TQelPanel

TQelPanel::TQelPanel(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TQelPanel::SetBevelColor1(uint32_t color) {
  FBevelColor1 = color;
  update();
}

void TQelPanel::SetBevelColor2(uint32_t color) {
  FBevelColor2 = color;
  update();
}

void TQelPanel::SetColor(uint color) {
  FColor = color;
  update();
}

void TQelPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect all = rect();
  // Plain RGB values: the top byte (a system colour's marker) is ignored.
  painter.fillRect(all, ColorToQColor(FBevelColor1 & 0xFFFFFF));
  painter.fillRect(all.adjusted(1, 1, -1, -1), ColorToQColor(FBevelColor2 & 0xFFFFFF));
  painter.fillRect(all.adjusted(2, 2, -2, -2), ColorToQColor(FColor));
}

// ---------------------------------------------------------------------------
// TQelColorPlateShape

TQelColorPlateShape::TQelColorPlateShape(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TQelColorPlateShape::SetFillColor(uint32_t color) {
  FFill = color;
  update();
}

void TQelColorPlateShape::SetOutline(bool outline) {
  FOutline = outline;
  update();
}

void TQelColorPlateShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (FOutline) {
    painter.fillRect(rect(), Qt::black);
    painter.fillRect(rect().adjusted(1, 1, -1, -1), ColorToQColor(FFill));
  } else {
    painter.fillRect(rect(), ColorToQColor(FFill));
  }
}

// ---------------------------------------------------------------------------
// TQelColorWatch

namespace {

constexpr uint32_t kTextGrey = 0xC0C0C0;
constexpr int kShowDeltasTag = 16;
// Narrower watches show plates only.
constexpr int kMinTextWidth = 60;
// The narrowest a plate gets to leave its numbers room.
constexpr int kLeastPlateWidth = 14;

void SetGeometry(QWidget* w, int left, int top, int width, int height) { w->setGeometry(left, top, width, height); }

TLabelBox* MakeTextBox(QWidget* parent, TAlignment alignment) {
  auto* box = new TLabelBox(parent);
  box->Alignment = alignment;
  box->SetFontColor(kTextGrey);
  return box;
}

}  // namespace

TQelColorWatch::TQelColorWatch(QWidget* parent) : TQelPanel(parent) {
  FPlate1 = new TQelColorPlateShape(this);
  FPlate2 = new TQelColorPlateShape(this);
  FPlate1Label = new QLabel(this);
  FPlate2Label = new QLabel(this);
  for (QLabel* label : {FPlate1Label, FPlate2Label}) {
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->hide();
  }
  for (QWidget* w : std::initializer_list<QWidget*>{FPlate1, FPlate2, FPlate1Label, FPlate2Label}) {
    w->installEventFilter(this);
    w->setMouseTracking(true);
  }
  FTitlesBox = MakeTextBox(this, taLeftJustify);
  FValuesBox = MakeTextBox(this, taLeftJustify);
  FDeleteBox = MakeTextBox(this, taCenter);
  FDeleteBox->SetCaption("x");
  FStatusBox = MakeTextBox(this, taCenter);
  FStatusBox->SetCaption("L");
  // The two marks are small boxes beside the second plate: small letters.
  for (TLabelBox* mark : {FDeleteBox, FStatusBox}) {
    QFont font = mark->font();
    font.setPixelSize(10);
    mark->setFont(font);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{FTitlesBox, FValuesBox, FDeleteBox, FStatusBox})
    w->installEventFilter(this);

  FModeMenu = new QMenu(this);
  auto* group = new QActionGroup(FModeMenu);
  for (int i = 0; i < ColorReadoutModeCount; ++i) {
    QAction* entry = FModeMenu->addAction(QString::fromUtf8(ColorReadoutNames[i]));
    entry->setData(i);
    entry->setCheckable(true);
    group->addAction(entry);
  }
  FModeMenu->addSeparator()->setData(15);
  QAction* deltas = FModeMenu->addAction(QStringLiteral("Show Deltas"));
  deltas->setData(kShowDeltasTag);
  deltas->setCheckable(true);
  connect(FModeMenu, &QMenu::triggered, this, [this](QAction* entry) { ModeMenuClick(entry); });

  SetReadoutMode(0);
  ArrangePlates();
}

TQelColorWatch::~TQelColorWatch() = default;

void TQelColorWatch::SetColor(uint color) {
  TQelPanel::SetColor(color);
  ArrangePlates();
  UpdateText();
}

void TQelColorWatch::SetColor1(uint32_t color) {
  FColor1 = color;
  UpdateColorsCMS();
  UpdateText();
}

void TQelColorWatch::SetColor2(uint32_t color) {
  FColor2 = color;
  UpdateColorsCMS();
  UpdateText();
}

void TQelColorWatch::SetReadoutMode(int32_t mode) {
  FReadoutMode = mode;
  UpdateText();
}

void TQelColorWatch::NextReadoutMode() { SetReadoutMode((FReadoutMode + 1) % ColorReadoutModeCount); }

void TQelColorWatch::SetShowSecondNumbers(bool value) {
  FShowSecondNumbers = value;
  UpdateText();
}

void TQelColorWatch::SetShowDeltas(bool value) {
  if (value == FShowDeltas) return;
  FShowDeltas = value;
  UpdateText();
}

void TQelColorWatch::SetShowSecondColorPlate(bool value) {
  FShowSecondColorPlate = value;
  FPlate2->setVisible(value);
  SetColor1Title(FColor1Title);
  update();
}

namespace {
void ShowLetter(QLabel* label, const std::string& title, bool shown) {
  const std::string letter = shown && !title.empty() ? title.substr(0, 1) : std::string();
  label->setText(QString::fromStdString(letter));
  label->setVisible(!letter.empty());
}
}  // namespace

void TQelColorWatch::SetColor1Title(const std::string& title) {
  FColor1Title = title;
  ArrangePlates();
  ShowLetter(FPlate1Label, title, FShowSecondColorPlate && !FHorizontalCompare);
  update();
}

void TQelColorWatch::SetColor2Title(const std::string& title) {
  FColor2Title = title;
  ShowLetter(FPlate2Label, title, !FHorizontalCompare);
  update();
}

void TQelColorWatch::SetHorizontalCompare(bool value) {
  FHorizontalCompare = value;
  ArrangePlates();
  SetColor1Title(FColor1Title);
  SetColor2Title(FColor2Title);
}

void TQelColorWatch::SetColorPlatesTogether(bool value) {
  FColorPlatesTogether = value;
  ArrangePlates();
}

void TQelColorWatch::SetColorRectWidth(int32_t width) {
  FColorRectWidth = width;
  ArrangePlates();
}

void TQelColorWatch::SetPlateMargin(int32_t margin) {
  FPlateMargin = margin;
  ArrangePlates();
}

void TQelColorWatch::SetPlateBorder(bool value) {
  FPlateBorder = value;
  ArrangePlates();
  update();
}

void TQelColorWatch::SetCursorNumber(int32_t number) {
  if (number == FCursor) return;
  FCursor = number;
  setCursor(ProgramCursor(number));
}

void TQelColorWatch::SetPlate1Cursor(int32_t number) {
  if (number == FPlate1Cursor) return;
  FPlate1Cursor = number;
  FPlate1->setCursor(ProgramCursor(number));
}

void TQelColorWatch::SetPlate2Cursor(int32_t number) {
  if (number == FPlate2Cursor) return;
  FPlate2Cursor = number;
  FPlate2->setCursor(ProgramCursor(number));
}

std::string TQelColorWatch::Status() const { return FStatusBox->Caption(); }

void TQelColorWatch::SetStatus(const std::string& status) { FStatusBox->SetCaption(status); }

void TQelColorWatch::UpdateColorsCMS() {
  try {
    auto shown = [this](uint32_t color) {
      return DisplayTransform ? cmsProcessTColor(color, static_cast<cmsHTRANSFORM>(DisplayTransform)) : color;
    };
    FPlate1->SetFillColor(shown(FColor1));
    FPlate2->SetFillColor(shown(FColor2));
  } catch (...) {
    PlainMessageBox("Exception in TQelColorWatch.UpdateColorsCMS");
  }
}

void TQelColorWatch::UpdateText() {
  try {
    if (FReadoutMode < 0) FReadoutMode = 0;
    std::string titles, values;
    if (width() >= kMinTextWidth) {
      titles = FColor1Title;
      values = TColorToTextFull(FColor1, FReadoutMode, LabTransform, Gamma);
    }
    if (FShowSecondNumbers) {
      titles += "\n" + FColor2Title;
      values += "\n" + (FShowDeltas ? TColorDeltaToText(FColor2, FColor1, FReadoutMode, Gamma, LabTransform)
                                    : TColorToTextFull(FColor2, FReadoutMode, LabTransform, Gamma));
    }
    if (!FTitle.empty()) values = FTitle + "\n" + values;
    FTitlesBox->SetCaption(titles);
    FValuesBox->SetCaption(values);
    setAccessibleName(QString::fromStdString(values));
    FTitlesBox->SetColor(GetColor());
    FValuesBox->SetColor(GetColor());
    // The plate after the numbers moves with their width.
    ArrangePlates();
  } catch (...) {
    PlainMessageBox("Exception in TQelColorWatch.UpdateText");
  }
}

void TQelColorWatch::ArrangePlates() {
  if (!FPlate1 || !FPlate2) return;
  const int m = FPlateMargin, H = height();
  const bool wide = width() >= kMinTextWidth;
  const bool titled = !FColor1Title.empty() || !FColor2Title.empty();
  const bool separate = FShowSecondColorPlate && !FColorPlatesTogether;
  // A watch narrower than its plate and numbers need (one plate, the
  // numbers after it) narrows its plate, down to a patch still seen, so
  // that the numbers show whole.
  const int valuesWidth = TextLinesWidth(QFontMetrics(FValuesBox->font()), FValuesBox->Caption());
  const int lacking = m + FColorRectWidth + 5 + valuesWidth + 2 - width();
  const int W = wide && !titled && !separate && !FColorPlatesTogether && lacking > 0
                    ? std::max(FColorRectWidth - lacking, std::min(FColorRectWidth, kLeastPlateWidth))
                    : FColorRectWidth;
  FTitlesBox->SetColor(GetColor());
  FValuesBox->SetColor(GetColor());
  FTitlesBox->setVisible(wide);
  FValuesBox->setVisible(wide);
  FPlate2->setVisible(FShowSecondColorPlate);
  const bool outline = FPlateBorder && !FColorPlatesTogether;
  FPlate1->SetOutline(outline);
  FPlate2->SetOutline(outline);
  const int lines = 1 + ((FShowSecondNumbers || !FTitle.empty()) ? 1 : 0);
  // The lines as high as the font draws them.
  const int lineHeight = QFontMetrics(FValuesBox->font()).height();
  const int t = std::max((H - lineHeight * lines) / 2, 0);

  if (!FColorPlatesTogether)
    SetGeometry(FPlate1, m, m, W, H - 2 * m + 1);
  else if (FHorizontalCompare)
    SetGeometry(FPlate1, m, m, W + 1, (H - 2 * m) / 2 + 1);
  else
    SetGeometry(FPlate1, m, m, W / 2 + 1, H - 2 * m);
  SetGeometry(FPlate1Label, m + 4, (H - 2 * m - 14) / 2 + m, 34, H - 10);
  // The titles take what their words need; what stands right of them moves
  // on by as much.
  const QFontMetrics titleMetrics(FTitlesBox->font());
  const int titlesWidth = std::max({22, titleMetrics.horizontalAdvance(QString::fromStdString(FColor1Title)) + 2,
                                    titleMetrics.horizontalAdvance(QString::fromStdString(FColor2Title)) + 2});
  const int shift = titlesWidth - 22;
  const QFontMetrics boxMetrics(FDeleteBox->font());
  const int deleteWidth = std::max(5, boxMetrics.horizontalAdvance(QString::fromStdString(FDeleteBox->Caption())) + 1);
  const int statusWidth = std::max(8, boxMetrics.horizontalAdvance(QString::fromStdString(FStatusBox->Caption())) + 1);
  const int valuesLeft = titled ? m + W + 27 + shift : m + W + 5;
  // The second plate and the marks after the numbers, never over them.
  const int plate2Left = std::max(m + W + 145 + shift, valuesLeft + valuesWidth + 4);
  SetGeometry(FValuesBox, valuesLeft, t,
              separate ? plate2Left - valuesLeft - 2 : std::max(std::min(140, width() - valuesLeft), valuesWidth + 2),
              H - 2 * t);
  SetGeometry(FTitlesBox, m + W + 3, t, titlesWidth, H - 2 * t);
  SetGeometry(FDeleteBox, plate2Left + W + 8, 2, deleteWidth, std::max(12, boxMetrics.height()));
  SetGeometry(FStatusBox, plate2Left + W + 6, 18, statusWidth, std::max(12, boxMetrics.height()));
  // A watch too narrow for its marks shows none.
  for (TLabelBox* mark : {FDeleteBox, FStatusBox})
    mark->setVisible(wide && mark->geometry().right() < width() && mark->geometry().bottom() < H);

  if (FColorPlatesTogether && FHorizontalCompare) {
    const int top = m + (H - 2 * m) / 2;
    SetGeometry(FPlate2, m, top, W + 1, H - m - top + 1);
  } else if (FColorPlatesTogether) {
    SetGeometry(FPlate2, m + W / 2 - 1, m, W / 2 + 1, H - 2 * m);
    SetGeometry(FPlate2Label, W / 2 + 8, (H - 2 * m - 14) / 2 + m, W - 6, H - 10);
  } else {
    SetGeometry(FPlate2, plate2Left, m, W, H - 2 * m);
    // The letter on the plate stays on it.
    SetGeometry(FPlate2Label, plate2Left + 20, (H - 2 * m - 14) / 2 + m, std::max(W - 22, 1), H - 10);
  }
  if (!wide) {
    FTitlesBox->SetCaption("");
    FValuesBox->SetCaption("");
    FPlate2->hide();
  }
}

void TQelColorWatch::resizeEvent(QResizeEvent* event) {
  TQelPanel::resizeEvent(event);
  ArrangePlates();
}

bool TQelColorWatch::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                     type == QEvent::MouseButtonRelease || type == QEvent::MouseMove;
  if (!mouse) return TQelPanel::eventFilter(watched, event);
  auto* me = static_cast<QMouseEvent*>(event);
  if (watched == FTitlesBox || watched == FValuesBox) {
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) LabelMouseDown(me);
    // The boxes only show text: they must not drag their own values.
    return true;
  }
  if (watched == FDeleteBox || watched == FStatusBox) {
    if (type == QEvent::MouseButtonRelease) {
      if (watched == FDeleteBox)
        DeleteBoxMouseUp();
      else
        StatusBoxMouseUp();
    }
    return true;
  }
  return PlateMouse(watched, me);
}

void TQelColorWatch::LabelMouseDown(QMouseEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (event->button() == Qt::LeftButton && !ctrl) {
    const int step = (event->modifiers() & Qt::AltModifier) ? ColorReadoutModeCount - 1 : 1;
    SetReadoutMode((FReadoutMode + step) % ColorReadoutModeCount);
    if (OnModeSwitch) OnModeSwitch(this);
  } else if (event->button() == Qt::RightButton || ctrl) {
    const int current = std::clamp(FReadoutMode, 0, ColorReadoutModeCount - 1);
    for (QAction* entry : FModeMenu->actions()) {
      const int tag = entry->data().toInt();
      if (tag == kShowDeltasTag)
        entry->setChecked(FShowDeltas);
      else if (tag == current)
        entry->setChecked(true);
    }
    FModeMenu->popup(event->globalPosition().toPoint());
  }
  SetColor1(FColor1);
}

void TQelColorWatch::ModeMenuClick(QAction* entry) {
  const int tag = entry->data().toInt();
  if (tag > ColorReadoutModeCount - 1)
    SetShowDeltas(!FShowDeltas);
  else
    SetReadoutMode(tag);
  SetColor1(FColor1);
  if (OnModeSwitch) OnModeSwitch(this);
}

void TQelColorWatch::DeleteBoxMouseUp() {
  if (OnDeleteColorWatch) OnDeleteColorWatch(this);
  // The owner's window refreshes its layout once the watch is gone.
  if (QWidget* parent = parentWidget()) {
    if (QWidget* grandparent = parent->parentWidget()) {
      QPointer<QWidget> target(grandparent);
      QMetaObject::invokeMethod(
          grandparent,
          [target] {
            if (target) target->update();
          },
          Qt::QueuedConnection);
    }
  }
  hide();
  setParent(nullptr);
}

void TQelColorWatch::StatusBoxMouseUp() {
  SetStatus(Status() == "G" ? "L" : "G");
  if (OnStatusChange) OnStatusChange(this);
}

void TQelColorWatch::ForwardToDragTarget(QEvent::Type type, const QPointF& global) {
  QWidget* target = DragTarget;
  if (!target) return;
  const Qt::MouseButton button = type == QEvent::MouseButtonRelease ? Qt::LeftButton : Qt::NoButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent forwarded(type, target->mapFromGlobal(global), global, button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &forwarded);
}

bool TQelColorWatch::PlateMouse(QObject* watched, QMouseEvent* event) {
  const bool first = watched == FPlate1 || watched == FPlate1Label;
  const QPoint at = event->position().toPoint();
  const QPoint onWatch = at + FPlate1->pos();
  switch (event->type()) {
    case QEvent::MouseButtonDblClick:
      if (Editable) {
        uint32_t color = FColor1;
        if (RunColorDialog(this, color)) {
          SetColor1(color);
          update();
        }
        return true;
      }
      [[fallthrough]];
    case QEvent::MouseButtonPress: {
      const QPoint rel = at + static_cast<QWidget*>(watched)->pos();
      const TMouseEvent& handler = first ? OnColorMouseDown : OnColor2MouseDown;
      if (handler) handler(this, event->button(), event->modifiers(), rel.x(), rel.y());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (DragTarget) {
        ForwardToDragTarget(QEvent::MouseButtonRelease, event->globalPosition());
        setFocus(Qt::MouseFocusReason);
        DragTarget = nullptr;
      }
      const QPoint rel = at + static_cast<QWidget*>(watched)->pos();
      const TMouseEvent& handler = first ? OnColorMouseUp : OnColor2MouseUp;
      if (handler) handler(this, event->button(), event->modifiers(), rel.x(), rel.y());
      return true;
    }
    case QEvent::MouseMove:
      if (OnColorMouseMove) OnColorMouseMove(this, event->modifiers(), onWatch.x(), onWatch.y());
      if (DragTarget) {
        ForwardToDragTarget(QEvent::MouseMove, event->globalPosition());
        setFocus(Qt::MouseFocusReason);
      }
      return true;
    default:
      return false;
  }
}

void SwapColorWatches(TQelColorWatch* a, TQelColorWatch* b) {
  if (!a || !b || a == b) return;
  const uint32_t c1 = a->Color1(), c2 = a->Color2();
  const int32_t mode = a->ReadoutMode();
  const std::string status = a->Status();
  a->SetColor1(b->Color1());
  a->SetColor2(b->Color2());
  a->SetReadoutMode(b->ReadoutMode());
  a->SetStatus(b->Status());
  b->SetColor1(c1);
  b->SetColor2(c2);
  b->SetReadoutMode(mode);
  b->SetStatus(status);
}
