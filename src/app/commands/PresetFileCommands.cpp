/*
 * Saves the document's adjustments as preset files and loads them back from binary presets, XML
 * presets and presets carried inside LUT files. The open command picks the loader by the kind of
 * the chosen file; both LUT routes read the embedded bytes first and then share one loading step.
 * A load that succeeds goes through the same order: the document takes the preset, the recent list
 * and the listeners learn the file name, an undo step is recorded, and the image is updated.
 * Failures are shown in message boxes and come back as false, which callers use to skip what
 * follows.
 */
#include <QAction>
#include <QListWidget>
#include <QMenu>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/document/PreferencesModel.h"
#include "app/document/PresetFiles.h"
#include "app/document/ProgramFlags.h"
#include "app/commands/PresetFileCommands.h"
#include "app/commands/CommandTexts.h"
#include "app/commands/UndoCommands.h"
#include "app/document/VantorelDocument.h"
#include "platform/AtomicFileWrite.h"
#include "base/DebugLog.h"
#include "base/Report.h"
#include "base/ShowMessageUniversal.h"
#include "controls/QelFileDialogs.h"
#include "pipeline/Controllers.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/VantorelPreset.h"
#include "platform/PlatformMessages.h"
#include "platform/widgets/QtListViews.h"

namespace {

namespace fs = std::filesystem;

bool FileExists(const std::string& name) {
  // The error_code overload keeps a bad path or a denied folder from throwing; these give false,
  // as do an empty name and a folder.
  std::error_code ec;
  return !name.empty() && fs::is_regular_file(fs::path(name), ec);
}

// "/a/b.vrp" gives "/a"; a bare "b.vrp" gives an empty string, as an empty name does.
std::string FolderOf(const std::string& name) {
  return name.empty() ? std::string() : fs::path(name).parent_path().string();
}

// A preset file is small beside this; anything larger is not one.
constexpr uintmax_t MaxPresetFileSize = uintmax_t(1) << 30;

}  // namespace

// The dialog parent is also the QObject parent, so Qt deletes this object together with that
// widget.
TPresetFileCommands::TPresetFileCommands(TVantorelDocument& doc, TUndoCommands& undo, TRecentFiles& recent,
                                         const std::string& workFileName, QWidget* dialogParent)
    : QObject(dialogParent),
      Doc(doc),
      FUndo(undo),
      FRecent(recent),
      FWorkFileName(workFileName),
      FDialogParent(dialogParent) {}

// ---- saving ----

bool TPresetFileCommands::SavePresetToFile(const std::string& fileName, bool withExtLutSettings) {
  // The preset is built whole in memory before the disk is touched, so a failure while building it
  // leaves an existing file as it was.
  std::string bytes;
  try {
    std::ostringstream stream(std::ios::binary);
    // No message box here: the save command reports the false result through Notify.
    if (!Doc.SavePresetToStream(stream, withExtLutSettings)) return false;
    bytes = stream.str();
  } catch (const std::exception&) {
    PlainMessageBox(Tr("Exception while saving preset to ") + fileName);
    return false;
  }
  return WriteFileAtomically(fileName, bytes, [&](const TFileWriteFailure& failure) {
    // Created tells a failure after the file was made from one where it could not be made at all,
    // and picks the text accordingly.
    PlainMessageBox(failure.Created ? Tr("Exception while saving preset to ") + fileName
                                    : Tr("Can not save preset, failed to create file ") + fileName);
  });
}

void TPresetFileCommands::MenuPresetSaveButtonClick() {
  const std::string proposed = ProposedPresetFileName(Doc.PresetName, FWorkFileName);
  std::string fileName, filterText;
  // With a proposed name of "/a/b" the dialog opens in "/a" and offers "/a/b.vrp"; with none it
  // opens in the work file's folder and offers no name.
  NewSaveFileDialog(FDialogParent, "*.vrp|*.vrp", FolderOf(proposed.empty() ? FWorkFileName : proposed), fileName,
                    filterText, 1, proposed.empty() ? std::string() : proposed + ".vrp");
  if (fileName.empty()) return;
  const bool saved = SavePresetToFile(fileName, true);
  emit Notify(saved ? Tr("Preset saved.") : Tr("Failed to save preset."));
  // After a failed write the document keeps its unsaved state and the recent list does not gain
  // the file.
  if (!saved) return;
  // What the file holds is the state to come back to.
  Doc.MarkSaved();
  FRecent.Add(fileName);
  emit PresetFileSaved(fileName);
}

