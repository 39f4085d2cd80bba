#pragma once
// TVantorelColorMatchDlg ("Color Match Dialog"): matches the colours of the
// work image to the reference image by writing ordinary settings of the
// document live while its sliders move: the white balance, the red, green
// and blue curves with their depth, the luminance curve and one or two
// circular A/B grids. OK keeps the result as one undo step of the
// document; Cancel reloads the document's current undo snapshot. The
// dialog has its own undo list of slider positions.
//
// The analysis and the arithmetic are the matching layer's
// (matching/ColorMatching.h); this unit gathers the plots and histograms,
// hands them over and shows what it found. What the window must show
// (before or after, the reference, the redrawn A/B plane) the dialog says
// by its signals; the window that opens it connects them.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "lut/EnvelopeDots.h"
#include "matching/ColorMatching.h"
#include "pipeline/Controllers.h"
#include "pipeline/UndoRedoList.h"

class QPushButton;
class QLabel;
class TGlyphScrollBarWithCaption;
class TGlyphSwitch;
class TQelComboBoxController;
class TQelCheckBox;
class TQelImage;
class TPopupNotifier;
class TVantorelDocument;
struct TImage64;

class TVantorelColorMatchDlg : public QDialog {
  Q_OBJECT

public:
  // Runs FormCreate: the controls, the first undo step "Start". Reference
  // is the window's reference image holder, read whenever the dialog copies
  // the images.
  TVantorelColorMatchDlg(TVantorelDocument& doc, const TImage64Holder& reference, QWidget* parent = nullptr);
  ~TVantorelColorMatchDlg() override;

  // ---- the dialog's operations ----
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormDestroy();
  // The small copies of the work and reference images; false (reported)
  // when either is missing.
  bool PrepareSourceImages();
  void FreeSourceImages();
  void MakeHueScale();
  void DrawLumRangeHistograms();
  void StartMatching();
  void DoMatching();
  void AddMatchUndoStep(const std::string& caption);
  void UndoMatchStep();
  void RedoMatchStep();
  // Whether the window shows the reference (set by the window before the
  // dialog shows; "Compare" starts from it).
  void SetShowingReference(bool on) { FShowingReference = on; }
  // The seed of the noise PrepareSourceImages adds to the reference copy.
  void SeedNoise(uint64_t seed) { FRandom.seed(seed); }

  // The slider values as the matching reads them.
  TColorMatchSettings Settings() const;

  // ---- controls (children of the dialog) ----
  TGlyphSwitch* SimilarImagesGlyphSwitch = nullptr;
  TQelComboBoxController* MatchingCurvesExtractorMethodComboBox = nullptr;
  TGlyphScrollBarWithCaption* DegradeReferenceCaption = nullptr;
  TGlyphScrollBarWithCaption* LumRangeScrollBar = nullptr;
  TGlyphScrollBarWithCaption* AreaScrollBar = nullptr;
  TQelComboBoxController* ColorModelComboBox = nullptr;
  TGlyphScrollBarWithCaption* MatchWhiteBalanceScrollBar = nullptr;
  TQelComboBoxController* HueMatchingMethodComboBox = nullptr;
  TGlyphSwitch* MatchingDoubleCheckBox = nullptr;
  TGlyphScrollBarWithCaption* ColorMatchLockedHueScrollBar = nullptr;
  TGlyphScrollBarWithCaption* LockWidthScrollBar = nullptr;
  TGlyphScrollBarWithCaption* HueMatchScrollBar = nullptr;
  TGlyphScrollBarWithCaption* SaturationMatchScrollBar = nullptr;
  TGlyphScrollBarWithCaption* LuminanceMatchScrollBar = nullptr;
  TGlyphScrollBarWithCaption* MatchingRGBGradingScrollBar = nullptr;
  TGlyphSwitch* PreviewLockedHuesGlyphSwitch = nullptr;
  TQelCheckBox* ShowEffectCheckBox = nullptr;
  TGlyphSwitch* MatchCompareCheckBox = nullptr;
  TGlyphSwitch* ColorMatchResetButton = nullptr;
  TGlyphSwitch* MatchingToZeroGlyphSwitch = nullptr;
  TGlyphSwitch* UndoGlyphSwitch = nullptr;
  TGlyphSwitch* RedoGlyphSwitch = nullptr;
  TGlyphSwitch* PrevReferenceGlyphSwitch = nullptr;
  TGlyphSwitch* NextReferenceGlyphSwitch = nullptr;
  QPushButton* MatchOKButton = nullptr;
  QPushButton* MatchCancelButton = nullptr;
  TQelImage* MatchingReferenceImage = nullptr;
  TQelImage* MatchingSourceDistributionImage = nullptr;
  TQelImage* MatchingReferenceDistributionImage = nullptr;
  TQelImage* MatchingSourceHuesImage = nullptr;
  TQelImage* MatchingReferenceHuesImage = nullptr;
  TQelImage* SourceHistogramImage = nullptr;
  TQelImage* ReferenceHistogramImage = nullptr;
  TQelImage* HuesImage = nullptr;

