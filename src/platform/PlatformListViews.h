#pragma once
// What the lower layers see of a menu and of a list box: the recent-file
// lists fill a sub-menu and the undo history fills a list box through these,
// so that neither needs Qt Widgets. The Qt adapters are in
// platform/widgets/QtListViews.h; tests use fakes. Captions are UTF-8.

#include <cstdint>
#include <functional>
#include <string>

// A sub-menu whose items a list owns.
class TMenuView {
public:
  using TClickHandler = std::function<void(int32_t Tag)>;

  virtual ~TMenuView() = default;
  virtual int32_t ItemCount() const = 0;
  // Appends an item with an empty caption, tag 0 and no handler.
  virtual void AppendItem() = 0;
  virtual std::string ItemCaption(int32_t I) const = 0;
  virtual int32_t ItemTag(int32_t I) const = 0;
  // Caption, tag and the handler a click on item I calls with the tag.
  virtual void SetItem(int32_t I, const std::string& Caption, int32_t Tag, TClickHandler OnClick) = 0;
  virtual void DeleteItem(int32_t I) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool Value) = 0;
};

// The lines of a list box and its selected line (-1 for none).
class TListLinesView {
public:
  virtual ~TListLinesView() = default;
  virtual int32_t LineCount() const = 0;
  virtual std::string Line(int32_t I) const = 0;
  virtual void SetLine(int32_t I, const std::string& Text) = 0;
  virtual void AppendLine(const std::string& Text) = 0;
  virtual void DeleteLine(int32_t I) = 0;
  virtual int32_t SelectedIndex() const = 0;
  virtual void SetSelectedIndex(int32_t I) = 0;
};
