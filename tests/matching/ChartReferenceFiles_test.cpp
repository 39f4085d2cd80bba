// Cards whose reference values are read at run time: the CGATS reference
// files and chart recognition files they come from, and the templates built
// from them (with files of the test's own, and with Debian's argyll-ref files
// where they are installed).

#include "matching/ChartReferenceFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "MatchingTestSupport.h"
#include "matching/ChartFiles.h"
#include "matching/ChartTemplates.h"
#include "support/TestSupport.h"

using vantorel::test::MatchingReportRecorder;
using vantorel::test::ScopedChartReferenceFolder;
using vantorel::test::TempDir;

namespace {

int32_t TemplateIndex(const std::string& name) {
  for (int32_t i = 0; i < kChartTemplateCount; ++i)
    if (ChartTemplates()[size_t(i)].Name == name) return i;
  return -1;
}

// A reference file of Names with L*a*b* values: patch k gets L 20 + k/2,
// a* k - 20, b* 10 - k.
std::string LabFile(const std::vector<std::string>& names) {
  std::string text = "IT8.7/2\nORIGINATOR \"test\"\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\n"
                     "SAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS " +
                     std::to_string(names.size()) + "\nBEGIN_DATA\n";
  for (size_t k = 0; k < names.size(); ++k)
    text += names[k] + "\t" + std::to_string(20 + double(k) / 2) + "\t" + std::to_string(double(k) - 20) + "\t" +
            std::to_string(10 - double(k)) + "\n";
  return text + "END_DATA\n";
}

std::vector<std::string> LetterNames(char first, char last, int32_t numbers, bool twoDigits) {
  std::vector<std::string> names;
  for (char c = first; c <= last; ++c)
    for (int32_t n = 1; n <= numbers; ++n)
      names.push_back(std::string(1, c) + (twoDigits && n < 10 ? "0" : "") + std::to_string(n));
  return names;
}

}  // namespace

TEST(ChartReferenceFiles, NamesOfOneCellAgree) {
  EXPECT_EQ(NormalizedPatchName("A01"), "A1");
  EXPECT_EQ(NormalizedPatchName("a1"), "A1");
  EXPECT_EQ(NormalizedPatchName("A10"), "A10");
  EXPECT_EQ(NormalizedPatchName("SAT03"), "SAT3");
  EXPECT_EQ(NormalizedPatchName("GS0"), "GS0");
  EXPECT_EQ(NormalizedPatchName("WBP"), "WBP");
}

// L*a*b* columns are taken as they are; XYZ of D65 is adapted to D50 by
// Bradford (D65 white comes out as L* 100 and no colour); names come from the
// first name column that is not a running number, quoted or not.
TEST(ChartReferenceFiles, ValuesAndNamesAreRead) {
  TempDir dir;
  vantorel::test::WriteFileBytes(dir / "lab.cie", LabFile({"A01", "A02", "B01"}));
  vantorel::test::WriteFileBytes(
      dir / "xyz.cie",
      "CTI3\nKEYWORD \"SAMPLE_LOC\"\nBEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_LOC XYZ_X XYZ_Y\nXYZ_Z\nEND_DATA_FORMAT\n"
      "NUMBER_OF_SETS 3\nBEGIN_DATA\n1 \"F2\" 28.20 18.34 29.84\n\n2 \"E1\"\t95.047\t100\t108.883\t\n"
      "3 \"H4\" 17.28 18.47 34.69\nEND_DATA   \n");
  std::vector<TChartReferenceSample> s;
  std::string error;
  ASSERT_TRUE(ReadChartReferenceFile(dir / "lab.cie", TReferenceWhite::D65, s, error)) << error;
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[2].Name, "B01");
  EXPECT_FLOAT_EQ(s[2].L, 21.0f);
  EXPECT_FLOAT_EQ(s[2].A, -18.0f);
  EXPECT_FLOAT_EQ(s[2].B, 8.0f);

  ASSERT_TRUE(ReadChartReferenceFile(dir / "xyz.cie", TReferenceWhite::D65, s, error)) << error;
  ASSERT_EQ(s.size(), 3u);
  // Expected values: the Bradford transform and the CIE formulas in double.
  const struct {
    const char* Name;
    double L, A, B;
  } want[] = {{"F2", 50.0849, 48.1062, -15.6703}, {"E1", 100, 0, 0}, {"H4", 49.7535, -4.2166, -23.0887}};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(s[k].Name, want[k].Name);
    EXPECT_NEAR(s[k].L, want[k].L, 2e-3) << k;
    EXPECT_NEAR(s[k].A, want[k].A, 2e-3) << k;
    EXPECT_NEAR(s[k].B, want[k].B, 2e-3) << k;
  }
  // Taken as D50, the same white is no longer neutral.
  ASSERT_TRUE(ReadChartReferenceFile(dir / "xyz.cie", TReferenceWhite::D50, s, error)) << error;
  EXPECT_GT(std::fabs(s[1].B), 5);
}

