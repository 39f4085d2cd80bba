#include "pipeline/ControlledParameterGrid.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ParamsTestSupport.h"
#include "base/ShowMessageUniversal.h"
#include "pipeline/ChannelMixerGrid.h"
#include "platform/PlatformMessages.h"
#include "support/TestSupport.h"
#include "support/WriteFaults.h"

using vantorel::test::ReportRecorder;

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

class GridParameterTest : public ::testing::Test {
protected:
  void SetUp() override { ResetShowMessageState(); }
  void TearDown() override { ResetShowMessageState(); }
  ScopedRecordingSink FSink;
};

}  // namespace

TEST_F(GridParameterTest, StreamOfANineByNineGrid) {
  TControlledParameterGrid g(nullptr, nullptr, "ABGrid", 9, 9, -1000, 1000, -1000, 1000);
  EXPECT_EQ(g.Lattice->Name, "ABGrid");
  std::ostringstream out;
  EXPECT_EQ(g.SaveToStream(out), 8136);
  const std::string s = out.str();
  EXPECT_EQ(s.substr(0, 8), Bytes({0xC6, 0x47, 0x72, 0x64, 0x44, 0x47, 0x52, 0x44}));
  g.Lattice->Dots[3][4].X = 77;
  std::istringstream in(s);
  ASSERT_TRUE(g.LoadFromStream(in));
  EXPECT_EQ(g.Lattice->Dots[3][4].X, -250);
}

TEST_F(GridParameterTest, AnotherTagIsReported) {
  ReportRecorder rec;
  TControlledParameterGrid g(nullptr, nullptr, "ABGrid", 3, 3, -1000, 1000, -1000, 1000);
  std::istringstream in(std::string("xx") + "\xC6" + "int" + "more");
  in.seekg(2);
  EXPECT_FALSE(g.LoadFromStream(in));
  EXPECT_TRUE(rec.Contains(
      "Error in TControlledParameterGrid.LoadFromStream, data corrupt at position 6 while reading ABGrid"));
}

TEST_F(GridParameterTest, LatticeChangesReachParameterAndOwner) {
  TSectionPreset unit(nullptr, nullptr, "Unit");
  auto* g = unit.CreateParameter<TControlledParameterGrid>("ABGrid", 5, 5, -1000, 1000, -1000, 1000);
  std::vector<std::string> calls;
  g->OnChange = [&](TControlledParameter* s) { calls.push_back(s == g ? "param" : "?"); };
  unit.OnOwnerChange = [&](TControlledParameter* s) { calls.push_back(s == &unit ? "owner" : "?"); };
  g->Lattice->NotifyChange();
  EXPECT_EQ(calls, (std::vector<std::string>{"param", "owner"}));
}

TEST_F(GridParameterTest, TextFormRoundTrips) {
  TControlledParameterGrid g(nullptr, nullptr, "Mix", 2, 1, -1000, 1000, -1000, 1000);
  const std::string text = g.GetXML();
  EXPECT_EQ(text,
            "<grid name=\"Mix\" colcount=\"2\" rowcount=\"1\" maxx=\"1000\" maxy=\"1000\" minx=\"-1000\" "
            "miny=\"-1000\" circular=\"0\">\n"
            "<pointpinned>1</pointpinned>\n<pointx>-1000</pointx>\n<pointy>0</pointy>\n<pointz>0</pointz>\n"
            "<pointpinned>1</pointpinned>\n<pointx>1000</pointx>\n<pointy>0</pointy>\n<pointz>0</pointz>\n"
            "</grid>\n");
  TControlledParameterGrid h(nullptr, nullptr, "Mix", 9, 9, -500, 500, -500, 500);
  int changes = 0;
  h.OnChange = [&](TControlledParameter*) { ++changes; };
  ASSERT_TRUE(h.SetFromXML(text));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(h.Lattice->Cols, 2);
  EXPECT_EQ(h.Lattice->Rows, 1);
  EXPECT_EQ(h.Lattice->MinX, -1000);
  EXPECT_EQ(h.GetXML(), text);
}

TEST_F(GridParameterTest, TextElementOrderIsRowsThenColumns) {
  std::string text = "<grid name=\"G\" colcount=\"3\" rowcount=\"2\" circular=\"0\">\n";
  for (int k = 0; k < 6; ++k)
    text += "<pointpinned>1</pointpinned>\n<pointx>" + std::to_string(100 + k) + "</pointx>\n<pointy>" +
            std::to_string(k) + "</pointy>\n<pointz>0</pointz>\n";
  text += "</grid>\n";
  TControlledParameterGrid g(nullptr, nullptr, "G", 2, 2, 0, 10, 0, 10);
  ASSERT_TRUE(g.SetFromXML(text));
  EXPECT_EQ(g.Lattice->Dots[0][1].X, 103);
  EXPECT_EQ(g.Lattice->Dots[2][0].X, 102);
  // Missing bounds take their defaults.
  EXPECT_EQ(g.Lattice->MaxX, 1000);
  EXPECT_EQ(g.Lattice->MaxY, 1000);
  EXPECT_EQ(g.Lattice->MinX, -1000);
  EXPECT_EQ(g.Lattice->MinY, -1000);
}

