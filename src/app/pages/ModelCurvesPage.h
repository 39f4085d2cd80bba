#pragma once
// The saturation/luminance half of the Curves page: the box with the four
// model curves (Luminance, Sat/Luma, Luma/Sat, Sat/Sat), the selector that
// picks the curve under edit and switches each one, the reset button, the
// box's menu (equalise, swap with the master curve, shelf removal, the A/B
// grid transfers), the Alt preview of the box, the "Make Luminance curve"
// command and the film-curve selector's change. The layout of the whole
// page (both halves, the wheels and the rings) is a plain function of the
// page's size.
//
// The rules that need no widget are plain functions; the page reaches the
// document through TModelCurvesHost.

#include "app/pages/Page.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class TEnvelopeDots;
class TEnvelopeGraphBox;
class TQelRadioGroup;
class TGlyphSwitch;
class TController;
class TModelCurvesAdjustments;
class TRGBCurvesAdjustments;
class TRGBCurvesPage;
class T2DEnvelopeDots;
class T1DLut;
struct TImage32;
struct TImage64;

// ---- layout ----
struct TLayoutRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TLayoutRect&) const = default;
};

// Where the controls of the Curves page go, in the page's coordinates.
struct TCurvesPageLayout {
  bool ModelShown = false;
  bool RGBShown = false;
  bool Stacked = false;
  // Model half.
  TLayoutRect ModelBox;  // CurvesSaturationLuminanceGraphBox
  int32_t ModelResetLeft = 0, ModelSelectorLeft = 0, ModelMenuLeft = 0, ModelTop = 0;
  // RGB half: its area and its controls.
  TLayoutRect RGBArea;
  int32_t RGBResetLeft = 0, RGBSelectorLeft = 0, RGBMenuLeft = 0, RGBTop = 0;
  TLayoutRect RGBBox;        // CurvesMRGBGraphBox
  TLayoutRect ModeSwitch;    // CurvesMasterModeGlyphSwitch
  TLayoutRect BeforeAfter;   // CurvesMasterBeforeAfterGlyphSwitch (its size kept)
  std::array<TLayoutRect, 3> Wheels{};
  TLayoutRect Rings;
  int32_t DepthTop = 0;      // CurvesRGBDepthGlyphScrollBar (left: the RGB selector's right)
};

// Design positions and sizes of the controls the layout does not size.
inline constexpr int32_t CurvesResetLeft = 5;
inline constexpr int32_t CurvesSelectorLeft = 75;
inline constexpr int32_t CurvesSelectorWidth = 380;
// The RGB curves' selector and the target tools' row.
inline constexpr int32_t CurvesRGBSelectorWidth = 320;
inline constexpr int32_t CurvesTATWidth = 250;
// The RGB curves' opacity slider beside their selector: the selector is
// narrowed before the slider is.
inline constexpr int32_t CurvesDepthMinWidth = 60;
inline constexpr int32_t CurvesButtonSize = 20;
inline constexpr int32_t CurvesSelectorHeight = 22;

// Under the RGB box: the extraction method's row, then the target tools'.
inline constexpr int32_t CurvesMethodRowOffset = 4;
inline constexpr int32_t CurvesToolsRowOffset = 30;
// The target tools' companions beside them: "P", the colour, "L-", "L+".
inline constexpr int32_t CurvesToolCompanions = 4;
inline constexpr int32_t CurvesToolCompanionPitch = 28;

// The page of Width x Height with the halves shown. CommandRows: rows for
// command buttons added under the RGB box, taken from the boxes' height.
TCurvesPageLayout CurvesPageLayout(int32_t width, int32_t height, bool modelShown, bool rgbShown,
                                   int32_t commandRows = 0);

// Where the RGB half's command buttons may stand, in the page's coordinates:
// what the method's row leaves right of MethodRowUsed pixels from the box's
// left (the method and its switch), what the target tools' row leaves right
// of the tools and their companions, then whole rows as wide as the box down
// to the page's Height.
std::vector<QRect> CurvesCommandShelves(const TCurvesPageLayout& l, int32_t methodRowUsed, int32_t height);

