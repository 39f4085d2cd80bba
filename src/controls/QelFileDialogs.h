#pragma once
// How the program asks for file names: the open, multi-open and save dialog
// functions, the save dialog's filter rules as a plain function, the list of
// file names a drop fills, and TFileDrop, which lets a control accept files
// dragged from the desktop.
//
// Filters are "|"-separated description and pattern pairs ("PNG image|*.png"),
// several patterns of one pair separated by ";". Every dialog goes through one
// replaceable routine (Qt's file dialog by default), so tests answer the
// dialogs without showing them. Names are UTF-8.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/WideStringList.h"

enum class TFileDialogKind { Open, OpenMulti, Save, Folder };

struct TFileDialogRequest {
  TFileDialogKind Kind = TFileDialogKind::Open;
  QWidget* Owner = nullptr;
  std::string Title;
  std::string Filter;
  std::string InitialFolder;
  // The save dialog's starting name (folder and name), else empty.
  std::string InitialFile;
  // 1-based pair the dialog opens on; 0 leaves the choice to the dialog.
  int FilterIndex = 0;
};

struct TFileDialogAnswer {
  bool Accepted = false;
  // Full paths.
  std::vector<std::string> Names;
  // The 1-based pair chosen when the dialog closed.
  int FilterIndex = 1;
};

using TFileDialogRoutine = std::function<TFileDialogAnswer(const TFileDialogRequest&)>;
// Installs the routine every dialog goes through; an empty one puts Qt's file
// dialog back. Returns the previous routine.
TFileDialogRoutine SetFileDialogRoutine(TFileDialogRoutine routine);

// The folder a dialog opens in when its caller names none: the folder of
// the image the user works on ("" for the dialog's own choice).
void SetFallbackDialogFolder(const std::string& folder);
const std::string& FallbackDialogFolder();

// One file, or "" when cancelled. Title "Select File".
std::string NewOpenFileDialog(QWidget* owner, const std::string& filter, const std::string& initialFolder);
// Several files (the caller owns the list), empty when cancelled. Title
// "Select Files".
std::unique_ptr<TWideStringList> NewOpenFileDialogMulti(QWidget* owner, const std::string& filter);
// A folder, or "" when cancelled. Title "Select Folder"; it opens in
// InitialFolder, else in the fallback folder.
std::string NewFolderDialog(QWidget* owner, const std::string& initialFolder);
// FileName is "" when cancelled. FilterIndex is 1-based; a negative index
// picks the pair whose description names the default name's extension.
// FilterText is the chosen pair as "description-pattern" when the pattern's
// extension was appended, else "". A filter with an even number of "|" is
// warned about ("Warning! Incorrect filter: ...") but still used.
void NewSaveFileDialog(QWidget* owner, const std::string& filter, const std::string& initialFolder,
                       std::string& fileName, std::string& filterText, int filterIndex,
                       const std::string& defaultFileName);

// The save dialog's rules without the dialog.
// The 1-based pair whose description holds the default name's extension
// (the last such pair), 0 when none does.
int SaveDialogFilterIndex(const std::string& filter, const std::string& defaultFileName);
// The name a save dialog returns for what the user chose: unchanged when its
// extension is one of the filter's patterns, else with the chosen pair's
// (0-based) pattern extension appended; FilterText as NewSaveFileDialog's.
std::string SaveDialogFinishName(const std::string& filter, const std::string& chosen, int chosenPair,
                                 std::string& filterText);

// The name a save dialog shows once the user chose another pair (0-based):
// a name whose extension is one of the filter's patterns takes the chosen
// pair's first pattern extension; any other name is left as typed.
std::string SaveDialogNameForPair(const std::string& filter, const std::string& name, int chosenPair);

// File names with an integer each; grows by a quarter above 64 items, by 16
// above 8 and by 4 below.
class TFileNameList {
public:
  int Add(const std::string& name);
  // Out of range throws EStringListError ("List index out of bounds (%d)").
  const std::string& GetName(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  int Capacity() const { return FCapacity; }
  void Clear();

private:
  struct TItem {
    std::string Name;
    int32_t Value = 0;
  };
  std::vector<TItem> FItems;
  int FCapacity = 0;
};

// Makes DropControl accept files dropped from the desktop and tells the owner
// through OnDrop, once per drop.
class TFileDrop : public QObject {
  Q_OBJECT

public:
  using TNotifyEvent = std::function<void(TFileDrop* sender)>;

  explicit TFileDrop(QObject* parent = nullptr);
  ~TFileDrop() override;

  TNotifyEvent OnDrop;

  QWidget* DropControl() const { return FDropControl; }
  // A control starts accepting drops; nullptr stops the current one.
  void SetDropControl(QWidget* control);
  bool EnableDrop() const { return FEnableDrop; }
  void SetEnableDrop(bool enable);

  // What the last drop held: the names, their count, the first one and where
  // the drop happened in the control.
  const TWideStringList& Files() const { return FFiles; }
  const TFileNameList& WideFileNames() const { return FWideFileNames; }
  int FileCount() const { return FFileCount; }
  const std::string& FirstFileName() const { return FFirstFileName; }
  QPoint DropPoint() const { return FDropPoint; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<QWidget> FDropControl;
  bool FEnableDrop = false;
  TWideStringList FFiles;
  TFileNameList FWideFileNames;
  int FFileCount = 0;
  std::string FFirstFileName;
  QPoint FDropPoint;
};
