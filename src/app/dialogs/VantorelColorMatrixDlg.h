#pragma once
// "Create color matrix": input and output primaries and white points, by
// name or as xy chromaticities, shown as dots on the CIE 1931 chart. The
// channel mixer's "Create color space transform matrix..." turns them into
// the matrix from linear input RGB to linear output RGB.

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>

#include "colour/ColorSpaceMatrix.h"
#include "platform/TBitmap.h"

class QComboBox;
class QLineEdit;

class TVantorelColorMatrixDlg : public QDialog {
public:
  explicit TVantorelColorMatrixDlg(QWidget* parent = nullptr);

  // Set by the command before the dialog opens: zero, or the mixer's matrix.
  TMixerMatrix StoredMatrix{};
  // The image profile's primaries and white, for "Auto by image profile";
  // false when there is none (sRGB and D65 are used then).
  std::function<bool(TPrimaries&, TChromaticity&)> ImageProfile;

  QComboBox* InputPrimariesComboBox = nullptr;
  QComboBox* OutputPrimariesComboBox = nullptr;
  QComboBox* InputWhiteComboBox = nullptr;
  QComboBox* OutputWhiteComboBox = nullptr;
  // Red x, y, green x, y, blue x, y, white x, y of each side.
  std::array<QLineEdit*, 8> InputEdits{};
  std::array<QLineEdit*, 8> OutputEdits{};
  QWidget* XYDisplacementGridBox = nullptr;
  // The chart's dots: [row 0 input, 1 output][red, green, blue], thousandths.
  std::array<std::array<std::array<int32_t, 2>, 3>, 2> ChartDots{};
  // The chart's background once drawn (at the first showing).
  TBitmap ChartBackground;

  void FormCreate();
  void FillPrimariesLists();
  void FormShow();
  // Side 0 input, 1 output.
  void InputPrimariesComboBoxChange(int side);
  void InputWhiteComboBoxChange(int side);
  void InputRedXEditChange(int side);
  // Up (+1) or Down (-1) on an edit.
  void EditStep(QLineEdit* edit, int direction);

  // What the edits hold.
  TPrimaries Primaries(int side) const;
  TChromaticity White(int side) const;

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::array<QLineEdit*, 8>& Edits(int side) { return side == 0 ? InputEdits : OutputEdits; }
  const std::array<QLineEdit*, 8>& Edits(int side) const { return side == 0 ? InputEdits : OutputEdits; }
  void SetPrimaries(int side, const TPrimaries& p);
  void UpdateChart();
  int32_t FUpdating = 0;
};

TVantorelColorMatrixDlg& VantorelColorMatrixDlg();
void FreeColorMatrixDlg();

// The 4-decimal text of the edits.
std::string FormatCoordinate(double v);
