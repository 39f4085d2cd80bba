#pragma once
// Two small compositions of the glyph switch.
// TQelComboBoxController: a drop-down list drawn as a selector switch. Its
// items are the ";"-separated fields of its caption; the selected item is the
// selector position; a click pops up a menu of the items in columns of 12.
// TQelCheckBox: a square selector switch showing nothing or a cross, and a
// label box with the text; a click on either toggles it.

#include <cstdint>
#include <string>

#include "controls/ControlWidget.h"
#include "controls/GlyphSwitch.h"

class TLabelBox;
class TQelPopupMenu;

class TQelComboBoxController : public TGlyphSwitch {
  Q_OBJECT

public:
  static constexpr int32_t ItemsPerColumn = 12;

  explicit TQelComboBoxController(QWidget* parent = nullptr);

  // Whether the switch's hint may show; off while the menu is open.
  bool ShowHint = true;

  TQelPopupMenu* Popup() const { return FPopup; }
  int32_t ItemsCount() const;
  std::string GetItemText(int32_t index) const;
  // A new caption empties the menu, so that the next click builds it anew.
  void SetCaption(const std::string& caption) override;
  void Click() override;
  void MenuClick(int32_t tag);

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void SetShowHint(bool value);

  TQelPopupMenu* FPopup = nullptr;  // a child window
};

class TQelCheckBox : public TControlWidget {
  Q_OBJECT

public:
  explicit TQelCheckBox(QWidget* parent = nullptr);

  TControllerNotifyEvent OnChange;

  TGlyphSwitch* Switch() const { return FSwitch; }
  TLabelBox* ALabel() const { return FLabel; }
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Checked() const;
  void SetChecked(bool value);
  void SetBounds(int left, int top, int width, int height);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void LayoutParts();

  TGlyphSwitch* FSwitch = nullptr;  // a child widget
  TLabelBox* FLabel = nullptr;      // a child widget
};
