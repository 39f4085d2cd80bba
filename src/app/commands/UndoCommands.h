#pragma once
// Undo, redo, the three versions and the history window, and the Edit
// menu's Undo and Redo items. Every step is a snapshot of the whole preset;
// moving in a history loads one back, and a snapshot that cannot be loaded
// leaves the document and the history where they were. A move that lands on
// the state last opened or saved leaves the document unchanged, any other
// move marks it changed. What the pages must
// show after a load, and the notes, the group tells by signals.

#include <QObject>

#include <array>
#include <cstdint>
#include <string>

class QAction;
class QWidget;
class TCommandTable;
class TVantorelDocument;
class TVantorelHistoryForm;

class TUndoCommands : public QObject {
  Q_OBJECT

public:
  // Adds the Edit menu's undo items and the Window menu's "History";
  // HistoryParent owns the history window once it is made.
  TUndoCommands(TVantorelDocument& doc, TCommandTable& commands, QWidget* historyParent);

  // The document reads the snapshot; the pages then show what it holds
  // (PresetLoaded). A snapshot that cannot be read leaves the document.
  bool LoadPresetFromStream(const std::string& bytes, const std::string& caption, bool lockMask,
                            int32_t* version = nullptr);
  // A dialog the user cancelled: the document goes back to the active
  // history's current step, and its changed mark to Unchanged, what it was
  // when the dialog opened. A step that cannot be read leaves the settings
  // as they are (false); the mark goes back either way.
  bool CancelToCurrentStep(bool unchanged);
  void Undo();
  void MenuEditUndoClick();
  void MenuEditRedoClick();
  void MenuEditVersion1Click(int32_t tag);
  void SelectVersion(int32_t index);
  void CopyFromVersion1Click(int32_t tag);
  void GoToHistoryStep(int32_t index);
  void MenuWindowHistoryClick();
  // The Undo and Redo items and the history list follow the active history.
  void UpdateCaptionUndo();

  int32_t CurrentVersion = 0;
  QAction* MenuEditUndo = nullptr;
  QAction* MenuEditRedo = nullptr;
  std::array<QAction*, 3> MenuEditVersions{};
  std::array<QAction*, 3> MenuEditCopyFromVersion{};
  QAction* MenuWindowHistory = nullptr;
  // Made at the first showing of the history.
  TVantorelHistoryForm* HistoryForm = nullptr;

signals:
  // A snapshot was read into the document: the pages show it.
  void PresetLoaded();
  // A pop-up note for the user.
  void Notify(const std::string& text);
  // The history window was made, before it first shows: the main window
  // gives it its place.
  void HistoryWindowMade(TVantorelHistoryForm* window);

private:
  void CreateUndoMenus(TCommandTable& commands);
  // The document recorded a step.
  void StepAdded(const std::string& caption, bool notify);
  // The active history's step it has just moved to, read into the
  // document: the changed mark follows whether it is the state last opened
  // or saved. A step that cannot be read puts the history back at Before.
  bool LoadActiveStep(const std::string& bytes, const std::string& caption, int32_t before);

  TVantorelDocument& Doc;
  QWidget* FHistoryParent = nullptr;
};
