/*
 * Renders a TGraphBox of 100 x 60 pixels to an image and checks single pixels of its frame, fill,
 * zero line, grid and sample line, then takes the sample dialog through its graph and spectrum
 * views. The pixel tests share the fixture's box: each sets its fields, calls Paint and reads
 * colours back with Bgr. Samples is a bare pointer to a local TSample32, which itself points into
 * a local vector, so both must still be alive when Paint runs.
 */
#include "controls/GraphBox.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <memory>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/EQFrequencyPlot.h"
#include "controls/ShowSampleModal.h"

using namespace vantorel::test;

namespace {

constexpr int W = 100, H = 60;
// Written as Bgr returns them, with blue in the high byte: the blue 0xFF0000FF bitmap fill further
// down reads back as 0xFF0000.
constexpr uint32_t kGreen = 0x00FF00, kGrid = 0xFFD0D0;

class GraphBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    box.resize(W, H);
  }
  QImage Paint() { return box.Render(); }
  // Rows of the plot's inside where the sample line (black) shows.
  std::vector<int> LineRows(const QImage& face, int x) {
    // The scan covers the whole column, so a test that expects exactly one row also proves that
    // nothing else in it is black.
    std::vector<int> rows;
    for (int y = 0; y < H; ++y)
      if (Bgr(face.pixel(x, y)) == 0) rows.push_back(y);
    return rows;
  }
  TGraphBox box;
};

TEST_F(GraphBoxTest, FewerThanThreeSamplesDrawFrameFillAndZeroLineOnly) {
  std::vector<float> v = {0.5f, 0.5f};
  TSample32 s{2, v.data(), 0};
  box.Samples = &s;
  const QImage face = Paint();
  // The corner pixels of the frame alternate: white outside and grey inside at the top left, grey
  // outside and white inside at the bottom right.
  EXPECT_EQ(Bgr(face.pixel(0, 0)), 0xFFFFFFu);
  EXPECT_EQ(Bgr(face.pixel(W - 1, H - 1)), 0x606060u);
  EXPECT_EQ(Bgr(face.pixel(1, 1)), 0x606060u);
  EXPECT_EQ(Bgr(face.pixel(W - 2, H - 2)), 0xFFFFFFu);
  EXPECT_EQ(Bgr(face.pixel(10, 10)), 0xFFFFFFu);
  EXPECT_EQ(Bgr(face.pixel(50, H / 2)), kGreen);
  for (int x = 0; x < W; x += 5) EXPECT_TRUE(LineRows(face, x).empty()) << x;
}

TEST_F(GraphBoxTest, OutOfRangeValuesRunAlongTheEdgeRows) {
  for (const float value : {5.0f, -5.0f}) {
    std::vector<float> v(20, value);
    TSample32 s{20, v.data(), 0};
    box.Samples = &s;
    const QImage face = Paint();
    // A unit spans 26 rows around row 30, so 5 would land on row -100 and -5 on row 160; they are
    // held at rows 2 and 58.
    const int row = value > 0 ? 2 : H - 2;
    for (int x = 2; x < W - 2; x += 7) EXPECT_EQ(LineRows(face, x), std::vector<int>{row}) << value << " " << x;
  }
}

TEST_F(GraphBoxTest, TheLastTwoValuesAreNeverRead) {
  // Had either 1.0 been read, the line would climb towards row 30 - 26 = 4 at the right end.
  std::vector<float> v = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
  TSample32 s{5, v.data(), 0};
  box.Samples = &s;
  // Zero samples fall on the zero line's own row, so that line is made white to leave the sample
  // line as the one mark there.
  box.ZeroColor = 0xFFFFFF;
  const QImage face = Paint();
  for (int x = 2; x < W - 2; x += 3) EXPECT_EQ(LineRows(face, x), std::vector<int>{H / 2}) << x;
}

