/*
 * Keeps one dialog behind a static pointer and loads a caller's array into one of its two overlaid
 * views. Both entry functions go through Prepare and hide the view they do not use. The graph call
 * returns with the dialog only prepared, while the spectrum call runs it modally and takes the
 * array out again afterwards.
 */
#include "controls/ShowSampleModal.h"

#include <QFrame>
#include <QPointer>
#include <QPushButton>

#include "controls/EQFrequencyPlot.h"
#include "controls/GraphBox.h"

namespace {

QPointer<TSampleModalDlg>& Instance() {
  // A QPointer turns null by itself when the owner destroys the dialog, which is how Prepare
  // learns that it must build a new one.
  static QPointer<TSampleModalDlg> dialog;
  return dialog;
}

TSampleModalDlg* Prepare(QWidget* owner) {
  // The owner counts only when the dialog is built; a later call with another owner gets the
  // existing dialog.
  if (!Instance()) Instance() = new TSampleModalDlg(owner);
  return Instance();
}

}  // namespace

TSampleModalDlg::TSampleModalDlg(QWidget* owner) : QDialog(owner) {
  setWindowTitle("Samples");
  resize(560, 380);
  Panel1 = new QFrame(this);
  Panel1->setGeometry(0, 330, 560, 50);
  Bevel1 = new QFrame(this);
  Bevel1->setFrameShape(QFrame::Box);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(6, 6, 548, 318);
  // Both views take the same place; one of them is shown at a time.
  GraphBox1 = new TGraphBox(this);
  GraphBox1->setGeometry(10, 10, 540, 310);
  EQFrequencyPlot1 = new TEQFrequencyPlot(this);
  EQFrequencyPlot1->setGeometry(10, 10, 540, 310);
  OKBtn = new QPushButton("OK", Panel1);
  OKBtn->setGeometry(380, 12, 75, 25);
  CancelBtn = new QPushButton("Cancel", Panel1);
  CancelBtn->setGeometry(465, 12, 75, 25);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TSampleModalDlg* SampleModalDlg() { return Instance(); }

void ShowSampleModalGraph(const TSample32& Samples, QWidget* Owner, bool Bipolar) {
  TSampleModalDlg* dialog = Prepare(Owner);
  dialog->GraphBox1->setVisible(true);
  dialog->GraphBox1->Samples = &Samples;
  dialog->GraphBox1->Bipolar = Bipolar;
  dialog->EQFrequencyPlot1->setVisible(false);
}

void ShowSampleModalSpectrum(const TSample32& Spectrum, QWidget* Owner, int32_t LowFrequency, int32_t HighFrequency,
                             float ReadoutDivisor) {
  TSampleModalDlg* dialog = Prepare(Owner);
  dialog->GraphBox1->setVisible(false);
  TEQFrequencyPlot* plot = dialog->EQFrequencyPlot1;
  plot->MinFrequency = static_cast<float>(LowFrequency);
  plot->MaxFrequency = static_cast<float>(HighFrequency);
  plot->setVisible(true);
  plot->Analyzer = &Spectrum;
  if (ReadoutDivisor > 0) plot->ReadoutDivided = true;
  plot->ReadoutDivisor = ReadoutDivisor;
  dialog->exec();
  // The owner may have gone while exec ran, taking the dialog along, so the pointer is asked again
  // instead of the local one.
  if (Instance()) Instance()->EQFrequencyPlot1->Analyzer = nullptr;
}
