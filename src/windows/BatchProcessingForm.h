#pragma once
// The "Batch processing" window: the controls of a batch run, the file list
// with a status line per file, presets (".lub") and the run itself, which
// the window hosts (IBatchRunHost) while io/BatchProcessing.h does the work.
// The run stays on the GUI thread and serves the window between files and
// while paused; "Abort" and "Pause" take effect between files.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/BatchProcessing.h"
#include "platform/widgets/FixAltKeyForm.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class TQelCheckBox;
class TQelRadioGroup;
class TStyleGui;
class IMainWindowServices;

class TVantorelBatchProcessingForm : public TFixAltKeyForm, public IBatchRunHost {
  Q_OBJECT

public:
  explicit TVantorelBatchProcessingForm(IMainWindowServices& main, QWidget* parent = nullptr);
  ~TVantorelBatchProcessingForm() override;

  // Presets: the controls to and from a ".lub" file.
  bool LoadBatchFile(const std::filesystem::path& fileName);
  bool SaveBatchFile(const std::filesystem::path& fileName);

  // The controls as settings, and back.
  TBatchSettings Settings() const;
  void SetSettings(const TBatchSettings& settings);

  const std::vector<std::string>& FileList() const { return FRunner.FileList; }
  void AddFiles(const std::vector<std::string>& files);
  void ClearFiles();
  void RemoveSelectedFiles();

  // The run of the "Run" button; false when it ended early.
  bool Run();
  void Abort() { FRunner.Aborted = true; }
  void TogglePause();

  // The enabled and visible states after every change.
  void UpdateControls();

  // What the overwrite question answers (tests); empty asks the user.
  std::function<TOverwriteAnswer(const std::string&)> OverwriteAnswer;
  // The pause between files in milliseconds (200 unless set).
  int PauseBetweenFilesMs = 200;

  // The controls, by their names: the skinned check boxes and radio groups;
  // the folder selectors are edits with a browse button.
  TQelCheckBox* ProcessFolderCheckBox = nullptr;
  QLineEdit* ProcessingFolderSettingsDirectorySelector = nullptr;
  QPushButton* ProcessingFolderBrowseButton = nullptr;
  TQelCheckBox* ProcessSubfoldersCheckBox = nullptr;
  TQelCheckBox* ConvertSubfoldersToNamePrefixesCheckBox = nullptr;
  TQelRadioGroup* SaveToRadioGroup = nullptr;
  QLabel* SubfolderLabel = nullptr;
  QLineEdit* DestinationSubfolderEdit = nullptr;
  QLineEdit* DestinationDirectorySelector = nullptr;
  QPushButton* DestinationBrowseButton = nullptr;
  TQelCheckBox* SkipExistingCheckBox = nullptr;
  TQelRadioGroup* TargetFormatRadioGroup = nullptr;
  TQelRadioGroup* AttachToFilenameRadioGroup = nullptr;
  QLineEdit* PrefixPostfixStringEdit = nullptr;
  TQelCheckBox* ProcessWithLUTCheckBox = nullptr;
  TQelRadioGroup* ResizeRadioGroup = nullptr;
  QListWidget* BatchFilesListBox = nullptr;
  QPushButton* AddFilesButton = nullptr;
  QPushButton* RemoveFileButton = nullptr;
  QPushButton* ClearButton = nullptr;
  QPushButton* LoadBatchButton = nullptr;
  QPushButton* SaveBatchButton = nullptr;
  QPushButton* RunButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* PauseButton = nullptr;
  QPushButton* CloseButton = nullptr;
  QProgressBar* ProgressGauge = nullptr;
  TStyleGui* StyleGui = nullptr;

  // IBatchRunHost
  void FileListChanged() override;
  void SetStatusLine(int index, const std::string& text) override;
  void Progress(int index, int percent) override;
  TOverwriteAnswer AskOverwrite(const std::string& outputName) override;
  void ProcessMessages() override;
  void WaitBetweenFiles() override;

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void BuildControls();
  void ShowFileList();
  void SetRunning(bool running);

  IMainWindowServices& FMain;
  TBatchRunner FRunner;
  bool FRunning = false;
  // Controls the run disabled, to enable again afterwards.
  std::vector<QWidget*> FDisabled;
};
