#pragma once
// TWaveWindowForm: the small modal "Wave" window that shows a buffer in a
// waveform viewer and reads out the position under the mouse as a frequency
// on a logarithmic axis from 40 Hz to half of 44100 Hz, with the nearest
// note detuned by the scroll bar's cents. The owner sets the viewer's
// buffer before showing the window.

#include <QDialog>

#include <cstdint>

class QLabel;
class QPushButton;
class QScrollBar;
class QWidget;
class TWaveFormViewer;

class TWaveWindowForm : public QDialog {
  Q_OBJECT

public:
  explicit TWaveWindowForm(QWidget* owner = nullptr);

  QWidget* Panel1 = nullptr;
  QLabel* FreqLabel = nullptr;
  QLabel* NoteLabel = nullptr;
  QLabel* DetuneLabel = nullptr;
  QPushButton* Button1 = nullptr;
  QScrollBar* TuneScrollBar = nullptr;
  TWaveFormViewer* WaveFormViewer1 = nullptr;

  void WaveFormViewer1MouseMove(int32_t x);
  // Shows the detune in its label; the viewer carries no note markers, so
  // there is nothing else to rebuild.
  void TuneScrollBarChange();
};
