/*
 * Keeps an ordered list of UTF-8 texts, each paired with an untyped pointer, and converts it to
 * and from line text, a UTF-16LE file and UTF-7 property values. Single edits check the index,
 * alter the item vector and then report the change. Bulk loads reuse the same adding path but
 * silence it first, by an update bracket or by setting the flag directly, so that one report
 * follows at the end. BeginUpdate and EndUpdate must be paired, because the flag stays set until
 * the counter is back at zero. The pointers are only stored and handed back; the list does not
 * free them.
 */
#include "base/WideStringList.h"

#include <cstring>

#include "platform/AtomicFileWrite.h"
#include "base/FileStreamUTF8.h"
#include "base/MiscPortable.h"
#include "base/StreamBytes.h"
#include "base/WideStringUTF7.h"
#include "platform/PlatformMessages.h"
#include "platform/PlatformPaths.h"

using vantorel::detail::GetUInt16LE;
using vantorel::detail::PutUInt16LE;

EStringListError::EStringListError(int64_t index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}

TWideStringList::TWideStringList() = default;

TWideStringList::~TWideStringList() = default;

// Last is inclusive. Readers pass Count - 1, which is -1 for an empty list, so every index throws
// there; InsertObject passes Count, which lets an insertion append.
void TWideStringList::CheckIndex(int64_t index, int64_t last) const {
  if (index < 0 || index > last) throw EStringListError(index);
}

// Callers change the items first, so a handler that reads the list sees the new state.
void TWideStringList::Changed() {
  if (OnChange && !FUpdating) OnChange(this);
}

// The steps widen with the size: from 0 the capacity goes 4, 8, 12, 28, 44, 60, 76, then by a
// quarter, so 76 becomes 95. FCapacity is the list's own figure; the vector may reserve more.
void TWideStringList::Grow() {
  int64_t delta;
  if (FCapacity > 64)
    delta = FCapacity / 4;
  else if (FCapacity > 8)
    delta = 16;
  else
    delta = 4;
  FCapacity += delta;
  FItems.reserve(static_cast<size_t>(FCapacity));
}

std::string TWideStringList::Get(int64_t index) const {
  CheckIndex(index, GetCount() - 1);
  return FItems[static_cast<size_t>(index)].Text;
}

void* TWideStringList::GetObject(int64_t index) const {
  CheckIndex(index, GetCount() - 1);
  return FItems[static_cast<size_t>(index)].Object;
}

void TWideStringList::Put(int64_t index, const std::string& text) {
  CheckIndex(index, GetCount() - 1);
  auto& item = FItems[static_cast<size_t>(index)];
  // An equal text returns early, so storing the same value again raises no notification.
  if (item.Text == text) return;
  item.Text = text;
  Changed();
}

int64_t TWideStringList::Add(const std::string& text) { return AddObject(text, nullptr); }

int64_t TWideStringList::AddObject(const std::string& text, void* object) {
  const int64_t index = GetCount();
  InsertObject(index, text, object);
  return index;
}

void TWideStringList::Insert(int64_t index, const std::string& text) { InsertObject(index, text, nullptr); }

// All single additions end here, so the index check, the growth and the notification live in one
// place.
void TWideStringList::InsertObject(int64_t index, const std::string& text, void* object) {
  CheckIndex(index, GetCount());
  // Count never exceeds FCapacity, so equality is enough to detect a full list.
  if (GetCount() == FCapacity) Grow();
  FItems.insert(FItems.begin() + index, TItem{text, object});
  Changed();
}

void TWideStringList::Delete(int64_t index) {
  CheckIndex(index, GetCount() - 1);
  // Only the slot goes; FCapacity stays, and later additions use the room again.
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TWideStringList::ClearSilently() {
  // Swapping with an empty temporary releases the storage, which clear() alone need not do.
  // FCapacity has to drop to 0 with it, or the next insertion would skip Grow.
  std::vector<TItem>().swap(FItems);
  FCapacity = 0;
}

void TWideStringList::Clear() {
  // Noted before the items go, since afterwards an already empty list could not be told from one
  // just emptied.
  const bool had = !FItems.empty();
  ClearSilently();
  if (had) Changed();
}

int64_t TWideStringList::IndexOf(const std::string& text) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Text == text) return static_cast<int64_t>(i);
  return -1;
}

