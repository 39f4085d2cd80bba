/*
 * Moves the document between recorded snapshots. Undo, redo, a click in the history and a change
 * of version first move the position in Doc.ActiveUndoList or swap that list, then hand the
 * snapshot to LoadActiveStep, which puts the position back if the read fails. Cancelling a dialog
 * and copying from another version move no position, so they call LoadPresetFromStream directly.
 * CurrentVersion and Doc.ActiveUndoList must always name the same history. UpdateCaptionUndo
 * brings the menu items and the history list in line after a move.
 */
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <sstream>

#include "app/commands/UndoCommands.h"
#include "app/commands/CommandTable.h"
#include "app/commands/CommandTexts.h"
#include "app/dialogs/VantorelHistoryForm.h"
#include "app/document/VantorelDocument.h"
#include "base/DebugLog.h"
#include "base/ShowMessageUniversal.h"
#include "pipeline/Controllers.h"
#include "pipeline/VantorelPreset.h"
#include "platform/PlatformMessages.h"
#include "platform/widgets/QtListViews.h"

namespace {

// Text with its "%s" replaced by Value.
std::string Format(const std::string& text, const std::string& value) {
  // Only the first "%s" is replaced, and a text without one comes back unchanged: "Undo %s" with
  // "Curve" gives "Undo Curve". A "%s" inside the value stays as it is.
  std::string result = text;
  if (const size_t at = result.find("%s"); at != std::string::npos) result.replace(at, 2, value);
  return result;
}

}  // namespace

// ---- the menus ----

TUndoCommands::TUndoCommands(TVantorelDocument& doc, TCommandTable& commands, QWidget* historyParent)
    : QObject(historyParent), Doc(doc), FHistoryParent(historyParent) {
  // HistoryParent is also this object's QObject parent and deletes it along with its other
  // children.
  CreateUndoMenus(commands);
  connect(&Doc, &TVantorelDocument::UndoStepAdded, this, &TUndoCommands::StepAdded);
}

void TUndoCommands::CreateUndoMenus(TCommandTable& commands) {
  // The keys of these items are the window's own, answered wherever the
  // focus is.
  const auto row = [&commands](QMenu* menu, std::string name, std::string caption, std::vector<QKeySequence> keys,
                               bool checkable, bool checked, std::function<void()> run) {
    TCommand c{std::move(name), std::move(caption), std::move(keys), checkable, checked, {}, std::move(run)};
    c.WindowKey = true;
    return commands.Add(menu, std::move(c));
  };
  QMenu* edit = commands.Menu("Edit");
  // The trailing space matters: UpdateCaptionUndo appends the step's caption to the same text.
  MenuEditUndo = row(edit, "MenuEditUndo", "Undo ", {QKeySequence(Qt::CTRL | Qt::Key_Z)}, false, false,
                     [this] { MenuEditUndoClick(); });
  MenuEditRedo = row(edit, "MenuEditRedo", "Redo ", {QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z)}, false, false,
                     [this] { MenuEditRedoClick(); });
  QMenu* versions = commands.SubMenu(edit, "Versions");
  versions->setObjectName("MenuEditVersions");
  // An action group is exclusive by default, so checking one version unchecks the others.
  auto* group = new QActionGroup(versions);
  // The third item's Tag is 3: SelectVersion clamps it to the third list.
  const int32_t tags[3] = {0, 1, 3};
  const Qt::Key keys[3] = {Qt::Key_1, Qt::Key_2, Qt::Key_3};
  for (size_t i = 0; i < 3; ++i) {
    const int32_t tag = tags[i];
    const std::string number = std::to_string(i + 1);
    QAction* item =
        row(versions, "MenuEdit.Versions.Version" + number, "Version " + number,
            {QKeySequence(Qt::CTRL | Qt::ALT | keys[i])}, true, i == 0, [this, tag] { MenuEditVersion1Click(tag); });
    item->setData(tag);
    group->addAction(item);
    MenuEditVersions[i] = item;
  }
  QMenu* copy = commands.SubMenu(versions, "Copy from other version...");
  const char* copyNames[3] = {"From version 1", "From version 2", "From Version 3"};
  const char* copyRows[3] = {"Fromversion1", "Fromversion2", "FromVersion3"};
  // Here the tag is the list's index itself, 0 to 2, unlike the version items above.
  for (int32_t i = 0; i < 3; ++i) {
    QAction* item = row(copy, std::string("MenuEdit.Versions.Copyfromotherversion.") + copyRows[i], copyNames[i], {},
                        false, false, [this, i] { CopyFromVersion1Click(i); });
    item->setData(i);
    MenuEditCopyFromVersion[static_cast<size_t>(i)] = item;
  }
  // Checkable, because MenuWindowHistoryClick reads the check mark to decide between showing and
  // hiding.
  MenuWindowHistory = row(commands.Menu("Window"), "MenuWindowHistory", "History", {QKeySequence(Qt::CTRL | Qt::Key_H)},
                          true, false, [this] { MenuWindowHistoryClick(); });
}