TEST_F(GridParameterTest, BadCountsAreRefusedWithTheLatticeUnchanged) {
  struct Case {
    const char* attrs;
    const char* message;
  } cases[] = {
      {"colcount=\"0\" rowcount=\"2\"", "Error parsing Grid cols from XML: "},
      {"colcount=\"2\" rowcount=\"-3\"", "Error parsing Grid rows from XML: "},
      {"colcount=\"100000\" rowcount=\"2\"", "Error parsing Grid cols from XML: "},
      {"colcount=\"900\" rowcount=\"900\"", "Error parsing Grid rows from XML: "},
  };
  for (const auto& c : cases) {
    TControlledParameterGrid g(nullptr, nullptr, "G", 3, 3, -1000, 1000, -1000, 1000);
    const std::string before = g.GetXML();
    FSink->Clear();
    EXPECT_FALSE(g.SetFromXML(std::string("<grid name=\"G\" ") + c.attrs + ">\n</grid>\n")) << c.attrs;
    EXPECT_EQ(g.GetXML(), before);
    ASSERT_EQ(FSink->Count(), 1u);
    EXPECT_EQ(FSink->Texts()[0].rfind(c.message, 0), 0u) << FSink->Texts()[0];
  }
}

TEST(GridTools, ProcessGridByCurveWithIdentityCurves) {
  T2DEnvelopeDots L;
  L.SetBounds(-1000, -1000, 1000, 1000);
  L.SetNumberOfDotsCol(9);
  L.SetNumberOfDotsRow(9);
  L.InitializeRectangular(true);
  TEnvelopeDots cx, cy;
  cx.SetKind(0);
  cy.SetKind(0);
  ProcessGridByCurve(L, cx, cy);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) {
      EXPECT_NEAR(L.Dots[i][j].X, L.StartDots[i][j].X, 1);
      EXPECT_NEAR(L.Dots[i][j].Y, L.StartDots[i][j].Y, 1);
      EXPECT_EQ(L.Dots[i][j].Pinned, 1);
    }
  T2DEnvelopeDots flat;
  flat.SetBounds(5, -1000, 5, 1000);
  flat.SetNumberOfDotsCol(3);
  flat.SetNumberOfDotsRow(3);
  flat.InitializeRectangular(true);
  ProcessGridByCurve(flat, cx, cy);
  EXPECT_EQ(flat.Dots[1][1].Pinned, 0);
}

class ChannelMixerPresetTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetShowMessageState();
    FLattice.SetBounds(-1000, -1000, 1000, 1000);
    FLattice.SetNumberOfDotsCol(3);
    FLattice.SetNumberOfDotsRow(1);
    FLattice.InitializeRectangular(true);
  }
  void TearDown() override { ResetShowMessageState(); }
  std::string LastBox() { return FSink->Texts().empty() ? std::string() : FSink->Texts().back(); }
  ScopedRecordingSink FSink;
  vantorel::test::TempDir FDir;
  T2DEnvelopeDots FLattice;
};

TEST_F(ChannelMixerPresetTest, IdentityPresetBytes) {
  const std::string identity = Bytes({0,    1, 0, 0, 0, 0x64, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0,
                                      0x64, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0x64, 0, 0, 0, 0}) +
                               std::string(10, '\0');
  ASSERT_EQ(identity.size(), 44u);
  TMixerMatrix id;
  MatrixIdentity(id);
  EXPECT_EQ(ChannelMixerPresetBytes(id), identity);
  for (int mode : {0, 1}) {
    ChannelMixerToGridBox(id, &FLattice, true, mode != 0);
    const auto file = FDir / ("identity" + std::to_string(mode) + ".cha");
    ASSERT_TRUE(SaveGridPreset(&FLattice, file, mode));
    EXPECT_EQ(vantorel::test::ReadFileBytes(file), identity) << mode;
  }
}

TEST_F(ChannelMixerPresetTest, LoadThenSaveGivesTheSameFileInBothModes) {
  TMixerMatrix M;
  MatrixIdentity(M);
  M.m00 = 0.8, M.m01 = 0.3, M.m02 = -0.1;
  M.m10 = 0.1, M.m11 = 0.85, M.m12 = 0.05;
  M.m20 = 0.0, M.m21 = 0.2, M.m22 = 0.8;
  const std::string bytes = ChannelMixerPresetBytes(M);
  const auto file = FDir / "m.cha";
  vantorel::test::WriteFileBytes(file, bytes);
  for (int mode : {0, 1}) {
    ASSERT_TRUE(LoadGridPreset(&FLattice, file, mode));
    const auto again = FDir / ("again" + std::to_string(mode) + ".cha");
    ASSERT_TRUE(SaveGridPreset(&FLattice, again, mode));
    EXPECT_EQ(vantorel::test::ReadFileBytes(again), bytes) << mode;
  }
}

