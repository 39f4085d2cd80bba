#pragma once
// The preset files: saving and loading binary (.vrp) and XML (.lux) presets
// and the preset a LUT file carries, and the commands around them. Every
// load reads the whole file into a preset of its own first; the document,
// the preset's name, the "Presets" list and the undo history change only
// when that read succeeded. What the window must show it is told by signals.

#include <QObject>

#include <string>

class QWidget;
class TRecentFiles;
class TUndoCommands;
class TVantorelDocument;

class TPresetFileCommands : public QObject {
  Q_OBJECT

public:
  // Snapshots load through Undo; Recent is the "Presets" list; WorkFileName
  // (the window's, read when asked) proposes names and folders.
  TPresetFileCommands(TVantorelDocument& doc, TUndoCommands& undo, TRecentFiles& recent,
                      const std::string& workFileName, QWidget* dialogParent);

  // Writes the preset stream (with the external LUT's settings when asked)
  // to the file atomically; false when it cannot.
  bool SavePresetToFile(const std::string& fileName, bool withExtLutSettings);
  // A binary or XML preset file; true when loaded.
  bool LoadPreset(const std::string& fileName);
  bool LoadPresetXML(const std::string& fileName);
  // The preset a LUT file carries; true only when there was one and it was
  // loaded. ShowMissing: a missing file is reported.
  bool LoadPresetFromLutFile(const std::string& fileName, bool showMissing);
  // A LUT file handed to the window: true when its preset was loaded. Ask:
  // the user is asked (No by default); else the preference "Load 3DLUTs as
  // presets when available" decides.
  bool Load3DL(const std::string& fileName, bool ask);
  void MenuPresetSaveButtonClick();
  void LoadPresetClick();
  void Import3DLFileexperimental1Click();

signals:
  // A preset file was loaded: the pages bind it, the list and the name
  // show the file.
  void PresetFileLoaded(const std::string& fileName);
  // The preset was saved to FileName.
  void PresetFileSaved(const std::string& fileName);
  // The signal path shows the preset's blocks anew.
  void SignalPathStale();
  // A pop-up note for the user.
  void Notify(const std::string& text);

private:
  void Loaded(const std::string& fileName);
  bool ApplyLutPreset(const std::string& bytes, const std::string& fileName);

  TVantorelDocument& Doc;
  TUndoCommands& FUndo;
  TRecentFiles& FRecent;
  const std::string& FWorkFileName;
  QWidget* FDialogParent = nullptr;
};
