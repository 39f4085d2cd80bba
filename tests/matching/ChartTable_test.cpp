#include "matching/ChartTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MatchingTestSupport.h"
#include "matching/ChartTemplates.h"

namespace {

// A template whose every record tells where it came from: L* = 10 * row + column + 1.
std::vector<TTessellonTemplatePatch> NumberedTemplate(int32_t columns, int32_t rows) {
  std::vector<TTessellonTemplatePatch> records;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) {
      TTessellonTemplatePatch p{float(10 * r + c + 1), 1, 1};
      p.X = float(c + 1) / 10, p.Y = float(r + 1) / 100;
      records.push_back(p);
    }
  return records;
}

}  // namespace

TEST(ChartTemplates, ColorCheckerHasTheCardsShape) {
  TTessellonTable table;
  ASSERT_TRUE(SetChartFromTemplate(table, 0));
  EXPECT_EQ(table.Columns, 6);
  EXPECT_EQ(table.Rows, 4);
  EXPECT_EQ(table.Count, 24);
  EXPECT_EQ(table.CountNeutral(), 6);
  EXPECT_FLOAT_EQ(table.Patches[0].LabL, 37.987f);
  EXPECT_FLOAT_EQ(table.Patches[1].LabL, 65.711f);
  EXPECT_FLOAT_EQ(table.Patches[18].LabL, 96.539f);
  EXPECT_FLOAT_EQ(table.Patches[23].LabL, 20.461f);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(table.Patches[size_t(i)].ExtraWeight, i == 23 ? 5.0f : 0.0f) << i;
  ASSERT_TRUE(SetChartFromTemplate(table, 1));
  EXPECT_EQ(table.CountNeutral(), 6);
  EXPECT_EQ(table.Count, 24);
}

// The built-in card and the ArgyllCMS reference file (two decimals) describe
// the same patches in the same order.
TEST(ChartTemplates, ColorCheckerMatchesTheArgyllReference) {
  VANTOREL_REQUIRE_ARGYLL(file, "ColorChecker.cie");
  vantorel::test::MatchingReportRecorder reports;
  TTessellonTable fromFile, builtIn;
  ASSERT_TRUE(fromFile.LoadTessellon(file));
  ASSERT_TRUE(SetChartFromTemplate(builtIn, 0));
  ASSERT_EQ(fromFile.Count, builtIn.Count);
  for (int i = 0; i < builtIn.Count; ++i) {
    EXPECT_NEAR(fromFile.Patches[size_t(i)].LabL, builtIn.Patches[size_t(i)].LabL, 0.006) << i;
    EXPECT_NEAR(fromFile.Patches[size_t(i)].LabA, builtIn.Patches[size_t(i)].LabA, 0.006) << i;
    EXPECT_NEAR(fromFile.Patches[size_t(i)].LabB, builtIn.Patches[size_t(i)].LabB, 0.006) << i;
  }
}

// Cards with neither compiled values nor a reference file are refused with
// their message, and the table stays.
TEST(ChartTemplates, CardWithoutValuesIsRefusedAndTheTableStays) {
  TTessellonTable table;
  ASSERT_TRUE(SetChartFromTemplate(table, 0));
  int32_t refused = 0;
  for (int32_t i = 0; i < kChartTemplateCount; ++i) {
    const TChartTemplate& t = ChartTemplates()[size_t(i)];
    if (!t.Records.empty() || t.Reference) continue;
    vantorel::test::MatchingReportRecorder reports;
    EXPECT_FALSE(SetChartFromTemplate(table, i)) << t.Name;
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{std::string("Error in SetFromTemplate: no reference values for ") +
                                                        t.Name});
    EXPECT_EQ(table.Count, 24);
    EXPECT_FLOAT_EQ(table.Patches[23].LabL, 20.461f);
    ++refused;
  }
  // Digital SG, Video, Passport Video, the four DSC Labs cards and both IT8.7.
  EXPECT_EQ(refused, 9);
}

// The SpyderCheckr 24 is cut from the 48-patch template: its rows are the
// template's rows 7, 6, 5, 4 and the positions are back in their orientation.
TEST(ChartLayout, SpyderCheckr24StepsKeepTheLastFourRowsReversed) {
  const auto records = NumberedTemplate(6, 8);
  TTessellonTable table;
  ApplyChartTemplate(table, records, 6, 8, ChartTemplates()[10].Steps);
  ASSERT_EQ(table.Columns, 6);
  ASSERT_EQ(table.Rows, 4);
  ASSERT_EQ(table.Count, 24);
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 6; ++c) {
      const TTessellonPatch& p = table.Patches[size_t(r * 6 + c)];
      EXPECT_EQ(p.LabL, float(10 * (7 - r) + c + 1)) << r << "," << c;
      EXPECT_FLOAT_EQ(p.X, float(c + 1) / 10);
      EXPECT_FLOAT_EQ(p.Y, float(7 - r + 1) / 100);
    }
}

TEST(ChartLayout, TransposeMovesCellsAndSwapsPositions) {
  const auto records = NumberedTemplate(7, 8);
  TTessellonTable table;
  ApplyChartTemplate(table, records, 7, 8, {TChartLayoutStep::Transpose});
  ASSERT_EQ(table.Columns, 8);
  ASSERT_EQ(table.Rows, 7);
  // Row 2, column 5 of the result was row 5, column 2.
  const TTessellonPatch& p = table.Patches[2 * 8 + 5];
  EXPECT_EQ(p.LabL, 53.0f);
  EXPECT_FLOAT_EQ(p.X, 6.0f / 100);
  EXPECT_FLOAT_EQ(p.Y, 3.0f / 10);
}

