#pragma once
// The 2D curves page: three lattices over the planes of two RGB channels
// (R/B, R/G, G/B) that bend channel pairs against each other, a blend
// slider, a switch per lattice (Ctrl-click resets it, Ctrl+Shift-click takes
// it 10 % back), and a column of lattice commands (pin, proportional mode,
// luminance and neutral resets, smoothing, randomising). The plain rules
// (layout, the luminance reset) need no widget. The page works on the
// document it is made with, reads the page and tool selectors and the
// picker state the window hands it, and asks the rest by its signals.

#include <QRect>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/pages/Page.h"

class QMenu;
class QAction;
class T2DEnvelopeDots;
class T2DCurvesAdjustments;
class T3DLut;
class TController;
class TDisplacementGridBox;
class TGlyphScrollBarWithCaption;
class TGlyphSwitch;
class TQelRadioGroup;
struct TEditorPatternState;
struct TEditorToolControls;

// ---- plain rules ----
// Where the page puts its boxes and switches at a page size: side a =
// min((height - 40 - 2 strips) div 2, (width - 30) div 2); R/B and R/G side
// by side on top, G/B centred below them, each box's on/off switch in a
// strip above it.
inline constexpr int32_t Curves2DSwitchStrip = 18;
struct TCurves2DLayout {
  int32_t Side = 0;
  QRect RB, RG, GB;
  QPoint RBSwitch, RGSwitch, GBSwitch;
  int32_t ButtonsPanelTop = 0;
};
TCurves2DLayout Curves2DPageLayout(int32_t width, int32_t height);

// Takes the brightness (the coordinate sum) of every dot back to that of
// its regular lattice position by Factor (1 fully, 0.1 a tenth), moving the
// dot along its direction from the origin; a dot at the origin moves toward
// its regular position. The lattice is repaired afterwards.
void ResetDisplacementGridLuma(T2DEnvelopeDots& grid, double factor);

// The three lattices of the page, in the order R/B, R/G, G/B.
enum TCurves2DBox : int32_t { c2RB = 0, c2RG = 1, c2GB = 2 };
// The name in undo steps ("RB", "RG", "GB") and the preview step of an
// Alt-press (8, 10, 12).
const char* Curves2DBoxName(int32_t box);
uint8_t Curves2DPreviewStep(int32_t box);
// The channels on a box's axes: 0 red, 1 green, 2 blue (X, then Y).
void Curves2DBoxAxes(int32_t box, int32_t& xChannel, int32_t& yChannel);
// A colour (0x00RRGGBB) through Lut as it enters the 2D curves unit; false
// without a computed LUT.
bool Curves2DStageColor(const T3DLut* lut, uint32_t color, uint32_t& entering);

class TCurves2DPage : public TPage {
  Q_OBJECT

public:
  explicit TCurves2DPage(const TPageContext& context, QWidget* parent = nullptr);
  ~TCurves2DPage() override;

  // The blend, the lattices' switches, the proportional mode and the lattices.
  const TBindingTable& Bindings() const override { return FBindings; }
  // The lattices are drawn turned once bound.
  void Bind(TVantorelPreset& preset) override;
  // Shows a block's own 2D curves unit, turned as Bind does.
  void BindUnit(T2DCurvesAdjustments& unit);

  TDisplacementGridBox* CurvesRBDisplacementGridBox = nullptr;
  TDisplacementGridBox* CurvesRGDisplacementGridBox = nullptr;
  TDisplacementGridBox* CurvesGBDisplacementGridBox = nullptr;
  TGlyphSwitch* Curves2DRBGlyphSwitch = nullptr;
  TGlyphSwitch* Curves2DRGGlyphSwitch = nullptr;
  TGlyphSwitch* Curves2DGBGlyphSwitch = nullptr;
  TGlyphSwitch* Curves2DResetGlyphSwitch = nullptr;
  TGlyphScrollBarWithCaption* Curves2DDepthScrollBar = nullptr;
  TGlyphSwitch* Curves2DMenuGlyphSwitch = nullptr;
  TGlyphSwitch* UpdateDistributionsGlyphSwitch = nullptr;
  QWidget* Curves2DPanel = nullptr;
  QWidget* Curves2DButtonsPanel = nullptr;
  TGlyphSwitch* Curves2DPinAllGlyphSwitch = nullptr;
  TGlyphSwitch* Curves2DPinNeutralsGlyphSwitch = nullptr;
  TGlyphSwitch* Curves2DProportionalGlyphSwitch = nullptr;
  TGlyphSwitch* Curves2DResetLumaGlyphSwitch = nullptr;
  TGlyphSwitch* Curves2DResetNeutralsGlyphSwitch = nullptr;
  TGlyphSwitch* Curves2DSmoothGlyphSwitch = nullptr;
  TGlyphSwitch* Curves2DRandomizeGlyphSwitch = nullptr;
  QMenu* Curves2DPopupMenu = nullptr;
  QAction* ResetAll2D = nullptr;
  QAction* SaveTabPreset2D = nullptr;

