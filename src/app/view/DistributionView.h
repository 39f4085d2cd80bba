#pragma once
// Where the image's colours lie, as the editors show it: when each page's
// distribution or histogram is redrawn (the calculator's seven flags), the
// cached plots behind the A/B, C/L and 2D curves boxes, the histograms
// behind the curve and mask boxes, the View items "Update histograms" and
// "A/B and C/L color distribution", and the image view's state caption.
//
// The window makes it with the document and the pages whose boxes it
// paints, and hears from it by its signals. It reaches nothing above itself.

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QMenu;
class TCommandTable;
class TAnalyzerView;
class TCLGridPage;
class TDisplacementGridBox;
class TChartPanel;
class TCurves2DPage;
class TEffectStages;
class TGlyphSwitch;
class TImageWithZoom;
class TMaskPage;
class TModelCurvesPage;
class TQelRadioGroup;
class TRGBCurvesPage;
class TTransformPage;
class TVantorelDocument;
class TVolumePage;
struct TCLPlaneGeometry;

// The pages whose boxes the view paints and the chart it marks. Most are
// made after the view: each is null until then.
struct TDistributionPages {
  TCLGridPage* const& CLGrid;
  TCurves2DPage* const& Curves2D;
  TModelCurvesPage* const& ModelCurves;
  TRGBCurvesPage* const& RGBCurves;
  TMaskPage* const& Mask;
  TVolumePage* const& Volume;
  TChartPanel* const& Chart;
};

// The controls of the window's frame the view reads: they are all made
// before it.
struct TDistributionControls {
  // Which page shows (its item index).
  const TQelRadioGroup* PageSelector = nullptr;
  TTransformPage* Transform = nullptr;
  // View > "Color plane" and "Color Chart points".
  const QAction* ColorPlane = nullptr;
  const QAction* ChartPoints = nullptr;
  // The Compare switch; the image view takes the state caption as its title.
  const TGlyphSwitch* Compare = nullptr;
  TImageWithZoom* ImageView = nullptr;
};

class TDistributionView : public QObject {
  Q_OBJECT

public:
  TDistributionView(TVantorelDocument& doc, const TEffectStages& stages, const TAnalyzerView& analyzer,
                    TDistributionPages pages, TDistributionControls controls, QObject* parent);
  ~TDistributionView() override;

  // View > "Update histograms" (F5) and "A/B and C/L color distribution",
  // added to Menu.
  void CreateMenuItems(TCommandTable& commands, QMenu* menu);
  QAction* Updatehistograms1 = nullptr;
  QAction* ColordistributiononABandCLCheckBox = nullptr;

  // ---- the plots behind the grid boxes ----
  // Recompute: count the image anew; otherwise the cached plots are
  // stretched to the boxes as they are now.
  void DrawABDistribution(bool recompute);
  void DrawCLDistribution(bool recompute);
  void Draw2DCurvesDistribution(bool recompute);

  // ---- the histograms behind the curve boxes ----
  void UpdateModelCurvesHistograms();
  void UpdateRGBCurvesHistograms();
  void UpdateMaskHistograms();
  // The first and last filled bins of the first mask histogram (0 and 255
  // before any was computed).
  void MaskHistogramBounds(int32_t& first, int32_t& last) const;
  // The mask histograms recomputed, then their bounds.
  void MaskHistogramRange(int32_t& lo, int32_t& hi);

  // The shown page's overlays whose flags are up are redrawn.
  void UpdateCurrentHistogram();

  // ---- handlers ----
  void Updatehistograms1Click();
  void ColordistributiononABandCLCheckBoxClick();
  void Curves2DTabSheetShow();
  void UpdateImageStateLabel();

signals:
  // Flags were raised: the shown page is to be redrawn.
  void PageRedrawWanted();
  // The Tools page's turn: the external LUT's read-out, then the signal path.
  void ExtLutInfoStale();
  void SignalPathStale();

private:
  struct TState;

  int32_t PageIndex() const;
  // View > "A/B and C/L color distribution".
  bool DistributionOn() const;
  void PaintCurvesHistogramBackgrounds();
  void RecomputeABPlots(TDisplacementGridBox& box1, TDisplacementGridBox* box2);
  void MarkCLPoints(const TCLPlaneGeometry& geometry, TDisplacementGridBox* la, TDisplacementGridBox* lb);

  TVantorelDocument& Doc;
  const TEffectStages& Stages;
  const TAnalyzerView& Analyzer;
  TDistributionPages Pages;
  TDistributionControls Controls;
  std::unique_ptr<TState> State;
};
