#include "matching/ChartFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "MatchingTestSupport.h"
#include "matching/ChartTable.h"
#include "matching/ChartTemplates.h"
#include "support/TestSupport.h"

using vantorel::test::MatchingReportRecorder;
using vantorel::test::TempDir;

namespace {

// The data lines of a written chart file put in row order (A1, B1, ..., A2, ...).
std::string RelistByRow(const std::string& text, int32_t columns) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const auto begin = std::find(lines.begin(), lines.end(), "BEGIN_DATA\r") + 1;
  const auto end = std::find(lines.begin(), lines.end(), "END_DATA\r");
  std::vector<std::string> data(begin, end), sorted(data.size());
  const size_t rows = data.size() / size_t(columns);
  // Written column by column: line c * rows + r holds cell (c, r).
  for (size_t c = 0; c < size_t(columns); ++c)
    for (size_t r = 0; r < rows; ++r) sorted[r * size_t(columns) + c] = data[c * rows + r];
  std::copy(sorted.begin(), sorted.end(), begin);
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

void ExpectSameChart(const TTessellonTable& a, const TTessellonTable& b, const std::string& what) {
  ASSERT_EQ(a.Columns, b.Columns) << what;
  ASSERT_EQ(a.Rows, b.Rows) << what;
  ASSERT_EQ(a.Count, b.Count) << what;
  for (size_t i = 0; i < a.Patches.size(); ++i) {
    const TTessellonPatch &p = a.Patches[i], &q = b.Patches[i];
    // Half a unit of the written decimals, and what float storage adds to it.
    EXPECT_NEAR(p.LabL, q.LabL, 0.0005 + 1e-5) << what << " patch " << i;
    EXPECT_NEAR(p.LabA, q.LabA, 0.005 + 1e-5) << what << " patch " << i;
    EXPECT_NEAR(p.LabB, q.LabB, 0.005 + 1e-5) << what << " patch " << i;
    EXPECT_EQ(p.NoData, q.NoData) << what << " patch " << i;
  }
}

void MakeCustom(TTessellonTable& table, int32_t columns, int32_t rows) {
  table.Clear();
  table.SetCount(columns * rows);
  table.Columns = columns, table.Rows = rows;
  table.FillCustom();
}

}  // namespace

// Every chart the program can hold goes out and comes back, whether the file
// lists its patches column by column (as written) or row by row.
TEST(ChartFiles, SavedChartsLoadBackInBothListingOrders) {
  MatchingReportRecorder reports;
  TempDir dir;
  std::vector<std::pair<std::string, int>> charts;  // name, template index or -columns*100-rows
  for (int32_t i = 0; i < kChartTemplateCount; ++i)
    if (!ChartTemplates()[size_t(i)].Records.empty()) charts.push_back({ChartTemplates()[size_t(i)].Name, i});
  for (auto [columns, rows] : {std::pair{6, 4}, {30, 3}, {2, 5}, {1, 4}, {14, 10}})
    charts.push_back({"Custom " + std::to_string(columns) + "x" + std::to_string(rows), -(columns * 100 + rows)});
  for (const auto& [name, id] : charts) {
    TTessellonTable original;
    if (id >= 0)
      ASSERT_TRUE(SetChartFromTemplate(original, id));
    else
      MakeCustom(original, -id / 100, -id % 100);
    original.Patches.back().NoData = true;
    original.Patches.back().LabL = 0;
    ASSERT_TRUE(original.SaveTessellon(dir / "chart.cie", "sRGB"));
    // A real black below the written precision is written as 0.001 and stays a patch.
    TTessellonTable black;
    black.Assign(original);
    black.Patches[1].LabL = 0.0004f;
    ASSERT_TRUE(black.SaveTessellon(dir / "black.cie", "sRGB"));
    ASSERT_TRUE(black.LoadTessellon(dir / "black.cie"));
    EXPECT_FALSE(black.Patches[1].NoData) << name;
    EXPECT_FLOAT_EQ(black.Patches[1].LabL, 0.001f) << name;
    const std::string text = vantorel::test::ReadFileBytes(dir / "chart.cie");
    TTessellonTable byColumn, byRow;
    ASSERT_TRUE(byColumn.LoadTessellon(dir / "chart.cie")) << name;
    ExpectSameChart(byColumn, original, name + " by column");
    EXPECT_TRUE(byColumn.Patches.back().NoData) << name;
    vantorel::test::WriteFileBytes(dir / "rows.txt", RelistByRow(text, original.Columns));
    ASSERT_TRUE(byRow.LoadTessellon(dir / "rows.txt")) << name;
    ExpectSameChart(byRow, original, name + " by row");
  }
  EXPECT_TRUE(reports.Texts().empty());
}

