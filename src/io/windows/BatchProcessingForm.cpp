#include "io/windows/BatchProcessingForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>

#include "base/MiscPortableGUI.h"
#include "base/WideStringList.h"
#include "controls/StyleGui.h"
#include "io/MainWindowServices.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A radio group: a titled box of buttons numbered from 0, the first checked.
QButtonGroup* RadioGroup(QWidget* owner, QBoxLayout* into, const char* title, std::initializer_list<const char*> items) {
  auto* box = new QGroupBox(QString::fromUtf8(title), owner);
  auto* layout = new QHBoxLayout(box);
  auto* group = new QButtonGroup(owner);
  int id = 0;
  for (const char* item : items) {
    auto* button = new QRadioButton(QString::fromUtf8(item), box);
    group->addButton(button, id++);
    layout->addWidget(button);
  }
  group->button(0)->setChecked(true);
  into->addWidget(box);
  return group;
}

void Select(QButtonGroup* group, int id) {
  if (QAbstractButton* b = group->button(id)) b->setChecked(true);
}

// "|"-separated description and pattern pairs as Qt's name filters.
QString QtFilter(const std::string& filter) {
  QStringList parts = Q(filter).split('|', Qt::SkipEmptyParts), filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    filters << parts[i] + " (" + patterns + ")";
  }
  return filters.join(";;");
}

}  // namespace

TVantorelBatchProcessingForm::TVantorelBatchProcessingForm(IMainWindowServices& main, QWidget* parent)
    : TFixAltKeyForm(parent), FMain(main) {
  setWindowTitle("Batch processing");
  setAcceptDrops(true);
  StyleGui = new TStyleGui(this);
  BuildControls();
  UpdateControls();
}

TVantorelBatchProcessingForm::~TVantorelBatchProcessingForm() = default;

void TVantorelBatchProcessingForm::BuildControls() {
  auto* root = new QVBoxLayout(this);

  auto* source = new QHBoxLayout;
  ProcessFolderCheckBox = new QCheckBox("Process Folder", this);
  ProcessingFolderSettingsDirectorySelector = new QLineEdit(this);
  ProcessingFolderBrowseButton = new QPushButton("...", this);
  ProcessSubfoldersCheckBox = new QCheckBox("Subfolders", this);
  source->addWidget(ProcessFolderCheckBox);
  source->addWidget(ProcessingFolderSettingsDirectorySelector, 1);
  source->addWidget(ProcessingFolderBrowseButton);
  source->addWidget(ProcessSubfoldersCheckBox);
  root->addLayout(source);
  ConvertSubfoldersToNamePrefixesCheckBox = new QCheckBox("Convert subfolders to file name prefixes", this);
  root->addWidget(ConvertSubfoldersToNamePrefixesCheckBox);

  SaveToRadioGroup = RadioGroup(this, root, " Save to ", {"Same folder", "Subfolder", "Specified folder"});
  auto* destination = new QHBoxLayout;
  SubfolderLabel = new QLabel("Subfolder", this);
  DestinationSubfolderEdit = new QLineEdit("Processed", this);
  DestinationDirectorySelector = new QLineEdit(this);
  DestinationBrowseButton = new QPushButton("...", this);
  destination->addWidget(SubfolderLabel);
  destination->addWidget(DestinationSubfolderEdit, 1);
  destination->addWidget(DestinationDirectorySelector, 1);
  destination->addWidget(DestinationBrowseButton);
  root->addLayout(destination);
  SkipExistingCheckBox = new QCheckBox("Skip existing output files (don't overwrite)", this);
  root->addWidget(SkipExistingCheckBox);

  TargetFormatRadioGroup = RadioGroup(this, root, "Target format ", {"TIFF", "PNG", "JPG"});
  AttachToFilenameRadioGroup = RadioGroup(this, root, " Save as ", {"Original name", "Prefix", "Postfix"});
  PrefixPostfixStringEdit = new QLineEdit("Proc", this);
  root->addWidget(PrefixPostfixStringEdit);
  ProcessWithLUTCheckBox = new QCheckBox("Process With LUT", this);
  ProcessWithLUTCheckBox->setChecked(true);
  root->addWidget(ProcessWithLUTCheckBox);
  ResizeRadioGroup = RadioGroup(this, root, "Resize", {"Original", "50%", "25%"});

  BatchFilesListBox = new QListWidget(this);
  BatchFilesListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  root->addWidget(BatchFilesListBox, 1);
  ProgressGauge = new QProgressBar(this);
  ProgressGauge->setRange(0, 100);
  ProgressGauge->hide();
  root->addWidget(ProgressGauge);

  auto* buttons = new QHBoxLayout;
  auto button = [&](QPushButton*& b, const char* caption) {
    b = new QPushButton(caption, this);
    buttons->addWidget(b);
  };
  button(AddFilesButton, "Add files...");
  button(RemoveFileButton, "Remove");
  button(ClearButton, "Clear");
  button(LoadBatchButton, "Load batch...");
  button(SaveBatchButton, "Save batch...");
  button(RunButton, "Run");
  button(CancelButton, "Abort");
  button(PauseButton, "Pause");
  button(CloseButton, "Close");
  CancelButton->hide();
  PauseButton->hide();
  root->addLayout(buttons);

  auto update = [this] { UpdateControls(); };
  for (QCheckBox* box : {ProcessFolderCheckBox, ProcessSubfoldersCheckBox, ConvertSubfoldersToNamePrefixesCheckBox,
                         SkipExistingCheckBox, ProcessWithLUTCheckBox})
    connect(box, &QCheckBox::toggled, this, update);
  // The prefix choice only shows once sub-folders are searched.
  connect(ProcessSubfoldersCheckBox, &QCheckBox::clicked, this,
          [this] { ConvertSubfoldersToNamePrefixesCheckBox->setVisible(ProcessSubfoldersCheckBox->isChecked()); });
  for (QButtonGroup* group : {SaveToRadioGroup, TargetFormatRadioGroup, AttachToFilenameRadioGroup, ResizeRadioGroup})
    connect(group, &QButtonGroup::idToggled, this, update);
  connect(ProcessingFolderSettingsDirectorySelector, &QLineEdit::textChanged, this, update);
  connect(BatchFilesListBox, &QListWidget::itemSelectionChanged, this, update);

  auto browse = [this](QLineEdit* edit) {
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), edit->text());
    if (!folder.isEmpty()) edit->setText(folder);
  };
  connect(ProcessingFolderBrowseButton, &QPushButton::clicked, this,
          [this, browse] { browse(ProcessingFolderSettingsDirectorySelector); });
  connect(DestinationBrowseButton, &QPushButton::clicked, this, [this, browse] { browse(DestinationDirectorySelector); });
  connect(AddFilesButton, &QPushButton::clicked, this, [this] {
    std::vector<std::string> files;
    for (const QString& f : QFileDialog::getOpenFileNames(this, QString(), QString(), QtFilter(BatchOpenFilter())))
      files.push_back(S(f));
    AddFiles(files);
  });
  connect(RemoveFileButton, &QPushButton::clicked, this, [this] { RemoveSelectedFiles(); });
  connect(ClearButton, &QPushButton::clicked, this, [this] { ClearFiles(); });
  connect(LoadBatchButton, &QPushButton::clicked, this, [this] {
    const QString f = QFileDialog::getOpenFileName(this, QString(), QString(), QtFilter(BatchPresetFilter));
    if (!f.isEmpty()) LoadBatchFile(S(f));
  });
  connect(SaveBatchButton, &QPushButton::clicked, this, [this] {
    const QString f = QFileDialog::getSaveFileName(this, QString(), QString(), QtFilter(BatchPresetFilter));
    if (!f.isEmpty()) SaveBatchFile(S(f));
  });
  connect(RunButton, &QPushButton::clicked, this, [this] { Run(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { Abort(); });
  connect(PauseButton, &QPushButton::clicked, this, [this] { TogglePause(); });
  connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });
}

