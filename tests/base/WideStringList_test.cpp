/*
 * Exercises TWideStringList and its helper calls through GoogleTest, with item text given as UTF-8
 * byte strings. Most checks copy the items out through Items and compare the whole vector, so
 * order, count and text are tested together. ChangeCounter hooks OnChange to show how many
 * notifications an operation raises. The file tests build exact UTF-16 byte strings, write or read
 * them in the fixture's folder, and read lists back to prove the round trip. A recording sink,
 * declared before the failing call, collects the messages that the tests on failures compare.
 */
#include "base/WideStringList.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

#include "base/FileStreamUTF8.h"
#include "base/WideStringUTF7.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"
#include "support/WriteFaults.h"

using vantorel::test::ReadFileBytes;
using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

namespace {

std::vector<std::string> Items(const TWideStringList& list) { return list.ToStringList(); }

using Lines = std::vector<std::string>;

// Counts OnChange calls of one list.
struct ChangeCounter {
  // The handler captures this, so the counter must stay at its address, uncopied, while the list
  // is edited. It also replaces a handler that was set before.
  explicit ChangeCounter(TWideStringList& list) {
    list.OnChange = [this](TWideStringList*) { ++Count; };
  }
  int Count = 0;
};

// Insert accepts 0 to Count, one more than Get, Put and Delete, which stop at Count - 1. With four
// items left after the Delete, index 4 is the first bad one for Get, while Insert fails only from
// 5.
TEST(WideStringListTest, EditingAndIndexErrors) {
  TWideStringList list;
  int marker = 0;
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.AddObject("d", &marker), 1);
  list.Insert(0, "a");
  list.Insert(2, "c");
  list.Insert(4, "e");  // Index = Count appends
  EXPECT_EQ(Items(list), (Lines{"a", "b", "c", "d", "e"}));
  // The object travels with its item: "d" was added at index 1, then moved to 3 by the inserts of
  // "a" and "c" before it.
  EXPECT_EQ(list.GetObject(3), &marker);
  EXPECT_EQ(list.GetObject(0), nullptr);
  list.Delete(1);
  EXPECT_EQ(Items(list), (Lines{"a", "c", "d", "e"}));
  EXPECT_EQ(list.IndexOf("d"), 2);
  EXPECT_EQ(list.IndexOf("D"), -1);

  EXPECT_THROW(list.Get(4), EStringListError);
  EXPECT_THROW(list.Put(-1, "x"), EStringListError);
  EXPECT_THROW(list.Delete(4), EStringListError);
  EXPECT_THROW(list.Insert(5, "x"), EStringListError);
  try {
    list.Get(7);
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (7)");
  }
}

