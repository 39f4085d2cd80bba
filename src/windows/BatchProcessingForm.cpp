#include "windows/BatchProcessingForm.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include "base/MiscPortableGUI.h"
#include "base/WideStringList.h"
#include "controls/QelComboBox.h"
#include "controls/QelFileDialogs.h"
#include "controls/QelRadioGroup.h"
#include "controls/StyleGui.h"
#include "io/MainWindowServices.h"
#include "platform/RunAttendance.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

TVantorelBatchProcessingForm::TVantorelBatchProcessingForm(IMainWindowServices& main, QWidget* parent)
    : TFixAltKeyForm(parent), FMain(main) {
  setWindowTitle("Batch processing");
  setAcceptDrops(true);
  resize(640, 600);
  StyleGui = new TStyleGui(this);
  BuildControls();
  UpdateControls();
}

TVantorelBatchProcessingForm::~TVantorelBatchProcessingForm() = default;

// The controls stand where the form puts them, as the skinned controls
// expect; the list and the buttons below take what is left.
void TVantorelBatchProcessingForm::BuildControls() {
  auto check = [this](const char* caption, int x, int y, int w, bool on = false) {
    auto* box = new TQelCheckBox(this);
    box->SetBounds(x, y, w, 17);
    box->SetCaption(caption);
    box->SetChecked(on);
    box->OnChange = [this](TController*) { UpdateControls(); };
    return box;
  };
  auto radio = [this](const char* caption, std::vector<std::string> items, int x, int y, int w) {
    auto* group = new TQelRadioGroup(this);
    group->SetBounds(x, y, w, 44);
    group->SetColumns(int32_t(items.size()));
    group->SetCaption(caption);
    group->SetItems(items);
    group->Loaded();
    group->SetItemIndex(0);
    group->OnChange = [this](TController*) { UpdateControls(); };
    return group;
  };
  auto edit = [this](const char* text, int x, int y, int w) {
    auto* e = new QLineEdit(text, this);
    e->setGeometry(x, y, w, 22);
    return e;
  };
  auto push = [this](QPushButton*& b, const char* caption, int x, int y, int w) {
    b = new QPushButton(caption, this);
    b->setGeometry(x, y, w, 26);
  };

  ProcessFolderCheckBox = check("Process Folder", 10, 10, 130);
  ProcessingFolderSettingsDirectorySelector = edit("", 145, 8, 340);
  push(ProcessingFolderBrowseButton, "...", 490, 6, 30);
  ProcessSubfoldersCheckBox = check("Subfolders", 530, 10, 100);
  ConvertSubfoldersToNamePrefixesCheckBox = check("Convert subfolders to file name prefixes", 145, 36, 330);
  SaveToRadioGroup = radio(" Save to ", {"Same folder", "Subfolder", "Specified folder"}, 10, 62, 400);
  SubfolderLabel = new QLabel("Subfolder", this);
  SubfolderLabel->setGeometry(420, 62, 200, 17);
  DestinationSubfolderEdit = edit("Processed", 420, 82, 210);
  DestinationDirectorySelector = edit("", 420, 82, 175);
  push(DestinationBrowseButton, "...", 600, 80, 30);
  SkipExistingCheckBox = check("Skip existing output files (don't overwrite)", 10, 114, 400);
  TargetFormatRadioGroup = radio("Target format ", {"TIFF", "PNG", "JPG"}, 10, 140, 300);
  ResizeRadioGroup = radio("Resize", {"Original", "50%", "25%"}, 330, 140, 300);
  AttachToFilenameRadioGroup = radio(" Save as ", {"Original name", "Prefix", "Postfix"}, 10, 192, 400);
  PrefixPostfixStringEdit = edit("Proc", 420, 212, 210);
  ProcessWithLUTCheckBox = check("Process With LUT", 10, 244, 200, true);

  BatchFilesListBox = new QListWidget(this);
  BatchFilesListBox->setGeometry(10, 270, 620, 246);
  BatchFilesListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ProgressGauge = new QProgressBar(this);
  ProgressGauge->setGeometry(10, 522, 620, 16);
  ProgressGauge->setRange(0, 100);
  ProgressGauge->hide();
  const int y = 546;
  push(AddFilesButton, "Add files...", 10, y, 80);
  push(RemoveFileButton, "Remove", 94, y, 64);
  push(ClearButton, "Clear", 162, y, 56);
  push(LoadBatchButton, "Load batch...", 222, y, 86);
  push(SaveBatchButton, "Save batch...", 312, y, 86);
  push(RunButton, "Run", 402, y, 52);
  push(CancelButton, "Abort", 458, y, 52);
  push(PauseButton, "Pause", 514, y, 52);
  push(CloseButton, "Close", 578, y, 52);
  CancelButton->hide();
  PauseButton->hide();

  // The prefix choice shows once sub-folders are searched.
  ProcessSubfoldersCheckBox->OnClick = [this](TController*) {
    ConvertSubfoldersToNamePrefixesCheckBox->setVisible(ProcessSubfoldersCheckBox->Checked());
  };
  connect(ProcessingFolderSettingsDirectorySelector, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
  connect(BatchFilesListBox, &QListWidget::itemSelectionChanged, this, [this] { UpdateControls(); });

  // Every dialog goes through the program's own file dialogs, which open
  // where the user works.
  auto browse = [this](QLineEdit* e) {
    const std::string folder = NewFolderDialog(this, S(e->text()));
    if (!folder.empty()) e->setText(Q(folder));
  };
  connect(ProcessingFolderBrowseButton, &QPushButton::clicked, this,
          [this, browse] { browse(ProcessingFolderSettingsDirectorySelector); });
  connect(DestinationBrowseButton, &QPushButton::clicked, this,
          [this, browse] { browse(DestinationDirectorySelector); });
  connect(AddFilesButton, &QPushButton::clicked, this,
          [this] { AddFiles(NewOpenFileDialogMulti(this, BatchOpenFilter())->ToStringList()); });
  connect(RemoveFileButton, &QPushButton::clicked, this, [this] { RemoveSelectedFiles(); });
  connect(ClearButton, &QPushButton::clicked, this, [this] { ClearFiles(); });
  connect(LoadBatchButton, &QPushButton::clicked, this, [this] {
    const std::string f = NewOpenFileDialog(this, BatchPresetFilter, "");
    if (!f.empty()) LoadBatchFile(f);
  });
  connect(SaveBatchButton, &QPushButton::clicked, this, [this] {
    std::string f, filterText;
    NewSaveFileDialog(this, BatchPresetFilter, "", f, filterText, 1, "");
    if (!f.empty()) SaveBatchFile(f);
  });
  connect(RunButton, &QPushButton::clicked, this, [this] { Run(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { Abort(); });
  connect(PauseButton, &QPushButton::clicked, this, [this] { TogglePause(); });
  connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });
  StyleGui->SetStyleType(stBlack);
  StyleGui->UpdateGui(this, false, StyleGui->BackgroundColor);
}

TBatchSettings TVantorelBatchProcessingForm::Settings() const {
  TBatchSettings s;
  s.ProcessFolder = ProcessFolderCheckBox->Checked();
  s.Folder = S(ProcessingFolderSettingsDirectorySelector->text());
  s.Subfolders = ProcessSubfoldersCheckBox->Checked();
  s.ConvertSubfoldersToPrefixes = ConvertSubfoldersToNamePrefixesCheckBox->Checked();
  s.SaveTo = SaveToRadioGroup->ItemIndex();
  s.DestinationSubfolder = S(DestinationSubfolderEdit->text());
  s.DestinationFolder = S(DestinationDirectorySelector->text());
  s.SkipExisting = SkipExistingCheckBox->Checked();
  s.TargetFormat = TargetFormatRadioGroup->ItemIndex();
  s.AttachToFilename = AttachToFilenameRadioGroup->ItemIndex();
  s.PrefixPostfix = S(PrefixPostfixStringEdit->text());
  s.ProcessByLUT = ProcessWithLUTCheckBox->Checked();
  s.Resize = ResizeRadioGroup->ItemIndex();
  return s;
}

void TVantorelBatchProcessingForm::SetSettings(const TBatchSettings& s) {
  ProcessFolderCheckBox->SetChecked(s.ProcessFolder);
  ProcessingFolderSettingsDirectorySelector->setText(Q(s.Folder));
  ProcessSubfoldersCheckBox->SetChecked(s.Subfolders);
  ConvertSubfoldersToNamePrefixesCheckBox->SetChecked(s.ConvertSubfoldersToPrefixes);
  SaveToRadioGroup->SetItemIndex(s.SaveTo);
  DestinationSubfolderEdit->setText(Q(s.DestinationSubfolder));
  DestinationDirectorySelector->setText(Q(s.DestinationFolder));
  SkipExistingCheckBox->SetChecked(s.SkipExisting);
  TargetFormatRadioGroup->SetItemIndex(s.TargetFormat);
  AttachToFilenameRadioGroup->SetItemIndex(s.AttachToFilename);
  PrefixPostfixStringEdit->setText(Q(s.PrefixPostfix));
  ProcessWithLUTCheckBox->SetChecked(s.ProcessByLUT);
  ResizeRadioGroup->SetItemIndex(s.Resize);
  UpdateControls();
}

bool TVantorelBatchProcessingForm::LoadBatchFile(const std::filesystem::path& fileName) {
  TBatchSettings s = Settings();
  if (!::LoadBatchFile(fileName, s)) return false;
  SetSettings(s);
  return true;
}

bool TVantorelBatchProcessingForm::SaveBatchFile(const std::filesystem::path& fileName) {
  return ::SaveBatchFile(fileName, Settings());
}

void TVantorelBatchProcessingForm::AddFiles(const std::vector<std::string>& files) {
  FRunner.FileList.insert(FRunner.FileList.end(), files.begin(), files.end());
  ShowFileList();
  UpdateControls();
}

void TVantorelBatchProcessingForm::ClearFiles() {
  FRunner.FileList.clear();
  ShowFileList();
  UpdateControls();
}

void TVantorelBatchProcessingForm::RemoveSelectedFiles() {
  for (int i = BatchFilesListBox->count() - 1; i >= 0; --i)
    if (BatchFilesListBox->item(i)->isSelected() && size_t(i) < FRunner.FileList.size())
      FRunner.FileList.erase(FRunner.FileList.begin() + i);
  ShowFileList();
  UpdateControls();
}

void TVantorelBatchProcessingForm::ShowFileList() {
  BatchFilesListBox->clear();
  for (const std::string& f : FRunner.FileList) BatchFilesListBox->addItem(Q(f));
}

void TVantorelBatchProcessingForm::UpdateControls() {
  if (FRunning) return;
  const TBatchSettings s = Settings();
  ProcessingFolderSettingsDirectorySelector->setEnabled(s.ProcessFolder);
  ProcessingFolderBrowseButton->setEnabled(s.ProcessFolder);
  ProcessSubfoldersCheckBox->setVisible(s.ProcessFolder);
  ConvertSubfoldersToNamePrefixesCheckBox->setVisible(s.ProcessFolder && s.Subfolders);
  PrefixPostfixStringEdit->setVisible(s.AttachToFilename == 1 || s.AttachToFilename == 2);
  const bool listUsed = !s.ProcessFolder;
  RunButton->setEnabled((listUsed && !FRunner.FileList.empty()) || (s.ProcessFolder && !s.Folder.empty()));
  BatchFilesListBox->setEnabled(listUsed);
  AddFilesButton->setEnabled(listUsed);
  ClearButton->setEnabled(listUsed);
  DestinationDirectorySelector->setVisible(s.SaveTo == 2);
  DestinationBrowseButton->setVisible(s.SaveTo == 2);
  SubfolderLabel->setVisible(s.SaveTo == 1);
  DestinationSubfolderEdit->setVisible(s.SaveTo == 1);
  RemoveFileButton->setEnabled(listUsed && !BatchFilesListBox->selectedItems().isEmpty());
}

void TVantorelBatchProcessingForm::SetRunning(bool running) {
  if (running) {
    FDisabled.clear();
    for (QWidget* w : findChildren<QWidget*>())
      if (w->isEnabled() && w != CancelButton && w != PauseButton && w != ProgressGauge) {
        w->setEnabled(false);
        FDisabled.push_back(w);
      }
    ProgressGauge->setValue(0);
    ProgressGauge->show();
    CancelButton->setEnabled(true);
    PauseButton->setEnabled(true);
    CancelButton->show();
    PauseButton->show();
  } else {
    ProgressGauge->hide();
    CancelButton->hide();
    PauseButton->hide();
    for (QWidget* w : FDisabled) w->setEnabled(true);
    FDisabled.clear();
  }
  FRunning = running;
}

bool TVantorelBatchProcessingForm::Run() {
  if (FRunning) return false;
  PauseButton->setText("Pause");
  SetRunning(true);
  const bool done = FRunner.Run(Settings(), *this, FMain);
  SetRunning(false);
  UpdateControls();
  return done;
}

void TVantorelBatchProcessingForm::TogglePause() {
  FRunner.Paused = !FRunner.Paused;
  PauseButton->setText(FRunner.Paused ? "Paused" : "Pause");
  ProgressGauge->setEnabled(FRunner.Paused);
}

void TVantorelBatchProcessingForm::FileListChanged() { ShowFileList(); }

void TVantorelBatchProcessingForm::SetStatusLine(int index, const std::string& text) {
  if (QListWidgetItem* item = BatchFilesListBox->item(index)) item->setText(Q(text));
}

void TVantorelBatchProcessingForm::Progress(int index, int percent) {
  ProgressGauge->setValue(percent);
  BatchFilesListBox->setCurrentRow(index);
}

TOverwriteAnswer TVantorelBatchProcessingForm::AskOverwrite(const std::string& outputName) {
  if (OverwriteAnswer) return OverwriteAnswer(outputName);
  const std::string question = "File " + outputName + " exists, overwrite?";
  if (const auto yes = UnattendedAnswer(windowTitle().toStdString(), question, TYesDoes::Change))
    return *yes ? TOverwriteAnswer::Yes : TOverwriteAnswer::No;
  const auto answer = QMessageBox::question(
      this, windowTitle(), Q(question),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::YesToAll, QMessageBox::Yes);
  switch (answer) {
    case QMessageBox::No:
      return TOverwriteAnswer::No;
    case QMessageBox::Cancel:
      return TOverwriteAnswer::Cancel;
    case QMessageBox::YesToAll:
      return TOverwriteAnswer::YesToAll;
    default:
      return TOverwriteAnswer::Yes;
  }
}

void TVantorelBatchProcessingForm::ProcessMessages() {
  ProcessPendingMessages();
  // While paused the loop calls here again at once; a short nap keeps it
  // from spinning a core.
  if (FRunner.Paused) QThread::msleep(10);
}

void TVantorelBatchProcessingForm::WaitBetweenFiles() {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < PauseBetweenFilesMs) {
    ProcessPendingMessages();
    QThread::msleep(10);
  }
}

void TVantorelBatchProcessingForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TVantorelBatchProcessingForm::dropEvent(QDropEvent* event) {
  AddFiles(GetDroppedFiles(*event->mimeData())->ToStringList());
}

void TVantorelBatchProcessingForm::showEvent(QShowEvent* event) {
  TFixAltKeyForm::showEvent(event);
  UpdateControls();
}
