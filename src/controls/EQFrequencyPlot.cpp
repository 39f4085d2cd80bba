/*
 * Draws the joint magnitude response of a row of biquad sections on an octave-scaled axis and lets
 * the mouse edit the band markers laid over it. Painting goes through Render into a back buffer,
 * while the mouse handlers find a marker with BandAt, write to Bands and report through FireSub
 * and the event callbacks. Markers come from Bands but the response line comes from Coefficients,
 * so moving a marker leaves the line as it is until the coefficients are written too. The pixel
 * mappings share PW and PH, which follow the widget size, and the sub-controller methods map the
 * same band values to numbers for outside control.
 */
#include "controls/EQFrequencyPlot.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

#include "base/MiscPortable.h"
#include "base/Rounding.h"

namespace {

void SetPen(QPainter& p, uint32_t color) { p.setPen(QPen(ColorToQColor(color), 1)); }

}  // namespace

TEQFrequencyPlot::TEQFrequencyPlot(QWidget* parent) : TControlWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  for (TBiquadCoefficients& c : Coefficients) BiquadInit(c);
  PW = width() - 2;
  PH = height() - 2;
}

void TEQFrequencyPlot::SetNumBands(int32_t n) {
  // The limit keeps each loop over FNumBands inside Bands and Coefficients: a request for 12 gives
  // 8, a negative one gives 0. ControllersCount is a stored product, so both setters have to renew
  // it.
  FNumBands = std::clamp(n, 0, MaxBands);
  ControllersCount = FNumBands * FControllersPerBand;
  update();
}

void TEQFrequencyPlot::SetControllersPerBand(int32_t n) {
  // GetSubValueS and SetSubValueS divide by this number, so it must not reach 0.
  FControllersPerBand = std::max(n, 1);
  ControllersCount = FNumBands * FControllersPerBand;
}

void TEQFrequencyPlot::SetBackBitmap(const TBitmap& bitmap) {
  FBackBitmap = bitmap;
  update();
}

double TEQFrequencyPlot::AxisMin() const { return std::max<double>(MinFrequency, 1.0); }

float TEQFrequencyPlot::AxisOctaves() const {
  // Written as a negated comparison so that a NaN limit also ends here with no range. The default
  // 30 to 20000 Hz gives log2(666.7), about 9.38 octaves.
  if (!(MaxFrequency > AxisMin())) return 0.0f;
  return static_cast<float>(std::log2(MaxFrequency / AxisMin()));
}

int32_t TEQFrequencyPlot::FreqToX(int32_t frequency) {
  PW = width() - 2;
  // Leaves before the logarithm, so a band still at 0 Hz never reaches log2.
  if (frequency < 20) return 0;
  const float r = AxisOctaves();
  if (r <= 0) return x0;
  double t = std::log2(frequency / AxisMin()) / r * PW + x0;
  if (t > PW) t = PW;
  if (t < x0) t = x0;
  return x0 + RoundHalfEven<int32_t>(t);
}

int32_t TEQFrequencyPlot::XToFreq(int32_t x) {
  PW = width() - 2;
  // Takes the share of the plot width as a share of the octaves. Halfway across a 30 to 20000 Hz
  // axis gives sqrt(30 * 20000), about 775 Hz. Without a width or a range the exponent is 0 and
  // the result starts from AxisMin.
  const double f = AxisMin() * std::exp2(PW > 0 ? double(x - x0) / PW * AxisOctaves() : 0.0);
  // These limits hold whatever the axis says, so the result is at least 20 and ReadoutText can
  // divide by it.
  return RoundHalfEven<int32_t>(std::clamp(f, 20.0, 20000.0));
}

int32_t TEQFrequencyPlot::GainToY(float gain) const {
  // 0 dB lies in the middle, +ViewDBRange at y0 and -ViewDBRange at y0 + PH. With a range of 24, a
  // gain of +12 lands a quarter of the height below the top.
  return RoundHalfEven<int32_t>((0.5 - double(gain) / ViewDBRange / 2) * PH) + y0;
}