TBatchSettings TVantorelBatchProcessingForm::Settings() const {
  TBatchSettings s;
  s.ProcessFolder = ProcessFolderCheckBox->isChecked();
  s.Folder = S(ProcessingFolderSettingsDirectorySelector->text());
  s.Subfolders = ProcessSubfoldersCheckBox->isChecked();
  s.ConvertSubfoldersToPrefixes = ConvertSubfoldersToNamePrefixesCheckBox->isChecked();
  s.SaveTo = SaveToRadioGroup->checkedId();
  s.DestinationSubfolder = S(DestinationSubfolderEdit->text());
  s.DestinationFolder = S(DestinationDirectorySelector->text());
  s.SkipExisting = SkipExistingCheckBox->isChecked();
  s.TargetFormat = TargetFormatRadioGroup->checkedId();
  s.AttachToFilename = AttachToFilenameRadioGroup->checkedId();
  s.PrefixPostfix = S(PrefixPostfixStringEdit->text());
  s.ProcessByLUT = ProcessWithLUTCheckBox->isChecked();
  s.Resize = ResizeRadioGroup->checkedId();
  return s;
}

void TVantorelBatchProcessingForm::SetSettings(const TBatchSettings& s) {
  ProcessFolderCheckBox->setChecked(s.ProcessFolder);
  ProcessingFolderSettingsDirectorySelector->setText(Q(s.Folder));
  ProcessSubfoldersCheckBox->setChecked(s.Subfolders);
  ConvertSubfoldersToNamePrefixesCheckBox->setChecked(s.ConvertSubfoldersToPrefixes);
  Select(SaveToRadioGroup, s.SaveTo);
  DestinationSubfolderEdit->setText(Q(s.DestinationSubfolder));
  DestinationDirectorySelector->setText(Q(s.DestinationFolder));
  SkipExistingCheckBox->setChecked(s.SkipExisting);
  Select(TargetFormatRadioGroup, s.TargetFormat);
  Select(AttachToFilenameRadioGroup, s.AttachToFilename);
  PrefixPostfixStringEdit->setText(Q(s.PrefixPostfix));
  ProcessWithLUTCheckBox->setChecked(s.ProcessByLUT);
  Select(ResizeRadioGroup, s.Resize);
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
  const auto answer = QMessageBox::question(
      this, windowTitle(), Q("File " + outputName + " exists, overwrite?"),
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
