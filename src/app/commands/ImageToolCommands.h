#pragma once
// The on-image tools and the colour picker: what a press, a drag and a
// release on a colour source (the image view, a swatch, an analyzer
// picture, the chart's colour watch) do on each page, the white balance
// pick, the picker read-out, and the Curves page's target tools with their
// companions and the page's layout. The rules without widgets are in
// OnImageTools and CurveTargetTools; this part reads the controls, applies
// the rules to the document and tells whoever shows it what else to do by
// its signals.

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <Qt>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/pages/CurveTargetTools.h"
#include "app/pages/OnImageTools.h"

class QAction;
class TCommandTable;
class QMenu;
class QWidget;
class TAnalyzerView;
class TCLGridPage;
class TChannelsPage;
class TController;
class TCurves2DPage;
class TDisplacementGridBox;
class TEffectStages;
class TEnvelopeGraphBox;
class TGlyphSwitch;
class TImageWithZoom;
class TLogPanel;
class TLUTProcessingUnit;
class TMaskAdjustments;
class TMaskPage;
class TModelCurvesPage;
class TQelColorPlateShape;
class TQelColorWatch;
class TQelRadioGroup;
class TRGBCurvesPage;
class TTransformPage;
class TVantorelDocument;
struct TEditorPatternState;
struct TEditorToolControls;

// The pages and controls the tools act on, as the window holds them. The
// pages made after the tools are seen through the window's own pointers.
struct TImageToolPages {
  // The page selector (null: the A/B page is current).
  TQelRadioGroup* PageSelector = nullptr;
  TTransformPage* Transform = nullptr;
  TImageWithZoom* ImageView = nullptr;
  QWidget* ToolsPanel = nullptr;
  QWidget* CompareCheckBox = nullptr;
  QMenu* MenuView = nullptr;
  TChannelsPage* const& Channels;
  TMaskPage* const& Mask;
  TCurves2DPage* const& Curves2D;
  TCLGridPage* const& CLGrid;
  TLogPanel* const& Log;
  TModelCurvesPage* const& ModelCurves;
  TRGBCurvesPage* const& RGBCurves;
};

// The state the tools share with the window's other handlers.
struct TImageToolState {
  TEditorToolControls& EditorTools;
  TEditorPatternState& EditorState;
  TOnImageToolState& ToolState;
  TOnImageToolControls& ToolControls;
  TCurveTargetToolState& CurveTools;
  // The grid box the previews and the grid tools act on.
  TDisplacementGridBox*& ActiveGridBox;
  // Keeps the transforms the picker's read-out holds alive.
  std::shared_ptr<const void>& PickerTransformsInUse;
  const bool& UseAlphaChannel;
  const bool& BlockEditingEnabled;
  // The Curves page's command buttons, laid out with the page.
  const std::vector<TGlyphSwitch*>& CurvesCommandButtons;
};

class TImageToolCommands : public QObject {
  Q_OBJECT

public:
  TImageToolCommands(TVantorelDocument& doc, const TImageToolPages& pages, const TImageToolState& state,
                     TAnalyzerView& analyzer, const TEffectStages& stages, QObject* parent = nullptr);

  // ---- the colour sources ----
  // A press, move or release on any colour source. Color is 0xAARRGGBB;
  // IsTarget: the colour is a target (reference pane, "G" swatch) and goes
  // through no stage. Screen: where the pointer went down, on the screen; a
  // drag the press hands to a grid or a curve moves from there.
  void ColorSourceMouseDown(uint32_t color, Qt::MouseButton button, Qt::KeyboardModifiers shift, bool isTarget, int x,
                            int y, QPoint screen);
  void ColorSourceMouseMove(uint32_t color, Qt::KeyboardModifiers shift, bool isTarget, int x, int y);
  void ColorSourceMouseUp(uint32_t color, Qt::KeyboardModifiers shift);
  void ColorSwatchColorMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void ColorSwatchColorMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
  void ColorSwatchColorMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void DoTool(uint32_t color, int32_t l, int32_t p, int32_t q, bool shift);
  void DoInTool(int32_t l, int32_t p, int32_t q, bool shift);
  void DoOutTool(int32_t l, int32_t p, int32_t q, bool shift);
  void DoReplaceTool(float sourceL, float sourceP, float sourceQ, float targetL, float targetP, float targetQ,
                     const TReplaceTool& tool);
  // True when the pick set the white balance.
  bool PickWhiteBalance(uint32_t color, bool runInputStages);

  // ---- the picker ----
  // The picker read-out and the markers over the curves and grids.
  void UpdatePickerReadout();
  void UpdatePickerVariability();
  void Switchpickerformat1Click();
  void ImageWithZoom1MouseLeave();
  // The read-out format kept in the settings (0..7).
  void ApplyPickerSettings(int32_t pickerMode);
  // The colour through a stage LUT of the calculator (1..6), or the mask-key
  // LUT (0); unchanged when that LUT is not computed.
  uint32_t ThroughStageLut(uint32_t color, int32_t stage);
  // The tool code of the tool selector, -1 when none is selected.
  int32_t CurrentToolCode() const;
  // The current page selector item (the A/B page when there is no selector).
  int32_t CurrentPageItem() const;

  // ---- making the controls ----
  // The replace target's watch, the picker read-out, "Switch picker
  // format", the tool selector, and the image view's handlers.
  void CreateToolControls(TCommandTable& commands);
  // The LOG selectors' items follow the language; the choice stays.
  void UpdateLogSelectorCaptions();