TEST(ChartFiles, WrittenLinesFollowTheFormat) {
  TTessellonTable table;
  ASSERT_TRUE(SetChartFromTemplate(table, 0));
  table.Patches[6].R = 0.125f;
  const std::string text = TessellonFileText(table, "Profile");
  EXPECT_EQ(text.substr(0, 87),
            "NUMBER_OF_SETS\t24\r\nLGOROWLENGTH\t6\r\nINFO\t\"Profile\"\r\nINSTRUMENTATION\t\"Vantorel\"\r\nBEGIN_DA");
  // Column A first: A1, A2, A3, A4, then B1.
  EXPECT_NE(text.find("\r\n1\tA1\t0.00\t0.00\t0.00\t37.987\t13.56\t14.06\r\n2\tA2\t0.12\t"), std::string::npos);
  EXPECT_NE(text.find("\r\n5\tB1\t"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 10), "END_DATA\r\n");
}

// The ArgyllCMS files name cells letter (row) and number (column) in their
// first column: they load in the shape of the built-in card.
TEST(ChartFiles, ReferenceFilesWithCellIdsLoadInTheCardsShape) {
  VANTOREL_REQUIRE_ARGYLL(checker, "ColorChecker.cie");
  MatchingReportRecorder reports;
  TTessellonTable table;
  ASSERT_TRUE(table.LoadTessellon(checker));
  EXPECT_EQ(table.Columns, 6);
  EXPECT_EQ(table.Rows, 4);
  EXPECT_EQ(table.Patches[0].Name, "A01");
  EXPECT_EQ(table.Patches[5].Name, "A06");
  EXPECT_EQ(table.Patches[23].Name, "D06");
  EXPECT_NEAR(table.Patches[23].LabL, 20.46, 1e-4);
  VANTOREL_REQUIRE_ARGYLL(qp, "QPcard_202.cie");
  ASSERT_TRUE(table.LoadTessellon(qp));
  EXPECT_EQ(table.Columns, 7);
  EXPECT_EQ(table.Rows, 5);
  EXPECT_EQ(table.Patches[7].Name, "B01");
  EXPECT_TRUE(reports.Texts().empty());
}

