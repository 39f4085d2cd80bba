/*
 * Checks how the waveform viewer maps a sample buffer to pixel columns, and how zooming and the
 * wheel move the shown range ViewStart .. ViewEnd, whose ends are both sample indices. The fixture
 * owns the samples, the buffer and the viewer; Attach fills a sine and shows all of it, and
 * WheelWith feeds in wheel events. The last test drives the window around the viewer through its
 * mouse handler and tuning scroll bar, and reads the labels back.
 */
#include "controls/WaveFormViewer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>

#include <cmath>
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/WaveWindow.h"

using namespace vantorel::test;

namespace {

// The odd height gives the middle line a row of its own, 50, with 50 rows on either side.
constexpr int W = 200, H = 101;

class WaveViewerTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureWidgetApplication();
    viewer.resize(W, H);
    viewer.show();
  }
  // The buffer only points into samples, so the vector must not be resized elsewhere while the
  // viewer uses it. A ViewEnd of -1 makes UpdateProfile take the whole buffer, even after an
  // earlier zoom.
  void Attach(int32_t length) {
    samples.assign(static_cast<size_t>(length), 0.0f);
    for (int32_t i = 0; i < length; ++i) samples[static_cast<size_t>(i)] = std::sin(i * 0.01f) * 0.5f;
    SampleBufferInit(buffer);
    buffer.Mono = TSample32{length, samples.data(), 44100};
    viewer.Samples = &buffer;
    viewer.ViewEnd = -1;
    viewer.UpdateProfile();
  }
  void WheelWith(int delta, Qt::KeyboardModifiers keys) {
    const QPoint at(50, 50);
    QWheelEvent event(QPointF(at), viewer.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton, keys,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the range can be checked right after the call.
    QApplication::sendEvent(&viewer, &event);
  }
  std::vector<float> samples;
  TMonoStereoSamples buffer;
  TWaveFormViewer viewer;
};

TEST_F(WaveViewerTest, WithoutABufferOnlyTheGroundAndThreeLinesShow) {
  const QImage face = viewer.Render();
  // Integer division matters: Q is 49 and 4 * 49 / 5 is 39, which puts the outer lines on rows 11
  // and 89.
  const int Q = H / 2 - 1;
  for (int x = 0; x < W; x += 9) {
    for (int y = 0; y < H; ++y) {
      uint32_t expected = 0;
      if (y == H / 2) expected = 0x505050;
      if (y == H / 2 - 4 * Q / 5 || y == H / 2 + 4 * Q / 5) expected = 0x404040;
      ASSERT_EQ(Bgr(face.pixel(x, y)), expected) << x << "," << y;
    }
  }
  EXPECT_EQ(viewer.MinEnvelope.Count, W);
}

TEST_F(WaveViewerTest, WholeBufferViewAndSoftClippedEnvelopes) {
  Attach(100000);
  EXPECT_EQ(viewer.ViewStart, 0);
  EXPECT_EQ(viewer.ViewEnd, 99999);
  // Column 0 holds samples 0 .. 249, over the sine's first peak.
  const float top = 0.5f;
  // The soft clip is atan(3v) / atan(3): full scale stays 1, while the peak of 0.5 is lifted to
  // about 0.787.
  EXPECT_NEAR(viewer.MaxEnvelope.Data[0], std::atan(3 * top) / std::atan(3.0f), 1e-5);
  EXPECT_NEAR(viewer.MinEnvelope.Data[0], 0.0f, 1e-6);
  EXPECT_EQ(viewer.XToSample(0), 0);
  EXPECT_EQ(viewer.XToSample(W - 1), 99999);
  EXPECT_EQ(viewer.XToSample(W + 500), 99999);
  // The trace is drawn: something in the trace colour away from the lines.
  viewer.Color = 0x00FFFF;
  const QImage face = viewer.Render();
  int traced = 0;
  for (int y = 0; y < H; ++y) traced += Bgr(face.pixel(100, y)) == 0x00FFFFu;
  EXPECT_GT(traced, 0);
}

