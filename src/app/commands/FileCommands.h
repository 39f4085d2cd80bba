#pragma once
// Opening files: the dispatcher by extension, the work and reference images,
// drops, pastes, the recent lists' reopen callbacks and the File and Image
// menu commands around them. Whatever a load must change elsewhere (the
// view, the display colour, the caption, the pages, the analyzer) is told
// by a signal; a load that fails leaves the document as it was.

#include <QObject>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "colour/ICCProfileBlob.h"
#include "io/Images_LibRaw.h"

class QMenu;
class QWidget;
class TChannelsPage;
class TCommandTable;
class TCurveFileCommands;
class TExchangeCommands;
class TFileDrop;
class TFileNameList;
class TMenuView;
class TPresetFileCommands;
class TRecentFiles;
class TTransformPage;
class TVantorelDocument;
struct FIBITMAP;
struct TMixerMatrix;

// The view's show modes as the View menu holds them.
struct TShowModes {
  std::function<bool()> Reference;  // "Show Reference" is checked
  std::function<bool()> Compare;    // "Compare" is checked
  // Checks or unchecks "Show Reference" as its item does; the view follows.
  std::function<void(bool)> SetReference;
};

// What the window keeps of the images' files and shows elsewhere (the
// caption, the view, the chart, the display colour): the part reads and
// writes it in place.
struct TFileCommandsState {
  std::string& WorkFileName;
  // The raw or OpenEXR file while its "_LogC.tif" stands in as the work file.
  std::string& SourceFileName;
  std::string& ReferenceFileName;
  std::string& LastImageFolder;
  std::string& WorkMetadataFileName;
  TImage64Holder& ReferenceImage;
  TICCProfileBlob& ReferenceProfile;
  // The metadata of the last image decoded (a 10 by 10 bitmap carrying it).
  std::shared_ptr<FIBITMAP>& MetadataBitmap;
  TShowModes ShowModes;
  // Image > "Use Alpha Channel": the alpha channel masks what a LUT does.
  const bool& UseAlphaChannel;
  std::array<TFileDrop*, 4>& FileDrops;
};

// The command groups and the page the dispatcher hands files to. They are
// made after this part, so it holds the places that will point to them.
struct TFileCommandParts {
  TPresetFileCommands* const& PresetFiles;
  TCurveFileCommands* const& CurveFiles;
  TExchangeCommands* const& Exchange;
  TChannelsPage* const& Channels;
};

// The six recent-file lists, in this order.
enum TRecentFileList { RecentImageFiles, RecentPresetFiles, RecentSwatchFiles, RecentLutFiles,
                       RecentMixerPresetFiles, RecentProofingFiles, RecentFileListCount };
using TRecentFileLists = std::array<TRecentFiles*, RecentFileListCount>;

// The raw decoder's settings the preferences choose.
TRawDecodeSettings RawDecodeSettingsFromPreferences();

class TFileCommands : public QObject {
  Q_OBJECT

public:
  // Parent: the window, owner of the file dialogs and the drop targets.
  TFileCommands(TVantorelDocument& doc, const TFileCommandsState& state, const TFileCommandParts& parts,
                const TRecentFileLists& recent, QWidget* parent);

  // Opens one file by its extension. LutPreset: whether a LUT file that
  // carries a preset asks before loading it (files named on the command
  // line follow the preference instead). False when the file could not be
  // opened (the reason has been told); a file left alone on purpose (a
  // camera-raw sidecar, the debug switch) counts as opened.
  enum class TLutPresetChoice { Ask, Preference };
  bool OpenFileByType(const std::string& fileName, bool warnExistingLogC, bool resolveLast,
                      TLutPresetChoice lutPreset = TLutPresetChoice::Ask);
  // The work image from a file. Decoding and conversion happen aside: any
  // failure leaves the image, names, profile, metadata and DocumentUnchanged
  // as they were and returns false.
  bool LoadPicture(const std::string& fileName, bool silent, bool refit, bool warnExistingLogC);
  bool LoadReferencePicture(const std::string& fileName);
  void OpenDroppedFiles(const TFileNameList& files);
  void FormDropFiles(const std::vector<std::string>& names);
  // Files dropped anywhere else on Window go to FormDropFiles.
  void AcceptWindowDrops(QWidget* window);
  // The drop targets on the image panel, the curves page, the external LUT
  // panel and the editor's before image, in this order.
  void CreateFileDropTargets(const std::array<QWidget*, 4>& controls);
  void FileDrop1Drop(TFileDrop* sender);
  void FileDrop2Drop(TFileDrop* sender);
  void FileDrop3Drop(TFileDrop* sender);
  void FileDropReferenceDrop(TFileDrop* sender);
  void LoadImageButtonClick();
  void MenuFileLoadNextFileClick(bool next);
  void MenuLoadreferenceimageClick();
  void MenuFileLoadNextReferenceFileClick(bool next);
  void FileInformation1Click();
  std::string FileInformationText() const;
  void PasteButtonClick();
  void Pasteimageasreference1Click();
  void PasteImageGlyphSwitchClick();
  void MenuImageSnapshotprocessedimageasreference1Click();
  // Edits the work image's pixels while no render pass reads them; when Edit
  // says the image changed, the window takes it up once.
  void EditWorkImage(const std::function<bool()>& edit);
  void Swapworkandreferenceimages1Click();
  void Splitimagetoimageandreference1Click(bool horizontally);
  void Croptoalphachannelselection1Click();
  void Cropcenterpartonimageandreference1Click();
  // The File and Image menu items of the commands above.
  void CreateFileMenuItems(QMenu* file, TCommandTable& commands);
  void FillRecentImagesMenu();