// ---- loading ----

// The preset's side of a successful load: the list, then the pages and the
// name; the undo step is the caller's.
void TPresetFileCommands::Loaded(const std::string& fileName) {
  FRecent.Add(fileName);
  emit PresetFileLoaded(fileName);
}

// A LUT file's preset bytes into the document.
bool TPresetFileCommands::ApplyLutPreset(const std::string& bytes, const std::string& fileName) {
  if (!FUndo.LoadPresetFromStream(bytes, fileName, false)) {
    PlainMessageBox(Tr("Failed to load preset: ") + fileName);
    return false;
  }
  Loaded(fileName);
  // Recorded only after the document holds the new preset, so the step describes the loaded state.
  // A failed load returned above and leaves no step.
  Doc.AddUndoStep(Tr("Load preset ") + fileName, false);
  Doc.UpdateImage(true, false);
  return true;
}

bool TPresetFileCommands::LoadPreset(const std::string& fileName) {
  if (!FileExists(fileName)) {
    PlainMessageBox(Tr("File not found: ") + fileName);
    return false;
  }
  bool loaded = false;
  try {
    std::string bytes;
    {
      // The inner block closes the file before the preset is decoded.
      std::ifstream file(fs::path(fileName), std::ios::binary);
      if (!file) {
        // Taken at once, since building the message may itself change errno.
        const int error = errno;
        PlainMessageBox(Tr("Failed to open preset file: ") + fileName + " Error: " + std::to_string(error));
        return false;
      }
      std::error_code ec;
      const uintmax_t size = fs::file_size(fileName, ec);
      // Checked before the buffer is sized, so a huge file cannot ask for that much memory. A file
      // of exactly 1073741824 bytes still passes; one byte more is refused.
      if (ec || size > MaxPresetFileSize) {
        PlainMessageBox(Tr("Failed to load preset: ") + fileName);
        return false;
      }
      bytes.resize(static_cast<size_t>(size));
      // A read shorter than the measured size sets the stream's fail state, so a file cut short
      // meanwhile is refused instead of being decoded with a zero-filled tail.
      if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        PlainMessageBox(Tr("Failed to load preset: ") + fileName);
        return false;
      }
    }
    loaded = FUndo.LoadPresetFromStream(bytes, fileName, false);
    if (loaded) {
      Loaded(fileName);
      Doc.AddUndoStep(Tr("Load preset: ") + fileName, false);
      Doc.MarkSaved();
    } else {
      PlainMessageBox(Tr("Failed to load preset: ") + fileName);
    }
  } catch (const std::exception&) {
    PlainMessageBox(Tr("Failed to load preset: ") + fileName);
    loaded = false;
  }
  // Runs after a failed decode or an exception too; only the early returns above skip it.
  Doc.UpdateImage(true, false);
  return loaded;
}

bool TPresetFileCommands::LoadPresetXML(const std::string& fileName) {
  if (!FileExists(fileName)) {
    PlainMessageBox(Tr("File not found: ") + fileName);
    return false;
  }
  bool loaded = false;
  try {
    // The text may hold only part of the preset, so it is read over a copy
    // of the current one first; only when that worked does the document
    // read the same file.
    TControllersArray controllers;
    TVantorelPreset trial(&controllers);
    int32_t version = 0;
    TReport own;
    // The trial needs the current preset first, because the XML is laid over it; && stops before
    // the file is read if that copy fails.
    const bool valid =
        Doc.ReadSnapshotInto(trial, Doc.PresetSnapshot(true), fileName, false, BlockDiagramMode, version, own) &&
        trial.LoadFromXMLFile(fileName);
    if (valid) {
      // The order matters: the renderer finishes, the update lock is raised, and the calculator is
      // paused before the live preset is rewritten. The inner block ends the pause before the lock
      // is lowered.
      Doc.WaitForRendererIdle();
      ++Doc.UpdateLockCount;
      {
        const TVantorelDocument::TCalculatorPause pause = Doc.PauseCalculator();
        loaded = Doc.Preset->LoadFromXMLFile(fileName);
      }
      --Doc.UpdateLockCount;
      // Done whether or not the second read succeeded, since the live preset has been handed to
      // the loader either way.
      Doc.InvalidateLutStages(0);
    }
    if (loaded) {
      Loaded(fileName);
      emit SignalPathStale();
      Doc.AddUndoStep(Tr("Load preset: ") + fileName, false);
    } else {
      ShowMessageLogged(Tr("Failed to load preset: ") + fileName);
    }
  } catch (const std::exception&) {
    PlainMessageBox(Tr("Failed to load preset: ") + fileName);
    loaded = false;
  }
  Doc.UpdateImage(true, false);
  return loaded;
}