// Every refusal names the file (and the line, where there is one) and
// leaves the caller's samples as they were.
TEST(ChartReferenceFiles, DamagedFilesAreRefusedWithFileAndLine) {
  TempDir dir;
  const std::string head = "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n";
  struct Case {
    const char* Name;
    std::string Text;
    std::string Error;
  };
  const Case cases[] = {
      {"fields.cie", head + "BEGIN_DATA\nA1 50 1 1\nA2 50 1\nEND_DATA\n", "fields.cie:6: 3 fields"},
      {"number.cie", head + "BEGIN_DATA\nA1 50 1 1\nA2 50 x 1\nEND_DATA\n", "number.cie:6: \"x\" is not a number"},
      {"twice.cie", head + "BEGIN_DATA\nA1 50 1 1\nA01 50 1 1\nEND_DATA\n", "twice.cie:6: the sample name"},
      {"dark.cie", head + "BEGIN_DATA\nA1 0 1 1\nEND_DATA\n", "dark.cie:5: L*a*b* outside"},
      {"huge.cie", head + "BEGIN_DATA\nA1 50 1 1e300\nEND_DATA\n", "huge.cie:5: L*a*b* outside"},
      {"nan.cie", head + "BEGIN_DATA\nA1 nan 1 1\nEND_DATA\n", "nan.cie:5: \"nan\" is not a number"},
      {"sets.cie", "NUMBER_OF_SETS 3\n" + head + "BEGIN_DATA\nA1 50 1 1\nEND_DATA\n", "sets.cie:7: 1 samples"},
      {"manysets.cie", "NUMBER_OF_SETS 1e9\n" + head, "manysets.cie:1: NUMBER_OF_SETS"},
      {"open.cie", head + "BEGIN_DATA\nA1 50 1 1\n", "open.cie: no END_DATA"},
      {"nodata.cie", head, "nodata.cie: no BEGIN_DATA"},
      {"quote.cie", head + "BEGIN_DATA\n\"A1 50 1 1\nEND_DATA\n", "quote.cie:5: unclosed double quote"},
      {"columns.cie", "BEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\nBEGIN_DATA\nEND_DATA\n",
       "columns.cie:1: neither"},
      {"numbered.cie",
       "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n1 50 1 1\n2 50 1 1\nEND_DATA\n",
       "numbered.cie:1: no SAMPLE_LOC"},
      {"big.cie", head + std::string(size_t(kMaxChartFileBytes), ' '), "more than a chart file holds"},
  };
  for (const Case& c : cases) {
    vantorel::test::WriteFileBytes(dir / c.Name, c.Text);
    std::vector<TChartReferenceSample> samples(1, TChartReferenceSample{"kept", 1, 2, 3});
    std::string error;
    EXPECT_FALSE(ReadChartReferenceFile(dir / c.Name, TReferenceWhite::D50, samples, error)) << c.Name;
    EXPECT_NE(error.find(c.Error), std::string::npos) << c.Name << ": " << error;
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].Name, "kept");
  }
  std::vector<TChartReferenceSample> samples;
  std::string error;
  EXPECT_FALSE(ReadChartReferenceFile(dir / "missing.cie", TReferenceWhite::D50, samples, error));
  EXPECT_NE(error.find("missing.cie: file not found"), std::string::npos) << error;
}