TEST(WideStringListTest, CapacityGrowsInSteps) {
  TWideStringList list;
  std::vector<int64_t> capacities;
  for (int i = 0; i < 120; ++i) {
    list.Add("x");
    // Records a capacity only when it changes, so the vector holds the growth steps and not 120
    // values.
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  // +4 while at most 8, +16 while at most 64, then a quarter.
  EXPECT_EQ(capacities, (std::vector<int64_t>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147}));
  list.Clear();
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(WideStringListTest, NotificationRules) {
  TWideStringList list;
  ChangeCounter changes(list);
  list.Clear();  // empty: no notification
  EXPECT_EQ(changes.Count, 0);
  list.Add("a");
  EXPECT_EQ(changes.Count, 1);
  list.Put(0, "a");  // same text
  EXPECT_EQ(changes.Count, 1);
  list.Put(0, "b");
  EXPECT_EQ(changes.Count, 2);

  list.BeginUpdate();
  list.BeginUpdate();
  for (int i = 0; i < 10; ++i) list.Add("x");
  list.EndUpdate();
  // The inner EndUpdate only lowers the nesting level. The outer one brings it to zero and raises
  // a single notification for all ten adds.
  EXPECT_EQ(changes.Count, 2);
  list.EndUpdate();
  EXPECT_EQ(changes.Count, 3);
  list.EndUpdate();  // unbalanced: ignored
  // The level must stop at zero; at -1 the next BeginUpdate would only bring it back to 0 and not
  // open an update.
  EXPECT_EQ(list.UpdateCount(), 0);
  EXPECT_EQ(changes.Count, 3);

  list.SetTextStr("p\nq");
  EXPECT_EQ(changes.Count, 4);
  list.SetTextBuf("r");
  EXPECT_EQ(changes.Count, 5);
  // Inside an outer update SetTextBuf stays quiet.
  list.BeginUpdate();
  list.SetTextBuf("s");
  list.Add("t");
  EXPECT_EQ(changes.Count, 5);
  list.EndUpdate();
  EXPECT_EQ(changes.Count, 6);
}

TEST(WideStringListTest, AssignCopyAndCompare) {
  TWideStringList a, b;
  a.SetTextStr("1\n2\n3");
  ChangeCounter changes(b);
  b.Add("old");
  // Discards the notification raised by adding "old", so the next check counts Assign alone.
  changes.Count = 0;
  b.Assign(a);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_TRUE(b.Equals(a));
  b.Put(1, "x");
  EXPECT_FALSE(b.Equals(a));
  b.Assign(b);  // self-assignment keeps the items
  EXPECT_EQ(b.GetCount(), 3);
  // Adding a list to itself must double it exactly once, from three items to six. A loop that kept
  // re-reading the growing count would never end.
  b.AddStrings(b);
  EXPECT_EQ(Items(b), (Lines{"1", "x", "3", "1", "x", "3"}));

  b.Assign(Lines{"\xC3\xA9t\xC3\xA9", "b"});
  EXPECT_EQ(Items(b), (Lines{"\xC3\xA9t\xC3\xA9", "b"}));
  b.AssignFromStringList(Lines{"only"});
  EXPECT_EQ(Items(b), (Lines{"only"}));

  // The target ends up equal to the list whatever it held: "changed" is overwritten, "4" and "5"
  // are removed, and the shorter target below is extended.
  Lines dest = {"1", "changed", "3", "4", "5"};
  a.CopyToStrings(dest);
  EXPECT_EQ(dest, (Lines{"1", "2", "3"}));
  Lines shorter = {"1"};
  a.CopyToStrings(shorter);
  EXPECT_EQ(shorter, (Lines{"1", "2", "3"}));
}

struct SplitCase {
  const char* Name;
  // A std::string, not a char pointer, so that a case can carry a zero byte in the middle.
  std::string Text;
  Lines Expected;
};

TEST(WideStringListTest, SetTextLineRules) {
  // Literals are split before "B" because B is a hex digit and would otherwise be read as part of
  // the \x escape. In "A\n\rB" the LF ends "A" and the CR then ends an empty line, whereas CR LF
  // counts once.
  const SplitCase cases[] = {
      {"empty line stays", "A\n\nB", {"A", "", "B"}},
      {"CR LF is one end", "A\r\nB", {"A", "B"}},
      {"LF CR leaves an empty line", "A\n\rB", {"A", "", "B"}},
      {"paragraph separator is ordinary",
       "A\xE2\x80\xA9"
       "B",
       {"A\xE2\x80\xA9"
        "B"}},
      {"line separator ends a line",
       "A\xE2\x80\xA8"
       "B",
       {"A", "B"}},
      {"trailing separator adds nothing", "A\n", {"A"}},
      {"lone CR", "A\rB", {"A", "B"}},
      {"empty text", "", {}},
      {"zero ends the text", std::string("A\nB\0C", 5), {"A", "B"}},
  };
  for (const auto& c : cases) {
    TWideStringList list;
    list.SetTextStr(c.Text);
    EXPECT_EQ(Items(list), c.Expected) << c.Name;
    TWideStringList buf;
    // The buffer form has no length, so c_str() ends at the first zero. Both forms must give the
    // same items for each case.
    buf.SetTextBuf(c.Text.c_str());
    EXPECT_EQ(Items(buf), c.Expected) << c.Name << " (buffer)";
  }
  TWideStringList list;
  list.SetTextBuf(nullptr);
  EXPECT_EQ(list.GetCount(), 0);
  list.SetTextStr("a\nb");
  // GetText ends every item with LF, including the last. Since a trailing separator adds no item,
  // setting this text again gives the same two items.
  EXPECT_EQ(list.GetText(), "a\nb\n");
}

class WideStringListFileTest : public ::testing::Test {
protected:
  TempDir FDir;
  std::string Path(const char* name) { return (FDir / name).string(); }
};

TEST_F(WideStringListFileTest, SavesUtf16LittleEndianWithoutBom) {
  TWideStringList list;
  list.Add("A");
  list.Add("B");
  ASSERT_TRUE(list.SaveToFile(Path("ab.txt")));
  // The length 8 is spelled out because a string built from the bare literal would stop at its
  // first zero byte. Each character takes two bytes, low byte first, and the last item gets its LF
  // too.
  EXPECT_EQ(ReadFileBytes(FDir / "ab.txt"), std::string("A\0\n\0B\0\n\0", 8));

  TWideStringList back;
  back.LoadFromFile(Path("ab.txt"));
  EXPECT_EQ(Items(back), (Lines{"A", "B"}));

  // Characters beyond Latin-1 and beyond U+FFFF.
  list.Clear();
  list.Add("\xE2\x82\xAC\xF0\x9F\x98\x80");
  ASSERT_TRUE(list.SaveToFile(Path("wide.txt")));
  // U+20AC is stored as AC 20. U+1F600 needs the surrogate pair D83D DE00, stored as 3D D8 00 DE.
  EXPECT_EQ(ReadFileBytes(FDir / "wide.txt"), std::string("\xAC\x20\x3D\xD8\x00\xDE\n\0", 8));
  back.LoadFromFile(Path("wide.txt"));
  EXPECT_TRUE(back.Equals(list));

  TWideStringList empty;
  ASSERT_TRUE(empty.SaveToFile(Path("empty.txt")));
  EXPECT_EQ(ReadFileBytes(FDir / "empty.txt"), "");
}

TEST_F(WideStringListFileTest, SavingOverLongerFileLeavesOnlyNewText) {
  WriteFileBytes(FDir / "f.txt", std::string(1000, 'z'));
  TWideStringList list;
  list.Add("x");
  ASSERT_TRUE(list.SaveToFile(Path("f.txt")));
  EXPECT_EQ(ReadFileBytes(FDir / "f.txt"), std::string("x\0\n\0", 4));
}

// A reader that stops at the first empty line would lose every item after
// it; a saved list must read back whole.
TEST_F(WideStringListFileTest, EmptyItemsSurviveSaveAndLoad) {
  TWideStringList list;
  // Gives four items: the last LF closes a second empty line and does not start a fifth.
  list.SetTextStr("A\n\nB\n\n");
  list.Add("");
  list.Add("C");
  ASSERT_EQ(list.GetCount(), 6);  // A, "", B, "", "", C
  ASSERT_TRUE(list.SaveToFile(Path("gaps.txt")));
  TWideStringList back;
  back.LoadFromFile(Path("gaps.txt"));
  EXPECT_TRUE(back.Equals(list)) << back.GetText();

  // A list with one empty item must differ on disk from an empty list: it saves a lone LF, while
  // the empty list saves no bytes.
  TWideStringList onlyEmpty;
  onlyEmpty.Add("");
  ASSERT_TRUE(onlyEmpty.SaveToFile(Path("one.txt")));
  back.LoadFromFile(Path("one.txt"));
  EXPECT_EQ(Items(back), (Lines{""}));
}

TEST_F(WideStringListFileTest, LoadRules) {
  struct Case {
    const char* Name;
    std::string Bytes;
    Lines Expected;
  };
  // Loading ends lines at form feed, VT and U+2029, although SetTextStr keeps U+2029 as ordinary
  // text. Five bytes make two whole units, so "C" is dropped. The unit D800 has no partner and
  // becomes U+FFFD, which is EF BF BD in UTF-8.
  const Case cases[] = {
      {"LF", std::string("A\0\n\0\n\0B\0", 8), {"A", "", "B"}},
      {"CR LF", std::string("A\0\r\0\n\0B\0\r\0\n\0", 12), {"A", "B"}},
      {"odd last byte dropped", std::string("A\0B\0C", 5), {"AB"}},
      {"zero unit ends", std::string("A\0\0\0B\0", 6), {"A"}},
      {"BOM stays in first item",
       std::string("\xFF\xFE"
                   "A\0",
                   4),
       {"\xEF\xBB\xBF"
        "A"}},
      {"form feed and VT end lines", std::string("A\0\x0C\0B\0\x0B\0C\0", 10), {"A", "B", "C"}},
      {"paragraph separator ends a line",
       std::string("A\0\x29\x20"
                   "B\0",
                   6),
       {"A", "B"}},
      {"lone surrogate", std::string("\x00\xD8", 2), {"\xEF\xBF\xBD"}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    WriteFileBytes(FDir / "in.txt", c.Bytes);
    TWideStringList list;
    // Each load must replace this item; in the empty file case nothing may remain.
    list.Add("previous");
    list.LoadFromFile(Path("in.txt"));
    EXPECT_EQ(Items(list), c.Expected) << c.Name;
  }
}

TEST_F(WideStringListFileTest, OpenFailuresReportAndThrowOrReturnFalse) {
  ScopedRecordingSink sink;
  TWideStringList list;
  list.Add("keep");
  const std::string missing = Path("missing.txt");
  try {
    list.LoadFromFile(missing);
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + missing + "\"");
  }
  EXPECT_EQ(Items(list), (Lines{"keep"}));
  // ASSERT, because the next check indexes the first message and needs it to exist.
  ASSERT_EQ(sink->Count(), 1u);
  EXPECT_EQ(sink->Texts()[0], "Failed to open file " + missing + " Error: 2");  // ENOENT

  EXPECT_FALSE(list.SaveToFile(Path("no/such/folder/x.txt")));
  EXPECT_EQ(sink->Count(), 2u);
  // A folder is not a readable file.
  EXPECT_THROW(list.LoadFromFile(FDir.Path().string()), EFOpenError);
}

TEST_F(WideStringListFileTest, AFailedSaveKeepsTheEarlierFileAndSaysWhy) {
  ScopedRecordingSink sink;
  const std::string name = Path("list.txt");
  WriteFileBytes(FDir / "list.txt", "earlier");
  TWideStringList list;
  for (int i = 0; i < 4000; ++i) list.Add("a line that makes the file larger than the disk");
  {
    // Each line takes 48 units, or 96 bytes, so 4000 lines need 384000 bytes against a limit of
    // 8192. The limit object goes out of scope at the closing brace.
    vantorel::test::ScopedFileSizeLimit full(8 * 1024);
    EXPECT_FALSE(list.SaveToFile(name));
  }
  EXPECT_EQ(ReadFileBytes(FDir / "list.txt"), "earlier");
  // The folder must hold the old file and nothing else, so a failed save may leave no partial file
  // behind.
  EXPECT_EQ(vantorel::test::FolderEntries(FDir.Path()), std::set<std::string>{"list.txt"});
  const std::string missing = Path("no/such/folder/x.txt");
  EXPECT_FALSE(list.SaveToFile(missing));
  EXPECT_EQ(sink->Texts(), (std::vector<std::string>{"Failed to write file " + name + " Error: 27",      // EFBIG
                                                     "Failed to open file " + missing + " Error: 2"}));  // ENOENT
}

TEST_F(WideStringListFileTest, FileStreamModes) {
  ScopedRecordingSink sink;
  const std::string name = Path("s.bin");
  {
    // Each stream sits in its own block so that it is closed, and its data written out, before the
    // file is read back.
    TFileStreamUTF8 s(name, fmCreate);
    s.write("hello", 5);
  }
  EXPECT_EQ(ReadFileBytes(FDir / "s.bin"), "hello");
  {
    // This mode keeps the existing content: the size is still 5, and writing one byte at position
    // 0 changes only the first letter.
    TFileStreamUTF8 s(name, fmOpenReadWrite | fmShareDenyWrite);
    EXPECT_EQ(s.Size(), 5);
    s.seekp(0);
    s.write("J", 1);
  }
  EXPECT_EQ(ReadFileBytes(FDir / "s.bin"), "Jello");
  {
    TFileStreamUTF8 s(name, fmOpenRead);
    char buf[5];
    s.read(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "Jello");
    s.write("x", 1);  // read-only: the write fails and the file stays
  }
  EXPECT_EQ(ReadFileBytes(FDir / "s.bin"), "Jello");
  // Backslashes are separators too.
  TFileStreamUTF8 s(FDir.Path().string() + "\\s.bin", fmOpenRead);
  EXPECT_EQ(s.Size(), 5);
  // Covers the whole test, so the refused write on the read-only stream adds no message either.
  EXPECT_EQ(sink->Count(), 0u);
}

TEST(WideStringListFormTest, StringsPropertyInUtf7) {
  TWideStringList list, ancestor;
  // With no ancestor, the property is written only when the list has items. With one, it is
  // written only when the two lists differ.
  EXPECT_FALSE(list.ShouldWriteStrings(nullptr));
  list.Add("1+1");
  list.Add("\xC3\xA9");
  EXPECT_TRUE(list.ShouldWriteStrings(nullptr));
  ancestor.Assign(list);
  EXPECT_FALSE(list.ShouldWriteStrings(&ancestor));
  ancestor.Add("more");
  EXPECT_TRUE(list.ShouldWriteStrings(&ancestor));

  const Lines values = list.WriteStringsProperty();
  // A literal plus sign becomes "+-". U+00E9 is 16 bits, padded with two zero bits to three base64
  // digits: 0, 14 and 36, or "AOk".
  EXPECT_EQ(values, (Lines{"1+-1", "+AOk"}));
  TWideStringList back;
  ChangeCounter changes(back);
  back.ReadStringsProperty(values);
  EXPECT_TRUE(back.Equals(list));
  EXPECT_EQ(changes.Count, 1);
  // "ok" is valid and comes before the malformed "+", so every value has to be decoded before the
  // list is changed.
  EXPECT_THROW(back.ReadStringsProperty(Lines{"ok", "+"}), EUTF7Error);
  EXPECT_TRUE(back.Equals(list));  // a malformed value leaves the list alone
}

TEST(SplitBarTest, KeepsNonEmptyFields) {
  EXPECT_EQ(Items(*SplitBarToWideStringList("Full||Inside")), (Lines{"Full", "Inside"}));
  EXPECT_EQ(Items(*SplitBarToWideStringList("|a|\xC3\xA9|")), (Lines{"a", "\xC3\xA9"}));
  // Even empty text yields a list object, one without items, so the result can be dereferenced
  // here.
  EXPECT_EQ(SplitBarToWideStringList("")->GetCount(), 0);
}

}  // namespace
