#include "io/CurveFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/ShowMessageUniversal.h"
#include "colour/LogGamma.h"
#include "lut/EnvelopeDots.h"
#include "IoReports.h"
#include "support/TestSupport.h"

using vantorel::test::ReadFileBytes;
using vantorel::test::TempDir;
using vantorel::test::WriteFileBytes;

namespace {

using ReportRecorder = vantorel::test::IoReportRecorder;

using TXY = std::vector<std::pair<int32_t, int32_t>>;

void SetCurve(TEnvelopeDots& curve, const TXY& points) {
  const TEnvelopeDots::TEditScope edit(curve);
  curve.SetCount(static_cast<int32_t>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) curve.SetPoint(static_cast<int32_t>(i), points[i].first, points[i].second);
  curve.Recalc();
}

// N points spread evenly along the identity.
TXY Diagonal(int n) {
  TXY points;
  for (int i = 0; i < n; ++i) points.emplace_back(i * 16384 / (n - 1), i * 32767 / (n - 1));
  return points;
}

TXY PointsOf(const TEnvelopeDots& curve) {
  TXY result;
  for (int32_t i = 0; i < curve.Count(); ++i) result.emplace_back(curve.Point(i).X, curve.Point(i).Y);
  return result;
}

std::string WordsBE(const std::vector<int>& words) {
  std::string out;
  for (const int w : words) {
    out.push_back(static_cast<char>(w >> 8));
    out.push_back(static_cast<char>(w & 0xFF));
  }
  return out;
}

// Four curves with known, distinct points, to tell "untouched" from "read".
struct FourCurves {
  TEnvelopeDots M, R, G, B;
  FourCurves() {
    SetCurve(M, {{0, 100}, {16384, 32000}});
    SetCurve(R, {{0, 200}, {8000, 9000}, {16384, 31000}});
    SetCurve(G, {{0, 300}, {16384, 30000}});
    SetCurve(B, {{0, 400}, {16384, 29000}});
  }
  std::vector<TXY> All() const { return {PointsOf(M), PointsOf(R), PointsOf(G), PointsOf(B)}; }
};

// --- .acv ---

TEST(ACVCurves, SharedFilesLoadAndTheirRecordsWriteBackByteForByte) {
  VANTOREL_REQUIRE_SHARED(folder, "instakit/acv");
  TempDir dir;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string original = ReadFileBytes(entry.path());
    FourCurves c;
    ReportRecorder reports;
    ASSERT_TRUE(LoadACVCurves(entry.path(), &c.M, &c.R, &c.G, &c.B));
    ASSERT_TRUE(reports.Texts().empty());
    const auto copy = dir / "copy.acv";
    ASSERT_TRUE(SaveACVCurves(copy, c.M, &c.R, &c.G, &c.B));
    const std::string written = ReadFileBytes(copy);
    // Header: version 4 and four curves; then the first four records as they were.
    EXPECT_EQ(written.substr(0, 4), WordsBE({4, 4}));
    EXPECT_EQ(written.substr(4), original.substr(4, written.size() - 4));
    ++files;
  }
  EXPECT_GT(files, 0);
}

TEST(ACVCurves, EndValuesAndMidpointSurviveARoundTrip) {
  TempDir dir;
  TEnvelopeDots m;
  // 8224 is where input 128 lands when read: written back it must stay 128.
  SetCurve(m, {{0, 0}, {8224, 16447}, {16384, 32767}});
  ASSERT_TRUE(SaveACVCurves(dir / "m.acv", m, nullptr, nullptr, nullptr));
  EXPECT_EQ(ReadFileBytes(dir / "m.acv"), WordsBE({4, 1, 3, 0, 0, 128, 128, 255, 255}));
  TEnvelopeDots back;
  ASSERT_TRUE(LoadACVCurves(dir / "m.acv", &back, nullptr, nullptr, nullptr));
  EXPECT_EQ(PointsOf(back), (TXY{{0, 0}, {8224, 16447}, {16384, 32767}}));
}