  // ---- state ----
  TImage32 SourceCopy{};
  TImage32 ReferenceCopy{};
  TImage32 WorkingReference{};
  TEnvelopeDots CurveR, CurveG, CurveB;
  TColorMatchAnalysis Analysis;
  int32_t Busy = 0;
  bool Smoothing = true;
  bool ProcessedSource = false;
  // The time the last timed match took, in milliseconds.
  int64_t LastMatchMilliseconds = 0;
  TControllersArray& Controllers() { return FControllers; }
  TUndoRedoList& UndoList() { return FUndoList; }
  TPopupNotifier& Notifier() { return *FNotifier; }
  // The pictures as last drawn (what the picture widgets show).
  TImage32 SourceHuesPicture{};
  TImage32 ReferenceHuesPicture{};
  TImage32 HuesPicture{};
  TImage32 SourceHistogramPicture{};
  TImage32 ReferenceHistogramPicture{};

signals:
  // "Show effect" off: the window shows the image before the grade.
  void ShowBeforeRequested(bool before);
  // "Compare": the window shows the reference beside the result.
  void ShowReferenceRequested(bool on);
  // The A/B grid turned single or double: its plane is drawn again.
  void GridShapeChanged();
  // The working colour model changed: the plane and the open page follow.
  void ColorModelChanged();
  // The previous or next image of the reference's folder becomes the
  // reference; the holder handed in holds it when this returns.
  void NextReferenceRequested(bool next);

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CreateControls();
  void ConnectHandlers();
  // Not while busy: StartMatching (when asked) and DoMatching, timed.
  void Rematch(bool analyse);
  void PictureDoubleClick(QObject* picture, Qt::KeyboardModifiers modifiers);
  void ShowPicture(TQelImage* picture, const TImage32& image);
  void ShowReferencePicture(bool original);
  void NextReference(bool next);
  // The keys the dialog takes before its own shortcuts, and their action.
  static bool IsShortcutKey(int key, Qt::KeyboardModifiers modifiers);
  bool ShortcutKey(int key, Qt::KeyboardModifiers modifiers);
  void ResetClick();
  // "Show effect" clicked: the window shows the image before or after.
  void ShowEffectClick();
  void ToZeroClick();
  void ColorModelChange();

  TVantorelDocument& FDoc;
  const TImage64Holder& FReference;
  bool FShowingReference = false;
  TControllersArray FControllers;
  TUndoRedoList FUndoList;
  std::unique_ptr<TPopupNotifier> FNotifier;
  std::mt19937_64 FRandom{0x5eedULL};
  bool FCreated = false;
};

// Runs the dialog modally and returns its result; tests install one that
// drives the dialog without an event loop. An empty function puts exec()
// back. Returns the previous runner.
using TColorMatchDialogRunner = std::function<int(TVantorelColorMatchDlg& dialog)>;
TColorMatchDialogRunner SetColorMatchDialogRunner(TColorMatchDialogRunner runner);
// Runs the dialog through the installed runner, or exec().
int RunColorMatchDialog(TVantorelColorMatchDlg& dialog);
