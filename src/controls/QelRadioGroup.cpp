/*
 * Runs a row, grid or stack of switches of which one can be the selected item, built from a list
 * of item texts. UpdateButtons turns each text into the control at the same index of FButtons, and
 * ArrangeButtons places them. An item that begins with "|" becomes a nested stacked group, which
 * shows one alternative and opens a menu of them when held. Clicks arrive in ButtonClick, menu
 * choices and values in SetItemIndex. A negative FItemIndex means nothing is on, and its
 * complement names the item to bring back. While FUpdating is set, clicks and nested changes are
 * ignored.
 */
#include "controls/QelRadioGroup.h"

#include <QFontMetrics>

#include <algorithm>
#include <cctype>

#include "base/Images64Drawing.h"
#include "base/Rounding.h"
#include "controls/GlyphSwitch.h"
#include "controls/LabelBox.h"
#include "controls/QelPopupMenu.h"
#include "controls/StyleGui.h"
#include "platform/PlatformMessages.h"

namespace {

constexpr int32_t kStackedCaptionHeight = 14;
constexpr int kMinButtonHeight = 15;
constexpr int32_t kSubtoolFactor = 32;

// The alternatives of a sub-tool item: the text after its leading "|", split
// at "|", empty pieces dropped.
std::vector<std::string> SplitSubtools(const std::string& text) {
  std::vector<std::string> pieces;
  // Skips the leading "|", which the caller has checked. "|a||b" gives "a" and "b": the empty
  // piece between the marks has end equal to start. A "|" alone gives an empty list.
  size_t start = 1;
  while (start <= text.size()) {
    size_t end = text.find('|', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// "[x21]Caption": the controller number of an inner switch and the caption
// after the brackets; false for any other text.
bool ParseInnerSwitch(const std::string& text, int32_t& number, std::string& rest) {
  if (text.size() < 3 || text[0] != '[' || text[1] != 'x') return false;
  const size_t close = text.find(']');
  if (close == std::string::npos) return false;
  // Leading digits only; whatever follows them inside the brackets is ignored.
  int64_t value = 0;
  // The cap is applied at each digit, so the 64-bit value cannot overflow however long the number
  // is; "[x]Name" gives 0.
  for (size_t i = 2; i < close && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
  number = static_cast<int32_t>(value);
  rest = text.substr(close + 1);
  return true;
}

}  // namespace

TQelRadioGroup::TQelRadioGroup(QWidget* parent) : TControlWidget(parent) {
  // The group paints nothing: what lies behind it shows between its buttons.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAttribute(Qt::WA_NoSystemBackground, false);
  FHoldTimer.setInterval(HoldInterval);
  FHoldTimer.setSingleShot(false);
  connect(&FHoldTimer, &QTimer::timeout, this, [this] { HoldTimerTick(); });
  FSubtoolMenu = new TQelPopupMenu(this);
  FCaptionBox = new TLabelBox(this);
  FCaptionBox->SetColor(FColor);
  FCaptionBox->show();
}

TQelRadioGroup::~TQelRadioGroup() { FHoldTimer.stop(); }

// ---------------------------------------------------------------------------
// Properties

void TQelRadioGroup::SetItems(const std::vector<std::string>& items) {
  try {
    FItems = items;
    ItemsChanged();
    ArrangeButtons();
    ResetButtonGlyphs();
  } catch (...) {
    PlainMessageBox("TQelRadioGroup.SetItems - Exception");
  }
}

void TQelRadioGroup::ItemsChanged() {
  const auto count = static_cast<int32_t>(FItems.size());
  // An index past the end moves to the last item, 4 becoming 2 in a list of 3, or to -1 in an
  // empty list; negative values stay.
  if (FItemIndex >= count) FItemIndex = count - 1;
  if (VisibleItemCount() != FLastVisibleCount) {
    ArrangeButtons();
    ResetButtonGlyphs();
  }
  UpdateButtons();
}

void TQelRadioGroup::SetCaption(const std::string& caption) {
  FCaption = caption;
  ArrangeButtons();
}

void TQelRadioGroup::SetItemIndex(int32_t value) {
  // The buttons may not exist yet, so the index is kept unchecked; Loaded applies it through
  // UpdateButtons.
  if (Loading) {
    FItemIndex = value;
    return;
  }
  // Only the upper end is cut. Negative values pass, since they stand for no selection.
  if (value >= ButtonCount()) value = ButtonCount() - 1;
  if (value == FItemIndex) return;
  // A subgroup switched here says nothing of its own: handlers hear of the
  // change once, below, with the new index already set.
  const bool updating = FUpdating;
  FUpdating = true;
  if (FItemIndex >= 0) SwitchButtonOn(FItemIndex, false);
  FItemIndex = value;
  if (value >= 0) SwitchButtonOn(value, true);
  FUpdating = updating;
  // A switched-off stack goes on showing its remembered item: -3 shows button 2, and -1 shows
  // button 0.
  if (FStacked) ShowOnlyButton(value >= 0 ? value : ~value);
  Fire(OnChange);
}

void TQelRadioGroup::SetColumns(int32_t value) {
  value = std::clamp(value, 1, 16);
  if (value == FColumns) return;
  FColumns = value;
  ArrangeButtons();
  update();
}

void TQelRadioGroup::SetStacked(bool value) {
  FStacked = value;
  ArrangeButtons();
}

void TQelRadioGroup::SetState(bool value) {
  // With item 2 selected, off stores ~2 = -3 and on turns -3 back into 2; from -1 it selects item
  // 0. A call that matches the sign already there changes no index and fires nothing.
  FState = value;
  // Off keeps the selected item as its complement, on brings it back.
  if (value && FItemIndex < 0)
    SetItemIndex(~FItemIndex);
  else if (!value && FItemIndex >= 0)
    SetItemIndex(~FItemIndex);
}

void TQelRadioGroup::Loaded() {
  // Must come before UpdateButtons, as ArrangeButtons places no button while Loading is set.
  Loading = false;
  UpdateButtons();
}

void TQelRadioGroup::SetBounds(int left, int top, int width, int height) {
  const QSize before = size();
  setGeometry(left, top, width, height);
  // A new size needs new glyphs, and resizeEvent does not drop them, so ArrangeButtons has to
  // place nested groups through this method. Arranging directly also covers a hidden group, whose
  // resize event Qt holds back until it is shown.
  if (size() != before) {
    ArrangeButtons();
    ResetButtonGlyphs();
  }
  FCaptionBox->SetColor(FColor);
}

void TQelRadioGroup::resizeEvent(QResizeEvent* event) {
  TControlWidget::resizeEvent(event);
  ArrangeButtons();
}

int32_t TQelRadioGroup::VisibleItemCount() const {
  return static_cast<int32_t>(std::count_if(FItems.begin(), FItems.end(), [](const std::string& s) { return !s.empty(); }));
}

TGlyphSwitch* TQelRadioGroup::SwitchButton(int32_t index) const {
  return index >= 0 && index < ButtonCount() ? qobject_cast<TGlyphSwitch*>(FButtons[static_cast<size_t>(index)])
                                             : nullptr;
}

TQelRadioGroup* TQelRadioGroup::SubGroup(int32_t index) const {
  return index >= 0 && index < ButtonCount() ? qobject_cast<TQelRadioGroup*>(FButtons[static_cast<size_t>(index)])
                                             : nullptr;
}

// Item 3 with nested item 2 gives 3 + 32 * 2 = 67; a plain switch gives its bare index. The two
// parts can be told apart only while the group has at most 32 items.
int32_t TQelRadioGroup::ItemIndexWithSubtools() const {
  if (const TQelRadioGroup* sub = FItemIndex >= 0 ? SubGroup(FItemIndex) : nullptr)
    return FItemIndex + kSubtoolFactor * sub->ItemIndex();
  return FItemIndex;
}

void TQelRadioGroup::NextSubtool() {
  TQelRadioGroup* sub = FItemIndex >= 0 ? SubGroup(FItemIndex) : nullptr;
  if (!sub || sub->Items().empty()) return;
  sub->SetItemIndex((sub->ItemIndex() + 1) % static_cast<int32_t>(sub->Items().size()));
}

void TQelRadioGroup::SetButtonState(int32_t index, bool value) {
  if (TGlyphSwitch* button = SwitchButton(index)) button->SetSwitchState(value);
}

bool TQelRadioGroup::GetButtonState(int32_t index) const {
  const TGlyphSwitch* button = SwitchButton(index);
  return button && button->SwitchState();
}

TGlyphSwitch* TQelRadioGroup::GetSwitchControl(int32_t index) const {
  const TGlyphSwitch* button = SwitchButton(index);
  return button ? button->SwitchControl() : nullptr;
}

void TQelRadioGroup::SetOnSwitchClick(const TControllerNotifyEvent& handler) {
  // Kept as well as handed out, because ApplyPlainItem gives it to buttons that gain an inner
  // switch later. Nested groups are passed over.
  FOnSwitchClick = handler;
  for (int32_t i = 0; i < ButtonCount(); ++i)
    if (TGlyphSwitch* button = SwitchButton(i)) button->SetOnSwitchClick(handler);
}

void TQelRadioGroup::SetOnSwitchChange(const TControllerNotifyEvent& handler) {
  FOnSwitchChange = handler;
  for (int32_t i = 0; i < ButtonCount(); ++i)
    if (TGlyphSwitch* button = SwitchButton(i)) button->SetOnSwitchChange(handler);
}

// ---------------------------------------------------------------------------
// Buttons

TGlyphSwitch* TQelRadioGroup::NewSwitch() {
  auto* button = new TGlyphSwitch(this);
  button->SetKind(skTumbler);
  button->OnClick = [this](TController* sender) { ButtonClick(sender); };
  // A hold counts only in a stacked group. Releasing before the interval ends stops the timer, so
  // no menu opens.
  button->OnMouseDown = [this](TController*) {
    if (FStacked) FHoldTimer.start();
  };
  button->OnMouseUp = [this](TController*) { FHoldTimer.stop(); };
  button->show();
  return button;
}

void TQelRadioGroup::ReplaceButton(int32_t index, TControlWidget* button) {
  TControlWidget*& slot = FButtons[static_cast<size_t>(index)];
  // The old button may be the one whose event is running: it goes once the
  // event loop is back.
  slot->hide();
  slot->deleteLater();
  slot = button;
}

void TQelRadioGroup::SetButtonCount(int32_t count) {
  while (ButtonCount() < count) FButtons.push_back(NewSwitch());
  while (ButtonCount() > count) {
    TControlWidget* last = FButtons.back();
    FButtons.pop_back();
    last->hide();
    last->deleteLater();
  }
}

void TQelRadioGroup::ApplySubtoolItem(int32_t index, const std::string& text) {
  TQelRadioGroup* sub = SubGroup(index);
  if (!sub) {
    sub = new TQelRadioGroup(this);
    sub->SetStacked(true);
    sub->show();
    ReplaceButton(index, sub);
  }
  sub->Tag = index;
  const std::vector<std::string> pieces = SplitSubtools(text);
  if (sub->Items() != pieces) {
    sub->SetItems(pieces);
    sub->OnClick = [this](TController* sender) { ButtonClick(sender); };
    sub->OnChange = [this](TController* sender) { SubgroupChange(sender); };
  }
}

// The text is cut down in a fixed order: a leading "^", then the hint behind the first separator,
// then a prefix such as "[x21]". That prefix is recognised only at the very front, so "^" has to
// go first.
void TQelRadioGroup::ApplyPlainItem(TGlyphSwitch* button, std::string text) {
  if (!text.empty() && text[0] == '^') {
    text.erase(0, 1);
    button->SetKind(skTumblerWithoutButton);
  }
  const size_t separator = text.find(ItemSeparator);
  if (separator != std::string::npos) {
    button->Hint = text.substr(separator + 1);
    button->setToolTip(QString::fromStdString(button->Hint));
    text.erase(separator);
  }
  int32_t number = 0;
  std::string rest;
  if (ParseInnerSwitch(text, number, rest)) {
    button->SetSwitchControllerNumber(number);
    button->SetHasSwitch(true);
    button->SetOnSwitchClick(FOnSwitchClick);
    button->SetOnSwitchChange(FOnSwitchChange);
    // The small switch turns the item's own work on and off.
    button->SwitchControl()->setAccessibleName(QString::fromStdString(rest + " on/off"));
    text = "   " + rest;
  } else {
    button->SetHasSwitch(false);
  }
  button->SetCaption(text);
}

void TQelRadioGroup::UpdateButtons() {
  try {
    SetButtonCount(static_cast<int32_t>(FItems.size()));
    for (int32_t i = 0; i < ButtonCount(); ++i) {
      FButtons[static_cast<size_t>(i)]->Tag = i;
      const std::string& s = FItems[static_cast<size_t>(i)];
      if (!s.empty() && s[0] == '|') {
        ApplySubtoolItem(i, s);
        continue;
      }
      if (!SwitchButton(i)) ReplaceButton(i, NewSwitch());
      SwitchButton(i)->Tag = i;
      ApplyPlainItem(SwitchButton(i), s);
    }
    // With a negative index the switches keep the state they have. The mute keeps the states set
    // here from being taken for clicks or nested changes.
    if (FItemIndex >= 0) {
      FUpdating = true;
      for (int32_t i = 0; i < ButtonCount(); ++i) SwitchButtonOn(i, i == FItemIndex);
      FUpdating = false;
    }
    ArrangeButtons();
    update();
  } catch (...) {
    // An exception inside the loop would otherwise leave the group muted, and ButtonClick would
    // ignore everything.
    FUpdating = false;
    PlainMessageBox("Exception in TQelRadioGroup.UpdateButtons");
  }
}

int TQelRadioGroup::CaptionLineHeight() const {
  return FCaption.empty() ? 0 : QFontMetrics(FCaptionBox->font()).height() + 2;
}

void TQelRadioGroup::ArrangeButtons() {
  try {
    const int W = width(), H = height();
    // Nothing is placed while loading or at zero width, and FLastVisibleCount is then left as it
    // was, so a later ItemsChanged can still see the difference. The caption and the accessible
    // name below are brought up to date regardless.
    if (!Loading && !FButtons.empty() && W != 0) {
      const int32_t visible = VisibleItemCount();
      FLastVisibleCount = visible;
      auto place = [](TControlWidget* button, int left, int top, int width, int height) {
        if (auto* sub = qobject_cast<TQelRadioGroup*>(button))
          sub->SetBounds(left, top, width, height);
        else
          button->setGeometry(left, top, width, height);
      };
      if (FStacked) {
        const int caption = FCaption.empty() ? 0 : kStackedCaptionHeight;
        // All buttons lie on top of one another; ShowOnlyButton picks the visible one. With a
        // caption, a height of 20 leaves 6 and is raised to 15.
        for (TControlWidget* button : FButtons) place(button, 0, 0, W, std::max(kMinButtonHeight, H - caption));
      } else {
        // A group of empty items only has nothing to place (no rows to divide by).
        const int32_t rows = visible > 0 ? (FColumns + visible - 1) / FColumns : 0;
        // Rows are rounded up: 7 items in 3 columns need (3 + 7 - 1) / 3 = 3 rows.
        const int w = visible > 0 ? W / std::max(1, std::min(FColumns, visible)) : 0;
        // The group's own caption takes a line above its buttons.
        const int caption = CaptionLineHeight();
        const int h = rows > 0 ? (H - caption) / rows : 0;
        std::vector<int32_t> shown;
        // Buttons can outnumber items here, because ItemsChanged may arrange before UpdateButtons
        // has removed the extra ones.
        for (int32_t i = 0; i < ButtonCount(); ++i) {
          if (i >= static_cast<int32_t>(FItems.size()) || FItems[static_cast<size_t>(i)].empty())
            FButtons[static_cast<size_t>(i)]->hide();
          else
            shown.push_back(i);
        }
        // One row: its buttons share the width by what their captions need.
        const std::vector<int> widths =
            rows == 1 ? RowWidths(shown, W, std::max(kMinButtonHeight, h)) : std::vector<int>{};
        int32_t k = 0;
        int x = 0;
        for (int32_t i : shown) {
          TControlWidget* button = FButtons[static_cast<size_t>(i)];
          // The grid fills column by column: with 3 rows, the button with k = 4 goes to column 4 /
          // 3 = 1 and row 4 % 3 = 1.
          const int left = widths.empty() ? (k / rows) * w : x, top = caption + (k % rows) * h;
          // The last button runs to the right edge and takes up the rounding: a width of 100 for 3
          // equal buttons gives 33, 33 and 34.
          const int width = k == visible - 1 ? std::max(W - left, 3) : (widths.empty() ? w : widths[size_t(k)]);
          place(button, left, top, width, std::max(kMinButtonHeight, h));
          button->show();
          x += width;
          ++k;
        }
      }
    }
    FCaptionBox->SetCaption(FCaption);
    FCaptionBox->setGeometry(0, 0, W, FButtons.empty() ? H : (FStacked ? 0 : CaptionLineHeight()));
    // Read out as its caption, or as the list of its items.
    std::string said = FCaption;
    if (said.empty())
      for (const TControlWidget* button : FButtons) {
        // An icon item says nothing but its hint.
        std::string item = button->accessibleName().toStdString();
        if (item.empty()) item = button->Hint;
        if (!item.empty()) said += (said.empty() ? "" : ", ") + item;
      }
    setAccessibleName(QString::fromStdString(said));
    if (FStacked) ShowOnlyButton(FItemIndex >= 0 ? FItemIndex : ~FItemIndex);
  } catch (...) {
    PlainMessageBox("Exception in TQelRadioGroup.ArrangeButtons");
  }
}

// The width a button needs for its whole caption, 0 where it makes no demand. A nested group needs
// room for its widest alternative, so switching between them does not change the row.
// SwitchCaptionRoom at width 0 is the margin as a negative number, so subtracting it adds the
// margin to the text width.
int TQelRadioGroup::CaptionNeed(int32_t index, int height) const {
  if (const TQelRadioGroup* sub = SubGroup(index)) {
    int need = 0;
    for (int32_t k = 0; k < sub->ButtonCount(); ++k) need = std::max(need, sub->CaptionNeed(k, height));
    return need;
  }
  const TGlyphSwitch* button = SwitchButton(index);
  if (!button || !button->IconGlyph().Image().isNull()) return 0;
  const std::string& text = button->Caption();
  // Marks and glyphs drawn instead of a text ask for no more room.
  if (text.empty() || text[0] == '#' || text[0] == '>' || text == "X") return 0;
  const TStyleGui* skin = WindowSkin(this);
  const QFont font = ImageTextFont(height <= 24 ? 15 : 16, skin ? skin->FontStyle : TFontStyles{});
  // The room a switch leaves its caption is its width less a margin.
  return QFontMetrics(font).horizontalAdvance(QString::fromStdString(text)) - SwitchCaptionRoom(0, false);
}

std::vector<int> TQelRadioGroup::RowWidths(const std::vector<int32_t>& shown, int width, int height) const {
  const size_t n = shown.size();
  std::vector<int> need(n), widths(n, 0);
  int total = 0;
  for (size_t k = 0; k < n; ++k) total += need[k] = CaptionNeed(shown[k], height);
  // An empty result tells ArrangeButtons to fall back to equal columns.
  if (n == 0 || total > width) return {};
  // Every button as wide as the others, save those whose caption needs
  // more: they take what they need and the rest share what is left.
  std::vector<bool> fixed(n, false);
  // Fixing one button lowers the share of the others, so the pass repeats until no need exceeds
  // it. Width 300 with needs 160, 80 and 20: the share is 100 and 160 is fixed, the share becomes
  // 70 and 80 is fixed, and the last button gets 60.
  for (bool changed = true; changed;) {
    changed = false;
    int room = width, free = 0;
    for (size_t k = 0; k < n; ++k) fixed[k] ? room -= need[k] : ++free;
    if (free == 0) break;
    const int share = room / free;
    for (size_t k = 0; k < n; ++k) {
      if (fixed[k]) {
        widths[k] = need[k];
      } else if (need[k] > share) {
        fixed[k] = changed = true;
      } else {
        widths[k] = share;
      }
    }
  }
  return widths;
}

void TQelRadioGroup::ResetButtonGlyphs() {
  // Without its off glyph a switch asks the skin for all six again, drawn
  // at its new size.
  for (int32_t i = 0; i < ButtonCount(); ++i)
    if (TGlyphSwitch* button = SwitchButton(i)) {
      button->SetOffGlyph(TBitmap());
      button->SetOnGlyph(TBitmap());
    }
}

// A nested group that is turned off keeps its alternative as a complement, so it comes back with
// the same one.
void TQelRadioGroup::SwitchButtonOn(int32_t index, bool on) {
  if (TGlyphSwitch* button = SwitchButton(index))
    button->SetState(on);
  else if (TQelRadioGroup* sub = SubGroup(index))
    sub->SetState(on);
}

void TQelRadioGroup::ShowOnlyButton(int32_t index) {
  for (int32_t i = 0; i < ButtonCount(); ++i) FButtons[static_cast<size_t>(i)]->setVisible(i == index);
}

void TQelRadioGroup::SetButtonHints(bool shown) {
  for (TControlWidget* button : FButtons)
    button->setToolTip(shown ? QString::fromStdString(button->Hint) : QString());
}

// ---------------------------------------------------------------------------
// Clicks and the sub-tool menu

void TQelRadioGroup::ButtonClick(TController* sender) {
  if (FUpdating) return;
  int32_t i = -1;
  try {
    setFocus(Qt::MouseFocusReason);
    const auto it = std::find(FButtons.begin(), FButtons.end(), dynamic_cast<TControlWidget*>(sender));
    if (it == FButtons.end()) return;
    i = static_cast<int32_t>(it - FButtons.begin());
    if (i != FItemIndex) {
      // Set before the switches change: a nested group switched here may report through
      // SubgroupChange, and handlers then read the new index.
      FItemIndex = i;
      for (int32_t j = 0; j < ButtonCount(); ++j) SwitchButtonOn(j, j == i);
      Fire(OnChange);
      Fire(OnClick);
      return;
    }
    // A button that still reports itself on after its own click handling
    // (a nested group, a switch with Hold) may leave the group with none on.
    const TQelRadioGroup* sub = SubGroup(i);
    const TGlyphSwitch* button = SwitchButton(i);
    if (AllowAllOff && ((sub && sub->State()) || (button && button->State()))) {
      FItemIndex = -1;
      return;
    }
    // The selected switch turned itself off: the click only re-confirms it.
    SwitchButtonOn(i, true);
    Fire(OnChange);
  } catch (...) {
    PlainMessageBox("Exception in TQelRadioGroup.ButtonClick");
    PlainMessageBox("ObjectName: " + Name + ", I=" + std::to_string(i));
  }
}

void TQelRadioGroup::HoldTimerTick() {
  FHoldTimer.stop();
  if (FStacked) ShowSubtoolMenu();
}

// Three parts divided by separators give the middle one, two parts the second, and a text without
// a separator is its own caption.
std::string TQelRadioGroup::MenuCaptionOf(const std::string& item) {
  const size_t first = item.find(ItemSeparator);
  if (first == std::string::npos) return item;
  const size_t second = item.find(ItemSeparator, first + 1);
  return item.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

// Of three parts the last is the hint. Of two, the second serves as both caption and hint; without
// a separator there is no hint.
std::string TQelRadioGroup::MenuHintOf(const std::string& item) {
  const size_t first = item.find(ItemSeparator);
  if (first == std::string::npos) return std::string();
  const size_t second = item.find(ItemSeparator, first + 1);
  return item.substr((second == std::string::npos ? first : second) + 1);
}

void TQelRadioGroup::ShowSubtoolMenu() {
  if (FItems.empty()) return;
  try {
    const QPoint anchor = mapToGlobal(QPoint(width(), 0));
    TQelPopupMenu& menu = *FSubtoolMenu;
    if (menu.Count() == 0 || menu.Item(0).Caption != MenuCaptionOf(FItems.front())) {
      menu.Clear();
      for (int32_t i = 0; i < static_cast<int32_t>(FItems.size()); ++i) {
        const std::string& text = FItems[static_cast<size_t>(i)];
        TQelMenuItem entry;
        entry.Tag = i;
        // An empty item still gets an entry, without an action, so that entry and item numbers
        // agree; the check marks below rely on this.
        if (!text.empty()) {
          // An arrow mark in front of an icon does not make it a text; a
          // second "#" marks a larger icon, which menus do not show.
          const std::string icon = text[0] == '>' ? text.substr(1) : text;
          if (icon.size() > 1 && icon[0] == '#' && icon[1] != '#')
            if (auto bitmap = HexGlyphToBitmap(icon.substr(0, icon.find(ItemSeparator)))) entry.Bitmap = *bitmap;
          entry.Caption = MenuCaptionOf(text);
          entry.Hint = MenuHintOf(text);
          entry.OnClick = [this](const TQelMenuItem& chosen) { MenuClick(chosen.Tag); };
        }
        menu.Add(entry);
      }
    }
    // Set at each opening, as the selection may have moved since. The complement marks the
    // remembered item of a group that is off: -3 checks entry 2.
    for (int32_t i = 0; i < menu.Count(); ++i) menu.Item(i).Checked = i == FItemIndex || i == ~FItemIndex;
    SetButtonHints(false);
    menu.Popup(anchor);
  } catch (...) {
    PlainMessageBox("Exception in TQelRadioGroup.ShowSubtoolMenu");
  }
}

void TQelRadioGroup::MenuClick(int32_t tag) {
  try {
    SetButtonHints(true);
    SetItemIndex(tag);
    // Fired even if the index did not change. In a nested group it reaches the outer ButtonClick,
    // which makes that group the selected item.
    Fire(OnClick);
  } catch (...) {
    PlainMessageBox("Exception in TQelRadioGroup.MenuClick");
  }
}

void TQelRadioGroup::SubgroupChange(TController*) {
  // A nested change counts as a change of this group, unless this group caused it while muted.
  if (!FUpdating) Fire(OnChange);
}

// ---------------------------------------------------------------------------
// Value operations

float TQelRadioGroup::GetControllerValueS() {
  const auto count = static_cast<int32_t>(FItems.size());
  // Also keeps the division below from a zero divisor. Indexes spread evenly over 0 to 1: index 2
  // among 5 items gives 2 / 4 = 0.5.
  if (count < 2) return 0.0f;
  return static_cast<float>(FItemIndex) / static_cast<float>(count - 1);
}

void TQelRadioGroup::SetControllerValueS(float V) {
  const auto count = static_cast<int32_t>(FItems.size());
  // Adding 0.5 before cutting rounds to the nearest item: with 5 items, 0.7 gives 4 * 0.7 + 0.5 =
  // 3.3, so index 3. SetItemIndex brings values above 1 down to the last item.
  if (count > 1) SetItemIndex(TruncTowardZero<int32_t>((count - 1) * double{V} + 0.5));
}

void TQelRadioGroup::SetControllerValueSSilent(float V) {
  // FUpdating would not do here, as SetItemIndex fires OnChange whatever its value; the handler
  // itself is taken out for the call.
  const TControllerNotifyEvent saved = OnChange;
  OnChange = nullptr;
  SetControllerValueS(V);
  OnChange = saved;
}
