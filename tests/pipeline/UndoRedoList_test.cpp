#include "pipeline/UndoRedoList.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Bytes(int32_t I, size_t Size = 8) { return std::string(Size, static_cast<char>('a' + I % 26)); }

TUndoRedoList ListOf(int32_t N) {
  TUndoRedoList l;
  for (int32_t i = 0; i < N; ++i) l.Add(Bytes(i), "step " + std::to_string(i));
  return l;
}

class FakeListBox : public TListLinesView {
public:
  std::vector<std::string> Lines;
  int32_t Selected = -1;
  int32_t Writes = 0;
  int32_t LineCount() const override { return static_cast<int32_t>(Lines.size()); }
  std::string Line(int32_t I) const override { return Lines.at(static_cast<size_t>(I)); }
  void SetLine(int32_t I, const std::string& Text) override {
    Lines.at(static_cast<size_t>(I)) = Text;
    ++Writes;
  }
  void AppendLine(const std::string& Text) override {
    Lines.push_back(Text);
    ++Writes;
  }
  void DeleteLine(int32_t I) override {
    Lines.erase(Lines.begin() + I);
    if (Selected >= LineCount()) Selected = -1;
  }
  int32_t SelectedIndex() const override { return Selected; }
  void SetSelectedIndex(int32_t I) override { Selected = I; }
};

}  // namespace

TEST(UndoRedoList, UndoRedoWalkTheSnapshotsAndKeepTheStreamPosition) {
  TUndoRedoList l;
  std::stringstream s;
  std::string caption = "untouched";
  l.Add(Bytes(0), "Default preset");
  EXPECT_FALSE(l.Undo(s, caption));
  EXPECT_EQ(l.CurrentIndex, 0);
  EXPECT_EQ(caption, "untouched");
  EXPECT_FALSE(l.CanUndo());
  EXPECT_EQ(l.UndoCaption(), "");

  l.Add(Bytes(1, 20), "Curve");
  l.Add(Bytes(2, 30), "Grid");
  EXPECT_EQ(l.UndoCaption(), "Grid");
  EXPECT_EQ(l.RedoCaption(), "");
  s.str(std::string(50, 'x'));
  s.seekg(5);
  ASSERT_TRUE(l.Undo(s, caption));
  EXPECT_EQ(caption, "Grid");
  EXPECT_EQ(l.CurrentIndex, 1);
  EXPECT_EQ(s.str(), Bytes(1, 20));
  EXPECT_EQ(s.tellg(), 5);
  EXPECT_EQ(l.UndoCaption(), "Curve");
  EXPECT_EQ(l.RedoCaption(), "Grid");
  ASSERT_TRUE(l.Redo(s, caption));
  EXPECT_EQ(caption, "Grid");
  EXPECT_EQ(s.str(), Bytes(2, 30));
  EXPECT_FALSE(l.Redo(s, caption));
  EXPECT_EQ(l.TotalSize(), 8 + 20 + 30);
}

TEST(UndoRedoList, AddAfterUndoDropsTheRedoTail) {
  TUndoRedoList l = ListOf(5);
  std::stringstream s;
  std::string caption;
  ASSERT_TRUE(l.Undo(s, caption));
  ASSERT_TRUE(l.Undo(s, caption));
  EXPECT_TRUE(l.CanRedo());
  l.Add(Bytes(9), "new branch");
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.CurrentIndex, 3);
  EXPECT_FALSE(l.CanRedo());
  EXPECT_EQ(l.Caption(2), "step 2");
  EXPECT_EQ(l.Caption(3), "new branch");
  EXPECT_EQ(l.TotalSize(), 4 * 8);
}

TEST(UndoRedoList, TheHundredAndFirstSnapshotDropsSnapshotOne) {
  TUndoRedoList l = ListOf(100);
  EXPECT_EQ(l.Count(), 100);
  l.Add(Bytes(100), "step 100");
  EXPECT_EQ(l.Count(), 100);
  EXPECT_EQ(l.Caption(0), "step 0");
  EXPECT_EQ(l.Caption(1), "step 2");
  EXPECT_EQ(l.Caption(99), "step 100");
  EXPECT_EQ(l.CurrentIndex, 99);
}

