/*
 * Checks the tables that hold, for a lightness row and a hue column, the largest chroma inside the
 * gamut, along with the code that limits colours by them. The search behind the tables is compared
 * with a plain reference rule, the lookup is traced with marked tables, and the precomputed cell
 * limits must agree with reading the cells one by one. Further tests save and reload the cache
 * file, damage it and make a save fail. The last group covers colour model preferences, whose
 * error messages are caught through a replaced message hook.
 */
#include "colour/GamutTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>

#include "base/Images128.h"
#include "base/ShowMessageUniversal.h"
#include "colour/ColorModelPreferences.h"
#include "support/TestSupport.h"
#include "support/WriteFaults.h"

using namespace vantorel::detail;

namespace {

// Hues are kept as fractions of a turn here, while the radius functions take radians.
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Equality is exact: the search may be quicker than the plain rule but must return the same float.
// The fixed seed makes a failing ray repeatable.
TEST(GamutTablesTest, SearchGivesThePlainRuleOnSampledRays) {
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> light(0.0, 100.0), turn(0.0, 1.0);
  for (int t = 0; t < GamutTableCount; ++t) {
    const auto id = static_cast<TGamutTableId>(t);
    for (int k = 0; k < 120; ++k) {
      // Table nodes (half steps as the generator samples them) and random rays.
      const double a = k % 2 ? light(gen) : 100.0 * (gen() % 1023) / 1022.0;
      const double theta = kTwoPi * (k % 2 ? turn(gen) : (gen() % 1024) / 1024.0);
      ASSERT_EQ(SearchGamutRadius(id, a, theta), PlainGamutRadius(id, a, theta))
          << "table " << t << " A " << a << " theta " << theta;
    }
  }
}

// A table whose every entry says which cell it is, to see which cells are read.
std::unique_ptr<TGamutChromaTable> MarkedTable() {
  // The row counts in thousands and the column in units, so no two cells share a value, and a
  // larger row always wins over a larger column.
  auto t = std::make_unique<TGamutChromaTable>();
  for (int i = 0; i < GamutTableRows; ++i)
    for (int j = 0; j < GamutTableColumns; ++j) t->Values[i][j] = static_cast<float>(1 + i * 1000 + j) / 1e6f;
  return t;
}

// The chroma is far above the entries of the marked table, so what comes back is the limit itself.
float LimitOf(const TGamutChromaTable& t, float a, double turn) {
  float hue = static_cast<float>(turn), chroma = 1e9f;
  LimitPolarChroma(hue, chroma, a, t);
  return chroma;
}

TEST(GamutTablesTest, LimitReadsTheCellAndItsNeighbours) {
  const auto t = MarkedTable();
  // Uses the same expression as the table, so values match exactly. For lightness 50 and hue 0.3
  // the position is 255.5 and 153.6, cell (255, 153), whose largest neighbour is (256, 154).
  // Lightness above 100 ends in row 511; below 0, or NaN, it counts as row 0 with neighbour 1.
  auto cell = [](int i, int j) { return static_cast<float>(1 + i * 1000 + j) / 1e6f; };
  // The largest of the seven reads is always row i + 1 (or i when at the top).
  EXPECT_EQ(LimitOf(*t, 100.0f, 0.3), cell(511, 154));
  EXPECT_EQ(LimitOf(*t, 150.0f, 0.3), cell(511, 154));
  EXPECT_EQ(LimitOf(*t, -5.0f, 0.3), cell(1, 154));
  EXPECT_EQ(LimitOf(*t, NAN, 0.3), cell(1, 154));
  // Hue just below one turn reads columns 511 and 0: 511 wins.
  EXPECT_EQ(LimitOf(*t, 50.0f, 0.9999), cell(256, 511));
  // At hue 0 the wrapped neighbour 511 is not consulted.
  EXPECT_EQ(LimitOf(*t, 50.0f, 0.0), cell(256, 1));
  // A negative hue is made non-negative in place.
  float hue = -0.25f, chroma = 0.0f;
  LimitPolarChroma(hue, chroma, 50.0f, *t);
  EXPECT_EQ(hue, 0.75f);
  EXPECT_EQ(chroma, 0.0f);
}

TEST(GamutTablesTest, ModelLimitKeepsAngleAndLeavesInsidePointsAlone) {
  // One limit everywhere removes the influence of angle and cell, leaving only the scaling to be
  // seen.
  auto t = std::make_unique<TGamutChromaTable>();
  for (auto& row : t->Values)
    for (float& v : row) v = 10.0f;
  float b = 3.0f, c = -4.0f;
  LimitModelChroma(50.0f, b, c, *t);
  EXPECT_EQ(b, 3.0f);
  EXPECT_EQ(c, -4.0f);
  // The radius is 50 and the limit 10, so both parts shrink by 0.2 and the angle stays.
  b = 30.0f, c = -40.0f;
  LimitModelChroma(50.0f, b, c, *t);
  EXPECT_NEAR(b, 6.0f, 1e-5f);
  EXPECT_NEAR(c, -8.0f, 1e-5f);
  b = NAN, c = 1.0f;  // no crash, nothing scaled by a NaN radius
  LimitModelChroma(NAN, b, c, *t);
  EXPECT_EQ(c, 1.0f);
}

TEST(GamutTablesTest, CacheFileRoundTripAndRejectsDamage) {
  vantorel::test::TempDir dir;
  auto tables = std::make_unique<TGamutChromaTable[]>(GamutTableCount);
  // One mark per table, each in another place, shows tables that were swapped or shifted in the
  // file.
  for (int t = 0; t < GamutTableCount; ++t) tables[t].Values[t][t] = 1.5f + t;
  // The folder "sub" does not exist yet, so saving has to create it.
  const auto file = dir / "sub" / "tables.bin";
  ASSERT_TRUE(SaveGamutTables(file, 42, tables.get()));
  auto back = std::make_unique<TGamutChromaTable[]>(GamutTableCount);
  ASSERT_TRUE(LoadGamutTables(file, 42, back.get()));
  for (int t = 0; t < GamutTableCount; ++t) EXPECT_EQ(back[t].Values[t][t], 1.5f + t);
  EXPECT_FALSE(LoadGamutTables(file, 43, back.get()));  // another key
  {
    // Opening for both reading and writing keeps the contents; output alone would truncate the
    // file. Only one byte changes and the size stays the same, so loading has to notice it from
    // the contents.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(1000);
    f.put('\x7f');
  }
  EXPECT_FALSE(LoadGamutTables(file, 42, back.get()));
  EXPECT_FALSE(LoadGamutTables(dir / "missing.bin", 42, back.get()));
}

TEST(GamutTablesTest, AFailedCacheSaveKeepsTheCacheThatWasThere) {
  vantorel::test::TempDir dir;
  auto tables = std::make_unique<TGamutChromaTable[]>(GamutTableCount);
  tables[0].Values[0][0] = 7.0f;
  const auto file = dir / "tables.bin";
  ASSERT_TRUE(SaveGamutTables(file, 42, tables.get()));
  const std::string before = vantorel::test::ReadFileBytes(file);
  tables[0].Values[0][0] = 8.0f;
  {
    // Half the size lets the write begin and then fail. The limit ends with this block, before the
    // file is read again.
    vantorel::test::ScopedFileSizeLimit full(before.size() / 2);
    EXPECT_FALSE(SaveGamutTables(file, 43, tables.get()));
  }
  EXPECT_EQ(vantorel::test::ReadFileBytes(file), before);
  // A partly written temporary file must not stay behind either.
  EXPECT_EQ(vantorel::test::FolderEntries(dir.Path()), std::set<std::string>{"tables.bin"});
}

TEST(GamutTablesTest, CacheFileFollowsXdgCacheHomeAndKey) {
  vantorel::test::ScopedEnv env("XDG_CACHE_HOME", "/some/cache");
  const auto file = GamutCacheFile();
  EXPECT_EQ(file.parent_path(), std::filesystem::path("/some/cache/Vantorel"));
  EXPECT_NE(file.filename().string().find("gamut-tables-"), std::string::npos);
  // The key has to be repeatable, or a saved cache would never be accepted again.
  EXPECT_EQ(GamutTablesKey(), GamutTablesKey());
}

TEST(GamutTablesTest, ProgramTablesCoverEveryCellCorner) {
  // The shipped entry may lie above the corner radius, never below it.
  std::mt19937 gen(99);
  for (int t = 0; t < GamutTableCount; ++t) {
    const auto id = static_cast<TGamutTableId>(t);
    const TGamutChromaTable& table = GamutTable(id);
    for (int k = 0; k < 40; ++k) {
      // Row 511 is lightness 100. Columns stop at 511 because column 512 repeats column 0, closing
      // the circle for reads at the last hue.
      const int i = gen() % GamutTableRows, j = gen() % 512;
      const float corner = PlainGamutRadius(id, 100.0 * i / 511, kTwoPi * j / 512);
      EXPECT_GE(table.Values[i][j], corner) << t << " " << i << " " << j;
      EXPECT_EQ(table.Values[i][512], table.Values[i][0]);
    }
  }
}

TEST(GamutTablesTest, PrecomputedCellLimitsGiveTheSevenReadLimit) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> light(-5.0f, 105.0f), plane(-150.0f, 150.0f);
  for (int t = 0; t < GamutTableCount; ++t) {
    const TGamutChromaTable& program = GamutTable(static_cast<TGamutTableId>(t));
    ASSERT_NE(GamutCellLimits(program), nullptr);
    // The precomputed limits belong to the program's own table objects, not to their values, so an
    // equal copy has none and takes the slower path. Both paths must give identical floats.
    auto copy = std::make_unique<TGamutChromaTable>(program);  // not one of ours: read cell by cell
    ASSERT_EQ(GamutCellLimits(*copy), nullptr);
    for (int k = 0; k < 2000; ++k) {
      // Lightness runs past both ends so that the clamping is compared too, and the hues below
      // start at -0.3 to include the wrap to non-negative.
      const float a = light(gen);
      float b1 = plane(gen), c1 = plane(gen), b2 = b1, c2 = c1;
      LimitModelChroma(a, b1, c1, program);
      LimitModelChroma(a, b2, c2, *copy);
      ASSERT_EQ(b1, b2);
      ASSERT_EQ(c1, c2);
      float h1 = static_cast<float>(k) / 2000.0f - 0.3f, h2 = h1, r1 = plane(gen), r2 = r1;
      LimitPolarChroma(h1, r1, a, program);
      LimitPolarChroma(h2, r2, a, *copy);
      ASSERT_EQ(r1, r2);
    }
  }
}

