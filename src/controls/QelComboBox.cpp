#include "controls/QelComboBox.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

#include "base/MiscPortable.h"
#include "controls/LabelBox.h"
#include "controls/NavigationKeys.h"
#include "controls/QelPopupMenu.h"

// ---------------------------------------------------------------------------
// TQelComboBoxController

TQelComboBoxController::TQelComboBoxController(QWidget* parent) : TGlyphSwitch(parent) {
  SetKind(skSelector);
  FPopup = new TQelPopupMenu(this);
}

int32_t TQelComboBoxController::ItemsCount() const { return static_cast<int32_t>(CountFieldsSemicolon(Caption())); }

std::string TQelComboBoxController::GetItemText(int32_t index) const { return ExtractFieldSemicolon(Caption(), index); }

void TQelComboBoxController::SetCaption(const std::string& caption) {
  if (caption == Caption()) return;
  TGlyphSwitch::SetCaption(caption);
  FPopup->Clear();
}

void TQelComboBoxController::SetShowHint(bool value) {
  ShowHint = value;
  setToolTip(value ? QString::fromStdString(Hint) : QString());
}

void TQelComboBoxController::Click() {
  setFocus(Qt::MouseFocusReason);
  const QPoint anchor = mapToGlobal(QPoint(0, height()));
  TQelPopupMenu& menu = *FPopup;
  if (menu.Count() == 0 || menu.Item(0).Caption != GetItemText(0)) {
    menu.Clear();
    for (int32_t i = 0; i < ItemsCount(); ++i) {
      TQelMenuItem item;
      item.Caption = GetItemText(i);
      item.Tag = i;
      item.BreakColumn = i % ItemsPerColumn == 0;
      item.OnClick = [this](const TQelMenuItem& chosen) { MenuClick(chosen.Tag); };
      menu.Add(item);
    }
  }
  for (int32_t i = 0; i < menu.Count(); ++i) menu.Item(i).Checked = i == SelectorPosition();
  // No hint over the menu; a choice brings it back.
  SetShowHint(false);
  menu.Popup(anchor);
}

void TQelComboBoxController::MenuClick(int32_t tag) {
  SetSelectorPosition(tag);
  Fire(OnClick);
  SetShowHint(true);
}

bool TQelComboBoxController::event(QEvent* event) {
  if (ClaimNavigationKey(event)) return true;
  return TGlyphSwitch::event(event);
}

void TQelComboBoxController::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up) {
    SetSelectorPosition(SelectorPosition() - 1);
  } else if (event->key() == Qt::Key_Down) {
    if (SelectorPosition() < ItemsCount() - 1) SetSelectorPosition(SelectorPosition() + 1);
  }
  TGlyphSwitch::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// TQelCheckBox

TQelCheckBox::TQelCheckBox(QWidget* parent) : TControlWidget(parent) {
  FSwitch = new TGlyphSwitch(this);
  FSwitch->SetCaption(" ;X");
  FSwitch->SetKind(skSelector);
  FSwitch->OnClick = [this](TController*) { Fire(OnClick); };
  FSwitch->OnChange = [this](TController*) { Fire(OnChange); };
  FLabel = new TLabelBox(this);
  FLabel->OnClick = [this](TController*) {
    FSwitch->SetSelectorPosition(FSwitch->SelectorPosition() ^ 1);
    Fire(OnClick);
  };
  LayoutParts();
}

std::string TQelCheckBox::Caption() const { return FLabel->Caption(); }

void TQelCheckBox::SetCaption(const std::string& caption) {
  FLabel->SetCaption(caption);
  setAccessibleName(QString::fromStdString(caption));
}

bool TQelCheckBox::Checked() const { return FSwitch->SelectorPosition() > 0; }

void TQelCheckBox::SetChecked(bool value) { FSwitch->SetSelectorPosition(value ? 1 : 0); }

void TQelCheckBox::SetBounds(int left, int top, int width, int height) {
  setGeometry(left, top, width, height);
  LayoutParts();
}

void TQelCheckBox::LayoutParts() {
  const int w = width(), h = height();
  FSwitch->setGeometry(0, 0, h, h);
  FLabel->setGeometry(h, 0, std::max(1, w - h), h);
}

void TQelCheckBox::resizeEvent(QResizeEvent* event) {
  TControlWidget::resizeEvent(event);
  LayoutParts();
}

void TQelCheckBox::paintEvent(QPaintEvent*) {
  // Only a label narrower than the rest of the box leaves anything uncovered.
  if (!SizeBackBuffer()) return;
  FBackBuffer.fill(ColorToQColor(FColor));
  PresentBackBuffer();
}