// A curve that keeps its end points gets them where its record stops short
// (copies of the nearest point); one without the flag keeps the file's
// points as they are.
TEST(ACVCurves, CurvesThatKeepEndPointsGetThemWhereTheRecordStopsShort) {
  TempDir dir;
  // Master: (output 30, input 20), (220, 200); red the same.
  WriteFileBytes(dir / "short.acv", WordsBE({4, 2, 2, 30, 20, 220, 200, 2, 30, 20, 220, 200}));
  TEnvelopeDots keeps, plain;
  keeps.KeepEndPoints = 1;
  ASSERT_TRUE(LoadACVCurves(dir / "short.acv", &keeps, &plain, nullptr, nullptr));
  const TXY file = {{20 * 16384 / 255, 30 * 32767 / 255}, {200 * 16384 / 255, 220 * 32767 / 255}};
  EXPECT_EQ(PointsOf(plain), file);
  EXPECT_EQ(PointsOf(keeps), (TXY{{0, file[0].second}, file[0], file[1], {16384, file[1].second}}));
  EXPECT_EQ(keeps.GetValue(16384), file[1].second);
}

TEST(ACVCurves, SaveRefusesOutOfRangeCountsBeforeMakingAFile) {
  struct Case {
    const char* Which;
    int Count;
    const char* Message;
  };
  for (const Case& k :
       {Case{"master", 20, "Master curve contains 20 points"}, Case{"blue", 25, "Blue curve contains 25 points"},
        Case{"green", 1, "wrong number of points"}, Case{"master", 0, "wrong number of points"}}) {
    SCOPED_TRACE(std::string(k.Which) + " " + std::to_string(k.Count));
    TempDir dir;
    FourCurves c;
    TEnvelopeDots& target = std::string(k.Which) == "master" ? c.M : std::string(k.Which) == "blue" ? c.B : c.G;
    TXY points;
    for (int i = 0; i < k.Count; ++i) points.emplace_back(i * 800, i * 1000);
    SetCurve(target, points);
    ReportRecorder reports;
    EXPECT_FALSE(SaveACVCurves(dir / "x.acv", c.M, &c.R, &c.G, &c.B));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.acv"));
    ASSERT_EQ(reports.Texts().size(), 1u);
    EXPECT_NE(reports.Texts()[0].find(k.Message), std::string::npos) << reports.Texts()[0];
  }
}

TEST(ACVCurves, DamagedFilesLeaveTheAffectedCurvesUntouched) {
  const std::string masterRecord = WordsBE({2, 0, 0, 255, 255});
  const std::string redRecord = WordsBE({3, 0, 0, 128, 100, 255, 255});
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Result;
    std::vector<bool> Read;  // master, red, green, blue
    size_t Reports;
  };
  const std::vector<Case> cases = {
      {"empty", "", false, {false, false, false, false}, 1},
      {"three bytes", std::string("\0\4\0", 3), false, {false, false, false, false}, 1},
      {"version 5", WordsBE({5, 2}) + masterRecord, false, {false, false, false, false}, 1},
      {"count 16", WordsBE({4, 16}) + masterRecord, false, {false, false, false, false}, 1},
      {"master and red only", WordsBE({4, 2}) + masterRecord + redRecord, true, {true, true, false, false}, 2},
      {"huge point count", WordsBE({4, 1, 60000}) + masterRecord, true, {false, true, false, false}, 3},
      // No record read: one message a record, and one that the file is refused.
      {"truncated inside master", WordsBE({4, 1, 3, 0, 0, 128}), false, {false, false, false, false}, 5},
      {"value above 255", WordsBE({4, 1, 2, 0, 0, 300, 255}), false, {false, false, false, false}, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    TempDir dir;
    WriteFileBytes(dir / "d.acv", k.Bytes);
    FourCurves c;
    const auto before = c.All();
    ReportRecorder reports;
    EXPECT_EQ(LoadACVCurves(dir / "d.acv", &c.M, &c.R, &c.G, &c.B), k.Result);
    EXPECT_EQ(reports.Texts().size(), k.Reports);
    const auto after = c.All();
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(after[i] != before[i], k.Read[i]) << "curve " << i;
  }
}

// --- .lrtemplate ---