float TEQFrequencyPlot::YToGain(int32_t y) const {
  if (PH <= 0) return 0.0f;
  return static_cast<float>(-(double(y - y0) / PH - 0.5) * 2 * ViewDBRange);
}

int32_t TEQFrequencyPlot::BandAt(int32_t x, int32_t y) {
  int32_t best = -1;
  int32_t bestDistance = 10;
  for (int32_t b = 0; b < FNumBands; ++b) {
    const TEQBand& band = Bands[static_cast<size_t>(b)];
    const int32_t d = std::abs(x - FreqToX(band.Frequency)) + std::abs(y - GainToY(band.Gain));
    if (d < bestDistance) {
      best = b;
      bestDistance = d;
    }
  }
  return best;
}

std::string TEQFrequencyPlot::ReadoutText() {
  const int32_t f = XToFreq(FMouseX);
  char text[64];
  if (ReadoutDivided)
    std::snprintf(text, sizeof text, "%5.1f", double(ReadoutDivisor) / f);
  else
    std::snprintf(text, sizeof text, "%5d", f);
  return text;
}

// The index holds band and role together: with three controllers per band, index 7 is band 2 (7 /
// 3), role 1 (7 % 3), its gain. An index outside the bands in use answers -1.
float TEQFrequencyPlot::GetSubValueS(int32_t index) {
  if (index < 0 || index >= FNumBands * FControllersPerBand) return -1.0f;
  const TEQBand& band = Bands[static_cast<size_t>(index / FControllersPerBand)];
  switch (index % FControllersPerBand) {
    case 0: {
      const float r = AxisOctaves();
      if (r <= 0 || band.Frequency <= 0) return 0.0f;
      // The position on the axis in octaves, 0 at AxisMin and 1 at MaxFrequency. It isn't clamped,
      // so a band below the axis gives a negative value.
      return static_cast<float>(std::log2(band.Frequency / AxisMin()) / r);
    }
    case 1:
      // With a GainDBRange of 18, -18 dB becomes 0, 0 dB becomes 0.5 and +18 dB becomes 1.
      return band.Gain / GainDBRange / 2 + 0.5f;
    case 2:
      return EditablePoles ? static_cast<float>(band.Poles) : band.WheelValue;
    default:
      return 0.0f;
  }
}

// The inverse of GetSubValueS. It stores the value unclamped and calls none of the change
// callbacks, so a listener that writes back here starts no loop.
void TEQFrequencyPlot::SetSubValueS(int32_t index, float value) {
  if (ControllerNumber < 1) return;
  if (index >= 0 && index < FNumBands * FControllersPerBand) {
    TEQBand& band = Bands[static_cast<size_t>(index / FControllersPerBand)];
    switch (index % FControllersPerBand) {
      case 0:
        band.Frequency = RoundHalfEven<int32_t>(std::exp2(double(value) * AxisOctaves()) * AxisMin());
        break;
      case 1:
        band.Gain = (2 * value - 1) * GainDBRange;
        break;
      case 2:
        // Poles travel as a plain number, not scaled to 0..1 like frequency and gain.
        if (EditablePoles)
          band.Poles = RoundHalfEven<int32_t>(value);
        else
          band.WheelValue = value;
        break;
      default:
        break;
    }
  }
  update();
}

void TEQFrequencyPlot::FireSub(int32_t index) {
  // The value is read back from Bands, so callers must store the new value before they call this.
  if (OnControllerChange) OnControllerChange(this, index + ControllerNumber, GetSubValueS(index));
}

void TEQFrequencyPlot::resizeEvent(QResizeEvent* event) {
  TControlWidget::resizeEvent(event);
  PW = width() - 2;
  PH = height() - 2;
}

