#pragma once
// TGraphBox: one float array drawn as a line graph, bipolar around a zero
// line in the middle or unipolar from the bottom, inside a two-pixel bevel.
// A background picture, when set, stands in for the frame, fill, grid and
// zero line; the level line and the sample line are drawn over it.

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "base/Samples.h"
#include "platform/TBitmap.h"

class TGraphBox : public QWidget {
  Q_OBJECT

public:
  explicit TGraphBox(QWidget* parent = nullptr);

  std::function<void(TGraphBox* Sender)> OnPaint;
  uint32_t Color = 0xFFFFFF;  // 0x00BBGGRR, the plot's fill
  uint32_t GridColor = 0xFFD0D0;
  uint32_t WaveColor = 0x000000;
  // A second array belongs to the interface, but nothing assigns one and it
  // is not drawn.
  uint32_t Wave2Color = 255;
  uint32_t BothWavesColor = 192;
  uint32_t ZeroColor = 0x00FF00;  // zero line and level line
  bool Border = true;
  bool Bipolar = true;
  // Fill each column towards the zero line (or the bottom when unipolar).
  bool Symmetric = false;
  int32_t VerticalGridN = 0;    // horizontal grid lines, drawn when above 2
  int32_t HorizontalGridN = 0;  // vertical grid lines, drawn when above 2
  int32_t LevelLine = -1;       // y of a level line, drawn when above 0
  // Not owned: the caller keeps the array alive while the box can paint.
  const TSample32* Samples = nullptr;
  float WaveScale = 1.0f;

  const TBitmap& Background() const { return FBackground; }
  void SetBackground(const TBitmap& bitmap);
  // The face as the next paint draws it.
  QImage Render() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  TBitmap FBackground;
};
