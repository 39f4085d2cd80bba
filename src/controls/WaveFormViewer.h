#pragma once
// TWaveFormViewer: a long float buffer drawn as a waveform, one column a
// pixel holding the minimum and maximum of the samples that fall into it,
// with Ctrl+wheel zoom and wheel scroll. The view ViewStart .. ViewEnd never
// gets narrower than the control's width in samples and never leaves the
// buffer; ViewEnd -1 stands for the whole buffer until the next update.

#include <QPainter>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "base/SampleBuffers.h"
#include "base/Samples.h"
#include "platform/TBitmap.h"

class TWaveFormViewer : public QWidget {
  Q_OBJECT

public:
  explicit TWaveFormViewer(QWidget* parent = nullptr);
  ~TWaveFormViewer() override;

  QPainter::CompositionMode GraphDrawMode = QPainter::CompositionMode_Source;
  bool Bipolar = true;
  uint32_t Color = 0;  // 0x00BBGGRR of the trace; the window colour at creation
  std::function<void(TWaveFormViewer* Sender)> OnScroll;
  std::function<void(TWaveFormViewer* Sender, int X, int Y)> OnMouseMove;
  // Not owned.
  const TMonoStereoSamples* Samples = nullptr;
  int32_t ViewStart = 0;
  int32_t ViewEnd = -1;
  TSample32 MinEnvelope;
  TSample32 MaxEnvelope;

  const TBitmap& Background() const { return FBackground; }
  void SetBackground(const TBitmap& bitmap);
  // The buffer's length; 0 without a buffer.
  int32_t BufferLength() const;
  // The sample under column X of the view, held inside the buffer.
  int32_t XToSample(int32_t x) const;
  void UpdateProfile();
  void ZoomIn();
  void ZoomOut();
  // The face as the next paint draws it.
  QImage Render() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  // Keeps the view inside the buffer and at least a width wide, then
  // recomputes and tells OnScroll.
  void ViewChanged();
  void TakeFocusIfAllowed();

  TBitmap FBackground;
};
