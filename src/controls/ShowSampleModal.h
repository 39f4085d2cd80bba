#pragma once
// The one diagnostic sample dialog: a graph box and a frequency plot in the
// same place, either of them shown with a caller's array. It is made on
// first use with the caller's form as owner and lives until that owner goes.

#include <QDialog>

#include <cstdint>

#include "base/Samples.h"

class QFrame;
class QPushButton;
class TEQFrequencyPlot;
class TGraphBox;

class TSampleModalDlg : public QDialog {
  Q_OBJECT

public:
  explicit TSampleModalDlg(QWidget* owner);

  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QFrame* Bevel1 = nullptr;
  TGraphBox* GraphBox1 = nullptr;
  QFrame* Panel1 = nullptr;
  TEQFrequencyPlot* EQFrequencyPlot1 = nullptr;
};

// The dialog, nullptr before the first use and after its owner went.
TSampleModalDlg* SampleModalDlg();

// Puts the array into the graph view and shows that view; the dialog itself
// is prepared, not displayed. The box keeps a reference to the array.
void ShowSampleModalGraph(const TSample32& Samples, QWidget* Owner, bool Bipolar);
// Shows the spectrum over Low .. High Hz in the frequency plot, modally;
// with Divisor above 0 the read-out gives Divisor / frequency. The plot lets
// go of the array when the dialog closes, as the caller then frees it.
void ShowSampleModalSpectrum(const TSample32& Spectrum, QWidget* Owner, int32_t LowFrequency, int32_t HighFrequency,
                             float ReadoutDivisor);