TEST_F(GraphBoxTest, BackgroundReplacesFrameFillGridAndZeroLine) {
  TBitmap background(W, H, pf32bit);
  for (int y = 0; y < H; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(background.ScanLine(y));
    std::fill(row, row + W, 0xFF0000FFu);  // blue
  }
  box.SetBackground(background);
  box.VerticalGridN = 4;
  box.LevelLine = 10;
  std::vector<float> v(10, 0.5f);
  TSample32 s{10, v.data(), 0};
  box.Samples = &s;
  const QImage face = Paint();
  for (const QPoint at : {QPoint(0, 0), QPoint(1, 1), QPoint(50, H / 2), QPoint(50, 16), QPoint(W - 1, H - 1)})
    EXPECT_EQ(Bgr(face.pixel(at)), 0xFF0000u) << at.x() << "," << at.y();
  EXPECT_EQ(Bgr(face.pixel(50, 10)), kGreen);
  EXPECT_EQ(LineRows(face, 50), std::vector<int>{H / 2 - 13});  // round(0.5 * 26)
}

TEST_F(GraphBoxTest, GridCountsUpToTwoDrawNoGrid) {
  for (const int n : {1, 2, 3}) {
    box.VerticalGridN = n;
    box.HorizontalGridN = n;
    const QImage face = Paint();
    int gridPixels = 0;
    for (int y = 2; y < H - 2; ++y)
      for (int x = 2; x < W - 2; ++x) gridPixels += Bgr(face.pixel(x, y)) == kGrid;
    if (n < 3)
      EXPECT_EQ(gridPixels, 0) << n;
    else
      EXPECT_GT(gridPixels, 0);
  }
  // Three horizontal lines at y = i * (H - 4) div 3 + 2.
  const QImage face = Paint();
  // The loop leaves both counts at 3, and 0, 56 and 112 div 3, plus 2, give these rows.
  for (const int y : {2, 20, 39}) EXPECT_EQ(Bgr(face.pixel(40, y)), kGrid) << y;
}

TEST(SampleModal, ViewsAreSwitchedAndOneDialogIsReused) {
  EnsureWidgetApplication();
  auto owner = std::make_unique<QWidget>();
  std::vector<float> v(64, 0.25f);
  TSample32 s{64, v.data(), 0};
  ShowSampleModalGraph(s, owner.get(), false);
  TSampleModalDlg* dialog = SampleModalDlg();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->isVisible()) << "the graph view is prepared, not shown";
  EXPECT_EQ(dialog->GraphBox1->Samples, &s);
  EXPECT_FALSE(dialog->GraphBox1->Bipolar);
  EXPECT_TRUE(dialog->GraphBox1->isVisibleTo(dialog));
  EXPECT_FALSE(dialog->EQFrequencyPlot1->isVisibleTo(dialog));

  // Width 640 gives bounds of 10240 / 2 / 256 = 20 and 5120; width 20 gives 160 / 256 = 0 and 160.
  // The narrow case must stay last, because the checks after the loop read the state it leaves.
  for (const int width : {640, 20}) {
    bool wasShown = false;
    // The spectrum call blocks until the dialog closes, so the check and the accept are queued
    // beforehand and run inside it. Without the accept the call would not return.
    QTimer::singleShot(0, [&] {
      wasShown = SampleModalDlg()->isVisible() && SampleModalDlg()->EQFrequencyPlot1->Analyzer == &s;
      SampleModalDlg()->accept();
    });
    const int32_t divisor = 16 * width;
    ShowSampleModalSpectrum(s, owner.get(), divisor / 2 / 256, divisor / 2, float(divisor));
    EXPECT_TRUE(wasShown);
    EXPECT_EQ(SampleModalDlg(), dialog);
    EXPECT_FALSE(dialog->GraphBox1->isVisibleTo(dialog));
    EXPECT_TRUE(dialog->EQFrequencyPlot1->isVisibleTo(dialog));
    EXPECT_FLOAT_EQ(dialog->EQFrequencyPlot1->MaxFrequency, float(divisor / 2));
    EXPECT_TRUE(dialog->EQFrequencyPlot1->ReadoutDivided);
    EXPECT_EQ(dialog->EQFrequencyPlot1->Analyzer, nullptr) << "the caller frees the array after the call";
  }
  // A narrow image gives a lower bound of 0; the plot still answers.
  EXPECT_FLOAT_EQ(dialog->EQFrequencyPlot1->MinFrequency, 0.0f);
  EXPECT_GE(dialog->EQFrequencyPlot1->XToFreq(5), 20);
  // The dialog goes away with its owner, so the dialog pointer must not be used from here on.
  owner.reset();
  EXPECT_EQ(SampleModalDlg(), nullptr);
}

}  // namespace
