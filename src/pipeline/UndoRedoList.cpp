#include "pipeline/UndoRedoList.h"

#include <algorithm>

std::string CutUtf8(const std::string& Text, size_t MaxBytes) {
  if (Text.size() <= MaxBytes) return Text;
  size_t end = MaxBytes;
  // Step back over continuation bytes to the lead byte of the character
  // that would be cut, and leave that character out.
  while (end > 0 && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80) --end;
  return Text.substr(0, end);
}

void TUndoRedoList::Delete(int32_t I) {
  FTotalSize -= static_cast<int64_t>(FItems[static_cast<size_t>(I)].Data.size());
  FItems.erase(FItems.begin() + I);
  if (FSavedIndex == I)
    FSavedIndex = -1;
  else if (FSavedIndex > I)
    --FSavedIndex;
}

void TUndoRedoList::MarkSaved(const std::string& State) {
  const bool holds = CurrentIndex >= 0 && CurrentIndex < Count() && Data(CurrentIndex) == State;
  FSavedIndex = holds ? CurrentIndex : -1;
}

void TUndoRedoList::Add(const void* Data, size_t Size, const std::string& Caption) {
  while (CurrentIndex < Count() - 1) Delete(CurrentIndex + 1);

  TSnapshot s;
  if (Size > 0 && Data != nullptr) s.Data.assign(static_cast<const char*>(Data), Size);
  s.Caption = CutUtf8(Caption, kMaxCaption);
  FTotalSize += static_cast<int64_t>(s.Data.size());
  FItems.push_back(std::move(s));

  // A bounded number of passes: one addition never empties the history even
  // when a single snapshot is over the memory limit.
  if (Count() - MinKept >= 0) {
    const int32_t passes = Count() - MinKept + 1;
    for (int32_t pass = 0; pass < passes; ++pass) {
      if (Count() < 2) break;
      if ((MaxItems > 2 && Count() > MaxItems) || TotalSize() > MemoryLimit) Delete(1);
    }
  }
  CurrentIndex = Count() - 1;
}

std::string TUndoRedoList::UndoCaption() const {
  if (!FItems.empty() && CurrentIndex > 0 && CurrentIndex <= Count() - 1) return Caption(CurrentIndex);
  return {};
}

std::string TUndoRedoList::RedoCaption() const {
  if (CurrentIndex >= 0 && CurrentIndex < Count() - 1) return Caption(CurrentIndex + 1);
  return {};
}

void TUndoRedoList::ToStream(int32_t I, std::stringstream& Stream) const {
  Stream.clear();
  const std::streamoff get = std::max<std::streamoff>(0, Stream.tellg());
  Stream.clear();
  const std::streamoff put = std::max<std::streamoff>(0, Stream.tellp());
  const std::string& data = Data(I);
  Stream.clear();
  Stream.str(data);
  const std::streamoff size = static_cast<std::streamoff>(data.size());
  Stream.seekg(std::min(get, size));
  Stream.seekp(std::min(put, size));
}

bool TUndoRedoList::Undo(std::stringstream& Stream, std::string& ACaption) {
  if (CurrentIndex <= 0 || FItems.empty()) return false;
  ACaption = Caption(std::min(CurrentIndex, Count() - 1));
  CurrentIndex = std::min(CurrentIndex, Count() - 1) - 1;
  ToStream(CurrentIndex, Stream);
  return true;
}

bool TUndoRedoList::Redo(std::stringstream& Stream, std::string& ACaption) {
  if (CurrentIndex >= Count() - 1) return false;
  ++CurrentIndex;
  ToStream(CurrentIndex, Stream);
  ACaption = Caption(CurrentIndex);
  return true;
}

bool TUndoRedoList::GoTo(int32_t Index, std::stringstream& Stream) {
  if (FItems.empty()) return false;
  Index = std::clamp(Index, 0, Count() - 1);
  ToStream(Index, Stream);
  CurrentIndex = Index;
  return true;
}

void TUndoRedoList::FillListBox(TListLinesView& ListBox) const {
  while (ListBox.LineCount() > Count()) ListBox.DeleteLine(ListBox.LineCount() - 1);
  for (int32_t i = 0; i < Count(); ++i) {
    if (i < ListBox.LineCount()) {
      if (ListBox.Line(i) != Caption(i)) ListBox.SetLine(i, Caption(i));
    } else {
      ListBox.AppendLine(Caption(i));
    }
  }
  if (ListBox.LineCount() > 0 && ListBox.SelectedIndex() != CurrentIndex) ListBox.SetSelectedIndex(CurrentIndex);
}

void TVantorelDistributionCalculator::InvalidateAll() {
  for (auto& f : NeedsRedraw) f.store(true);
}