// Positions given at the ends of a row run are spread over the patches between.
TEST(ChartLayout, PositionsBetweenGivenOnesAreInterpolated) {
  std::vector<TTessellonTemplatePatch> records(5 * 3, TTessellonTemplatePatch{50, 1, 1});
  records[0].X = 0.1f, records[0].Y = 0.2f;
  records[4].X = 0.9f, records[4].Y = 0.2f;
  records[10].X = 0.1f, records[10].Y = 0.8f;
  TTessellonTable table;
  ApplyChartTemplate(table, records, 5, 3, {});
  // Row 0 between columns 0 and 4; the last column and last row are not visited as run starts.
  EXPECT_FLOAT_EQ(table.Patches[1].X, 0.3f);
  EXPECT_FLOAT_EQ(table.Patches[2].X, 0.5f);
  EXPECT_FLOAT_EQ(table.Patches[3].X, 0.7f);
  EXPECT_FLOAT_EQ(table.Patches[2].Y, 0.2f);
  // Column 0 between rows 0 and 2.
  EXPECT_FLOAT_EQ(table.Patches[5].X, 0.1f);
  EXPECT_FLOAT_EQ(table.Patches[5].Y, 0.5f);
}

TEST(ChartNames, CellNamesAndPatchIndexNames) {
  struct Case {
    int32_t Column, Row;
    const char* Name;
  };
  const Case cases[] = {{0, 0, "A1"}, {5, 0, "F1"}, {25, 3, "Z4"}, {26, 0, "AA1"}, {51, 0, "AZ1"}, {52, 9, "BA10"}};
  for (const Case& c : cases) EXPECT_EQ(TessellonCellName(c.Column, c.Row), c.Name);
  TTessellonTable table;
  ASSERT_TRUE(SetChartFromTemplate(table, 0));
  EXPECT_EQ(TessellonPatchIndexToName(table, 0, false), "A1");
  EXPECT_EQ(TessellonPatchIndexToName(table, 5, false), "F1");
  EXPECT_EQ(TessellonPatchIndexToName(table, 23, false), "F4");
  EXPECT_EQ(TessellonPatchIndexToName(table, -1, false), "-");
  EXPECT_EQ(TessellonPatchIndexToName(table, 23, true), "23");
  table.Columns = 0;
  EXPECT_EQ(TessellonPatchIndexToName(table, 7, false), "7");
}

TEST(ChartTable, CustomLatticeRamp) {
  struct Case {
    int32_t Columns, Rows;
  };
  for (const Case c : {Case{6, 4}, Case{1, 1}, Case{3, 1}}) {
    TTessellonTable table;
    table.SetCount(c.Columns * c.Rows);
    table.Columns = c.Columns, table.Rows = c.Rows;
    table.FillCustom();
    const TTessellonPatch& first = table.Patches.front();
    EXPECT_FLOAT_EQ(first.LabL, 10);
    EXPECT_FLOAT_EQ(first.LabA, -20);
    EXPECT_FLOAT_EQ(first.LabB, -40);
    if (table.Count > 1) {
      EXPECT_NEAR(table.Patches.back().LabL, 99.9, 1e-4);
    }
  }
  TTessellonTable table;
  table.SetCount(24);
  table.Columns = 6, table.Rows = 4;
  table.FillCustom();
  EXPECT_NEAR(table.Patches[23].LabB, 26.67, 0.005);
}

// The two boolean-array operations: the count of true entries, and every
// entry set to one value (the length kept).
TEST(ChartTable, BooleanArrays) {
  const struct {
    std::vector<bool> Flags;
    int32_t True;
  } counts[] = {{{}, 0}, {{false, false}, 0}, {{true, false, true, true}, 3}, {std::vector<bool>(70, true), 70}};
  for (const auto& c : counts) EXPECT_EQ(CountTrue(c.Flags), c.True) << c.Flags.size();
  std::vector<bool> flags(5, false);
  FillBooleans(flags, true);
  EXPECT_EQ(flags, std::vector<bool>(5, true));
  flags[2] = false;
  EXPECT_EQ(CountTrue(flags), 4);
  FillBooleans(flags, false);
  EXPECT_EQ(flags, std::vector<bool>(5, false));
  std::vector<bool> none;
  FillBooleans(none, true);
  EXPECT_TRUE(none.empty());
}

TEST(ChartTable, SmallOperations) {
  TTessellonTable table;
  ASSERT_TRUE(SetChartFromTemplate(table, 0));
  for (auto& p : table.Patches) p.Neutral = false;
  table.MarkNeutralByColour();
  // Only the greys with |a*| + |b*| < 1 count.
  EXPECT_EQ(table.CountNeutral(), 2);
  table.MirrorRows();
  EXPECT_FLOAT_EQ(table.Patches[0].LabL, 70.719f);
  EXPECT_FLOAT_EQ(table.Patches[18].LabL, 20.461f);
  TTessellonTable copy;
  copy.Assign(table);
  EXPECT_EQ(copy.Columns, 6);
  EXPECT_EQ(copy.Patches[0].LabL, table.Patches[0].LabL);
  table.Resize(12);
  EXPECT_EQ(table.Rows, 2);
  table.ClearPatches();
  EXPECT_TRUE(std::all_of(table.Patches.begin(), table.Patches.end(), [](auto& p) { return p.NoData && p.LabL == 0; }));
}