// ---- recording and loading ----

void TUndoCommands::StepAdded(const std::string& caption, bool notify) {
  if (notify) emit Notify(caption);
  UpdateCaptionUndo();
}

// Version is written even when the read fails, and is 0 unless the document filled it in.
// PresetLoaded goes out only after a successful read, so listeners can rely on the document
// holding the new preset.
bool TUndoCommands::LoadPresetFromStream(const std::string& bytes, const std::string& caption, bool lockMask,
                                         int32_t* version) {
  int32_t read = 0;
  const bool loaded = Doc.LoadPresetFromStream(bytes, caption, lockMask, &read);
  if (version) *version = read;
  if (!loaded) return false;
  emit PresetLoaded();
  return true;
}

// With no active history, or an empty one, nothing is loaded and the result is false, yet the
// changed mark is still restored and the image updated.
bool TUndoCommands::CancelToCurrentStep(bool unchanged) {
  bool loaded = false;
  if (Doc.ActiveUndoList && Doc.ActiveUndoList->Count() > 0) {
    std::stringstream stream;
    if (Doc.ActiveUndoList->CurrentToStream(stream)) {
      // Lasts to the end of this block, so the calculator is paused for the load and the
      // invalidation but not for the image update below.
      const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
      loaded = LoadPresetFromStream(stream.str(), "Cancel preset", false);
      Doc.InvalidateLutStages(0);
    }
  }
  // The controls that followed the reloaded settings counted as edits.
  Doc.RestoreChangedMark(unchanged);
  Doc.UpdateImage(true, false);
  return loaded;
}

// Expects an active history whose position has already moved, with Before read ahead of that move.
bool TUndoCommands::LoadActiveStep(const std::string& bytes, const std::string& caption, int32_t before) {
  if (!LoadPresetFromStream(bytes, caption, false)) {
    // If step 4 was current and the step moved to cannot be read, 4 becomes current again, so
    // history and document still agree.
    Doc.ActiveUndoList->CurrentIndex = before;
    return false;
  }
  // Has to follow the load: the changed mark is judged by the step now current, and after a failed
  // read it must stay as it was.
  Doc.FollowSavedStep();
  return true;
}

// ---- undo and redo ----

void TUndoCommands::Undo() {
  std::stringstream stream;
  std::string caption;
  if (Doc.ActiveUndoList) {
    // Taken before the list moves, since the call below changes CurrentIndex.
    const int32_t before = Doc.ActiveUndoList->CurrentIndex;
    if (Doc.ActiveUndoList->Undo(stream, caption)) {
      if (LoadActiveStep(stream.str(), caption, before)) emit Notify(Format(Tr("Undo %s"), caption));
      // Reached after a failed load too, where no note is sent but the position was put back and
      // the items must show it.
      UpdateCaptionUndo();
      return;
    }
  }
  emit Notify(Tr("No undo steps available"));
  UpdateCaptionUndo();
}

void TUndoCommands::MenuEditUndoClick() {
  Undo();
  Doc.UpdateImage(true, false);
}

void TUndoCommands::MenuEditRedoClick() {
  std::stringstream stream;
  std::string caption;
  if (Doc.ActiveUndoList) {
    const int32_t before = Doc.ActiveUndoList->CurrentIndex;
    if (Doc.ActiveUndoList->Redo(stream, caption)) {
      if (LoadActiveStep(stream.str(), caption, before)) emit Notify(Format(Tr("Redo %s"), caption));
      UpdateCaptionUndo();
      return;
    }
  }
  // Reached when there is no active history or it has nothing to redo; a step that exists but
  // cannot be read returns above without this note.
  emit Notify(Tr("No redo steps available"));
  UpdateCaptionUndo();
}

// ---- versions ----

void TUndoCommands::MenuEditVersion1Click(int32_t tag) { SelectVersion(tag); }