// A recognition file's "X" and "Y" lines: a run of labelled boxes from an
// origin by a step; "X" puts the x label first in the name, "Y" the y label.
TEST(ChartReferenceFiles, BoxCentresFollowTheRuns) {
  TempDir dir;
  vantorel::test::WriteFileBytes(dir / "card.cht",
                                 "BOXES 7\n  F _ _ 0 0 10 0 10 10 0 10\n  D ALL ALL _ _ 100 60 0 0 0 0\n"
                                 "  X A B 1 2 10 10 0 0 20 30\n  Y 08 10 C C 4 4 100 0 10 0\n\nXLIST 2\n  1.0 1.0 1.0\n");
  vantorel::test::WriteFileBytes(dir / "broken.cht", "BOXES 1\n  X A 3 1 2 10 10 0 0 20 30\n");
  vantorel::test::WriteFileBytes(dir / "none.cht", "BOXES 0\n");
  std::map<std::string, TChartBoxCentre> centres;
  std::string error;
  ASSERT_TRUE(ReadChartBoxCentres(dir / "card.cht", centres, error)) << error;
  ASSERT_EQ(centres.size(), 7u);
  const struct {
    const char* Name;
    double X, Y;
  } want[] = {{"A1", 5, 5}, {"B1", 25, 5}, {"A2", 5, 35}, {"B2", 25, 35}, {"C8", 102, 2}, {"C9", 112, 2}, {"C10", 122, 2}};
  for (const auto& w : want) {
    ASSERT_TRUE(centres.count(w.Name)) << w.Name;
    EXPECT_DOUBLE_EQ(centres[w.Name].X, w.X) << w.Name;
    EXPECT_DOUBLE_EQ(centres[w.Name].Y, w.Y) << w.Name;
  }
  EXPECT_FALSE(ReadChartBoxCentres(dir / "broken.cht", centres, error));
  EXPECT_NE(error.find("broken.cht:2: a label run"), std::string::npos) << error;
  EXPECT_FALSE(ReadChartBoxCentres(dir / "none.cht", centres, error));
  EXPECT_EQ(centres.size(), 7u);
}

