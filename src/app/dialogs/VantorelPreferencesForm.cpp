#include "app/dialogs/VantorelPreferencesForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

#include "app/document/PreferencesModel.h"
#include "app/document/Texts.h"
#include "io/LutStorage.h"
#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "platform/PlatformMessages.h"
#include "controls/QelSettingsSelectors.h"
#include "controls/ReplaceableRoutine.h"
#include "lut/CL.h"
#include "lut/Lib3DLUT_OpenCL.h"

namespace {

struct TControlText {
  const char* Caption;  // check box text, group title or row label
  const char* Hint;
};

// What each control says; the items and defaults live in the settings model.
const std::map<std::string, TControlText>& ControlTexts() {
  static const std::map<std::string, TControlText> texts = {
      {"LanguageComboBox", {"Language", "Interface language"}},
      {"SaveToDirectoryMethodRadioGroup", {" Save 3DLUT files to ", ""}},
      {"LutSaveDirectory", {"Custom 3DLUT folder", ""}},
      {"FavoriteLUTFolderDirectorySelector", {"Favorite LUT Folder", ""}},
      {"FavoriteLUTFolder2DirectorySelector", {"Favorite LUT Folder 2", ""}},
      {"PickerAreaComboBox", {"Color picker area", "Area of sampling color from image in pixels"}},
      {"DefaultPickerModeComboBox", {"Default picker mode", "Color model used for numeric display of color"}},
      {"DefaultGridSizeComboBox", {"Default grid size", "A/B color grid division"}},
      {"DefaultColorModelComboBox",
       {"Default color model", "Color model to be used for A/B and C/L tools by default"}},
      {"JPEGQualityRadioGroup", {" JPEG Save quality ", ""}},
      {"DefaultSaveFormatComboBox", {"Default Save type", ""}},
      {"LUTSizeComboBox",
       {"3DLUT Size",
        "Number of 3DLUT points. WARNING! High 3DLUT Sizes will severely affect the performance of the program!"}},
      {"AlwaysSave64CheckBox", {"Always save 3DLUT with size 64", ""}},
      {"SaveBackupFilesCheckBox", {"Save Backup files", ""}},
      {"AddPlusSymbolToImageFilenamesCheckBox", {"Add + symbol to image filenames on saving", ""}},
      {"CMSIntentComboBox", {"CMS Intent", ""}},
      {"BackgroundColorComboBox", {"Background Color", "Color of negative space around the image"}},
      {"ConfirmExitCheckBox", {"Close confirmation", "Show confirmation window before exiting the program"}},
      {"BorderColorPlanesCheckBox", {"Border color planes", ""}},
      {"SquareABCheckBox", {"Square A/B grids", ""}},
      {"CurvesAutoBWComboBox",
       {"Curves Auto B/W", "Method of Black / White point calculation in curves Auto Black/White"}},
      {"CurvesDegradeComboBox",
       {"Degrade points", "Number of luminance levels to analyze during degrade function in curves"}},
      {"WarnAboutLogLoadingCheckBox", {"Warn about Log decoding on image loading", ""}},
      {"LoadLUTPresetsCheckBox", {"Load 3DLUTs as presets when available", ""}},
      {"AllowStatisticsCheckBox", {"Enable usage statistics", ""}},
      {"ClipToWhiteCheckBox", {"Clip to white", ""}},
      {"MacPhotoshopRadioGroup", {" Photoshop connection ", ""}},
      {"CustomPhotoshopPathDirectorySelector", {"Photoshop or After Effects path:", ""}},
      {"InputICCForCaptureOneCheckBox", {"Load Input ICCs with Capture One Gamma", ""}},
      {"DCPApplyHueSatCheckBox", {"Apply Hue/Sat tables when loading DCP profiles", ""}},
      {"OpenCLEnableCheckBox", {"Enable OpenCL", ""}},
      {"SaveReferenceImageCheckBox", {"Save Reference image on close", ""}},
      {"StorageServiceAddressEdit",
       {"Online storage address", "The https address of the online LUT storage service"}},
      {"StorageServiceKeyEdit", {"Online storage key", "The key the online LUT storage service signs with"}},
      {"StorageCertificateAuthorityEdit",
       {"Online storage certificate authority",
        "A PEM file of the authority that signed the service's certificate, when the system does not trust it"}},
      {"UserEmailEdit", {"Personal account e-mail", ""}},
      {"PersonalAccountPasswordEdit", {"Personal account password", ""}},
      {"LibRawColorRadioGroup", {" RAW Color space ", ""}},
      {"LibrawDemosaicComboBox", {"LibRaw demosaic", ""}},
      {"LibRawAHDPassesTrackBar", {"AHD Passes", ""}},
      {"LibrawDenoiseComboBox", {"LibRaw denoise", ""}},
      {"LibrawHighlightsComboBox", {"LibRaw Highlight", ""}},
      {"LoadWhiteBalanceFromRawCheckBox", {"LibRaw: Load White balance from RAW files", ""}},
      {"LoadColorMatrixFromRawCheckBox", {"LibRaw: Load Color matrix from RAW files", ""}},
      {"LibrawUniWBCheckBox", {"LibRaw: Load in UniWB", ""}},
      {"LibrawChromaticAberrationsCheckBox", {"LibRaw: Chromatic Aberrations correction (Custom LibRaw only)", ""}},
      {"LibRawLineNoiseReductionCheckBox", {"LibRaw: Line noise (banding) reduction", ""}},
      {"LibRawDebandingCheckBox", {"LibRaw: Debanding", ""}},
      {"LibrawReloadRawCheckBox", {"Reload RAW images after changing LibRaw settings", ""}},
      {"LUTExtrapolationLimitTrackBar", {"3DLUT Matching Extrapolation limit", ""}},
      {"ChartIgnoreLowSaturatedPatchesCheckBox", {"Ignore low-saturated patches", ""}},
      {"ChartBlackWhiteInterpolationCheckBox", {"Chart Black && White Interpolation", ""}},
      {"SaveAlphaChannelCheckBox", {"Save Alpha channel to TIFF && PNG files", ""}},
      {"OpenEXRinSRGBCheckBox", {"Open EXR in sRGB profile", ""}},
      {"DontSavePresetsToLUTsCheckBox", {"Don't save Preset into LUT files", ""}},
      {"ModalPluginModeCheckBox", {"Modal Plug-In mode", ""}},
      {"DisablePopupNotifiersCheckBox", {"Disable Pop-Up Notifiers", ""}},
      {"LutManagerThumbnailSizeTrackBar", {"Thumbnail size", ""}},
  };
  return texts;
}

// The first control of each page after the first.
const std::map<std::string, int>& PageStarts() {
  static const std::map<std::string, int> starts = {
      {"MacPhotoshopRadioGroup", 1}, {"LibRawColorRadioGroup", 2}, {"LUTExtrapolationLimitTrackBar", 3}};
  return starts;
}

// "Square A/B grids" is kept with the settings, but the grids are square
// whatever it says: a plane of colours is never drawn stretched.
const std::set<std::string>& HiddenControls() {
  static const std::set<std::string> hidden = {"FavoriteLUTFolder2DirectorySelector", "ClipToWhiteCheckBox",
                                               "LutManagerThumbnailSizeTrackBar", "SquareABCheckBox"};
  return hidden;
}

std::pair<int, int> TrackBarRange(const std::string& name) {
  if (name == "LibRawAHDPassesTrackBar") return {1, 10};
  if (name == "LUTExtrapolationLimitTrackBar") return {0, 10};
  if (name == "LutManagerThumbnailSizeTrackBar") return {60, 600};
  return {0, 100};
}

bool IsLibRawControl(const std::string& name) {
  return name != "LibrawReloadRawCheckBox" &&
         (name.rfind("LibRaw", 0) == 0 || name.rfind("Libraw", 0) == 0 || name == "LoadWhiteBalanceFromRawCheckBox" ||
          name == "LoadColorMatrixFromRawCheckBox");
}

bool RedrawsDistributions(const std::string& name) {
  return name == "BorderColorPlanesCheckBox" || name == "WarnAboutLogLoadingCheckBox" ||
         name == "LoadLUTPresetsCheckBox" || name == "AllowStatisticsCheckBox";
}

int ExecPreferences(TVantorelPreferencesForm& form) { return form.exec(); }

TReplaceableRoutine<int(TVantorelPreferencesForm&)>& Runner() {
  static TReplaceableRoutine<int(TVantorelPreferencesForm&)> runner(ExecPreferences);
  return runner;
}

}  // namespace

