#pragma once
// "Gradient Matching": matches the gradient of the work image's swatches to
// the gradient of the reference swatches by writing the luminance curve,
// the saturation-by-luma curve, the red, green and blue curves and the
// saturation knob of the document. The document recomputes after every
// slider move; the caller records one undo step on OK and reads the
// snapshot taken before back on Cancel.

#include <QDialog>

#include "matching/GradientAnalyzer.h"
#include "matching/GradientMatching.h"

class QCheckBox;
class QPushButton;
class TGlyphScrollBarWithCaption;
class TVantorelMainForm;

class TVantorelGradientMatchingDlg : public QDialog {
  Q_OBJECT

public:
  explicit TVantorelGradientMatchingDlg(TVantorelMainForm& form, QWidget* parent = nullptr);
  ~TVantorelGradientMatchingDlg() override;

  // The source (work image, after the input stages) and reference gradients.
  TGradientAnalyzer SourceGradient, ReferenceGradient;

  TGlyphScrollBarWithCaption* LuminanceRangeGlyphScrollBarWithCaption = nullptr;
  TGlyphScrollBarWithCaption* VariabilityGlyphScrollBarWithCaption = nullptr;
  TGlyphScrollBarWithCaption* SaturationMatchScrollBar = nullptr;
  QPushButton* ColorMatchResetButton = nullptr;
  QCheckBox* ShowEffectCheckBox = nullptr;
  QCheckBox* MatchCompareCheckBox = nullptr;
  QPushButton* MatchOKButton = nullptr;
  QPushButton* MatchCancelButton = nullptr;
  void MatchOKButtonClick() { done(QDialog::Accepted); }
  void MatchCancelButtonClick() { done(QDialog::Rejected); }

  void PrepareGradients();
  // Rewrites the curves from the gradients and the sliders; returns what
  // the matching worked out.
  TGradientMatchResult MatchGradients();
  void FormShow();
  void ColorMatchResetButtonClick();
  void ShowEffectCheckBoxClick();
  void MatchCompareCheckBoxClick();

  // The sliders as values.
  TGradientMatchSliders Sliders() const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  TVantorelMainForm& F;
  // Raised while the dialog sets its own controls.
  int32_t FBusy = 0;
};
