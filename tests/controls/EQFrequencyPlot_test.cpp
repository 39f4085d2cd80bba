/*
 * Checks the equalizer plot by its numbers and by its drawn pixels. The fixture shows a plot
 * widget at a fixed size; the tests set bands, axis limits or analyzers directly on its fields,
 * then ask the mapping functions, send mouse events, or grab the face and compare single pixels.
 * Tests about markers and dragging take their coordinates from FreqToX and GainToY, so the mapping
 * test has to pin those two down first. SetSubValueS writes nothing while ControllerNumber is
 * below 1.
 */
#include "controls/EQFrequencyPlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ControlsTestSupport.h"

using namespace vantorel::test;

namespace {

// Colour of the response line and of the marker outlines, in the form Bgr returns, so it compares
// directly with At.
constexpr uint32_t kGraph = 0x506030;

class EQPlotTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    plot.resize(302, 202);  // PW 300, PH 200
    plot.show();
  }
  uint32_t At(const QImage& face, int x, int y) { return Bgr(face.pixel(x, y)); }
  TEQFrequencyPlot plot;
};

TEST_F(EQPlotTest, MappingsFollowTheLogAxisAndClamp) {
  EXPECT_EQ(plot.PW, 300);
  EXPECT_EQ(plot.PH, 200);
  EXPECT_EQ(plot.FreqToX(0), 0) << "a fresh band sits at x 0";
  EXPECT_EQ(plot.FreqToX(19), 0);
  EXPECT_EQ(plot.FreqToX(30), 2);  // x0 inside the clamp and after rounding
  EXPECT_EQ(plot.FreqToX(20000), 301);
  const double r = std::log2(20000.0 / 30.0);
  // log2(1000 / 30) is about 5.06 and r about 9.38, so the term is 0.539 * 300 + 1 = 162.8,
  // rounded to 163, and x is 164.
  EXPECT_EQ(plot.FreqToX(1000), 1 + static_cast<int>(std::lround(std::log2(1000.0 / 30) / r * 300 + 1)));
  EXPECT_EQ(plot.XToFreq(-500), 20);
  EXPECT_EQ(plot.XToFreq(5000), 20000);
  EXPECT_EQ(plot.XToFreq(1), 30);
  EXPECT_EQ(plot.XToFreq(301), 20000);
  EXPECT_EQ(plot.GainToY(0), 101);
  EXPECT_EQ(plot.GainToY(24), 1);
  EXPECT_FLOAT_EQ(plot.YToGain(1), 24.0f);
  EXPECT_FLOAT_EQ(plot.YToGain(101), 0.0f);
}

TEST_F(EQPlotTest, FlatResponseAndSelectedBandHighlight) {
  const QImage face = Face(&plot);
  const int y = static_cast<int>(std::lround(0.5 * plot.PH + plot.y0));
  // Starting at 20 keeps the samples clear of band 0's marker, whose outline has the same colour
  // as the line.
  for (int x = 20; x < 300; x += 13) {
    EXPECT_EQ(At(face, x, y), kGraph) << x;
    EXPECT_NE(At(face, x, y - 1), kGraph) << x;
  }
  // Band 0, selected from the start, is filled at its marker at x 0.
  EXPECT_EQ(At(face, 1, y - 1), TEQFrequencyPlot::BrushColor);
  EXPECT_EQ(At(face, 4, y - 3), kGraph) << "right side of the square marker";
}

TEST_F(EQPlotTest, NoBandsDrawNoResponseNorMarkers) {
  plot.SetNumBands(0);
  EXPECT_EQ(plot.ControllersCount, 0);
  const QImage face = Face(&plot);
  const int y = 101;
  for (int x = 0; x < 302; x += 3) EXPECT_NE(At(face, x, y), kGraph) << x;
  EXPECT_EQ(At(face, 1, y - 1), 0u);
  EXPECT_FALSE(plot.ReadoutText().empty());
}

