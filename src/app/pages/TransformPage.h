#pragma once
// TTransformPage: the "Transform" tab sheet (page "A/B"). It edits the A/B
// grid unit of the document's preset through two grid boxes (highlights
// and, in Double mode, shadows), the basic panel (temperature, tint,
// exposure, brightness, saturation, contrast, pivot, hue twist), the read-
// outs of the current dot, the grid size and shape, the working colour
// model, the page's pop-up menu and its selection commands. Its binding
// table ties those controls to the preset; the handlers here change the
// unit, mark the stages stale and record the undo steps on the document.
// The state it shares with the window is handed in when it is made; what
// the window does after its edits (the page selector, the other pages'
// grid boxes, the pictures) it asks for by its signals.

#include <QMenu>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/pages/ABGridLogic.h"
#include "app/pages/GridPageState.h"
#include "app/pages/Page.h"
#include "base/Images.h"
#include "controls/DisplacementGridBox.h"
#include "pipeline/Controllers.h"

class QVBoxLayout;
class QAction;
class T2DEnvelopeDots;
struct TDotPoint;
class TABGridAdjustments;
class TDisplacementGridBox;
class TGlyphScrollBar;
class TGlyphScrollBarWithCaption;
class TGlyphSwitch;
class TKnob;
class TLabelBox;
class TQelComboBoxController;
class TQelRadioGroup;
struct TChartPatchLine;

class TABGradientStrip : public QWidget {
public:
  explicit TABGradientStrip(QWidget* parent = nullptr);
  ~TABGradientStrip() override;
  TImage32 Strip{};
  // The marker's lightness; the line drawn across the strip.
  double MarkerL = 50;

protected:
  void paintEvent(QPaintEvent* event) override;
};

class TTransformPage : public TPage {
  Q_OBJECT

public:
  // The stage the raw recovery sliders and the film curve make stale (their
  // rows are the log panel's).
  static constexpr int32_t RawToolsStage = 1;

  TTransformPage(const TPageContext& context, const TGridPageState& state, QWidget* parent = nullptr);
  ~TTransformPage() override;

  // Basic, model saturation, RGB contrast and A/B grid rows, then the
  // working colour model and the hue twist.
  const TBindingTable& Bindings() const override;
  // Binds the A/B grid rows to Unit, a block of the chain that need not be
  // the preset's own unit; nothing for none.
  void BindABGrid(TABGridAdjustments* unit);

  // ---- controls ----
  QWidget* ABPanel = nullptr;
  // Under the A/B panel (above the pages in the block-diagram layout): the
  // basic panel, the working model with the replace tools, the raw tools
  // and the LOG group.
  QWidget* LowerToolsPanel = nullptr;
  QWidget* BasicPanel = nullptr;
  // Highlight and colour recovery of the clipping stage and the film curve
  // that ends raw or log developing.
  QWidget* RawToolsPanel = nullptr;
  TGlyphScrollBarWithCaption* LogRecoveryGlyphScrollBar = nullptr;
  TGlyphScrollBarWithCaption* ColorRecoveryGlyphScrollBar = nullptr;
  TQelComboBoxController* FilmCurveComboBoxController = nullptr;
  TDisplacementGridBox* DisplacementGridBox1 = nullptr;  // highlights
  TDisplacementGridBox* DisplacementGridBox2 = nullptr;  // shadows
  TGlyphSwitch* AffectHighlightsCheckBox = nullptr;
  TGlyphSwitch* AffectShadowsCheckBox = nullptr;
  TGlyphSwitch* DoubleCheckBox = nullptr;
  TGlyphSwitch* DoubleGridCopyDownGlyphSwitch = nullptr;
  TGlyphSwitch* DoubleGridCopyUpGlyphSwitch = nullptr;
  TGlyphSwitch* DoubleGridSwapGlyphSwitch = nullptr;
  TGlyphScrollBar* ShadowsHighlightsBalanceScrollBar = nullptr;
  TABGradientStrip* ABGradientImage = nullptr;
  TGlyphSwitch* ResetGridButton = nullptr;
  TLabelBox* SatLabelBox = nullptr;
  TLabelBox* HueLabelBox = nullptr;
  TLabelBox* LumLabelBox = nullptr;
  TGlyphSwitch* TransformResetSaturationGlyphSwitch = nullptr;
  TGlyphSwitch* TransformResetHueGlyphSwitch = nullptr;
  TGlyphSwitch* TransformResetDotLumGlyphSwitch = nullptr;
  TQelRadioGroup* GridSizeRadioGroup = nullptr;
  TQelRadioGroup* ABGridShapeRadioGroup = nullptr;
  TGlyphSwitch* PinAllButton = nullptr;
  TGlyphSwitch* SmoothButton = nullptr;
  TQelComboBoxController* ABLumaModeComboBox = nullptr;
  TGlyphSwitch* TransformPopupMenuGlyphSwitch = nullptr;
  TQelComboBoxController* ColorModelComboBox = nullptr;
  TQelRadioGroup* ABGridTATTypeRadioGroup = nullptr;
  TKnob* TransformWhiteBalanceKnob = nullptr;
  TKnob* TransformTintKnob = nullptr;
  TKnob* TransformExposureKnob = nullptr;
  TKnob* TransformBrightnessKnob = nullptr;
  TKnob* TransformSaturationKnob = nullptr;
  TKnob* TransformContrastKnob = nullptr;
  TKnob* TransformPivotKnob = nullptr;
  TKnob* TransformHueTwistKnob = nullptr;
  TGlyphScrollBar* BlacksGlyphScrollBar = nullptr;
  TGlyphScrollBar* DynamicRangeScrollBar = nullptr;
  TGlyphSwitch* WhiteBalancePickerGlyphSwitch = nullptr;