TEST(UndoRedoList, OverTheMemoryLimitSnapshotsGoFromIndexOneAtMostCountMinusNinePerAddition) {
  TUndoRedoList l;
  l.MemoryLimit = 100;
  // Twelve snapshots of 10 bytes: 120 bytes once the twelfth arrives; the
  // passes of that addition (12 - 9 = 3) take the list back to the limit.
  for (int32_t i = 0; i < 12; ++i) l.Add(Bytes(i, 10), "step " + std::to_string(i));
  EXPECT_EQ(l.TotalSize(), 100);
  EXPECT_EQ(l.Caption(0), "step 0");
  EXPECT_EQ(l.Caption(1), "step 3");

  // One huge snapshot: the passes of one addition are bounded, so it cannot
  // empty the list however far over the limit it is.
  l.Add(Bytes(50, 1000), "huge");
  EXPECT_EQ(l.Count(), 11 - 2);  // 11 after the append, 11 - 9 = 2 passes
  EXPECT_EQ(l.Caption(0), "step 0");
  EXPECT_EQ(l.Caption(l.Count() - 1), "huge");

  // Below ten snapshots no pass is made at all.
  TUndoRedoList small;
  small.MemoryLimit = 1;
  for (int32_t i = 0; i < 9; ++i) small.Add(Bytes(i, 10), "s");
  EXPECT_EQ(small.Count(), 9);
}

TEST(UndoRedoList, GoToClampsAndCurrentToStreamReadsTheCurrentSnapshot) {
  TUndoRedoList empty;
  std::stringstream s;
  EXPECT_FALSE(empty.GoTo(0, s));
  EXPECT_FALSE(empty.CurrentToStream(s));

  TUndoRedoList l = ListOf(4);
  ASSERT_TRUE(l.GoTo(-5, s));
  EXPECT_EQ(l.CurrentIndex, 0);
  EXPECT_EQ(s.str(), Bytes(0));
  ASSERT_TRUE(l.GoTo(40, s));
  EXPECT_EQ(l.CurrentIndex, 3);
  EXPECT_EQ(s.str(), Bytes(3));
  ASSERT_TRUE(l.GoTo(1, s));
  s.str("");
  ASSERT_TRUE(l.CurrentToStream(s));
  EXPECT_EQ(s.str(), Bytes(1));
  EXPECT_EQ(l.CurrentIndex, 1);
}

TEST(UndoRedoList, LongCaptionsAreCutAt255BytesNeverInsideACharacter) {
  struct TCase {
    std::string Caption;
    size_t Kept;
  };
  const std::string e = "\xC3\xA9";  // é, two bytes
  std::string twoByte;
  for (int i = 0; i < 150; ++i) twoByte += e;  // byte 255 would split the 128th é
  const std::vector<TCase> cases = {
      {std::string(300, 'x'), 255},
      {std::string(255, 'x'), 255},
      {twoByte, 254},
      {std::string(253, 'x') + "\xE2\x82\xAC", 253},  // € would end at byte 256
  };
  for (const TCase& c : cases) {
    TUndoRedoList l;
    l.Add("d", c.Caption);
    EXPECT_EQ(l.Caption(0).size(), c.Kept);
    EXPECT_EQ(l.Caption(0), c.Caption.substr(0, c.Kept));
  }
}

TEST(UndoRedoList, FillListBoxMirrorsCaptionsAndSelection) {
  FakeListBox box;
  box.Lines = {"old 0", "old 1", "old 2", "old 3", "old 4", "old 5"};
  box.Selected = 5;
  TUndoRedoList l = ListOf(3);
  std::stringstream s;
  l.GoTo(1, s);
  l.FillListBox(box);
  EXPECT_EQ(box.Lines, (std::vector<std::string>{"step 0", "step 1", "step 2"}));
  EXPECT_EQ(box.Selected, 1);

  l.Add(Bytes(7), "step 7");
  box.Writes = 0;
  l.FillListBox(box);
  EXPECT_EQ(box.Lines, (std::vector<std::string>{"step 0", "step 1", "step 7"}));
  EXPECT_EQ(box.Writes, 1);  // only the line that changed
  EXPECT_EQ(box.Selected, 2);

  FakeListBox none;
  TUndoRedoList().FillListBox(none);
  EXPECT_EQ(none.Selected, -1);
}

