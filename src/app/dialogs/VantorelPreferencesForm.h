#pragma once
// TVantorelPreferencesForm ("Preferences"): the settings dialog. Its
// controls show the settings model (TPreferencesModel) and write every
// change into it at once, so what the program reads while the dialog is up
// is what the dialog shows; the main window keeps a copy of the model from
// before the dialog opened and puts it back on Cancel.

#include <QDialog>

#include <functional>
#include <map>
#include <string>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class TCLLUTProcessor;
class TPreferencesModel;
class TQelSettingsDirectorySelector;

class TVantorelPreferencesForm : public QDialog {
  Q_OBJECT

public:
  explicit TVantorelPreferencesForm(TPreferencesModel& model, QWidget* parent = nullptr);

  // The preview renderer's OpenCL processor whose status the dialog shows,
  // null when it has none; the window sets it before the dialog shows.
  void SetOpenCLProcessor(TCLLUTProcessor* processor) { FOpenCLProcessor = processor; }

  // ---- the controls, by their names ----
  QComboBox* ComboBox(const std::string& name) const;
  QGroupBox* RadioGroup(const std::string& name) const;
  QCheckBox* CheckBox(const std::string& name) const;
  QSlider* TrackBar(const std::string& name) const;
  QLineEdit* Edit(const std::string& name) const;
  TQelSettingsDirectorySelector* DirectorySelector(const std::string& name) const;
  // The radio group's checked item, -1 when none.
  int RadioIndex(const std::string& name) const;

  QTabWidget* PreferencesPageControl = nullptr;
  QLabel* LutSizeWarningLabel = nullptr;
  QLabel* DontSaveWarningLabel = nullptr;
  QLabel* PhotoshopPathLabel = nullptr;
  QLabel* OpenCLStatusLabel = nullptr;
  QLabel* LoginStatusLabel = nullptr;
  QLineEdit* PersonalAccountPasswordEdit = nullptr;
  QPushButton* PersonalAccountLoginButton = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

  // ---- state ----
  bool LibRawChanged = false;
  bool PasswordChanged = false;
  int CtrlShiftECount = 0;
  // Derived from the Photoshop connection.
  bool CustomPhotoshop = false;
  bool CustomAfterEffects = false;
  bool CaptureOneICC = false;
  bool MLVProducer = false;

  // ---- handlers ----
  // The controls take the model's values (no handler runs meanwhile).
  void ShowModel();
  void FormShow();
  void LUTSizeComboBoxChange();
  void LanguageComboBoxChange();
  void MacPhotoshopRadioGroupClick();
  void OKButtonClick();
  void BorderColorPlanesCheckBoxClick();
  void LibRawColorRadioGroupClick();
  void DontSavePresetsToLUTsCheckBoxClick();
  void OpenCLStatusLabelClick();
  void PersonalAccountPasswordEditChange();
  void PersonalAccountLoginButtonClick() {}
  void FormKeyDown(QKeyEvent* event);
  void UpdateEnabled();
  void UpdateConnectionFlags();
  // The status text of the OpenCL label: the processor's platform and device
  // when the renderer has one, the status alone otherwise.
  std::string OpenCLStatusText() const;

signals:
  // The interface language changed.
  void LanguageChanged();
  // A setting that the distributions under the grids show changed.
  void DistributionSettingsChanged();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildControl(const std::string& name, QFormLayout* form);
  void ControlChanged(const std::string& name);

  TPreferencesModel& FModel;
  TCLLUTProcessor* FOpenCLProcessor = nullptr;
  std::map<std::string, QWidget*> FControls;
  int FShowing = 0;
  const QEvent* FCountedKey = nullptr;
};

// The number of Photoshop connection items.
inline constexpr int PhotoshopConnectionCount = 13;

// Runs the dialog modally and returns its result; tests install a routine
// that answers without showing it. An empty routine puts exec() back.
using TPreferencesDialogRunner = std::function<int(TVantorelPreferencesForm& form)>;
TPreferencesDialogRunner SetPreferencesDialogRunner(TPreferencesDialogRunner runner);
int RunPreferencesDialog(TVantorelPreferencesForm& form);