std::string LRBlock(const std::string& key, const std::string& values) {
  return "\t\t\t" + key + " = {\r\n" + values + "\t\t\t},\r\n";
}

TEST(LRTemplateCurves, ValueLinesReadAsRoundedPoints) {
  TempDir dir;
  WriteFileBytes(dir / "a.lrtemplate", "s = {\r\n" +
                                           LRBlock("ToneCurvePV2012",
                                                   "\t\t\t\t128,\r\n\t\t\t\t128,\r\n"
                                                   "\t\t\t\t255,\r\n\t\t\t\t255,\r\n") +
                                           "}");
  FourCurves c;
  const auto before = c.All();
  ReportRecorder reports;
  ASSERT_TRUE(LoadLRTemplateCurves(dir / "a.lrtemplate", &c.M, &c.R, &c.G, &c.B));
  EXPECT_TRUE(reports.Texts().empty());
  EXPECT_EQ(PointsOf(c.M), (TXY{{8224, 16448}, {16384, 32767}}));
  // Curves the file does not hold stay as they were.
  EXPECT_EQ(c.All()[1], before[1]);
  EXPECT_EQ(c.All()[3], before[3]);
}

TEST(LRTemplateCurves, WrittenCurvesReadBackReducedAndEscaped) {
  TempDir dir;
  FourCurves c;
  SetCurve(c.M, Diagonal(40));
  // A quote or backslash in the name must leave the string one string.
  const auto slashed = dir / "A\\B.lrtemplate";
  ASSERT_TRUE(SaveLRTemplateCurves(slashed, c.M, c.R, c.G, c.B));
  EXPECT_NE(ReadFileBytes(slashed).find("\ttitle = \"A\\\\B\",\r\n"), std::string::npos);
  const auto file = dir / "sub" / "Lo\"ok.LRTEMPLATE";
  ASSERT_TRUE(SaveLRTemplateCurves(file, c.M, c.R, c.G, c.B));
  const std::string text = ReadFileBytes(file);
  EXPECT_NE(text.find("\tinternalName = \"Lo\\\"ok\",\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '}');
  FourCurves back;
  SetCurve(back.M, {{0, 0}, {16384, 32767}});
  ASSERT_TRUE(LoadLRTemplateCurves(file, &back.M, &back.R, &back.G, &back.B));
  EXPECT_LE(back.M.Count(), 14);
  EXPECT_GE(back.M.Count(), 2);
  // Two-point and three-point curves come back on the 0..255 grid they were on.
  EXPECT_EQ(PointsOf(back.G), (TXY{{0, 257}, {16384, 29940}}));
  EXPECT_EQ(PointsOf(back.R), (TXY{{0, 257}, {8031, 8995}, {16384, 30968}}));
}

TEST(LRTemplateCurves, DamagedBlocksRefuseTheWholeFile) {
  const std::string good = LRBlock("ToneCurvePV2012Red", "0,\r\n0,\r\n255,\r\n255,\r\n");
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"truncated block", good + "\t\t\tToneCurvePV2012 = {\r\n0,\r\n0,\r\n255,\r\n"},
      {"odd value count", good + LRBlock("ToneCurvePV2012", "0,\r\n0,\r\n255,\r\n")},
      {"not a number", good + LRBlock("ToneCurvePV2012", "0,\r\nzero,\r\n255,\r\n255,\r\n")},
      {"value above 255", good + LRBlock("ToneCurvePV2012", "0,\r\n0,\r\n99999,\r\n255,\r\n")},
      {"single point", good + LRBlock("ToneCurvePV2012", "0,\r\n0,\r\n")},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    WriteFileBytes(dir / "d.lrtemplate", "s = {\r\n" + body + "}");
    FourCurves c;
    const auto before = c.All();
    ReportRecorder reports;
    EXPECT_FALSE(LoadLRTemplateCurves(dir / "d.lrtemplate", &c.M, &c.R, &c.G, &c.B));
    EXPECT_EQ(reports.Texts().size(), 1u);
    EXPECT_EQ(c.All(), before);
  }
}