TEST_F(EQPlotTest, NineBandsAreHeldToEight) {
  plot.SetNumBands(9);
  EXPECT_EQ(plot.NumBands(), 8);
  EXPECT_EQ(plot.ControllersCount, 16);
  plot.SelectedBand = -1;
  plot.Bands[7] = TEQBand{1000, 12.0f, 0.0f, 0};
  const QImage face = Face(&plot);
  const int x = plot.FreqToX(1000), y = plot.GainToY(12.0f);
  EXPECT_EQ(At(face, x + 4, y), kGraph);
  EXPECT_EQ(At(face, x - 4, y), kGraph);
  EXPECT_NE(At(face, x, y), kGraph);
}

TEST_F(EQPlotTest, DragHoldsGainAndFrequencyInRange) {
  plot.Bands[0] = TEQBand{1000, 0.0f, 0.0f, 0};
  plot.SelectedBand = 3;
  EventLog log;
  plot.ControllerNumber = 40;
  plot.OnControllerChange = log.RecordChange("change");
  const QPoint marker(plot.FreqToX(1000), plot.GainToY(0));
  Press(&plot, marker);
  EXPECT_EQ(plot.SelectedBand, 0);
  ASSERT_TRUE(plot.Dragging());
  // The pointer goes far past the top left, later past the bottom right. Gain stops at 18 and -18,
  // short of the axis end at 24.
  Move(&plot, QPoint(-400, -300));
  EXPECT_FLOAT_EQ(plot.Bands[0].Gain, 18.0f);
  EXPECT_EQ(plot.Bands[0].Frequency, 20);
  Move(&plot, QPoint(2000, 900));
  EXPECT_FLOAT_EQ(plot.Bands[0].Gain, -18.0f);
  EXPECT_EQ(plot.Bands[0].Frequency, 20000);
  EXPECT_EQ(log.Count("change"), 4);  // frequency then gain, per move
  Release(&plot, QPoint(2000, 900));
  EXPECT_FALSE(plot.Dragging());
}

TEST_F(EQPlotTest, PressFarFromMarkersSelectsNothingAndTiesGoLow) {
  plot.Bands[0] = TEQBand{1000, 0.0f, 0.0f, 0};
  plot.Bands[1] = TEQBand{1000, 0.0f, 0.0f, 0};
  plot.Bands[2] = TEQBand{5000, 6.0f, 0.0f, 0};
  for (int b = 3; b < 6; ++b) plot.Bands[b] = TEQBand{15000, -12.0f, 0.0f, 0};
  const int x = plot.FreqToX(1000), y = plot.GainToY(0);
  // Bands 0 and 1 share one position and the lower index wins. Distance is the sum of both
  // offsets: 6 + 3 = 9 still hits, 6 + 4 = 10 misses.
  EXPECT_EQ(plot.BandAt(x + 3, y + 2), 0);
  EXPECT_EQ(plot.BandAt(x + 6, y + 3), 0);
  EXPECT_EQ(plot.BandAt(x + 6, y + 4), -1) << "distance 10";
  plot.SelectedBand = 2;
  Press(&plot, QPoint(x + 5, y + 5));
  EXPECT_EQ(plot.SelectedBand, 2);
  EXPECT_FALSE(plot.Dragging());
  Move(&plot, QPoint(5, 5));
  EXPECT_FLOAT_EQ(plot.Bands[2].Gain, 6.0f);
  Release(&plot, QPoint(5, 5));
}

TEST_F(EQPlotTest, SubControllersReadBackWhatWasWritten) {
  plot.SetControllersPerBand(3);
  EXPECT_EQ(plot.ControllersCount, 18);
  plot.SetSubValueS(1, 0.75f);
  EXPECT_FLOAT_EQ(plot.Bands[0].Gain, 0.0f) << "ControllerNumber below 1: writes do nothing";
  plot.ControllerNumber = 1;
  struct Case {
    int32_t index;
    float value;
  };
  // The index is band * 3 plus the field, here 0 for frequency, 1 for gain and 2 for poles. So 4
  // is the gain of band 1, and 0.25 gives (0.25 - 0.5) * 36 = -9.
  for (const Case& c : {Case{0, 0.5f}, Case{1, 0.75f}, Case{4, 0.25f}, Case{5, 1.0f}, Case{17, 0.0f}}) {
    plot.SetSubValueS(c.index, c.value);
    EXPECT_NEAR(plot.GetSubValueS(c.index), c.value, 2e-3) << c.index;
  }
  EXPECT_FLOAT_EQ(plot.Bands[1].Gain, -9.0f);
  EXPECT_EQ(plot.Bands[1].Poles, 1);
  EXPECT_FLOAT_EQ(plot.GetSubValueS(18), -1.0f);
  EXPECT_FLOAT_EQ(plot.GetSubValueS(-1), -1.0f);
  // Index 18 would be the first field of band 6, just past the six in use.
  plot.SetSubValueS(18, 0.9f);  // outside: nothing changes
  EXPECT_EQ(plot.Bands[6].Frequency, 0);
}