TEST_F(ChannelMixerPresetTest, OffsetsAndNegativeValuesRead) {
  TMixerMatrix id;
  MatrixIdentity(id);
  std::string bytes = ChannelMixerPresetBytes(id);
  bytes[30] = static_cast<char>(0xFF);
  bytes[31] = static_cast<char>(0x9C);
  const auto file = FDir / "offset.cha";
  vantorel::test::WriteFileBytes(file, bytes);
  TMixerMatrix loaded;
  ASSERT_TRUE(LoadGridPreset(&FLattice, file, 0, &loaded));
  EXPECT_FLOAT_EQ(loaded.OffsetB, -1.0f);
  EXPECT_DOUBLE_EQ(loaded.m11, 1.0);
}

TEST_F(ChannelMixerPresetTest, WrongSizesAndMissingFilesAreRefused) {
  for (size_t size : {43u, 45u}) {
    const auto file = FDir / ("bad" + std::to_string(size) + ".cha");
    vantorel::test::WriteFileBytes(file, std::string(size, '\0'));
    const int32_t before = FLattice.Dots[1][0].X;
    EXPECT_FALSE(LoadGridPreset(&FLattice, file, 0));
    EXPECT_NE(LastBox().find("Incorrect file size: " + file.string()), std::string::npos);
    EXPECT_EQ(FLattice.Dots[1][0].X, before);
  }
  EXPECT_FALSE(LoadGridPreset(&FLattice, FDir / "none.cha", 0));
  EXPECT_NE(LastBox().find("File not found: "), std::string::npos);
  EXPECT_FALSE(SaveGridPreset(&FLattice, FDir / "no-such-folder" / "x.cha", 0));
  EXPECT_NE(LastBox().find("Failed to save preset: "), std::string::npos);
}

TEST_F(ChannelMixerPresetTest, AFailedSaveKeepsTheEarlierPreset) {
  TMixerMatrix id;
  MatrixIdentity(id);
  ChannelMixerToGridBox(id, &FLattice, true, false);
  const auto file = FDir / "kept.cha";
  vantorel::test::WriteFileBytes(file, "an earlier preset");
  {
    vantorel::test::ScopedFileSizeLimit full(20);  // less than the 44 bytes of a preset
    EXPECT_FALSE(SaveGridPreset(&FLattice, file, 0));
  }
  EXPECT_NE(LastBox().find("Failed to save preset: " + file.string()), std::string::npos);
  EXPECT_EQ(vantorel::test::ReadFileBytes(file), "an earlier preset");
  EXPECT_EQ(vantorel::test::FolderEntries(FDir.Path()), std::set<std::string>{"kept.cha"});
}

TEST_F(ChannelMixerPresetTest, ValuesBeyondSixteenBitsAreClampedNotWrapped) {
  TMixerMatrix M;
  MatrixIdentity(M);
  M.m00 = 400.0;  // 40000 hundredths
  M.m01 = -400.0;
  M.OffsetR = 1000.0f;
  const std::string b = ChannelMixerPresetBytes(M);
  EXPECT_EQ(b.substr(4, 4), Bytes({0x7F, 0xFF, 0x80, 0x00}));
  EXPECT_EQ(b.substr(10, 2), Bytes({0x7F, 0xFF}));
}

TEST_F(GridParameterTest, EveryTruncationOfTheGridValueIsRefusedWithoutChange) {
  TControlledParameterGrid src(nullptr, nullptr, "G", 4, 3, -1000, 1000, -1000, 1000);
  src.Lattice->Dots[1][1].X = 55;
  std::ostringstream out;
  src.SaveToStream(out);
  const std::string s = out.str();
  TControlledParameterGrid g(nullptr, nullptr, "G", 6, 5, -500, 500, -500, 500);
  g.Lattice->Dots[2][2].Z = 9;
  const std::string before = g.GetXML();
  int changes = 0;
  g.OnChange = [&](TControlledParameter*) { ++changes; };
  ReportRecorder quiet;
  for (size_t n = 0; n < s.size(); ++n) {
    std::istringstream in(s.substr(0, n));
    ASSERT_FALSE(g.LoadFromStream(in)) << n;
    ASSERT_EQ(g.GetXML(), before) << n;
  }
  EXPECT_EQ(changes, 0);
  std::istringstream whole(s);
  EXPECT_TRUE(g.LoadFromStream(whole));
  EXPECT_EQ(g.Lattice->Dots[1][1].X, 55);
  EXPECT_EQ(changes, 1);
}