TEST(ColorModelPreferencesTest, ColourSpaceNames) {
  EXPECT_EQ(LinearColorSpaceName(0), "None");
  EXPECT_EQ(LinearColorSpaceName(3), "LAB");
  EXPECT_EQ(LinearColorSpaceName(4), "Custom colorspace");
  EXPECT_EQ(LinearColorSpaceName(5), "Invalid LCS: 5");
  EXPECT_EQ(LinearColorSpaceName(255), "Invalid LCS: 255");
}

// The hook is a free function, so the messages it receives are collected in a global that SetUp
// empties before each test.
std::vector<std::string> gReports;
void Record(const std::string& t) { gReports.push_back(t); }

// Halving makes it plain that the callback ran, and alpha does not pass through it.
void Halve(float& a, float& b, float& c, float x, float y, float z) { a = x / 2, b = y / 2, c = z / 2; }

// Puts the previous message hook back in TearDown, which also runs after a failed assertion, so
// later tests do not report into this list.
class PreferencesTest : public ::testing::Test {
protected:
  void SetUp() override {
    gReports.clear();
    FOld = SetShowMessageProc(&Record);
  }
  void TearDown() override { SetShowMessageProc(FOld); }
  TShowMessageProc FOld = nullptr;
};

TEST_F(PreferencesTest, InitKeepsGammaId) {
  TColorModelPreferences p;
  // Sets the four members to values other than their defaults, so that the reset of three and the
  // survival of GammaId both show.
  p.Param = 3, p.GammaId = 7, p.CallbackData = &p, p.Callback = Halve;
  p.Init();
  EXPECT_EQ(p.Param, 0.0f);
  EXPECT_EQ(p.GammaId, 7);
  EXPECT_EQ(p.CallbackData, nullptr);
  EXPECT_EQ(p.Callback, nullptr);
}