// A file with no curve block for the curves asked for, and one that cannot
// be read, are refused with a message and change nothing.
TEST(LRTemplateCurves, FilesWithoutACurveOrUnreadableAreRefusedAndSaidSo) {
  TempDir dir;
  const std::string redOnly = "s = {\r\n" + LRBlock("ToneCurvePV2012Red", "0,\r\n0,\r\n255,\r\n255,\r\n") + "}";
  struct Case {
    const char* Name;
    std::filesystem::path File;
    const char* Said;
  };
  WriteFileBytes(dir / "empty.lrtemplate", "");
  WriteFileBytes(dir / "settings.lrtemplate", "s = {\r\n\tvalue = {\r\n\t\tsettings = {\r\n\t\t},\r\n\t},\r\n}");
  WriteFileBytes(dir / "red.lrtemplate", redOnly);
  std::filesystem::create_directory(dir / "folder.lrtemplate");
  const Case cases[] = {
      {"empty file", dir / "empty.lrtemplate", "holds no ToneCurvePV2012 curve"},
      {"settings without a curve", dir / "settings.lrtemplate", "holds no ToneCurvePV2012 curve"},
      {"only a curve not asked for", dir / "red.lrtemplate", "holds no ToneCurvePV2012 curve"},
      {"missing", dir / "missing.lrtemplate", "can't be read"},
      {"a folder", dir / "folder.lrtemplate", "can't be read"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    FourCurves c;
    const auto before = c.All();
    ReportRecorder reports;
    const bool red = std::string(k.Name) != "only a curve not asked for";
    EXPECT_FALSE(LoadLRTemplateCurves(k.File, &c.M, red ? &c.R : nullptr, &c.G, &c.B));
    ASSERT_EQ(reports.Texts().size(), 1u);
    EXPECT_NE(reports.Texts()[0].find(k.Said), std::string::npos) << reports.Texts()[0];
    EXPECT_NE(reports.Texts()[0].find(k.File.string()), std::string::npos) << reports.Texts()[0];
    EXPECT_EQ(c.All(), before);
  }
}

// --- .xmp ---

// Runs exiv2 over an XMP file; empty when exiv2 is not installed.
std::string Exiv2Print(const std::filesystem::path& file, int& status) {
  status = -1;
  if (std::system("command -v exiv2 >/dev/null 2>&1") != 0) return {};
  const std::string command = "exiv2 -px '" + file.string() + "' 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    status = pclose(pipe);
  }
  return out;
}