// Refused files leave the previous table, lattice and all.
TEST(ChartFiles, RefusedFilesKeepThePreviousTable) {
  VANTOREL_REQUIRE_ARGYLL(spyder, "SpyderChecker24.cie");
  VANTOREL_REQUIRE_ARGYLL(passport, "ColorCheckerPassport.cie");
  TempDir dir;
  const std::string body =
      "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n"
      "X1 50 1 1\nX2 60 1 1\nX3 70 1 1\nX4 80 1 1\nEND_DATA\n";
  vantorel::test::WriteFileBytes(dir / "two.txt", "NUMBER_OF_SETS 2\n" + body);
  vantorel::test::WriteFileBytes(dir / "row.txt", "NUMBER_OF_SETS 4\nLGOROWLENGTH 9\n" + body);
  vantorel::test::WriteFileBytes(dir / "lab0.txt",
                                 "NUMBER_OF_SETS 4\nBEGIN_DATA_FORMAT\nLAB_L SAMPLE_ID LAB_A LAB_B\nBEGIN_DATA\n");
  // Grey-scale names make two rows of one column: too small to be a chart
  // (and what the writer would make of it, no reader would take back).
  vantorel::test::WriteFileBytes(dir / "grey.txt",
                                 "NUMBER_OF_SETS 3\nLGOROWLENGTH 3\nBEGIN_DATA_FORMAT\nSAMPLE_NAME LAB_L LAB_A LAB_B\n"
                                 "END_DATA_FORMAT\nBEGIN_DATA\nGS0 5 0.1 -0.2\nGS1 13 0.1 -0.2\nBE 20 0 0\nEND_DATA\n");
  struct Case {
    std::filesystem::path File;
    std::string Message;
  };
  const Case cases[] = {
      {spyder, "Parsing error #2 - Can not find LAB_L column"},
      {passport, "Parsing error #5 - Patch named"},
      {dir / "two.txt", "Parsing error #0 - Number of sets <3"},
      {dir / "row.txt", "Parsing error #0"},
      {dir / "lab0.txt", "Parsing error #2 - Can not find LAB_L column"},
      {dir / "grey.txt", "Parsing error #0 - Number of sets <3"},
      {dir / "missing.cie", "File not found."},
  };
  for (const Case& c : cases) {
    MatchingReportRecorder reports;
    TTessellonTable table;
    ASSERT_TRUE(SetChartFromTemplate(table, 0));
    EXPECT_FALSE(table.LoadTessellon(c.File)) << c.File;
    ASSERT_FALSE(reports.Texts().empty()) << c.File;
    EXPECT_NE(reports.Texts().front().find("Failed to load Color Chart from " + c.File.string()), std::string::npos);
    EXPECT_NE(reports.Texts().front().find(c.Message), std::string::npos) << reports.Texts().front();
    EXPECT_EQ(table.Columns, 6);
    EXPECT_EQ(table.Rows, 4);
    EXPECT_FLOAT_EQ(table.Patches[23].LabL, 20.461f);
  }
}

// BEGIN_DATA needs the S data lines and one more after it (END_DATA):
// a file cut there, or earlier, is refused with error #3.
TEST(ChartFiles, DataMustBeFollowedByALine) {
  TempDir dir;
  const std::string head =
      "NUMBER_OF_SETS 4\nLGOROWLENGTH 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
      "BEGIN_DATA\n";
  const std::string lines = "1 50 1 1\n2 60 1 1\n3 70 1 1\n4 80 1 1\n";
  struct Case {
    const char* Name;
    std::string Text;
    bool Loads;
  };
  const Case cases[] = {
      {"ended.txt", head + lines + "END_DATA\n", true},
      {"other.txt", head + lines + "anything\n", true},
      {"cut.txt", head + lines, false},
      {"short.txt", head + "1 50 1 1\n2 60 1 1\n3 70 1 1\nEND_DATA\n", false},
      {"none.txt", head, false},
  };
  for (const Case& c : cases) {
    vantorel::test::WriteFileBytes(dir / c.Name, c.Text);
    MatchingReportRecorder reports;
    TTessellonTable table;
    ASSERT_TRUE(SetChartFromTemplate(table, 0));
    EXPECT_EQ(table.LoadTessellon(dir / c.Name), c.Loads) << c.Name;
    if (c.Loads) {
      EXPECT_TRUE(reports.Texts().empty()) << c.Name;
      EXPECT_EQ(table.Count, 4) << c.Name;
      EXPECT_FLOAT_EQ(table.Patches[3].LabL, 80.0f) << c.Name;
    } else {
      ASSERT_EQ(reports.Texts().size(), 1u) << c.Name;
      EXPECT_NE(reports.Texts().front().find("Parsing error #3"), std::string::npos) << reports.Texts().front();
      EXPECT_EQ(table.Count, 24) << c.Name;
    }
  }
}