TEST_F(PreferencesTest, ConvertColorspaceToGamma) {
  TColorModelPreferences p;
  TBGRAPixel128 in, out;
  in.R = 0.2f, in.G = 0.5f, in.B = 0.8f, in.A = 0.3f;
  p.ConvertColorspaceToGamma(in, lcsLinearRGB, out);
  EXPECT_EQ(out.R, LinearToGammaSRGB(0.2f));
  EXPECT_EQ(out.G, LinearToGammaSRGB(0.5f));
  EXPECT_EQ(out.B, LinearToGammaSRGB(0.8f));
  EXPECT_EQ(out.A, 0.3f);
  EXPECT_TRUE(gReports.empty());

  // A space without a conversion copies the colour through and reports it once.
  p.ConvertColorspaceToGamma(in, lcsLAB, out);
  EXPECT_EQ(out.R, 0.2f);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0], "TColorModelPreferences.ConvertColorspaceToGamma - not implemented");

  gReports.clear();
  // A custom space without a callback also copies the colour, but silently; once one is installed,
  // it replaces the colour channels and alpha is carried over from the input.
  p.ConvertColorspaceToGamma(in, lcsCustom, out);  // no callback installed
  EXPECT_EQ(out.G, 0.5f);
  p.Callback = Halve, p.CallbackData = &p;
  p.ConvertColorspaceToGamma(in, lcsCustom, out);
  EXPECT_EQ(out.R, 0.1f);
  EXPECT_EQ(out.B, 0.4f);
  EXPECT_EQ(out.A, 0.3f);
  EXPECT_TRUE(gReports.empty());

  // A NaN parameter with this gamma id gives two reports, yet the conversion goes on with the
  // exponent 2.4.
  p.GammaId = 16, p.Param = NAN;
  p.ConvertColorspaceToGamma(in, lcsLinearRGB, out);
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_EQ(gReports[0], "Exception 1 in TColorModelPreferences.ConvertColorspaceToGamma");
  EXPECT_EQ(gReports[1], "Exception 2 in TColorModelPreferences.ConvertColorspaceToGamma");
  EXPECT_EQ(out.R, LinearToPowerGamma(0.2f, 2.4f));  // still converted
  gReports.clear();
  // This parameter is refused instead: one report, and the colour comes out unconverted.
  p.GammaId = 0, p.Param = 2000;
  p.ConvertColorspaceToGamma(in, 1, out);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0], "Exception 3 in TColorModelPreferences.ConvertColorspaceToGamma");
  EXPECT_EQ(out.R, 0.2f);
}

}  // namespace
