// The window's command groups: each is made here with the document and what
// else it needs, and its signals are connected to what the window refreshes.
// The handlers the command table and tests reach stay as one-line
// forwarders.

#include "app/VantorelMainForm.h"
#include "app/ToolWindowDocks.h"
#include "app/dialogs/VantorelHistoryForm.h"
#include "app/commands/ChartMatchCommands.h"
#include "app/view/ImageViewFeed.h"
#include "app/pages/SignalPathPanel.h"
#include "app/pages/ChannelsPage.h"
#include "app/pages/RGBCurvesPage.h"
#include "app/commands/ExtLutCommands.h"
#include "app/commands/FileCommands.h"
#include "app/commands/EditorCommands.h"
#include "app/commands/CurveFileCommands.h"
#include "app/commands/DecomposeCommands.h"
#include "app/commands/ExchangeCommands.h"
#include "app/commands/ImageEditCommands.h"
#include "app/commands/PresetFileCommands.h"
#include "pipeline/RecentFiles.h"
#include "pipeline/VantorelPreset.h"
#include "app/commands/UndoCommands.h"
#include "app/commands/MainFormPages.h"
#include "app/VantorelSettings.h"
#include "app/document/ProgramFlags.h"
#include "app/view/DisplayColor.h"
#include "controls/QelColorPlate.h"
#include "io/VantorelSharedMemory.h"
#include "pipeline/Controllers.h"
#include "app/pages/MaskPage.h"
#include "app/pages/VolumePage.h"
#include "pipeline/VantorelPresetCalculator.h"
#include "platform/PlatformMessages.h"