// A card whose values are read at run time takes them from the file in the
// reference folder and names that file; without the file, or with a file
// that lacks one of its patches, it is refused with the card's message and
// the reason, and the table stays.
TEST(ChartReferenceTemplates, CardsReadTheirFileOrAreRefused) {
  TempDir dir;
  ScopedChartReferenceFolder folder(dir.Path());
  const int32_t qp = TemplateIndex("QPCard202/203");
  ASSERT_GE(qp, 0);
  TTessellonTable table;
  ASSERT_TRUE(SetChartFromTemplate(table, 0));
  {
    MatchingReportRecorder reports;
    std::filesystem::path source = "stale";
    EXPECT_FALSE(SetChartFromTemplate(table, qp, &source));
    EXPECT_TRUE(source.empty());
    ASSERT_EQ(reports.Texts().size(), 1u);
    EXPECT_EQ(reports.Texts()[0], "Error in SetFromTemplate: no reference values for QPCard202/203\n" +
                                      (dir / "QPcard_202.cie").string() + ": file not found");
    EXPECT_EQ(table.Count, 24);
  }
  std::vector<std::string> names = LetterNames('A', 'E', 7, true);
  std::vector<std::string> missing = names;
  missing.erase(missing.begin() + 17);  // C04
  vantorel::test::WriteFileBytes(dir / "QPcard_202.cie", LabFile(missing));
  {
    MatchingReportRecorder reports;
    EXPECT_FALSE(SetChartFromTemplate(table, qp));
    ASSERT_EQ(reports.Texts().size(), 1u);
    EXPECT_NE(reports.Texts()[0].find("QPcard_202.cie: no values for the patch C4"), std::string::npos);
    EXPECT_EQ(table.Count, 24);
  }
  // Listed in another order, the cells still land by name.
  std::reverse(names.begin(), names.end());
  vantorel::test::WriteFileBytes(dir / "QPcard_202.cie", LabFile(names));
  MatchingReportRecorder reports;
  std::filesystem::path source;
  ASSERT_TRUE(SetChartFromTemplate(table, qp, &source));
  EXPECT_TRUE(reports.Texts().empty());
  EXPECT_EQ(source, dir / "QPcard_202.cie");
  EXPECT_EQ(table.Columns, 7);
  EXPECT_EQ(table.Rows, 5);
  ASSERT_EQ(table.Count, 35);
  EXPECT_EQ(table.CountNeutral(), 0);
  // Cell B01 (index 7) was the file's line 35 - 8 = 27.
  EXPECT_FLOAT_EQ(table.Patches[7].LabL, 20 + 27 / 2.0f);
  EXPECT_FLOAT_EQ(table.Patches[7].LabA, 27 - 20.0f);
  // The card gives no positions.
  for (size_t i = 1; i < table.Patches.size(); ++i) {
    EXPECT_FALSE(table.Patches[i].NoData) << i;
    EXPECT_FALSE(table.Patches[i].HasPosition()) << i;
  }
  // A compiled card names no file.
  ASSERT_TRUE(SetChartFromTemplate(table, 0, &source));
  EXPECT_TRUE(source.empty());
}

// The SpyderCheckr's layout from a file of the test's own: the 48-patch card
// lies on its side (letters as columns), the 24-patch card keeps the last four
// letters in reverse, and the two grey letters are neutral.
TEST(ChartReferenceTemplates, SpyderCheckrCardsLayTheFileOut) {
  TempDir dir;
  ScopedChartReferenceFolder folder(dir.Path());
  vantorel::test::WriteFileBytes(dir / "SpyderChecker.cie", LabFile(LetterNames('A', 'H', 6, false)));
  TTessellonTable table;
  ASSERT_TRUE(SetChartFromTemplate(table, TemplateIndex("DataColor SpyderCheckr")));
  EXPECT_EQ(table.Columns, 8);
  EXPECT_EQ(table.Rows, 6);
  EXPECT_EQ(table.CountNeutral(), 12);
  // Row r, column c is letter c, number r + 1: the file's line 6 c + r.
  for (int32_t r = 0; r < 6; ++r)
    for (int32_t c = 0; c < 8; ++c) {
      const TTessellonPatch& p = table.Patches[size_t(r * 8 + c)];
      EXPECT_FLOAT_EQ(p.LabA, float(6 * c + r) - 20) << r << "," << c;
      EXPECT_EQ(p.Neutral, c == 3 || c == 4) << r << "," << c;
    }
  ASSERT_TRUE(SetChartFromTemplate(table, TemplateIndex("DataColor SpyderCheckr 24")));
  EXPECT_EQ(table.Columns, 6);
  EXPECT_EQ(table.Rows, 4);
  EXPECT_EQ(table.CountNeutral(), 6);
  // Row 0 is letter H, row 3 letter E.
  EXPECT_FLOAT_EQ(table.Patches[0].LabA, 42 - 20.0f);
  EXPECT_FLOAT_EQ(table.Patches[18].LabA, 24 - 20.0f);
  for (int32_t c = 0; c < 6; ++c) EXPECT_TRUE(table.Patches[size_t(18 + c)].Neutral);
}