void TEQFrequencyPlot::Render() {
  if (!SizeBackBuffer()) return;
  // Where no back bitmap is set the ground is black.
  FBackBuffer.fill(Qt::black);
  QPainter p(&FBackBuffer);
  p.setRenderHint(QPainter::Antialiasing, false);
  if (FBackBitmap.Width() > 0) DrawBitmapInto(FBackBuffer, 0, 0, FBackBitmap, false);
  p.setBrush(ColorToQColor(BrushColor));

  auto valueY = [this](float v) { return RoundHalfEven<int32_t>((1 - double(v)) * PH) + y0; };
  // The line needs two samples because its x positions divide by Count - 1. In the solid view x
  // depends on the first array alone, so one sample is enough for the second.
  auto hasData = [](const TSample32* s, int32_t least) { return s && s->Data && s->Count >= least; };
  if (!AnalyzerSolid) {
    for (const auto& [samples, color] : {std::pair{Analyzer, AnalyzerColor}, std::pair{Analyzer2, Analyzer2Color}}) {
      if (!hasData(samples, 2)) continue;
      SetPen(p, color);
      QPolygon line;
      // The samples are spread over the whole width whatever their count: the first at x0, the
      // last at x0 + PW.
      for (int32_t i = 0; i < samples->Count; ++i)
        line << QPoint(static_cast<int>(int64_t{PW} * i / (samples->Count - 1) + x0), valueY(samples->Data[i]));
      p.drawPolyline(line);
    }
  } else if (hasData(Analyzer, 2) && hasData(Analyzer2, 1)) {
    for (int32_t i = 0; i < Analyzer->Count; ++i) {
      const int x = static_cast<int>(int64_t{PW} * i / (Analyzer->Count - 1) + x0);
      const int y1 = valueY(Analyzer->Data[i]);
      SetPen(p, AnalyzerColor);
      p.drawLine(x, y0 + PH, x, y1);
      // The second array is read only as far as it goes.
      if (i >= Analyzer2->Count) continue;
      const int y2 = valueY(Analyzer2->Data[i]);
      // The second colour shows only where its value rises above the first. With PH 100 and y0 1,
      // values 0.4 and 0.7 give y1 61 and y2 31: first colour from 101 up to 61, second from there
      // up to 31.
      if (y2 < y1) {
        SetPen(p, Analyzer2Color);
        p.drawLine(x, y1, x, y2);
      }
    }
  }

  const float r = AxisOctaves();
  const bool axis = r > 0 && PW > 0;
  if (FNumBands > 0 && axis) {
    SetPen(p, GraphColor);
    QPolygon line;
    for (int32_t i = 0; i <= PW; ++i) {
      const double f = AxisMin() * std::exp2(double(i) / PW * r);
      const double w = 2 * std::numbers::pi * f / SampleRate;
      // z1 and z2 are one and two samples of delay at this frequency, so the quotient below is the
      // section's gain on the unit circle.
      const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
      double m = 1;
      for (int32_t b = 0; b < FNumBands; ++b) {
        const TBiquadCoefficients& c = Coefficients[static_cast<size_t>(b)];
        const double gain = std::abs(double(c.B0) + double(c.B1) * z1 + double(c.B2) * z2) /
                            std::abs(double(c.A0) + double(c.A1) * z1 + double(c.A2) * z2);
        // A section counts once per stage: two stages of gain 0.5 give 0.25, and zero stages leave
        // the band out of the product.
        for (int32_t s = 0; s < c.Stages; ++s) m *= gain;
      }
      const double db = AmplitudeToDb(static_cast<float>(m));
      line << QPoint(x0 + i, RoundHalfEven<int32_t>((0.5 - db / 2 / ViewDBRange) * PH + y0));
    }
    p.drawPolyline(line);
  }

  if (Editable) {
    SetPen(p, GraphColor);
    for (int32_t b = 0; b < FNumBands && axis; ++b) {
      const TEQBand& band = Bands[static_cast<size_t>(b)];
      const int x = FreqToX(band.Frequency), y = GainToY(band.Gain);
      // A band with no poles shows as a square, any other as a cross.
      if (band.Poles == 0) {
        const QPoint square[] = {{x - 4, y - 4}, {x + 4, y - 4}, {x + 4, y + 4}, {x - 4, y + 4}, {x - 4, y - 4}};
        p.drawPolyline(square, 5);
      } else {
        p.drawLine(x - 4, y - 4, x + 5, y + 5);
        p.drawLine(x + 4, y - 4, x - 5, y + 5);
      }
      // Outline from (x - 2, y - 2) to (x + 2, y + 2), filled inside.
      if (b == SelectedBand && HighlightSelected) p.drawRect(x - 2, y - 2, 4, 4);
    }
    p.setBrush(Qt::NoBrush);
    p.setFont(font());
    SetPen(p, FontColor);
    const QFontMetrics metrics(font());
    const QString readout = QString::fromStdString(ReadoutText());
    // drawText wants the baseline, so the ascent is added to the top of a 15-pixel strip along the
    // lower edge.
    const int top = height() - 15 + metrics.ascent();
    p.drawText(width() - 1 - metrics.horizontalAdvance(readout), top, readout);
    p.drawText(0, top, QString::fromUtf8(Caption));
  }
}

