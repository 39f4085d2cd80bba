#pragma once
// Qt adapters of the menu and list-box views (platform/PlatformListViews.h):
// a QMenu whose actions are the items (the tag in the action's data) and a
// QListWidget whose rows are the lines. Neither owns the widget, which must
// outlive the adapter.

#include <QPointer>

#include "platform/PlatformListViews.h"

class QListWidget;
class QMenu;

class TQtMenuView : public TMenuView {
public:
  explicit TQtMenuView(QMenu* Menu) : FMenu(Menu) {}

  int32_t ItemCount() const override;
  void AppendItem() override;
  std::string ItemCaption(int32_t I) const override;
  int32_t ItemTag(int32_t I) const override;
  void SetItem(int32_t I, const std::string& Caption, int32_t Tag, TClickHandler OnClick) override;
  void DeleteItem(int32_t I) override;
  bool Enabled() const override;
  // The sub-menu's own entry in its parent is what the user sees greyed.
  void SetEnabled(bool Value) override;

private:
  QPointer<QMenu> FMenu;
};

class TQtListView : public TListLinesView {
public:
  explicit TQtListView(QListWidget* List) : FList(List) {}

  int32_t LineCount() const override;
  std::string Line(int32_t I) const override;
  void SetLine(int32_t I, const std::string& Text) override;
  void AppendLine(const std::string& Text) override;
  void DeleteLine(int32_t I) override;
  int32_t SelectedIndex() const override;
  void SetSelectedIndex(int32_t I) override;

private:
  QPointer<QListWidget> FList;
};