// Layout detection of named files: listed column by column or row by row
// they give the same table; unnamed files keep the file order.
TEST(ChartFiles, LayoutDetection) {
  MatchingReportRecorder reports;
  TempDir dir;
  auto file = [&](const std::string& name, const std::string& header, const std::vector<std::string>& rows,
                  const std::string& keys) {
    std::string text = keys + "BEGIN_DATA_FORMAT\n" + header + "\nEND_DATA_FORMAT\nBEGIN_DATA\n";
    for (const auto& r : rows) text += r + "\n";
    vantorel::test::WriteFileBytes(dir / name, text + "END_DATA\n");
    return dir / name;
  };
  std::vector<std::string> byColumn, byRow;
  for (int c = 0; c < 6; ++c)
    for (int r = 0; r < 4; ++r)
      byColumn.push_back(std::to_string(c * 4 + r) + " " + TessellonCellName(c, r) + " " +
                         std::to_string(10 + r * 6 + c) + " 2 3");
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c)
      byRow.push_back(std::to_string(r * 6 + c) + "\t" + TessellonCellName(c, r) + "\t" +
                      std::to_string(10 + r * 6 + c) + "\t2\t3");
  const std::string named = "SampleID SAMPLE_NAME LAB_L LAB_A LAB_B";
  TTessellonTable a, b, c;
  ASSERT_TRUE(a.LoadTessellon(file("col.txt", named, byColumn, "NUMBER_OF_SETS 24\n")));
  ASSERT_TRUE(b.LoadTessellon(file("row.txt", named, byRow, "NUMBER_OF_SETS\t24\n")));
  for (const TTessellonTable* t : {&a, &b}) {
    EXPECT_EQ(t->Columns, 6);
    EXPECT_EQ(t->Rows, 4);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(t->Patches[size_t(i)].LabL, float(10 + i)) << i;
  }
  // No names, no cell ids and no "A" lines: file order, columns and rows exchanged at the end.
  std::vector<std::string> plain;
  for (int i = 0; i < 12; ++i) plain.push_back("p" + std::to_string(i) + " " + std::to_string(20 + i) + " 5 5");
  ASSERT_TRUE(c.LoadTessellon(file("plain.txt", "ID LAB_L LAB_A LAB_B", plain, "NUMBER_OF_SETS 12\nLGOROWLENGTH 3\n")));
  EXPECT_EQ(c.Rows, 3);
  EXPECT_EQ(c.Columns, 4);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(c.Patches[size_t(i)].LabL, float(20 + i));
  // No "GS" anywhere: nothing is neutral but the near-greys.
  EXPECT_EQ(c.CountNeutral(), 0);
  EXPECT_TRUE(reports.Texts().empty());
}

TEST(ChartFiles, PictureNamesLoseOnlyAChartExtension) {
  struct Case {
    const char* Chosen;
    bool Picture;
    const char* Written;
  };
  const Case cases[] = {
      {"grade.v2.png", true, "grade.v2.png"}, {"chart.png.cie", true, "chart.png"},
      {"Chart.PNG.txt", true, "Chart.PNG"},   {"my.png.old.png", true, "my.png.old.png"},
      {"chart.cie", false, "chart.cie"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsChartImageFileName(c.Chosen), c.Picture) << c.Chosen;
    EXPECT_EQ(ChartImageFileName(c.Chosen).string(), c.Written) << c.Chosen;
  }
}

TEST(ChartFiles, FailedSaveReportsAndLeavesNoFile) {
  MatchingReportRecorder reports;
  TempDir dir;
  TTessellonTable table;
  ASSERT_TRUE(SetChartFromTemplate(table, 0));
  const auto target = dir / "missing" / "chart.cie";
  EXPECT_FALSE(table.SaveTessellon(target, ""));
  ASSERT_EQ(reports.Texts().size(), 1u);
  EXPECT_EQ(reports.Texts()[0], "Failed to create file " + target.string());
  EXPECT_FALSE(std::filesystem::exists(target));
}