// With Debian's files: each card that has one loads in the card's shape.
TEST(ChartReferenceTemplates, ArgyllFilesFillTheirCards) {
  VANTOREL_REQUIRE_ARGYLL(passport, "ColorCheckerPassport.cie");
  VANTOREL_REQUIRE_ARGYLL(passportBoxes, "ColorCheckerPassport.cht");
  VANTOREL_REQUIRE_ARGYLL(spyder, "SpyderChecker.cie");
  VANTOREL_REQUIRE_ARGYLL(qpcard, "QPcard_202.cie");
  ScopedChartReferenceFolder folder(vantorel::test::ArgyllRefFolder());
  MatchingReportRecorder reports;
  TTessellonTable table;
  std::filesystem::path source;

  ASSERT_TRUE(SetChartFromTemplate(table, TemplateIndex("X-Rite Passport Photo (50)"), &source));
  EXPECT_EQ(source, passport);
  EXPECT_EQ(table.Columns, 8);
  EXPECT_EQ(table.Rows, 9);
  ASSERT_EQ(table.Count, 72);
  EXPECT_EQ(std::count_if(table.Patches.begin(), table.Patches.end(), [](auto& p) { return p.NoData; }), 22);
  EXPECT_EQ(table.CountNeutral(), 14);
  EXPECT_EQ(std::count_if(table.Patches.begin(), table.Patches.end(), [](auto& p) { return p.DotFlag == 1; }), 8);
  // SAT1 opens the card, SAT8 ends its first row, the 24-patch half's D
  // column (its greys, white to black) is the last row.
  EXPECT_NEAR(table.Patches[0].LabL, 51.02, 0.01);
  EXPECT_FLOAT_EQ(table.Patches[0].X, 0);
  EXPECT_FLOAT_EQ(table.Patches[0].Y, 0);
  EXPECT_NEAR(table.Patches[7].X, 1, 1e-5);
  EXPECT_NEAR(table.Patches[7].Y, 0, 1e-5);
  EXPECT_NEAR(table.Patches[8 * 8 + 1].LabL, 96.26, 0.01);
  EXPECT_NEAR(table.Patches[8 * 8 + 6].LabL, 21.28, 0.01);
  for (int32_t c = 1; c <= 6; ++c) EXPECT_NEAR(table.Patches[size_t(64 + c)].Y, 1, 1e-5) << c;
  // Along every row the positions run the same way and stay on the card.
  for (int32_t r = 0; r < 9; ++r) {
    float last = -1;
    for (int32_t c = 0; c < 8; ++c) {
      const TTessellonPatch& p = table.Patches[size_t(r * 8 + c)];
      if (p.NoData) continue;
      EXPECT_GT(p.X, last) << r << "," << c;
      EXPECT_GE(p.X, 0);
      EXPECT_LE(p.X, 1 + 1e-5);
      EXPECT_GE(p.Y, 0);
      EXPECT_LE(p.Y, 1 + 1e-5);
      last = p.X;
    }
  }

  ASSERT_TRUE(SetChartFromTemplate(table, TemplateIndex("DataColor SpyderCheckr"), &source));
  EXPECT_EQ(source, spyder);
  EXPECT_EQ(table.Columns, 8);
  EXPECT_EQ(table.Rows, 6);
  EXPECT_EQ(table.CountNeutral(), 12);
  // The greys come out grey: their XYZ is D65's, and they are adapted to D50.
  for (const TTessellonPatch& p : table.Patches)
    EXPECT_TRUE(!p.Neutral || std::fabs(p.LabA) + std::fabs(p.LabB) < 3) << p.LabL << " " << p.LabA << " " << p.LabB;
  ASSERT_TRUE(SetChartFromTemplate(table, TemplateIndex("DataColor SpyderCheckr 24"), &source));
  EXPECT_EQ(source, spyder);
  EXPECT_EQ(table.Count, 24);

  ASSERT_TRUE(SetChartFromTemplate(table, TemplateIndex("QPCard202/203"), &source));
  EXPECT_EQ(source, qpcard);
  EXPECT_EQ(table.Columns, 7);
  EXPECT_EQ(table.Rows, 5);
  EXPECT_NEAR(table.Patches[0].LabL, 86.757, 1e-3);
  EXPECT_NEAR(table.Patches[34].LabL, 20.647, 1e-3);
  EXPECT_TRUE(reports.Texts().empty());
}