// The list keeps which snapshot is the state last opened or saved through
// every way it changes: moving over it, adding after it, dropping a redo
// tail that holds it, trimming older snapshots before it and trimming it.
TEST(UndoRedoList, TheSavedSnapshotFollowsItsBytesUntilItGoes) {
  using TWalk = std::function<void(TUndoRedoList&)>;
  struct TCase {
    const char* Name;
    TWalk Walk;      // from ListOf(4), snapshot 3 current
    int32_t Saved;   // the saved index afterwards; -1 none
    bool AtSaved;
    int32_t Marked;  // the snapshot the saved index names, as ListOf made it
  };
  std::stringstream s;
  std::string caption;
  // Each walk is a sequence of these.
  const auto mark = [](int32_t i) -> TWalk { return [i](TUndoRedoList& l) { l.MarkSaved(Bytes(i)); }; };
  const TWalk undo = [&](TUndoRedoList& l) { ASSERT_TRUE(l.Undo(s, caption)); };
  const TWalk redo = [&](TUndoRedoList& l) { ASSERT_TRUE(l.Redo(s, caption)); };
  const TWalk add = [](TUndoRedoList& l) { l.Add(std::string(8, '#'), "edit"); };
  const auto go = [&](int32_t i) -> TWalk { return [&s, i](TUndoRedoList& l) { ASSERT_TRUE(l.GoTo(i, s)); }; };
  // Past twelve snapshots each addition trims snapshot 1.
  const auto fillTo = [](int32_t n) -> TWalk {
    return [n](TUndoRedoList& l) {
      l.MaxItems = 12;
      for (int32_t i = l.Count(); i < n; ++i) l.Add(Bytes(i), "step " + std::to_string(i));
    };
  };
  const auto walk = [](std::vector<TWalk> steps) -> TWalk {
    return [steps](TUndoRedoList& l) {
      for (const TWalk& step : steps) step(l);
    };
  };
  const std::vector<TCase> cases = {
      {"nothing marked", walk({}), -1, false, -1},
      {"marked where it stands", mark(3), 3, true, 3},
      {"bytes the current step does not hold", mark(2), -1, false, -1},
      {"undone away from it", walk({mark(3), undo}), 3, false, 3},
      {"undone away and redone back", walk({mark(3), undo, undo, redo, redo}), 3, true, 3},
      {"a step added after it", walk({mark(3), add}), 3, false, 3},
      {"a step added after it, undone", walk({mark(3), add, undo}), 3, true, 3},
      {"a history step onto it", walk({go(1), mark(1), go(3), go(1)}), 1, true, 1},
      {"a redo tail dropped after it", walk({go(1), mark(1), add, undo}), 1, true, 1},
      {"the redo tail that held it dropped", walk({mark(3), undo, add, undo}), -1, false, -1},
      {"marked again, the earlier mark forgotten", walk({mark(3), undo, mark(2), redo}), 2, false, 2},
      {"marked again with other bytes", walk({mark(3), mark(0)}), -1, false, -1},
      {"two older snapshots trimmed before it", walk({mark(3), fillTo(14), go(1)}), 1, true, 3},
      {"the first snapshot is never trimmed", walk({go(0), mark(0), fillTo(25), go(0)}), 0, true, 0},
      {"it trimmed itself", walk({mark(3), fillTo(15), go(1), go(0)}), -1, false, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TUndoRedoList l = ListOf(4);
    c.Walk(l);
    EXPECT_EQ(l.SavedIndex(), c.Saved);
    EXPECT_EQ(l.AtSaved(), c.AtSaved);
    if (c.Saved >= 0 && l.SavedIndex() == c.Saved) {
      EXPECT_EQ(l.Data(c.Saved), Bytes(c.Marked));
      EXPECT_EQ(l.Caption(c.Saved), "step " + std::to_string(c.Marked));
    }
  }
  TUndoRedoList empty;
  empty.MarkSaved("");
  EXPECT_EQ(empty.SavedIndex(), -1);
  EXPECT_FALSE(empty.AtSaved());
}

TEST(VantorelDistributionCalculator, InvalidateAllRaisesTheSevenFlagsWhileReadersClearThem) {
  TVantorelDistributionCalculator d;
  for (int32_t f = 0; f < TVantorelDistributionCalculator::dfCount; ++f)
    EXPECT_FALSE(d.Get(static_cast<TVantorelDistributionCalculator::TFlag>(f)));
  d.InvalidateAll();
  for (int32_t f = 0; f < TVantorelDistributionCalculator::dfCount; ++f)
    EXPECT_TRUE(d.Get(static_cast<TVantorelDistributionCalculator::TFlag>(f)));
  EXPECT_TRUE(d.TakeFlag(TVantorelDistributionCalculator::dfCurves2D));
  EXPECT_FALSE(d.TakeFlag(TVantorelDistributionCalculator::dfCurves2D));
  EXPECT_TRUE(d.Get(TVantorelDistributionCalculator::dfToolsPageMaskCurves));

  // A page thread clearing its flag while the GUI raises all of them.
  std::thread pages([&] {
    for (int i = 0; i < 10000; ++i) d.TakeFlag(TVantorelDistributionCalculator::dfABPage);
  });
  for (int i = 0; i < 10000; ++i) d.InvalidateAll();
  pages.join();
  d.InvalidateAll();
  EXPECT_TRUE(d.Get(TVantorelDistributionCalculator::dfABPage));
}
