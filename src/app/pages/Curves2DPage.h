#pragma once
// The 2D curves page: three lattices over the planes of two RGB channels
// (R/B, R/G, G/B) that bend channel pairs against each other, a blend
// slider, a switch per lattice (Ctrl-click resets it, Ctrl+Shift-click takes
// it 10 % back), and a column of lattice commands (pin, proportional mode,
// luminance and neutral resets, smoothing, randomising). The plain rules
// (layout, the luminance reset) need no widget; the page reaches the
// document through TCurves2DHost.

#include <QRect>

#include <array>
#include <atomic>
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

// ---- what the page needs of the document ----
class TCurves2DHost {
public:
  virtual ~TCurves2DHost() = default;
  virtual T2DCurvesAdjustments* Unit() = 0;
  virtual std::atomic<int32_t>& UpdateLockCount() = 0;
  // Notify: the step's name is shown in the undo pop-up note.
  virtual void AddUndoStep(const std::string& caption, bool notify) = 0;
  // Recomputation on the calculator thread (leaves Show Before).
  virtual void UpdateImage() = 0;
  virtual void InvalidateLutStages(int32_t /*stage*/) = 0;
  virtual void ImageChanged() = 0;
  // Dots written here directly: the unit's cached result is stale.
  virtual void UnitChanged() = 0;
  // The 2D curves item's switch of the page selector.
  virtual void SetPageSwitch(bool /*on*/) = 0;
  virtual bool PageSwitch() = 0;
  // Whether the 2D curves page is the one shown.
  virtual bool PageActive() = 0;
  virtual void SetPreviewStep(uint8_t /*step*/) = 0;
  virtual void SetActiveGridBox(TDisplacementGridBox* /*box*/) = 0;
  // The on-image tool selected (item index + 32 x sub-tool).
  virtual int32_t CurrentTool() = 0;
  // The colour under the pointer that the picker shows (0x00RRGGBB).
  virtual uint32_t PointerColor() = 0;
  // A press on a colour source for the on-image tools.
  virtual void ColorSourceMouseDown(uint32_t /*color*/) = 0;
  // The picker's source and result (0x00RRGGBB), then its read-out.
  virtual void SetPickerColors(uint32_t /*source*/, uint32_t /*result*/) = 0;
  virtual void UpdatePicker() = 0;
  // Moves over the image mark the picker colour on the A/B boxes; moves
  // here stop that.
  virtual void ClearABPickerMark() = 0;
  // The LUT of the colours that enter the 2D curves unit; null when none.
  virtual const T3DLut* StageLut() = 0;
  // A colour (0x00RRGGBB) as it enters the unit; false without a stage LUT.
  virtual bool StageColor(uint32_t /*color*/, uint32_t& /*entering*/) = 0;
  // The distributions under the boxes (Recompute false: re-stretched only).
  virtual void Draw2DCurvesDistribution(bool /*recompute*/) = 0;
  virtual void Raise2DFlag() = 0;
  virtual void RaiseToolsFlag() = 0;
  // "Save Tab preset to file..." of the page's menu.
  virtual void SavePagePreset() = 0;
  // The page came into view.
  virtual void TabSheetShown() = 0;
};

class TCurves2DPage : public TPage {
  Q_OBJECT

public:
  TCurves2DPage(const TPageContext& context, TCurves2DHost& host, QWidget* parent = nullptr);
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

  TCurves2DHost& FHost;
  TBindingTable FBindings;
  bool FUpdateDistributionsShown = false;
};
