/*
 * Checks the observer lookup against a colord reference table, then between and beyond its knots,
 * and goes on to the XYZ/xyY conversions and the chromaticity chart. ReadCmf supplies the
 * reference rows, and the test that uses them skips itself where the file is not installed. The
 * other tests rely on fixed numbers and on properties of the curves, so they need no installed
 * data.
 */
#include "colour/CIEObserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kColordCmf = "/usr/share/colord/cmf/CIE1931-2deg-XYZ.cmf";

// The three rows of numbers between BEGIN_DATA and END_DATA.
std::vector<std::vector<double>> ReadCmf(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::vector<std::vector<double>> rows;
  bool data = false;
  while (std::getline(in, line)) {
    // BEGIN_DATA is also a prefix of BEGIN_DATA_FORMAT, so without the FORMAT test the format
    // section would be read as rows.
    if (line.rfind("BEGIN_DATA", 0) == 0 && line.find("FORMAT") == std::string::npos) {
      data = true;
      continue;
    }
    if (line.rfind("END_DATA", 0) == 0 && line.find("FORMAT") == std::string::npos) break;
    if (!data) continue;
    std::istringstream s(line);
    std::vector<double> row;
    // Extraction stops at the first token that is not a number; a blank line inside the data still
    // adds an empty row.
    for (double v; s >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(CIEObserver, MatchesColordTableEveryFiveNanometres) {
  if (!std::filesystem::exists(kColordCmf)) GTEST_SKIP() << "colord-data is not installed";
  const auto rows = ReadCmf(kColordCmf);
  // A file that cannot be opened or has no data section gives no rows and stops here, before the
  // loop indexes them.
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(rows[0].size(), 95u);
  for (int i = 0; i < 95; ++i) {
    const int nm = 360 + 5 * i;
    const TCIEObserverValue v = CIEObserverValue(nm);
    EXPECT_NEAR(v.X, rows[0][size_t(i)], 1e-6) << nm;
    EXPECT_NEAR(v.Y, rows[1][size_t(i)], 1e-6) << nm;
    EXPECT_NEAR(v.Z, rows[2][size_t(i)], 1e-6) << nm;
  }
}

TEST(CIEObserver, InBetweenValuesFollowTheCurvesAndOutsideIsZero) {
  // Where the curve is monotone across four knots, the whole-nanometre
  // values between the middle two lie between them.
  const auto component = [](const TCIEObserverValue& v, int k) { return k == 0 ? v.X : k == 1 ? v.Y : v.Z; };
  int checked = 0;
  for (int k = 0; k < 3; ++k) {
    // Running from 365 to 820 keeps all four knots, knot - 5 to knot + 10, inside 360..830; beyond
    // that the lookup returns 0 and would fake a slope.
    for (int knot = 365; knot + 10 <= 830; knot += 5) {
      const double p0 = component(CIEObserverValue(knot - 5), k), p1 = component(CIEObserverValue(knot), k);
      const double p2 = component(CIEObserverValue(knot + 5), k), p3 = component(CIEObserverValue(knot + 10), k);
      const bool rising = p0 < p1 && p1 < p2 && p2<p3, falling = p0> p1 && p1 > p2 && p2 > p3;
      if (!rising && !falling) continue;
      for (int nm = knot + 1; nm < knot + 5; ++nm) {
        const double v = component(CIEObserverValue(nm), k);
        EXPECT_GE(v, std::min(p1, p2) - 1e-4) << k << " " << nm;
        EXPECT_LE(v, std::max(p1, p2) + 1e-4) << k << " " << nm;
        ++checked;
      }
    }
  }
  // Each monotone stretch adds four checks, so at least 126 stretches must qualify; the loop
  // cannot pass with nothing tested.
  EXPECT_GT(checked, 500);
  // The x-bar peak lies between the knots at 595 and 605 and rises above both.
  EXPECT_GT(std::max(CIEObserverValue(598).X, CIEObserverValue(599).X), 1.0622);
  for (int nm : {359, 831, -5, 100000}) {
    const TCIEObserverValue v = CIEObserverValue(nm);
    EXPECT_EQ(v.X, 0);
    EXPECT_EQ(v.Y, 0);
    EXPECT_EQ(v.Z, 0);
  }
  for (int nm = 360; nm <= 830; ++nm) {
    const TCIEObserverValue v = CIEObserverValue(nm);
    EXPECT_GE(v.X, 0);
    EXPECT_GE(v.Y, 0);
    EXPECT_GE(v.Z, 0);
  }
}

TEST(CIEObserver, xyYConversionsRoundTripAndGuard) {
  const TxyY d65 = XYZToxyY(0.95047, 1.0, 1.08883);
  EXPECT_NEAR(d65.x, 0.3127, 1e-4);
  EXPECT_NEAR(d65.y, 0.3290, 1e-4);
  EXPECT_EQ(d65.Y, 1.0);
  const TXYZ back = xyYToXYZ(d65.x, d65.y, d65.Y);
  EXPECT_NEAR(back.X, 0.95047, 1e-12);
  EXPECT_NEAR(back.Z, 1.08883, 1e-12);

  const TxyY none = XYZToxyY(0, 0, 0);
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.y, 0);
  EXPECT_EQ(none.Y, 0);
  // A negative sum is guarded as well: plain division would give -1 / -1 = 1.
  EXPECT_EQ(XYZToxyY(-1, 0, 0).x, 0);

  // y = 0 is floored, never a division by zero.
  const TXYZ floored = xyYToXYZ(0.3, 0, 0.5);
  EXPECT_NEAR(floored.X, 0.3 * 0.5 / 0.00001, 1e-6);
  EXPECT_TRUE(std::isfinite(floored.Z));
}

TEST(CIEObserver, ChromaticityChartGreyOutsideColouredAtWhite) {
  // The dialog's plane: -0.1 .. 0.9 on both axes.
  const int w = 200, h = 200;
  const TImage32Holder chart = DrawChromaticityChart(w, h, 0.9, -0.1, 0.9, -0.1);
  ASSERT_NE(chart.I.Data, nullptr);
  ASSERT_EQ(chart.I.Width, w);
  // Row 0 is the top, so y is flipped: white at (0.3127, 0.3290) lands in column 83, row 114. A y
  // of -0.1 would give row 200, one past the last. The mask drops the top byte.
  const auto at = [&](double x, double y) {
    const int c = int(std::lround((x + 0.1) * w));
    const int r = h - int(std::lround((y + 0.1) * h));
    return chart.I.Data[size_t(r) * w + size_t(c)] & 0xFFFFFFu;
  };
  EXPECT_EQ(at(0.05, 0.05), 0x404040u);
  EXPECT_EQ(at(0.85, 0.85), 0x404040u);
  const uint32_t white = at(0.3127, 0.3290);
  EXPECT_NE(white, 0x404040u);
  // D65 at Y = 0.4 y is a near-neutral mid grey.
  const int r = (white >> 16) & 255, g = (white >> 8) & 255, b = white & 255;
  EXPECT_NEAR(r, g, 12);
  EXPECT_NEAR(b, g, 12);
  EXPECT_GT(g, 64);
  // Towards the green corner the colour leans green.
  const uint32_t green = at(0.2, 0.7);
  EXPECT_GT(int((green >> 8) & 255), int((green >> 16) & 255));

  EXPECT_EQ(DrawChromaticityChart(0, 10, 1, 0, 1, 0).I.Data, nullptr);
  // Each axis takes its maximum before its minimum, so 0, 1 is a reversed range and yields no
  // image.
  EXPECT_EQ(DrawChromaticityChart(10, 10, 0, 1, 1, 0).I.Data, nullptr);
}