  // ---- the Curves page's target tools (CurveToolCommands.cpp) ----
  // The target tools and their companions on the Curves sheet, and the
  // page's layout whenever the sheet changes size.
  void CreateCurvesTargetTools(QWidget* sheet);
  void CurvesTabSheetResize();
  void CurvesTATTypeRadioGroupChange();
  void CurvesColorPickerGlyphSwitchChange();
  // The model curves' target tool changed to Item (-1: none).
  void ModelCurvesTargetToolChanged(int item);
  void ParkToolSelectors();
  // L- (Plus false) and L+.
  void CurvesColorLMinusGlyphSwitchChange(bool plus);
  // A press on the image with the Curves page active: the colours 0x00RRGGBB
  // after stage LUTs 3 and 4.
  void CurvesMouseDown(uint32_t stageColor2, uint32_t stageColor3, bool shiftAndCtrl, Qt::KeyboardModifiers shift);
  void CurvesSetPoint(const TCurveToolColor& source, const TCurveToolColor& target, bool first);

  // The curve box the on-image picking acts on.
  TEnvelopeGraphBox* ActiveCurveBox = nullptr;

signals:
  // The A/B page's box for a colour of this lightness must become the
  // current one (with Notify it also takes the manual focus).
  void ABGridBoxForLightnessWanted(bool notify, double lightness);
  // The page's inner switch (Item: the page selector's item).
  void PageSwitchWanted(int32_t item, bool on);
  // Where a colour drag from the image or a watch goes (null: nowhere).
  void ColorDropTargetSet(QWidget* control);
  // A knob or slider of a page was set as its drag's end would.
  void ControlChangeEnded(TController* sender);
  // The channel mixer's matrix was set: its page shows it anew.
  void ChannelMixerStale();
  void MaskStageStale();
  void MaskHistogramsStale();
  void MaskImageStale();
  void ABDistributionStale(bool recompute);
  void CurvesHistogramsStale();
  void ToolCursorsStale();
  // The tools fall back to the page's own.
  void ToolForPageWanted();
  // The window comes to the front (a swatch was pressed in another window).
  void ActivationWanted();
  // The tool selectors, the white balance picker and the image view's
  // mouse, for the editor's handlers.
  void ToolSelectorChanged(TController* sender);
  void ABToolSelectorChanged(TController* sender);
  void WhiteBalancePickerClicked(TController* sender);
  void ImageMousePressed(TImageWithZoom* sender, Qt::MouseButton button, Qt::KeyboardModifiers keys, QPointF at);
  void ImageMouseMoved(TImageWithZoom* sender, Qt::KeyboardModifiers keys, QPointF at);
  void ImageMouseReleased(TImageWithZoom* sender, Qt::MouseButton button, Qt::KeyboardModifiers keys, QPointF at);
  void ImageSelectionMade(TImageWithZoom* sender);

private:
  // The steps of ColorSourceMouseDown (ImageToolCommands.cpp).
  struct TColorPress;
  uint32_t ColorEnteringPage(uint32_t color);
  void PressColorSource(const TColorPress& press);
  TDisplacementGridBox* PressedCurves2DBox();
  void PressOnCurves2D(const TColorPress& press);
  void PullPushCurves2D(TDisplacementGridBox& box, bool push, int32_t px, int32_t py);
  bool PressPicksTargetColor(const TColorPress& press);
  void PressOnCLGrid(const TColorPress& press);
  void PickCLGridRotation(double a, double b);
  void PressOnChannelMixer(const TColorPress& press);
  void PressOnMask(const TColorPress& press);
  void PickMaskKeyColor(uint32_t color);
  void PaintMask3D(TMaskAdjustments& mask, const TColorPress& press);
  void AddMaskPickedColor(TMaskAdjustments& mask, const TColorPress& press);
  void SelectMaskCurvePoint(const TColorPress& press);
  void PressOnABGrid(const TColorPress& press);
  void PressOnCurves(const TColorPress& press);

  // The replace target's watch: the tools' own, else the one the Curves
  // page made.
  TQelColorWatch* Brush() const;
  // The replace target as the curve tools take it.
  TCurveToolColor BrushTarget() const;
  std::array<TDisplacementGridBox*, 2> CLGridBoxes() const;
  std::array<TDisplacementGridBox*, 3> Curves2DGridBoxes() const;
  TDisplacementGridBox* ABGridBox(int32_t which) const;
  std::array<TEnvelopeGraphBox*, 3> MaskCurveBoxes() const;
  // A unit's lattice was written directly: its cached result and the stages
  // after it are stale.
  void GridUnitChanged(TLUTProcessingUnit* unit, int32_t stage);
  void PullPush(bool push, int32_t l, int32_t p, int32_t q, bool shift);
  void ConnectTools();
  void ShowPickerCompanions(bool visible);
  bool ShownCurvesHalves(bool& model, bool& rgb) const;

  TVantorelDocument& Doc;
  TImageToolPages Pages;
  TImageToolState S;
  TAnalyzerView& Analyzer;
  const TEffectStages& StageLuts;

  QWidget* FCurvesSheet = nullptr;
  TQelColorWatch* FCurvesBrush = nullptr;
  TQelColorPlateShape* FCurvesPickerColorShape = nullptr;
  TGlyphSwitch* FCurvesColorLMinusGlyphSwitch = nullptr;
  TGlyphSwitch* FCurvesColorLPlusGlyphSwitch = nullptr;
  // The press the drag in progress began with: where on the screen and with
  // which keys.
  QPoint FPressScreen;
  Qt::KeyboardModifiers FPressKeys;
};
