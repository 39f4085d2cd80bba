#include "pipeline/RecentFiles.h"

#include <exception>
#include <string>
#include <vector>

#include "base/MiscPortableFiles.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformRegistry.h"

namespace {

std::string KeyOf(const std::string& Path) { return "Software\\" + Path + "\\"; }

// Where earlier releases wrote the lists: their caller passed the whole key
// and "Software\" was put in front of it once more.
std::string MisplacedKeyOf(const std::string& Path) { return "Software\\" + KeyOf(Path); }

// The entries of ListName under Key, in their order; empty when the key or
// the values are missing.
std::vector<std::string> ReadEntries(const std::string& Key, const std::string& ListName) {
  std::vector<std::string> entries;
  TRegistry reg;
  if (!reg.OpenKey(Key, false)) return entries;
  for (int32_t n = 1; n <= TRecentFiles::kMaxEntries; ++n) {
    const std::string name = TRecentFiles::ValueName(ListName, n);
    if (reg.ValueExists(name)) entries.push_back(reg.ReadString(name));
  }
  return entries;
}

// Stores the entries under Key and removes the values of positions beyond
// them, so that a removed entry does not come back at the next start. False
// when the settings could not be written.
bool WriteEntries(const std::string& Key, const std::string& ListName, const std::vector<std::string>& entries) {
  TRegistry reg;
  if (!reg.OpenKey(Key, true)) return false;
  const int32_t count = static_cast<int32_t>(entries.size());
  for (int32_t i = 0; i < count; ++i) reg.WriteString(TRecentFiles::ValueName(ListName, i + 1), entries[size_t(i)]);
  for (int32_t n = count + 1; n <= TRecentFiles::kMaxEntries; ++n) {
    const std::string name = TRecentFiles::ValueName(ListName, n);
    if (reg.ValueExists(name)) reg.DeleteValue(name);
  }
  return reg.CloseKey();
}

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
    std::vector<std::string> entries = ReadEntries(KeyOf(Path), ListName);
    // A list that only the misplaced key holds moves to the right key once,
    // so that nobody's recent files are lost; afterwards it is read from
    // there alone.
    if (entries.empty()) {
      entries = ReadEntries(MisplacedKeyOf(Path), ListName);
      // The old values go only once the new ones are stored.
      if (!entries.empty() && WriteEntries(KeyOf(Path), ListName, entries))
        WriteEntries(MisplacedKeyOf(Path), ListName, {});
    }
    for (const std::string& entry : entries) Files.Add(entry);
  } catch (const std::exception&) {
    PlainMessageBox("Exception in TRecentFiles.LoadFromRegistry");
  }
}

void TRecentFiles::SaveToRegistry(const std::string& Path, const std::string& ListName) const {
  try {
    std::vector<std::string> entries;
    for (int32_t i = 0; i < Count(); ++i) entries.push_back(Files.Get(i));
    WriteEntries(KeyOf(Path), ListName, entries);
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
