#pragma once
// A list of texts with an untyped object reference each, change notification,
// and two stored forms: the file form (UTF-16LE code units, no byte-order
// mark, every item followed by a line feed) and the form-stream form (the
// property "Strings": one UTF-7 string per item).

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// "List index out of bounds (%d)".
class EStringListError : public std::out_of_range {
public:
  explicit EStringListError(int64_t index);
};

class TWideStringList {
public:
  using TNotifyEvent = std::function<void(TWideStringList* sender)>;

  TWideStringList();
  virtual ~TWideStringList();
  TWideStringList(const TWideStringList&) = delete;
  TWideStringList& operator=(const TWideStringList&) = delete;

  int64_t GetCount() const { return static_cast<int64_t>(FItems.size()); }
  int64_t Capacity() const { return FCapacity; }
  bool Updating() const { return FUpdating; }
  int64_t UpdateCount() const { return FUpdateCount; }

  // Index is 0-based; out of range throws EStringListError.
  std::string Get(int64_t index) const;
  void* GetObject(int64_t index) const;
  // Notifies only when the text differs.
  void Put(int64_t index, const std::string& text);
  int64_t Add(const std::string& text);
  int64_t AddObject(const std::string& text, void* object);
  // Before Index; Index = Count appends.
  void Insert(int64_t index, const std::string& text);
  void InsertObject(int64_t index, const std::string& text, void* object);
  void Delete(int64_t index);
  // Frees every slot; notifies only when there were items.
  void Clear();
  // Exact, case-sensitive; -1 when none.
  int64_t IndexOf(const std::string& text) const;
  bool Equals(const TWideStringList& other) const;

  // Nest; the outermost pair suppresses notifications and notifies once at the end.
  void BeginUpdate();
  void EndUpdate();

  void Assign(const TWideStringList& source);
  void Assign(const std::vector<std::string>& source);
  void AddStrings(const TWideStringList& other);
  void AddAnsiStrings(const std::vector<std::string>& lines);
  // Clears without notifying, then AddAnsiStrings.
  void AssignFromStringList(const std::vector<std::string>& lines);
  // Makes Dest equal to this list, touching only the lines that differ.
  void CopyToStrings(std::vector<std::string>& dest) const;
  std::vector<std::string> ToStringList() const;

  // Every item followed by a line feed.
  std::string GetText() const;
  // Replaces the items by the lines of a zero-terminated text: a line ends at
  // LF, CR or U+2028; CR, LF and U+2028 directly after a line end are each
  // skipped once; empty lines between separators stay, a separator at the very
  // end adds none. Notifies once at the end.
  void SetTextBuf(const char* text);
  // The same inside BeginUpdate / EndUpdate (an embedded zero ends the text).
  void SetTextStr(const std::string& text);
  // The splitter of the file form, on UTF-16 code units: lines end at LF, VT,
  // FF, CR, U+2028 or U+2029 (CR LF counts as one), the first zero unit ends
  // the text, a separator at the very end adds no empty line. Empty lines are
  // kept, so a saved list with empty items reads back whole.
  void SetText(const std::u16string& units);

  // Reads the file form (an odd last byte is dropped; a byte-order mark stays
  // in the first item). Failure to open throws EFOpenError.
  void LoadFromFile(const std::string& fileName);
  // Writes the file form atomically, replacing any earlier content; false on
  // failure, after the message box "Failed to open file <name> Error: <errno>"
  // (or "Failed to write file ..." once writing began), the earlier file kept.
  bool SaveToFile(const std::string& fileName) const;

  // Form streaming: whether the property "Strings" is written (against an
  // ancestor list, or without one when the list has items), its values, and
  // reading them back (inside one update). Reading throws EUTF7Error on
  // malformed values.
  bool ShouldWriteStrings(const TWideStringList* ancestor) const;
  std::vector<std::string> WriteStringsProperty() const;
  void ReadStringsProperty(const std::vector<std::string>& values);

  TNotifyEvent OnChange;

private:
  struct TItem {
    std::string Text;
    void* Object = nullptr;
  };
  void CheckIndex(int64_t index, int64_t last) const;
  void Grow();
  void Changed();
  void ClearSilently();

  bool FUpdating = false;
  int64_t FUpdateCount = 0;
  std::vector<TItem> FItems;
  int64_t FCapacity = 0;
};

// Every non-empty field between vertical bars, in order.
std::unique_ptr<TWideStringList> SplitBarToWideStringList(const std::string& text);
