#pragma once
// "3DLUT Smoothing": smooths the external LUT stage's LUT with one of eight
// methods, optionally keeping neutral and dark colours, and shows the result
// live. The stage always receives a copy of the dialog's LUTs, never the
// dialog's own, so closing the dialog cannot leave the stage on freed data.
// Each LUT it puts into the stage it tells by StageChanged.

#include <QDialog>

#include <cstdint>
#include <memory>

#include "lut/Lib3DLUT.h"
#include "lut/LUTSmoothingRun.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;
class TVantorelDocument;

class TVantorelSmoothDlg : public QDialog {
  Q_OBJECT

public:
  explicit TVantorelSmoothDlg(TVantorelDocument& doc, QWidget* parent = nullptr);
  ~TVantorelSmoothDlg() override;

  QComboBox* LutSmoothingMethodComboBox = nullptr;
  QSlider* SmoothIterationsScrollBar = nullptr;
  QCheckBox* ProtectNeutralsGlyphSwitch = nullptr;
  QCheckBox* ProtectBlacksGlyphSwitch = nullptr;
  QCheckBox* ShowEffectCheckBox = nullptr;
  QPushButton* MatchOKButton = nullptr;
  QPushButton* MatchCancelButton = nullptr;

  // The copy of the stage's LUT taken when shown, and the smoothed one;
  // both exist only between FormShow and FormClose.
  std::unique_ptr<T3DLut> SavedLut;
  std::unique_ptr<T3DLut> WorkLut;

  void FormShow();
  void FormClose();
  void ApplySmoothing();
  void ShowSmoothingResult();
  TSmoothingSettings Settings() const;
  // The external LUT stage takes a copy of Lut (the calculator waits).
  void PutIntoStage(const T3DLut& lut);
  // The stage's LUT, null without an external LUT unit.
  T3DLut* StageLut();

signals:
  // The external LUT stage holds another LUT.
  void StageChanged();

protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

private:
  TVantorelDocument& FDoc;
  int32_t FBusy = 0;
};

// The dialog over Doc, made at the first use and kept.
TVantorelSmoothDlg& VantorelSmoothDlg(TVantorelDocument& doc);
void FreeSmoothDlg();
