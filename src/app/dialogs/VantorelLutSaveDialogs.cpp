#include "app/dialogs/VantorelLutSaveDialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/document/Texts.h"
#include "platform/PlatformMessages.h"

namespace {

QPushButton* Button(QDialog* owner, const char* text, int x, int y, bool isDefault) {
  auto* b = new QPushButton(QString::fromStdString(Tr(text)), owner);
  b->setGeometry(x, y, 90, 26);
  b->setDefault(isDefault);
  return b;
}

QCheckBox* Check(QWidget* owner, const char* text, int x, int y, bool checked) {
  auto* c = new QCheckBox(QString::fromStdString(Tr(text)), owner);
  // As wide as its caption, inside the dialog (which has its size already).
  c->setGeometry(x, y, std::min(c->sizeHint().width(), owner->width() - x - 4), 20);
  c->setChecked(checked);
  return c;
}

template <class Form>
Form& Instance(std::unique_ptr<Form>& slot) {
  // Owned here, so no parent window may delete them first.
  if (!slot) slot = std::make_unique<Form>(nullptr);
  return *slot;
}

std::unique_ptr<TVantorelPNGSaveDialogForm> PngForm;
std::unique_ptr<TVantorelICCSaveDialogForm> IccForm;
std::unique_ptr<TVantorelDCPSaveDialogForm> DcpForm;

}  // namespace

// ---- PNG ----

TVantorelPNGSaveDialogForm::TVantorelPNGSaveDialogForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(Tr("Save PNG 3DLUT as...")));
  setFixedSize(314, 214);
  auto* formats = new QGroupBox(QString::fromStdString(Tr(" PNG Format ")), this);
  formats->setGeometry(8, 8, 150, 150);
  FFormats = new QButtonGroup(this);
  const char* names[4] = {"GPUImage", "Unity", "AmplifyColor", "HALD"};
  for (int i = 0; i < 4; ++i) {
    PNGFormatRadioGroup[size_t(i)] = new QRadioButton(names[i], formats);
    PNGFormatRadioGroup[size_t(i)]->setGeometry(10, 22 + 28 * i, 130, 22);
    FFormats->addButton(PNGFormatRadioGroup[size_t(i)], i);
  }
  PNGFormatRadioGroup[0]->setChecked(true);
  auto* sizes = new QGroupBox(QString::fromStdString(Tr(" LUT Size ")), this);
  sizes->setGeometry(164, 8, 140, 150);
  LUTSizeBox = sizes;
  FSizes = new QButtonGroup(this);
  for (int i = 0; i < 2; ++i) {
    LUTSizeRadioGroup[size_t(i)] = new QRadioButton(i == 0 ? "16" : "32", sizes);
    LUTSizeRadioGroup[size_t(i)]->setGeometry(10, 22 + 28 * i, 110, 22);
    FSizes->addButton(LUTSizeRadioGroup[size_t(i)], i);
  }
  LUTSizeRadioGroup[0]->setChecked(true);
  OKBtn = Button(this, "OK", 116, 176, true);
  CancelBtn = Button(this, "Cancel", 214, 176, false);
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    if (FTarget) *FTarget = Options();
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(FFormats, &QButtonGroup::idClicked, this, [this](int) { PNGFormatRadioGroupClick(); });
}

int32_t TVantorelPNGSaveDialogForm::FormatIndex() const {
  return FFormats->checkedId() < 0 ? 0 : FFormats->checkedId();
}

void TVantorelPNGSaveDialogForm::SetFormatIndex(int32_t index) {
  if (index >= 0 && index < 4) PNGFormatRadioGroup[size_t(index)]->setChecked(true);
}

int32_t TVantorelPNGSaveDialogForm::SizeIndex() const { return FSizes->checkedId() < 0 ? 0 : FSizes->checkedId(); }

void TVantorelPNGSaveDialogForm::SetSizeIndex(int32_t index) {
  if (index >= 0 && index < 2) LUTSizeRadioGroup[size_t(index)]->setChecked(true);
}

void TVantorelPNGSaveDialogForm::PNGFormatRadioGroupClick() {
  const auto layout = static_cast<TPngLutLayout>(FormatIndex());
  for (int i = 0; i < 2; ++i) LUTSizeRadioGroup[size_t(i)]->setText(QString::number(PngLutLevels(layout, i)));
  LUTSizeBox->setVisible(layout != TPngLutLayout::AmplifyColor);
}

void TVantorelPNGSaveDialogForm::FormShow() { PNGFormatRadioGroupClick(); }

void TVantorelPNGSaveDialogForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TVantorelPNGSaveDialogForm::LoadOptions(TPngLutExportOptions& options) {
  FTarget = &options;
  SetFormatIndex(static_cast<int32_t>(options.Layout));
  SetSizeIndex(options.SizeIndex);
  PNGFormatRadioGroupClick();
}

TPngLutExportOptions TVantorelPNGSaveDialogForm::Options() const {
  TPngLutExportOptions o;
  o.Layout = static_cast<TPngLutLayout>(FormatIndex());
  o.SizeIndex = SizeIndex();
  return o;
}

