#pragma once
// The preset the window shows: starting it anew, reading a snapshot into
// it, its name and the window's caption, and bringing the pages, the signal
// path, the external LUT's read-out and the recent-presets menu in line
// once the preset changed under them. It edits the document and calls the
// parts handed to it; those are the window's members and most are made
// after it, so it follows them by reference and skips one not made yet.

#include <memory>
#include <string>

class QWidget;
class TCLGridPage;
class TChannelsPage;
class TEditorCommands;
class TExtLutCommands;
class TImageToolCommands;
class TImageViewFeed;
class TMainFormPages;
class TMaskPage;
class TMenuView;
class TRecentFiles;
class TSignalPathPanel;
class TUndoCommands;
class TVantorelDocument;
class TVolumePage;

class TPresetSession {
public:
  // The parts the preset's changes reach.
  struct TParts {
    TMainFormPages* const& Pages;
    TUndoCommands* const& Undo;
    TEditorCommands* const& Editor;
    TExtLutCommands* const& ExtLut;
    TSignalPathPanel* const& SignalPath;
    TImageToolCommands* const& ImageTools;
    TChannelsPage* const& Channels;
    TVolumePage* const& Volume;
    TMaskPage* const& Mask;
    TCLGridPage* const& CLGrid;
  };
  // What the caption and the recent-presets menu show: the frame whose
  // title is the caption, the work file's name, whether the image's own
  // profile is discarded, and the recent-presets list with its menu.
  struct TShown {
    QWidget& Window;
    const std::string& WorkFileName;
    const bool& DiscardImageProfile;
    const std::unique_ptr<TRecentFiles>& RecentPresets;
    const std::shared_ptr<TMenuView>& RecentPresetsMenu;
  };

  TPresetSession(TVantorelDocument& doc, TImageViewFeed& imageFeed, const TParts& parts, const TShown& shown);

  // The default preset at the preferred LUT size, its controls bound, and
  // its snapshot taken as the first step of every undo history.
  void InitDefaultPreset();
  // Back to the default preset (LockMask keeps the mask as it is).
  void ResetPreset(bool lockMask);
  // File > New: asks first, then starts an empty preset as an undo step.
  void NewPreset();
  // Reads a preset snapshot into the document; a snapshot that cannot be
  // read leaves the document as it was. Name becomes the preset's name.
  bool LoadPresetSnapshot(const std::string& bytes, const std::string& name);
  void SetPresetName(const std::string& name);
  // The pages redraw for the preset as it is now.
  void RefreshPages();
  // The look went into the work image: the preset starts anew.
  void StartPresetOverBakedImage();
  // No control of the preset isolates its effect any more.
  void ClearIsolation();
  // The window's title: the program, the work file, its profile, whether it
  // changed, the colour management and the modes in force.
  void UpdateCaption();
  // The pages, the external LUT's read-out and the signal path show the
  // preset the document just read; false when a page failed to.
  bool ShowLoadedPreset();
  // The decomposition replaced the preset by one called Name.
  void ShowReplacedPreset(const std::string& name);
  // The external LUT changed under the preset.
  void ShowExtLutChange();
  // A preset file was loaded or saved: the pages, the list and the name.
  void ShowLoadedPresetFile(const std::string& fileName);
  void ShowSavedPresetFile(const std::string& fileName);
  void FillRecentPresetsMenu();
  // Binds the C/L page to the preset's unit and takes its axis angle.
  void BindCLGridPage();

private:
  void BindPresetControls();
  void DrawSignalPath();

  TVantorelDocument& FDoc;
  TImageViewFeed& FImageFeed;
  const TParts FParts;
  const TShown FShown;
};