TEST_F(EQPlotTest, WheelAndRightButtonWorkOnTheBandUnderTheMouse) {
  plot.EditablePoles = false;
  plot.SetControllersPerBand(3);
  plot.Bands[0] = TEQBand{1000, 0.0f, 0.5f, 0};
  for (int b = 1; b < 6; ++b) plot.Bands[b] = TEQBand{15000, -12.0f, 0.0f, 0};
  EventLog log;
  plot.ControllerNumber = 10;
  plot.OnControllerChange = log.RecordChange("change");
  const QPoint marker(plot.FreqToX(1000), plot.GainToY(0));
  Wheel(&plot, marker, 120);
  // A delta of 120 adds 0.012. The large negative delta further down would go far below zero and
  // is held at 0.
  EXPECT_NEAR(plot.Bands[0].WheelValue, 0.512f, 1e-6);
  ASSERT_EQ(log.Values.size(), 1u);
  EXPECT_NEAR(log.Values[0], 0.512f, 1e-6);
  Wheel(&plot, marker, -120000);
  EXPECT_FLOAT_EQ(plot.Bands[0].WheelValue, 0.0f);
  SendMouse(&plot, QEvent::MouseButtonPress, marker, Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(plot.Bands[0].Poles, 1);
}

TEST_F(EQPlotTest, MinimumBelowOneCountsAsOneAndAnEmptyAxisDrawsNothingOnIt) {
  plot.MinFrequency = 0.0f;
  plot.MaxFrequency = 20000.0f;
  // With the minimum counted as 1, x 1 stands for frequency 1, which the lower limit of XToFreq
  // raises to 20.
  EXPECT_EQ(plot.XToFreq(1), 20);
  EXPECT_GT(plot.FreqToX(1000), 1);
  plot.MaxFrequency = 0.5f;
  plot.Bands[0] = TEQBand{1000, 0.0f, 0.0f, 0};
  const QImage face = Face(&plot);
  for (int x = 0; x < 302; x += 3) EXPECT_NE(At(face, x, 101), kGraph) << x;
  EXPECT_FLOAT_EQ(plot.GetSubValueS(0), 0.0f);
}

TEST_F(EQPlotTest, AnalyzersDrawLinesAndSolidColumnsWithAShortSecondArray) {
  std::vector<float> a = {0.5f, 0.5f, 0.5f}, b = {0.75f};
  TSample32 first{3, a.data(), 0}, second{1, b.data(), 0};
  plot.SetNumBands(0);
  plot.Analyzer = &first;
  QImage face = Face(&plot);
  EXPECT_EQ(At(face, 150, 101), 0x607040u);
  plot.AnalyzerSolid = true;
  plot.Analyzer2 = &second;
  face = Face(&plot);
  // The value 0.5 reaches up to y 101 and 0.75 to y 51, so y 150 lies in the first colour and y 80
  // in the part that only the second array reaches.
  EXPECT_EQ(At(face, 1, 150), 0x607040u);   // column 0 from the bottom to 0.5
  EXPECT_EQ(At(face, 1, 80), 0x6070F0u);    // on to 0.75 in the second colour
  EXPECT_EQ(At(face, 301, 150), 0x607040u);  // the last column, past the second array
  EXPECT_EQ(At(face, 301, 80), 0u);
}

}  // namespace