  // Boxes and switches by TCurves2DBox.
  std::array<TDisplacementGridBox*, 3> Boxes() const;
  std::array<TGlyphSwitch*, 3> Switches() const;
  // The box's position in TCurves2DBox; -1 for another sender.
  int32_t BoxIndex(const TController* sender) const;

  // ---- layout ----
  void Curves2DTabSheetResize();

  // ---- boxes ----
  void CurvesRGDisplacementGridBoxChange(TController* sender);
  void CurvesRGDisplacementGridBoxChangeEnd(TController* sender);
  void CurvesRBDisplacementGridBoxMouseDown(TController* sender, bool alt, bool shift, int x, int y);
  void CurvesRBDisplacementGridBoxMouseUp(TController* sender);
  void CurvesRGDisplacementGridBoxMouseMove(TController* sender, int x, int y);
  // The plane point of the white cross (the pointer colour as it enters the
  // unit); false while there is no stage LUT.
  bool CrossPoint(int32_t box, int32_t& x, int32_t& y);
  void CurvesRBDisplacementGridBoxPaint(TController* sender);

  // ---- switches and commands ----
  void Curves2DRBGlyphSwitchClick(TController* sender, bool ctrl, bool shift);
  void Curves2DResetGlyphSwitchClick(bool shift);
  void Curves2DDepthScrollBarChange(TController* sender);
  void Curves2DDepthScrollBarChangeEnd();
  void Curves2DPinAllGlyphSwitchChange(TController* sender);
  void Curves2DPinNeutralsGlyphSwitchChange();
  void Curves2DPinNeutralsGlyphSwitchClick();
  void Curves2DProportionalGlyphSwitchClick();
  void Curves2DResetLumaGlyphSwitchClick(bool shift);
  void Curves2DResetNeutralsGlyphSwitchClick();
  void Curves2DSmoothGlyphSwitchClick(bool shift, bool alt);
  void Curves2DRandomizeGlyphSwitchClick(bool shift, bool alt);
  void UpdateDistributionsGlyphSwitchClick();
  void Curves2DMenuGlyphSwitchClick();
  // Shows or hides "Update Distributions".
  void SetUpdateDistributionsVisible(bool visible);
  bool UpdateDistributionsShown() const { return FUpdateDistributionsShown; }

  // The page selector: whether this page is the one shown, and its item's
  // switch (null: never shown, switched off).
  void SetPageSelector(const TQelRadioGroup* selector) { FPageSelector = selector; }
  // The on-image tool selectors and the picker's colours the boxes show and
  // set (null: no tool chosen, no picker).
  void SetEditorState(const TEditorToolControls* tools, TEditorPatternState* picker) {
    FTools = tools;
    FPicker = picker;
  }

signals:
  // The 2D curves item's switch of the page selector.
  void PageSwitchSet(bool on);
  // The box an Alt-press previews became the active grid box.
  void GridBoxActivated(TDisplacementGridBox* box);
  // A press with the pull or push tool on a colour source (0x00RRGGBB).
  void ColorSourcePressed(quint32 color);
  // A move over a box set the picker's source and result: its read-out
  // follows.
  void PickerColorsChanged();
  // The distributions under the boxes (Recompute false: re-stretched only).
  void DistributionsStale(bool recompute);
  // "Save Tab preset to file..." of the page's menu.
  void SavePresetRequested();
  // The page came into view.
  void PageShown();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CreateControls();
  // One builder a group of controls, in the order they are made.
  void CreateGridBoxes();
  void CreateGridSwitches();
  void CreateHeaderRow();
  void CreateButtonsColumn();
  void CreatePopupMenu();
  std::array<T2DEnvelopeDots*, 3> Lattices() const;
  void RepaintBoxes();
  bool Locked();
  void LatticesChanged();

  void TurnBoxes();
  bool PageActive() const;
  // The on-image tool selected (item index + 32 x sub-tool).
  int32_t OnImageTool() const;
  // The colour under the pointer that the picker shows (0x00RRGGBB).
  uint32_t PointerColor() const;
  // The LUT of the colours that enter the unit; null when none.
  const T3DLut* EnteringLut() const;
  // The lattices' unit: the preset's (null without one).
  T2DCurvesAdjustments* CurvesUnit() const;

  TBindingTable FBindings;
  const TQelRadioGroup* FPageSelector = nullptr;
  const TEditorToolControls* FTools = nullptr;
  TEditorPatternState* FPicker = nullptr;
  bool FUpdateDistributionsShown = false;
};