// ---- plain rules ----
// Envelope i (0 Luminance, 1 Sat/Luma, 2 Luma/Sat, 3 Sat/Sat) at its reset state.
void ResetModelCurve(TEnvelopeDots& curve, int32_t envelope);
inline constexpr int32_t ModelCurveFlatY = 16387;
// The curve's name as a selector item shows it ("[x12]Sat/Luma" -> "Sat/Luma").
std::string ModelCurveNameOfItem(const std::string& itemText);
// Every dot of the lattice at the radius the Sat/Sat curve gives its chroma,
// and pinned. Returns false at the first failure with Chroma the value in work.
bool ApplySaturationCurveToGrid(const TEnvelopeDots& satSat, T2DEnvelopeDots& grid, double& chroma);
// The Sat/Sat curve measured from the lattices (16 points, the largest
// radius over 32 directions and the grids given), then the lattices
// re-expressed so that curve and grids together keep their result. Measure
// lists the lattices measured, Rewrite those rewritten. Index: the point in
// work on failure.
bool ExtractSaturationCurveFromGrids(const std::vector<const T2DEnvelopeDots*>& measure,
                                     const std::vector<T2DEnvelopeDots*>& rewrite, TEnvelopeDots& satSat,
                                     int32_t& index);
// The Luminance curve that undoes the average lightness change between
// Before (the unprocessed pixels) and After (the same pixels through the
// stages before the curves); pixels with alpha 0 in Before are left out.
// Both images are 16-bit (8-bit images widen first).
void MakeLuminanceCurveFromImages(const TImage64& before, const TImage64& after, TEnvelopeDots& curve);
// The rings bar's rail into Picture (allocated at the bar's size): a
// horizontal grey gradient framed in grey 0x606060, its lower half (inside
// the frame) through Lut, alpha 255 everywhere.
void MakeRingsRailPicture(const T1DLut& lut, TImage32& picture);
// Undo step names of the wheels' change end.
std::string WheelChangeStepName(int32_t mode, int32_t wheel);

// ---- what the page needs of the document ----
class TModelCurvesHost {
public:
  virtual ~TModelCurvesHost() = default;
  virtual TModelCurvesAdjustments* ModelCurvesUnit() = 0;
  virtual TRGBCurvesAdjustments* RGBCurvesUnit() = 0;
  virtual std::atomic<int32_t>& UpdateLockCount() = 0;
  virtual void AddUndoStep(const std::string& caption) = 0;
  // Recomputation on the calculator thread.
  virtual void UpdateImage() = 0;
  // Stale stage LUTs from Stage on.
  virtual void InvalidateLutStages(int32_t /*stage*/) = 0;
  virtual void SetCurvesPageSwitch(bool /*on*/) = 0;
  virtual void SetABPageSwitch(bool /*on*/) = 0;
  // Redraw flags: A/B and C/L distributions, Tools page.
  virtual void RaiseABCLFlags() = 0;
  virtual void RaiseToolsFlag() = 0;
  // The histograms behind the curve boxes.
  virtual void RepaintHistograms() = 0;
  // The preview of an Alt-press (step 0: none) and its lightness position.
  virtual void SetPreview(uint8_t /*step*/, int32_t /*position*/) = 0;
  virtual uint8_t PreviewStep() = 0;
  // The A/B page's lattices and its "Double" switch.
  virtual T2DEnvelopeDots* ABGrid(int32_t /*index*/) = 0;
  virtual bool ABDoubleOn() = 0;
  virtual void ABGridsChanged() = 0;
  // "Equalize Luminance curve": the view image after stage LUT 2; false
  // when there is none.
  virtual bool EqualizeSource(TImage32& /*image*/) = 0;
  virtual int32_t DegradeLevels() = 0;
  // "Make Luminance curve": the LUT recomputed at once, then the processing
  // image before and after the stages that feed the curves; false when
  // there is no image.
  virtual void CalcLutNow() = 0;
  virtual bool LuminanceSource(TImage64& /*before*/, TImage64& /*after*/) = 0;
  // Tool selectors.
  virtual void SelectToolForPage() = 0;
  virtual void UpdateToolCursors() = 0;
  // Parks the general tool selector and clears the RGB target selector.
  virtual void ParkForModelTool() = 0;
  // The picker companions of the RGB curves' target tools ("P", L-, L+).
  virtual void ShowPickerCompanions(bool /*visible*/) = 0;
  virtual void PageControl1Change() = 0;
  virtual void DrawSignalPath() = 0;
  // Makes this page's box the active curve box.
  virtual void SetActiveCurveBox(TEnvelopeGraphBox* /*box*/) = 0;
  // The single-curve file commands of the box's menu.
  virtual void Loadsinglecurve1Click() = 0;
  virtual void Savesinglecurve1Click() = 0;
};

