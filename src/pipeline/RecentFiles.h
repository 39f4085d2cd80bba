#pragma once
// TRecentFiles: a most-recently-used list of at most ten file names, newest
// first, kept in the settings under "Software\<Path>\" as the values
// "RecentFile" + list name + position (1 to 10), shown as the items of a
// sub-menu, and reporting a click on an item to its owner.

#include <cstdint>
#include <functional>
#include <string>

#include "base/WideStringList.h"
#include "platform/PlatformListViews.h"

class TRecentFiles {
public:
  static constexpr int32_t kMaxEntries = 10;

  using TSelectEvent = std::function<void(TRecentFiles* Sender, const std::string& FileName)>;

  TWideStringList Files;  // index 0 the newest
  // Called with the clicked entry; clicks do nothing while it is unset.
  TSelectEvent OnSelect;

  int32_t Count() const { return static_cast<int32_t>(Files.GetCount()); }
  // Moves the name to the top, or inserts it there, dropping the oldest
  // beyond ten.
  void Add(const std::string& FileName);
  // Makes the sub-menu's items mirror the list; it is enabled only with
  // items. The items' click handlers refer to Menu and to this list, so both
  // live as long as the items do.
  void FillMenu(TMenuView& Menu);
  // The entries stored under the key; values that are missing are skipped.
  void LoadFromRegistry(const std::string& Path, const std::string& ListName);
  // Stores the entries, and removes the values of positions beyond them so
  // that a removed entry does not come back at the next start.
  void SaveToRegistry(const std::string& Path, const std::string& ListName) const;
  // A click on the item tagged Tag of Menu: OnSelect with that entry; when
  // its file is gone afterwards, the entry leaves the list and the menu.
  void MenuClick(TMenuView& Menu, int32_t Tag);

  static std::string ValueName(const std::string& ListName, int32_t Position);
};