// Compares texts and their order only; the object pointers play no part.
bool TWideStringList::Equals(const TWideStringList& other) const {
  if (other.FItems.size() != FItems.size()) return false;
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Text != other.FItems[i].Text) return false;
  return true;
}

void TWideStringList::BeginUpdate() {
  if (++FUpdateCount == 1) FUpdating = true;
}

void TWideStringList::EndUpdate() {
  if (FUpdateCount == 0) return;  // an unbalanced call must not underflow
  if (--FUpdateCount == 0) {
    // The flag must fall before Changed is called, or this closing notification would be
    // suppressed too. It is sent even when nothing was altered in between.
    FUpdating = false;
    Changed();
  }
}

void TWideStringList::Assign(const TWideStringList& source) {
  // Without this test, assigning a list to itself would clear the source before it was copied.
  if (&source == this) return;
  BeginUpdate();
  Clear();
  AddStrings(source);
  EndUpdate();
}

void TWideStringList::Assign(const std::vector<std::string>& source) {
  BeginUpdate();
  Clear();
  AddAnsiStrings(source);
  EndUpdate();
}

void TWideStringList::AddStrings(const TWideStringList& other) {
  BeginUpdate();
  const int64_t n = other.GetCount();  // fixed first: other may be this list
  for (int64_t i = 0; i < n; ++i) {
    // A copy, not a reference: when other is this list, AddObject may reallocate the vector and
    // leave a reference dangling.
    const TItem item = other.FItems[static_cast<size_t>(i)];
    AddObject(item.Text, item.Object);
  }
  EndUpdate();
}

void TWideStringList::AddAnsiStrings(const std::vector<std::string>& lines) {
  BeginUpdate();
  for (const auto& line : lines) Add(line);
  EndUpdate();
}

void TWideStringList::AssignFromStringList(const std::vector<std::string>& lines) {
  // Silent because the update bracket in AddAnsiStrings already notifies once, even for empty
  // input.
  ClearSilently();
  AddAnsiStrings(lines);
}

void TWideStringList::CopyToStrings(std::vector<std::string>& dest) const {
  // Surplus lines are cut first; after that each index either has a line to compare or is
  // appended.
  if (dest.size() > FItems.size()) dest.resize(FItems.size());
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (i < dest.size()) {
      if (dest[i] != FItems[i].Text) dest[i] = FItems[i].Text;
    } else {
      dest.push_back(FItems[i].Text);
    }
  }
}

std::vector<std::string> TWideStringList::ToStringList() const {
  std::vector<std::string> lines;
  lines.reserve(FItems.size());
  for (const auto& item : FItems) lines.push_back(item.Text);
  return lines;
}

// An empty list gives an empty text, while one empty item gives a single line feed, so the two
// stay distinct.
std::string TWideStringList::GetText() const {
  std::string text;
  for (const auto& item : FItems) {
    text += item.Text;
    text += '\n';
  }
  return text;
}

namespace {

constexpr char kLineSeparator[] = "\xE2\x80\xA8";  // U+2028 in UTF-8

// The length test comes first so that the comparison cannot read past the end.
bool AtLineSeparator(const char* p, const char* end) { return end - p >= 3 && std::memcmp(p, kLineSeparator, 3) == 0; }

// The line rules of SetTextBuf and SetTextStr on [p, end).
std::vector<std::string> SplitTextLines(const char* p, const char* end) {
  std::vector<std::string> lines;
  while (p < end) {
    const char* start = p;
    while (p < end && *p != '\n' && *p != '\r' && !AtLineSeparator(p, end)) ++p;
    lines.emplace_back(start, p);
    // These three steps consume one line end, so "a", CR, LF, LF, "b" gives "a", "" and "b": the
    // second LF is met by the next pass as an empty line.
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
    if (AtLineSeparator(p, end)) p += 3;
  }
  return lines;
}

bool IsFileLineEnd(char16_t u) {
  return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x2028 || u == 0x2029;
}

}  // namespace

