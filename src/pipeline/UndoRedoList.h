#pragma once
// TUndoRedoList: the undo history of a document, a list of snapshots (the
// bytes of the whole preset written to a stream, with the caption of the
// action that produced them) and the index of the one the document shows.
// Adding after an undo drops the redo tail; when the list grows beyond its
// count or memory limit, old snapshots go from index 1 on, so snapshot 0,
// the state the document started from, always stays. The list remembers
// which snapshot holds the state last opened or saved, so that moving back
// to it can tell the document it is unchanged again.
//
// TVantorelDistributionCalculator: the seven needs-redrawing flags of the
// editor pages' colour-distribution backgrounds. It starts no thread.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/PlatformListViews.h"

class TUndoRedoList {
public:
  // Longest caption kept, in bytes; a longer one is cut at a character boundary.
  static constexpr size_t kMaxCaption = 255;

  int32_t CurrentIndex = 0;         // the snapshot the document shows
  int32_t MaxItems = 100;           // most snapshots kept (enforced only above 2)
  int32_t MinKept = 10;             // an addition makes Count - MinKept + 1 trimming passes
  int64_t MemoryLimit = 0x20000000;  // most bytes of snapshot data kept

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Stores a copy of Size bytes under Caption and makes it current.
  void Add(const void* Data, size_t Size, const std::string& Caption);
  void Add(const std::string& Data, const std::string& Caption) { Add(Data.data(), Data.size(), Caption); }

  bool CanUndo() const { return CurrentIndex > 0; }
  bool CanRedo() const { return CurrentIndex < Count() - 1; }
  // The action an undo reverts, and the one a redo repeats; empty when none.
  std::string UndoCaption() const;
  std::string RedoCaption() const;

  // Each of these puts a snapshot's bytes into Stream, replacing what it
  // held; its read and write positions stay where they were (within the new
  // size), so the caller rewinds before it reads.
  bool Undo(std::stringstream& Stream, std::string& Caption);
  bool Redo(std::stringstream& Stream, std::string& Caption);
  // Index is clamped into the list. False only on an empty list.
  bool GoTo(int32_t Index, std::stringstream& Stream);
  bool CurrentToStream(std::stringstream& Stream) { return GoTo(CurrentIndex, Stream); }

  // The state last opened or saved is State: the current snapshot when it
  // holds exactly those bytes, else none of this list (an edit that
  // recorded no step is in no snapshot).
  void MarkSaved(const std::string& State);
  // The snapshot that holds the state last opened or saved, -1 when none
  // does: it follows its snapshot as older ones are trimmed, and is
  // forgotten when that snapshot goes (trimmed, or in a dropped redo tail).
  int32_t SavedIndex() const { return FSavedIndex; }
  bool AtSaved() const { return FSavedIndex >= 0 && FSavedIndex == CurrentIndex; }

  int64_t TotalSize() const { return FTotalSize; }
  const std::string& Caption(int32_t I) const { return FItems.at(static_cast<size_t>(I)).Caption; }
  const std::string& Data(int32_t I) const { return FItems.at(static_cast<size_t>(I)).Data; }

  // Makes the list box show the captions in order and select CurrentIndex.
  void FillListBox(TListLinesView& ListBox) const;

private:
  struct TSnapshot {
    std::string Data;
    std::string Caption;
  };
  void Delete(int32_t I);
  void ToStream(int32_t I, std::stringstream& Stream) const;

  std::vector<TSnapshot> FItems;
  int64_t FTotalSize = 0;
  int32_t FSavedIndex = -1;
};

// Text cut to at most MaxBytes bytes without splitting a UTF-8 sequence.
std::string CutUtf8(const std::string& Text, size_t MaxBytes);

class TVantorelDistributionCalculator {
public:
  enum TFlag : int32_t {
    dfABPage = 0,
    dfCLPage,
    dfModelCurves,
    dfRGBCurves,
    dfCurves2D,
    dfToolsPage,
    dfToolsPageMaskCurves,
    dfCount
  };

  // Any thread may test or clear a flag while another raises them all.
  std::array<std::atomic<bool>, dfCount> NeedsRedraw{};

  void InvalidateAll();
  bool Get(TFlag F) const { return NeedsRedraw[static_cast<size_t>(F)].load(); }
  void Set(TFlag F, bool Value) { NeedsRedraw[static_cast<size_t>(F)].store(Value); }
  // Clears the flag and says whether it was raised.
  bool TakeFlag(TFlag F) { return NeedsRedraw[static_cast<size_t>(F)].exchange(false); }
};