// Changes which history is active and loads that history's current step. The clamp turns the third
// item's tag 3 into index 2.
void TUndoCommands::SelectVersion(int32_t index) {
  index = std::clamp(index, 0, 2);
  // Choosing the version already active loads nothing and only sets the check marks again.
  if (index != CurrentVersion && Doc.UndoLists[static_cast<size_t>(index)]) {
    const int32_t previousVersion = CurrentVersion;
    TUndoRedoList* previousList = Doc.ActiveUndoList;
    CurrentVersion = index;
    // Switched before the load because LoadActiveStep works on whatever list is active; the
    // previous list and number are kept for the way back.
    Doc.ActiveUndoList = Doc.UndoLists[static_cast<size_t>(index)].get();
    // An empty history is switched to without a load, so the document keeps the settings it shows.
    if (Doc.ActiveUndoList->Count() > 0) {
      std::stringstream stream;
      const int32_t at = Doc.ActiveUndoList->CurrentIndex;
      Doc.ActiveUndoList->CurrentToStream(stream);
      if (!LoadActiveStep(stream.str(), "Version preset", at)) {
        // The document stayed in the version it was in.
        CurrentVersion = previousVersion;
        Doc.ActiveUndoList = previousList;
      }
    }
  }
  // Set from CurrentVersion and not from the item clicked: after a failed load the click has
  // already checked the new version, and this moves the mark back.
  for (size_t i = 0; i < MenuEditVersions.size(); ++i)
    if (MenuEditVersions[i]) MenuEditVersions[i]->setChecked(static_cast<int32_t>(i) == CurrentVersion);
  UpdateCaptionUndo();
}

// The source history is only read. The copy becomes a new step of the active history, so it can be
// undone like any edit.
void TUndoCommands::CopyFromVersion1Click(int32_t tag) {
  const TUndoRedoList* source = Doc.UndoLists[static_cast<size_t>(std::clamp(tag, 0, 2))].get();
  if (source && source->Count() > 0) {
    // Keeps the index inside the list: with 3 steps, -1 becomes 0 and 5 becomes 2. The Count test
    // above is required, since clamping to an upper bound of -1 would be undefined.
    const std::string snapshot = source->Data(std::clamp(source->CurrentIndex, 0, source->Count() - 1));
    if (LoadPresetFromStream(snapshot, "Version preset", false))
      Doc.AddUndoStep(Tr("Copy state from the other version"), false);
  }
  UpdateCaptionUndo();
}

// ---- the history window ----

void TUndoCommands::GoToHistoryStep(int32_t index) {
  // The step already current is not loaded again, so clicking it cannot discard settings changed
  // since it was recorded.
  if (Doc.ActiveUndoList && Doc.ActiveUndoList->Count() > 0 && index != Doc.ActiveUndoList->CurrentIndex) {
    const int32_t before = Doc.ActiveUndoList->CurrentIndex;
    std::stringstream stream;
    Doc.ActiveUndoList->GoTo(index, stream);
    LoadActiveStep(stream.str(), "History step", before);
  }
  UpdateCaptionUndo();
}

void TUndoCommands::MenuWindowHistoryClick() {
  if (!MenuWindowHistory) return;
  // Qt toggles a checkable action before reporting the click, so checked here means the user wants
  // the window shown.
  if (MenuWindowHistory->isChecked()) {
    if (!HistoryForm) {
      HistoryForm = new TVantorelHistoryForm(FHistoryParent);
      connect(HistoryForm, &TVantorelHistoryForm::StepClicked, this, [this](int index) { GoToHistoryStep(index); });
      // Keeps the check mark right when the window is hidden by other means than this item. In Qt
      // setChecked emits toggled but not triggered, so it does not count as a click.
      connect(HistoryForm, &TVantorelHistoryForm::Hidden, this, [this] {
        if (MenuWindowHistory) MenuWindowHistory->setChecked(false);
      });
      emit HistoryWindowMade(HistoryForm);
    }
    // The list is filled only when the window exists, so one just made needs this call before it
    // is shown.
    UpdateCaptionUndo();
    HistoryForm->show();
  } else if (HistoryForm) {
    HistoryForm->hide();
  }
}

// ---- caption and menu items ----

void TUndoCommands::UpdateCaptionUndo() {
  // Without an active history both items are disabled and show the bare words; the history list is
  // then left as it is.
  try {
    const TUndoRedoList* list = Doc.ActiveUndoList;
    if (MenuEditUndo) {
      MenuEditUndo->setEnabled(list && list->CanUndo());
      MenuEditUndo->setText(QString::fromStdString(Tr("Undo ") + (list ? list->UndoCaption() : std::string())));
    }
    if (MenuEditRedo) {
      MenuEditRedo->setEnabled(list && list->CanRedo());
      MenuEditRedo->setText(QString::fromStdString(Tr("Redo ") + (list ? list->RedoCaption() : std::string())));
    }
    if (HistoryForm && list) {
      TQtListView view(HistoryForm->HistoryListBox);
      // Selecting the current line must not load it again.
      const QSignalBlocker quiet(HistoryForm->HistoryListBox);
      list->FillListBox(view);
    }
  } catch (const std::exception&) {
    PlainMessageBox("Exception in UpdateCaptionUndo");
  }
}