void TWideStringList::SetTextBuf(const char* text) {
  const bool wasUpdating = FUpdating;
  // Sets the flag without touching the update counter, so each Add stays quiet. A null text still
  // empties the list and notifies.
  FUpdating = true;
  ClearSilently();
  if (text != nullptr) {
    for (auto& line : SplitTextLines(text, text + std::strlen(text))) Add(line);
  }
  // Restore rather than clear: inside an outer BeginUpdate this must stay quiet.
  FUpdating = wasUpdating;
  Changed();
}

void TWideStringList::SetTextStr(const std::string& text) {
  BeginUpdate();
  ClearSilently();
  const size_t zero = text.find('\0');
  const size_t length = zero == std::string::npos ? text.size() : zero;
  for (auto& line : SplitTextLines(text.data(), text.data() + length)) Add(line);
  EndUpdate();
}

void TWideStringList::SetText(const std::u16string& units) {
  BeginUpdate();
  ClearSilently();
  size_t p = 0;
  const size_t n = units.size();
  while (p < n && units[p] != 0) {
    const size_t start = p;
    while (p < n && units[p] != 0 && !IsFileLineEnd(units[p])) ++p;
    Add(UTF16ToUTF8(units.substr(start, p - start)));
    // Stops at the end or at a zero unit; stepping on would skip the zero and read what follows it
    // as further lines.
    if (p >= n || units[p] == 0) break;
    p += (units[p] == 0x0D && p + 1 < n && units[p + 1] == 0x0A) ? 2 : 1;
  }
  EndUpdate();
}

void TWideStringList::LoadFromFile(const std::string& fileName) {
  std::string bytes;
  {
    TFileStreamUTF8 stream(fileName, fmOpenRead);
    const int64_t size = stream.Size();
    bytes.resize(static_cast<size_t>(size));
    stream.read(bytes.data(), static_cast<std::streamsize>(size));
    // Cut to the bytes really read, so a short read does not add zero bytes as text.
    bytes.resize(static_cast<size_t>(stream.gcount()));
  }
  // The integer division drops an odd last byte.
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(GetUInt16LE(&bytes[2 * i]));
  SetText(units);
}

bool TWideStringList::SaveToFile(const std::string& fileName) const {
  const std::u16string units = UTF8ToUTF16(GetText());
  std::string bytes(units.size() * 2, '\0');
  // Each unit takes two bytes, low byte first, whatever the byte order of the machine.
  for (size_t i = 0; i < units.size(); ++i) PutUInt16LE(&bytes[2 * i], units[i]);
  return WriteFileAtomically(ToNativePath(fileName), bytes, [&](const TFileWriteFailure& failure) {
    PlainMessageBox((failure.Created ? "Failed to write file " : "Failed to open file ") + fileName +
                    " Error: " + std::to_string(failure.Error));
  });
}

bool TWideStringList::ShouldWriteStrings(const TWideStringList* ancestor) const {
  // An emptied list still differs from an ancestor with items, so the emptiness is written as
  // well.
  if (ancestor != nullptr) return !Equals(*ancestor);
  return GetCount() > 0;
}

std::vector<std::string> TWideStringList::WriteStringsProperty() const {
  std::vector<std::string> values;
  values.reserve(FItems.size());
  for (const auto& item : FItems) values.push_back(WideStringToUTF7(item.Text));
  return values;
}

void TWideStringList::ReadStringsProperty(const std::vector<std::string>& values) {
  // Decode everything first so that a malformed value leaves the list as it was.
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (const auto& v : values) texts.push_back(UTF7ToWideString(v));
  BeginUpdate();
  Clear();
  for (const auto& t : texts) Add(t);
  EndUpdate();
}

std::unique_ptr<TWideStringList> SplitBarToWideStringList(const std::string& text) {
  auto list = std::make_unique<TWideStringList>();
  // One pass gives the same fields as CountFieldsBar / ExtractFieldBar.
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    const size_t end = bar == std::string::npos ? text.size() : bar;
    // Empty fields are passed over: "a||b|" gives "a" and "b". After the last bar start equals the
    // text's length, where find simply reports no match.
    if (end > start) list->Add(text.substr(start, end - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return list;
}