void TEQFrequencyPlot::paintEvent(QPaintEvent*) {
  Render();
  PresentBackBuffer();
}

void TEQFrequencyPlot::mousePressEvent(QMouseEvent* event) {
  const int32_t x = event->position().toPoint().x(), y = event->position().toPoint().y();
  const int32_t b = BandAt(x, y);
  if (event->button() == Qt::LeftButton) {
    // A left press on empty ground keeps the earlier selection and starts no drag.
    if (b >= 0) {
      FDragging = true;
      SelectedBand = b;
      update();
    }
  } else if (event->button() == Qt::RightButton && b >= 0) {
    TEQBand& band = Bands[static_cast<size_t>(b)];
    // A switch between none and one: a band with 3 poles goes to 0, and the next press makes it 1.
    band.Poles = band.Poles == 0 ? 1 : 0;
    FireSub(b * FControllersPerBand + 2);
  }
  Fire(OnMouseDown);
}

void TEQFrequencyPlot::mouseMoveEvent(QMouseEvent* event) {
  FMouseX = event->position().toPoint().x();
  FMouseY = event->position().toPoint().y();
  TakeFocus();
  if (OnMouseMoveFrequency) OnMouseMoveFrequency(0, static_cast<float>(XToFreq(FMouseX)));
  // SelectedBand is public and the number of bands can fall during a drag, so it is checked on
  // each move before it indexes Bands.
  if (FDragging && SelectedBand >= 0 && SelectedBand < FNumBands) {
    TEQBand& band = Bands[static_cast<size_t>(SelectedBand)];
    // The stored gain stops at GainDBRange even where the view reaches further: with 18 and 24, a
    // marker dragged to the top edge stays at 18 dB.
    band.Gain = std::clamp(YToGain(FMouseY), -GainDBRange, GainDBRange);
    band.Frequency = XToFreq(FMouseX);
    const int32_t first = SelectedBand * FControllersPerBand;
    // Gain and frequency are both stored by now, so a listener to the first call already finds the
    // whole band up to date.
    FireSub(first);
    FireSub(first + 1);
    if (OnGainChange) OnGainChange(SelectedBand, band.Gain);
    if (OnFrequencyChange) OnFrequencyChange(SelectedBand, static_cast<float>(band.Frequency));
  } else if (!FDragging && OnBandHover) {
    const int32_t b = BandAt(FMouseX, FMouseY);
    // Hover is reported only when it changes, including once with -1 when the pointer leaves a
    // marker.
    if (b != HoverBand) {
      HoverBand = b;
      OnBandHover(b);
    }
  }
  Fire(OnMouseMove);
  // The read-out follows the mouse, so a move without a drag repaints as well.
  update();
}

void TEQFrequencyPlot::mouseReleaseEvent(QMouseEvent*) {
  FDragging = false;
  Fire(OnMouseUp);
}

void TEQFrequencyPlot::wheelEvent(QWheelEvent* event) {
  // Every turn over the plot counts as handled.
  event->accept();
  const QPoint at = mapFromGlobal(event->globalPosition().toPoint());
  const int32_t b = BandAt(at.x(), at.y());
  if (b < 0) return;
  TEQBand& band = Bands[static_cast<size_t>(b)];
  // A usual wheel notch is 120 units and moves the value by 0.012.
  band.WheelValue = std::clamp(band.WheelValue + event->angleDelta().y() * 0.0001f, 0.0f, 1.0f);
  FireSub(b * FControllersPerBand + 2);
}
