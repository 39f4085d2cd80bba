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
#include "controls/QelFileDialogs.h"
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

// A base-profile field, framed: the skin paints edits in their form's own
// colour, where an empty field would not show at all.
QLineEdit* FileField(QDialog* owner, int x, int y, int width) {
  auto* field = new QLineEdit(owner);
  field->setGeometry(x, y, width, 24);
  // Translucent grey: lighter than a dark skin, darker than a light one;
  // the text keeps the skin's font colour.
  field->setStyleSheet(
      "QLineEdit { border: 1px solid rgba(128, 128, 128, 170); background: rgba(128, 128, 128, 40); padding: 0 3px; }");
  return field;
}

// The "..." beside a file field.
QPushButton* BrowseButton(QDialog* owner, int x, int y) {
  auto* b = new QPushButton("...", owner);
  b->setGeometry(x, y, 28, 24);
  b->setToolTip(QString::fromStdString(Tr("Browse...")));
  return b;
}

// An open dialog over Filter starting in the folder of what Field holds;
// the file chosen goes into the field.
void ChooseFile(QWidget* owner, QLineEdit& field, const std::string& filter) {
  const std::filesystem::path current(field.text().toStdString());
  const std::string chosen = NewOpenFileDialog(owner, filter, current.parent_path().string());
  if (!chosen.empty()) field.setText(QString::fromStdString(chosen));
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
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(FFormats, &QButtonGroup::idClicked, this, [this](int) { PNGFormatRadioGroupClick(); });
}

int32_t TVantorelPNGSaveDialogForm::FormatIndex() const {
  return FFormats->checkedId() < 0 ? 0 : FFormats->checkedId();
}

int32_t TVantorelPNGSaveDialogForm::SizeIndex() const { return FSizes->checkedId() < 0 ? 0 : FSizes->checkedId(); }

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
  BaseICCFileSelector = FileField(this, 8, 184, 333);
  BaseICCBrowseButton = BrowseButton(this, 345, 184);
  OKBtn = Button(this, "OK", 183, 227, true);
  CancelBtn = Button(this, "Cancel", 281, 227, false);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(FTypes, &QButtonGroup::idClicked, this, [this](int) { ICCTypeRadioGroupClick(); });
  connect(BaseOnICCProfileCheckBox, &QCheckBox::clicked, this, [this] { ICCTypeRadioGroupClick(); });
  connect(BaseICCBrowseButton, &QPushButton::clicked, this, [this] { BaseICCBrowseButtonClick(); });
  ICCTypeRadioGroupClick();
}

int32_t TVantorelICCSaveDialogForm::TypeIndex() const { return FTypes->checkedId() < 0 ? 0 : FTypes->checkedId(); }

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
  BaseICCBrowseButton->setVisible(input);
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
  accept();
}

void TVantorelICCSaveDialogForm::BaseICCBrowseButtonClick() {
  ChooseFile(this, *BaseICCFileSelector, "ICC profiles (*.icc;*.icm)|*.icc;*.icm|All files (*.*)|*.*");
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
  // A row more than the form first had: what an empty base field stands for.
  setFixedSize(393, 290);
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
  BaseDCPFileSelector = FileField(this, 8, 140, 345);
  BaseDCPBrowseButton = BrowseButton(this, 357, 140);
  BaseDCPDefaultLabel = new QLabel(this);
  BaseDCPDefaultLabel->setGeometry(8, 166, 377, 18);
  auto* lrLabel = new QLabel(QString::fromStdString(Tr("Save Lightroom curves preset to:")), this);
  lrLabel->setGeometry(8, 190, 300, 20);
  LightroomPresetsDirectorySelector = new QLineEdit(this);
  LightroomPresetsDirectorySelector->setGeometry(8, 212, 377, 24);
  OKBtn = Button(this, "OK", 195, 254, true);
  CancelBtn = Button(this, "Cancel", 293, 254, false);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(BaseDCPBrowseButton, &QPushButton::clicked, this, [this] { BaseDCPBrowseButtonClick(); });
  connect(BaseDCPFileSelector, &QLineEdit::textChanged, this, [this] { BaseDCPFileSelectorChange(); });
  BaseDCPFileSelectorChange();
}

void TVantorelDCPSaveDialogForm::BaseDCPFileSelectorChange() {
  if (!BaseDCPFileSelector->text().isEmpty()) {
    BaseDCPDefaultLabel->clear();
    BaseDCPDefaultLabel->setToolTip({});
    BaseDCPFileSelector->setPlaceholderText({});
    return;
  }
  const TDcpBaseSearch found = FindDefaultDcpBaseProfile();
  // The camera profile's own name fits the field's width whole; its folder
  // is in the tip and the field's placeholder.
  const std::string text = found.Profile.empty() ? MissingDcpBaseProfileText(found)
                                                 : Tr("Default: ") + found.Profile.filename().string();
  BaseDCPDefaultLabel->setText(QString::fromStdString(text));
  BaseDCPDefaultLabel->setToolTip(QString::fromStdString(found.Profile.empty() ? text : found.Profile.string()));
  BaseDCPFileSelector->setPlaceholderText(QString::fromStdString(found.Profile.string()));
}

void TVantorelDCPSaveDialogForm::BaseDCPBrowseButtonClick() {
  ChooseFile(this, *BaseDCPFileSelector, "DNG Camera Profiles (*.dcp)|*.dcp|All files (*.*)|*.*");
}

void TVantorelDCPSaveDialogForm::OKBtnClick() {
  const std::string file = BaseDCPFileSelector->text().toStdString();
  std::string refusal;
  std::error_code ec;
  if (file.empty()) {
    const TDcpBaseSearch found = FindDefaultDcpBaseProfile();
    if (found.Profile.empty()) refusal = MissingDcpBaseProfileText(found);
  } else if (!std::filesystem::is_regular_file(std::filesystem::path(file), ec)) {
    char text[1024];
    std::snprintf(text, sizeof text, Tr("Base profile %s not found").c_str(), file.c_str());
    refusal = text;
  }
  if (!refusal.empty()) {
    PlainMessageBox(refusal);
    QApplication::beep();
    return;
  }
  accept();
}

void TVantorelDCPSaveDialogForm::FormShow() { BaseDCPFileSelectorChange(); }

void TVantorelDCPSaveDialogForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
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