TPreferencesDialogRunner SetPreferencesDialogRunner(TPreferencesDialogRunner runner) {
  return Runner().Replace(std::move(runner));
}

int RunPreferencesDialog(TVantorelPreferencesForm& form) { return Runner()(form); }

TVantorelPreferencesForm::TVantorelPreferencesForm(TPreferencesModel& model, QWidget* parent)
    : QDialog(parent), FModel(model) {
  setObjectName("VantorelPreferencesForm");
  setWindowTitle(QString::fromStdString(Tr("Preferences")));
  auto* layout = new QVBoxLayout(this);
  PreferencesPageControl = new QTabWidget(this);
  PreferencesPageControl->setObjectName("PreferencesPageControl");
  layout->addWidget(PreferencesPageControl);
  const char* pageNames[] = {"GeneralPreferencesSheet", "IntegrationTabSheet", "LibRawTabSheet", "ExpertTabSheet"};
  const char* pageCaptions[] = {"General", "Integration", "LibRaw", "Expert"};
  // The first page holds two columns of rows, so that every control, the
  // option groups with all their items included, fits the dialog at its
  // size; the later pages have room for one.
  QFormLayout* columns[4][2];
  for (int i = 0; i < 4; ++i) {
    auto* page = new QWidget;
    page->setObjectName(pageNames[i]);
    auto* row = new QHBoxLayout(page);
    for (int c = 0; c < (i == 0 ? 2 : 1); ++c) {
      columns[i][c] = new QFormLayout;
      columns[i][c]->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
      row->addLayout(columns[i][c], 1);
    }
    if (i > 0) columns[i][1] = columns[i][0];
    PreferencesPageControl->addTab(page, QString::fromStdString(Tr(pageCaptions[i])));
  }
  ++FShowing;
  int page = 0;
  for (const TPreferenceDefinition& d : PreferenceDefinitions()) {
    const auto start = PageStarts().find(d.Control);
    if (start != PageStarts().end()) page = start->second;
    const std::string name = d.Control;
    // On the first page the option groups, the folders and the check boxes
    // stand beside the lists.
    const bool second = page == 0 && name.find("ComboBox") == std::string::npos;
    QFormLayout* form = columns[page][second ? 1 : 0];
    BuildControl(name, form);
    if (name == "LUTSizeComboBox") {
      LutSizeWarningLabel = new QLabel(QString::fromStdString(Tr("Warning! High 3DLUT size will cause low performance!")));
      LutSizeWarningLabel->setObjectName("LutSizeWarningLabel");
      LutSizeWarningLabel->setWordWrap(true);
      LutSizeWarningLabel->setVisible(false);
      form->addRow(LutSizeWarningLabel);
    } else if (name == "OpenCLEnableCheckBox") {
      OpenCLStatusLabel = new QLabel(QString::fromStdString(Tr("OpenCL Status: None")));
      OpenCLStatusLabel->setObjectName("OpenCLStatusLabel");
      OpenCLStatusLabel->installEventFilter(this);
      form->addRow(OpenCLStatusLabel);
    } else if (name == AccountPasswordControl) {
      PersonalAccountLoginButton = new QPushButton(QString::fromStdString(Tr("Login")));
      PersonalAccountLoginButton->setObjectName("PersonalAccountLoginButton");
      connect(PersonalAccountLoginButton, &QPushButton::clicked, this, [this] { PersonalAccountLoginButtonClick(); });
      LoginStatusLabel = new QLabel(QString::fromStdString(Tr("Login status: not logged in")));
      LoginStatusLabel->setObjectName("LoginStatusLabel");
      LoginStatusLabel->installEventFilter(this);
      form->addRow(PersonalAccountLoginButton);
      form->addRow(LoginStatusLabel);
    } else if (name == "DontSavePresetsToLUTsCheckBox") {
      DontSaveWarningLabel = new QLabel(QString::fromStdString(Tr("Warning! You won't be able to edit LUT after saving!")));
      DontSaveWarningLabel->setObjectName("DontSaveWarningLabel");
      DontSaveWarningLabel->setVisible(false);
      form->addRow(DontSaveWarningLabel);
    }
  }
  PersonalAccountPasswordEdit = Edit(AccountPasswordControl);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OKButton = new QPushButton(QString::fromStdString(Tr("OK")), this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  CancelButton = new QPushButton(QString::fromStdString(Tr("Cancel")), this);
  CancelButton->setObjectName("CancelButton");
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  connect(OKButton, &QPushButton::clicked, this, [this] {
    OKButtonClick();
    accept();
  });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  --FShowing;
  ShowModel();
  // At least the dialog's own size, and never so small that the pages would
  // squeeze their option groups (larger fonts need more room). On a screen
  // too small for that the pages scroll under their tabs (WindowFit.h).
  const QSize least = layout->minimumSize().expandedTo(QSize(655, 610));
  setMinimumSize(least);
  resize(least);
}

void TVantorelPreferencesForm::BuildControl(const std::string& name, QFormLayout* form) {
  QWidget* page = form->parentWidget();
  const auto text = ControlTexts().find(name);
  const std::string caption = text != ControlTexts().end() ? Tr(text->second.Caption) : name;
  const std::string hint = text != ControlTexts().end() && *text->second.Hint ? Tr(text->second.Hint) : "";
  QWidget* control = nullptr;
  QWidget* label = nullptr;
  const bool combo = name.find("ComboBox") != std::string::npos;
  const bool radio = name.find("RadioGroup") != std::string::npos;
  const std::vector<std::string> items = combo || radio ? FModel.Items(name) : std::vector<std::string>{};
  if (combo) {
    auto* box = new QComboBox(page);
    for (const std::string& item : items) box->addItem(QString::fromStdString(Tr(item)));
    connect(box, &QComboBox::currentIndexChanged, this, [this, name](int) { ControlChanged(name); });
    control = box;
    label = new QLabel(QString::fromStdString(caption), page);
  } else if (radio) {
    auto* group = new QGroupBox(QString::fromStdString(caption), page);
    auto* buttons = new QButtonGroup(group);
    buttons->setObjectName(QString::fromStdString(name + "Buttons"));
    auto* column = new QVBoxLayout(group);
    for (size_t i = 0; i < items.size(); ++i) {
      auto* button = new QRadioButton(QString::fromStdString(Tr(items[i])), group);
      buttons->addButton(button, static_cast<int>(i));
      column->addWidget(button);
    }
    connect(buttons, &QButtonGroup::idClicked, this, [this, name](int) { ControlChanged(name); });
    control = group;
  } else if (name.find("CheckBox") != std::string::npos) {
    auto* box = new QCheckBox(QString::fromStdString(caption), page);
    connect(box, &QCheckBox::toggled, this, [this, name](bool) { ControlChanged(name); });
    control = box;
  } else if (name.find("TrackBar") != std::string::npos) {
    auto* slider = new QSlider(Qt::Horizontal, page);
    const auto [low, high] = TrackBarRange(name);
    slider->setRange(low, high);
    connect(slider, &QSlider::valueChanged, this, [this, name](int) { ControlChanged(name); });
    control = slider;
    label = new QLabel(QString::fromStdString(caption), page);
  } else if (name.find("Edit") != std::string::npos) {
    auto* edit = new QLineEdit(page);
    if (IsSecretPreference(name)) edit->setEchoMode(QLineEdit::Password);
    connect(edit, &QLineEdit::textChanged, this, [this, name](const QString&) { ControlChanged(name); });
    control = edit;
    label = new QLabel(QString::fromStdString(caption), page);
  } else {
    auto* selector = new TQelSettingsDirectorySelector(page);
    selector->OnChange = [this, name](TQelSettingsDirectorySelector*) { ControlChanged(name); };
    control = selector;
    label = new QLabel(QString::fromStdString(caption), page);
    if (name == "CustomPhotoshopPathDirectorySelector") {
      PhotoshopPathLabel = static_cast<QLabel*>(label);
      PhotoshopPathLabel->setObjectName("PhotoshopPathLabel");
    }
  }
  control->setObjectName(QString::fromStdString(name));
  if (!hint.empty()) control->setToolTip(QString::fromStdString(hint));
  control->installEventFilter(this);
  if (label)
    form->addRow(label, control);
  else
    form->addRow(control);
  if (HiddenControls().count(name)) {
    control->setVisible(false);
    if (label) label->setVisible(false);
  }
  FControls[name] = control;
}

// ---- the controls by name ----

QComboBox* TVantorelPreferencesForm::ComboBox(const std::string& name) const {
  const auto it = FControls.find(name);
  return it == FControls.end() ? nullptr : qobject_cast<QComboBox*>(it->second);
}
QGroupBox* TVantorelPreferencesForm::RadioGroup(const std::string& name) const {
  const auto it = FControls.find(name);
  return it == FControls.end() ? nullptr : qobject_cast<QGroupBox*>(it->second);
}
QCheckBox* TVantorelPreferencesForm::CheckBox(const std::string& name) const {
  const auto it = FControls.find(name);
  return it == FControls.end() ? nullptr : qobject_cast<QCheckBox*>(it->second);
}
QSlider* TVantorelPreferencesForm::TrackBar(const std::string& name) const {
  const auto it = FControls.find(name);
  return it == FControls.end() ? nullptr : qobject_cast<QSlider*>(it->second);
}
QLineEdit* TVantorelPreferencesForm::Edit(const std::string& name) const {
  const auto it = FControls.find(name);
  return it == FControls.end() ? nullptr : qobject_cast<QLineEdit*>(it->second);
}
TQelSettingsDirectorySelector* TVantorelPreferencesForm::DirectorySelector(const std::string& name) const {
  const auto it = FControls.find(name);
  return it == FControls.end() ? nullptr : qobject_cast<TQelSettingsDirectorySelector*>(it->second);
}

int TVantorelPreferencesForm::RadioIndex(const std::string& name) const {
  QGroupBox* group = RadioGroup(name);
  auto* buttons = group ? group->findChild<QButtonGroup*>() : nullptr;
  return buttons ? buttons->checkedId() : -1;
}


// ---- model and controls ----

void TVantorelPreferencesForm::ShowModel() {
  ++FShowing;
  for (const auto& [name, control] : FControls) {
    if (auto* box = qobject_cast<QComboBox*>(control)) {
      box->setCurrentIndex(FModel.ItemIndex(name));
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
      auto* buttons = group->findChild<QButtonGroup*>();
      const int index = FModel.ItemIndex(name);
      if (buttons && buttons->button(index)) {
        buttons->button(index)->setChecked(true);
      } else if (buttons && buttons->checkedButton()) {
        // No selection: an exclusive group cannot uncheck its last button.
        buttons->setExclusive(false);
        buttons->checkedButton()->setChecked(false);
        buttons->setExclusive(true);
      }
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
      check->setChecked(FModel.Checked(name));
    } else if (auto* slider = qobject_cast<QSlider*>(control)) {
      slider->setValue(FModel.Position(name));
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      edit->setText(QString::fromStdString(FModel.Text(name)));
    } else if (auto* selector = qobject_cast<TQelSettingsDirectorySelector*>(control)) {
      selector->SetDirectory(FModel.Text(name));
    }
  }
  // The caption carries the export size, which the command line may change.
  if (QCheckBox* box = CheckBox("AlwaysSave64CheckBox")) {
    std::string caption = Tr("Always save 3DLUT with size 64");
    const size_t at = caption.rfind(" 64");
    if (at != std::string::npos) caption.replace(at, 3, " " + std::to_string(FModel.ExportLutSize));
    box->setText(QString::fromStdString(caption));
  }
  --FShowing;
}

void TVantorelPreferencesForm::ControlChanged(const std::string& name) {
  if (FShowing > 0) return;
  QWidget* control = FControls[name];
  if (auto* box = qobject_cast<QComboBox*>(control))
    FModel.SetItemIndex(name, box->currentIndex());
  else if (qobject_cast<QGroupBox*>(control))
    FModel.SetItemIndex(name, RadioIndex(name));
  else if (auto* check = qobject_cast<QCheckBox*>(control))
    FModel.SetChecked(name, check->isChecked());
  else if (auto* slider = qobject_cast<QSlider*>(control))
    FModel.SetPosition(name, slider->value());
  else if (auto* edit = qobject_cast<QLineEdit*>(control))
    FModel.SetText(name, edit->text().toStdString());
  else if (auto* selector = qobject_cast<TQelSettingsDirectorySelector*>(control))
    FModel.SetText(name, selector->Directory());

  if (name == "LUTSizeComboBox") LUTSizeComboBoxChange();
  if (name == "LanguageComboBox") LanguageComboBoxChange();
  if (name == "MacPhotoshopRadioGroup") MacPhotoshopRadioGroupClick();
  if (RedrawsDistributions(name)) BorderColorPlanesCheckBoxClick();
  if (IsLibRawControl(name)) LibRawColorRadioGroupClick();
  if (name == "DontSavePresetsToLUTsCheckBox" || name == "ModalPluginModeCheckBox") DontSavePresetsToLUTsCheckBoxClick();
  if (name == AccountPasswordControl) PersonalAccountPasswordEditChange();
}

// ---- handlers ----

void TVantorelPreferencesForm::FormShow() {
  try {
    if (PersonalAccountPasswordEdit) PersonalAccountPasswordEdit->setEnabled(CtrlShiftECount >= 3);
    LoginStatusLabel->setEnabled(false);
    LoginStatusLabel->setText(QString::fromStdString(!LutStorageSession().empty() ? Tr("Login status: Logged in")
                                                                                  : Tr("Login status: Not logged in")));
    OpenCLStatusLabel->setText(QString::fromStdString(OpenCLStatusText()));
    LUTSizeComboBoxChange();
    PreferencesPageControl->setCurrentIndex(0);
    UpdateEnabled();
    DontSavePresetsToLUTsCheckBoxClick();
    PasswordChanged = false;
  } catch (...) {
    PlainMessageBox("Exception in TVantorelPreferencesForm.FormShow");
  }
}

std::string TVantorelPreferencesForm::OpenCLStatusText() const {
  TCLLUTProcessor* processor = FOpenCLProcessor;
  // Showing the status is asking for OpenCL: the first showing makes the
  // probe when nothing made it before.
  std::string status = InitOpenCL() ? "OK" : "No OpenCL found";
  // Until the renderer has made its processor (and always without OpenCL)
  // the status alone tells whether "Enable OpenCL" can take effect.
  if (!processor) return Tr("OpenCL Status: ") + status;
  const int32_t error = processor->LastError;
  if (error < 0) status = "Error " + std::to_string(error);
  return processor->PlatformName + "\n" + processor->PlatformVersion + "\n" + processor->DeviceName + "\n" +
         Tr("Status: ") + status;
}

void TVantorelPreferencesForm::LUTSizeComboBoxChange() {
  LutSizeWarningLabel->setVisible(StrToIntLoose(FModel.ItemText("LUTSizeComboBox")) > 31);
}

void TVantorelPreferencesForm::LanguageComboBoxChange() { emit LanguageChanged(); }

void TVantorelPreferencesForm::MacPhotoshopRadioGroupClick() {
  UpdateEnabled();
  UpdateConnectionFlags();
}

void TVantorelPreferencesForm::OKButtonClick() { UpdateConnectionFlags(); }

void TVantorelPreferencesForm::BorderColorPlanesCheckBoxClick() { emit DistributionSettingsChanged(); }

void TVantorelPreferencesForm::LibRawColorRadioGroupClick() { LibRawChanged = true; }

void TVantorelPreferencesForm::DontSavePresetsToLUTsCheckBoxClick() {
  DontSaveWarningLabel->setVisible(FModel.Checked("DontSavePresetsToLUTsCheckBox"));
}

void TVantorelPreferencesForm::OpenCLStatusLabelClick() {
  if (FOpenCLProcessor) FOpenCLProcessor->LastError = 0;
}

void TVantorelPreferencesForm::PersonalAccountPasswordEditChange() { PasswordChanged = true; }

void TVantorelPreferencesForm::UpdateEnabled() {
  try {
    constexpr int n = PhotoshopConnectionCount;
    const int index = FModel.ItemIndex("MacPhotoshopRadioGroup");
    const bool enabled = index >= n - 4;
    DirectorySelector("CustomPhotoshopPathDirectorySelector")->setEnabled(enabled);
    std::string text = "Photoshop path:";
    if (index == n - 3) text = "After Effects path:";
    if (index == n - 2) text = "ICC Profile Path:";
    if (index == n - 1) text = "MLV Producer Path:";
    PhotoshopPathLabel->setText(QString::fromStdString(Tr(text)));
    PhotoshopPathLabel->setEnabled(enabled);
  } catch (...) {
    // A label that cannot follow the choice is no reason to stop the dialog.
  }
}

void TVantorelPreferencesForm::UpdateConnectionFlags() {
  constexpr int n = PhotoshopConnectionCount;
  const int index = FModel.ItemIndex("MacPhotoshopRadioGroup");
  CustomPhotoshop = index == n - 4;
  CustomAfterEffects = index == n - 3;
  CaptureOneICC = index == n - 2;
  MLVProducer = index == n - 1;
}

void TVantorelPreferencesForm::FormKeyDown(QKeyEvent* event) {
  if (event->key() != Qt::Key_E || (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) !=
                                        (Qt::ControlModifier | Qt::ShiftModifier))
    return;
  if (++CtrlShiftECount >= 3 && PersonalAccountPasswordEdit) {
    // A hidden edit that stayed disabled could never be typed in.
    PersonalAccountPasswordEdit->setVisible(true);
    PersonalAccountPasswordEdit->setEnabled(true);
  }
}

void TVantorelPreferencesForm::keyPressEvent(QKeyEvent* event) {
  // A key a control left unhandled comes here too; it was counted there.
  if (event != FCountedKey) FormKeyDown(event);
  FCountedKey = nullptr;
  QDialog::keyPressEvent(event);
}

bool TVantorelPreferencesForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    FCountedKey = event;
    FormKeyDown(static_cast<QKeyEvent*>(event));
  }
  if (event->type() == QEvent::MouseButtonRelease && (watched == OpenCLStatusLabel || watched == LoginStatusLabel))
    OpenCLStatusLabelClick();
  return QDialog::eventFilter(watched, event);
}