// ---- ICC ----

TVantorelICCSaveDialogForm::TVantorelICCSaveDialogForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(Tr("Save ICC profile as...")));
  setFixedSize(381, 263);
  auto* types = new QGroupBox(QString::fromStdString(Tr(" ICC Type ")), this);
  types->setGeometry(8, 8, 160, 140);
  FTypes = new QButtonGroup(this);
  const char* names[4] = {"Abstract Profile", "Printer Profile", "Display Profile", "Input Profile"};
  for (int i = 0; i < 4; ++i) {
    ICCTypeRadioGroup[size_t(i)] = new QRadioButton(QString::fromStdString(Tr(names[i])), types);
    ICCTypeRadioGroup[size_t(i)]->setGeometry(10, 22 + 28 * i, 140, 22);
    FTypes->addButton(ICCTypeRadioGroup[size_t(i)], i);
  }
  ICCTypeRadioGroup[0]->setChecked(true);
  LogCLutCheckBox = Check(this, "LUT designed for LogC", 176, 12, false);
  ResetWhiteBalanceCheckBox = Check(this, "Reset White Balance", 176, 36, true);
  Gamma18CheckBox = Check(this, "Gamma 1.8 for Capture1", 176, 60, true);
  CreateCostyleCheckBox = Check(this, "Create .costyle file", 176, 84, true);
  LutSizeLabel = new QLabel(QString::fromStdString(Tr("LutSize: ")), this);
  LutSizeLabel->setGeometry(176, 112, 200, 20);
  BaseOnICCProfileCheckBox = Check(this, "Base on profile:", 8, 160, false);
  BaseICCFileSelector = new QLineEdit(this);
  BaseICCFileSelector->setGeometry(8, 184, 365, 24);
  OKBtn = Button(this, "OK", 183, 227, true);
  CancelBtn = Button(this, "Cancel", 281, 227, false);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(FTypes, &QButtonGroup::idClicked, this, [this](int) { ICCTypeRadioGroupClick(); });
  connect(BaseOnICCProfileCheckBox, &QCheckBox::clicked, this, [this] { ICCTypeRadioGroupClick(); });
  ICCTypeRadioGroupClick();
}

int32_t TVantorelICCSaveDialogForm::TypeIndex() const { return FTypes->checkedId() < 0 ? 0 : FTypes->checkedId(); }

void TVantorelICCSaveDialogForm::SetTypeIndex(int32_t index) {
  if (index >= 0 && index < 4) ICCTypeRadioGroup[size_t(index)]->setChecked(true);
}

void TVantorelICCSaveDialogForm::ICCTypeRadioGroupClick() {
  const bool input = TypeIndex() == static_cast<int32_t>(TIccLutClass::Input);
  const bool base = BaseOnICCProfileCheckBox->isChecked();
  if (base && input)
    LutSizeLabel->setText(QString::fromStdString(Tr("3DLUT Size: By base profile")));
  else
    LutSizeLabel->setText(QString::fromStdString(Tr("3DLUT Size: ") + std::to_string(LutSize)));
  Gamma18CheckBox->setVisible(input);
  BaseOnICCProfileCheckBox->setVisible(input);
  BaseICCFileSelector->setVisible(input);
  CreateCostyleCheckBox->setVisible(input);
  const bool ownOptions = input && !base;
  LogCLutCheckBox->setVisible(ownOptions);
  Gamma18CheckBox->setVisible(ownOptions);
  ResetWhiteBalanceCheckBox->setVisible(ownOptions);
  BaseICCFileSelector->resize(BaseICCFileSelector->width(), 24);
}

void TVantorelICCSaveDialogForm::FormShow() {
  BaseICCFileSelector->setText(BaseICCFileSelector->text());
  ICCTypeRadioGroupClick();
}

void TVantorelICCSaveDialogForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TVantorelICCSaveDialogForm::OKBtnClick() {
  const std::string file = BaseICCFileSelector->text().toStdString();
  std::error_code ec;
  if (BaseOnICCProfileCheckBox->isChecked() && !std::filesystem::is_regular_file(std::filesystem::path(file), ec)) {
    char text[1024];
    std::snprintf(text, sizeof text, Tr("Base profile %s not found").c_str(), file.c_str());
    PlainMessageBox(text);
    QApplication::beep();
    return;
  }
  if (FTarget) *FTarget = Options();
  accept();
}

void TVantorelICCSaveDialogForm::LoadOptions(TIccLutExportOptions& o) {
  FTarget = &o;
  SetTypeIndex(static_cast<int32_t>(o.Type));
  LogCLutCheckBox->setChecked(o.LogC);
  ResetWhiteBalanceCheckBox->setChecked(o.ResetWhiteBalance);
  Gamma18CheckBox->setChecked(o.Gamma18);
  BaseOnICCProfileCheckBox->setChecked(o.BaseOnProfile);
  BaseICCFileSelector->setText(QString::fromStdString(o.BaseProfile.string()));
  ICCTypeRadioGroupClick();
}

