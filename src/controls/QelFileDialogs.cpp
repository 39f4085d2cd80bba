#include "controls/QelFileDialogs.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "base/MiscPortable.h"
#include "base/MiscPortableFiles.h"
#include "controls/ReplaceableRoutine.h"
#include "platform/PlatformDrops.h"
#include "platform/PlatformMessages.h"

namespace {

std::vector<std::string> SplitOn(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// One Qt name filter per pair: "description (pattern pattern)".
QStringList QtNameFilters(const std::string& filter) {
  QStringList filters;
  const std::vector<std::string> fields = SplitOn(filter, '|');
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    std::string patterns = fields[i + 1];
    std::replace(patterns.begin(), patterns.end(), ';', ' ');
    filters << QString::fromStdString(fields[i] + " (" + patterns + ")");
  }
  return filters;
}

TFileDialogAnswer QtFileDialog(const TFileDialogRequest& request) {
  QFileDialog dialog(request.Owner, QString::fromStdString(request.Title));
  const QStringList filters = QtNameFilters(request.Filter);
  dialog.setNameFilters(filters);
  if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
    dialog.selectNameFilter(filters[request.FilterIndex - 1]);
  switch (request.Kind) {
    case TFileDialogKind::Open:
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case TFileDialogKind::OpenMulti:
      dialog.setFileMode(QFileDialog::ExistingFiles);
      break;
    case TFileDialogKind::Save:
      // The overwrite question is the dialog's own.
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      break;
    case TFileDialogKind::Folder:
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      break;
  }
  if (!request.InitialFolder.empty()) dialog.setDirectory(QString::fromStdString(request.InitialFolder));
  if (!request.InitialFile.empty()) dialog.selectFile(QString::fromStdString(request.InitialFile));
  if (request.Kind == TFileDialogKind::Save)
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &request, filters](const QString& f) {
      const QStringList typed = dialog.selectedFiles();
      if (typed.isEmpty()) return;
      const std::filesystem::path name = typed.front().toStdString();
      const std::string renamed =
          SaveDialogNameForPair(request.Filter, name.filename().string(), int(filters.indexOf(f)));
      if (renamed != name.filename().string()) dialog.selectFile(QString::fromStdString(renamed));
    });
  TFileDialogAnswer answer;
  if (dialog.exec() != QDialog::Accepted) return answer;
  answer.Accepted = true;
  for (const QString& name : dialog.selectedFiles()) answer.Names.push_back(name.toStdString());
  answer.FilterIndex = std::max<int>(1, int(filters.indexOf(dialog.selectedNameFilter())) + 1);
  return answer;
}

TReplaceableRoutine<TFileDialogAnswer(const TFileDialogRequest&)>& Routine() {
  static TReplaceableRoutine<TFileDialogAnswer(const TFileDialogRequest&)> routine(QtFileDialog);
  return routine;
}

TFileDialogRequest Request(TFileDialogKind kind, QWidget* owner, const char* title, const std::string& filter) {
  TFileDialogRequest request;
  request.Kind = kind;
  request.Owner = owner;
  request.Title = title;
  request.Filter = filter;
  return request;
}

std::string& FallbackFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

void SetFallbackDialogFolder(const std::string& folder) { FallbackFolder() = folder; }

const std::string& FallbackDialogFolder() { return FallbackFolder(); }

TFileDialogRoutine SetFileDialogRoutine(TFileDialogRoutine routine) {
  return Routine().Replace(std::move(routine));
}

std::string NewOpenFileDialog(QWidget* owner, const std::string& filter, const std::string& initialFolder) {
  TFileDialogRequest request = Request(TFileDialogKind::Open, owner, "Select File", filter);
  request.InitialFolder = initialFolder.empty() ? FallbackFolder() : initialFolder;
  const TFileDialogAnswer answer = Routine()(request);
  return answer.Accepted && !answer.Names.empty() ? answer.Names.front() : std::string();
}

std::unique_ptr<TWideStringList> NewOpenFileDialogMulti(QWidget* owner, const std::string& filter) {
  TFileDialogRequest request = Request(TFileDialogKind::OpenMulti, owner, "Select Files", filter);
  request.InitialFolder = FallbackFolder();
  auto names = std::make_unique<TWideStringList>();
  const TFileDialogAnswer answer = Routine()(request);
  if (answer.Accepted) names->Assign(answer.Names);
  return names;
}

std::string NewFolderDialog(QWidget* owner, const std::string& initialFolder) {
  TFileDialogRequest request = Request(TFileDialogKind::Folder, owner, "Select Folder", "");
  request.InitialFolder = initialFolder.empty() ? FallbackFolder() : initialFolder;
  const TFileDialogAnswer answer = Routine()(request);
  return answer.Accepted && !answer.Names.empty() ? answer.Names.front() : std::string();
}

int SaveDialogFilterIndex(const std::string& filter, const std::string& defaultFileName) {
  const std::string extension = UpperAscii(std::filesystem::path(defaultFileName).extension().string());
  if (extension.empty()) return 0;
  const std::vector<std::string> fields = SplitOn(filter, '|');
  int index = 0;
  for (size_t i = 0; i < fields.size(); i += 2)
    if (UpperAscii(fields[i]).find(extension) != std::string::npos) index = static_cast<int>(i / 2) + 1;
  return index;
}