  // ---- the page's pop-up menu ----
  QMenu* TransformPopupMenu = nullptr;
  QAction* Resetalltransform1 = nullptr;
  QAction* ResetLumachanges1 = nullptr;
  QAction* PinAll1 = nullptr;
  QAction* Pinallselecteddots1 = nullptr;
  QAction* Selectallpinneddots1 = nullptr;
  QAction* Selectallmoveddots1 = nullptr;
  QMenu* SelectColorMenu = nullptr;
  QAction* Expandselection1 = nullptr;
  QAction* Saveselection1 = nullptr;
  QAction* Restoreselection1 = nullptr;
  QAction* TransformSmoothTensionsSelect = nullptr;
  QAction* Removeoverlappings1 = nullptr;
  QAction* RandomizeABgrid = nullptr;
  QAction* LoadABgridpreset1 = nullptr;
  QAction* SaveABgridpreset1 = nullptr;

  // View "A/B and C/L color change arrow".
  bool ShowChangeArrow = true;
  // The read-outs' values where their drags began.
  int32_t HuePressValue = 0, SatPressValue = 0, LumPressValue = 0;

  // ---- the unit ----
  TABGridAdjustments* Unit() const;
  T2DEnvelopeDots* HighlightsLattice() const;
  T2DEnvelopeDots* ShadowsLattice() const;
  bool DoubleOn() const;
  // The threshold slider's position as shown (-100..100).
  int32_t Threshold() const;

  // ---- grid box events ----
  void DisplacementGridBox1ChangeStart(TController* sender);
  void DisplacementGridBox1Change(TController* sender);
  void DisplacementGridBox1ChangeEnd(TController* sender);
  void DisplacementGridBox1MouseDown(TController* sender, Qt::MouseButton button, Qt::KeyboardModifiers keys,
                                     int x, int y);
  void DisplacementGridBox1MouseUp(TController* sender);
  void DisplacementGridBox1MouseMove(TController* sender, int x, int y);
  // The A/B boxes' overlay: the picker's change arrow on the active box.
  void PaintOverlay(TController* sender);
  void DisplacementGridBox1SelectDots(TController* sender);
  void DisplacementGridBox1ManualFocusChange(TController* sender);

  // ---- layout and strip ----
  void ABGridTabSheetResize();
  // The LOG group made by the master page joins the lower tools as their
  // last row; its automatic white balance joins the white balance group.
  void AddLowerToolsRow(QWidget* row);
  void AddWhiteBalanceButton(QWidget* button);
  void DrawABGradient();

  // ---- size, shape and colour model ----
  void GridSizeRadioGroupClick();
  void ColorModelRadioGroupClick(TController* sender);

  // ---- white balance ----
  void TransformWhiteBalanceKnob1Change(TController* sender);
  void TransformWhiteBalanceKnobChangeEnd(TController* sender);
  void SetWhiteBalanceFromColor(bool invert, bool setExposure, double r, double g, double b, double exposure);

  // ---- shadows and highlights ----
  void ShadowsHighlightsBalanceScrollBarMouseDown(bool alt);
  void ShadowsHighlightsBalanceScrollBarChange();
  void ShadowsHighlightsBalanceScrollBarChangeEnd(TController* sender);
  void AffectShadowsCheckBoxClick(TController* sender);
  void DoubleCheckBoxChange();
  void DoubleCheckBoxClick();
  void DoubleGridCopyDownGlyphSwitchClick();
  void DoubleGridCopyUpGlyphSwitchClick();
  void DoubleGridSwapGlyphSwitchClick();
  void ABLumaModeComboBoxChange();

  // ---- reset buttons ----
  void ResetGridButtonClick();
  void TransformResetSaturationGlyphSwitchClick();
  void TransformResetHueGlyphSwitchClick();
  void TransformResetDotLumGlyphSwitchClick();
  void PinAllButtonChange(bool byUser);
  void PinAllButtonClick();

  // ---- read-outs ----
  void UpdateHueSat();
  void HueLabelBoxMouseDown();
  void HueLabelBoxChange();
  void SatLabelBoxChange();
  void LumLabelBoxChange();
  void HueLabelBoxChangeEnd();
  void SatLabelBoxChangeEnd();
  void LumLabelBoxChangeEnd();
  // The typed values; Text as the input box returned it (empty: cancelled).
  void HueLabelBoxDblClick();
  void SatLabelBoxDblClick();
  void LumLabelBoxDblClick();
  void ApplyTypedHue(const std::string& text);
  void ApplyTypedSaturation(const std::string& text);
  void ApplyTypedLuminance(const std::string& text);

