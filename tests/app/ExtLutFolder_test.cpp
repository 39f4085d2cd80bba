// Stepping through the external LUT's folder and the panel's read-out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/ExtLutFolder.h"
#include "support/TestSupport.h"

namespace {

using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

TEST(ExtLutFolder, PreviousAndNextStopAtTheEndsAndSkipOtherFiles) {
  TempDir dir;
  for (const char* name : {"b.cube", "a.3dl", "c.PNG", "notes.txt", "d.dcp"}) WriteFileBytes(dir / name, "x");
  const auto step = [&](const char* from, TExtLutStep s) {
    return StepExtLutFolder((dir / from).string(), s, nullptr).File;
  };
  EXPECT_EQ(step("a.3dl", TExtLutStep::Next), (dir / "b.cube").string());
  EXPECT_EQ(step("c.PNG", TExtLutStep::Next), (dir / "d.dcp").string());
  EXPECT_EQ(step("d.dcp", TExtLutStep::Next), "");
  EXPECT_EQ(step("a.3dl", TExtLutStep::Previous), "");
  EXPECT_EQ(step("b.cube", TExtLutStep::Previous), (dir / "a.3dl").string());
  EXPECT_EQ(StepExtLutFolder("", TExtLutStep::Next, nullptr).File, "");
  EXPECT_EQ(ExtLutStepFailureText(TExtLutStep::Previous), "No LUT found prior to current Ext. LUT");
  EXPECT_EQ(ExtLutStepFailureText(TExtLutStep::Next), "No LUT found after the current Ext. LUT");
}

TEST(ExtLutFolder, RandomDrawsAtMostFourTimesWhileItMeetsTheCurrentFile) {
  TempDir dir;
  WriteFileBytes(dir / "only.cube", "x");
  int calls = 0;
  const TExtLutStepResult alone = StepExtLutFolder((dir / "only.cube").string(), TExtLutStep::Random, [&](size_t n) {
    ++calls;
    EXPECT_EQ(n, 1u);
    return size_t(0);
  });
  EXPECT_EQ(alone.File, "");
  EXPECT_EQ(alone.Draws, 4);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(ExtLutStepFailureText(TExtLutStep::Random), "No LUT found in the current Ext. LUT folder");

  WriteFileBytes(dir / "other.3dl", "x");
  // Sorted: only.cube, other.3dl. Draws 0, 0, 1: the third one differs.
  std::vector<size_t> draws{0, 0, 1};
  size_t at = 0;
  const TExtLutStepResult found =
      StepExtLutFolder((dir / "only.cube").string(), TExtLutStep::Random, [&](size_t) { return draws[at++]; });
  EXPECT_EQ(found.File, (dir / "other.3dl").string());
  EXPECT_EQ(found.Draws, 3);

  // A seeded generator repeats its choice.
  std::mt19937_64 a(5), b(5);
  WriteFileBytes(dir / "third.png", "x");
  EXPECT_EQ(StepExtLutFolder((dir / "only.cube").string(), TExtLutStep::Random, IndexDrawFrom(a)).File,
            StepExtLutFolder((dir / "only.cube").string(), TExtLutStep::Random, IndexDrawFrom(b)).File);
}

TEST(ExtLutFolder, ReadoutShowsNameAndPresetSize) {
  const auto width = [](const std::string& s) { return static_cast<int>(s.size()) * 7; };
  struct {
    const char* Name;
    bool Empty;
    int64_t Preset;
    const char* Caption;
    bool HasPreset;
  } cases[] = {
      {"/l/look.cube", false, 3000, "/l/look.cube [Preset 2 kb]", true},
      {"/l/look.cube", false, 1023, "/l/look.cube [Preset 0 kb]", true},
      {"/l/look.cube", false, -1, "/l/look.cube [No preset]", false},
      {"", false, -1, "[No 3DLUT loaded]", false},
      {"/l/look.cube", true, -1, "[No 3DLUT loaded]", false},
  };
  for (const auto& c : cases) {
    const TExtLutReadout r = ExtLutReadout(c.Name, c.Empty, c.Preset, width, 1000);
    EXPECT_EQ(r.Caption, c.Caption);
    EXPECT_EQ(r.HasPreset, c.HasPreset);
    EXPECT_EQ(r.Hint, *c.Name && !c.Empty ? std::string(c.Name) : "[No 3DLUT loaded]");
  }
  // A long name is shortened to the width left beside the preset's note;
  // the hint keeps it whole.
  const std::string longName = "/very/long/folder/of/looks/and/more/look.cube";
  const TExtLutReadout r = ExtLutReadout(longName, false, -1, width, 210);
  EXPECT_LT(r.Caption.size(), longName.size() + std::string(" [No preset]").size());
  EXPECT_NE(r.Caption.find("look.cube"), std::string::npos);
  EXPECT_EQ(r.Hint, longName);
  // With the note on a line of its own the name has the whole width.
  EXPECT_EQ(ExtLutReadout("/l/look.cube", false, 3000, width, 1000, true).Caption, "/l/look.cube\n[Preset 2 kb]");
  const std::string own = ExtLutReadout(longName, false, -1, width, 210, true).Caption;
  EXPECT_EQ(own.substr(own.find('\n')), "\n[No preset]");
  EXPECT_LE(width(own.substr(0, own.find('\n'))), 210);
  EXPECT_GT(own.find('\n'), r.Caption.size() - std::string(" [No preset]").size()) << "the name kept no more";
  // The name gives way to the preset's size: the whole caption fits.
  for (int64_t preset : {int64_t{-1}, int64_t{123456}})
    for (const std::string& name : {longName, std::string("Compiled 3DLUT from a grade with a long name")}) {
      const std::string caption = ExtLutReadout(name, false, preset, width, 240).Caption;
      EXPECT_LE(width(caption), 240) << caption;
    }
}

}  // namespace
