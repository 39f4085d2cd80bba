#include "controls/GraphBox.h"

#include <QPainter>

#include <algorithm>

#include "base/Rounding.h"
#include "controls/ControlWidget.h"

TGraphBox::TGraphBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

void TGraphBox::SetBackground(const TBitmap& bitmap) {
  FBackground = bitmap;
  update();
}

QImage TGraphBox::Render() const {
  const int W = width(), H = height();
  QImage face(std::max(W, 1), std::max(H, 1), QImage::Format_RGB32);
  face.fill(Qt::black);
  QPainter p(&face);
  p.setRenderHint(QPainter::Antialiasing, false);
  auto pen = [&p](uint32_t c) { p.setPen(QPen(ColorToQColor(c), 1)); };
  if (FBackground.Width() > 0) {
    p.drawImage(0, 0, FBackground.Image());
  } else {
    if (Border) {
      pen(0xFFFFFF);
      p.drawLine(W - 1, 0, 0, 0);
      p.drawLine(0, 0, 0, H - 1);
      pen(0x606060);
      p.drawLine(0, H - 1, W - 1, H - 1);
      p.drawLine(W - 1, H - 1, W - 1, 0);
      p.drawLine(W - 2, 1, 1, 1);
      p.drawLine(1, 1, 1, H - 2);
      pen(0xFFFFFF);
      p.drawLine(1, H - 2, W - 2, H - 2);
      p.drawLine(W - 2, H - 2, W - 2, 1);
    }
    // Outline and fill from (2, 2) to (W - 3, H - 3).
    if (W > 4 && H > 4) {
      pen(Color);
      p.setBrush(ColorToQColor(Color));
      p.drawRect(2, 2, W - 5, H - 5);
      p.setBrush(Qt::NoBrush);
    }
    pen(GridColor);
    if (VerticalGridN > 2)
      for (int32_t i = 0; i < VerticalGridN; ++i) {
        const int y = i * (H - 4) / VerticalGridN + 2;
        p.drawLine(2, y, W - 3, y);
      }
    if (HorizontalGridN > 2)
      for (int32_t i = 0; i < HorizontalGridN; ++i) {
        const int x = (W * i - 4) / HorizontalGridN + 1;
        p.drawLine(x, 2, x, H - 2);
      }
    if (Bipolar) {
      pen(ZeroColor);
      p.drawLine(2, H / 2, W - 3, H / 2);
    }
  }
  const int base = Bipolar ? H / 2 : H - 3;
  const double amplitude = Bipolar ? H / 2.0 - 4.0 : H - 4.0;
  if (LevelLine > 0) {
    pen(ZeroColor);
    p.drawLine(2, LevelLine, W - 3, LevelLine);
  }
  if (Samples && Samples->Data && Samples->Count >= 3 && W >= 4) {
    pen(WaveColor);
    QPoint at;
    for (int i = 0; i <= W - 3; ++i) {
      const float value = Samples->Data[int64_t{i} * (Samples->Count - 3) / (W - 3)];
      int b = RoundHalfEven<int32_t>(double(value) * WaveScale * amplitude);
      // Values beyond the plot run along its edge rows.
      if (base - b < 2) b = base - 2;
      if (base - b > H - 2) b = base - H + 2;
      const int y = base - b;
      if (i == 0) at = QPoint(2, y);
      const QPoint next(i + 2, y);
      p.drawLine(at, next);
      at = next;
      if (Symmetric) {
        const QPoint end(i + 2, Bipolar ? base + b : base);
        p.drawLine(at, end);
        at = end;
      }
    }
  }
  return face;
}

void TGraphBox::paintEvent(QPaintEvent*) {
  {
    QPainter painter(this);
    painter.drawImage(0, 0, Render());
  }
  if (OnPaint) OnPaint(this);
}

void TGraphBox::resizeEvent(QResizeEvent*) { update(); }
