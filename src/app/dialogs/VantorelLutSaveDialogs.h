#pragma once
// The option forms of the LUT export: PNG layout and size, ICC profile type
// and its input-profile options, DCP look-table options and base profile.
// Each holds its format's options in its controls from one export to the
// next (the base profiles and the curves folder are kept with the settings);
// Options() is what an export is handed, the command line's as well.

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "lut/formats/DcpLut.h"
#include "lut/formats/IccLut.h"
#include "lut/formats/ImageLut.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TVantorelPNGSaveDialogForm : public QDialog {
public:
  explicit TVantorelPNGSaveDialogForm(QWidget* parent = nullptr);

  std::array<QRadioButton*, 4> PNGFormatRadioGroup{};  // "GPUImage", "Unity", "AmplifyColor", "HALD"
  std::array<QRadioButton*, 2> LUTSizeRadioGroup{};
  QWidget* LUTSizeBox = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  int32_t FormatIndex() const;
  int32_t SizeIndex() const;
  void PNGFormatRadioGroupClick();
  void FormShow();
  TPngLutExportOptions Options() const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  QButtonGroup* FFormats = nullptr;
  QButtonGroup* FSizes = nullptr;
};

class TVantorelICCSaveDialogForm : public QDialog {
public:
  explicit TVantorelICCSaveDialogForm(QWidget* parent = nullptr);

  std::array<QRadioButton*, 4> ICCTypeRadioGroup{};  // Abstract, Printer, Display, Input
  QCheckBox* LogCLutCheckBox = nullptr;
  QCheckBox* ResetWhiteBalanceCheckBox = nullptr;
  QCheckBox* Gamma18CheckBox = nullptr;
  QCheckBox* CreateCostyleCheckBox = nullptr;
  QLabel* LutSizeLabel = nullptr;
  QCheckBox* BaseOnICCProfileCheckBox = nullptr;
  QLineEdit* BaseICCFileSelector = nullptr;
  QPushButton* BaseICCBrowseButton = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  // The size the LUT is written with, shown in the size label.
  int32_t LutSize = 0;

  int32_t TypeIndex() const;
  void ICCTypeRadioGroupClick();
  void FormShow();
  void OKBtnClick();
  // An open dialog for the base profile, starting where the field points.
  void BaseICCBrowseButtonClick();
  TIccLutExportOptions Options() const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  QButtonGroup* FTypes = nullptr;
};

class TVantorelDCPSaveDialogForm : public QDialog {
public:
  explicit TVantorelDCPSaveDialogForm(QWidget* parent = nullptr);

  QCheckBox* InheritHSVCheckBox = nullptr;
  QCheckBox* InheritLookTableCheckBox = nullptr;
  QCheckBox* InheritToneCurveCheckBox = nullptr;
  QCheckBox* LogCLutCheckBox = nullptr;
  QCheckBox* ResetWhiteBalanceCheckBox = nullptr;
  QCheckBox* Gamma18CheckBox = nullptr;  // hidden
  QComboBox* DimensionsComboBox = nullptr;
  QLineEdit* BaseDCPFileSelector = nullptr;
  QPushButton* BaseDCPBrowseButton = nullptr;
  // Under an empty base field: the camera profile the system offers, which
  // the export then takes, or what is missing.
  QLabel* BaseDCPDefaultLabel = nullptr;
  QLineEdit* LightroomPresetsDirectorySelector = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  // The default line under the base field, looked up again.
  void BaseDCPFileSelectorChange();
  void BaseDCPBrowseButtonClick();
  // Stays open, saying why, when the base field names no file, or is empty
  // and the system offers no camera profile.
  void OKBtnClick();
  void FormShow();
  TDcpLutExportOptions Options() const;

protected:
  void showEvent(QShowEvent* event) override;
};

// The one instance of each, made at first use with the main window as
// parent (or none).
TVantorelPNGSaveDialogForm& VantorelPNGSaveDialogForm();
TVantorelICCSaveDialogForm& VantorelICCSaveDialogForm();
TVantorelDCPSaveDialogForm& VantorelDCPSaveDialogForm();
// Frees the three (the window's destruction, tests).
void FreeLutSaveDialogs();

// Every modal form of the window is shown through one replaceable routine,
// so tests answer the forms (press their buttons) without an event loop.
// The routine returns the dialog's result (QDialog::Accepted or Rejected).
using TModalRunner = std::function<int(QDialog&)>;
TModalRunner SetModalRunner(TModalRunner runner);
int RunModal(QDialog& dialog);
