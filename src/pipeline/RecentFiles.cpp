#include "pipeline/RecentFiles.h"

#include <exception>

#include "base/MiscPortableFiles.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformRegistry.h"

namespace {

std::string KeyOf(const std::string& Path) { return "Software\\" + Path + "\\"; }

}  // namespace

std::string TRecentFiles::ValueName(const std::string& ListName, int32_t Position) {
  return "RecentFile" + ListName + std::to_string(Position);
}

void TRecentFiles::Add(const std::string& FileName) {
  const int64_t i = Files.IndexOf(FileName);
  if (i >= 0) Files.Delete(i);
  Files.Insert(0, FileName);
  if (Files.GetCount() > kMaxEntries) Files.Delete(kMaxEntries);
}

void TRecentFiles::FillMenu(TMenuView& Menu) {
  for (int32_t i = 0; i < Count(); ++i) {
    if (i >= Menu.ItemCount()) Menu.AppendItem();
    Menu.SetItem(i, Files.Get(i), i, [this, &Menu](int32_t Tag) { MenuClick(Menu, Tag); });
  }
  while (Menu.ItemCount() > Count()) Menu.DeleteItem(Menu.ItemCount() - 1);
  Menu.SetEnabled(Menu.ItemCount() > 0);
}

void TRecentFiles::LoadFromRegistry(const std::string& Path, const std::string& ListName) {
  try {
    Files.Clear();
    TRegistry reg;
    if (!reg.OpenKey(KeyOf(Path), false)) return;
    for (int32_t n = 1; n <= kMaxEntries; ++n) {
      const std::string name = ValueName(ListName, n);
      if (reg.ValueExists(name)) Files.Add(reg.ReadString(name));
    }
    reg.CloseKey();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in TRecentFiles.LoadFromRegistry");
  }
}

void TRecentFiles::SaveToRegistry(const std::string& Path, const std::string& ListName) const {
  try {
    TRegistry reg;
    if (!reg.OpenKey(KeyOf(Path), true)) return;
    for (int32_t i = 0; i < Count(); ++i) reg.WriteString(ValueName(ListName, i + 1), Files.Get(i));
    for (int32_t n = Count() + 1; n <= kMaxEntries; ++n) {
      const std::string name = ValueName(ListName, n);
      if (reg.ValueExists(name)) reg.DeleteValue(name);
    }
    reg.CloseKey();
  } catch (const std::exception&) {
    PlainMessageBox("Exception in TRecentFiles.SaveToRegistry");
  }
}

void TRecentFiles::MenuClick(TMenuView& Menu, int32_t Tag) {
  try {
    if (!OnSelect || Tag < 0 || Tag >= Count()) return;
    const std::string clicked = Files.Get(Tag);
    OnSelect(this, clicked);
    // The owner may have moved the entry (a successful open adds it at the
    // top): the clicked name is looked up again rather than its old place.
    if (FileExistsW(clicked)) return;
    const int64_t i = Files.IndexOf(clicked);
    if (i < 0) return;
    Files.Delete(i);
    FillMenu(Menu);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in TRecentFiles.MenuClick");
  }
}