// Builds the window's command objects one after another and routes their signals to the parts that
// refresh the display: session, pages, image feed and docks. The order matters, because the preset
// commands take a reference to the undo commands made just before them. Commands, the recent
// preset list and ImageFeed are dereferenced while this runs, so they must exist beforehand. The
// lambdas read the window's members only when a signal arrives, and they test those that may still
// be null at that time, such as RGBCurvesPage, SignalPath and EditorCommands.
void TVantorelMainForm::CreateCommandParts() {
  UndoCommands = new TUndoCommands(Doc, *Commands, this);
  // After an undo step has loaded a preset, the session shows it first; the RGB curves page then
  // follows the history, if that page has been made.
  connect(UndoCommands, &TUndoCommands::PresetLoaded, this, [this] {
    Session->ShowLoadedPreset();
    if (RGBCurvesPage) RGBCurvesPage->FollowUndoHistory();
  });
  connect(UndoCommands, &TUndoCommands::Notify, this,
          [this](const std::string& text) { Pages->ShowNotification(text); });
  // The history window is announced by signal, so it can be docked whenever it is made. Without
  // docks, or with a null window, it is left as it is.
  connect(UndoCommands, &TUndoCommands::HistoryWindowMade, this, [this](TVantorelHistoryForm* window) {
    if (!FToolWindowDocks || !window) return;
    FToolWindowDocks->Adopt(*window, *window, "HistoryDock");
    // Its room grows with its steps, up to a screenful.
    connect(window, &TVantorelHistoryForm::ContentSizeChanged, FToolWindowDocks, [this, window] {
      // The height is asked for at the window's present width, with QWIDGETSIZE_MAX as the height
      // so that the question itself sets no limit. The docks object is the connection's context,
      // so Qt drops this connection when the docks are destroyed.
      FToolWindowDocks->FollowContent(*window, window->ContentSizeFor(QSize(window->width(), QWIDGETSIZE_MAX)).height());
    });
  });

  PresetFiles = new TPresetFileCommands(Doc, *UndoCommands, *RecentLists[RecentPresets], WorkFileName, this);
  connect(PresetFiles, &TPresetFileCommands::PresetFileLoaded, this,
          [this](const std::string& fileName) { Session->ShowLoadedPresetFile(fileName); });
  connect(PresetFiles, &TPresetFileCommands::PresetFileSaved, this,
          [this](const std::string& fileName) { Session->ShowSavedPresetFile(fileName); });
  connect(PresetFiles, &TPresetFileCommands::SignalPathStale, this, [this]() {
    if (SignalPath) SignalPath->Draw();
  });
  connect(PresetFiles, &TPresetFileCommands::Notify, this,
          [this](const std::string& text) { Pages->ShowNotification(text); });

  // The first three signals call for different amounts of work: redrawing the view, processing the
  // source picture again, or taking in a wholly new source image. Connecting one to a lighter call
  // would leave an outdated picture on screen.
  ImageEdits = new TImageEditCommands(Doc, UseAlphaChannel, this);
  connect(ImageEdits, &TImageEditCommands::ViewPixelsChanged, this,
          [this](bool sizeChanged) { ImageFeed->RefreshImageView(sizeChanged); });
  connect(ImageEdits, &TImageEditCommands::ProcessingPictureStale, this,
          [this]() { ImageFeed->ReprocessSourceImage(); });
  connect(ImageEdits, &TImageEditCommands::WorkImageReplaced, this, [this]() { ImageFeed->SourceImageChanged(); });
  connect(ImageEdits, &TImageEditCommands::LookBakedIn, this, [this] { Session->StartPresetOverBakedImage(); });

  CurveFiles = new TCurveFileCommands(Doc, this);
  connect(CurveFiles, &TCurveFileCommands::CurvesSwitchedOn, this, [this] {
    if (EditorCommands) EditorCommands->SetPageSwitch(piCurves, true);
  });
  // resolveLast is passed through unchanged from the curve commands; the middle argument is fixed
  // at false for files opened this way.
  connect(CurveFiles, &TCurveFileCommands::OpenFileWanted, this,
          [this](const std::string& name, bool resolveLast) { Files->OpenFileByType(name, false, resolveLast); });
  connect(CurveFiles, &TCurveFileCommands::CurvesPictureDropped, this, &TVantorelMainForm::ExtractDroppedCurves);

  Exchange = new TExchangeCommands(Doc, WorkFileName, *ImageFeed, UseAlphaChannel, this);
  // The image arrives by non-const reference because this handler takes it over and empties the
  // sender's variable. That needs a direct call, which Qt makes when sender and receiver live in
  // the same thread.
  connect(Exchange, &TExchangeCommands::ReferenceImported, this,
          [this](TImage64& image, const TICCProfileBlob& profile, const std::string& name) {
            // The old reference is disposed of before its handle is overwritten, as nothing else
            // here could release it afterwards.
            TImage64::Dispose(ReferenceImage.I);
            ReferenceImage.I = image;
            // Resetting the sender's image leaves ReferenceImage as the one holder, so the pixels
            // are not released twice.
            image = TImage64{};
            CopyICCBlob(profile, ReferenceProfile);
            ReferenceFileName = name;
            // The feed is told only once image, profile and file name all belong to the new
            // reference.
            ImageFeed->ReferenceImageChanged();
            // A compare view that is already on is left alone; otherwise the view switches over to
            // the reference.
            if (!ImageFeed->CompareViewOn()) ImageFeed->SetShowReference(true);
            Session->UpdateCaption();
          });
  connect(Exchange, &TExchangeCommands::InputProfileChanged, this, [this] { DisplayColour->LoadInputProfile(); });
  connect(Exchange, &TExchangeCommands::WorkImageReplaced, this, [this]() { ImageFeed->SourceImageChanged(); });
  connect(Exchange, &TExchangeCommands::CaptionStale, this, [this] { Session->UpdateCaption(); });
  connect(Exchange, &TExchangeCommands::Notify, this,
          [this](const std::string& text) { Pages->ShowNotification(text); });

  Decompose = new TDecomposeCommands(Doc, this);
  connect(Decompose, &TDecomposeCommands::PagesStale, this, [this] { Session->RefreshPages(); });
  connect(Decompose, &TDecomposeCommands::ExtLutChanged, this, [this] { Session->ShowExtLutChange(); });
  connect(Decompose, &TDecomposeCommands::PresetResetWanted, this, [this] { Session->ResetPreset(false); });
  // A replaced preset brings a name for the session to show, whereas a requested reset above goes
  // to ResetPreset without one.
  connect(Decompose, &TDecomposeCommands::PresetReplaced, this,
          [this](const std::string& name) { Session->ShowReplacedPreset(name); });
}

// ---- the Image menu's edits ----

// ---- undo steps, loaded presets and the caption ----

// ---- the external LUT's decomposition ----

// ---- the Curves page's curve files ----

void TVantorelMainForm::ExtractDroppedCurves(const std::string& fileName) {
  // The curves are taken over only when extraction reports success, so a picture that yields none
  // leaves the present curves untouched. ChartMatch is not made in CreateCommandParts and must
  // exist before a picture can be dropped.
  if (ChartMatch->ExtractCurves(std::filesystem::path(fileName))) CurveFiles->TakeExtractedCurves();
}

// ---- preset files ----