std::string SaveDialogFinishName(const std::string& filter, const std::string& chosen, int chosenPair,
                                 std::string& filterText) {
  filterText.clear();
  const std::vector<std::string> fields = SplitOn(filter, '|');
  const std::string extension = UpperAscii(std::filesystem::path(chosen).extension().string());
  if (extension.size() > 1) {
    // The extension must be one of the patterns as a whole: "grade.cu" is
    // not a "*.cube" file.
    for (size_t i = 1; i < fields.size(); i += 2)
      for (const std::string& pattern : SplitOn(fields[i], ';'))
        if (UpperAscii(pattern) == "*" + extension) return chosen;
  }
  const size_t pair = static_cast<size_t>(std::max(chosenPair, 0)) * 2;
  if (pair >= fields.size()) return chosen;
  const std::string pattern = pair + 1 < fields.size() ? fields[pair + 1] : std::string();
  filterText = fields[pair] + "-" + pattern;
  std::string appended;
  for (char c : pattern)
    if (c != '*') appended += c;
  const size_t semicolon = appended.find(';');
  if (semicolon != std::string::npos && semicolon > 0) appended.resize(semicolon);
  return appended.size() > 1 ? chosen + appended : chosen;
}

void NewSaveFileDialog(QWidget* owner, const std::string& filter, const std::string& initialFolder,
                       std::string& fileName, std::string& filterText, int filterIndex,
                       const std::string& defaultFileName) {
  filterText.clear();
  if (std::count(filter.begin(), filter.end(), '|') % 2 == 0)
    PlainMessageBox("Warning! Incorrect filter: " + filter);
  if (filterIndex < 0) filterIndex = SaveDialogFilterIndex(filter, defaultFileName);
  std::string folder = initialFolder.empty() ? FallbackFolder() : initialFolder;
  if (!folder.empty()) {
    folder += "/";
    CollapseDoubleSlashesW(folder);
  }
  // Without a name to propose the name field starts empty: the folder
  // alone there would be taken for the name.
  const std::string proposed = ExtractFileNameW(defaultFileName);
  const std::string initialFile = proposed.empty() ? std::string() : folder + proposed;

  TFileDialogRequest request = Request(TFileDialogKind::Save, owner, "Save File to...", filter);
  request.InitialFolder = folder;
  request.InitialFile = initialFile;
  request.FilterIndex = filterIndex;
  const TFileDialogAnswer answer = Routine()(request);
  if (!answer.Accepted || answer.Names.empty()) {
    fileName.clear();
    return;
  }
  fileName = SaveDialogFinishName(filter, answer.Names.front(), answer.FilterIndex - 1, filterText);
}

std::string SaveDialogNameForPair(const std::string& filter, const std::string& name, int chosenPair) {
  const std::vector<std::string> fields = SplitOn(filter, '|');
  const size_t pair = static_cast<size_t>(std::max(chosenPair, 0)) * 2 + 1;
  const std::string extension = UpperAscii(std::filesystem::path(name).extension().string());
  if (chosenPair < 0 || pair >= fields.size() || extension.size() < 2) return name;
  bool known = false;
  for (size_t i = 1; i < fields.size(); i += 2)
    for (const std::string& pattern : SplitOn(fields[i], ';')) known = known || UpperAscii(pattern) == "*" + extension;
  const std::string first = SplitOn(fields[pair], ';').front();
  // "*.*" and other wild patterns name no extension to take.
  if (!known || first.size() < 3 || first.rfind("*.", 0) != 0 || first.find_first_of("*?", 1) != std::string::npos)
    return name;
  return std::filesystem::path(name).replace_extension(first.substr(1)).string();
}

// ---------------------------------------------------------------------------
// TFileNameList

int TFileNameList::Add(const std::string& name) {
  if (Count() == FCapacity) FCapacity += FCapacity > 64 ? FCapacity / 4 : FCapacity > 8 ? 16 : 4;
  FItems.reserve(static_cast<size_t>(FCapacity));
  FItems.push_back({name, 0});
  return Count() - 1;
}

const std::string& TFileNameList::GetName(int index) const {
  if (index < 0 || index >= Count()) throw EStringListError(index);
  return FItems[static_cast<size_t>(index)].Name;
}

void TFileNameList::Clear() {
  FItems.clear();
  FItems.shrink_to_fit();
  FCapacity = 0;
}

// ---------------------------------------------------------------------------
// TFileDrop

TFileDrop::TFileDrop(QObject* parent) : QObject(parent) {}

TFileDrop::~TFileDrop() { SetDropControl(nullptr); }

void TFileDrop::SetDropControl(QWidget* control) {
  if (control == FDropControl) return;
  if (FDropControl) {
    SetEnableDrop(false);
    FDropControl->removeEventFilter(this);
    FDropControl = nullptr;
  }
  if (!control) return;
  FDropControl = control;
  control->installEventFilter(this);
  SetEnableDrop(true);
}

void TFileDrop::SetEnableDrop(bool enable) {
  if (!FDropControl) return;
  FEnableDrop = enable;
  FDropControl->setAcceptDrops(enable);
}

bool TFileDrop::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FDropControl || !FEnableDrop) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    auto* drag = static_cast<QDropEvent*>(event);
    if (drag->mimeData() && drag->mimeData()->hasUrls()) {
      drag->acceptProposedAction();
      return true;
    }
    return false;
  }
  if (event->type() != QEvent::Drop) return QObject::eventFilter(watched, event);
  auto* drop = static_cast<QDropEvent*>(event);
  if (!drop->mimeData()) return false;
  const std::vector<std::string> names = DroppedFileNames(*drop->mimeData());
  FFiles.Clear();
  FWideFileNames.Clear();
  FFirstFileName.clear();
  FFileCount = static_cast<int>(names.size());
  FDropPoint = drop->position().toPoint();
  for (const std::string& name : names) {
    if (FWideFileNames.Count() == 0) FFirstFileName = name;
    FWideFileNames.Add(name);
    FFiles.Add(name);
  }
  drop->acceptProposedAction();
  if (OnDrop) OnDrop(this);
  return true;
}