  // ---- selections ----
  void SelectAll1Click();
  void MenuEditInverseSelectionClick();
  void Deselect1Click();
  void Selectallpinneddots1Click();
  void Selectallmoveddots1Click();
  void Expandselection1Click();
  void Saveselection1Click();
  void Restoreselection1Click();
  void MenuEditSelectColorRedClick(int32_t tag);
  void MenuEditSelectColorNeutralsClick(int32_t tag);

  // ---- page commands ----
  void SmoothButtonClick();
  void TransformSmoothTensionsSelectClick();
  void PinAll1Click();
  void Pinallselecteddots1Click();
  void Resetalltransform1Click();
  void ResetLumachanges1Click();
  void Removeoverlappings1Click();
  void RandomizeABgridClick();
  void TransformPopupMenuGlyphSwitchClick();
  void LoadABgridpreset1Click();
  void Showstartpoints1Click(bool checked);
  void Startpointsonlyforpinnedpoints1Click(bool checked);
  // The pin and selection commands other pages' menus offer as well.
  void RunGridCommand(TABGridCommand command);

  // The input box of the typed values; tests answer it.
  using TInputProc = std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;
  static TInputProc SetInputProc(TInputProc proc);

signals:
  // The inner switch of page Item (and its unit's Enabled) is to be set.
  void PageSwitchWanted(int32_t item, bool on);
  // A colour selection wants the page shown (unless the Curves page, which
  // makes it without leaving, is shown).
  void PageWantedForSelection();
  // "Double" changed the sheet's layout: the pages are shown again.
  void LayoutChanged();
  // The block diagram of the signal path is to be drawn again.
  void SignalPathChanged();
  // The distributions and the pages' pictures are to be drawn again.
  void PicturesStale();
  // The working colour model changed (the C/L planes' chroma scale follows).
  void ColorModelChanged();
  // ---- the other pages' grid boxes ----
  // A drag starts: they keep their dots.
  void GridDragStarted();
  void ManualFocusTaken(TDisplacementGridBox* box);
  void OthersDeselected();
  void StartPointsShown(bool show);
  // ---- controls whose work is shared with other pages ----
  // A tone or raw control moves (recompute from its stage) and stops (one
  // undo step).
  void ToneControlChangeEnded(TController* sender);
  void FilmCurveChanged(int32_t stage);

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CreateControls();
  // One builder a group of controls, in the order they are made.
  void CreateGridBoxes();
  void CreateDoubleGridControls();
  void CreateDotReadouts();
  void CreateGridCommands();
  void CreateToolBarSelectors();
  void CreateBasicKnobs();
  void CreateRawTools();
  void PlaceTopRow();
  void CreateLowerTools();
  void CreatePopupMenu();
  void Connect();
  // The rows, and the stage Tag each value control's handler reads taken
  // from its row.
  void CreateBindings();
  TDisplacementGridBox* ActiveBox() const;
  TDisplacementGridBox* FocusedBoxWithSelection(int32_t minimum) const;
  void SnapshotBoth();
  void RepaintBoxes();
  void TurnOnPageSwitch();
  void RaiseFlag(int flag);
  void RaiseAfterGridChange();
  void AddUndo(const std::string& caption, bool notify = false);
  // The unit's cached result is stale after its dots were written here.
  void UnitChanged();
  void RefreshReadoutCaptions();
  // A read-out's change: the selected dots of the active box edited from
  // their snapshot.
  void EditSelectedFromSnapshot(TLabelBox* readout, int32_t& pressValue, int32_t& shown,
                                const std::function<void(const TDotPoint& snap, TDotPoint& dot, bool isCurrent)>& edit,
                                bool interpolate);
  void ApplyTyped(const std::function<void(TDotPoint& dot)>& edit, const std::string& caption);
  void CopyCentreRing(T2DEnvelopeDots& lattice);
  void DefaultActiveBox();
  void ShowPageForSelection();
  int32_t FHueShown = 0, FSatShown = 0, FLumShown = 0;
  bool InputValue(const std::string& caption, std::string& value);
  // The selector's colour model; -1 when none is selected.
  int32_t FLastColorModel = -1;

  // The on-image tool selected, sub-tools counted (0 without a selector).
  int32_t CurrentTool() const;
  void SetActiveGridBox(TDisplacementGridBox* box) { FState.ActiveGridBox = box; }

  const TGridPageState FState;
  TBindingTable FBindings;
  // The A/B grid rows again, each with its parameter in any A/B grid unit.
  struct TABGridRow {
    TBoundControl Control;
    TControlledParameter* (*Of)(TABGridAdjustments&) = nullptr;
  };
  std::vector<TABGridRow> FABGridRows;
  QVBoxLayout* WhiteBalanceButtons = nullptr;
};