TEST_F(WaveViewerTest, ZoomStaysAtLeastAWidthWideAndInsideTheBuffer) {
  Attach(100000);
  // Each step keeps about two thirds of the range, as 10000 to 6666 in the wheel test, so 30 steps
  // are more than enough to reach the floor of W.
  for (int k = 0; k < 30; ++k) {
    viewer.ZoomIn();
    ASSERT_GE(viewer.ViewEnd - viewer.ViewStart, W) << k;
  }
  EXPECT_EQ(viewer.ViewEnd - viewer.ViewStart, W);
  for (int k = 0; k < 40; ++k) {
    viewer.ZoomOut();
    ASSERT_GE(viewer.ViewStart, 0);
    ASSERT_LE(viewer.ViewEnd, 99999);
  }
  EXPECT_EQ(viewer.ViewStart, 0);
  EXPECT_EQ(viewer.ViewEnd, 99999);
}

TEST_F(WaveViewerTest, WheelScrollsByATenthOfDeltaPerMilleAndCtrlZooms) {
  Attach(100000);
  int scrolls = 0;
  viewer.OnScroll = [&](TWaveFormViewer*) { ++scrolls; };
  viewer.ViewStart = 50000;
  viewer.ViewEnd = 60000;
  WheelWith(120, Qt::NoModifier);
  // A delta of 120 gives 12 per mille, or 1200 of the 100000 samples, and a positive delta moves
  // towards the start.
  EXPECT_EQ(viewer.ViewStart, 48800);
  EXPECT_EQ(viewer.ViewEnd, 58800);
  WheelWith(-120, Qt::NoModifier);
  EXPECT_EQ(viewer.ViewStart, 50000);
  WheelWith(120, Qt::ControlModifier);
  EXPECT_EQ(viewer.ViewEnd - viewer.ViewStart, 6666);
  // The Ctrl zoom calls OnScroll as well as the two plain scrolls.
  EXPECT_EQ(scrolls, 3);
  // Scrolling past the start stops at the buffer.
  for (int k = 0; k < 20; ++k) WheelWith(1200, Qt::NoModifier);
  EXPECT_EQ(viewer.ViewStart, 0);
  EXPECT_EQ(viewer.ViewEnd - viewer.ViewStart, 6666);
}

// With 50 samples the least range of W cannot be met, so zooming and scrolling must leave 0 .. 49
// alone.
TEST_F(WaveViewerTest, BufferShorterThanTheWidthStaysWhole) {
  Attach(50);
  for (int k = 0; k < 3; ++k) {
    viewer.ZoomIn();
    WheelWith(120, Qt::NoModifier);
    viewer.ZoomOut();
    WheelWith(-600, Qt::NoModifier);
    EXPECT_EQ(viewer.ViewStart, 0);
    EXPECT_EQ(viewer.ViewEnd, 49);
  }
}

TEST(WaveWindow, ReadOutRunsFrom40HzToHalfTheSampleRate) {
  EnsureWidgetApplication();
  std::vector<float> v(4096, 0.25f);
  TMonoStereoSamples buffer;
  SampleBufferInit(buffer);
  buffer.Mono = TSample32{4096, v.data(), 44100};
  // Declared after the samples and the buffer it points to, so it is destroyed before them.
  TWaveWindowForm window;
  EXPECT_EQ(window.windowTitle().toStdString(), "Wave");
  window.WaveFormViewer1->Samples = &buffer;
  window.show();
  TWaveFormViewer* viewer = window.WaveFormViewer1;
  ASSERT_GT(viewer->width(), 100);
  EXPECT_EQ(viewer->ViewStart, 0);
  window.WaveFormViewer1MouseMove(0);
  EXPECT_EQ(window.FreqLabel->text().toStdString(), "Freq: 40");
  window.WaveFormViewer1MouseMove(viewer->width() - 1);
  const std::string right = window.FreqLabel->text().toStdString();
  ASSERT_EQ(right.rfind("Freq: ", 0), 0u);
  // Skips the six characters of "Freq: ". The last column reads just below half of 44100, within
  // one percent.
  const int f = std::stoi(right.substr(6));
  EXPECT_LT(f, 22050);
  EXPECT_GT(f, 22050 * 0.99);
  window.TuneScrollBar->setValue(-25);
  EXPECT_EQ(window.DetuneLabel->text().toStdString(), "Detune: -25");
  window.WaveFormViewer1MouseMove(0);
  // 40 Hz lowered by 25 cents lies nearest to its own note, about -25 cents off.
  const std::string note = window.NoteLabel->text().toStdString();
  EXPECT_NE(note.find(" cents"), std::string::npos);
  // The read-outs show their whole text.
  for (const QLabel* label : {window.FreqLabel, window.NoteLabel, window.DetuneLabel})
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
}

}  // namespace