TEST(XMPCurves, ToneCurvesAndNameAreWellFormedXmp) {
  TempDir dir;
  FourCurves c;
  SetCurve(c.M, Diagonal(40));
  for (const std::string name : {"Plain look.xmp", "Salt & <Pepper>.xmp"}) {
    SCOPED_TRACE(name);
    const auto file = dir / name;
    ASSERT_TRUE(SaveXMPCurves(file, c.M, c.R, c.G, c.B));
    const std::string text = ReadFileBytes(file);
    size_t items = 0;
    for (size_t at = 0; (at = text.find("<rdf:li>", at)) != std::string::npos; ++at) ++items;
    EXPECT_EQ(items, 40u + 3u + 2u + 2u);  // every master point, no reduction
    int status = 0;
    const std::string printed = Exiv2Print(file, status);
    if (status == -1) GTEST_SKIP() << "exiv2 is not installed";
    EXPECT_EQ(status, 0) << printed;
    const std::string stem = std::filesystem::path(name).stem().string();
    EXPECT_NE(printed.find("Xmp.crs.Name"), std::string::npos) << printed;
    EXPECT_NE(printed.find("lang=\"x-default\" " + stem), std::string::npos) << printed;
    EXPECT_NE(printed.find("Xmp.crs.ToneCurvePV2012Red"), std::string::npos) << printed;
    EXPECT_NE(printed.find("0, 2, 125, 70, 255, 241"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Xmp.crs.ToneCurvePV2012Blue"), std::string::npos) << printed;
  }
}

// --- .rtc ---

TEST(RTCCurve, TopValueRoundTripsAndTheTextIsSpline) {
  TempDir dir;
  TEnvelopeDots curve;
  SetCurve(curve, {{0, 0}, {8192, 12000}, {16384, 32767}});
  ASSERT_TRUE(SaveRTCCurve(dir / "c.rtc", curve));
  EXPECT_EQ(ReadFileBytes(dir / "c.rtc"), "Spline\n0.00000 0.00000\n0.50000 0.36622\n1.00000 1.00000\n");
  TEnvelopeDots back;
  SetCurve(back, {{0, 0}, {16384, 0}});
  ASSERT_TRUE(LoadRTCCurve(dir / "c.rtc", back));
  EXPECT_EQ(PointsOf(back), (TXY{{0, 0}, {8192, 12000}, {16384, 32767}}));
}

TEST(RTCCurve, LinesOutsideTheUnitSquareAreSkippedAndDamageRefused) {
  struct Case {
    const char* Name;
    const char* Text;
    bool Result;
    TXY Points;
  };
  const TXY untouched{{0, 500}, {16384, 30000}};
  const std::vector<Case> cases = {
      {"skipped lines",
       "Spline\n1.2 0.5\n.5 0.5\n-0.5 0.5\n0.5 0.5\n",
       true,
       {{0, 500}, {8192, 16384}, {16384, 30000}}},
      {"tabs and runs of blanks", "0.25\t \t0.75\r\n", true, {{0, 500}, {4096, 24575}, {16384, 30000}}},
      {"one field", "Spline\n0.5\n0.25 0.25\n", false, untouched},
      {"not a number", "Spline\n0.25 0.25\n0.5 half\n", false, untouched},
      {"trailing garbage", "0.5x 0.5\n", false, untouched},
      // Lines may end in a carriage return alone.
      {"carriage returns alone", "Spline\r0.25 0.75\r1 1\r", true, {{0, 500}, {4096, 24575}, {16384, 32767}}},
      // A file without a single point holds no curve: refused, not taken.
      {"no point at all", "Spline\n", false, untouched},
      {"only points outside the unit square", "Spline\n1.5 0.5\n0.5 2\n", false, untouched},
      {"empty", "", false, untouched},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    TempDir dir;
    WriteFileBytes(dir / "c.rtc", k.Text);
    TEnvelopeDots curve;
    SetCurve(curve, untouched);
    ReportRecorder reports;
    EXPECT_EQ(LoadRTCCurve(dir / "c.rtc", curve), k.Result);
    EXPECT_EQ(reports.Texts().size(), k.Result ? 0u : 1u);
    EXPECT_EQ(PointsOf(curve), k.Points);
  }
}

// --- 1-D cube ---

TEST(CurveCube, OpenColorIOReadsTheCurveAtEveryEntry) {
  if (std::system("command -v ociochecklut >/dev/null 2>&1") != 0) GTEST_SKIP() << "ociochecklut is not installed";
  TempDir dir;
  TEnvelopeDots curve;
  SetCurve(curve, {{0, 1000}, {6000, 15000}, {16384, 30000}});
  constexpr uint8_t SRGB = 0;
  ASSERT_TRUE(SaveCurveAs1DCube(dir / "c.cube", curve, SRGB));
  const std::string text = ReadFileBytes(dir / "c.cube");
  EXPECT_EQ(text.substr(0, 62), "LUT_1D_SIZE 256\nDOMAIN_MIN\t0.0 0.0 0.0\nDOMAIN_MAX\t1.0 1.0 1.0\n");
  std::string command = "for k in $(seq 0 255); do v=$(awk \"BEGIN{printf \\\"%.9f\\\", $k/255}\"); ociochecklut '" +
                        (dir / "c.cube").string() + "' $v $v $v || echo fail; done";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0);
  std::istringstream lines(out);
  for (int k = 0; k < 256; ++k) {
    double r = -1, g = -1, b = -1;
    ASSERT_TRUE(lines >> r >> g >> b) << "entry " << k << " of\n" << out;
    const double expected = GammaToLinear(SRGB, curve.GetValueS(static_cast<float>(k / 255.0 * 16384)) / 32767.0f);
    EXPECT_NEAR(r, expected, 1e-4) << k;
    EXPECT_NEAR(g, expected, 1e-4) << k;
    EXPECT_NEAR(b, expected, 1e-4) << k;
  }
}

// --- .copreset ---

TEST(CaptureOneCurves, WrittenPresetReadsBackAndNamesItself) {
  TempDir dir;
  FourCurves c;
  TEnvelopeDots lum;
  SetCurve(lum, {{0, 0}, {4096, 10000}, {16384, 32767}});
  for (const auto& [file, name] : std::vector<std::pair<std::string, std::string>>{
           {"Look.copreset", "Look"}, {"Look.COPRESET", "Look.COPRESET"}, {"A&B.copreset", "A&amp;B"}}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(SaveCaptureOneCurves(dir / file, c.M, c.R, c.G, c.B, lum));
    const std::string text = ReadFileBytes(dir / file);
    EXPECT_NE(text.find("\t<E K=\"Name\" V=\"" + name + "\" />\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t<E K=\"GradationCurveY\" V=\"0.0000,0.0000;0.2500,0.3052;1.0000,1.0000\" />\r\n"),
              std::string::npos)
        << text;
    FourCurves back;
    TEnvelopeDots backLum;
    ReportRecorder reports;
    ASSERT_TRUE(LoadCaptureOneCurves(dir / file, &back.M, &back.R, &back.G, &back.B, &backLum));
    EXPECT_TRUE(reports.Texts().empty());
    EXPECT_EQ(PointsOf(backLum), (TXY{{0, 0}, {4096, 10000}, {16384, 32767}}));
    // Four decimals hold X to 1.6 and Y to 3.3 steps.
    const TXY red = PointsOf(back.R), sent = PointsOf(c.R);
    ASSERT_EQ(red.size(), sent.size());
    for (size_t i = 0; i < red.size(); ++i) {
      EXPECT_NEAR(red[i].first, sent[i].first, 1);
      EXPECT_NEAR(red[i].second, sent[i].second, 2);
    }
  }
}

TEST(CaptureOneCurves, AMissingOrDamagedEntryLeavesOnlyItsCurve) {
  const std::string others =
      "\t<E K=\"GradationCurve\" V=\"0,0;1,1\" />\r\n\t<E K=\"GradationCurveBlue\" V=\"0,0.5;1,1\" />\r\n"
      "\t<E K=\"GradationCurveGreen\" V=\"0,0.25;1,1\" />\r\n\t<E K=\"GradationCurveRed\" V=\"0,0.75;1,1\" />\r\n";
  struct Case {
    const char* Name;
    std::string Luminance;
    const char* Message;
  };
  const std::vector<Case> cases = {
      {"missing", "", "Failed to parse Capture One curve preset"},
      {"empty", "\t<E K=\"GradationCurveY\" V=\"\" />\r\n", "Failed to parse Capture One curve preset"},
      {"single pair", "\t<E K=\"GradationCurveY\" V=\"0.5,0.5\" />\r\n",
       "Failed to parse Capture One curve preset, error 2"},
      {"not a number", "\t<E K=\"GradationCurveY\" V=\"0,0;half,1\" />\r\n",
       "Failed to parse Capture One curve preset, error 3"},
      {"above one", "\t<E K=\"GradationCurveY\" V=\"0,0;1,7\" />\r\n",
       "Failed to parse Capture One curve preset, error 3"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    TempDir dir;
    WriteFileBytes(dir / "p.copreset",
                   "<?xml version=\"1.0\"?>\r\n<SL Engine=\"1200\">\r\n" + others + k.Luminance + "</SL>");
    FourCurves c;
    TEnvelopeDots lum;
    SetCurve(lum, {{0, 1}, {16384, 2}});
    ReportRecorder reports;
    ASSERT_TRUE(LoadCaptureOneCurves(dir / "p.copreset", &c.M, &c.R, &c.G, &c.B, &lum));
    ASSERT_EQ(reports.Texts(), std::vector<std::string>{k.Message});
    EXPECT_EQ(PointsOf(lum), (TXY{{0, 1}, {16384, 2}}));
    EXPECT_EQ(PointsOf(c.M), (TXY{{0, 0}, {16384, 32767}}));
    EXPECT_EQ(PointsOf(c.B), (TXY{{0, 16384}, {16384, 32767}}));
    EXPECT_EQ(PointsOf(c.G), (TXY{{0, 8192}, {16384, 32767}}));
    EXPECT_EQ(PointsOf(c.R), (TXY{{0, 24575}, {16384, 32767}}));
  }
}

// A preset of which no curve can be read is refused.
TEST(CaptureOneCurves, APresetWithoutAnyCurveIsRefused) {
  TempDir dir;
  WriteFileBytes(dir / "p.copreset", "<?xml version=\"1.0\"?>\r\n<SL Engine=\"1200\">\r\n</SL>");
  FourCurves c;
  const auto before = c.All();
  ReportRecorder reports;
  EXPECT_FALSE(LoadCaptureOneCurves(dir / "p.copreset", &c.M, &c.R, &c.G, &c.B, nullptr));
  std::vector<std::string> said(4, "Failed to parse Capture One curve preset");
  said.push_back("LoadCaptureOneCurves failed - file " + (dir / "p.copreset").string() +
                 " holds no curve that can be loaded");
  EXPECT_EQ(reports.Texts(), said);
  EXPECT_EQ(c.All(), before);
}

// --- JSON ---

std::string JSONArray(int n, double scale) {
  std::string out = "[";
  char value[40];
  for (int i = 0; i < n; ++i) {
    std::snprintf(value, sizeof value, "%.17g", scale * i / (n - 1));
    out += (i ? ", " : "") + std::string(value);
  }
  return out + "]";
}

TEST(JSONCurves, ArraysAreSampledIntoSixtyFivePoints) {
  TempDir dir;
  // Red is missing: it reads the file's first array, which is green's.
  WriteFileBytes(dir / "t.json",
                 "{\n \"GreenTRC\": " + JSONArray(257, 1.0) + ",\n \"BlueTRC\": " + JSONArray(257, 0.5) + "\n}\n");
  FourCurves c;
  ReportRecorder reports;
  ASSERT_TRUE(LoadJSONCurves(dir / "t.json", &c.R, &c.G, &c.B));
  EXPECT_TRUE(reports.Texts().empty());
  ASSERT_EQ(c.G.Count(), 65);
  EXPECT_EQ(PointsOf(c.R), PointsOf(c.G));
  for (int i = 0; i < 65; ++i) {
    const int q = 4 * i;
    EXPECT_EQ(c.G.Point(i).X, q * 64);
    // Of 257 values the first 256 count: step q reads value 255*q/256.
    const double linear = (255 * q / 256) / 256.0;
    const double expected = std::min(32767.0, std::nearbyint(LinearToProPhoto(static_cast<float>(linear)) * 32768.0));
    EXPECT_EQ(c.G.Point(i).Y, static_cast<int32_t>(expected)) << q;
  }
  EXPECT_EQ(c.B.Point(64).Y, static_cast<int32_t>(std::nearbyint(LinearToProPhoto(255 / 512.0f) * 32768.0)));
}

TEST(JSONCurves, DamagedArraysAreRefusedAndTouchNothing) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no comma", "{\"RedTRC\": [0.5], \"GreenTRC\": [0, 1, 1], \"BlueTRC\": [0, 1, 1]}"},
      {"no array", "{\"RedTRC\": 5}"},
      {"unclosed", "{\"RedTRC\": [0, 0.5, 1"},
      {"not a number", "{\"RedTRC\": [0, 0.5, 1], \"GreenTRC\": [0, null, 1], \"BlueTRC\": [0, 1, 1]}"},
      {"empty", ""},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    WriteFileBytes(dir / "t.json", text);
    FourCurves c;
    const auto before = c.All();
    ReportRecorder reports;
    EXPECT_FALSE(LoadJSONCurves(dir / "t.json", &c.R, &c.G, &c.B));
    EXPECT_EQ(reports.Texts().size(), 1u);
    EXPECT_EQ(c.All(), before);
  }
}

}  // namespace
