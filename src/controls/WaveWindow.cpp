/*
 * Shows a waveform viewer above a strip of readouts and turns the mouse position into a frequency
 * and a note. The viewer's OnMouseMove leads to WaveFormViewer1MouseMove, which maps the column to
 * a sample and that sample's share of the buffer to a frequency. The scroll bar's value is read
 * there too, so a new detune reaches the note with the next mouse move.
 */
#include "controls/WaveWindow.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <string>

#include "base/Freq.h"
#include "base/Rounding.h"
#include "controls/WaveFormViewer.h"

namespace {
// The sample rate of the audio routines: the axis ends at half of it.
constexpr double kSampleRate = 44100.0;
// The frequency of sample 0; a logarithmic axis needs it above zero.
constexpr double kLowestFrequency = 40.0;
}  // namespace

TWaveWindowForm::TWaveWindowForm(QWidget* owner) : QDialog(owner) {
  setWindowTitle("Wave");
  setGeometry(153, 0, 734, 471);
  QFont f("MS Sans Serif");
  f.setPixelSize(11);
  setFont(f);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  WaveFormViewer1 = new TWaveFormViewer(this);
  layout->addWidget(WaveFormViewer1, 1);
  Panel1 = new QWidget(this);
  Panel1->setFixedHeight(41);
  layout->addWidget(Panel1);
  FreqLabel = new QLabel("FreqLabel", Panel1);
  FreqLabel->move(480, 8);
  NoteLabel = new QLabel("NoteLabel", Panel1);
  NoteLabel->move(480, 24);
  DetuneLabel = new QLabel("Detune", Panel1);
  DetuneLabel->move(576, 25);
  Button1 = new QPushButton("Close", Panel1);
  Button1->setGeometry(288, 8, 145, 25);
  TuneScrollBar = new QScrollBar(Qt::Horizontal, Panel1);
  TuneScrollBar->setGeometry(552, 8, 137, 17);
  // In cents, so the ends are one semitone down and up.
  TuneScrollBar->setRange(-100, 100);
  TuneScrollBar->setPageStep(0);
  TuneScrollBar->setValue(0);
  WaveFormViewer1->setFocus();
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(TuneScrollBar, &QScrollBar::valueChanged, this, [this] { TuneScrollBarChange(); });
  WaveFormViewer1->OnMouseMove = [this](TWaveFormViewer*, int x, int) { WaveFormViewer1MouseMove(x); };
}

void TWaveWindowForm::WaveFormViewer1MouseMove(int32_t x) {
  if (!WaveFormViewer1->Samples) return;
  const double octaves = std::log2(kSampleRate / 2 / kLowestFrequency);
  const int32_t index = WaveFormViewer1->XToSample(x);
  const int32_t length = WaveFormViewer1->BufferLength();
  if (length <= 0) return;
  // Equal steps in the buffer are equal musical intervals: the axis spans about 9.11 octaves, so
  // the middle sample reads 40 * 2^4.55, about 939 Hz.
  const double f = std::exp2(double(index) / length * octaves) * kLowestFrequency;
  FreqLabel->setText(QString::fromStdString("Freq: " + std::to_string(RoundHalfEven<int64_t>(f))));
  std::string note;
  // Only the note is detuned, not the frequency shown: 100 cents multiply f by 2^(1/12).
  FrequencyToNoteText(note, std::exp2(TuneScrollBar->value() / 100.0 / 12) * f);
  NoteLabel->setText(QString::fromStdString(note));
  // The labels grow with their text, as the note's cents make it longer.
  FreqLabel->adjustSize();
  NoteLabel->adjustSize();
}

void TWaveWindowForm::TuneScrollBarChange() {
  DetuneLabel->setText(QString::fromStdString("Detune: " + std::to_string(TuneScrollBar->value())));
  DetuneLabel->adjustSize();
}
