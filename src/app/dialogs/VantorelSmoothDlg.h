#pragma once
// "3DLUT Smoothing": smooths the external LUT stage's LUT with one of eight
// methods, optionally keeping neutral and dark colours, and shows the result
// live. The stage always receives a copy of the dialog's LUTs, never the
// dialog's own, so closing the dialog cannot leave the stage on freed data.

#include <QDialog>

#include <cstdint>
#include <memory>

#include "lut/Lib3DLUT.h"
#include "lut/LUTSmoothingRun.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;
class TVantorelMainForm;

class TVantorelSmoothDlg : public QDialog {
public:
  explicit TVantorelSmoothDlg(TVantorelMainForm& form, QWidget* parent = nullptr);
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

protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

private:
  TVantorelMainForm& FForm;
  int32_t FBusy = 0;
};

// "Smooth Ext. LUT...": the dialog over the external LUT; OK records the
// undo step "Smooth Ext. LUT", Cancel puts the stage's LUT back as it was.
// Returns whether OK was pressed.
bool SmoothExternalLutCommand(TVantorelMainForm& form);
TVantorelSmoothDlg& VantorelSmoothDlg(TVantorelMainForm& form);
void FreeSmoothDlg();
