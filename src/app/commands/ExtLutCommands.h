#pragma once
// The external LUT's commands: loading it from the LUT file formats, the
// Ext. LUT panel's handlers and read-out, its menu, stepping through the
// folder's LUTs, the commands that change it in place and those that
// replace the whole preset with or by it. They edit the document and the
// panel handed to them; what the window must redraw, reset or bind anew
// they say by their signals. A file is read whole into a LUT of its own; the
// stage takes it, is switched on and records its step only when the reader
// succeeded.

#include <QKeySequence>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "app/commands/CommandTable.h"
#include "app/document/ExtLutFolder.h"
#include "app/pages/ExtLutPanel.h"

class QAction;
class QMenu;
class QWidget;
class T3DLut;
class TExternalLUT;
class TMenuView;
class TDecomposeCommands;
class TRecentFiles;
class TUndoCommands;
class TVantorelDocument;

class TExtLutCommands : public QObject {
  Q_OBJECT

public:
  // RecentLuts is the window's list of recent LUT files; Window owns the
  // file dialog, the menus and their keys. The preset a LUT carries is
  // loaded through Undo; Decompose runs the menu's extractions.
  TExtLutCommands(TVantorelDocument& doc, TRecentFiles& recentLuts, TUndoCommands& undo, TDecomposeCommands& decompose,
                  QWidget* window);

  // The panel the read-out and the menu button show on (its handlers are
  // connected here); null before it is made.
  void SetPanel(TExtLutPanel* panel);

  // Whether the LUT has nodes to apply.
  static bool HasNodes(const T3DLut& lut);

  // The unit loads and the read-out act on: the current block in the block-
  // diagram mode when it is an external LUT, else the preset's own.
  TExternalLUT* Target() const;

  // Loads the file and, only when it loaded, switches the stage on and
  // records the step; a failure leaves its report and nothing else.
  bool LoadExternalLUT(const std::string& fileName);
  bool LoadExternalLUTFromStream(const std::string& bytes, const std::string& fileName);
  // The format dispatch; the target changes only when the reader succeeded.
  bool LoadExtLutFile(const std::string& fileName);
  bool LoadExtLutFromStream(const std::string& bytes, const std::string& fileName);
  void UpdateExtLutInfo();

  // ---- the panel's handlers ----
  void LoadUtilityLutButtonClick();
  void UtilityLUTModeComboBoxChange();
  void ExternalLUTGlyphSwitchClick();
  void ExternalLUTGlyphSwitchChange();
  void ExtLutBlendScrollBarChange(int32_t tag);
  void ExtLutPrevGlyphSwitchClick(TExtLutStep step);
  void ExtLUTMenuGlyphSwitchClick();

  // ---- commands on the LUT in place ----
  void ResetExternalLUT1Click();
  void DeleteExternalLUTPreset1Click();
  void ProcessExtLUTbyitselfDoubleeffect1Click();
  // Target: 0 AdobeRGB, 1 MelissaRGB, 2 ProPhoto; anything else is refused.
  void ConvertLUTsRGBProphotoClick(int32_t target);
  // After the external LUT changed in place: read-out, signal path, image.
  void ExtLutChangedInPlace();

  // ---- commands on the whole preset ----
  // The current adjustments compiled into the external LUT at the input;
  // Reset starts the preset anew first.
  void CompileLUTandloaditasexternalLUT1andResetClick(bool reset);
  // The adjustments and the external LUT change places; a LUT of three or
  // more levels must carry the preset it was compiled from.
  void MenuEditSwitchcurrentandExtLutClick();
  // The preset the external LUT carries replaces the current one.
  void LoadExtLUTPresetloosingcurrentpresetsettings1Click();
  void SmoothExtLUT1Click();

  // ---- the menu ----
  // The pop-up menu of the panel's menu button, in the order the user knows.
  QMenu* CreatePopupMenu(TCommandTable& commands);
  QMenu* PopupMenu() const { return FPopupMenu; }
  // The table's row Name: an item of Menu running Run (Keys, when given,
  // reach it wherever the focus is in the window).
  QAction* AddItem(TCommandTable& commands, QMenu* menu, const char* name, const char* caption,
                   const QKeySequence& keys, std::function<void()> run);
  void FillRecentLutsMenu();

  // The last file loaded as external LUT (also one that failed), where the
  // Load dialog starts and the folder commands step from.
  std::string FileName;
  // "Random" draws from it; tests seed it.
  std::mt19937_64 RandomEngine{std::random_device{}()};
  QAction* DeleteExternalLUTPreset1 = nullptr;

signals:
  // The signal path picture must be drawn anew.
  void SignalPathChanged();
  // A page's switch was set by a command.
  void PageSwitchSet(int32_t item, bool on);
  // The channel mixer's grid was set from a camera profile's matrix.
  void ChannelMixerChanged();
  // The stage's position changed: the pages follow.
  void PagesChanged();
  // A short note for the user.
  void Note(const std::string& text);
  // The preset must start anew (LockMask keeps what the mask selects);
  // done when the emit returns.
  void PresetResetWanted(bool lockMask);
  // The preset was replaced: the pages bind to its controls anew.
  void PresetControlsStale();
  // The smoothing dialog runs on the external LUT; done when the emit returns.
  void SmoothDialogWanted();

private:
  struct TLutSwap;
  // The swap itself, with the calculator paused; false when the embedded
  // preset could not be loaded.
  bool SwapWithCompiledLut(TLutSwap& swap);
  // The embedded preset becomes the current one; an external LUT without
  // one counts as empty and resets it.
  bool LoadSwappedPreset(const TLutSwap& swap);

  // A load that worked switches the stage on and records Caption.
  bool FinishExternalLoad(bool loaded, const std::string& fileName, const std::string& caption);
  void SetMixerFromProfileMatrix(const double (&matrix)[9]);

  TVantorelDocument& FDoc;
  TRecentFiles& FRecentLuts;
  TUndoCommands& FUndo;
  TDecomposeCommands& FDecompose;
  QWidget* FWindow = nullptr;
  TExtLutPanel* FPanel = nullptr;
  QMenu* FPopupMenu = nullptr;
  QMenu* FRecentLutsMenu = nullptr;
  std::shared_ptr<TMenuView> FRecentLutsView;
};