// Here showMissing governs only the message for a missing file. A file without preset bytes gives
// false silently, while bytes that fail to load are reported by ApplyLutPreset.
bool TPresetFileCommands::LoadPresetFromLutFile(const std::string& fileName, bool showMissing) {
  if (!FileExists(fileName)) {
    if (showMissing) PlainMessageBox(Tr("File not found: ") + fileName);
    return false;
  }
  const std::optional<std::string> bytes = ReadLutFilePreset(fileName);
  if (!bytes) return false;
  return ApplyLutPreset(*bytes, fileName);
}

// False means no preset was taken: the file is missing, carries none, was declined by the user or
// the preference, or failed to load. Only the last case shows an error message.
bool TPresetFileCommands::Load3DL(const std::string& fileName, bool ask) {
  if (!FileExists(fileName)) return false;
  const std::optional<std::string> bytes = ReadLutFilePreset(fileName);
  if (!bytes) return false;
  // The question replaces the preference: LoadLUTPresetsCheckBox is consulted only when ask is
  // false.
  if (ask) {
    if (!AskYesNoDefaultNo(Tr("Confirmation"),
                           Tr("This 3DLUT file carries a preset. Load the preset and replace the current "
                              "adjustments?") +
                               "\n" + Tr("No loads the file as an external LUT.")))
      return false;
  } else if (!VantorelPreferences().Checked("LoadLUTPresetsCheckBox")) {
    return false;
  }
  return ApplyLutPreset(*bytes, fileName);
}

// ---- commands ----

void TPresetFileCommands::LoadPresetClick() {
  try {
    if (DebugMode) {
      DebugLogAdd("LoadPreset start");
      std::error_code ec;
      DebugLogAdd("Current path: " + fs::current_path(ec).string());
    }
    const std::string chosen = NewOpenFileDialog(
        FDialogParent, "Vantorel Pro presets (*.vrp;*.lux;*.3dl;*.cube))|*.vrp;*.lux;*.3dl;*.cube|All files (*.*)|*.*",
        FolderOf(FWorkFileName));
    if (chosen.empty()) return;
    // The loaders' results are not needed here, as each shows its own messages; a LUT file without
    // a preset ends quietly.
    switch (PresetFileKindFor(chosen)) {
      case TPresetFileKind::XML:
        LoadPresetXML(chosen);
        break;
      case TPresetFileKind::Binary:
        LoadPreset(chosen);
        break;
      case TPresetFileKind::InsideLut:
        LoadPresetFromLutFile(chosen, true);
        break;
    }
  } catch (const std::exception&) {
    // LoadPresetFromLutFile has no handler of its own, so its exceptions arrive here along with
    // those of the dialog.
    PlainMessageBox("Exception in LoadPresetClick");
    // The non-throwing overload matters inside a handler: if the folder cannot be read, the
    // message simply shows an empty path.
    std::error_code ec;
    PlainMessageBox("Current path: " + fs::current_path(ec).string());
  }
}

// Goes round Load3DL, so neither its question nor its preference applies.
void TPresetFileCommands::Import3DLFileexperimental1Click() {
  const std::string chosen =
      NewOpenFileDialog(FDialogParent, "*.3dl;*.cube|*.3dl;*.cube|*.*|*.*", FolderOf(FWorkFileName));
  if (chosen.empty()) return;
  // The user asked for the file's preset: no question. A load records its
  // own step; nothing loaded records none.
  LoadPresetFromLutFile(chosen, true);
}
