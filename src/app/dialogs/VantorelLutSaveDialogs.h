#pragma once
// The option forms of the LUT export: PNG layout and size, ICC profile type
// and its input-profile options, DCP look-table options. Each shows the
// export's options its opener hands it (LoadOptions) and writes them back
// there on OK, so the command line's export uses what the forms last held.

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "lut/formats/LutExport.h"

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
  void SetFormatIndex(int32_t index);
  int32_t SizeIndex() const;
  void SetSizeIndex(int32_t index);
  void PNGFormatRadioGroupClick();
  void FormShow();
  // Shows Options; OK writes what the form holds back into them.
  void LoadOptions(TPngLutExportOptions& options);
  TPngLutExportOptions Options() const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  TPngLutExportOptions* FTarget = nullptr;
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
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  // The size the LUT is written with, shown in the size label.
  int32_t LutSize = 0;

  int32_t TypeIndex() const;
  void SetTypeIndex(int32_t index);
  void ICCTypeRadioGroupClick();
  void FormShow();
  void OKBtnClick();
  // Shows Options; OK writes what the form holds back into them.
  void LoadOptions(TIccLutExportOptions& options);
  TIccLutExportOptions Options() const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  TIccLutExportOptions* FTarget = nullptr;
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
  QLineEdit* LightroomPresetsDirectorySelector = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  // Shows Options; OK writes what the form holds back into them.
  void LoadOptions(TDcpLutExportOptions& options);
  TDcpLutExportOptions Options() const;

private:
  TDcpLutExportOptions* FTarget = nullptr;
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
