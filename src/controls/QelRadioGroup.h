#pragma once
// TQelRadioGroup: the one-of-many selector. Each item is one text line that
// carries the button's caption, its hint, an optional inner switch bound to
// another controller and the way it is drawn; its fields are separated by the
// grave accent:
//   "Caption", "Caption`Hint", "^Caption" (drawn as plain text),
//   "[x21]Caption" (an inner switch of controller 21), "" (no button),
//   "|A`hint|B`hint" (sub-tools: a stacked nested group of the alternatives,
//   whose menu a press held for 150 ms opens).
// The selection as one number is the item index plus 32 times the sub-tool
// index. As a value control the group's normalised value is the item index
// over the item count less one. The group draws nothing itself: its buttons
// and the label box of its caption are child controls.

#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/ControlWidget.h"

class TGlyphSwitch;
class TLabelBox;
class TQelPopupMenu;

class TQelRadioGroup : public TControlWidget {
  Q_OBJECT

public:
  // The separator of an item's fields.
  static constexpr char ItemSeparator = '`';
  static constexpr int32_t HoldInterval = 150;  // ms

  explicit TQelRadioGroup(QWidget* parent = nullptr);
  ~TQelRadioGroup() override;

  bool AllowAllOff = false;
  // Set while the form reads the group's properties: no layout runs half-way.
  bool Loading = false;
  TControllerNotifyEvent OnChange;

  const std::vector<std::string>& Items() const { return FItems; }
  void SetItems(const std::vector<std::string>& items);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  int32_t ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int32_t value);
  int32_t Columns() const { return FColumns; }
  void SetColumns(int32_t value);
  bool Stacked() const { return FStacked; }
  void SetStacked(bool value);
  bool State() const { return FState; }
  void SetState(bool value);
  // The form finished reading the properties: the buttons are built once.
  void Loaded();
  // Moves and sizes the group, laying the buttons out anew when the size changed.
  void SetBounds(int left, int top, int width, int height);

  int32_t ItemIndexWithSubtools() const;
  void NextSubtool();
  void SetButtonState(int32_t index, bool value);
  bool GetButtonState(int32_t index) const;
  TGlyphSwitch* GetSwitchControl(int32_t index) const;
  void SetOnSwitchClick(const TControllerNotifyEvent& handler);
  void SetOnSwitchChange(const TControllerNotifyEvent& handler);
  int32_t VisibleItemCount() const;
  int32_t LastVisibleCount() const { return FLastVisibleCount; }

  // Button i: a switch, or a nested group for a sub-tool item.
  int32_t ButtonCount() const { return static_cast<int32_t>(FButtons.size()); }
  TControlWidget* Button(int32_t index) const { return FButtons.at(static_cast<size_t>(index)); }
  TGlyphSwitch* SwitchButton(int32_t index) const;
  TQelRadioGroup* SubGroup(int32_t index) const;
  TLabelBox* CaptionBox() const { return FCaptionBox; }
  QTimer* HoldTimer() { return &FHoldTimer; }
  TQelPopupMenu* SubtoolMenu() const { return FSubtoolMenu; }

  void UpdateButtons();
  void ArrangeButtons();
  void ResetButtonGlyphs();
  void ButtonClick(TController* sender);
  void HoldTimerTick();
  void ShowSubtoolMenu();
  void MenuClick(int32_t tag);
  void SubgroupChange(TController* sender);

  float GetControllerValueS() override;
  void SetControllerValueS(float V) override;
  void SetControllerValueSSilent(float V) override;

  // The menu caption and hint an item shows.
  static std::string MenuCaptionOf(const std::string& item);
  static std::string MenuHintOf(const std::string& item);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  // The line the group's caption takes above its buttons (none without one).
  int CaptionLineHeight() const;
  // The width an item's button needs for its caption (every sub-tool's) at
  // the size a button Height high draws it; 0 for an icon.
  int CaptionNeed(int32_t index, int height) const;
  // Left edges and widths of one row of Count visible buttons in Width:
  // alike where their captions allow, wider where a caption needs it, so
  // that every caption of the row is drawn at one size.
  std::vector<int> RowWidths(const std::vector<int32_t>& shown, int width, int height) const;
  void ItemsChanged();
  void SetButtonCount(int32_t count);
  TGlyphSwitch* NewSwitch();
  void ReplaceButton(int32_t index, TControlWidget* button);
  void ApplyPlainItem(TGlyphSwitch* button, std::string text);
  void ApplySubtoolItem(int32_t index, const std::string& text);
  // A button on or off: a switch's state or a nested group's State.
  void SwitchButtonOn(int32_t index, bool on);
  void ShowOnlyButton(int32_t index);
  void SetButtonHints(bool shown);

  std::vector<std::string> FItems;
  std::vector<TControlWidget*> FButtons;  // child widgets
  std::string FCaption;
  int32_t FItemIndex = -1;
  int32_t FColumns = 1;
  int32_t FLastVisibleCount = 0;
  bool FStacked = false;
  bool FState = false;
  bool FUpdating = false;
  TControllerNotifyEvent FOnSwitchClick;
  TControllerNotifyEvent FOnSwitchChange;
  QTimer FHoldTimer;
  TLabelBox* FCaptionBox = nullptr;        // a child widget
  TQelPopupMenu* FSubtoolMenu = nullptr;  // a child window
};
