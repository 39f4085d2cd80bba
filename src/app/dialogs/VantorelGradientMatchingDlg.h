#pragma once
// "Gradient Matching": matches the gradient of the work image's swatches to
// the gradient of the reference swatches by writing the luminance curve,
// the saturation-by-luma curve, the red, green and blue curves and the
// saturation knob of the document. The document recomputes after every
// slider move; the caller records one undo step on OK and reads the
// snapshot taken before back on Cancel. What the window must show follows
// the dialog's signals.

#include <QDialog>

#include "base/ImageHolder.h"
#include "matching/GradientAnalyzer.h"
#include "matching/GradientMatching.h"

class QCheckBox;
class QPushButton;
class TGlyphScrollBarWithCaption;
class TVantorelDocument;

class TVantorelGradientMatchingDlg : public QDialog {
  Q_OBJECT

public:
  explicit TVantorelGradientMatchingDlg(TVantorelDocument& doc, QWidget* parent = nullptr);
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

  // The analyzer's swatches (one pixel each): the work image's and the
  // reference's, as the window hands them over before the dialog opens.
  void SetSwatches(TImage128Holder&& source, TImage128Holder&& reference);
  // The gradients of the swatches handed over.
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

signals:
  // "Show effect" off: the window shows the image before the grade.
  void ShowBeforeRequested(bool before);
  // "Compare": the window shows the reference beside the result.
  void ShowReferenceRequested(bool on);
  // The curves changed: the open page shows them anew.
  void CurvesChanged();

protected:
  void showEvent(QShowEvent* event) override;

private:
  TVantorelDocument& FDoc;
  TImage128Holder FSourceSwatches, FReferenceSwatches;
  // Raised while the dialog sets its own controls.
  int32_t FBusy = 0;
};