  // The raw file's white balance multipliers become the transform page's
  // balance and what a reset of its knobs returns to.
  static void SetWhiteBalanceFromRaw(TTransformPage& page, float red, float green, float blue);
  // The raw file's camera matrix, in the chosen output space, goes into the
  // channel mixer's grid.
  void SetColorMatrixFromRaw(const TMixerMatrix& matrix, int rawColourItem);

  // The LOG maximum colour of the last image loaded: R, G, B.
  std::array<uint16_t, 3> LogMaximumColor{65535, 65535, 65535};

signals:
  void Notify(const std::string& text);
  // The window changes tool (the chart tool for a chart file, the first
  // after a new image).
  void ToolWanted(int32_t index);
  // Opened: set true by the receiver when the file was taken.
  void ExternalLutOpened(const std::string& fileName, bool& opened);
  void ChartFileOpened(const std::filesystem::path& fileName, bool& opened);
  void BatchFileOpened(const std::filesystem::path& fileName, bool& opened);
  void SwatchesFileOpened(const std::filesystem::path& fileName, bool& opened);
  void LookFolderDropped(const std::filesystem::path& folder);
  // Loaded: set true by the receiver when the profile was taken.
  void ProofingProfileOpened(const std::string& fileName, bool& loaded);
  // The work image is new or its size changed: the window takes it up
  // whole.
  void WorkImageChanged();
  // The document's source profile changed: the display transforms follow.
  void InputProfileStale();
  // The work image's processing pictures are made again.
  void SourceReprocessWanted();
  // A pasted image is sRGB: the colour management is set up again.
  void ColourManagementStale();
  // The view takes Image (moved from) as the reference.
  void ReferenceImageTaken(TImage64Holder& image);
  // A picture pasted with Alt held: a grade whose curves the Curves page
  // may take. Taken: set true by the receiver when it did.
  void CurvesPicturePasted(TImage32& picture, bool& taken);
  // The reference image's pixels changed in place.
  void ReferenceImageEdited();
  // A reference image from a file: the analyzer and the picker follow.
  void ReferenceImageLoaded();
  // The raw file's white balance is to go to the transform page.
  void RawWhiteBalanceRead(float red, float green, float blue);
  // The channel mixer's grid took the raw file's matrix.
  void RawColourMatrixApplied();
  void ViewStale();
  // A photo is opening: the view shows Note ("Opening photo.jpg...") over
  // the picture until it is told an empty one, once the photo is in.
  void PictureOpening(const std::string& note);
  void PagesStale();
  void CaptionStale();
  void SignalPathStale();

public:
  // One load of the work image, step by step.
  struct TPictureLoad;

private:
  TFileDrop* FWindowDrop = nullptr;
  bool ResolvePictureName(TPictureLoad& load);
  void TakePicture(TPictureLoad& load);
  void ApplyRawSettings(TPictureLoad& load);
  void MatchLogDecoding(TPictureLoad& load);
  void FinishPictureLoad(TPictureLoad& load, bool rendererWasBlocked);
  void OpenRecentPreset(const std::string& fileName);
  void OpenRecentChannelMixerPreset(const std::string& fileName);
  void OpenRecentProofingProfile(const std::string& fileName);
  // "Show Reference" is checked; ShowingReference: and "Compare" is not.
  bool ReferenceShown() const;
  bool ShowingReference() const;
  // Puts the reference on or off screen; the view and the pages follow.
  void ShowReference(bool on);
  QWidget* DialogParent() const;

  TVantorelDocument& Doc;
  TFileCommandsState State;
  TFileCommandParts Parts;
  TRecentFileLists Recent;
  std::string ReferenceMetadataFileName;
  bool FOpeningPicture = false;
  QMenu* FileMenuOpenrecent = nullptr;
  std::shared_ptr<TMenuView> FileMenuOpenrecentView;
};