TIccLutExportOptions TVantorelICCSaveDialogForm::Options() const {
  TIccLutExportOptions o;
  o.Type = static_cast<TIccLutClass>(TypeIndex());
  o.LogC = LogCLutCheckBox->isChecked();
  o.ResetWhiteBalance = ResetWhiteBalanceCheckBox->isChecked();
  o.Gamma18 = Gamma18CheckBox->isChecked();
  o.BaseOnProfile = BaseOnICCProfileCheckBox->isChecked();
  o.BaseProfile = std::filesystem::path(BaseICCFileSelector->text().toStdString());
  return o;
}

// ---- DCP ----

TVantorelDCPSaveDialogForm::TVantorelDCPSaveDialogForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(Tr("Save DCP profile as...")));
  setFixedSize(393, 270);
  InheritHSVCheckBox = Check(this, "Inherit HSV", 8, 8, true);
  InheritLookTableCheckBox = Check(this, "Inherit LookTable", 8, 32, true);
  InheritToneCurveCheckBox = Check(this, "Inherit Tone Curve", 8, 56, true);
  LogCLutCheckBox = Check(this, "LUT designed for LogC", 200, 8, false);
  ResetWhiteBalanceCheckBox = Check(this, "Reset White Balance", 200, 32, true);
  Gamma18CheckBox = Check(this, "Gamma 1.8 for Capture1", 200, 56, true);
  Gamma18CheckBox->setVisible(false);
  auto* dimLabel = new QLabel(QString::fromStdString(Tr("Look Table Dimensions")), this);
  dimLabel->setGeometry(8, 88, 180, 20);
  DimensionsComboBox = new QComboBox(this);
  DimensionsComboBox->setGeometry(200, 86, 185, 24);
  for (const char* item : {"36H 16S 16V", "36H 16S 32V", "36H 32S 16V", "36H 32S 32V", "120H 16S 32V", "180H 16S 64V"})
    DimensionsComboBox->addItem(item);
  DimensionsComboBox->setCurrentIndex(DimensionsComboBox->count() - 1);
  auto* baseLabel = new QLabel(QString::fromStdString(Tr("Base profile:")), this);
  baseLabel->setGeometry(8, 118, 200, 20);
  BaseDCPFileSelector = new QLineEdit(this);
  BaseDCPFileSelector->setGeometry(8, 140, 377, 24);
  auto* lrLabel = new QLabel(QString::fromStdString(Tr("Save Lightroom curves preset to:")), this);
  lrLabel->setGeometry(8, 170, 300, 20);
  LightroomPresetsDirectorySelector = new QLineEdit(this);
  LightroomPresetsDirectorySelector->setGeometry(8, 192, 377, 24);
  OKBtn = Button(this, "OK", 195, 234, true);
  CancelBtn = Button(this, "Cancel", 293, 234, false);
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    if (FTarget) *FTarget = Options();
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TVantorelDCPSaveDialogForm::LoadOptions(TDcpLutExportOptions& o) {
  FTarget = &o;
  InheritHSVCheckBox->setChecked(o.InheritHSV);
  InheritLookTableCheckBox->setChecked(o.InheritLookTable);
  InheritToneCurveCheckBox->setChecked(o.InheritToneCurve);
  LogCLutCheckBox->setChecked(o.LogC);
  ResetWhiteBalanceCheckBox->setChecked(o.ResetWhiteBalance);
  if (o.Dimensions >= 0 && o.Dimensions < DimensionsComboBox->count())
    DimensionsComboBox->setCurrentIndex(o.Dimensions);
  BaseDCPFileSelector->setText(QString::fromStdString(o.BaseProfile.string()));
}

TDcpLutExportOptions TVantorelDCPSaveDialogForm::Options() const {
  TDcpLutExportOptions o;
  o.InheritHSV = InheritHSVCheckBox->isChecked();
  o.InheritLookTable = InheritLookTableCheckBox->isChecked();
  o.InheritToneCurve = InheritToneCurveCheckBox->isChecked();
  o.LogC = LogCLutCheckBox->isChecked();
  o.ResetWhiteBalance = ResetWhiteBalanceCheckBox->isChecked();
  o.Dimensions = DimensionsComboBox->currentIndex();
  o.BaseProfile = std::filesystem::path(BaseDCPFileSelector->text().toStdString());
  return o;
}

TVantorelPNGSaveDialogForm& VantorelPNGSaveDialogForm() { return Instance(PngForm); }
TVantorelICCSaveDialogForm& VantorelICCSaveDialogForm() { return Instance(IccForm); }
TVantorelDCPSaveDialogForm& VantorelDCPSaveDialogForm() { return Instance(DcpForm); }

void FreeLutSaveDialogs() {
  PngForm.reset();
  IccForm.reset();
  DcpForm.reset();
}

namespace {
TModalRunner& Runner() {
  static TModalRunner runner;
  return runner;
}
}  // namespace

TModalRunner SetModalRunner(TModalRunner runner) {
  TModalRunner previous = std::move(Runner());
  Runner() = std::move(runner);
  return previous;
}

int RunModal(QDialog& dialog) {
  if (Runner()) return Runner()(dialog);
  return dialog.exec();
}
