#pragma once
// What feeds the image view: the view shows the document's work and
// reference images without copying them, the visible part becomes the image
// the renderer processes, and each finished pass comes back here (this is
// the document's ILutView) to be painted through the display transform. The
// show modes of the View menu and the commands other processes send end
// here too.
//
// The window makes it before the document (which holds it) and hands it the
// view, its menu items and the analyzer once they exist; it hears from it by
// its signals. It reaches nothing above itself.

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/ImageHolder.h"
#include "base/Images.h"
#include "base/Images64.h"
#include "pipeline/LutHost.h"
#include "app/view/WindowMessageSocket.h"

class QAction;
class QWidget;
class TAnalyzerView;
class TDisplacementGridBox;
class TImageWithZoom;
class TVantorelDocument;
class TVantorelPreset;
class T2DEnvelopeDots;
struct TDisplayTransforms;
typedef void* cmsHTRANSFORM;

class TImageViewFeed : public QObject, public ILutView {
  Q_OBJECT

public:
  // Reference: the reference image the view shows. ActiveGridBox: the grid
  // box the previews act on (null: none). Closing: the window's flag (no
  // processing image is made while it closes). Only kept here: the window
  // may make this before them.
  TImageViewFeed(TVantorelDocument& doc, TImage64Holder& reference, TDisplacementGridBox* const& activeGridBox,
                 const bool& closing);
  ~TImageViewFeed() override;

  // ---- what the window hands over as it builds its parts ----
  // The image view, the panel holding it and View > "Show Result", "Show
  // Before", "Show Reference" and "Compare"; all null again when they go.
  struct TViewControls {
    TImageWithZoom* View = nullptr;
    QWidget* Panel = nullptr;
    QAction* ShowResult = nullptr;
    QAction* ShowBefore = nullptr;
    QAction* ShowReference = nullptr;
    QAction* Compare = nullptr;
  };
  // GUI thread, while no render pass runs (before the renderer starts or
  // after it ended).
  void SetViewControls(const TViewControls& controls);
  // The analyzer the passes run and refresh; handed before the renderer starts.
  void SetAnalyzer(TAnalyzerView& analyzer) { FAnalyzer = &analyzer; }
  // The socket of the commands other processes send.
  TWindowMessageSocket& Messages() { return FMessages; }

  // ---- the view ----
  TImageWithZoom* ImageView() const { return FControls.View; }
  // The view shows the document's work and reference images.
  void ConnectImageView();
  // The lattice of the grid box the previews act on; nullptr when none.
  const T2DEnvelopeDots* ActiveGridLattice() const;
  // The single-channel view of the Image menu; read by the renderer.
  void SetViewChannelsMode(uint8_t mode);
  // A new work image: the view takes its size.
  void ImageViewResize();
  // The work image's pixels changed in place (and its size when SizeChanged).
  void RefreshImageView(bool sizeChanged);
  // Takes Image as the reference and tells the view, which sizes its
  // reference pane from the image it is told about.
  void SetReferenceImage(TImage64Holder&& image);
  void ReferenceImageChanged();
  // The work image was replaced: the view, the stages, the analyzer and a
  // new pass follow.
  void SourceImageChanged();
  // The work image's profile changed: the view's pictures are made again.
  void ReprocessSourceImage();
  // The visible part becomes the processing image and the before picture.
  void GetProcessingBitmap();
  // The preset's stages from Stage on changed.
  void OnPresetChanged(TVantorelPreset* preset, int32_t stage);

  // ---- show modes ----
  // An update that shows the result leaves "Show Before".
  void ShowResultView();
  void SetShowBefore(bool on);
  void SetShowReference(bool on);
  // "Show Reference" is checked.
  bool ShowReferenceChecked() const;
  // "Show Reference" is on and "Compare" off.
  bool ShowingReference() const;
  bool CompareViewOn() const;

  // ---- the commands other processes send ----
  void RunWindowMessage(int32_t message);

  // ---- ILutView ----
  bool CalcAnalyzer(bool vectorscopeOnly) override;
  uint8_t ViewChannelsMode() const override { return FViewChannels.load(); }
  int32_t MainBitmapWidth() const override { return FMainBitmapWidth.load(); }
  void DisplayResult(const TImage32& result) override;
  void RepaintImageView() override;
  void UpdateAnalyzerWindow() override;
  void UpdatePicker() override;

signals:
  // The show-mode items' checks changed here: the view and the menus follow.
  void ShowModeChanged();
  // "Show Before" or "Show Reference" was switched as a click on it would.
  void ShowBeforeSwitched();
  void ShowReferenceSwitched();
  // The view took a new image size: the reference pane and a pass follow.
  void ViewResized();
  // The picker's read-out and markers are to be shown anew.
  void PickerStale();
  // The chart's overlay is to be drawn anew over the view.
  void ChartOverlayStale();
  // A new work image is shown: the chart's controls and the look manager follow.
  void WorkImageReplaced();
  // The preset's stages changed: the signal path is drawn anew.
  void SignalPathStale();

private:
  // What the view paints its own pictures through (the renderer takes the
  // current set itself); true when the set changed.
  bool TakeViewTransforms();
  // The view, told again which images it shows (they are the document's,
  // not copies); null without a view.
  TImageWithZoom* ViewShowingImages();
  // The visible part of the work image at view resolution, after the view
  // re-applied its zoom (rebuilding its rectangles when Rebuild).
  const TImage64* VisiblePartOfView(bool rebuild);
  void PaintBefore(const TImage32& before);
  void RenderBefore();
  void RefreshChartOverlay();

  TVantorelDocument& Doc;
  TImage64Holder& FReference;
  TDisplacementGridBox* const& FActiveGridBox;
  const bool& FClosing;
  // Set on the GUI thread while no pass runs; read by the passes.
  TViewControls FControls;
  TAnalyzerView* FAnalyzer = nullptr;
  TWindowMessageSocket FMessages;
  std::shared_ptr<const TDisplayTransforms> FViewTransforms;
  cmsHTRANSFORM FViewTransform8 = nullptr;
  cmsHTRANSFORM FViewTransform16 = nullptr;
  std::atomic<int32_t> FMainBitmapWidth{0};
  std::atomic<uint8_t> FViewChannels{0};
};