class TModelCurvesPage : public TPage {
public:
  TModelCurvesPage(const TPageContext& context, TModelCurvesHost& host, QWidget* parent = nullptr);
  ~TModelCurvesPage() override;

  // The four curves and their switches.
  const TBindingTable& Bindings() const override { return FBindings; }

  TEnvelopeGraphBox* CurvesSaturationLuminanceGraphBox = nullptr;
  TQelRadioGroup* SatLumRadioGroup = nullptr;
  TGlyphSwitch* CurvesSaturationLuminocityResetButton = nullptr;
  TGlyphSwitch* CurvesPopupMenuGlyphSwitch = nullptr;
  TQelRadioGroup* ModelCurvesTATTypeRadioGroup = nullptr;
  QMenu* CurvesPopupMenu = nullptr;

  // The unit's curve of envelope I (nullptr without a unit).
  TEnvelopeDots* Curve(int32_t i) const;

  // ---- handlers ----
  void SatLumRadioGroupChange();
  void SatLumRadioGroupClick();
  void SatLumRadioGroupSwitchChange();
  void SatLumRadioGroupSwitchClick(TController* sender);
  void CurvesSaturationLuminanceGraphBoxClick();
  // The box's edits: the curve's switch and the page switch on, then a
  // recomputation; the end of a gesture records its step.
  void CurvesSaturationLuminanceGraphBoxChange();
  void CurvesSaturationLuminanceGraphBoxChangeEnd();
  // The Alt preview: Alt and Shift as held at the event.
  void GraphBoxMouseDown(bool alt, bool shift);
  void GraphBoxMouseMove(bool alt, bool shift);
  void GraphBoxKeyChange(bool alt, bool shift);
  void GraphBoxMouseUp();
  void ModelCurvesTATTypeRadioGroupChange();
  void CurvesSaturationLuminocityResetButtonClick();
  void ResetLabCurvesMenuItemClick();
  void EqualizeLuminancecurve1Click();
  void SwapLuminanceMasterCurves1Click();
  void RemoveLuminanceShelves1Click();
  void CurvesMenuApplySaturationcurvetoABgridClick();
  void ExtractSaturationcurvefromABgrid1Click();
  void MakeLightnessCurveGlyphSwitchClick();
  // The film-curve selector on the RAW tools panel (its Tag: the stage).
  void FilmCurveComboBoxControllerChange(int32_t tag);
  // The four curves at their reset states and switched off, without a step
  // (the Curves page switch's Ctrl+click resets them with the RGB curves).
  void ResetModelCurves();
  // Edit > Curves > Luminance: the box takes the focus with that curve.
  void EditLuminanceCurve();

private:
  // The page's groups of controls, in their order on the page.
  void CreateSelector();
  void CreateCurveBox();
  void CreateCurvesMenu();
  void SetSwitch(int32_t item, bool on);
  bool DraggingBox() const;
  void SetPreviewFromSelection();

  TModelCurvesHost& FHost;
  TBindingTable FBindings;
};
